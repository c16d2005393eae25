// Per-row geometry of the Terminal widget: colour resolution, one row's
// emission from its runs (cached ASCII glyph meshes drawn as instances, the
// rest shaped), the glyph cache, the copy into the widget's slot and the
// move of cached rows on a scroll.
//
// Sections: colours, glyph cache, row emission, row preparation, copy,
// scroll.
#include "terminal_view.h"

#include "fast_row_cache.h"
#include "fast_screen.h"
#include "shape_writers.h"
#include "text_geometry.h"
#include "text_measure.h"
#include "text_slot.h"
#include "vx_app.h"
#include "x11_xcms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

// ---- Colours -----------------------------------------------------------------------

namespace {

// Rows are red, green, blue. The table is read for indices below 16 when no palette was supplied.
constexpr uint8_t BASE_TABLE[16][3] = {
    {0, 0, 0},       {205, 49, 49},  {13, 188, 121}, {229, 229, 16}, {36, 114, 200},   {188, 63, 188},
    {17, 168, 205},  {229, 229, 229}, {102, 102, 102}, {241, 76, 76}, {35, 209, 139},  {245, 245, 67},
    {59, 142, 234},  {214, 112, 214}, {41, 184, 219}, {255, 255, 255},
};

// Maps an index to a colour in three bands: the table below 16, a 6x6x6 cube for 16 to 231, and a
// grey ramp from 232. Both callers' masks keep the index at 255 or less, so the ramp runs from 8
// to 238 and fits a byte.
VXUI_Color builtin_index_color(uint32_t index) {
    if (index < 16) return {BASE_TABLE[index][0], BASE_TABLE[index][1], BASE_TABLE[index][2], 255};
    if (index < 232) {
        // The cube offset is a base-6 number with red as its highest digit. Index 110 gives v =
        // 94, digits 2, 3 and 4, and so the levels 135, 175 and 215.
        const uint32_t v = index - 16;
        auto level = [](uint32_t n) { return uint8_t(n == 0 ? 0 : 55 + 40 * n); };
        return {level(v / 36), level((v % 36) / 6), level(v % 6), 255};
    }
    const uint8_t g = uint8_t(8 + 10 * (index - 232));
    return {g, g, g, 255};
}

}  // namespace

// Bits 24 to 27 of the packed value choose how the rest is read: 0 means the caller's fallback, 1
// a 4-bit index, 2 an 8-bit index, 3 direct RGB. Other kinds give opaque black.
VXUI_Color terminal_packed_color_to_rgba(const Xcms_RGB16* palette, uint32_t color, VXUI_Color fallback) {
    const uint32_t kind = (color >> 24) & 0xF;
    switch (kind) {
    case 0: return fallback;
    case 1:
    case 2: {
        const uint32_t index = kind == 1 ? (color & 0xF) : (color & 0xFF);
        if (palette) {
            // The index is not checked against the palette's length, so a palette passed here must
            // hold 256 entries. The shift keeps the high byte of each 16-bit component.
            const Xcms_RGB16& c = palette[index];
            return {uint8_t(c.r >> 8), uint8_t(c.g >> 8), uint8_t(c.b >> 8), 255};
        }
        return builtin_index_color(index);
    }
    // Direct colours carry red in the lowest byte: 0x03332211 gives red 0x11, green 0x22 and blue
    // 0x33.
    case 3: return {uint8_t(color & 0xFF), uint8_t((color >> 8) & 0xFF), uint8_t((color >> 16) & 0xFF), 255};
    default: return {0, 0, 0, 255};
    }
}

// ---- Glyph cache -------------------------------------------------------------------

void terminal_glyph_cache_clear_font(Terminal_Glyph_Font_Cache* face) {
    for (Terminal_Glyph_Geometry& g : face->glyphs) g = Terminal_Glyph_Geometry{};
    face->font = Font_Asset{};
    face->font_size = 0;
    face->valid = false;
}

// The cache holds one font at one size. A hit returns before app is looked at, so an already built
// face works without one. On a failure the face is left cleared and invalid, and the next call
// tries again.
bool terminal_glyph_cache_prepare_font(Terminal_Glyph_Font_Cache* face, Font_Asset font, VX_App* app, float size) {
    if (face->valid && face->font == font && face->font_size == size) return true;
    terminal_glyph_cache_clear_font(face);
    if (app == nullptr || app->font_textures == nullptr) return false;
    Font_Texture_Map* map = app->font_textures;
    Slug_Font_Desc desc{};
    if (!font_get_desc(map, font, &desc)) return false;
    face->font = font;
    face->font_size = size;
    const Text_Clip no_clip{0, 0, 0, 0, false};
    for (int code = 32; code <= 126; ++code) {
        Terminal_Glyph_Geometry& g = face->glyphs[code - 32];
        const char ch = char(code);
        const std::string_view text(&ch, 1);
        // A glyph the face lacks would come from a fallback face, which the
        // instanced path cannot draw: such characters stay shaped.
        if (slug_get_glyph_index(desc.font_header, uint32_t(code)) < 1) continue;
        // Counting comes first so that the vectors can be sized exactly before the glyph is
        // written into them.
        Text_Geometry_Counts counts{};
        if (!slug_count_text(text, font, app, no_clip, &counts, size, 0)) continue;
        // This backs up the glyph index test: if the shaped result touches another font, the
        // character stays invalid here and runs containing it are shaped instead.
        if (counts.font_count > 1 || (counts.font_count == 1 && counts.fonts[0] != font)) continue;
        const uint32_t nv = counts.font_count == 1 ? counts.verts[0] : 0;
        const uint32_t ni = counts.font_count == 1 ? counts.indices[0] : 0;
        // A character that produces no mesh skips this block but is still marked valid below, with
        // zero counts. Emission then passes over it without giving up the cached path for the
        // whole run.
        if (nv > 0 && ni > 0) {
            g.verts.assign(nv, Slug_Vertex4U{});
            g.indices.assign(ni, 0);
            // The mesh is built in white with its pen at the origin, because the position and
            // colour come from each instance that draws it.
            Text_Build_Setup setup = text_build_setup(text, font, 0xFFFFFFFFu, app, size, 0, no_clip);
            if (!setup.ok) continue;
            Text_Run_Target targets[GEOMETRY_MAX_FONTS] = {};
            targets[0] = {g.verts.data(), nv, g.indices.data(), ni, 0};
            int32_t wv[16], wi[16];
            text_write_run(&setup, targets, 0, 0, wv, wi);
            // The counts actually written are kept, not the estimated ones, since later copies and
            // draws go by them. A negative result becomes zero, which reads as an empty glyph.
            g.vertex_count = uint32_t(std::max(wv[0], 0));
            g.index_count = uint32_t(std::max(wi[0], 0));
        }
        g.valid = true;
    }
    // The face becomes valid even when some glyphs are not, so users must test the flag of each
    // glyph they need.
    face->valid = true;
    return true;
}

