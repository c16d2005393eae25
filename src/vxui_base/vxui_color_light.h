// Colours in linear light: the frame blends in linear light (its targets
// are sRGB), and readability is judged on relative luminance, so colour
// choices that must stay readable work on these values.
#pragma once

#include "vxui_types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

inline double vxui_srgb_to_linear(uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline uint8_t vxui_linear_to_srgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return uint8_t(std::lround(v * 255.0));
}

inline double vxui_relative_luminance(VXUI_Color c) {
    return 0.2126 * vxui_srgb_to_linear(c.red) + 0.7152 * vxui_srgb_to_linear(c.green) +
           0.0722 * vxui_srgb_to_linear(c.blue);
}

// 1 (no contrast) to 21 (black on white); text wants at least 4.5.
inline double vxui_contrast_ratio(VXUI_Color a, VXUI_Color b) {
    const double la = vxui_relative_luminance(a), lb = vxui_relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `preferred` when it stands out from `fill` by at least `min_ratio`;
// otherwise whichever of `a` and `b` (a theme's background and text
// colours) contrasts more with it. A mark drawn in the fill's own colour,
// as a theme that fills a checked box with its accent and draws the tick
// in the accent too, would vanish.
inline VXUI_Color vxui_readable_on(VXUI_Color fill, VXUI_Color preferred, VXUI_Color a, VXUI_Color b,
                                   double min_ratio) {
    if (vxui_contrast_ratio(preferred, fill) >= min_ratio) return preferred;
    return vxui_contrast_ratio(a, fill) >= vxui_contrast_ratio(b, fill) ? a : b;
}
