// Faces resolved once per document layout: the fallback set of every text
// style (for widths) and the five-font sets of the line breaker. Without it
// every measured word and every wrapped block would look its faces up again
// and measure through the general text measurer, whose cache misses on
// nearly every distinct word of a document.
#pragma once

#include <memory>

#include "md_line_break.h"

struct MD_Glyph_Memo_Free {
    void operator()(Slug_Glyph_Memo* memo) const { slug_glyph_memo_destroy(memo); }
};

struct MD_Layout_Fonts {
    Font_Texture_Map* map = nullptr;
    Font_Fallback_Set measure_sets[12];
    float measure_cap[12] = {};
    int8_t measure_state[12] = {};  // 0 not built, 1 ready, -1 missing
    MD_Font_Set break_sets[7];      // body, then headings 1-6
    bool break_built[7] = {};
    // Glyph look-ups kept from block to block, per set: the faces stay
    // loaded for the whole layout.
    std::unique_ptr<Slug_Glyph_Memo, MD_Glyph_Memo_Free> measure_memos[12];
    std::unique_ptr<Slug_Glyph_Memo, MD_Glyph_Memo_Free> break_memos[7];
};

// Makes `fonts` the cache used by md_text_measure and the line breaker until
// the scope ends; the faces come from the published table and map.
struct MD_Layout_Fonts_Scope {
    explicit MD_Layout_Fonts_Scope(MD_Layout_Fonts* fonts);
    ~MD_Layout_Fonts_Scope();
    MD_Layout_Fonts_Scope(const MD_Layout_Fonts_Scope&) = delete;
    MD_Layout_Fonts_Scope& operator=(const MD_Layout_Fonts_Scope&) = delete;
    MD_Layout_Fonts* previous;
};

// The active cache, or nil outside a layout.
MD_Layout_Fonts* md_layout_fonts_active();
// The breaker's set for a level (0 body), from the cache when one is active.
const MD_Font_Set* md_layout_break_set(int level, MD_Font_Set* scratch);
// The glyph memo of a level's set while a layout runs; nil otherwise.
Slug_Glyph_Memo* md_layout_break_memo(int level);
// Width of `text` in the style's faces, from the cache; false when no cache
// is active or the style's face is missing.
bool md_layout_fonts_measure(std::string_view text, MD_Text_Style style, float size, float tracking, float* width);
