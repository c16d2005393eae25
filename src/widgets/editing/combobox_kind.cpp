// The combo box: its kind row and the shared dropdown list, a grid in the
// modal layer made on first use and reused by every combo box of the state.
#include "editing_common.h"
#include "editing_rows.h"
#include "editing_widgets.h"
#include "grid_dropdown_list.h"
#include "vxui_focus.h"
#include "vxui_kinds.h"

#include <algorithm>
#include <cmath>

using namespace editing;

namespace {

using PV = VXUI_Property_Variant;

VXUI_ComboBox& record(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return kind_record(pool->comboboxes, index); }

constexpr std::string_view k_dropdown_name = "_combobox_dropdown";

// The two values must agree with intrinsic_size, which supplies a height for the Fixed axis.
VXUI_Size_Policies size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Fixed}; }

// The size comes from the current theme alone, so adding or lengthening items never widens the box
// itself; only the list's column follows the options.
VXUI_Intrinsic_Size intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    record(pool, index);
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {m.width_combo_box, m.height_combo_box};
}

bool set_hovered(VXUI_WidgetBase* w, bool on) {
    kind_set_flag(*w, Widget_Flag::Hovered, on);
    return true;
}

// The userdata must be the VXUI_State, because the handlers cast it back without a check. Storing
// the handle in the record lets combobox_show_dropdown get from a bare record to its tree handle.
void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    make_focusable(base);
    base->handle_id = handle;
    add_listeners(base, userdata,
                  {{VXUI_EventType::MouseDown, combobox_on_mouse_down},
                   {VXUI_EventType::MouseEnter, [](VXUI_Event*, VXUI_WidgetBase* w, void*) { return set_hovered(w, true); }},
                   {VXUI_EventType::MouseLeave, [](VXUI_Event*, VXUI_WidgetBase* w, void*) { return set_hovered(w, false); }},
                   {VXUI_EventType::FocusGained, [](VXUI_Event*, VXUI_WidgetBase*, void*) { return true; }},
                   {VXUI_EventType::FocusLost, combobox_on_focus_lost}});
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return kind_rect_contains(record(pool, index).parent, x, y);
}

// Returns false for a null value, another property name or an unusable type, leaving the record as
// it was. A float is tested for being finite and in range before the cast, since converting NaN or
// an oversized float to an integer is undefined. For example 2.9 selects 2, while infinity is
// refused. The index is not compared with the item count here.
bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_ComboBox& c = record(pool, index);
    if (!v || name != "selected_index") return false;
    // Markup numbers arrive as floats; the index is their whole part.
    if (v->variant == PV::I32) c.selected_index = v->i32;
    else if (v->variant == PV::F32 && std::isfinite(v->f32) && std::abs(v->f32) < 2147483648.0f)
        c.selected_index = static_cast<int32_t>(v->f32);
    else return false;
    return true;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_ComboBox& c = record(pool, index);
    return kind_format("ComboBox[selected=%ld, expanded=%s]", static_cast<long>(c.selected_index),
                       kind_bool_name(c.is_expanded));
}

bool init(VXUI_WidgetPool*, VXUI_UIIndex) { return true; }

