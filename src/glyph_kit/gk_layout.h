// The one text layout walk behind every text operation, so that counting,
// building, measuring, caret queries and line breaking agree exactly.
#pragma once

#include <cstdint>

#include "gk_font.h"
#include "glyph_kit.h"

namespace gk {

constexpr int32_t max_fonts = 16;
constexpr int32_t max_range_vertices = 65536;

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
};

// Where a walk stands between characters: enough to start another walk
// there without going over the text before it again.
struct Layout_Resume {
    int32_t at;
    int32_t index;
    int32_t row;
};

void layout_begin(Layout_Walker* walker, const Layout_Context& ctx, Slug_Point2D pen, int32_t start_byte = 0);
// Moves a walker begun on a text to a point an earlier walk of the same text
// and context reached; it keeps what it has looked up when the font type
// stays.
void layout_restart_at(Layout_Walker* walker, Slug_Point2D pen, const Layout_Resume& resume);
inline Layout_Resume layout_resume_point(const Layout_Walker& walker) {
    return {walker.at, walker.index, walker.row};
}
// Advances by one character; false at the end of the text.
bool layout_next(Layout_Walker* walker, Layout_Char* out);

}  // namespace gk