// ---- Row emission -------------------------------------------------------------------

namespace {

// What both passes over a row share. It holds borrowed pointers and lives for one prepare call;
// row_y is the top edge of the row, and the baseline is added to it where text is placed.
struct Row_Emit {
    Terminal_Row_Geometry* row;
    VXUI_Terminal* widget;
    const Row_Cache* cache;
    const Terminal_Row_Style* style;
    float row_y;
    Widget_Geometry_Context* ctx;
};

// If two styles share a font, the first match in this order wins. face_number compares in the same
// order, so the number and the cache it stands for always agree.
Terminal_Glyph_Font_Cache* face_cache_of(VXUI_Terminal* w, const Terminal_Row_Style& s, Font_Asset font) {
    if (font == s.regular) return &w->glyph_cache.regular;
    if (font == s.bold) return &w->glyph_cache.bold;
    if (font == s.italic) return &w->glyph_cache.italic;
    if (font == s.light) return &w->glyph_cache.light;
    return nullptr;
}

int face_number(const Terminal_Row_Style& s, Font_Asset font) {
    return font == s.regular ? 0 : font == s.bold ? 1 : font == s.italic ? 2 : font == s.light ? 3 : -1;
}

// Whether the run can be drawn from the face's glyph cache: one column per
// byte, all printable ASCII, every glyph present.
bool run_cached_ascii(const Row_Emit& e, const Text_Run& run, Font_Asset font, std::span<const uint8_t> bytes) {
    // Both passes ask this question, and the answers must match: the declare pass reserves either
    // cached meshes or shaped text for the run, and the write pass fills the one it is told. Equal
    // byte and column counts let byte i stand for column i.
    Terminal_Glyph_Font_Cache* face = face_cache_of(e.widget, *e.style, font);
    if (face == nullptr || run.byte_len != run.col_span) return false;
    // This range test must come before the glyph lookup below, which subtracts 32 and indexes the
    // table without a check.
    for (uint8_t b : bytes)
        if (b < 32 || b > 126) return false;
    VX_App* app = e.ctx ? e.ctx->state : nullptr;
    if (!terminal_glyph_cache_prepare_font(face, font, app, e.style->font_size)) return false;
    for (uint8_t b : bytes)
        if (!face->glyphs[b - 32].valid) return false;
    return true;
}

// A run's style resolved to concrete colours and a font. For an inverse run fg is the fill behind
// the cells and bg is the colour of the text.
struct Run_Look {
    VXUI_Color fg, bg, line;  // line: underline colour
    bool inverse, invisible;
    Cell_Attrs attrs;
    Font_Asset font;
};

Run_Look run_look(const Row_Emit& e, const Text_Run& run) {
    const Terminal_Row_Style& s = *e.style;
    Cell_Style cs{PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 0};
    // A style id outside the palette is not an error: the run keeps the default colours, no
    // attributes and the regular font.
    bool known = run.style_id < e.cache->style_palette.entries.size();
    if (known) cs = e.cache->style_palette.entries[run.style_id];
    Run_Look look;
    look.fg = known ? terminal_packed_color_to_rgba(s.palette, cs.fg, s.default_fg) : s.default_fg;
    look.bg = s.default_bg;
    look.inverse = known && (cs.attrs & Attr_Inverse);
    // The cell's own background is resolved only for inverse runs, where it becomes the text
    // colour. Ordinary backgrounds are painted from the background runs.
    if (look.inverse) look.bg = terminal_packed_color_to_rgba(s.palette, cs.bg, s.default_bg);
    look.invisible = cs.ext_attrs & Ext_Invisible;
    look.attrs = cs.attrs;
    // The underline follows the visible text colour unless the style names its own. Index 0 means
    // no own colour, and an index past the table is ignored too.
    look.line = look.inverse ? look.bg : look.fg;
    if (cs.underline != 0 && cs.underline < s.underline_color_count)
        look.line = terminal_packed_color_to_rgba(s.palette, s.underline_colors[cs.underline], look.line);
    // One face is chosen even when several attributes are set: bold wins over italic, and italic
    // over dim.
    look.font = (cs.attrs & Attr_Bold) ? s.bold : (cs.attrs & Attr_Italic) ? s.italic : (cs.attrs & Attr_Dim) ? s.light
                                                                                                               : s.regular;
    return look;
}

// One of the two passes over a row: declare counts into `decl`, write fills
// the row's own slot at `cursor` and records the shaped text draws.
struct Emit_Target {
    // Selects which members are in use. Declaring needs only decl; writing needs slot, cursor and
    // usage, and leaves decl null.
    uint32_t mode;
    Geometry_Decl* decl;
    Geometry_Slot* slot;
    Geometry_Write_Cursor* cursor;
    Text_Slot_Usage* usage;
    // Holds an index into the row's text_draws, or -1 when that font slot has no shaped draw yet.
    // Only the write pass reads it.
    int32_t last_shaped[GEOMETRY_MAX_FONTS];  // the draw that font slot's next text may extend
};

// The same call serves both passes, so a rectangle counted while declaring is written by identical
// arguments later.
void fill_rect(const Row_Emit& e, const Emit_Target& t, VXUI_Color c, float x, float y, float w, float h) {
    geometry_emit_filled_rect(t.decl, t.slot, e.ctx, t.cursor, vxui_color_pack(c), t.mode, x, y, w, h, 0);
}

// Shaped text with its pen at x on the row's baseline. Consecutive pieces of
// one font lie back to back in the font's index range, so one draw covers
// them.
void shaped_text(const Row_Emit& e, Emit_Target& t, std::string_view text, Font_Asset font, float x, VXUI_Color c) {
    const Terminal_Row_Style& s = *e.style;
    const float y = e.row_y + s.baseline;
    if (t.mode == TERMINAL_MODE_DECLARE) {
        geometry_emit_text(t.decl, nullptr, e.ctx, text, font, s.font_size, x, y, 0, vxui_color_pack(c),
                           TERMINAL_MODE_DECLARE, nullptr, Geometry_Text_Clip{});
        return;
    }
    // A single call may add to several font slots when fallback faces are used. Comparing the
    // usage before and after shows which slots grew and by how much.
    const Text_Slot_Usage before = *t.usage;
    geometry_emit_text(nullptr, t.slot, e.ctx, text, font, s.font_size, x, y, 0, vxui_color_pack(c), TERMINAL_MODE_WRITE,
                       t.usage, Geometry_Text_Clip{});
    Terminal_Row_Geometry& row = *e.row;
    for (int32_t k = 0; k < t.slot->text_font_count && k < GEOMETRY_MAX_FONTS; ++k) {
        if (t.usage->indices[k] == before.indices[k]) continue;
        const uint32_t n = t.usage->indices[k] - before.indices[k];
        if (t.last_shaped[k] >= 0) {
            Terminal_Text_Draw& last = row.text_draws[size_t(t.last_shaped[k])];
            // Extending is right only if the last draw ends exactly where this text begins. A draw
            // from index 0 with 12 indices, followed by text starting at 12 with 6 more, becomes
            // one draw of 18.
            if (last.first_index + last.index_count == before.indices[k]) {
                last.index_count += n;
                continue;
            }
        }
        t.last_shaped[k] = int32_t(row.text_draws.size());
        // The draw's instance is the one pushed next, so its offset is the list's current size.
        // Shaped draws are added after the cached ones were grouped and leave those ranges
        // untouched.
        row.text_draws.push_back({t.slot->text_fonts[k], before.verts[k], before.indices[k], n,
                                  uint32_t(row.text_instances.size()), 1, TERMINAL_SHAPED_DRAW});
        // The vertices already contain position and colour, so the instance adds no offset and is
        // white.
        row.text_instances.push_back({0, 0, {255, 255, 255, 255}, uint32_t(row.text_draws.size() - 1)});
    }
}

// Takes the sequence length from the lead byte. A sequence cut off by the end of the text gives
// U+FFFD and the bytes that are left, so with at inside the text the length is at least 1 and
// callers' loops move on.
uint32_t decode_utf8(std::string_view text, size_t at, size_t* len) {
    const uint8_t b = uint8_t(text[at]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    *len = std::min(n, text.size() - at);
    if (n == 1 || *len < n) return n == 1 ? b : 0xFFFD;
    // The mask removes the length marker of the lead byte. For E2 82 AC the lead leaves 2, and
    // adding six bits twice gives 0x82 and then 0x20AC.
    uint32_t cp = b & (0xFF >> (n + 1));
    for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (uint8_t(text[at + i]) & 0x3F);
    return cp;
}

// Glyph index 0 or below counts as missing, and so does a face without a header.
bool face_has(const Slug_Font_Desc& d, uint32_t cp) { return d.font_header && slug_get_glyph_index(d.font_header, cp) > 0; }

bool set_has(const Font_Fallback_Set& set, uint32_t cp) {
    for (int32_t i = 0; i < set.count; ++i)
        if (face_has(set.descs[i], cp)) return true;
    return false;
}

// A hollow box over the cells of a character no face can draw, as wide as
// the character's cells and as tall as a capital.
void missing_box(const Row_Emit& e, const Emit_Target& t, float x, float w, VXUI_Color c) {
    const Terminal_Row_Style& s = *e.style;
    const float inset = std::max(1.0f, std::floor(s.cell_w * 0.1f));
    const float line = std::max(1.0f, std::floor(s.font_size / 14.0f));
    const float x0 = x + inset, x1 = x + w - inset;
    const float y1 = e.row_y + std::ceil(s.baseline), y0 = y1 - std::round(s.font_size);
    // A box with no room for two opposite sides draws nothing. The test depends only on the
    // geometry, so both passes decide alike.
    if (x1 - x0 < 2 * line || y1 - y0 < 2 * line) return;
    fill_rect(e, t, c, x0, y0, x1 - x0, line);
    fill_rect(e, t, c, x0, y1 - line, x1 - x0, line);
    // The side bars start and stop one line width short of the box, so they don't cover the
    // corners again.
    fill_rect(e, t, c, x0, y0 + line, line, y1 - y0 - 2 * line);
    fill_rect(e, t, c, x1 - line, y0 + line, line, y1 - y0 - 2 * line);
}

// Draws a run that is not all printable ASCII character by character at its
// own column: a wide character takes its two cells (centred there, or a box
// of that width when no face has it), combining marks sit over their base,
// and stretches of plain one-column characters the first face has are
// shaped together.
void shaped_cells(const Row_Emit& e, Emit_Target& t, const Text_Run& run, const Run_Look& look, VXUI_Color color) {
    // col_bytes[c] is the byte where column c begins and col_bytes[c + 1] the byte where it ends;
    // a column with equal values has no bytes of its own.
    const Terminal_Row_Style& s = *e.style;
    const std::vector<uint8_t>& bytes = e.cache->text_bytes;
    const std::vector<uint32_t>& cols = e.cache->col_bytes;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const uint32_t end_col = uint32_t(run.start_col) + run.col_span;
    // Without a usable entry for the end column, positions per column are unknown. The run is then
    // shaped as one piece from its first column.
    if (cols.size() < size_t(end_col) + 1 || cols[end_col] > bytes.size()) {
        shaped_text(e, t, all.substr(run.byte_offset, run.byte_len), look.font, run.start_col * s.cell_w, color);
        return;
    }
    VX_App* app = e.ctx ? e.ctx->state : nullptr;
    Font_Texture_Map* map = app ? app->font_textures : font_current_map();
    Font_Fallback_Set set{};
    // With an empty set, one-column ASCII without marks is still shaped, while other characters
    // other than the space get a box.
    if (!font_build_fallback_set(map, look.font, &set)) set.count = 0;
    uint32_t plain_col = 0, plain_from = 0, plain_to = 0;  // a pending stretch of plain characters
    // Only the first column of a stretch is pinned to the grid; the characters after it follow
    // from shaping. Clearing both ends marks the stretch as empty, which makes a second flush
    // harmless.
    auto flush = [&] {
        if (plain_to > plain_from)
            shaped_text(e, t, all.substr(plain_from, plain_to - plain_from), look.font, plain_col * s.cell_w, color);
        plain_from = plain_to = 0;
    };
    for (uint32_t c = run.start_col; c < end_col;) {
        // Columns without bytes after this one belong to the same character. If column 4 starts at
        // byte 10 and columns 5 and 6 both at 13, column 5 is empty, so the character has w = 2
        // and bytes 10 to 12.
        uint32_t w = 1;
        while (c + w < end_col && cols[c + w] == cols[c + w + 1]) ++w;
        const uint32_t from = cols[c], to = cols[c + 1];
        // The run can begin on columns that have no bytes, for which there is nothing to decode or
        // draw.
        if (from >= to) {
            c += w;
            continue;
        }
        size_t len = 0;
        const uint32_t base = decode_utf8(all, from, &len);
        // Bytes left in the cell after its first code point are treated as marks over it.
        const bool marks = from + len < to;
        if (w == 1 && !marks && (base < 0x80 || (set.count > 0 && face_has(set.descs[0], base)))) {
            // A stretch continues only while its bytes are contiguous, because it is later cut out
            // of the text as one substring.
            if (plain_to == 0 || plain_to != from) {
                flush();
                plain_col = c;
                plain_from = from;
            }
            plain_to = to;
            ++c;
            continue;
        }
        // The pending stretch must go out before a character with its own position, so that the
        // next stretch starts from its own column.
        flush();
        const float x = c * s.cell_w, span = w * s.cell_w;
        // A space draws nothing itself, but marks attached to it are still handled below.
        if (base != ' ') {
            const std::string_view glyph = all.substr(from, len);
            if (!set_has(set, base)) {
                missing_box(e, t, x, span, color);
            } else {
                // A one-column character is given its span as advance, so it isn't measured and
                // stays at the cell's left edge. A wide one of advance 14 in a span of 16 moves
                // right by 1; one wider than its span starts at the left edge.
                const float advance = w > 1 ? measure_text_with_asset(glyph, look.font, map, s.font_size, 0).width : span;
                shaped_text(e, t, glyph, look.font, x + std::max(0.0f, (span - advance) * 0.5f), color);
            }
        }
        for (size_t at = from + len; at < to;) {
            size_t mlen = 0;
            const uint32_t mark = decode_utf8(all, at, &mlen);
            const std::string_view m = all.substr(at, mlen);
            at += mlen;
            // A mark that no face has is left out without a box, so the base character stays
            // readable.
            if (!set_has(set, mark)) continue;
            // A mark without advance is drawn by the face to the left of its
            // pen, over a base one cell wide; one with an advance over itself.
            const float advance = measure_text_with_asset(m, look.font, map, s.font_size, 0).width;
            // With cells 8 wide and x = 40, a mark without advance gets its pen at 48, the right
            // edge of a single cell, or at 52 over a two-cell base. A mark of advance 6 over one
            // cell starts at 41.
            const float pen = advance < s.cell_w * 0.25f ? x + (span + s.cell_w) * 0.5f : x + (span - advance) * 0.5f;
            shaped_text(e, t, m, look.font, pen, color);
        }
        c += w;
    }
    // A run ending in plain characters still has its last stretch pending here.
    flush();
}

// Underlines and strike-through over the run's columns, at the rows a
// reference terminal uses: the underline one pixel row below the baseline
// (the double one adds the row below it), the strike through the middle of
// the capitals.
void decorations(const Row_Emit& e, const Emit_Target& t, const Text_Run& run, const Run_Look& look, VXUI_Color color) {
    // The underline takes the style's line colour while the strike-through takes the text colour.
    // Invisible runs never reach this point, as both passes skip them earlier.
    const Terminal_Row_Style& s = *e.style;
    const Cell_Attrs a = look.attrs;
    if (!(a & (Attr_Underline | Attr_Double_Underline | Attr_Strikethrough))) return;
    const float x = run.start_col * s.cell_w, w = run.col_span * s.cell_w;
    // The thickness grows in whole pixels with the font size: 1 below 48, then 2 up to 72.
    const float line = std::max(1.0f, std::floor(s.font_size / 24.0f));
    const float under = e.row_y + std::ceil(s.baseline) + 1;
    if (a & (Attr_Underline | Attr_Double_Underline)) fill_rect(e, t, look.line, x, under, w, line);
    if (a & Attr_Double_Underline) fill_rect(e, t, look.line, x, under + line, w, line);
    if (a & Attr_Strikethrough)
        fill_rect(e, t, color, x, e.row_y + std::floor(s.baseline - s.font_size * 0.5f - line * 0.5f + 0.5f), w, line);
}

// Counts what the row needs and, for cached glyphs, already builds the draws and instances.
// emit_write must visit the same runs with the same decisions, or its output won't fit the sizes
// counted here.
void emit_declare(const Row_Emit& e, Geometry_Decl* decl) {
    Terminal_Row_Geometry& row = *e.row;
    const Terminal_Row_Style& s = *e.style;
    Emit_Target target{TERMINAL_MODE_DECLARE, decl, nullptr, nullptr, nullptr, {}};
    for (const BG_Run& b : e.cache->bg_runs) {
        if (b.col_span == 0) continue;
        fill_rect(e, target, terminal_packed_color_to_rgba(s.palette, b.bg, s.default_bg), b.start_col * s.cell_w,
                  e.row_y, b.col_span * s.cell_w, s.cell_h);
    }
    // (face, glyph) -> draw index of this row
    int32_t draw_of[4][TERMINAL_GLYPH_COUNT];
    // Filling with 0xFF bytes makes each int32_t -1, meaning that the row has no draw for that
    // glyph yet.
    std::memset(draw_of, 0xFF, sizeof(draw_of));
    uint32_t glyph_v[4] = {}, glyph_i[4] = {};
    Font_Asset faces[4] = {s.regular, s.bold, s.italic, s.light};
    const std::vector<uint8_t>& bytes = e.cache->text_bytes;
    for (const Text_Run& run : e.cache->text_runs) {
        if (run.byte_len == 0) continue;
        const Run_Look look = run_look(e, run);
        const float x = run.start_col * s.cell_w;
        // The fill comes before the test for invisible text, so an invisible inverse run still
        // shows its block.
        if (look.inverse) fill_rect(e, target, look.fg, x, e.row_y, run.col_span * s.cell_w, s.cell_h);
        if (size_t(run.byte_offset) + run.byte_len > bytes.size() || look.invisible) continue;
        const std::span<const uint8_t> text(bytes.data() + run.byte_offset, run.byte_len);
        const VXUI_Color color = look.inverse ? look.bg : look.fg;
        if (run_cached_ascii(e, run, look.font, text)) {
            const int f = face_number(s, look.font);
            Terminal_Glyph_Font_Cache* face = face_cache_of(e.widget, s, look.font);
            for (size_t i = 0; i < text.size(); ++i) {
                const int g = text[i] - 32;
                const Terminal_Glyph_Geometry& glyph = face->glyphs[g];
                if (glyph.vertex_count == 0 || glyph.index_count == 0) continue;
                // A glyph's mesh is counted once per row and face, however often it appears: "aaa"
                // makes one draw and three instances.
                if (draw_of[f][g] < 0) {
                    draw_of[f][g] = int32_t(row.text_draws.size());
                    // Mesh and instance offsets are still zero. The grouping below sets the
                    // instance range, and emit_write sets the place of the mesh.
                    row.text_draws.push_back({look.font, 0, 0, glyph.index_count, 0, 0, uint16_t(g)});
                    glyph_v[f] += glyph.vertex_count;
                    glyph_i[f] += glyph.index_count;
                }
                row.text_instances.push_back({x + float(i) * s.cell_w, e.row_y + s.baseline, color,
                                              uint32_t(draw_of[f][g])});
            }
        } else {
            shaped_cells(e, target, run, look, color);
        }
        decorations(e, target, run, look, color);
    }
    // Instances grouped by draw (counting sort), so each draw is one
    // contiguous instanced range.
    row.ascii_draw_count = int64_t(row.text_draws.size());
    if (!row.text_draws.empty() && !row.text_instances.empty()) {
        row.text_draw_counts.assign(row.text_draws.size(), 0);
        for (const Terminal_Text_Instance& t : row.text_instances) ++row.text_draw_counts[t.draw_index];
        // Counts become start offsets: 3, 1 and 2 instances give the offsets 0, 3 and 4.
        // text_draw_counts is then reused as the next free place of each draw.
        uint32_t sum = 0;
        for (size_t d = 0; d < row.text_draws.size(); ++d) {
            row.text_draws[d].instance_offset = sum;
            row.text_draws[d].instance_count = row.text_draw_counts[d];
            row.text_draw_counts[d] = sum;
            sum += row.text_draws[d].instance_count;
        }
        row.text_instance_scratch.resize(row.text_instances.size());
        for (const Terminal_Text_Instance& t : row.text_instances)
            row.text_instance_scratch[row.text_draw_counts[t.draw_index]++] = t;
        // Swapping instead of copying leaves the old list as scratch space for the next build. The
        // draw indices inside the instances stay right, since the draws did not move.
        std::swap(row.text_instances, row.text_instance_scratch);
    }
    for (int f = 0; f < 4; ++f) {
        if (glyph_v[f] == 0) continue;
        // Shaped text may already have registered this font, in which case the glyph meshes share
        // its slot and add to its counts.
        int32_t k = 0;
        while (k < decl->text_font_count && decl->text_fonts[k] != faces[f]) ++k;
        if (k == decl->text_font_count) {
            // With all font slots taken, nothing is reserved for this face. emit_write then finds
            // no slot for its draws and empties them.
            if (decl->text_font_count >= GEOMETRY_MAX_FONTS) continue;
            decl->text_fonts[decl->text_font_count++] = faces[f];
        }
        decl->text_verts[k] += glyph_v[f];
        decl->text_indices[k] += glyph_i[f];
    }
    decl->has_text = decl->text_font_count > 0;
}

// Second pass: writes rectangles and shaped text in the order they were declared, then places the
// cached meshes in the room that is left.
void emit_write(const Row_Emit& e, Geometry_Slot* slot) {
    Terminal_Row_Geometry& row = *e.row;
    const Terminal_Row_Style& s = *e.style;
    Geometry_Write_Cursor cursor{};
    Text_Slot_Usage usage{};
    Emit_Target target{TERMINAL_MODE_WRITE, nullptr, slot, &cursor, &usage, {}};
    // Zero would be a valid draw index, so the list has to start at -1.
    std::fill(std::begin(target.last_shaped), std::end(target.last_shaped), -1);
    for (const BG_Run& b : e.cache->bg_runs) {
        if (b.col_span == 0) continue;
        fill_rect(e, target, terminal_packed_color_to_rgba(s.palette, b.bg, s.default_bg), b.start_col * s.cell_w,
                  e.row_y, b.col_span * s.cell_w, s.cell_h);
    }
    const std::vector<uint8_t>& bytes = e.cache->text_bytes;
    for (const Text_Run& run : e.cache->text_runs) {
        if (run.byte_len == 0) continue;
        const Run_Look look = run_look(e, run);
        const float x = run.start_col * s.cell_w;
        if (look.inverse) fill_rect(e, target, look.fg, x, e.row_y, run.col_span * s.cell_w, s.cell_h);
        if (size_t(run.byte_offset) + run.byte_len > bytes.size() || look.invisible) continue;
        const std::span<const uint8_t> text(bytes.data() + run.byte_offset, run.byte_len);
        // The colour choice must match the one made while declaring, where the cached instances
        // already received it.
        const VXUI_Color color = look.inverse ? look.bg : look.fg;
        // Cached glyphs are drawn from their meshes below.
        if (!run_cached_ascii(e, run, look.font, text)) shaped_cells(e, target, run, look, color);
        decorations(e, target, run, look, color);
    }
    // The glyph meshes go behind the shaped text of their font.
    uint32_t vc[GEOMETRY_MAX_FONTS], ic[GEOMETRY_MAX_FONTS];
    // Shaped text has filled the front of each font's buffers by now, so the meshes start at the
    // amounts it used.
    for (int k = 0; k < GEOMETRY_MAX_FONTS; ++k) vc[k] = usage.verts[k], ic[k] = usage.indices[k];
    for (int64_t d = 0; d < row.ascii_draw_count; ++d) {
        Terminal_Text_Draw& draw = row.text_draws[size_t(d)];
        // The row's own declaration is searched, so its font order must be that of the slot;
        // prepare copies the one from the other.
        const int64_t k = terminal_text_draw_font_slot(nullptr, &row.decl, draw.font);
        Terminal_Glyph_Font_Cache* face = face_cache_of(e.widget, s, draw.font);
        if (k < 0 || face == nullptr) {
            // A draw that can't be placed is emptied but stays in the list, because instances
            // refer to draws by position.
            draw.index_count = 0;
            continue;
        }
        const Terminal_Glyph_Geometry& g = face->glyphs[draw.glyph_index];
        std::span<Slug_Vertex4U> verts = slot->text_verts[k];
        std::span<uint16_t> indices = slot->text_indices[k];
        // Besides the room in the buffers, the last vertex must be reachable by a 16-bit index, so
        // a mesh may end at vertex 65536 at most.
        if (g.vertex_count == 0 || vc[k] + g.vertex_count > verts.size() || ic[k] + g.index_count > indices.size() ||
            vc[k] + g.vertex_count > 0x10000) {
            draw.index_count = 0;
            continue;
        }
        std::copy_n(g.verts.data(), g.vertex_count, verts.data() + vc[k]);
        // Mesh indices count from the glyph's first vertex and are shifted to its place: index 2
        // of a mesh put at vertex 100 becomes 102.
        for (uint32_t i = 0; i < g.index_count; ++i) indices[ic[k] + i] = uint16_t(g.indices[i] + vc[k]);
        draw.vertex_offset = vc[k];
        draw.first_index = ic[k];
        draw.index_count = g.index_count;
        vc[k] += g.vertex_count;
        ic[k] += g.index_count;
    }
}

template <class T>
void size_to(std::vector<T>& v, uint32_t n) {
    v.resize(n);
}

}  // namespace

// ---- Row preparation -------------------------------------------------------------------

void terminal_row_geom_reset(Terminal_Row_Geometry* row) {
    // Clearing the vectors keeps their storage for the next build, unlike
    // terminal_row_geom_destroy, which replaces the whole record.
    row->fill_verts.clear();
    row->fill_indices.clear();
    row->stroke_verts.clear();
    row->stroke_indices.clear();
    for (int k = 0; k < GEOMETRY_MAX_FONTS; ++k) {
        row->text_verts[k].clear();
        row->text_indices[k].clear();
    }
    row->simple_rect_instances.clear();
    row->simple_line_instances.clear();
    row->text_draws.clear();
    row->text_instances.clear();
    row->text_instance_scratch.clear();
    row->text_draw_counts.clear();
    row->decl = Geometry_Decl{};
    row->decl_hash = 0;
    row->ascii_draw_count = 0;
    row->valid = false;
}

void terminal_row_geom_destroy(Terminal_Row_Geometry* row) { *row = Terminal_Row_Geometry{}; }

// Covers the counts and the fonts in slot order, not positions, colours or characters. Two rows
// with different content but the same sizes hash alike, so an equal hash means an equal layout,
// not equal pixels.
uint64_t terminal_decl_hash(const Geometry_Decl& d) {
    uint64_t h = 0x14650fb0739d0383ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    mix(d.fill_verts), mix(d.fill_indices), mix(d.stroke_verts), mix(d.stroke_indices);
    mix(d.simple_rect_count), mix(d.simple_line_count), mix(uint64_t(d.text_font_count));
    for (int32_t k = 0; k < d.text_font_count && k < GEOMETRY_MAX_FONTS; ++k) {
        mix(uint64_t(d.text_fonts[k]));
        mix(d.text_verts[k]);
        mix(d.text_indices[k]);
    }
    return h;
}

// Builds a row in two passes: declare the sizes, resize the row's buffers, then write into them. A
// null cache leaves the row empty and not valid.
void terminal_row_geom_prepare(Terminal_Row_Geometry* row, VXUI_Terminal* widget, const Row_Cache* cache,
                               const Terminal_Row_Style& style, float row_y, Widget_Geometry_Context* ctx) {
    if (cache == nullptr) {
        terminal_row_geom_reset(row);
        return;
    }
    // Both passes append to these lists, so leftovers from an earlier build would be drawn again.
    row->text_draws.clear();
    row->text_instances.clear();
    row->text_instance_scratch.clear();
    row->text_draw_counts.clear();
    row->ascii_draw_count = 0;
    const Row_Emit e{row, widget, cache, &style, row_y, ctx};
    Geometry_Decl decl{};
    emit_declare(e, &decl);
    // This has to be stored before the write pass, which looks up the font slots of cached glyphs
    // in it.
    row->decl = decl;
    size_to(row->fill_verts, decl.fill_verts);
    size_to(row->fill_indices, decl.fill_indices);
    // Neither pass here emits strokes, so old ones are dropped.
    row->stroke_verts.clear();
    row->stroke_indices.clear();
    for (int k = 0; k < GEOMETRY_MAX_FONTS; ++k) {
        const bool used = k < decl.text_font_count;
        size_to(row->text_verts[k], used ? decl.text_verts[k] : 0);
        size_to(row->text_indices[k], used ? decl.text_indices[k] : 0);
    }
    size_to(row->simple_rect_instances, decl.simple_rect_count);
    size_to(row->simple_line_instances, decl.simple_line_count);

    // The slot only views the row's vectors. It must be set up after the resizing, which may move
    // their storage.
    Geometry_Slot slot{};
    slot.fill_verts = row->fill_verts;
    slot.fill_indices = row->fill_indices;
    for (int k = 0; k < GEOMETRY_MAX_FONTS; ++k) {
        slot.text_verts[k] = row->text_verts[k];
        slot.text_indices[k] = row->text_indices[k];
        slot.text_fonts[k] = decl.text_fonts[k];
    }
    slot.text_font_count = decl.text_font_count;
    slot.simple_rect_count = decl.simple_rect_count;
    slot.simple_rect_instances = row->simple_rect_instances;
    slot.simple_line_count = decl.simple_line_count;
    slot.simple_line_instances = row->simple_line_instances;
    slot.valid = true;
    emit_write(e, &slot);
    row->decl_hash = terminal_decl_hash(decl);
    row->valid = true;
}

// ---- Copy into the widget's slot -----------------------------------------------------------

int64_t terminal_text_draw_font_slot(const Geometry_Slot* slot, const Geometry_Decl* decl, Font_Asset font) {
    // The slot's font list takes precedence; the declaration is used when the slot is null or has
    // no fonts. The result is -1 when the font is in neither list consulted.
    const Font_Asset* fonts = nullptr;
    int32_t count = 0;
    if (slot && slot->text_font_count > 0) fonts = slot->text_fonts, count = slot->text_font_count;
    else if (decl) fonts = decl->text_fonts, count = decl->text_font_count;
    for (int32_t k = 0; k < count && k < GEOMETRY_MAX_FONTS; ++k)
        if (fonts[k] == font) return k;
    return -1;
}

namespace {

// Appends one mesh to a larger buffer and shifts its indices by the vertices before it: 0, 1, 2
// placed at vertex 40 become 40, 41, 42. A mesh that doesn't fit is skipped whole, never copied in
// part.
void copy_mesh(std::span<const Slug_Vertex4U> sv, std::span<const uint16_t> si, std::span<Slug_Vertex4U> dv,
               std::span<uint16_t> di, uint32_t v_at, uint32_t i_at) {
    if (sv.empty() || size_t(v_at) + sv.size() > dv.size() || size_t(i_at) + si.size() > di.size()) return;
    if (size_t(v_at) + sv.size() > 0x10000) return;  // indices are 16 bits
    std::copy(sv.begin(), sv.end(), dv.begin() + v_at);
    for (size_t i = 0; i < si.size(); ++i) di[i_at + i] = uint16_t(si[i] + v_at);
}

}  // namespace

// Called for one row after another with the same offsets record, which says where the next row's
// data goes.
void terminal_row_geom_copy_to_slot(const Terminal_Row_Geometry* row, Geometry_Slot* slot, const Geometry_Decl* total,
                                    Terminal_Row_Geometry_Offsets* c) {
    if (slot == nullptr || !slot->valid) return;
    const Geometry_Decl& d = row->decl;
    copy_mesh(row->fill_verts, row->fill_indices, slot->fill_verts, slot->fill_indices, c->fill_v_offset,
              c->fill_i_offset);
    // Offsets advance by the declared amounts even if the copy was skipped, so the following rows
    // still land in their own places.
    c->fill_v_offset += d.fill_verts;
    c->fill_i_offset += d.fill_indices;
    c->stroke_v_offset += d.stroke_verts;
    c->stroke_i_offset += d.stroke_indices;
    // The size test covers the whole block of instances, so a row's rectangles are copied together
    // or not at all.
    if (!row->simple_rect_instances.empty() &&
        c->simple_rect_offset + row->simple_rect_instances.size() <= slot->simple_rect_instances.size())
        std::copy(row->simple_rect_instances.begin(), row->simple_rect_instances.end(),
                  slot->simple_rect_instances.begin() + c->simple_rect_offset);
    c->simple_rect_offset += d.simple_rect_count;
    if (!row->simple_line_instances.empty() &&
        c->simple_line_offset + row->simple_line_instances.size() <= slot->simple_line_instances.size())
        std::copy(row->simple_line_instances.begin(), row->simple_line_instances.end(),
                  slot->simple_line_instances.begin() + c->simple_line_offset);
    c->simple_line_offset += d.simple_line_count;
    for (int32_t i = 0; i < d.text_font_count && i < GEOMETRY_MAX_FONTS; ++i) {
        if (d.text_verts[i] == 0 && d.text_indices[i] == 0) continue;
        // The row and the widget number their fonts separately: slot 0 of the row may be slot 2 of
        // the widget, so the font itself is the key.
        const int64_t k = terminal_text_draw_font_slot(slot, total, d.text_fonts[i]);
        if (k < 0) continue;
        copy_mesh(row->text_verts[i], row->text_indices[i], slot->text_verts[k], slot->text_indices[k],
                  c->text_v_offsets[k], c->text_i_offsets[k]);
        c->text_v_offsets[k] += d.text_verts[i];
        c->text_i_offsets[k] += d.text_indices[i];
    }
}

// ---- Scroll -------------------------------------------------------------------------------

void terminal_row_geom_offset_y(Terminal_Row_Geometry* row, float dy) {
    // Positions were written with the row's y included, so a moved row can be shifted in place
    // without shaping its text again.
    if (dy == 0) return;
    for (Slug_Vertex4U& v : row->fill_verts) v.position.y += dy;
    for (Slug_Vertex4U& v : row->stroke_verts) v.position.y += dy;
    for (auto& list : row->text_verts)
        for (Slug_Vertex4U& v : list) v.position.y += dy;
    for (Simple_Rect_Instance& r : row->simple_rect_instances) r.y += dy;
    for (Simple_Line_Instance& l : row->simple_line_instances) l.p0[1] += dy, l.p1[1] += dy;
    // Instances stay: a glyph is drawn at its instance plus its mesh, and
    // the row's copy of the mesh has just moved.
}

void terminal_row_geom_mark_dirty_range(VXUI_Terminal* w, const Scroll_Hint& hint, int64_t row_count) {
    if (row_count <= 0 || row_count > int64_t(w->row_geom_dirty.size())) return;
    // The range is clamped to the rows that exist, and bottom is exclusive. An inverted range
    // marks nothing.
    const int64_t top = std::max<int64_t>(hint.top, 0), end = std::min(hint.bottom, row_count);
    for (int64_t r = top; r < end; ++r) w->row_geom_dirty[size_t(r)] = 1;
}

// Reuses rows that merely moved up and leaves only the exposed ones to be rebuilt. It returns
// false, with nothing changed, for a downward scroll, no lines or an empty region. Only row_geom's
// length is checked, so the parallel arrays must be at least as long.
bool terminal_row_geom_apply_scroll(VXUI_Terminal* w, const Scroll_Hint& hint, int64_t row_count, float cell_h) {
    if (row_count <= 0 || row_count > int64_t(w->row_geom.size()) || hint.lines <= 0 || hint.dir == Scroll_Dir::Down)
        return false;
    const int64_t top = std::max<int64_t>(hint.top, 0), end = std::min(hint.bottom, row_count);
    if (top >= end) return false;
    // An exposed row has no geometry left: it is marked for building, has nothing to upload yet,
    // and its zeroed hash matches the reset record.
    auto settle_exposed = [w](int64_t r) {
        terminal_row_geom_reset(&w->row_geom[size_t(r)]);
        w->row_geom_dirty[size_t(r)] = 1;
        w->row_geom_upload_dirty[size_t(r)] = 0;
        w->row_geom_decl_hash[size_t(r)] = 0;
    };
    // When the scroll covers the whole region no row survives, so all are exposed and no rotation
    // is needed.
    if (hint.lines >= end - top) {
        for (int64_t r = top; r < end; ++r) settle_exposed(r);
    } else {
        const int64_t lines = hint.lines;
        // Whole row records rotate; the rows that leave at the top come back
        // at the bottom with their storage, reset.
        std::rotate(w->row_geom.begin() + top, w->row_geom.begin() + top + lines, w->row_geom.begin() + end);
        // The dirty flags and hashes travel with their rows, so a row that still needed building
        // does so at its new place. With rows 0 to 4 and 2 lines the order becomes 2, 3, 4, 0, 1.
        std::rotate(w->row_geom_dirty.begin() + top, w->row_geom_dirty.begin() + top + lines,
                    w->row_geom_dirty.begin() + end);
        std::rotate(w->row_geom_decl_hash.begin() + top, w->row_geom_decl_hash.begin() + top + lines,
                    w->row_geom_decl_hash.begin() + end);
        // Survivors move up by the scrolled height, two cells in that example. Their upload flags
        // are set here instead of rotated, since each one's positions have changed.
        for (int64_t r = top; r < end - lines; ++r) {
            terminal_row_geom_offset_y(&w->row_geom[size_t(r)], -float(lines) * cell_h);
            w->row_geom_upload_dirty[size_t(r)] = 1;
        }
        for (int64_t r = end - lines; r < end; ++r) settle_exposed(r);
    }
    // Building restarts at the top of the region, and a full copy is requested because the rows'
    // places have changed.
    w->row_geom_build_row = top;
    w->row_geom_full_copy = true;
    return true;
}
