// PLACEHOLDER for the dropdown-list model: only what the grid record and the
// widget tree name. The cell dropdown work replaces this file.
#pragma once

#include "grid_interface.h"
#include "vxui_types.h"

#include <string>
#include <vector>

// Frees the model of a dropdown list and the interface record itself
// (allocated with new).
void dropdown_list_interface_destroy(Grid_Interface* iface);
// A one-column model listing copies of `items`; released by
// dropdown_list_interface_destroy.
Grid_Interface* dropdown_list_interface_create(const std::vector<std::string>& items);
struct VXUI_State;
// The least a dropdown grid needs until the grid's own pointer handling
// lands: a press on a row selects it and reports it to the grid's
// on_selection_change.
void dropdown_list_add_listeners(VXUI_State* state, VXUI_UIIndex grid_handle);
