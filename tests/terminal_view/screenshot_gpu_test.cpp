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

namespace {

// Draws `bytes` on a 12x60 terminal in a W x H window; the screenshot is
// loaded into `png`.
void shoot(const std::string& name, const std::string& bytes, Test_Png* png) {
    const std::string data = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/terminal_view/data";
    FILE* f = std::fopen((name + ".bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    int status = -1;
    const std::string output =
        run("env -u VK_LAYER_ENABLES " + std::string(VXUI_FRAMES_PATH) + " " + data + "/term.vxui -term-replay " +
                name + ".bin -term-size 12x60 -screenshot " + name + " -size " + std::to_string(W) + "x" +
                std::to_string(H) + " -run-for-frames 4",
            &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
    *png = test_png_load("captures/frame-" + name + ".png", 4);
    ASSERT_EQ(png->width, W);
    ASSERT_EQ(png->height, H);
}

// A scratch folder for one test, left again at its end.
struct Scratch {
    std::filesystem::path dir;
    explicit Scratch(const std::string& name) {
        dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~Scratch() {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }
};

// The widget's place, cell size and baseline, and the screenshot.
struct Shot {
    Test_Png png;
    Term_Frame tf;
    float baseline = 0;  // within a cell
    float cap = 0;       // capital height in pixels (the terminal font size)
    VXUI_Color bg{}, fg{};
    // Share of the pixels of row `y` between columns [c0, c1) of a text row
    // that are at least half way from the background to `ink`.
    double row_ink(int y, int c0, int c1, VXUI_Color ink) const {
        const int x0 = int(std::ceil(tf.at.x + c0 * tf.cw)), x1 = int(std::floor(tf.at.x + c1 * tf.cw));
        int64_t n = 0, total = 0;
        for (int x = x0; x < x1; ++x, ++total) n += ink_share(&png.pixels[(size_t(y) * W + x) * 4], bg, ink) >= 0.5f;
        return total ? double(n) / double(total) : 0;
    }
    // Share of those pixels that have `colour` itself.
    double row_colour(int y, int c0, int c1, VXUI_Color colour) const {
        const int x0 = int(std::ceil(tf.at.x + c0 * tf.cw)), x1 = int(std::floor(tf.at.x + c1 * tf.cw));
        int64_t n = 0, total = 0;
        for (int x = x0; x < x1; ++x, ++total) {
            const uint8_t* p = &png.pixels[(size_t(y) * W + x) * 4];
            n += std::abs(p[0] - colour.red) <= 8 && std::abs(p[1] - colour.green) <= 8 &&
                 std::abs(p[2] - colour.blue) <= 8;
        }
        return total ? double(n) / double(total) : 0;
    }
    // The pixel row just below text row r's baseline.
    int baseline_row(int r) const { return int(std::ceil(tf.at.y + r * tf.ch + baseline)); }
};

Shot make_shot(const std::string& name, const std::string& bytes) {
    Shot s;
    shoot(name, bytes, &s.png);
    const std::string build = std::getenv("VX_BUILD_DIR"), source = std::getenv("VX_SOURCE_DIR");
    s.tf = term_frame(build, source + "/tests/terminal_view/data/term.vxui");
    const VXUI_Theme* theme = theme_get_current();
    const Terminal_Cell_Metrics m = terminal_cell_metrics(theme);
    s.baseline = 0.75f * m.font_size + 0.5f * (s.tf.ch - m.font_size);
    s.cap = m.font_size;
    s.bg = theme->palette.bg_subtle;
    s.fg = theme->palette.fg;
    return s;
}

}  // namespace

// Underline, double underline and strike-through where a reference terminal
// puts them (a one-pixel line one pixel row below the baseline; the double
// one takes the next row too; the strike through the middle of the
// capitals), as wide as their runs; an underline colour of its own; and
// concealed text drawn as its background alone.
TEST(TerminalScreenshot, LineAttributesAndConcealedText) {
    Scratch scratch("term_attrs");
    const Shot s = make_shot("attrs",
                             "\033[4mUNDER\033[0m \033[21mDOUBLE\033[0m \033[9mSTRIKE\033[0m\r\n"
                             "\033[4;58;2;255;0;0mcolor\033[0m \033[41mAB\033[8mHIDE\033[28mCD\033[0m\033[?25l");
    if (HasFatalFailure()) return;
    ASSERT_GT(s.tf.cw, 0);
    const int under = s.baseline_row(0) + 1;
    struct Line_Case {
        const char* what;
        int y, c0, c1;
        bool line;
    };
    const Line_Case lines[] = {
        {"underline", under, 0, 5, true},
        {"single underline has no second row", under + 1, 0, 5, false},
        {"underline ends with its run", under, 5, 6, false},
        {"double underline, first row", under, 6, 12, true},
        {"double underline, second row", under + 1, 6, 12, true},
        {"double underline ends with its run", under, 12, 13, false},
        {"strike-through is no underline", under, 13, 19, false},
    };
    for (const Line_Case& c : lines) {
        const double share = s.row_ink(c.y, c.c0, c.c1, s.fg);
        if (c.line) EXPECT_GE(share, 0.95) << c.what;
        else EXPECT_LE(share, 0.1) << c.what;
    }
    // The strike crosses the middle of the capitals: some row there is
    // covered end to end, which no row of the plain underlined word is.
    const int base0 = s.baseline_row(0);
    double strike = 0, plain = 0;
    for (int y = int(base0 - 0.6f * s.cap); y <= int(base0 - 0.4f * s.cap); ++y) {
        strike = std::max(strike, s.row_ink(y, 13, 19, s.fg));
        plain = std::max(plain, s.row_ink(y, 0, 5, s.fg));
    }
    EXPECT_GE(strike, 0.95);
    EXPECT_LE(plain, 0.7);

    // Row 1: the underline colour, then red cells whose middle part is concealed.
    EXPECT_GE(s.row_colour(s.baseline_row(1) + 1, 0, 5, {255, 0, 0, 255}), 0.95) << "underline colour";
    VXUI_Color base[16];
    terminal_theme_base_colors(theme_get_current(), base);
    auto cells_plain = [&](int c0, int c1) {
        const int x0 = int(std::ceil(s.tf.at.x + c0 * s.tf.cw)), x1 = int(std::floor(s.tf.at.x + c1 * s.tf.cw));
        const int y0 = int(std::ceil(s.tf.at.y + s.tf.ch)), y1 = int(std::floor(s.tf.at.y + 2 * s.tf.ch));
        int64_t off = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &s.png.pixels[(size_t(y) * W + x) * 4];
                off += std::abs(p[0] - base[1].red) > 3 || std::abs(p[1] - base[1].green) > 3 ||
                       std::abs(p[2] - base[1].blue) > 3;
            }
        return off;
    };
    EXPECT_EQ(cells_plain(8, 12), 0) << "concealed cells show only their background";
    EXPECT_GT(cells_plain(6, 8), 20) << "text before them shows";
    EXPECT_GT(cells_plain(12, 14), 20) << "text after them shows";
}

// One run of ASCII, CJK, Hangul and an emoji: every ASCII letter is drawn at
// its own column (the reference rendering there), every wide character
// inside its two cells and across them (the faces have none of these
// characters, so each is a box of two cells' width), nothing elsewhere;
// combining accents are drawn over their base letters.
TEST(TerminalScreenshot, WideCharactersKeepTheirCellsInOneRun) {
    Scratch scratch("term_wide");
    // Columns: a0 b1 漢2-3 字4-5 c6 d7 한8-9 글10-11 e12 f13 😀14-15 g16 h17.
    const Shot s = make_shot("wide",
                             "ab\xE6\xBC\xA2\xE5\xAD\x97" "cd\xED\x95\x9C\xEA\xB8\x80" "ef\xF0\x9F\x98\x80gh\r\n"
                             "e\xCC\x81 x\xCC\x81\033[?25l");
    if (HasFatalFailure()) return;
    ASSERT_GT(s.tf.cw, 0);
    const Terminal_Cell_Metrics m = terminal_cell_metrics(theme_get_current());
    const Font_Asset regular = font_asset_for_type(VXUI_Font_Type::Code);
    const float cw = s.tf.cw, ch = s.tf.ch;
    auto ink = [&](int x, int y) { return ink_share(&s.png.pixels[(size_t(y) * W + x) * 4], s.bg, s.fg) >= 0.5f; };
    const int y0 = int(std::ceil(s.tf.at.y)), y1 = int(std::floor(s.tf.at.y + ch));
    auto col_x = [&](float c) { return s.tf.at.x + c * cw; };

    struct Ascii {
        char ch;
        int col;
    };
    const Ascii letters[] = {{'a', 0}, {'b', 1}, {'c', 6}, {'d', 7}, {'e', 12}, {'f', 13}, {'g', 16}, {'h', 17}};
    for (const Ascii& l : letters) {
        SCOPED_TRACE(std::string(1, l.ch));
        std::vector<uint8_t> coverage(size_t(W) * H, 0);
        Slug_Coverage_Image image{W, H, coverage.data()};
        reference_char(l.ch, regular, m.font_size, col_x(float(l.col)), s.tf.at.y + s.baseline, &image);
        int64_t both = 0, either = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = int(col_x(float(l.col))); x < int(std::ceil(col_x(float(l.col + 1)))); ++x) {
                const bool want = coverage[size_t(y) * W + x] >= 128, got = ink(x, y);
                both += want && got;
                either += want || got;
            }
        EXPECT_GE(double(both) / double(std::max<int64_t>(either, 1)), 0.8) << both << " of " << either;
    }
    const int wide[] = {2, 4, 8, 10, 14};
    for (int c : wide) {
        SCOPED_TRACE("wide character at column " + std::to_string(c));
        int left = W, right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = int(col_x(float(c))); x < int(std::ceil(col_x(float(c + 2)))); ++x)
                if (ink(x, y)) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, 0) << "nothing drawn";
        EXPECT_GE(left, int(col_x(float(c))));
        EXPECT_LE(right, int(col_x(float(c + 2))));
        EXPECT_GE(right - left + 1, 1.5f * cw) << "narrower than its two cells";
    }
    int64_t stray = 0;
    std::string where;
    for (int y = y0; y < y1; ++y)
        for (int x = int(std::ceil(col_x(18))); x < std::min(W, int(col_x(60))); ++x)
            if (ink(x, y) && stray++ < 5) where += " " + std::to_string(x) + "," + std::to_string(y);
    EXPECT_EQ(stray, 0) << "ink past the last character, at" << where;

