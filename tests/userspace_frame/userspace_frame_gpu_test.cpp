// The smallest program on the program frame, end to end under the Xvfb
// harness: its capture, its exit statuses and its clean shut-down.
#include "test_png.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string data(const char* name) {
    return std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/userspace_frame/data/" + name;
}

// Synchronization validation stays off, as for the other program tests:
// the layer's own allocations would be reported as leaks.
std::string run(const std::string& arguments, int* status) {
    const std::string command =
        "env -u VK_LAYER_ENABLES " + std::string(FRAME_MINIMAL_PATH) + " " + arguments + " 2>&1";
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

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

struct Rgb {
    int r, g, b;
};

Rgb at(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST(UserspaceFrame, CapturesTheBuiltInMarkupAndShutsDownClean) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out = run("-screenshot mini", &status);
    // The sanitizer's leak check turns any leak into a failing status.
    ASSERT_EQ(status, 0) << out;
    EXPECT_FALSE(contains(out, "LeakSanitizer")) << out;
    EXPECT_FALSE(contains(out, "Destroying leaked")) << out;
    EXPECT_TRUE(contains(out, "post-init calls: 1, update calls: some")) << out;

    const Test_Png png = test_png_load("captures/frame-mini.png", 4);
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    EXPECT_TRUE(near(at(png, 639, 399), {0x20, 0x30, 0x40}, 1));
    // The 200 x 100 swatch at the top left, inside the window's padding.
    EXPECT_TRUE(near(at(png, 100, 60), {0xc8, 0x32, 0x14}, 2));
    EXPECT_TRUE(near(at(png, 300, 60), {0x20, 0x30, 0x40}, 1));
    // The label's white ink under the swatch.
    int ink = 0;
    for (int y = 118; y < 150; ++y)
        for (int x = 0; x < 320; ++x) ink += near(at(png, x, y), {255, 255, 255}, 12) ? 1 : 0;
    EXPECT_GT(ink, 100);
}

TEST(UserspaceFrame, ExitStatuses) {
    struct Case {
        std::string args;
        int status;
        const char* output;  // a line the run must print, or nullptr
    };
    const Case cases[] = {
        // Option values are never taken for the document: the built-in
        // markup runs to the frame limit.
        {"-run-for-frames 3 -theme nord -font-scheme light -trace-geometry", 0, "update calls: some"},
        {"-theme-variant dense -scheme-script none.scm -run-for-frames 2", 0, "post-init calls: 1"},
        {"/nonexistent/x.vxui -run-for-frames 2", 1, "Error: Failed to load VXUI file: /nonexistent/x.vxui\n"},
        {data("broken.vxui") + " -run-for-frames 2", 1, "Error: Failed to load VXUI file: "},
        // A capture that cannot be written is not a success.
        {"-screenshot ../escape", 1, "Screenshot capture failed"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = run(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        if (c.output) {
            EXPECT_TRUE(contains(out, c.output)) << c.args << "\n" << out;
        }
        EXPECT_FALSE(contains(out, "LeakSanitizer")) << c.args << "\n" << out;
    }
    EXPECT_FALSE(std::filesystem::exists("escape.png"));
}

// A program that ends its work in an update (pushing a quit) after asking
// for a redraw still gets that frame drawn before the window closes.
TEST(UserspaceFrame, AQuitPushedDuringTheUpdateEndsTheLoopAfterThatPassDraws) {
    std::filesystem::remove_all("captures");
    int status = -1;
    const std::string out = run("-quit-in-update 5", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(contains(out, "update calls: some")) << out;
    const Test_Png png = test_png_load("captures/frame-quit-pass.png", 4);
    ASSERT_EQ(png.width, 640) << out;
    EXPECT_TRUE(near(at(png, 100, 60), {0xc8, 0x32, 0x14}, 2));
}

}  // namespace
