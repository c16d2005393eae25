// The Markdown text-run emitter: every run of a Markdown widget goes through
// it in both passes, so that a run always advances the pen by its width,
// also when nothing is drawn for it (an invisible colour, declare mode, a
// face that could not be counted).
#pragma once

#include <cstdint>
#include <string_view>

#include "md_document.h"
#include "vxui_shape_emitter.h"

// Where a run sits in the document (for diagnostics of the geometry).
struct MD_Text_Context {
    const MD_Block* block = nullptr;
    const MD_Block* parent = nullptr;
    int32_t depth = 0;
};

// Emits one run through the shape emitter and returns its advance, the
// measured width of the text (the same in both passes). An empty text
// returns 0. `color` is packed with red in the low byte.
float markdown_emit_text(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                         const MD_Text_Context* text_ctx, float font_size, float x, float baseline, float tracking,
                         std::string_view text, VXUI_Font_Type font, uint32_t color, VXUI_Text_Clip clip);
