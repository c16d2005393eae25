// PLACEHOLDER: see vxui_grid_filter_placeholder.h.
#include "vxui_grid_filter_placeholder.h"

#include "vxui_state.h"

void dropdown_list_interface_destroy(Grid_Interface* iface) {
    if (!iface) return;
    // The model goes first, while the record still holds the function and the pointer needed to
    // free it.
    if (iface->destroy) iface->destroy(iface->userdata);
    delete iface;
}

namespace {

// Items and function table share one allocation, so a single delete releases both.
struct Dropdown_List_Model {
    std::vector<std::string> items;
    Grid_Core core;
};

int64_t list_rows(Grid_Region region, void* ud) {
    return region == Grid_Region::Body ? static_cast<int64_t>(static_cast<Dropdown_List_Model*>(ud)->items.size()) : 0;
}
int64_t list_columns(Grid_Region, void*) { return 1; }
Grid_Cell_Value list_cell(int64_t row, int64_t column, void* ud) {
    auto* m = static_cast<Dropdown_List_Model*>(ud);
    Grid_Cell_Value v{};
    // A position outside the list yields the default value instead of reading past the items.
    if (column == 0 && row >= 0 && row < static_cast<int64_t>(m->items.size())) {
        v.kind = Grid_Cell_Kind::String;
        v.str = m->items[static_cast<size_t>(row)];
    }
    return v;
}
std::string_view list_column_name(int64_t column, void*) { return column == 0 ? "Item" : ""; }
Grid_Column_Type list_column_type(int64_t column, void*) {
    return column == 0 ? Grid_Column_Type::String : Grid_Column_Type::Unknown;
}

bool dropdown_press(VXUI_Event* e, VXUI_WidgetBase* w, void*) {
    auto* grid = reinterpret_cast<VXUI_Grid*>(w);
    const auto* m = reinterpret_cast<const VXUI_MouseEvent*>(e);
    // A height not yet set would divide by zero below, so 1 takes its place.
    const float h = grid->hot.default_row_height > 0 ? grid->hot.default_row_height : 1.0f;
    // A negative header height, as in a freshly appended grid, counts as no header.
    const float top = w->box_model.computed_rect.y + (grid->hot.header_height > 0 ? grid->hot.header_height : 0);
    // A press on the header is consumed without selecting or reporting anything.
    if (m->y < top) return true;
    // With top at 120 and rows 24 high, a press at y 170 gives 50 / 24, cut to row 2.
    const auto row = static_cast<int64_t>((m->y - top) / h);
    // Stored before the callback runs, so the callback already finds the new selection in the
    // grid.
    grid->hot.selected_row = row;
    if (grid->on_selection_change) grid->on_selection_change(w->name, row, 0, grid->selection_callback_userdata);
    return true;
}

}  // namespace

Grid_Interface* dropdown_list_interface_create(const std::vector<std::string>& items) {
    auto* model = new Dropdown_List_Model{items, {}};
    model->core.row_count = list_rows;
    model->core.column_count = list_columns;
    model->core.get_cell_value = list_cell;
    model->core.get_column_name = list_column_name;
    model->core.get_column_type = list_column_type;
    auto* iface = new Grid_Interface{};
    // Points into the model, so it stays valid only until the model is destroyed.
    iface->core = &model->core;
    iface->userdata = model;
    iface->destroy = [](void* ud) { delete static_cast<Dropdown_List_Model*>(ud); };
    return iface;
}

void dropdown_list_add_listeners(VXUI_State* state, VXUI_UIIndex grid_handle) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, grid_handle);
    // The handle must belong to a grid, because dropdown_press casts the widget to one. An
    // unresolved handle adds nothing.
    if (base) vxui_add_event_listener(base, VXUI_EventListener{VXUI_EventType::MouseDown, dropdown_press, nullptr, false, true});
}
