// The frame's typography derived from the stored one and the current theme,
// the font table of the role faces, and the layout cache key.
#include <cstring>

#include "md_layout.h"
#include "vxui_theme.h"

namespace {

uint32_t rgba_word(VXUI_Color c) { return md_rgba(c.red, c.green, c.blue, c.alpha); }

// Mixes each channel, alpha included, from bg at k = 0 to fg at k = 1. Adding 0.5 before the
// truncating cast rounds to nearest: 255 towards 0 with k = 0.04 is 244.8, stored as 245. There is
// no clamp, so k must stay within 0..1.
VXUI_Color blend(VXUI_Color bg, VXUI_Color fg, float k) {
    auto mix = [k](uint8_t b, uint8_t f) {
        return static_cast<uint8_t>(static_cast<float>(b) + (static_cast<float>(f) - static_cast<float>(b)) * k + 0.5f);
    };
    return {mix(bg.red, fg.red), mix(bg.green, fg.green), mix(bg.blue, fg.blue), mix(bg.alpha, fg.alpha)};
}

constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

// One FNV-1a step taken over a whole 64-bit word instead of a byte. The result depends on the
// order in which words are mixed.
uint64_t mix_word(uint64_t key, uint64_t v) { return (key ^ v) * FNV_PRIME; }

uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

// Starts from a copy, so fields not assigned below, such as the heading trackings and
// list_bullet_radius_factor, keep their stored values.
MD_Theme md_derive_theme(const MD_Theme& stored, const VXUI_Theme& theme) {
    MD_Theme d = stored;
    const VXUI_Theme_Metrics& m = theme.metrics;
    // The body size decides for the whole group: once it is positive, the other sizes are taken as
    // they are, even when zero.
    if (m.font_size_body > 0) {
        d.font_size_body = m.font_size_body;
        d.font_size_h1 = m.font_size_h1;
        d.font_size_h2 = m.font_size_h2;
        d.font_size_h3 = m.font_size_h3;
        d.font_size_h4 = m.font_size_h4;
        d.font_size_h5 = m.font_size_h5;
        d.font_size_h6 = m.font_size_h6;
        d.font_size_code = m.font_size_code;
    }
    if (m.stroke_width_light > 0) d.table_border_width = m.stroke_width_light;

    // B is the base spacing, L the body line, R a scale relative to a 24-unit line and U the
    // spacing unit, a sixth of L. With B = 24 and the default scale, L = 28.8, R = 1.2 and U =
    // 4.8, so h1, h2 and h3 lines are 57.6, 48 and 38.4 high.
    float B = 24;
    if (m.default_spacing > 0) B = m.default_spacing;
    else if (stored.paragraph_spacing > 0) B = stored.paragraph_spacing;
    else if (m.font_size_body > 0) B = 1.5f * m.font_size_body;
    const float L = B * (m.body_line_height_scale > 0 ? m.body_line_height_scale : 1.2f);
    const float R = L / 24 > 0 ? L / 24 : 1.0f;
    const float U = 4 * R;

    if (m.font_size_body > 0) d.line_height = L / m.font_size_body;
    d.line_height_h1 = 2 * L;
    d.line_height_h2 = L + 4 * U;
    d.line_height_h3 = L + 2 * U;
    d.line_height_h4 = d.line_height_h5 = d.line_height_h6 = L;
    d.paragraph_spacing = L;
    d.block_spacing = L;
    d.list_indent = 6 * U;
    d.quote_indent = 6 * U;
    d.code_padding = 4 * U;
    // Normally five sixths of L: 28.8 gives 24, and 33.6 after the default scale of 1.4. The
    // fallback reads d.line_height, so it must come after that field is set.
    float C0 = L - U;
    if (!(C0 > 0) && m.font_size_code > 0) C0 = m.font_size_code * d.line_height;
    d.code_line_height = C0 * (m.code_line_height_scale > 0 ? m.code_line_height_scale : 1.4f);
    d.code_block_spacing = L;
    d.quote_spacing = L;
    d.quote_bar_gap = 4 * U;
    d.code_block_radius = 2 * U;
    d.list_marker_gap = 2 * U;
    // Keeps the bar at least one unit wide when L falls below 8.
    d.quote_bar_width = std::max(3 * R, 1.0f);
    d.code_bg_extra_y = 0.5f * U;
    d.inline_code_padding_x = 0.6f * U;
    d.inline_code_padding_y = 0.35f * U;
    d.inline_code_radius = 0.6f * U;
    d.table_cell_padding_x = 4 * U;
    d.table_cell_padding_y = 3 * U;

    // An alpha of zero counts as unset and falls back to the palette colour.
    const VXUI_Color text = theme.panel.fg_color.alpha != 0 ? theme.panel.fg_color : theme.palette.fg;
    const VXUI_Color bg = theme.window.bg_color.alpha != 0 ? theme.window.bg_color : theme.palette.bg;
    const bool swiss = theme.name == "swiss";
    d.color_text = rgba_word(text);
    d.color_heading = rgba_word(text);
    d.color_link = rgba_word(theme.palette.accent);
    d.color_code_bg = rgba_word(theme.palette.bg_muted.alpha != 0 && !swiss ? theme.palette.bg_muted
                                                                             : blend(bg, text, 0.02f));
    d.color_inline_code_bg = rgba_word(blend(bg, text, 0.04f));
    d.color_quote_bar = rgba_word(theme.palette.border);
    d.color_table_border = rgba_word(theme.palette.border);
    d.color_table_header_bg = rgba_word(swiss ? blend(bg, text, 0.03f) : bg);
    return d;
}

Markdown_Font_Table md_font_table_from_roles() {
    const Font_Role& r = font_roles();
    Markdown_Font_Table table;
    // The order is the index into table.styles, so moving an entry gives its face to another
    // style.
    const Font_Asset styles[11] = {r.body_bold, r.body_italic, r.code, r.code_bold, r.code_italic, r.h1,
                                   r.h2,        r.h3,          r.h4,   r.h5,        r.h6};
    for (int i = 0; i < 11; ++i) table.styles[i] = styles[i];
    table.default_face = r.body;
    return table;
}

// Returns an unfinished key: md_layout_key_finish continues the same chain, so this part can be
// reused while only the content or the width changes.
uint64_t md_layout_key_typography(const MD_Theme& derived, const Markdown_Font_Table& fonts) {
    uint32_t words[MD_THEME_FIELD_COUNT];
    std::memcpy(words, &derived, sizeof words);
    uint64_t key = FNV_OFFSET;
    for (uint32_t w : words) key = mix_word(key, w);
    key = mix_word(key, static_cast<uint64_t>(fonts.default_face));
    for (const Font_Asset a : fonts.styles) key = mix_word(key, static_cast<uint64_t>(a));
    return key;
}

// The width enters by its exact bits, so 640 and 640.5 give different keys.
uint64_t md_layout_key_finish(uint64_t state, uint64_t content_revision, float content_width) {
    return mix_word(mix_word(state, content_revision), float_bits(content_width));
}