// The declare pass has a theme but no slot, and write has a slot but no theme. Both run
// combobox_build_geometry, and write takes its bounds from the snapshot made here, so the two
// passes work from the same rectangle.
Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    return kind_snapshot(bounds, combobox_build_geometry(pool, index, theme, nullptr, ctx, bounds, VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    if (!slot || !slot->valid || !snapshot) return;
    combobox_build_geometry(pool, index, nullptr, slot, ctx, snapshot->bounds, VXUI_MODE_WRITE);
}

// The grid calls this with the state as its user data.
void on_dropdown_selection(std::string_view, int64_t row, int64_t, void* userdata) {
    combobox_dropdown_on_selection(as_state(userdata), row);
}

// Call this only after ensure_dropdown_grid has succeeded, because the handle is used without a
// null test. The state keeps the index and the pointer is looked up anew for each use.
VXUI_Grid* dropdown_grid(VXUI_State* state) {
    VXUI_Handle* h = vxui_tree_get_handle_ptr(&state->widgets, state->dropdown_grid_index);
    return vxui_pool_get_grid_ptr(&state->widgets.pool, h->concrete_object_index);
}

// The shared list grid, made once per state.
bool ensure_dropdown_grid(VXUI_State* state) {
    // A non-negative index means the grid already exists, so the setup below runs once per state.
    if (state->dropdown_grid_index >= 0) return true;
    const VXUI_HandleId h =
        vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, vxui_state_store_string(state, k_dropdown_name), -1);
    // The index is still negative here, so the next attempt to open a list tries to make the grid
    // again.
    if (h < 0) return false;
    // This has to be stored before dropdown_grid is called, which finds the grid through it.
    state->dropdown_grid_index = h;
    VXUI_Grid* grid = dropdown_grid(state);
    const VXUI_Theme* t = theme_get_current();
    grid->parent.render_layer = VXUI_Render_Layer::Modal;
    grid->parent.z_order = 10000;
    grid->parent.bg_color = t->palette.bg;
    grid->parent.fg_color = t->palette.fg;
    grid->parent.lifecycle_state = Widget_Lifecycle_State::Ready;
    grid->hot.default_row_height = 30;
    // Keep this the exact inverse of default_row_height; a change to one needs the same change to
    // the other.
    grid->hot.row_height_reciprocal = 1.0f / 30.0f;
    grid->hot.header_height = 0;
    grid->hot.show_grid_lines = false;
    // The column is as wide as the longest option, so none is cut at a
    // narrow combo box; a shorter column still spans the list.
    grid->hot.autosize_columns = true;
    grid->last_column_fills_space = true;
    grid->is_dropdown_list = true;
    grid->toggle_selection_on_reclick = false;
    dropdown_list_add_listeners(state, h);
    return true;
}

}  // namespace

Widget_Type_Entry combobox_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::ComboBox;
    row.info = editing_row_info<VXUI_ComboBox>(offsetof(VXUI_WidgetPool, comboboxes), "ComboBox", false);
    row.info.get_size_policy = size_policy;
    row.info.get_intrinsic_size = intrinsic_size;
    row.info.register_handlers = register_handlers;
    row.info.hit_test = hit_test;
    row.info.set_property = set_property;
    row.info.describe = describe;
    row.info.init = init;
    row.protocol = {declare, write};
    return row;
}

