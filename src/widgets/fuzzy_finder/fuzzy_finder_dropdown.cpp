// The finder's result list: binding a Grid, showing it as a modal overlay
// right below the input box, closing it, the selection hook, paging and
// scrolling a row into view.
#include "editing_common.h"
#include "ff_grid_model.h"
#include "fuzzy_finder.h"
#include "vxui_focus.h"
#include "vxui_grid.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "vxui_widget_overlays.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

int64_t model_rows(VXUI_Grid* g) { return g && g->interface && g->interface->core ? grid_model_row_count(g) : 0; }

void ensure_header_height(VXUI_Grid* g) {
    if (g->hot.header_height < 0) grid_auto_header_height(g);
}

void replace_query(VXUI_FuzzyFinder* f, std::string_view path) {
    if (!f->widget_state) return;
    f->widget_state->query_buf.assign(path);
    f->widget_state->cursor_pos = int64_t(path.size());
    editing::set_dirty(f->parent, {Dirty_Flag::Preferred_Size, Dirty_Flag::Text});
    editing::request_redraw();
}

VXUI_FuzzyFinder* finder_by_handle(VXUI_State* state, VXUI_HandleId h) {
    VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, h);
    if (!handle || handle->kind != VXUI_WidgetKind::FuzzyFinder) return nullptr;
    return &kind_record(state->widgets.pool.fuzzy_finders, handle->concrete_object_index);
}

// A press on empty space keeps the focus where it is, so no focus-lost
// listener hears of it: the overlay reports it instead. A press on the
// finder itself keeps the list (its own listener shows it).
void close_on_outside_press(VXUI_State* state, VXUI_UIIndex, VXUI_UIIndex hit, void* userdata) {
    const VXUI_HandleId finder = VXUI_HandleId(reinterpret_cast<intptr_t>(userdata));
    VXUI_FuzzyFinder* f = finder_by_handle(state, finder);
    if (!f || !f->dropdown_open || (hit >= 0 && vxui_widget_is_inside(state, hit, finder))) return;
    fuzzy_finder_close_dropdown(state, f);
    editing::set_dirty(f->parent, {Dirty_Flag::Geometry});
    editing::request_redraw();
}

}  // namespace

void fuzzy_finder_install_selection_hook(VXUI_FuzzyFinder* f) {
    VXUI_Grid* g = f->result_grid;
    if (!g || f->selection_hook_installed) return;
    f->prev_grid_selection_change = g->on_selection_change;
    f->prev_grid_selection_userdata = g->selection_callback_userdata;
    g->on_selection_change = fuzzy_finder_on_result_selected;
    g->selection_callback_userdata = f;
    f->selection_hook_installed = true;
}

void fuzzy_finder_bind_result_grid(VXUI_State* state, VXUI_FuzzyFinder* f, VXUI_Grid* grid) {
    if (!f || !grid) return;
    f->result_grid = grid;
    f->result_grid_index = -1;
    if (state) f->state_ref = state;
    if (f->grid_ctx) grid->interface = &f->grid_iface;
    if (f->dropdown_enabled) {
        fuzzy_finder_install_selection_hook(f);
        if (!f->dropdown_open) kind_set_flag(grid->parent, Widget_Flag::Hidden, true);
    }
    editing::set_dirty(grid->parent, {Dirty_Flag::Geometry});
    if (state) {
        state->layout_cache.dirty = true;
        state->any_dirty = true;
    }
}

void fuzzy_finder_bind_result_grids_by_name(VXUI_State* state) {
    if (!state) return;
    VXUI_Tree& tree = state->widgets;
    for (int64_t i = 0; i < tree.handles.size(); ++i) {
        const VXUI_Handle& h = tree.handles[i];
        if (h.kind != VXUI_WidgetKind::FuzzyFinder || h.name.empty()) continue;
        const std::string wanted = std::string(h.name) + "_results";
        for (int64_t j = 0; j < tree.handles.size(); ++j) {
            const VXUI_Handle& g = tree.handles[j];
            if (g.kind != VXUI_WidgetKind::Grid || g.name != wanted) continue;
            VXUI_FuzzyFinder* f = &kind_record(tree.pool.fuzzy_finders, h.concrete_object_index);
            fuzzy_finder_bind_result_grid(state, f, &kind_record(tree.pool.grids, g.concrete_object_index));
            f->result_grid_index = j;
            break;
        }
    }
}