    // Row 1: e + acute at column 0, x + acute at column 2. The accent is
    // ink above the letter's own, within the letter's cell.
    for (int c : {0, 2}) {
        SCOPED_TRACE("accent at column " + std::to_string(c));
        std::vector<uint8_t> coverage(size_t(W) * H, 0);
        Slug_Coverage_Image image{W, H, coverage.data()};
        reference_char(c == 0 ? 'e' : 'x', regular, m.font_size, col_x(float(c)), s.tf.at.y + ch + s.baseline, &image);
        int top = H;
        for (int y = int(s.tf.at.y + ch); y < int(s.tf.at.y + 2 * ch) && top == H; ++y)
            for (int x = int(col_x(float(c))); x < int(col_x(float(c + 1))); ++x)
                if (coverage[size_t(y) * W + x] >= 128) top = y;
        ASSERT_LT(top, H);
        int64_t above = 0, outside = 0;
        for (int y = int(std::ceil(s.tf.at.y + ch)); y < top - 1; ++y)
            for (int x = int(col_x(float(c))) - int(cw); x < int(col_x(float(c + 2))); ++x) {
                if (!ink(x, y)) continue;
                if (x < col_x(float(c)) || x >= col_x(float(c + 1))) ++outside;
                ++above;
            }
        EXPECT_GT(above, 3) << "no accent drawn";
        EXPECT_LE(outside, above / 10) << "the accent leaves its cell";
    }
}

