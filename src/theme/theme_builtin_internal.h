// Shared by the files that assemble the built-in themes.
#pragma once

#include "vxui_theme.h"

inline void theme_style_set_border_sides(VXUI_Widget_Style& s, float w) {
    s.border_top_width = s.border_right_width = s.border_bottom_width = s.border_left_width = w;
}
inline void theme_style_set_padding_sides(VXUI_Widget_Style& s, float p) {
    s.padding_top = s.padding_right = s.padding_bottom = s.padding_left = p;
}
inline void theme_style_set_margin_sides(VXUI_Widget_Style& s, float m) {
    s.margin_top = s.margin_right = s.margin_bottom = s.margin_left = m;
}
inline VXUI_Color theme_color_at_alpha(VXUI_Color c, uint8_t alpha) {
    c.alpha = alpha;
    return c;
}
inline constexpr VXUI_Color theme_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a};
}

// Each fills a zero-filled record; the caller copies it into its global.
void theme_assemble_swiss(VXUI_Theme* t);
void theme_assemble_flexoki_light(VXUI_Theme* t);
void theme_assemble_gruvbox_light(VXUI_Theme* t);
void theme_assemble_gruvbox_dark(VXUI_Theme* t);

// The metrics block that "flexoki-light", "gruvbox-light" and "gruvbox-dark" share.
extern const VXUI_Theme_Metrics theme_shared_metrics;