VXUI_UIIndex fuzzy_finder_result_grid_index(VXUI_State* state, VXUI_FuzzyFinder* f) {
    if (!state || !f || !f->result_grid) return -1;
    VXUI_Tree& tree = state->widgets;
    const auto names_grid = [&](int64_t i) {
        const VXUI_Handle& h = tree.handles[i];
        return h.kind == VXUI_WidgetKind::Grid && h.concrete_object_index >= 0 &&
               h.concrete_object_index < tree.pool.grids.size() &&
               &kind_record(tree.pool.grids, h.concrete_object_index) == f->result_grid;
    };
    if (f->result_grid_index >= 0 && f->result_grid_index < tree.handles.size() && names_grid(f->result_grid_index))
        return f->result_grid_index;
    f->result_grid_index = -1;
    for (int64_t i = 0; i < tree.handles.size(); ++i) {
        if (names_grid(i)) {
            f->result_grid_index = VXUI_UIIndex(i);
            break;
        }
    }
    return f->result_grid_index;
}

void fuzzy_finder_show_dropdown(VXUI_State* state, VXUI_FuzzyFinder* f) {
    if (!state || !f || !f->dropdown_enabled || !f->result_grid) return;
    // A folder with nothing to list shows no list at all (its input box
    // says why), not an empty row that looks chosen.
    if (!f->folder_note.empty()) {
        if (f->dropdown_open) fuzzy_finder_close_dropdown(state, f);
        return;
    }
    const VXUI_UIIndex gi = fuzzy_finder_result_grid_index(state, f);
    if (gi < 0) return;
    VXUI_Grid* g = f->result_grid;
    if (f->dropdown_open && kind_has_flag(g->parent, Widget_Flag::Hidden)) f->dropdown_open = false;
    if (!g->interface) g->interface = &f->grid_iface;
    fuzzy_finder_install_selection_hook(f);
    if (!f->result_grid_focus_saved) {
        f->result_grid_had_focus = kind_has_flag(g->parent, Widget_Flag::Accepts_Focus);
        f->result_grid_focus_saved = true;
    }
    kind_set_flag(g->parent, Widget_Flag::Accepts_Focus, false);
    if (g->hot.default_row_height <= 0) {
        g->hot.default_row_height = 30;
        g->hot.row_height_reciprocal = 1.0f / 30.0f;
    }
    g->toggle_selection_on_reclick = false;
    const int64_t rows = std::min(std::max<int64_t>(1, f->dropdown_max_rows), std::max<int64_t>(1, model_rows(g)));
    ensure_header_height(g);
    const VXUI_Rect r = f->parent.box_model.computed_rect;
    const float h = std::min(r.h, fuzzy_finder_input_height(f));
    // An outline lies on its box's edge, half of it outside: the finder's,
    // and those of the boxes as wide as it below it, reach that far past the
    // column. The list reaches over them by whole units, so that it covers
    // what lies under it outline and all, and no line of a box below shows
    // beside its rows.
    const float reach = std::ceil(fuzzy_finder_outline_width() * 0.5f);
    g->parent.position_mode = VXUI_Position_Mode::Coord;
    g->parent.box_model.coord_x = r.x - reach;
    g->parent.box_model.coord_y = r.y + h;
    g->parent.render_layer = VXUI_Render_Layer::Modal;
    g->parent.z_order = std::max<decltype(g->parent.z_order)>(g->parent.z_order, 10000);
    g->parent.box_model.computed_rect = {r.x - reach, r.y + h, std::max(r.w, 140.0f) + 2 * reach,
                                         float(rows) * g->hot.default_row_height + std::max(0.0f, g->hot.header_height)};
    // The paths fill the list's width, whatever widths the grid had in its
    // place in the layout (none, for a grid that never was shown there).
    g->last_column_fills_space = true;
    std::vector<float>().swap(g->column_widths);
    // Shown above everything but not on the modal stack: keys and text go
    // to a focused widget only inside the top modal, and typing must stay in
    // the finder. A click on another widget takes the focus from the finder,
    // whose focus-lost listener closes the list; a press that moves no
    // focus (on empty space) closes it through the overlay. While open, the
    // list is out of its parent, so the layout neither gives it a place
    // (and a size) of its own nor moves the widgets around it; closing puts
    // it back.
    const Widget_Overlay_Move_Target out_of_layout{true, -1};
    Widget_Overlay_Options options;
    options.attach_to_parent = false;
    options.render_layer = VXUI_Render_Layer::Modal;
    options.modal = false;
    options.dismiss_on_click_outside = false;
    options.take_focus = false;
    options.restore_focus = false;
    if (f->widget_index >= 0 && finder_by_handle(state, f->widget_index) == f) {
        options.on_outside_press = close_on_outside_press;
        options.outside_press_userdata = reinterpret_cast<void*>(intptr_t(f->widget_index));
    }
    if (!widget_overlay_show_modal(state, gi, out_of_layout, options)) return;
    // Showing registers the grid's listeners on first use, which make it
    // focusable again.
    kind_set_flag(g->parent, Widget_Flag::Accepts_Focus, false);
    f->dropdown_open = true;
    g->data_version++;
    g->all_cells_dirty = true;
    editing::set_dirty(g->parent, {Dirty_Flag::Geometry});
    editing::request_redraw();
}