// Wide characters after colour changes: each run break starts the next
// character at its own column, so every wide character lies on its two
// cells and every letter after it on its own cell, as the glyph kit's
// reference rendering of the letter at that column shows.
TEST(TerminalScreenshot, WideCharactersKeepTheirCellsAfterColourChanges) {
    Scratch scratch("term_wide_runs");
    // Row 0: a0 b1, red 漢2-3 字4-5, green c6 d7, blue 한8-9 글10-11, default e12 f13.
    // Row 1: 中0-1 文2-3, red 中4-5 文6-7, default x8 y9, red 中10-11, default z12.
    const Shot s = make_shot("wide_runs",
                             "ab\033[31m\xE6\xBC\xA2\xE5\xAD\x97\033[32mcd\033[34m\xED\x95\x9C\xEA\xB8\x80\033[0mef\r\n"
                             "\xE4\xB8\xAD\xE6\x96\x87\033[31m\xE4\xB8\xAD\xE6\x96\x87\033[0mxy\033[31m\xE4\xB8\xAD"
                             "\033[0mz\033[?25l");
    if (HasFatalFailure()) return;
    ASSERT_GT(s.tf.cw, 0);
    const VXUI_Theme* theme = theme_get_current();
    VXUI_Color base[16];
    terminal_theme_base_colors(theme, base);
    const Terminal_Cell_Metrics m = terminal_cell_metrics(theme);
    const Font_Asset regular = font_asset_for_type(VXUI_Font_Type::Code);
    const float cw = s.tf.cw, ch = s.tf.ch;
    auto col_x = [&](float c) { return s.tf.at.x + c * cw; };
    auto ink = [&](int x, int y, VXUI_Color c) {
        return ink_share(&s.png.pixels[(size_t(y) * W + x) * 4], s.bg, c) >= 0.5f;
    };
    struct Letter {
        char ch;
        int row, col;
        VXUI_Color colour;
    };
    const Letter letters[] = {{'a', 0, 0, s.fg},       {'b', 0, 1, s.fg},  {'c', 0, 6, base[2]}, {'d', 0, 7, base[2]},
                              {'e', 0, 12, s.fg},      {'f', 0, 13, s.fg}, {'x', 1, 8, s.fg},    {'y', 1, 9, s.fg},
                              {'z', 1, 12, s.fg}};
    for (const Letter& l : letters) {
        SCOPED_TRACE(std::string(1, l.ch) + " at row " + std::to_string(l.row) + " column " + std::to_string(l.col));
        std::vector<uint8_t> coverage(size_t(W) * H, 0);
        Slug_Coverage_Image image{W, H, coverage.data()};
        const float top = s.tf.at.y + float(l.row) * ch;
        reference_char(l.ch, regular, m.font_size, col_x(float(l.col)), top + s.baseline, &image);
        int64_t both = 0, either = 0;
        for (int y = int(std::ceil(top)); y < int(std::floor(top + ch)); ++y)
            for (int x = int(col_x(float(l.col))); x < int(std::ceil(col_x(float(l.col + 1)))); ++x) {
                const bool want = coverage[size_t(y) * W + x] >= 128, got = ink(x, y, l.colour);
                both += want && got;
                either += want || got;
            }
        EXPECT_GE(double(both) / double(std::max<int64_t>(either, 1)), 0.8) << both << " of " << either;
    }
    struct Wide {
        int row, col;
        VXUI_Color colour;
    };
    const Wide wide[] = {{0, 2, base[1]}, {0, 4, base[1]}, {0, 8, base[4]}, {0, 10, base[4]}, {1, 0, s.fg},
                         {1, 2, s.fg},    {1, 4, base[1]}, {1, 6, base[1]}, {1, 10, base[1]}};
    for (const Wide& w : wide) {
        SCOPED_TRACE("wide character at row " + std::to_string(w.row) + " column " + std::to_string(w.col));
        const float top = s.tf.at.y + float(w.row) * ch;
        int left = W, right = -1;
        for (int y = int(std::ceil(top)); y < int(std::floor(top + ch)); ++y)
            for (int x = int(col_x(float(w.col))); x < int(std::ceil(col_x(float(w.col + 2)))); ++x)
                if (ink(x, y, w.colour)) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, 0) << "nothing drawn on its cells";
        // The faces have none of these characters: each is a box as wide as
        // its two cells, so its edges lie at the cells' edges.
        EXPECT_LE(left, col_x(float(w.col)) + 0.25f * cw) << "starts right of its first cell's edge";
        EXPECT_GE(right, col_x(float(w.col + 2)) - 0.25f * cw - 1) << "ends left of its second cell's edge";
    }
}
