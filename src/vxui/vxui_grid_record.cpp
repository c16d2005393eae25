// The grid's header measure. It sits with the record because markup binding
// (in the widget tree) and the grid's own procedures both need it.
#include "vxui_grid_record.h"

#include "vxui_text_measure.h"
#include "vxui_theme.h"

float grid_measure_text_height(std::string_view text, VXUI_Font_Type font) {
    return vxui_measure_text(text, font, vxui_font_size_for(font), 0).height;
}

void grid_auto_header_height(VXUI_Grid* grid) {
    if (!grid) return;
    float h = grid_measure_text_height("WWWW", grid->font);
    grid->hot.header_height = h + 2.0f * theme_get_current()->metrics.grid_header_padding_v;
}
