// End to end: a markup file with a Terminal widget over a model fed a
// recorded byte stream, drawn by vxui_frames on the GPU. The screenshot's
// ink must match the glyph kit's reference rendering of term_replay's text
// dump of the same stream, cell by cell, in the terminal's faces; cells
// given a background colour must be filled with it.
#include "font_registry.h"
#include "terminal_view.h"
#include "test_png.h"
#include "text_geometry.h"
#include "text_measure.h"
#include "glyph_kit_reference.h"
#include "vxui_layout.h"
#include "vxui_markup_load.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 400;

std::string run(const std::string& command, int* status) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    const int s = ::pclose(pipe);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return output;
}

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// How far a pixel has moved from the background towards `ink`, in linear
// light on the channel where the two differ most.
float ink_share(const uint8_t* p, VXUI_Color bg, VXUI_Color ink) {
    const float b[3] = {to_linear(bg.red / 255.0f), to_linear(bg.green / 255.0f), to_linear(bg.blue / 255.0f)};
    const float c[3] = {to_linear(ink.red / 255.0f), to_linear(ink.green / 255.0f), to_linear(ink.blue / 255.0f)};
    int ch = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(c[k] - b[k]) > std::fabs(c[ch] - b[ch])) ch = k;
    return (to_linear(p[ch] / 255.0f) - b[ch]) / (c[ch] - b[ch]);
}

// One character in a face, composited into `image` with its pen at (x, baseline).
void reference_char(char ch, Font_Asset font, float size, float x, float baseline, Slug_Coverage_Image* image) {
    const std::string text(1, ch);
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    if (setup.ok && !bytes.empty()) {
        const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
        slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                                   {x, baseline}, image);
    }
    font_release_data(font);
}

// Where the markup's Terminal widget lies in a W x H window, and its cell size.
struct Term_Frame {
    VXUI_Rect at;
    float cw, ch;
};

Term_Frame term_frame(const std::string& build, const std::string& markup_path) {
    font_set_program_path((build + "/bin/vx").c_str());
    std::string markup;
    std::string error;
    Term_Frame f{};
    if (!vxui_markup_read_file(markup_path.c_str(), &markup, &error)) return f;
    VXUI_State* state = vxui_init();
    if (vxui_parse_markup(markup, state)) {
        vxui_compute_layout(&state->widgets, 0, W, H, &state->layout_cache);
        f.at = state->widgets.pool.terminals[0].parent.box_model.computed_rect;
    }
    vxui_destroy(state);
    VXUI_Terminal probe{};
    terminal_compute_cell_size(&probe, font_asset_for_type(VXUI_Font_Type::Code), nullptr,
                               terminal_cell_metrics(theme_get_current()), &f.cw, &f.ch);
    return f;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return out;
}

}  // namespace

