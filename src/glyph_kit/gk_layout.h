// The one text layout walk behind every text operation, so that counting,
// building, measuring, caret queries and line breaking agree exactly.
#pragma once

#include <cstdint>

#include "gk_font.h"
#include "glyph_kit.h"

namespace gk {

constexpr int32_t max_fonts = 16;
constexpr int32_t max_range_vertices = 65536;

}  // namespace gk

// Glyph look-ups of printable ASCII that outlive one walk, so that a caller
// laying out many short texts in the same faces (every block of a
// document) does not look each character up again in every text. It holds
// pointers into the faces, so it must not outlive them; a change of faces,
// of a row's fallback order or of the missing glyph between walks empties
// what it knew.
struct Slug_Glyph_Memo {
    static constexpr int32_t rows = 8;  // fallback rows remembered; later rows are looked up as usual
    struct Row {
        int32_t order_count;  // -1: not filled
        int32_t order[16];
        uint64_t known[2];
        int32_t font[128];
        const gk::Glyph* glyph[128];
    };
    int32_t font_count;  // 0: nothing known
    const void* headers[16];
    int32_t missing_glyph_index;
    const gk::Glyph* space;  // the first face's space, nil until looked up
    Row row[rows];
};

namespace gk {

static_assert(max_fonts == 16, "the memo's arrays hold max_fonts entries");

// One character of a laid-out text.
struct Layout_Char {
    int32_t byte_start;
    int32_t byte_end;
    int32_t index;      // character number
    uint32_t code;
    int32_t font;       // index into the descs; -1 when nothing is drawn
    const Glyph* glyph; // nil for characters without a glyph
    float pen_x;        // pen before the character (px)
    float pen_y;        // baseline (px)
    float advance;      // px, tracking included
    int32_t line;
    bool hard_break;    // a line feed
    bool directive;     // a format directive
};

struct Layout_Context {
    int32_t font_count;
    const Slug_Font_Desc* descs;
    const Slug_FontMap* map;
    const Slug_Layout_Data* layout;
    const char* text;
    int32_t text_byte_count;
};

// UTF-8 decoding: invalid sequences give U+FFFD and consume one byte.
uint32_t utf8_decode(const char* text, int32_t length, int32_t at, int32_t* consumed);

struct Layout_Walker {
    Layout_Context ctx;
    float size;
    float tracking_px;
    float line_advance;
    float tab_advance;
    int32_t row;         // fallback row of the current font type
    int32_t at;          // next byte
    int32_t index;       // next character number
    int32_t line;
    float pen_x, pen_y, start_x;
    // The row's fallback order resolved to font numbers (-1: no such font),
    // so that each character only looks its glyph up.
    int32_t order_count;
    int32_t order[max_fonts];
    // Printable ASCII already looked up in this fallback order: most text
    // repeats a few dozen characters, each needing a glyph lookup per font
    // otherwise. A set bit in `ascii_known` marks a filled entry.
    uint64_t ascii_known[2];
    int32_t ascii_font[128];
    const Glyph* ascii_glyph[128];
    float ascii_advance[128];
    // Look-ups kept across walks; nil for none. `memo_row` is the memo's
    // entry for the current row, nil when it has none.
    Slug_Glyph_Memo* memo;
    Slug_Glyph_Memo::Row* memo_row;
};

// Where a walk stands between characters: enough to start another walk
// there without going over the text before it again.
struct Layout_Resume {
    int32_t at;
    int32_t index;
    int32_t row;
};

// With a memo, glyph look-ups are taken from and added to it.
void layout_begin(Layout_Walker* walker, const Layout_Context& ctx, Slug_Point2D pen, int32_t start_byte = 0,
                  Slug_Glyph_Memo* memo = nullptr);
// Empties a memo (all it knows is dropped).
void glyph_memo_reset(Slug_Glyph_Memo* memo);
// Moves a walker begun on a text to a point an earlier walk of the same text
// and context reached; it keeps what it has looked up when the font type
// stays.
void layout_restart_at(Layout_Walker* walker, Slug_Point2D pen, const Layout_Resume& resume);
inline Layout_Resume layout_resume_point(const Layout_Walker& walker) {
    return {walker.at, walker.index, walker.row};
}
// Advances by one character; false at the end of the text.
bool layout_next(Layout_Walker* walker, Layout_Char* out);

// The same, with the common case in line: a printable ASCII character this
// walk or its memo has already looked up (and, with directives on, not a
// '{'). Loops over every character of a text call this.
// The general step writes a copy: `out` itself never leaves the caller, so
// the compiler can keep the fields the caller reads in registers and drop
// the others.
inline bool layout_next_general(Layout_Walker* w, Layout_Char* out) {
    Layout_Char c;
    if (!layout_next(w, &c)) return false;
    *out = c;
    return true;
}

inline bool layout_next_inline(Layout_Walker* w, Layout_Char* out) {
    const int32_t at = w->at;
    if (at >= w->ctx.text_byte_count) return false;
    const auto code = static_cast<unsigned char>(w->ctx.text[at]);
    if (code >= 128 || (code == '{' && (w->ctx.layout->layout_flags & Slug_Layout_FormatDirectives)))
        return layout_next_general(w, out);
    const uint64_t bit = uint64_t{1} << (code & 63);
    if (!(w->ascii_known[code >> 6] & bit)) {
        // Only printable characters are ever known: the others take the
        // general step.
        const Slug_Glyph_Memo::Row* memo = w->memo_row;
        if (!memo || !(memo->known[code >> 6] & bit)) return layout_next_general(w, out);
        // The general step's advance, term for term.
        const int32_t font = memo->font[code];
        const Glyph* glyph = memo->glyph[code];
        w->ascii_font[code] = font;
        w->ascii_glyph[code] = glyph;
        w->ascii_advance[code] = glyph->advance * w->size * w->ctx.descs[font].font_scale + w->tracking_px;
        w->ascii_known[code >> 6] |= bit;
    }
    out->byte_start = at;
    out->byte_end = at + 1;
    out->index = w->index++;
    out->code = code;
    out->font = w->ascii_font[code];
    out->glyph = w->ascii_glyph[code];
    out->pen_x = w->pen_x;
    out->pen_y = w->pen_y;
    out->advance = w->ascii_advance[code];
    out->line = w->line;
    out->hard_break = false;
    out->directive = false;
    w->at = at + 1;
    w->pen_x += out->advance;
    return true;
}

}  // namespace gk
