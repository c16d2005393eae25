// PLACEHOLDER: see vxui_grid_filter_placeholder.h.
#include "vxui_grid_filter_placeholder.h"

void dropdown_list_interface_destroy(Grid_Interface* iface) {
    if (!iface) return;
    if (iface->destroy) iface->destroy(iface->userdata);
    delete iface;
}

void grid_filter_state_destroy(VXUI_Grid_Filter_State*) {}
