// Cell clicks by content kind, and the cell dropdown: one list grid per UI
// state, shown as a modal overlay below the clicked cell over a list model of
// the cell's options. A choice reaches the grid's `on_dropdown_select`
// through the widget tree's list callback.
#include "grid_cell_click.h"

#include "grid_dropdown_list.h"
#include "vxui_grid.h"
#include "vxui_grid_defaults.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <algorithm>

namespace {

constexpr std::string_view CELL_DROPDOWN_NAME = "_cell_dropdown";
constexpr float CELL_DROPDOWN_ROW_HEIGHT = 28.0f;
constexpr float CELL_DROPDOWN_MIN_WIDTH = 100.0f;
constexpr int64_t CELL_DROPDOWN_VISIBLE_ROWS = 6;

VXUI_Grid* grid_of_handle(VXUI_State* state, VXUI_UIIndex handle) {
    VXUI_Handle* h = vxui_tree_get_handle_ptr(&state->widgets, handle);
    return vxui_pool_get_grid_ptr(&state->widgets.pool, h->concrete_object_index);
}

// The shared list grid, made once per UI state. False when it cannot be made.
bool ensure_cell_dropdown_grid(VXUI_State* state) {
    if (state->dropdown_grid_index >= 0) return true;
    VXUI_Tree& tree = state->widgets;
    const VXUI_UIIndex index = widget_pool_append_init(&tree.pool, VXUI_WidgetKind::Grid);
    if (index < 0) return false;
    const std::string_view name = vxui_state_store_string(state, CELL_DROPDOWN_NAME);
    const VXUI_HandleId h = vxui_tree_push_handle(&tree, VXUI_Handle{VXUI_WidgetKind::Grid, name, -1, {}, index});
    vxui_tree_link_handle(&tree, h);
    state->dropdown_grid_index = h;

    VXUI_Grid* g = grid_of_handle(state, h);
    const VXUI_Theme* theme = theme_get_current();
    g->parent.name = name;
    g->parent.render_layer = VXUI_Render_Layer::Modal;
    g->parent.z_order = 10000;
    g->parent.lifecycle_state = Widget_Lifecycle_State::Ready;
    g->parent.bg_color = theme->palette.bg;
    g->parent.fg_color = theme->palette.fg;
    g->hot.show_grid_lines = false;
    g->hot.autosize_columns = true;
    g->hot.default_row_height = CELL_DROPDOWN_ROW_HEIGHT;
    g->hot.row_height_reciprocal = 1.0f / CELL_DROPDOWN_ROW_HEIGHT;
    g->hot.header_height = 0;
    // The one column spans the list, so no option is cut short of its width.
    g->last_column_fills_space = true;
    g->is_dropdown_list = true;
    // A press on the option already chosen must choose it again, not clear
    // the list's selection and leave the list open.
    g->toggle_selection_on_reclick = false;
    grid_register_handlers(state, h, state);
    g = grid_of_handle(state, h);
    g->parent.handlers_registered = true;
    return true;
}

bool click_boolean(VXUI_Grid* grid, int64_t row, int64_t column, const Boolean_Content& b) {
    if (!b.enabled || !grid->on_checkbox_toggle) return false;
    grid->on_checkbox_toggle(grid->parent.name, row, column, !b.value, grid->checkbox_toggle_userdata);
    return true;
}

bool click_custom(int64_t row, int64_t column, const Custom_Content& c, VXUI_Rect cell, float x, float y) {
    if (!c.on_click) return false;
    int64_t region = 0;
    if (c.hit_test) {
        const Custom_Hit_Result hit = c.hit_test(row, column, c.userdata, x, y, cell);
        if (!hit.hit) return false;
        region = hit.region_id;
    }
    c.on_click(row, column, region, c.userdata);
    return true;
}

bool click_tree(VXUI_State* state, VXUI_Grid* grid, int64_t row, const Tree_Content& t) {
    const Grid_Interface* model = grid->interface;
    if (!model || !model->tree || !model->tree->toggle_expand || !t.is_expandable) return false;
    model->tree->toggle_expand(row, model->userdata);
    grid->parent.dirty_flags = uint8_t(grid->parent.dirty_flags | vxui_bit(Dirty_Flag::Preferred_Size) |
                                       vxui_bit(Dirty_Flag::Geometry) | vxui_bit(Dirty_Flag::Text));
    grid_request_frame();
    if (state && state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
    return true;
}

}  // namespace

void grid_cell_show_dropdown(VXUI_State* state, VXUI_Grid* grid, VXUI_UIIndex grid_widget, int64_t row,
                             int64_t column, const Dropdown_Content& content, VXUI_Rect cell) {
    // Everything needed from the content and the grid is copied first: the
    // options are views into the model, and making the list grid can move
    // the grid records.
    std::vector<std::string> options(content.options.begin(), content.options.end());
    const int64_t selected = content.selected;
    const Grid_Dropdown_Select_Callback on_select = grid->on_dropdown_select;
    void* select_userdata = grid->dropdown_select_userdata;

    vxui_close_active_dropdown(state);
    state->dropdown_interface = dropdown_list_interface_create(options);
    if (!state->dropdown_interface) return;
    if (!ensure_cell_dropdown_grid(state)) return;

    VXUI_Grid* list = grid_of_handle(state, state->dropdown_grid_index);
    const int64_t count = int64_t(options.size());
    list->interface = state->dropdown_interface;
    list->hot.selected_row = selected >= 0 && selected < count ? int32_t(selected) : -1;
    list->hot.selected_column = 0;
    list->hot.scroll_offset_y = 0;
    // A reused list grid measured the previous options.
    list->autosize_columns_done = false;
    list->all_cells_dirty = true;
    list->data_version += 1;
    list->parent.position_mode = VXUI_Position_Mode::Coord;
    list->parent.box_model.coord_x = cell.x;
    list->parent.box_model.coord_y = cell.y + cell.h;
    list->parent.box_model.computed_rect = {cell.x, cell.y + cell.h, std::max(cell.w, CELL_DROPDOWN_MIN_WIDTH),
                                            float(std::min(count, CELL_DROPDOWN_VISIBLE_ROWS)) *
                                                list->hot.default_row_height};
    list->on_selection_change = vxui_dropdown_selection_callback;
    list->selection_callback_userdata = state;

    Widget_Overlay_Options overlay;
    overlay.attach_to_parent = false;
    overlay.render_layer = VXUI_Render_Layer::Modal;
    overlay.modal = true;
    overlay.dismiss_on_click_outside = true;
    overlay.take_focus = true;
    overlay.restore_focus = true;
    if (!widget_overlay_show_modal(state, state->dropdown_grid_index, Widget_Overlay_Move_Target{}, overlay)) return;

    VXUI_Grid* owner = grid_of_handle(state, grid_widget);
    Grid_Cell_Dropdown_State& dd = owner->cell_dropdown_state;
    dd.active = true;
    dd.grid_index = grid_widget;
    dd.cell_row = row;
    dd.cell_col = column;
    dd.cell_rect = cell;
    dd.options = std::move(options);
    dd.selection = selected;
    dd.on_select = on_select;
    dd.userdata = select_userdata;

    list = grid_of_handle(state, state->dropdown_grid_index);
    list->parent.dirty_flags = uint8_t(list->parent.dirty_flags | vxui_bit(Dirty_Flag::Geometry));
    grid_request_frame();
    state->any_dirty = true;
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

bool grid_cell_content_click(VXUI_State* state, VXUI_Grid* grid, VXUI_UIIndex grid_widget, int64_t row,
                             int64_t column, const Cell_Content* content, VXUI_Rect cell, float x, float y) {
    if (!grid || !content) return false;
    if (const auto* b = std::get_if<Boolean_Content>(content)) return click_boolean(grid, row, column, *b);
    if (const auto* d = std::get_if<Dropdown_Content>(content)) {
        if (!d->enabled || !state) return false;
        // A dropdown without options has nothing to show, but the press was
        // still aimed at it: it selects nothing.
        if (!d->options.empty()) grid_cell_show_dropdown(state, grid, grid_widget, row, column, *d, cell);
        return true;
    }
    if (const auto* c = std::get_if<Custom_Content>(content)) return click_custom(row, column, *c, cell, x, y);
    if (const auto* t = std::get_if<Tree_Content>(content)) return click_tree(state, grid, row, *t);
    return false;
}
