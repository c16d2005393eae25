// The stored typography and colours of one Markdown widget. Colours are
// 32-bit words with red in the top byte (0xRRGGBBAA).
#pragma once

#include <cstdint>

// Every member is exactly four bytes wide, float or colour word, so the struct can be copied out
// as an array of 32-bit words with no padding between them.
struct MD_Theme {
    float font_size_body, font_size_h1, font_size_h2, font_size_h3, font_size_h4, font_size_h5,
        font_size_h6, font_size_code;
    // After md_derive_theme, line_height is a multiple of the body font size, while the heading
    // line heights are absolute lengths.
    float line_height, line_height_h1, line_height_h2, line_height_h3, line_height_h4, line_height_h5,
        line_height_h6;
    float paragraph_spacing, block_spacing, list_indent, quote_indent, code_padding, code_line_height,
        code_block_spacing, quote_spacing, quote_bar_gap, code_block_radius, list_bullet_radius_factor,
        list_marker_gap, quote_bar_width, code_bg_extra_y, inline_code_padding_x, inline_code_padding_y,
        inline_code_radius, table_cell_padding_x, table_cell_padding_y, table_border_width;
    float tracking_h1, tracking_h2, tracking_h3, tracking_h4, tracking_h5, tracking_h6;
    uint32_t color_text, color_heading, color_link, color_code_bg, color_inline_code_bg, color_quote_bar,
        color_table_border, color_table_header_bg;
};

inline constexpr int MD_THEME_FIELD_COUNT = 49;
static_assert(sizeof(MD_Theme) == MD_THEME_FIELD_COUNT * 4, "every field is one 32-bit word");

// Widening before the shift keeps a red of 128 or more out of the sign bit of int. md_rgba(0x11,
// 0x22, 0x33, 0xFF) gives 0x112233FF.
inline constexpr uint32_t md_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
}
