// PLACEHOLDER: see grid_input_placeholder.h.
#include "grid_input_placeholder.h"

// Reports each press as not taken, whatever the cell content is.
bool grid_cell_content_click(VXUI_State*, VXUI_Grid*, VXUI_UIIndex, int64_t, int64_t, const Cell_Content*, VXUI_Rect,
                             float, float) {
    return false;
}
