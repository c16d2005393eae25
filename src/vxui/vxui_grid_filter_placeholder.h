// PLACEHOLDER for the grid's column filter state and the dropdown-list model:
// only what the grid record and the widget tree name. The column filter and
// cell dropdown work replaces this file.
#pragma once

#include "grid_interface.h"

// Frees the model of a dropdown list and the interface record itself
// (allocated with new).
void dropdown_list_interface_destroy(Grid_Interface* iface);

struct VXUI_Grid_Filter_Dropdown {
    bool is_open;
};

struct VXUI_Grid_Filter_State {
    VXUI_Grid_Filter_Dropdown dropdown;
};

// Releases what a filter state holds (not the record itself).
void grid_filter_state_destroy(VXUI_Grid_Filter_State* state);