TEST(TerminalScreenshot, ReplayedStreamDrawsTheTextOfItsDump) {
    const std::string build = std::getenv("VX_BUILD_DIR"), source = std::getenv("VX_SOURCE_DIR");
    const std::string data = source + "/tests/terminal_view/data";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("term_shot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    int status = -1;
    const std::string output = run("env -u VK_LAYER_ENABLES " + std::string(VXUI_FRAMES_PATH) + " " + data +
                                       "/term.vxui -term-replay " + data + "/replay.bin -term-size 12x60 -screenshot term" +
                                       " -size " + std::to_string(W) + "x" + std::to_string(H) + " -run-for-frames 4",
                                   &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
    const std::string dump = run(std::string(TERM_REPLAY_PATH) + " --rows 12 --cols 60 < " + data + "/replay.bin", &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> lines = lines_of(dump);
    ASSERT_GE(lines.size(), 9u);
    ASSERT_EQ(lines[6], "Summary written to report.log");

    Test_Png png = test_png_load("captures/frame-term.png", 4);
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);

    // Where the widget is and how large its cells are, as the tool's frame
    // computed them.
    const Term_Frame tf = term_frame(build, data + "/term.vxui");
    const VXUI_Rect at = tf.at;
    const float cw = tf.cw, ch = tf.ch;
    const VXUI_Theme* theme = theme_get_current();
    const Terminal_Cell_Metrics m = terminal_cell_metrics(theme);
    const Font_Asset regular = font_asset_for_type(VXUI_Font_Type::Code);
    const Font_Asset bold = font_asset_for_type(VXUI_Font_Type::CodeBold);
    const float baseline = 0.75f * m.font_size + 0.5f * (ch - m.font_size);
    VXUI_Color base[16];
    terminal_theme_base_colors(theme, base);
    const VXUI_Color bg = theme->palette.bg_subtle;

    int64_t both = 0, either = 0;
    for (size_t r = 0; r < 9; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::vector<uint8_t> coverage(size_t(W) * H, 0);
        Slug_Coverage_Image image{W, H, coverage.data()};
        const float y = at.y + float(r) * ch + baseline;
        for (size_t c = 0; c < lines[r].size(); ++c)
            if (lines[r][c] != ' ')
                reference_char(lines[r][c], r == 6 && c < 7 ? bold : regular, m.font_size, at.x + float(c) * cw, y,
                               &image);
        const VXUI_Color ink = r == 4 ? base[1] : r == 5 ? base[2] : theme->palette.fg;
        const int y0 = int(at.y + float(r) * ch), y1 = int(at.y + float(r + 1) * ch);
        int64_t row_both = 0, row_either = 0;
        for (int py = std::max(y0, 0); py < std::min(y1, H); ++py)
            for (int px = int(at.x); px < std::min(W, int(at.x + 60 * cw)); ++px) {
                const bool want = coverage[size_t(py) * W + px] >= 128;
                const bool got = ink_share(&png.pixels[(size_t(py) * W + px) * 4], bg, ink) >= 0.5f;
                row_both += want && got;
                row_either += want || got;
            }
        if (lines[r].find_first_not_of(' ') != std::string::npos) {
            EXPECT_GT(row_both, 0);
            EXPECT_GE(double(row_both) / double(std::max<int64_t>(row_either, 1)), 0.85);
        }
        both += row_both;
        either += row_either;
    }
    EXPECT_GE(double(both) / double(either), 0.9);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

// Background colours of every packed kind (base, 256-colour, direct) and of
// inverse video, sampled over whole cells: the text's ink covers a small
// share of a cell, so the colour most of its pixels have is the fill.
TEST(TerminalScreenshot, CellBackgroundsAreFilledWithTheirColours) {
    const std::string build = std::getenv("VX_BUILD_DIR"), source = std::getenv("VX_SOURCE_DIR");
    const std::string data = source + "/tests/terminal_view/data";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("term_bg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    {
        // Row 0: red "RED", default " x ", blue "BLUE"; row 1: 256-colour
        // 208 then direct (10,200,30); row 2: inverse "INV"; cursor hidden.
        FILE* f = std::fopen("bg.bin", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("\033[41mRED\033[0m x \033[44mBLUE\033[0m\r\n"
                   "\033[48;5;208m    \033[48;2;10;200;30m    \033[0m\r\n"
                   "\033[7mINV\033[0m\033[?25l",
                   f);
        std::fclose(f);
    }
    int status = -1;
    const std::string output =
        run("env -u VK_LAYER_ENABLES " + std::string(VXUI_FRAMES_PATH) + " " + data +
                "/term.vxui -term-replay bg.bin -term-size 12x60 -screenshot bg -size " + std::to_string(W) + "x" +
                std::to_string(H) + " -run-for-frames 4",
            &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
    Test_Png png = test_png_load("captures/frame-bg.png", 4);
    ASSERT_EQ(png.width, W);
    ASSERT_EQ(png.height, H);

    const Term_Frame tf = term_frame(build, data + "/term.vxui");
    ASSERT_GT(tf.cw, 0);
    ASSERT_GT(tf.ch, 0);
    const VXUI_Theme* theme = theme_get_current();
    VXUI_Color base[16];
    terminal_theme_base_colors(theme, base);
    const VXUI_Color plain = theme->palette.bg_subtle;

    struct Cell_Case {
        const char* what;
        int row, col;
        VXUI_Color want;
    };
    const Cell_Case cases[] = {
        {"base red", 0, 0, base[1]},        {"base red, last cell", 0, 2, base[1]},
        {"default between", 0, 4, plain},  {"base blue", 0, 7, base[4]},
        {"base blue, last cell", 0, 9, base[4]},  {"default after the run", 0, 10, plain},
        {"256-colour 208", 1, 1, {255, 135, 0, 255}}, {"direct colour", 1, 5, {10, 200, 30, 255}},
        {"direct colour ends", 1, 8, plain}, {"inverse", 2, 1, theme->palette.fg},
        {"below the text", 5, 3, plain},
    };
    for (const Cell_Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int x0 = int(std::ceil(tf.at.x + float(c.col) * tf.cw)), x1 = int(tf.at.x + float(c.col + 1) * tf.cw);
        const int y0 = int(std::ceil(tf.at.y + float(c.row) * tf.ch)), y1 = int(tf.at.y + float(c.row + 1) * tf.ch);
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        int64_t match = 0, total = 0;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px, ++total) {
                const uint8_t* p = &png.pixels[(size_t(py) * W + px) * 4];
                match += std::abs(p[0] - c.want.red) <= 3 && std::abs(p[1] - c.want.green) <= 3 &&
                         std::abs(p[2] - c.want.blue) <= 3;
            }
        EXPECT_GE(double(match) / double(total), 0.5)
            << "cell " << c.row << "," << c.col << " " << match << " of " << total << " pixels";
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}