bool combobox_on_mouse_down(VXUI_Event*, VXUI_WidgetBase* w, void* userdata) {
    if (!w || kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    // The cast relies on the widget base being the first member of the combo box record, matching
    // the base_offset of 0 in its kind row.
    auto* c = reinterpret_cast<VXUI_ComboBox*>(w);
    VXUI_State* state = as_state(userdata);
    if (c->is_expanded) vxui_close_active_dropdown(state);
    else combobox_show_dropdown(state, c);
    set_dirty(*w, {Dirty_Flag::Geometry});
    request_redraw();
    notify_state(state);
    return true;
}

// Points the shared grid at this combo box's items, places it under the box and shows it as a
// modal overlay. Returns true only when the list is actually shown.
bool combobox_show_dropdown(VXUI_State* state, VXUI_ComboBox* c) {
    if (!state || !c) return false;
    const VXUI_HandleId handle = c->parent.handle_id;
    VXUI_Handle* h = vxui_tree_get_handle_ptr(&state->widgets, handle);
    // A handle that now names another kind, or an index outside the pool, opens nothing.
    if (h->kind != VXUI_WidgetKind::ComboBox || h->concrete_object_index < 0 ||
        h->concrete_object_index >= state->widgets.pool.comboboxes.size())
        return false;
    // This test comes before the close below, so a box without items leaves another box's open
    // list alone.
    if (c->items.empty()) return false;
    // The previous list has to be closed before dropdown_interface and the grid are given over to
    // this box, since all combo boxes share them.
    vxui_close_active_dropdown(state);
    state->dropdown_interface = dropdown_list_interface_create(c->items);
    if (!state->dropdown_interface) return false;
    // Making the grid grows the grid array only: `c` stays valid.
    if (!ensure_dropdown_grid(state)) return false;
    VXUI_Grid* grid = dropdown_grid(state);
    const VXUI_Rect r = c->parent.box_model.computed_rect;
    grid->interface = state->dropdown_interface;
    // A reused list grid measured another combo box's items and width.
    grid->autosize_columns_done = false;
    grid->toggle_selection_on_reclick = false;
    // Opens the list with the box's current choice already selected.
    grid->hot.selected_row = static_cast<int32_t>(c->selected_index);
    grid->hot.selected_column = 0;
    grid->parent.position_mode = VXUI_Position_Mode::Coord;
    grid->parent.box_model.coord_x = r.x;
    grid->parent.box_model.coord_y = r.y + r.h;
    // At most five rows are given height: 3 items make a list of 3 * 30 = 90, and 8 items one of 5
    // * 30 = 150.
    const float rows = static_cast<float>(std::min<size_t>(c->items.size(), 5));
    grid->parent.box_model.computed_rect = {r.x, r.y + r.h, r.w, rows * grid->hot.default_row_height};
    grid->on_selection_change = on_dropdown_selection;
    grid->selection_callback_userdata = state;
    Widget_Overlay_Options options;
    options.attach_to_parent = false;
    options.render_layer = VXUI_Render_Layer::Modal;
    options.modal = true;
    options.dismiss_on_click_outside = true;
    options.take_focus = true;
    options.restore_focus = true;
    // On failure the function leaves before recording an owner or marking the box expanded.
    if (!widget_overlay_show_modal(state, state->dropdown_grid_index, Widget_Overlay_Move_Target{}, options)) return false;
    // The grid's callback carries only the state and a row, so this index is how
    // combobox_dropdown_on_selection finds the box to update. This function sets is_expanded only
    // after the overlay has taken the focus, because combobox_on_focus_lost ignores a box that is
    // not expanded.
    state->dropdown_combobox_index = handle;
    c->is_expanded = true;
    return true;
}

void combobox_dropdown_on_selection(VXUI_State* state, int64_t row) {
    if (!state || state->dropdown_combobox_index < 0) return;
    VXUI_Handle* h = vxui_tree_get_handle_ptr(&state->widgets, state->dropdown_combobox_index);
    // The owner's handle no longer names a combo box, so the list is closed and no record is
    // touched.
    if (h->kind != VXUI_WidgetKind::ComboBox) {
        vxui_close_active_dropdown(state);
        return;
    }
    VXUI_ComboBox* c = vxui_pool_get_combobox_ptr(&state->widgets.pool, h->concrete_object_index);
    // With 4 items, rows 0 to 3 are accepted, while -1 or 4 just closes the list and keeps the old
    // choice.
    if (row < 0 || row >= static_cast<int64_t>(c->items.size())) {
        vxui_close_active_dropdown(state);
        return;
    }
    // Index and text are both stored before on_change runs, so a callback that reads the box sees
    // the new choice. The old index is not compared, so picking the same row again also calls
    // on_change.
    c->selected_index = row;
    c->selected_text = c->items[static_cast<size_t>(row)];
    if (c->on_change) c->on_change(row, c->selected_text, c->on_change_userdata);
    vxui_close_active_dropdown(state);
    set_dirty(c->parent, {Dirty_Flag::Geometry});
    request_redraw();
}

// Opening the list moves the focus from the box into the grid, which must not close it again. The
// list therefore stays open when the widget gaining focus lies inside the grid, and closes for any
// other. Without an event the gaining widget counts as -1.
bool combobox_on_focus_lost(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata) {
    auto* c = reinterpret_cast<VXUI_ComboBox*>(w);
    VXUI_State* state = as_state(userdata);
    if (!c || !c->is_expanded || !state) return true;
    const VXUI_UIIndex gaining = e ? as_focus(e)->related_widget : -1;
    if (!(state->dropdown_grid_index >= 0 && vxui_widget_is_inside(state, gaining, state->dropdown_grid_index)))
        vxui_close_active_dropdown(state);
    return true;
}
