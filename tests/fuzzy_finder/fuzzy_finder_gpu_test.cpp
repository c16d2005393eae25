// The FuzzyFinder end to end in the frame tool on the software device: a
// generated folder, a click into the finder, a typed query and Enter, which
// puts the first (best) result into the input box. The ink of the input box
// is compared with the advance of the texts in the body font.
#include "font_registry.h"
#include "test_png.h"
#include "text_measure.h"
#include "vxui_text_measure.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

float body_width(std::string_view text) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    font_system_init_registry(Font_Scheme_Mode::Full);
    Font_Texture_Map map;
    const float w = measure_text_with_asset(text, font_asset_for_type(VXUI_Font_Type::Body), &map,
                                            vxui_font_size_for(VXUI_Font_Type::Body), 0)
                        .width;
    font_system_destroy(&map);
    return w;
}

TEST(FuzzyFinderFrames, TypingAQueryPutsTheBestMatchFirst) {
    const fs::path dir = fs::temp_directory_path() / ("ff_gpu_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* d : {"tree/src/app", "tree/src/domain", "tree/docs/maintenance"}) fs::create_directories(dir / d);
    for (const char* f : {"tree/src/app/main.cpp", "tree/src/domain/info.c", "tree/docs/maintenance/notes.md",
                          "tree/README.md", "tree/src/app/menu_item.cpp"})
        std::ofstream(dir / f) << "x";
    const fs::path markup = dir / "finder.vxui";
    std::ofstream(markup) << "widget main: Window {\n  widget col: VBox {\n    widget ff: FuzzyFinder { baseDir: tree }\n"
                             "    widget ff_results: Grid { }\n  }\n}\n";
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

}  // namespace
