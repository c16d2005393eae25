// The viewer program end to end under the Xvfb harness. The capture of a
// fixture document is searched for its heading, table and code text as the
// glyph kit's CPU reference draws them; a capture made with --scroll shows
// the same text moved up by the scroll; the layout trace of the run names
// the fixture's blocks and lines.
#include "font_registry.h"
#include "glyph_kit_reference.h"
#include "markdown_geometry.h"
#include "md_layout.h"
#include "running_window.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vxui_pool.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Per pixel, whether it moved at least halfway from the background towards
// the ink colour (in linear light, where blending happens).
std::vector<uint8_t> screen_ink(const Test_Png& png, Rgb bg, VXUI_Color ink) {
    const float b[3] = {to_linear(bg.r / 255.0f), to_linear(bg.g / 255.0f), to_linear(bg.b / 255.0f)};
    const float c[3] = {to_linear(ink.red / 255.0f), to_linear(ink.green / 255.0f), to_linear(ink.blue / 255.0f)};
    int ch = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(c[k] - b[k]) > std::fabs(c[ch] - b[ch])) ch = k;
    std::vector<uint8_t> m(size_t(png.width) * png.height);
    for (size_t i = 0; i < m.size(); ++i) {
        const float p = to_linear(png.pixels[i * 4 + size_t(ch)] / 255.0f);
        m[i] = (p - b[ch]) / (c[ch] - b[ch]) >= 0.5f;
    }
    return m;
}

// The most frequent colour of the capture: the page behind the text.
Rgb page_colour(const Test_Png& png) {
    std::map<uint32_t, int> count;
    for (size_t i = 0; i + 3 < png.pixels.size(); i += 16)
        count[uint32_t(png.pixels[i]) << 16 | uint32_t(png.pixels[i + 1]) << 8 | png.pixels[i + 2]]++;
    uint32_t best = 0;
    int most = -1;
    for (const auto& [c, n] : count)
        if (n > most) best = c, most = n;
    return {int(best >> 16), int(best >> 8 & 0xFF), int(best & 0xFF)};
}

struct Text_Run {
    std::string text;
    VXUI_Font_Type font;
    float size, tracking;
};

struct Found {
    double iou = 0;
    int x = 0, y = 0;  // where the reference's pen origin lands, in whole pixels
};

// The reference rendering of `run` at a quarter-pixel pen offset, as an ink
// mask with the pen origin at (pad, pad + size).
struct Reference {
    int w = 0, h = 0, pad = 0;
    std::vector<uint8_t> ink;
};

Reference reference_of(const Text_Run& run, float fx, float fy) {
    Reference r;
    r.pad = int(run.size);
    const float width = vxui_measure_text(run.text, run.font, run.size, run.tracking).width;
    r.w = int(width) + 2 * r.pad;
    r.h = int(run.size * 2) + r.pad;
    std::vector<uint8_t> pixels(size_t(r.w) * r.h, 0);
    Slug_Coverage_Image image{r.w, r.h, pixels.data()};
    const Font_Asset font = font_asset_for_type(run.font);
    Text_Build_Setup setup =
        text_build_setup(run.text, font, 0xFFFFFFFFu, nullptr, run.size, run.tracking, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    if (setup.ok && !bytes.empty()) {
        const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
        slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                                   {float(r.pad) + fx, float(r.pad) + run.size + fy}, &image);
        font_release_data(font);
    }
    r.ink.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) r.ink[i] = pixels[i] >= 128;
    return r;
}

// The best overlap (intersection over union of ink) of the run's reference
// with the screen's ink anywhere in the capture. Candidates are the places
// where the reference's first ink pixel meets screen ink and a sample of its
// other ink pixels does too.
// Only candidates whose pen origin lies in rows [y0, y1) are tried when a
// band is given.
Found find_text(const std::vector<uint8_t>& screen, int sw, int sh, const Text_Run& run, int y0 = 0, int y1 = -1) {
    Found best;
    for (int q = 0; q < 16; ++q) {
        const Reference ref = reference_of(run, float(q % 4) * 0.25f, float(q / 4) * 0.25f);
        std::vector<std::pair<int, int>> ink;
        for (int y = 0; y < ref.h; ++y)
            for (int x = 0; x < ref.w; ++x)
                if (ref.ink[size_t(y) * ref.w + x]) ink.push_back({x, y});
        if (ink.empty()) continue;
        const auto [ax, ay] = ink[0];
        std::vector<std::pair<int, int>> sample;
        for (size_t i = 0; i < ink.size(); i += std::max<size_t>(1, ink.size() / 48)) sample.push_back(ink[i]);
        auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < sw && y < sh && screen[size_t(y) * sw + x]; };
        for (int sy = 0; sy < sh; ++sy)
            for (int sx = 0; sx < sw; ++sx) {
                if (!screen[size_t(sy) * sw + sx]) continue;
                const int ox = sx - ax, oy = sy - ay;  // the reference canvas's corner on screen
                const int pen_y = oy + ref.pad + int(run.size);
                if (y1 > y0 && (pen_y < y0 || pen_y >= y1)) continue;
                int hits = 0;
                for (const auto& [x, y] : sample) hits += at(ox + x, oy + y);
                if (hits * 10 < int(sample.size()) * 8) continue;
                int64_t both = 0, either = 0;
                for (int y = 0; y < ref.h; ++y)
                    for (int x = 0; x < ref.w; ++x) {
                        const bool a = ref.ink[size_t(y) * ref.w + x], b = at(ox + x, oy + y);
                        both += a && b;
                        either += a || b;
                    }
                const double iou = either ? double(both) / double(either) : 0.0;
                if (iou > best.iou) best = {iou, ox + ref.pad, oy + ref.pad + int(run.size)};
            }
    }
    return best;
}

