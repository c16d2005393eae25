// The FuzzyFinder end to end in the frame tool on the software device: a
// generated folder, a click into the finder, a typed query and Enter, which
// puts the first (best) result into the input box. The ink of the input box
// is compared with the advance of the texts in the body font, and the list
// under the input with the glyph kit's reference rendering of each path.
#include "font_registry.h"
#include "glyph_kit_reference.h"
#include "test_png.h"
#include "text_geometry.h"
#include "text_measure.h"
#include "vxui_text_measure.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the frame tool in `dir`: markup strings never reach a kind's
// properties, so the finder names its folder as an identifier relative to
// the working folder.
std::string run_tool(const std::string& dir, const std::string& arguments, int* exit_status) {
    const std::string command = "cd '" + dir + "' && env -u VK_LAYER_ENABLES " + std::string(VXUI_FRAMES_PATH) + " " +
                                arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// A folder of five files under "tree" and a document with a finder over it
// and its result grid, in a fresh folder of the temporary folder.
fs::path make_finder_folder(const std::string& prefix) {
    const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* d : {"tree/src/app", "tree/src/domain", "tree/docs/maintenance"}) fs::create_directories(dir / d);
    for (const char* f : {"tree/src/app/main.cpp", "tree/src/domain/info.c", "tree/docs/maintenance/notes.md",
                          "tree/README.md", "tree/src/app/menu_item.cpp"})
        std::ofstream(dir / f) << "x";
    std::ofstream(dir / "finder.vxui") << "widget main: Window {\n  widget col: VBox {\n"
                                          "    widget ff: FuzzyFinder { baseDir: tree }\n"
                                          "    widget ff_results: Grid { }\n  }\n}\n";
    return dir;
}

struct Extent {
    int count = 0, min_x = 1 << 30, max_x = -1;
    int width() const { return count ? max_x - min_x + 1 : 0; }
};

// Pixels far from the box's background inside a band: the drawn text.
Extent ink(const Test_Png& png, int x0, int x1, int y0, int y1) {
    const uint8_t* bg = &png.pixels[(size_t(y0 + 2) * png.width + (x1 - 4)) * 4];
    Extent e;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
            if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 150) {
                ++e.count;
                e.min_x = std::min(e.min_x, x);
                e.max_x = std::max(e.max_x, x);
            }
        }
    }
    return e;
}

void start_fonts() {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
}

float body_width(std::string_view text) {
    start_fonts();
    Font_Texture_Map map;
    const float w = measure_text_with_asset(text, font_asset_for_type(VXUI_Font_Type::Body), &map,
                                            vxui_font_size_for(VXUI_Font_Type::Body), 0)
                        .width;
    font_system_destroy(&map);
    return w;
}

