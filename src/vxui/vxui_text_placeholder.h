// PLACEHOLDER for the renderer's font sizes and text measuring: only what
// the widget kinds' intrinsic sizes and the immediate overlay need. The font
// assets are the font registry's own.
#pragma once

#include "font_registry.h"
#include "vxui_types.h"

#include <string_view>

struct VXUI_Text_Size {
    float width, height;
};

// The asset the current font configuration assigns to a font type.
Font_Asset vxui_font_asset_for_type(VXUI_Font_Type font);
// Width and height of a text run. Stand-in metrics: every character
// advances half the font size plus the letter spacing; the height is the
// font size.
VXUI_Text_Size measure_text_with_asset(std::string_view text, Font_Asset asset, float font_size,
                                       float letter_spacing);
