// Cell text fitting: see the header.
#include "grid_text_fit.h"

#include "vxui_text_fit.h"
#include "vxui_text_measure.h"

#include <algorithm>

std::string_view grid_fit_text(std::string_view text, VXUI_Font_Type font, float width, std::string* scratch) {
    return vxui_fit_text(text, font, vxui_font_size_for(font), width, scratch);
}

float grid_fit_padding(float w, float pad, float reserve, VXUI_Font_Type font) {
    const float least = vxui_text_width(GRID_ELLIPSIS, font);
    // With pad 8 and an ellipsis 10 wide, a width of 30 leaves 14 and keeps 8; a width of 20
    // leaves 4, so the padding becomes 5. The inner min keeps the clamp's bounds in order when pad
    // is below 2.
    if (!(w - 2 * pad - reserve < least)) return pad;
    return std::clamp((w - reserve - least) * 0.5f, std::min(2.0f, pad), pad);
}
