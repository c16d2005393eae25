// The dropdown-list model: a one-column grid model over a list of options,
// shown by the grid's cell dropdown and the combo box's list, and the plain
// press listener those list grids use.
#pragma once

#include "grid_interface.h"
#include "grid_sort.h"
#include "vxui_types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct VXUI_State;

// The model's userdata. The options are copies: a cell's options are views
// into model data that may not outlive the frame that fetched them.
struct Dropdown_List_Context {
    std::vector<std::string> options;
    Grid_Sort_Keys sort_keys;     // on the column "Item", at most 3 keys
    std::vector<int64_t> order;   // display position -> option index
    Grid_Core grid_core;
    Grid_State grid_state;
    Grid_Interaction grid_interaction;
};

// A new list model over copies of `options`, or nil when memory runs out.
// The record is allocated with new and its `destroy` frees the context, so
// the widget tree can release it (vxui_release_dropdown_interface) without
// knowing the model.
Grid_Interface* dropdown_list_interface_create(std::span<const std::string_view> options);
Grid_Interface* dropdown_list_interface_create(const std::vector<std::string>& options);
// Frees the context and the interface record; nil is ignored.
void dropdown_list_interface_destroy(Grid_Interface* iface);

// Header clicks of the list: a plain click cycles the one key (ascending,
// descending, none), a shift click the multi-key list; both rebuild `order`.
void dropdown_list_on_header_click(int64_t column, void* userdata);
void dropdown_list_on_header_shift_click(int64_t column, void* userdata);

// Installs on a list grid a press listener that selects the row under the
// pointer and reports it to the grid's `on_selection_change`. It needs no
// laid-out columns, so a list shown in this frame already takes presses.
void dropdown_list_add_listeners(VXUI_State* state, VXUI_UIIndex grid_handle);
