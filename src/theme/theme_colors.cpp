// Colour helpers of the theme code: hex literals, pale tints and the two
// chart palettes.
#include "vxui_theme.h"

VXUI_Color color_from_hex(uint32_t rgb) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
}

static uint8_t tint_channel(uint8_t x) {
    int distance = 255 - x;
    return uint8_t(255 - distance / 10);
}

VXUI_Color color_tint_10(VXUI_Color c) {
    return {tint_channel(c.red), tint_channel(c.green), tint_channel(c.blue), 255};
}

static constexpr uint32_t chart_swiss[VXUI_CHART_COLOR_COUNT] = {
    0x3b82f6, 0x10b981, 0xf59e0b, 0xf43f5e, 0x8b5cf6, 0x06b6d4,
    0x22c55e, 0xf97316, 0xec4899, 0x6366f1, 0x14b8a6, 0xa855f7,
};

static constexpr uint32_t chart_standard[VXUI_CHART_COLOR_COUNT] = {
    0x4c78a8, 0xf58518, 0xe45756, 0x72b7b2, 0x54a24b, 0xeeca3b,
    0xb279a2, 0xff9da6, 0x9d755d, 0xbab0ac, 0x8e578d, 0xff7f0e,
};

VXUI_Chart_Palette palette_from_name(const VXUI_Theme* theme) {
    // Only the name decides, so a "swiss" copy under any variant keeps its set.
    bool swiss = theme && theme->name == std::string_view("swiss");
    const uint32_t* set = swiss ? chart_swiss : chart_standard;
    VXUI_Chart_Palette result;
    for (int i = 0; i < VXUI_CHART_COLOR_COUNT; ++i) result.colors[i] = color_from_hex(set[i]);
    return result;
}
