// Text measuring for the widget kinds: widths for intrinsic sizes and text
// placement, and the font-description baseline rule. Unless a measurer is
// installed (the renderer's, with font descriptions, or a test's), the
// renderer's text service `measure_text_with_asset` answers (the fonts, or
// the procedure standing in for them) and no font description is
// available.
#pragma once

#include "vxui_types.h"

#include <string_view>

struct Widget_Geometry_Context;

struct VXUI_Text_Extent {
    float width = 0, height = 0;
};

struct VXUI_Text_Measurer {
    void* userdata = nullptr;
    VXUI_Text_Extent (*measure)(void* userdata, std::string_view text, VXUI_Font_Type font, float font_size,
                                float letter_spacing) = nullptr;
    // The offset that puts the font's cap height in the middle of a line;
    // false when the font's description is not available (then the kinds use
    // the plain baseline rule).
    bool (*baseline_center_offset)(void* userdata, Widget_Geometry_Context* ctx, VXUI_Font_Type font,
                                   float font_size, float* out_offset) = nullptr;
};

const VXUI_Text_Measurer* vxui_text_measurer_current();
// nil restores the text service.
void vxui_text_measurer_set(const VXUI_Text_Measurer* measurer);

VXUI_Text_Extent vxui_measure_text(std::string_view text, VXUI_Font_Type font, float font_size,
                                   float letter_spacing);

// The point size of a font role in the current theme.
float vxui_font_size_for(VXUI_Font_Type font);

// Width of a text in a font role at its theme size, letter spacing 0; 0 for
// an empty text.
float vxui_text_width(std::string_view text, VXUI_Font_Type font);

// Baseline of a single line of font size s in a box of height h:
// s * 0.75 + (h - s) * 0.5, or, when `use_font_description` and the measurer
// knows the font, its centre offset plus h * 0.5.
float vxui_text_baseline(Widget_Geometry_Context* ctx, VXUI_Font_Type font, float s, float h,
                         bool use_font_description);
