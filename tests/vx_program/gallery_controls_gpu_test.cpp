// The gallery's controls as a user sees them, read back from vx's
// screenshots: a checked box shows its tick in every theme, and a button's
// menu opens right below the button wherever the markup declares the menu.
#include "test_png.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string data(const char* name) { return std::string(std::getenv("VX_SOURCE_DIR")) + "/tests/vx_program/data/" + name; }

int run(const std::string& arguments, std::string* out) {
    const std::string command = "env -u VK_LAYER_ENABLES " + std::string(VX_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out->append(chunk.data(), n);
    const int s = ::pclose(pipe);
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

struct Rgb {
    int r, g, b;
};

Rgb hex(uint32_t v) { return {int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255}; }

Rgb at(const Test_Png& png, int x, int y) {
    const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// WCAG relative luminance and contrast ratio of two sRGB colours.
double luminance(Rgb c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

Box find(const Test_Png& png, Rgb want, int tolerance, int x_to, int y_from, int y_to) {
    Box b;
    for (int y = std::max(0, y_from); y < std::min(png.height, y_to); ++y)
        for (int x = 0; x < std::min(png.width, x_to); ++x)
            if (near(at(png, x, y), want, tolerance)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                ++b.count;
            }
    return b;
}

// A checked box is filled with the theme's checked background (the accent,
// or the plain box colour where the theme sets none); the tick inside must
// stand out from that fill by at least 3:1, or nobody sees the box checked.
TEST(GalleryControls, ACheckedBoxShowsItsTickInEveryTheme) {
    struct Theme {
        const char* name;
        uint32_t fill;  // the checked box's fill, from the theme tables
    };
    const Theme themes[] = {
        {"swiss", 0xf7f4f0}, {"flexoki-light", 0x205ea6}, {"gruvbox-dark", 0x83a598}, {"gruvbox-light", 0x458588}};
    std::filesystem::remove_all("captures");
    for (const Theme& t : themes) {
        std::string out;
        const std::string name = std::string("tick-") + t.name;
        ASSERT_EQ(run("--windowed -size 120x80 -theme " + std::string(t.name) + " " + data("checked_box.vxui") +
                          " -screenshot " + name,
                      &out),
                  0)
            << out;
        const Test_Png png = test_png_load("captures/frame-" + name + ".png", 4);
        ASSERT_EQ(png.width, 120) << t.name;
        // The box is the square of its fill left of its label.
        const Box box = find(png, hex(t.fill), 1, 40, 0, 48);
        ASSERT_GE(box.count, 100) << t.name;
        EXPECT_NEAR(box.width(), 20, 2) << t.name;
        EXPECT_NEAR(box.height(), 20, 2) << t.name;
        // Inside its border, the tick's pixels contrast with the fill.
        int tick = 0;
        for (int y = box.y0 + 3; y <= box.y1 - 3; ++y)
            for (int x = box.x0 + 3; x <= box.x1 - 3; ++x)
                if (contrast(at(png, x, y), hex(t.fill)) >= 3.0) ++tick;
        EXPECT_GE(tick, 12) << t.name;
    }
}

// The bands of rows holding dark (text) pixels, top to bottom.
std::vector<std::pair<int, int>> ink_bands(const Test_Png& png) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < png.height; ++y) {
        bool ink = false;
        for (int x = 0; x < png.width && !ink; ++x) {
            const Rgb c = at(png, x, y);
            ink = c.r + c.g + c.b < 3 * 110;
        }
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    return bands;
}

// Ten rows in a 120 px scroll view between two labels: only the rows that
// fit the view are drawn, the rest neither spills over the label below nor,
// once scrolled, over the label above; two wheel notches bring rows four
// and five into view.
TEST(GalleryControls, AScrollViewKeepsItsContentInsideAndScrollsWithTheWheel) {
    std::filesystem::remove_all("captures");
    std::string out;
    ASSERT_EQ(run("--windowed -size 400x400 " + data("scroll_list.vxui") + " -screenshot list-top", &out), 0) << out;
    ASSERT_EQ(run("--windowed -size 400x400 " + data("scroll_list.vxui") + " -scheme-script " +
                      data("scroll_list.scm") + " -run-for-frames 400",
                  &out),
              0)
        << out;
    const auto top = ink_bands(test_png_load("captures/frame-list-top.png", 4));
    const auto scrolled = ink_bands(test_png_load("captures/frame-list-scrolled.png", 4));
    // Above, rows one to three, below.
    ASSERT_EQ(top.size(), 5u) << out;
    // Above, rows four and five, below: the labels outside stay where they were.
    ASSERT_EQ(scrolled.size(), 4u) << out;
    EXPECT_EQ(scrolled.front(), top.front());
    EXPECT_EQ(scrolled.back(), top.back());
    // The view is 120 high: every row drawn lies between the two labels,
    // within 120 px.
    for (const auto& bands : {top, scrolled}) {
        EXPECT_LE(bands[bands.size() - 2].second - bands[1].first, 120);
        EXPECT_LT(bands[bands.size() - 2].second, bands.back().first);
    }
    EXPECT_NE(scrolled[1], top[1]);
}

// The menu is declared after the labels, in the same column: it must still
// open at the button's lower left corner, over the labels, not at its own
// place in the column.
TEST(GalleryControls, AButtonsMenuOpensBelowTheButton) {
    std::filesystem::remove_all("captures");
    std::string out;
    ASSERT_EQ(run("--windowed -size 400x300 " + data("button_menu.vxui") + " -scheme-script " +
                      data("click_file_button.scm") + " -run-for-frames 400",
                  &out),
              0)
        << out;
    const Test_Png png = test_png_load("captures/frame-menu.png", 4);
    ASSERT_EQ(png.width, 400);
    // The button is the band of rows that are mostly not the window's
    // background (swiss); a line of text never covers 300 of 400 columns.
    const Rgb background = hex(0xfaf8f5);
    Box button;
    for (int y = 0; y < 100; ++y) {
        int drawn = 0, first = -1;
        for (int x = 0; x < png.width; ++x)
            if (!near(at(png, x, y), background, 3)) {
                ++drawn;
                if (first < 0) first = x;
            }
        if (drawn < 300) continue;
        button.y0 = std::min(button.y0, y);
        button.y1 = y;
        button.x0 = std::min(button.x0, first);
    }
    ASSERT_GE(button.y1, 0) << out;
    EXPECT_NEAR(button.height(), 36, 2);
    // The menu's left edge is the column where the button's left edge is:
    // below the button that column is the window's background down to the
    // menu, then the menu's border, as tall as the menu.
    int top = -1, bottom = -1;
    for (int y = button.y1 + 1; y < png.height; ++y) {
        bool drawn = false;
        for (int x = std::max(0, button.x0 - 1); x <= button.x0 + 2; ++x)
            drawn = drawn || !near(at(png, x, y), background, 3);
        if (drawn && top < 0) top = y;
        if (!drawn && top >= 0) break;
        if (drawn) bottom = y;
    }
    ASSERT_GE(top, 0) << "no menu below the button";
    EXPECT_NEAR(top, button.y1 + 1, 2);
    // Two rows of 24 and the menu's padding.
    EXPECT_NEAR(bottom - top + 1, 2 * 24 + 8, 3);
}

}  // namespace
