/*
 * Pins three colour helpers by tables of plain values: building a colour from a hex literal,
 * mixing a pale tint, and choosing a chart palette by theme name. The rgba helper spells out
 * expected results by channel, and the later tables reuse color_from_hex, so a fault there can
 * show up in all three tests.
 */
#include "vxui_theme.h"

#include <gtest/gtest.h>

namespace {

VXUI_Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }

TEST(ColorFromHex, TakesTheLowThreeBytesAndIsAlwaysOpaque) {
    struct Case {
        uint32_t literal;
        VXUI_Color expected;
    } cases[] = {
        {0x000000, rgba(0, 0, 0, 255)},
        {0x3b82f6, rgba(0x3b, 0x82, 0xf6, 255)},
        {0xffffff, rgba(255, 255, 255, 255)},
        {0x12345678, rgba(0x34, 0x56, 0x78, 255)},  // the top byte cannot carry an alpha
        {0xff000000, rgba(0, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(color_from_hex(c.literal), c.expected);
    }
}

// The result is 255 minus a tenth of the distance, with that tenth cut to a whole number. For 59
// the distance is 196, a tenth is 19.6, cut to 19, giving 236; rounding to nearest would give 235.
TEST(ColorTint10, KeepsATenthOfTheDistanceFromWhite) {
    struct Case {
        uint8_t in, out;
    } cases[] = {{0, 230}, {59, 236}, {128, 243}, {200, 250}, {246, 255}, {255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.in));
        VXUI_Color tint = color_tint_10(rgba(c.in, c.in, c.in, 255));
        EXPECT_EQ(tint, rgba(c.out, c.out, c.out, 255));
    }
    // Channels are independent, and the alpha of the input never shows.
    EXPECT_EQ(color_tint_10(color_from_hex(0x3b82f6)), color_from_hex(0xecf3ff));
    EXPECT_EQ(color_tint_10(rgba(0, 0, 0, 128)), color_from_hex(0xe6e6e6));
    EXPECT_EQ(color_tint_10(rgba(255, 255, 255, 0)), rgba(255, 255, 255, 255));
}

TEST(PaletteFromName, OnlyTheExactNameSwissGetsTheSwissSet) {
    // The theme is zeroed except for its name, so the choice of palette can rest on nothing else.
    VXUI_Theme named{};
    struct Case {
        const char* name;
        uint32_t first, last;
    } cases[] = {
        {"swiss", 0x3b82f6, 0xa855f7},
        {"flexoki-light", 0x4c78a8, 0xff7f0e},
        {"gruvbox-dark", 0x4c78a8, 0xff7f0e},
        {"Swiss", 0x4c78a8, 0xff7f0e},
        {"swiss ", 0x4c78a8, 0xff7f0e},
        {"", 0x4c78a8, 0xff7f0e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        named.name = c.name;
        VXUI_Chart_Palette p = palette_from_name(&named);
        EXPECT_EQ(p.colors[0], color_from_hex(c.first));
        EXPECT_EQ(p.colors[VXUI_CHART_COLOR_COUNT - 1], color_from_hex(c.last));
    }
}

}  // namespace
