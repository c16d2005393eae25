// Cell text fitting: see the header.
#include "grid_text_fit.h"

#include "vxui_text_fit.h"
#include "vxui_text_measure.h"

std::string_view grid_fit_text(std::string_view text, VXUI_Font_Type font, float width, std::string* scratch) {
    return vxui_fit_text(text, font, vxui_font_size_for(font), width, scratch);
}
