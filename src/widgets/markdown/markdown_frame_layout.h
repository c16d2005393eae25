// The layout half of the Markdown widget's geometry pass: typography of the
// frame, the reading column, the cached document layout (redone only when
// its key changes), the scroll clamp, image placement and the visible range
// of top-level blocks. The emitting half draws what this leaves on the
// widget and its blocks.
#pragma once

#include "vxui_markdown.h"

enum class Markdown_Pass_Mode { Declare = 1, Write = 2 };

struct Markdown_Frame_Layout {
    MD_Theme typography;  // the frame's derived typography
    bool laid_out;        // false: no document or an empty one
    bool relaid_out;      // the layout was computed afresh in this call
};

Markdown_Frame_Layout markdown_layout_frame(VXUI_Markdown* widget, Markdown_Pass_Mode mode, float viewport_w,
                                            float viewport_h);

// Positions the loaded embedded images of a block subtree: `x` is the indent
// inside the column, `margin_x` the column's left margin.
void md_place_embedded_images(VXUI_Markdown* widget, const MD_Block* block, const MD_Theme* theme, float scroll,
                              float x, float margin_x, float content_width);

// Puts the pictures of one block in its picture area, below the block's
// own text: `x` and `top` are the block's corner in widget coordinates,
// `available` the width there. A picture is shrunk (aspect kept) where the
// room is narrower than the picture search saw it. Nothing for a block
// that shows no pictures.
void md_place_block_pictures(VXUI_Markdown* widget, const MD_Block* block, float x, float top, float available);