// `env` adds to the environment changes of the run ("-u VX_ROOT", ...).
std::string run_viewer(const std::string& arguments, int* status, const std::string& env = "") {
    const std::string command = "env -u VK_LAYER_ENABLES " + env + " " + std::string(QUORIN_MARKDOWN_PATH) + " " +
                                arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    const int s = ::pclose(pipe);
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class MarkdownViewerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string build = std::getenv("VX_BUILD_DIR");
        // The highlight queries are found below the project root.
        ::setenv("VX_ROOT", (build + "/..").c_str(), 1);
        font_set_program_path((build + "/bin/vx").c_str());
        dir = std::filesystem::temp_directory_path() / ("markdown_viewer_gpu_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the captures go below it
        fixture = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/markdown_viewer/data/viewer.md";
        VXUI_WidgetPool pool{};
        vxui_pool_push_markdown(&pool, "md");
        typo = md_derive_theme(pool.markdowns[0].theme, *theme_get_current());
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        font_system_destroy(nullptr);
    }
    std::filesystem::path dir, previous;
    std::string fixture;
    MD_Theme typo{};
};

}  // namespace

TEST_F(MarkdownViewerProgram, CaptureShowsHeadingTableAndCodeReadably) {
    int status = -1;
    const std::string out = run_viewer("'" + fixture + "' -screenshot plain --trace-layout", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    EXPECT_FALSE(contains(out, "Validation Error")) << out;
    EXPECT_TRUE(contains(out, "Markdown file: " + fixture + "\n")) << out;
    EXPECT_TRUE(contains(out, "Loaded (startup): " + fixture + "\n")) << out;
    // The trace names the blocks with their lines as the layout wrapped them.
    for (const char* part : {" | Heading | block=1 | line=1/1 | ", "start=0 end=14 | Viewer Fixture\n",
                             " | Code_Block | ", "| plain code line\n", "| second code line\n", " | Table_Cell | ",
                             "| Aligned right\n", " | List_Item | ", "| nested point\n"})
        EXPECT_TRUE(contains(out, part)) << part;

    const Test_Png png = test_png_load("captures/frame-plain.png", 4);
    ASSERT_EQ(png.width, 1200);
    ASSERT_EQ(png.height, 800);
    const Rgb page = page_colour(png);
    const VXUI_Color heading_ink = vxui_color_unpack(md_pack_color(typo.color_heading));
    const VXUI_Color text_ink = vxui_color_unpack(md_pack_color(typo.color_text));
    const VXUI_Color code_bg = vxui_color_unpack(md_pack_color(typo.color_code_bg));
    const VXUI_Color code_ink = theme_get_current()->palette.fg;
    const std::vector<uint8_t> heading_mask = screen_ink(png, page, heading_ink);
    const std::vector<uint8_t> text_mask = screen_ink(png, page, text_ink);
    const std::vector<uint8_t> code_mask = screen_ink(png, {code_bg.red, code_bg.green, code_bg.blue}, code_ink);

    struct Case {
        Text_Run run;
        const std::vector<uint8_t>* mask;
        bool on_screen;
    };
    const Case cases[] = {
        {{"Viewer Fixture", VXUI_Font_Type::H1, typo.font_size_h1, typo.tracking_h1}, &heading_mask, true},
        {{"Amount", VXUI_Font_Type::BodyBold, typo.font_size_body, 0}, &text_mask, true},
        {{"Aligned right", VXUI_Font_Type::Body, typo.font_size_body, 0}, &text_mask, true},
        {{"plain code line", VXUI_Font_Type::Code, typo.font_size_code, 0}, &code_mask, true},
        // Controls: text that is not on screen does not match as well.
        {{"Quorin Markdown", VXUI_Font_Type::H1, typo.font_size_h1, typo.tracking_h1}, &heading_mask, false},
        {{"other code text", VXUI_Font_Type::Code, typo.font_size_code, 0}, &code_mask, false},
    };
    for (const Case& c : cases) {
        const Found f = find_text(*c.mask, png.width, png.height, c.run);
        SCOPED_TRACE(c.run.text + " at " + std::to_string(f.x) + "," + std::to_string(f.y) +
                     ", overlap " + std::to_string(f.iou));
        std::printf("%s: overlap %.3f at %d,%d\n", c.run.text.c_str(), f.iou, f.x, f.y);
        if (c.on_screen) {
            EXPECT_GE(f.iou, 0.85);
        } else {
            EXPECT_LT(f.iou, 0.7);
        }
    }
}

TEST_F(MarkdownViewerProgram, StartScrollMovesTheCapturedDocument) {
    const Text_Run code_line{"plain code line", VXUI_Font_Type::Code, typo.font_size_code, 0};
    const VXUI_Color bg = vxui_color_unpack(md_pack_color(typo.color_code_bg));
    const VXUI_Color ink = theme_get_current()->palette.fg;
    std::map<std::string, Found> found;
    for (const char* name : {"top", "scrolled"}) {
        int status = -1;
        const std::string scroll = std::string(name) == "top" ? "" : " --scroll 300";
        const std::string out = run_viewer("'" + fixture + "'" + scroll + " -screenshot " + name, &status);
        ASSERT_EQ(status, 0) << out;
        const Test_Png png = test_png_load(std::string("captures/frame-") + name + ".png", 4);
        ASSERT_EQ(png.width, 1200);
        found[name] = find_text(screen_ink(png, {bg.red, bg.green, bg.blue}, ink), png.width, png.height, code_line);
        EXPECT_GE(found[name].iou, 0.85) << name;
    }
    EXPECT_EQ(found["scrolled"].x, found["top"].x);
    EXPECT_NEAR(found["scrolled"].y, found["top"].y - 300, 1);
}

// A picture named relative to the document is the one beside it, wherever
// the viewer was started, not a file of the same name in the working
// folder.
TEST_F(MarkdownViewerProgram, PicturesAreFoundBesideTheirDocument) {
    const std::filesystem::path docs = dir / "docs";
    std::filesystem::create_directories(docs);
    const Rgb beside{200, 60, 150}, elsewhere{40, 60, 210};
    test_bmp_write_solid((docs / "pic.bmp").string(), 120, 60, beside.r, beside.g, beside.b);
    test_bmp_write_solid((dir / "pic.bmp").string(), 120, 60, elsewhere.r, elsewhere.g, elsewhere.b);
    std::ofstream(docs / "doc.md") << "# Pictures\n\n![the picture](pic.bmp)\n";
    int status = -1;
    const std::string out = run_viewer("'" + (docs / "doc.md").string() + "' -screenshot pictures", &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png png = test_png_load("captures/frame-pictures.png", 4);
    ASSERT_GT(png.width, 0);
    auto count = [&](Rgb c) {
        int n = 0;
        for (size_t i = 0; i + 3 < png.pixels.size(); i += 4)
            n += std::abs(png.pixels[i] - c.r) + std::abs(png.pixels[i + 1] - c.g) +
                     std::abs(png.pixels[i + 2] - c.b) <= 6;
        return n;
    };
    EXPECT_GT(count(beside), 5000) << out;
    EXPECT_EQ(count(elsewhere), 0) << out;
}

TEST_F(MarkdownViewerProgram, OptionErrorsAndABadFileKeepTheProgramRunning) {
    struct Case {
        std::string args;
        std::vector<std::string> output;
        int status;  // a document that cannot be read fails the run
    };
    const Case cases[] = {
        {"--scroll abc -screenshot a",
         {"ERROR: --scroll expects a numeric pixel value --scroll\n", "Markdown file: abc\n",
          "ERROR: Failed to read markdown file: abc (No such file or directory)\n"},
         1},
        {"--bogus --trace-layout-line -screenshot b",
         {"Warning: unknown flag '--bogus' ignored\n",
          "ERROR: --trace-layout-line expects a numeric line number --trace-layout-line\n"},
         0},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = run_viewer(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        for (const std::string& part : c.output) EXPECT_TRUE(contains(out, part)) << c.args << ": " << part << out;
        EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    }
    for (const char* name : {"a", "b"})
        EXPECT_TRUE(std::filesystem::exists(std::string("captures/frame-") + name + ".png")) << name;
}

namespace {

// Per pixel, whether its colour lies nearer `ink` than both `bg` and
// `other` (in linear light): a keyword's pixels in the keyword colour, not
// the plain code colour.
std::vector<uint8_t> nearest_ink(const Test_Png& png, VXUI_Color bg, VXUI_Color ink, VXUI_Color other) {
    auto lin = [](VXUI_Color c) {
        return std::array<float, 3>{to_linear(c.red / 255.0f), to_linear(c.green / 255.0f),
                                    to_linear(c.blue / 255.0f)};
    };
    const auto b = lin(bg), k = lin(ink), o = lin(other);
    auto dist = [](const std::array<float, 3>& a, const std::array<float, 3>& c) {
        return (a[0] - c[0]) * (a[0] - c[0]) + (a[1] - c[1]) * (a[1] - c[1]) + (a[2] - c[2]) * (a[2] - c[2]);
    };
    std::vector<uint8_t> m(size_t(png.width) * png.height);
    for (size_t i = 0; i < m.size(); ++i) {
        const std::array<float, 3> p{to_linear(png.pixels[i * 4] / 255.0f), to_linear(png.pixels[i * 4 + 1] / 255.0f),
                                     to_linear(png.pixels[i * 4 + 2] / 255.0f)};
        const float dk = dist(p, k);
        m[i] = dk < dist(p, b) && dk < dist(p, o);
    }
    return m;
}

}  // namespace

// The highlight queries, fonts and boot images are found beside the
// program, not through the working folder or VX_ROOT: started from an empty
// folder, the viewer still colours a Python block's keywords.
TEST_F(MarkdownViewerProgram, CodeIsHighlightedWhenStartedFromAnyFolder) {
    namespace fs = std::filesystem;
    const fs::path docs = fs::temp_directory_path() / ("markdown_viewer_docs_" + std::to_string(::getpid()));
    fs::create_directories(docs);
    const std::string doc = (docs / "code.md").string();
    {
        std::FILE* f = std::fopen(doc.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("# Code\n\n```python\ndef area(width, height):\n    return width * height\n```\n", f);
        std::fclose(f);
    }
    ASSERT_TRUE(fs::is_empty(dir)) << "the viewer starts in an empty folder";
    int status = -1;
    const std::string out = run_viewer("'" + doc + "' -screenshot anywhere", &status, "-u VX_ROOT");
    fs::remove_all(docs);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;

    const Test_Png png = test_png_load("captures/frame-anywhere.png", 4);
    ASSERT_EQ(png.width, 1200);
    const VXUI_Color_Palette& palette = theme_get_current()->palette;
    const VXUI_Color code_bg = vxui_color_unpack(md_pack_color(typo.color_code_bg));
    const std::vector<uint8_t> keyword_ink = nearest_ink(png, code_bg, palette.accent, palette.fg);
    struct Case {
        const char* text;
        bool keyword;
    };
    for (const Case& c : {Case{"def", true}, Case{"return", true}, Case{"height", false}}) {
        const Found f = find_text(keyword_ink, png.width, png.height,
                                  {c.text, VXUI_Font_Type::Code, typo.font_size_code, 0});
        SCOPED_TRACE(std::string(c.text) + " overlap " + std::to_string(f.iou));
        std::printf("%s in the keyword colour: overlap %.3f at %d,%d\n", c.text, f.iou, f.x, f.y);
        if (c.keyword) {
            EXPECT_GE(f.iou, 0.8);
        } else {
            EXPECT_LT(f.iou, 0.5);
        }
    }
}

namespace {

void write_text(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// The document's last line, written as the reference draws it, and where
// the capture shows it: whole (its glyphs' box inside the capture) or not.
struct Last_Line {
    Found found;
    bool whole = false;
};

Last_Line find_last_line(const Test_Png& png, const MD_Theme& typo, const std::string& text) {
    const Rgb page = page_colour(png);
    const VXUI_Color ink = vxui_color_unpack(md_pack_color(typo.color_text));
    Last_Line l;
    l.found = find_text(screen_ink(png, page, ink), png.width, png.height,
                        {text, VXUI_Font_Type::Body, typo.font_size_body, 0});
    // The descenders reach about a quarter of the size below the baseline.
    l.whole = l.found.y + int(typo.font_size_body * 0.3f) < png.height;
    return l;
}

// Runs the viewer on `doc` in the background, resizes its window once it
// has loaded the document and captures the window with ImageMagick.
Test_Png capture_resized(const std::string& doc, int width, int height, const std::string& png_path) {
    const std::string start = "env -u VK_LAYER_ENABLES " + std::string(QUORIN_MARKDOWN_PATH) + " '" + doc +
                              "' --scroll 100000 > viewer.log 2>&1 & echo $!";
    FILE* p = ::popen(start.c_str(), "r");
    if (!p) return {};
    long pid = 0;
    if (std::fscanf(p, "%ld", &pid) != 1) pid = 0;
    ::pclose(p);
    if (pid <= 0) return {};
    auto loaded = [] {
        std::ifstream in("viewer.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return contains(log, "Loaded (startup)");
    };
    for (int i = 0; i < 600 && !loaded(); ++i) ::usleep(100 * 1000);
    const std::string id = "$(xdotool search --sync --pid " + std::to_string(pid) + " | head -1)";
    std::system(("xdotool windowsize " + id + " " + std::to_string(width) + " " + std::to_string(height)).c_str());
    // Frames follow the resize; a few seconds leave room for a loaded machine.
    ::sleep(4);
    std::system(("import -window " + id + " '" + png_path + "'").c_str());
    ::kill(pid_t(pid), SIGTERM);
    for (int i = 0; i < 100 && ::kill(pid_t(pid), 0) == 0; ++i) ::usleep(100 * 1000);
    return test_png_load(png_path, 4);
}

}  // namespace

// Scrolled to its end, a document shows its last line whole inside the
// window, at the window's first height and after it is made taller; the
// document's row takes what the top bar leaves, not the window's height.
TEST_F(MarkdownViewerProgram, TheEndOfALongDocumentIsInsideTheWindow) {
    std::string doc = "# A long document\n\n";
    for (int i = 1; i <= 80; ++i) doc += "Paragraph " + std::to_string(i) + " of the document.\n\n";
    doc += "The very last line.\n";
    write_text(dir / "long.md", doc);
    int status = -1;
    const std::string out = run_viewer("'" + (dir / "long.md").string() + "' --scroll 100000 -screenshot end", &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png first = test_png_load("captures/frame-end.png", 4);
    ASSERT_EQ(first.height, 800);
    const Test_Png taller = capture_resized((dir / "long.md").string(), 1200, 900, (dir / "taller.png").string());
    ASSERT_EQ(taller.height, 900);
    for (const Test_Png* png : {&first, &taller}) {
        SCOPED_TRACE(png->height);
        const Last_Line last = find_last_line(*png, typo, "The very last line.");
        std::printf("last line at height %d: overlap %.3f at %d,%d\n", png->height, last.found.iou, last.found.x,
                    last.found.y);
        EXPECT_GE(last.found.iou, 0.85);
        EXPECT_TRUE(last.whole);
        // Control: the line before it is there too, above it.
        const Last_Line before = find_last_line(*png, typo, "Paragraph 80 of the document.");
        EXPECT_GE(before.found.iou, 0.85);
        EXPECT_LT(before.found.y, last.found.y);
    }
}

namespace {

// The pixels of one colour in a capture (a solid picture's) and their box.
struct Box {
    int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

Box box_of(const Test_Png& png, Rgb c) {
    Box b;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
            if (std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b) > 6) continue;
            ++b.count;
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        }
    return b;
}

}  // namespace

// A short document whose text alone fits the window but whose pictures do
// not scrolls as far as its last paragraph; the pictures keep their own
// size, and two small ones of one paragraph share its line.
TEST_F(MarkdownViewerProgram, PicturesAreDrawnAtTheirSizeAndScrolledPast) {
    const Rgb tall{200, 60, 150}, badge_a{40, 160, 60}, badge_b{40, 60, 210};
    test_bmp_write_solid((dir / "tall.bmp").string(), 300, 500, tall.r, tall.g, tall.b);
    test_bmp_write_solid((dir / "a.bmp").string(), 90, 20, badge_a.r, badge_a.g, badge_a.b);
    test_bmp_write_solid((dir / "b.bmp").string(), 90, 20, badge_b.r, badge_b.g, badge_b.b);
    write_text(dir / "pictures.md",
               "# Pictures\n\n![a](a.bmp) ![b](b.bmp)\n\n![one](tall.bmp)\n\n![two](tall.bmp)\n\n"
               "The last paragraph.\n");
    int status = -1;
    std::string out = run_viewer("'" + (dir / "pictures.md").string() + "' -screenshot top", &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png top = test_png_load("captures/frame-top.png", 4);
    ASSERT_EQ(top.height, 800);
    // Both badges, each 90 x 20 and on one line.
    const Box a = box_of(top, badge_a), b = box_of(top, badge_b);
    EXPECT_EQ(a.width(), 90);
    EXPECT_EQ(a.height(), 20);
    EXPECT_EQ(b.width(), 90);
    EXPECT_EQ(b.height(), 20);
    EXPECT_EQ(a.y0, b.y0);
    EXPECT_GT(b.x0, a.x1);
    // The tall picture at its own width.
    const Box t = box_of(top, tall);
    EXPECT_EQ(t.width(), 300);

    out = run_viewer("'" + (dir / "pictures.md").string() + "' --scroll 100000 -screenshot bottom", &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png bottom = test_png_load("captures/frame-bottom.png", 4);
    const Last_Line last = find_last_line(bottom, typo, "The last paragraph.");
    std::printf("last paragraph: overlap %.3f at %d,%d\n", last.found.iou, last.found.x, last.found.y);
    EXPECT_GE(last.found.iou, 0.85);
    EXPECT_TRUE(last.whole);
    const Box lower = box_of(bottom, tall);
    EXPECT_GT(lower.count, 0);
    EXPECT_LT(lower.y1, last.found.y) << "the paragraph follows the second picture";
}

// A heading's and a tight list item's pictures are drawn as a paragraph's
// (a loose item's text is in one): at their own size, in a row below the
// block's text and above what follows, none drawn over text. A table
// cell's show as their alt text (its rows and columns are sized for text).
// The pictures are PNGs of known colours beside the document.
TEST_F(MarkdownViewerProgram, HeadingAndListItemPicturesAreDrawnBelowTheirText) {
    const std::string doc = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/markdown_viewer/data/pictures/pictures.md";
    int status = -1;
    const std::string out = run_viewer("'" + doc + "' -screenshot blocks", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(contains(out, "Markdown image not loaded")) << out;
    const Test_Png png = test_png_load("captures/frame-blocks.png", 4);
    ASSERT_EQ(png.height, 800);
    const Rgb page = page_colour(png);
    const Rgb heading_colour{208, 48, 48}, tight_colour{30, 170, 60}, loose_colour{40, 70, 220};
    // The text is looked for on the capture without the pictures, whose
    // dark channels would read as ink next to it.
    Test_Png text_only = png;
    for (size_t i = 0; i + 3 < text_only.pixels.size(); i += 4) {
        uint8_t* p = &text_only.pixels[i];
        for (const Rgb& c : {heading_colour, tight_colour, loose_colour})
            if (std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b) <= 6)
                p[0] = uint8_t(page.r), p[1] = uint8_t(page.g), p[2] = uint8_t(page.b);
    }
    const std::vector<uint8_t> heading_ink =
        screen_ink(text_only, page, vxui_color_unpack(md_pack_color(typo.color_heading)));
    const std::vector<uint8_t> text_ink =
        screen_ink(text_only, page, vxui_color_unpack(md_pack_color(typo.color_text)));
    auto body_in = [&](const std::vector<uint8_t>& mask, const char* text) {
        return find_text(mask, png.width, png.height, {text, VXUI_Font_Type::Body, typo.font_size_body, 0});
    };
    auto body = [&](const char* text) { return body_in(text_ink, text); };
    const Found heading = find_text(heading_ink, png.width, png.height,
                                    {"Heading logo title", VXUI_Font_Type::H1, typo.font_size_h1, typo.tracking_h1});
    // A list item's text without the bullets left of it, which would fall
    // in the margin of the text's reference.
    std::vector<uint8_t> item_ink = text_ink;
    const int items_left = heading.x + int(typo.list_indent) - 2;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < std::min(items_left, png.width); ++x) item_ink[size_t(y) * png.width + x] = 0;
    auto item = [&](const char* text) { return body_in(item_ink, text); };
    struct Case {
        const char* block;
        Rgb colour;
        int width, height;
        Found text;  // the block's own text, above its picture
        Found next;  // the text that follows the block
        float text_size;
    };
    const Case cases[] = {
        {"heading", heading_colour, 64, 40, heading, body("Text after the heading."), typo.font_size_h1},
        {"tight list item", tight_colour, 40, 24, item("tight item dot end"), item("second tight item"),
         typo.font_size_body},
        {"loose list item", loose_colour, 40, 24, item("loose item dot end"), item("second loose item"),
         typo.font_size_body},
    };
    for (const Case& c : cases) {
        const Box box = box_of(png, c.colour);
        SCOPED_TRACE(std::string(c.block) + ": picture at " + std::to_string(box.x0) + "," + std::to_string(box.y0) +
                     ", text at " + std::to_string(c.text.x) + "," + std::to_string(c.text.y) + " overlap " +
                     std::to_string(c.text.iou) + ", next text at " + std::to_string(c.next.y));
        std::printf("%s: picture %dx%d at %d,%d; text baseline %d (overlap %.3f), next baseline %d (%.3f)\n",
                    c.block, box.width(), box.height(), box.x0, box.y0, c.text.y, c.text.iou, c.next.y, c.next.iou);
        EXPECT_GE(c.text.iou, 0.85) << "the block's text is readable";
        // The next text is looked for only to know where it is.
        EXPECT_GE(c.next.iou, 0.8) << "the text after it is found";
        // Whole and unscaled: nothing is drawn over any of its pixels.
        EXPECT_EQ(box.count, c.width * c.height);
        EXPECT_EQ(box.width(), c.width);
        EXPECT_EQ(box.height(), c.height);
        EXPECT_NEAR(box.x0, c.text.x, 1) << "it starts where the block's text does";
        EXPECT_GT(box.y0, c.text.y) << "below the text's baseline";
        EXPECT_LT(box.y1, c.next.y - c.text_size) << "above the next block's text";
    }
    EXPECT_EQ(box_of(png, {240, 150, 20}).count, 0) << "a table cell's picture shows as its alt text";
    EXPECT_GE(body("pic").iou, 0.85);
}

namespace {

// The viewer running in the background on the test's display.
class Running_Viewer : public Running_Window {
public:
    explicit Running_Viewer(const std::string& arguments, const std::string& env = "")
        : Running_Window(QUORIN_MARKDOWN_PATH, arguments, env) {}
};

}  // namespace

// A code line of 280 characters is cut at the window's edge; Shift with the
// wheel over its block, or the wheel turned sideways, brings its last word
// into the window, at two window sizes, and the page does not scroll.
TEST_F(MarkdownViewerProgram, TheEndOfAWideCodeLineIsBroughtIntoView) {
    std::string line = "let";
    for (int i = 1; line.size() < 270; ++i) line += " word" + std::to_string(i);
    line += " LASTWORD";
    ASSERT_GE(line.size(), 280u);
    std::string doc = "# Wide code\n\n```\n" + line + "\nshort line\n```\n\n";
    for (int i = 1; i <= 30; ++i) doc += "Paragraph " + std::to_string(i) + " below the code.\n\n";
    write_text(dir / "wide.md", doc);
    const VXUI_Color bg = vxui_color_unpack(md_pack_color(typo.color_code_bg));
    const VXUI_Color ink = theme_get_current()->palette.fg;
    const Text_Run last{"LASTWORD", VXUI_Font_Type::Code, typo.font_size_code, 0};
    const Text_Run first{"let word1 word2", VXUI_Font_Type::Code, typo.font_size_code, 0};
    struct Case {
        int w, h;
        bool sideways;  // the wheel turned sideways, else Shift with the wheel
    };
    for (const Case c : {Case{1200, 800, false}, Case{1500, 900, true}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Running_Viewer viewer("'" + (dir / "wide.md").string() + "'");
        ASSERT_TRUE(viewer.ok());
        ASSERT_TRUE(viewer.resize(c.w, c.h));
        auto code_mask = [&](const Test_Png& png) { return screen_ink(png, {bg.red, bg.green, bg.blue}, ink); };
        const std::string shot = (dir / "wide.png").string();
        // The text is looked for in the rows of the code block's background.
        auto code_rows = [&](const Test_Png& png, int* rows0, int* rows1) {
            *rows0 = png.height, *rows1 = 0;
            for (int y = 0; y < png.height; ++y) {
                int n = 0;
                for (int x = 0; x < png.width; ++x) {
                    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
                    n += std::abs(p[0] - bg.red) + std::abs(p[1] - bg.green) + std::abs(p[2] - bg.blue) <= 3;
                }
                if (n > 200) *rows0 = std::min(*rows0, y), *rows1 = std::max(*rows1, y + 1);
            }
            return *rows0 < *rows1;
        };
        int rows0 = 0, rows1 = 0;
        Test_Png png = viewer.capture_settled(
            shot, [&](const Test_Png& p) { return p.width == c.w && code_rows(p, &rows0, &rows1); });
        ASSERT_EQ(png.width, c.w) << viewer.log();
        ASSERT_LT(rows0, rows1) << "the code block is on screen";
        const Found start = find_text(code_mask(png), png.width, png.height, first, rows0, rows1);
        EXPECT_GE(start.iou, 0.85);
        const int band0 = start.y - 2, band1 = start.y + 3;
        EXPECT_LT(find_text(code_mask(png), png.width, png.height, last, band0, band1).iou, 0.7)
            << "the end is cut at first";
        ASSERT_TRUE(viewer.pointer(c.w / 2, start.y));
        ASSERT_TRUE(c.sideways ? viewer.wheel(7, 60) : viewer.wheel(5, 60, true));
        const std::vector<uint8_t> before = png.pixels;
        png = viewer.capture_settled(shot, [&](const Test_Png& p) { return p.pixels != before; });
        const Found end = find_text(code_mask(png), png.width, png.height, last, band0, band1);
        std::printf("%dx%d: LASTWORD overlap %.3f at %d,%d\n", c.w, c.h, end.iou, end.x, end.y);
        EXPECT_GE(end.iou, 0.85) << viewer.log();
        EXPECT_NEAR(end.y, start.y, 1) << "the page did not scroll";
        EXPECT_LT(end.x + int(vxui_measure_text("LASTWORD", VXUI_Font_Type::Code, typo.font_size_code, 0).width),
                  c.w);
        // The paragraph below the block stays where it was.
        const Rgb page = page_colour(png);
        const VXUI_Color text_ink = vxui_color_unpack(md_pack_color(typo.color_text));
        EXPECT_GE(find_text(screen_ink(png, page, text_ink), png.width, png.height,
                            {"Paragraph 1 below the code.", VXUI_Font_Type::Body, typo.font_size_body, 0})
                      .iou,
                  0.85);
    }
}

// A list item whose first line has scrolled above the view keeps its
// bullet inside the document's area: nothing is drawn over the top bar.
TEST_F(MarkdownViewerProgram, ABulletScrolledAboveTheViewIsNotDrawnOverTheTopBar) {
    std::string doc = "# Bullets\n\n- The first line of a long item\n";
    for (int i = 1; i <= 30; ++i) doc += "\n  Paragraph " + std::to_string(i) + " of the same item.\n";
    write_text(dir / "bullets.md", doc);
    const VXUI_Color text_ink = vxui_color_unpack(md_pack_color(typo.color_text));
    const Text_Run item{"The first line of a long item", VXUI_Font_Type::Body, typo.font_size_body, 0};
    int status = -1;
    // Named relatively (the run's working folder is the test's), so that the
    // status line stays short of the document's column.
    std::string out = run_viewer("bullets.md -screenshot bullets_top", &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png top = test_png_load("captures/frame-bullets_top.png", 4);
    ASSERT_GT(top.width, 0);
    const std::vector<uint8_t> top_ink = screen_ink(top, page_colour(top), text_ink);
    const Found line = find_text(top_ink, top.width, top.height, item);
    ASSERT_GE(line.iou, 0.85);
    // The bullet's ink: left of the item's text, within its line.
    auto ink_in = [](const std::vector<uint8_t>& ink, int w, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = std::max(y0, 0); y < y1; ++y)
            for (int x = std::max(x0, 0); x < x1; ++x) n += ink[size_t(y) * w + x];
        return n;
    };
    const int size = int(typo.font_size_body);
    const int bx0 = line.x - 3 * size, bx1 = line.x - 2;
    ASSERT_GT(ink_in(top_ink, top.width, bx0, bx1, line.y - size, line.y + 2), 5) << "the bullet at the top";
    // Scrolled so that the item's first line would sit inside the top bar
    // (40 pixels high): the line and its bullet are above the view.
    const int scroll = line.y - 24;
    out = run_viewer("bullets.md --scroll " + std::to_string(scroll) +
                         " -screenshot bullets_scrolled",
                     &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png scrolled = test_png_load("captures/frame-bullets_scrolled.png", 4);
    ASSERT_EQ(scrolled.width, top.width);
    const std::vector<uint8_t> ink = screen_ink(scrolled, page_colour(scrolled), text_ink);
    EXPECT_EQ(ink_in(ink, scrolled.width, bx0, bx1, 0, 48), 0) << "nothing over the top bar";
    // Control: the item's later paragraphs are on screen.
    EXPECT_GE(find_text(ink, scrolled.width, scrolled.height,
                        {"Paragraph 3 of the same item.", VXUI_Font_Type::Body, typo.font_size_body, 0})
                  .iou,
              0.85);
}

// The file finder's label is wider than the picker column's share of a
// narrow window: the column keeps the label's width, so the label is read
// whole at every density and window width.
TEST_F(MarkdownViewerProgram, TheFinderLabelIsWholeAtEveryDensity) {
    struct Density {
        const char* name;
        VXUI_Theme_Variant variant;
    };
    const std::string label = "Markdown File Finder (.md/.MD)";
    for (const Density d : {Density{"regular", VXUI_Theme_Variant::Regular},
                            Density{"compact", VXUI_Theme_Variant::Compact},
                            Density{"comfortable", VXUI_Theme_Variant::Comfortable}}) {
        theme_set_variant(d.variant);
        const Text_Run run{label, VXUI_Font_Type::Body, vxui_get_font_size(VXUI_Font_Type::Body), 0};
        const VXUI_Color ink = theme_get_current()->palette.fg;
        for (const int width : {1000, 1280}) {
            SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(width));
            Running_Viewer viewer(std::string("-theme-variant ") + d.name);
            ASSERT_TRUE(viewer.ok());
            ASSERT_TRUE(viewer.resize(width, 760));
            // The picker's corner of the window: the label sits there.
            auto label_in = [&](const Test_Png& png) {
                const int cw = std::min(png.width, 560), ch = std::min(png.height, 320);
                const std::vector<uint8_t> all = screen_ink(png, page_colour(png), ink);
                std::vector<uint8_t> corner(size_t(cw) * ch);
                for (int y = 0; y < ch; ++y)
                    for (int x = 0; x < cw; ++x) corner[size_t(y) * cw + x] = all[size_t(y) * png.width + x];
                return find_text(corner, cw, ch, run);
            };
            // Settled at the new width with the picker drawn (a cut label
            // still overlaps well over half), however slowly a busy machine
            // gets there.
            const Test_Png png = viewer.capture_settled(
                (dir / "label.png").string(),
                [&](const Test_Png& p) { return p.width == width && label_in(p).iou >= 0.5; });
            ASSERT_EQ(png.width, width) << viewer.log();
            const Found found = label_in(png);
            std::printf("%s at %d: label overlap %.3f at %d,%d\n", d.name, width, found.iou, found.x, found.y);
            // A label cut by its last four characters still overlaps 0.85.
            EXPECT_GE(found.iou, 0.95);
        }
    }
    theme_set_variant(VXUI_Theme_Variant::Regular);
}
