// The editing widgets end to end in the frame tool on the software device:
// scripted pointer and text input go through SDL's queue and the widget tree,
// and the screenshot shows the typed text and the picked item.
#include "font_registry.h"
#include "test_png.h"
#include "text_measure.h"
#include "vxui_text_measure.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string run_tool(const std::string& arguments, int* exit_status) {
    // Synchronisation validation is left to the in-process tests (see the
    // frame tool's own test): its state would be reported as leaks here.
    const std::string command = "env -u VK_LAYER_ENABLES " + std::string(VXUI_FRAMES_PATH) + " " + arguments + " 2>&1";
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

// Dark (text) pixels inside a band of rows and columns.
Extent dark_pixels(const Test_Png& png, int x0, int x1, int y0, int y1) {
    Extent e;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
            if (p[0] + p[1] + p[2] < 3 * 110) {
                ++e.count;
                e.min_x = std::min(e.min_x, x);
                e.max_x = std::max(e.max_x, x);
            }
        }
    }
    return e;
}

Test_Png screenshot(const std::string& name, const std::string& extra) {
    const std::string data = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/editing/data/";
    int status = -1;
    const std::string output =
        run_tool(data + "form.vxui -size 400x300 -run-for-frames 20 -screenshot " + name + " " + extra, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Validation Error"), std::string::npos) << output;
    return test_png_load("captures/frame-" + name + ".png", 4);
}

// The width the frame tool gives a text in the body font.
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

TEST(EditingFrames, TypedTextAndThePickedItemShowInTheScreenshot) {
    std::filesystem::remove_all("captures");
    const std::string data = std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/editing/data/";
    const Test_Png before = screenshot("before", "");
    const Test_Png after = screenshot("after", "-events " + data + "form_events.txt");
    ASSERT_EQ(before.width, 400);
    ASSERT_EQ(after.width, 400);

    // The text input (first row of the column) is empty before and holds
    // "Hello" after: dark pixels as wide as the text in the body font.
    EXPECT_EQ(dark_pixels(before, 20, 380, 20, 46).count, 0);
    const Extent typed = dark_pixels(after, 20, 380, 20, 46);
    // Ink is a little narrower than the advance (side bearings).
    auto expect_ink_of = [](const Extent& ink, std::string_view text) {
        const float advance = body_width(text);
        EXPECT_LE(ink.width(), advance + 1) << text;
        EXPECT_GE(ink.width(), advance - 8) << text;
    };
    expect_ink_of(typed, "Hello");

    // The combo box shows its first item before and the picked second one
    // after (the arrow on the right is left out).
    const Extent red = dark_pixels(before, 20, 340, 66, 92);
    const Extent green = dark_pixels(after, 20, 340, 66, 92);
    expect_ink_of(red, "Red");
    expect_ink_of(green, "Green");
    EXPECT_NEAR(green.width() - red.width(), body_width("Green") - body_width("Red"), 3.0);
}

}  // namespace
