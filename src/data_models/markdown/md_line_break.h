// Rich-text line breaking: a block's inline text becomes a decorated string
// in which every change of font is a "{#font(n)}" directive, the glyph kit
// breaks it into lines, and the lines are mapped back onto byte offsets of
// the block's own text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font_registry.h"
#include "glyph_kit.h"
#include "md_document.h"

// Font slots of the set: 0 base, 1 bold, 2 italic, 3 code, 4 bold (for
// bold and italic together).
inline constexpr int MD_FONT_SET_COUNT = 5;

struct MD_Font_Set {
    int32_t count = MD_FONT_SET_COUNT;
    Slug_Font_Desc descs[MD_FONT_SET_COUNT] = {};
    Font_Asset keys[MD_FONT_SET_COUNT] = {};
    Slug_FontMap font_map = {};
    uint32_t type_array[MD_FONT_SET_COUNT] = {};
    uint8_t index_table[MD_FONT_SET_COUNT * MD_FONT_SET_COUNT] = {};
    bool valid = false;
};

// The face the Markdown layout measures a style with: the published font
// table's, else the role table's.
Font_Asset md_font_for_style(MD_Text_Style style);

// The set for a heading of level 1..6 (others take level 6), or for body
// text with level 0; invalid when a face is missing from the map. The set's
// font map points into the set: a copy must point it at its own arrays.
MD_Font_Set md_heading_font_set(Font_Texture_Map* map, int level);

// The decorated string and, per byte of it, the offset in the block text it
// stands for; directive bytes stand for the position of their event and are
// flagged. `directives` lists where each directive starts in the decorated
// string and the font slot it selects, in order.
struct MD_Font_Directive {
    int64_t at;
    int32_t slot;
};
struct MD_Decorated_Text {
    std::string text;
    std::vector<int64_t> offsets;
    std::vector<uint8_t> is_directive;
    std::vector<MD_Font_Directive> directives;
};
void md_decorate_text(std::string_view text, const std::vector<MD_Span>& spans, MD_Decorated_Text* out);

struct MD_Wrap_Result {
    int64_t lines;
    float height;  // lines x line height
};

// Wraps `text` into the block's line arrays; (0, 0) without touching the
// block when a face of the set is missing.
MD_Wrap_Result md_build_decorated_string(MD_Block* block, std::string_view text, const std::vector<MD_Span>& spans,
                                         MD_Text_Style style, float max_width, float font_size, float tracking,
                                         float line_height);

// The glyph kit's row breaker (slug_break_text_lines_memo), or a stand-in
// that tests put in its place to see what the line breaking asks of it;
// nil puts the kit's back.
using MD_Row_Breaker = int32_t (*)(Slug_Glyph_Memo* memo, int32_t font_count, const Slug_Font_Desc* descs,
                                   const Slug_FontMap* map, const Slug_Layout_Data* layout, const char* text,
                                   int32_t text_byte_count, float max_width, int32_t break_count,
                                   const Slug_Break_Char* breaks, int32_t trim_count, const uint32_t* trims,
                                   const Slug_LineData* previous, int32_t capacity, Slug_LineData* rows);
void md_line_break_set_row_breaker(MD_Row_Breaker breaker);