void fuzzy_finder_close_dropdown(VXUI_State* state, VXUI_FuzzyFinder* f) {
    if (!f || !f->result_grid || !f->dropdown_enabled) return;
    VXUI_Grid* g = f->result_grid;
    if (state) {
        const VXUI_UIIndex gi = fuzzy_finder_result_grid_index(state, f);
        if (gi >= 0) {
            widget_overlay_close_modal(state, gi);
        } else {
            kind_set_flag(g->parent, Widget_Flag::Hidden, true);
            state->layout_cache.dirty = true;
        }
    } else {
        kind_set_flag(g->parent, Widget_Flag::Hidden, true);
    }
    g->toggle_selection_on_reclick = true;
    if (f->result_grid_focus_saved) {
        kind_set_flag(g->parent, Widget_Flag::Accepts_Focus, f->result_grid_had_focus);
        f->result_grid_focus_saved = false;
        f->result_grid_had_focus = false;
    }
    f->dropdown_open = false;
}

void fuzzy_finder_set_dropdown_enabled(VXUI_FuzzyFinder* f, bool on) {
    if (!f || f->dropdown_enabled == on) return;
    VXUI_Grid* g = f->result_grid;
    if (on) {
        f->dropdown_enabled = true;  // the hook and hiding below belong to dropdown mode
        fuzzy_finder_install_selection_hook(f);
        if (g) kind_set_flag(g->parent, Widget_Flag::Hidden, true);
    } else {
        fuzzy_finder_close_dropdown(f->state_ref, f);
        if (g && f->selection_hook_installed) {
            g->on_selection_change = f->prev_grid_selection_change;
            g->selection_callback_userdata = f->prev_grid_selection_userdata;
        }
        f->prev_grid_selection_change = nullptr;
        f->prev_grid_selection_userdata = nullptr;
        f->selection_hook_installed = false;
        if (g) kind_set_flag(g->parent, Widget_Flag::Hidden, false);
    }
    if (g) {
        editing::set_dirty(g->parent, {Dirty_Flag::Geometry});
        editing::request_redraw();
    }
    f->dropdown_enabled = on;
    if (VXUI_State* s = f->state_ref) {
        s->layout_cache.dirty = true;
        s->any_dirty = true;
    }
}

void fuzzy_finder_on_result_selected(std::string_view grid_name, int64_t row, int64_t column, void* userdata) {
    auto* f = static_cast<VXUI_FuzzyFinder*>(userdata);
    if (!f) return;
    if (f->prev_grid_selection_change)
        f->prev_grid_selection_change(grid_name, row, column, f->prev_grid_selection_userdata);
    if (f->grid_ctx) {
        const std::string path(ff_grid_path_at_row(f->grid_ctx, row));
        if (!path.empty()) {
            replace_query(f, path);
            if (f->on_select) f->on_select(path, f->callback_userdata);
        }
    }
    VXUI_State* state = f->state_ref;
    if (!state) return;
    if (f->dropdown_enabled && f->result_grid) fuzzy_finder_close_dropdown(state, f);
    if (f->widget_index >= 0 && finder_by_handle(state, f->widget_index) == f)
        vxui_request_focus(state, f->widget_index, false);
}

namespace {
void select_and_show(VXUI_Grid* g, int64_t row) {
    g->hot.selected_row = int32_t(row);
    grid_scroll_row_into_view(g, row);
    editing::set_dirty(g->parent, {Dirty_Flag::Geometry});
    editing::request_redraw();
}
}  // namespace

void fuzzy_finder_move_selection_page(VXUI_FuzzyFinder* f, int direction) {
    VXUI_Grid* g = f ? f->result_grid : nullptr;
    const int64_t n = model_rows(g);
    if (n <= 0) return;
    ensure_header_height(g);
    const float row_h = grid_get_row_height(g, 0);
    int64_t page = row_h > 0 ? int64_t((g->parent.box_model.computed_rect.h - std::max(0.0f, g->hot.header_height)) / row_h) : 1;
    page = std::max<int64_t>(page, 1);
    select_and_show(g, editing::clamp64(int64_t(g->hot.selected_row) + direction * page, 0, n - 1));
}

void fuzzy_finder_select_row(VXUI_FuzzyFinder* f, int64_t row) {
    VXUI_Grid* g = f ? f->result_grid : nullptr;
    const int64_t n = model_rows(g);
    if (n <= 0) return;
    select_and_show(g, editing::clamp64(row, 0, n - 1));
}
