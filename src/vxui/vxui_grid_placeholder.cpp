// PLACEHOLDER: see vxui_grid_placeholder.h.
#include "vxui_grid_placeholder.h"

void dropdown_list_interface_destroy(Grid_Interface* iface) {
    if (!iface) return;
    // Runs before the delete because the model's `userdata` is reached through `iface`.
    if (iface->destroy) iface->destroy(iface->userdata);
    delete iface;
}