TEST(FuzzyFinderFrames, TypingAQueryPutsTheBestMatchFirst) {
    const fs::path dir = make_finder_folder("ff_gpu_");
    const fs::path markup = dir / "finder.vxui";
    const fs::path events = dir / "events.txt";
    std::ofstream(events) << "3 click 100 32\n5 type main\n9 key Return\n";

    int status = -1;
    const std::string args = markup.string() + " -size 400x300 -run-for-frames 20 -screenshot ";
    std::string out = run_tool(dir.string(), args + "typed -events " + events.string(), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Validation Error"), std::string::npos) << out;
    const Test_Png after = test_png_load((dir / "captures/frame-typed.png").string(), 4);
    out = run_tool(dir.string(), args + "empty", &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png before = test_png_load((dir / "captures/frame-empty.png").string(), 4);
    ASSERT_EQ(after.width, 400);
    ASSERT_EQ(before.width, 400);

    // Before: only the ">" prompt. After: the prompt and the chosen path.
    const Extent prompt = ink(before, 20, 378, 20, 44);
    const Extent chosen = ink(after, 20, 378, 20, 44);
    ASSERT_GT(prompt.count, 0);
    const float path_advance = body_width("src/app/main.cpp");
    const int text_ink = chosen.max_x - prompt.max_x;  // from the end of ">" to the end of the path
    EXPECT_GE(text_ink, int(path_advance));
    EXPECT_LE(text_ink, int(path_advance) + 30);  // plus the gap after the prompt
    // Any other match would be wider or narrower than the best one.
    EXPECT_GT(std::abs(body_width("src/app/menu_item.cpp") - path_advance), 10);
    // Kept for a look at the captures when something failed.
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// A folder written in quotes never reaches the finder: the markup says so on
// standard error, and the window still shows the finder's input box, with
// its prompt, in the plain column it shares with its results.
TEST(FuzzyFinderFrames, AQuotedFolderIsReportedAndTheInputStaysOnScreen) {
    const fs::path dir = make_finder_folder("ff_gpu_quoted_");
    std::ofstream(dir / "quoted.vxui") << "widget main: Window {\n  widget col: VBox {\n"
                                          "    widget ff: FuzzyFinder { baseDir: \"tree\" }\n"
                                          "    widget ff_results: Grid { }\n  }\n}\n";
    int status = -1;
    const std::string out =
        run_tool(dir.string(), (dir / "quoted.vxui").string() + " -size 400x300 -run-for-frames 5 -screenshot quoted",
                 &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Markup line 3: property 'baseDir' takes no quoted value"), std::string::npos) << out;
    const Test_Png png = test_png_load((dir / "captures/frame-quoted.png").string(), 4);
    ASSERT_EQ(png.width, 400);
    const Extent prompt = ink(png, 20, 378, 20, 44);
    EXPECT_GT(prompt.count, 0);
    EXPECT_LT(prompt.width(), 20) << "the prompt alone: no query, no folder";
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Dark pixels of a capture, with a summed-area table to count them in any
// box at once.
struct Ink {
    int w = 0, h = 0;
    std::vector<uint8_t> dark;
    std::vector<int64_t> sums;  // (w + 1) x (h + 1)
    explicit Ink(const Test_Png& png) : w(int(png.width)), h(int(png.height)) {
        dark.assign(size_t(w) * size_t(h), 0);
        sums.assign(size_t(w + 1) * size_t(h + 1), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &png.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                dark[size_t(y) * size_t(w) + size_t(x)] = (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000 < 128;
                sums[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)] = dark[size_t(y) * size_t(w) + size_t(x)] +
                                                                     sums[size_t(y) * size_t(w + 1) + size_t(x + 1)] +
                                                                     sums[size_t(y + 1) * size_t(w + 1) + size_t(x)] -
                                                                     sums[size_t(y) * size_t(w + 1) + size_t(x)];
            }
    }
    int64_t count(int x0, int y0, int x1, int y1) const {
        x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, 0, w), y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, 0, h);
        if (x1 <= x0 || y1 <= y0) return 0;
        const auto at = [&](int x, int y) { return sums[size_t(y) * size_t(w + 1) + size_t(x)]; };
        return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
    }
};

// The glyph kit's CPU rendering of a text in the body font, as the covered
// pixels relative to the pen and the box they lie in.
struct Reference {
    std::vector<std::pair<int, int>> covered;
    int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

Reference reference_body_text(const std::string& text) {
    const float size = vxui_font_size_for(VXUI_Font_Type::Body);
    const int w = int(size * float(text.size())) + 32, h = int(size * 3), ox = 8, oy = int(size * 2);
    std::vector<uint8_t> coverage(size_t(w) * size_t(h), 0);
    const Font_Asset font = font_asset_for_type(VXUI_Font_Type::Body);
    Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, nullptr, size, 0, {0, 0, 0, 0, false});
    const Font_Bytes bytes = font_get_data(font);
    Reference r;
    if (!setup.ok || bytes.empty()) return r;
    const Slug_Font_Desc desc{bytes.data + 80, 1.0f, 0.0f};
    Slug_Coverage_Image image{w, h, coverage.data()};
    slug_reference_render_text(1, &desc, nullptr, &setup.layout, setup.text.c_str(), setup.text_byte_count,
                               {float(ox), float(oy)}, &image);
    font_release_data(font);
    r.min_x = r.min_y = 1 << 30;
    r.max_x = r.max_y = -(1 << 30);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (coverage[size_t(y) * size_t(w) + size_t(x)] >= 128) {
                r.covered.emplace_back(x - ox, y - oy);
                r.min_x = std::min(r.min_x, x - ox), r.max_x = std::max(r.max_x, x - ox);
                r.min_y = std::min(r.min_y, y - oy), r.max_y = std::max(r.max_y, y - oy);
            }
    return r;
}

struct Placement {
    double overlap = 0;  // 1 when the capture's ink and the reference agree pixel for pixel
    int pen_x = 0, baseline = 0;
};

// The best placement of the reference's pen over the search box.
Placement best_placement(const Ink& ink, const Reference& ref, int x0, int x1, int y0, int y1) {
    Placement best;
    for (int by = y0; by <= y1; ++by)
        for (int px = x0; px <= x1; ++px) {
            int64_t both = 0;
            for (const auto& [dx, dy] : ref.covered) {
                const int x = px + dx, y = by + dy;
                if (x >= 0 && y >= 0 && x < ink.w && y < ink.h) both += ink.dark[size_t(y) * size_t(ink.w) + size_t(x)];
            }
            const int64_t in_box = ink.count(px + ref.min_x, by + ref.min_y, px + ref.max_x + 1, by + ref.max_y + 1);
            const int64_t either = int64_t(ref.covered.size()) + in_box - both;
            const double o = either > 0 ? double(both) / double(either) : 0;
            if (o > best.overlap) best = {o, px, by};
        }
    return best;
}

TEST(FuzzyFinderFrames, TheResultsAreListedUnderTheInputBestFirst) {
    const fs::path dir = make_finder_folder("ff_gpu_list_");
    // A second press into the finder keeps the list open.
    std::ofstream(dir / "typed.txt") << "3 click 100 32\n5 type main\n8 click 150 32\n";
    std::ofstream(dir / "dismissed.txt") << "3 click 100 32\n5 type main\n8 click 200 290\n";
    const std::string args = (dir / "finder.vxui").string() + " -size 400x300 -run-for-frames 20 -screenshot ";
    int status = -1;
    std::string out = run_tool(dir.string(), args + "list -events " + (dir / "typed.txt").string(), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("Validation Error"), std::string::npos) << out;
    const Test_Png list = test_png_load((dir / "captures/frame-list.png").string(), 4);
    ASSERT_EQ(list.width, 400);
    ASSERT_EQ(list.height, 300);

    start_fonts();
    const Ink ink(list);
    // Below the input box (32 pixels high in the window's padding), at the
    // left of the list: where the three matches of "main" must be.
    struct Expected {
        std::string path;
        Placement at;
    };
    std::vector<Expected> matches = {{"src/app/main.cpp", {}}, {"docs/maintenance/notes.md", {}},
                                     {"src/domain/info.c", {}}};
    for (Expected& m : matches) {
        m.at = best_placement(ink, reference_body_text(m.path), 8, 60, 50, 299);
        EXPECT_GT(m.at.overlap, 0.6) << m.path << " at " << m.at.pen_x << "," << m.at.baseline;
    }
    // The best match is the first row; every match has a row of its own.
    EXPECT_LT(matches[0].at.baseline, matches[1].at.baseline);
    EXPECT_LT(matches[0].at.baseline, matches[2].at.baseline);
    EXPECT_GT(std::abs(matches[1].at.baseline - matches[2].at.baseline), 20);
    // A path that does not match is not listed: its best fit is far worse.
    const Placement absent = best_placement(ink, reference_body_text("README.md"), 8, 60, 50, 299);
    EXPECT_LT(absent.overlap, 0.45);
    std::printf("list rows: %.3f %.3f %.3f; a path not listed %.3f\n", matches[0].at.overlap, matches[1].at.overlap,
                matches[2].at.overlap, absent.overlap);

    // A press on empty space below the list (the window's own background,
    // which takes no focus) closes it: nothing is drawn under the input box
    // any more.
    out = run_tool(dir.string(), args + "dismissed -events " + (dir / "dismissed.txt").string(), &status);
    ASSERT_EQ(status, 0) << out;
    const Test_Png dismissed = test_png_load((dir / "captures/frame-dismissed.png").string(), 4);
    ASSERT_EQ(dismissed.width, 400);
    const Ink after(dismissed);
    EXPECT_EQ(after.count(0, 52, 400, 300), 0);
    EXPECT_GT(after.count(0, 0, 400, 50), 0) << "the query stays in the input box";
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
