// Handle creation and linking, access by handle and by name, the tree dump,
// and the dropdown bookkeeping.
#include "vxui_fatal.h"
#include "vxui_state.h"
#include "vxui_widget_creators.h"
#include "vxui_widget_registry.h"

#include <cstdio>

// The new id is the array's size before the push: with three handles present the next one gets 3.
// A child list passed in is dropped, because children enter it as they are linked. Neither the
// parent nor the widget's record knows the handle yet, so vxui_tree_link_handle has to follow.
VXUI_HandleId vxui_tree_push_handle(VXUI_Tree* tree, VXUI_Handle handle) {
    int64_t index = tree->handles.size();
    handle.child_indices.clear();
    tree->handles.push(std::move(handle));
    vxui_tree_mark_changed(tree);
    vxui_bounds_check(index, tree->handles.size());
    return static_cast<VXUI_HandleId>(index);
}

// Writes both directions of the link: the parent's child list gets this id, and the pool record
// gets its handle_id. Call it once per handle, since a second call would list the child twice. A
// negative parent_index leaves the widget as a root.
void vxui_tree_link_handle(VXUI_Tree* tree, VXUI_HandleId index) {
    vxui_bounds_check(index, tree->handles.size());
    VXUI_Handle& h = tree->handles[index];
    vxui_tree_mark_changed(tree);
    if (h.parent_index >= 0) {
        vxui_bounds_check(h.parent_index, tree->handles.size());
        VXUI_Handle& parent = tree->handles[h.parent_index];
        parent.child_indices.push_back(index);
        // A menu also keeps its items by pool index, not by handle id, so both sides use
        // concrete_object_index here.
        if (parent.kind == VXUI_WidgetKind::Menu && h.kind == VXUI_WidgetKind::MenuItem) {
            vxui_bounds_check(parent.concrete_object_index, tree->pool.menus.size());
            tree->pool.menus[parent.concrete_object_index].items.push_back(h.concrete_object_index);
        }
    }
    VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree->pool, h.kind, h.concrete_object_index);
    base->handle_id = index;
    vxui_record_common_reset(base);
}

// The record is created first because the handle needs its pool index, and the handle is pushed
// before it is linked because linking looks it up by id. If the creator fails, -1 is returned
// before the tree has gained a handle. Pass a negative parent for a root.
VXUI_HandleId vxui_tree_add_widget(VXUI_State* state, VXUI_WidgetKind kind, std::string_view name,
                                   VXUI_HandleId parent) {
    unsigned k = static_cast<unsigned>(kind);
    vxui_bounds_check(k, VXUI_WIDGET_KIND_COUNT);
    VXUI_Push_Result r = vxui_widget_creators[k](name, &state->widgets.pool, &state->menu_definitions);
    if (!r.ok) return -1;
    VXUI_HandleId h = vxui_tree_push_handle(&state->widgets, VXUI_Handle{kind, name, parent, {}, r.index});
    vxui_tree_link_handle(&state->widgets, h);
    return h;
}

// Stops the program on a bad index instead of returning null, so use it where the index must be
// valid. vxui_tree_get_widget_base is the tolerant counterpart.
VXUI_Handle* vxui_tree_get_handle_ptr(VXUI_Tree* tree, VXUI_HandleId index) {
    if (index < 0 || index >= tree->handles.size()) vxui_panic("Handle index out of bounds");
    return &tree->handles[index];
}

// The handle supplies the kind, which selects the pool array, and the position within it. An index
// outside the tree gives nullptr.
VXUI_WidgetBase* vxui_tree_get_widget_base(VXUI_State* state, VXUI_UIIndex index) {
    if (index < 0 || index >= state->widgets.handles.size()) return nullptr;
    const VXUI_Handle& h = state->widgets.handles[index];
    return vxui_dispatch_pool_get(&state->widgets.pool, h.kind, h.concrete_object_index);
}

// Scans in handle order and compares the name in the record, so among widgets with the same name
// the lowest index wins. An empty name matches the first unnamed widget.
VXUI_UIIndex vxui_find_widget_by_name(VXUI_State* state, std::string_view name) {
    if (!state) return -1;
    VXUI_Tree& tree = state->widgets;
    for (int64_t i = 0; i < tree.handles.size(); ++i) {
        const VXUI_Handle& h = tree.handles[i];
        const VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree.pool, h.kind, h.concrete_object_index);
        if (base->name == name) return static_cast<VXUI_UIIndex>(i);
    }
    return -1;
}

// Prints the widget before its children, two spaces per level, so a widget at depth 2 is indented
// by four. A bad index panics.
void vxui_debug_print_tree(VXUI_Tree* tree, VXUI_HandleId index, int depth) {
    VXUI_Handle* h = vxui_tree_get_handle_ptr(tree, index);
    const VXUI_WidgetBase* base = vxui_dispatch_pool_get(&tree->pool, h->kind, h->concrete_object_index);
    for (int i = 0; i < depth; ++i) std::fputs("  ", stdout);
    std::string_view name = h->name.empty() ? std::string_view("(unnamed)") : h->name;
    const VXUI_Rect& r = base->box_model.computed_rect;
    // The name is a view with no promised terminator, so its length is passed as the precision.
    std::printf("[%d] %s '%.*s' @ (%.0f,%.0f) %.0fx%.0f\n", index, vxui_widget_kind_name(h->kind),
                static_cast<int>(name.size()), name.data(), r.x, r.y, r.w, r.h);
    // Children are read by position: printing never changes the tree, but the
    // handle array must not be held by reference across the recursion.
    for (size_t c = 0; c < tree->handles[index].child_indices.size(); ++c) {
        vxui_debug_print_tree(tree, tree->handles[index].child_indices[c], depth + 1);
    }
}

// The remembered index is only a hint and is checked on each call: it must lie in the tree, name a
// Grid, and that grid's filter dropdown must be open. If any test fails the index is reset to -1,
// so the next call returns at once with two null pointers.
VXUI_Active_Filter vxui_active_filter_grid(VXUI_State* state) {
    if (!state || state->active_filter_grid < 0) return {nullptr, nullptr};
    VXUI_Tree& tree = state->widgets;
    VXUI_UIIndex index = state->active_filter_grid;
    if (index < tree.handles.size()) {
        const VXUI_Handle& h = tree.handles[index];
        if (h.kind == VXUI_WidgetKind::Grid) {
            VXUI_Grid* grid = vxui_pool_get_grid_ptr(&tree.pool, h.concrete_object_index);
            if (grid->filter_state && grid->filter_state->dropdown.is_open) return {grid->filter_state, grid};
        }
    }
    state->active_filter_grid = -1;
    return {nullptr, nullptr};
}

// The destroy hook runs while the interface still exists, since it is reached through it. The
// interface must have been allocated with new; null is ignored.
void vxui_release_dropdown_interface(Grid_Interface* iface) {
    if (!iface) return;
    if (iface->destroy) iface->destroy(iface->userdata);
    delete iface;
}

void grid_cell_dropdown_close(VXUI_State* state) {
    if (state->dropdown_grid_index >= 0) {
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&state->widgets, state->dropdown_grid_index);
        vxui_bounds_check(h->concrete_object_index, state->widgets.pool.grids.size());
        VXUI_Grid& grid = state->widgets.pool.grids[h->concrete_object_index];
        widget_overlay_close_modal(state, state->dropdown_grid_index);
        grid.interface = nullptr;
    }
    // The pointer is cleared after the release so that a second close does not free the interface
    // again.
    if (state->dropdown_interface) {
        vxui_release_dropdown_interface(state->dropdown_interface);
        state->dropdown_interface = nullptr;
    }
    // Once the list is gone no grid may stay marked as its owner: a later
    // choice would otherwise go to whichever grid comes first in the pool.
    for (VXUI_Grid& g : state->widgets.pool.grids)
        if (g.cell_dropdown_state.active) g.cell_dropdown_state = Grid_Cell_Dropdown_State{};
}

// A grid's cell dropdown takes the longer path because its interface must be released too; other
// modals only need their overlay closed. The test for a negative index comes first because
// dropdown_grid_index is negative when no grid owns a dropdown, and -1 could match it.
void vxui_dismiss_modal(VXUI_State* state, VXUI_UIIndex modal) {
    if (!state || modal < 0) return;
    if (modal == state->dropdown_grid_index) vxui_close_active_dropdown(state);
    else widget_overlay_close_modal(state, modal);
}

void vxui_close_active_dropdown(VXUI_State* state) {
    if (!state) return;
    grid_cell_dropdown_close(state);
    if (state->dropdown_combobox_index >= 0) {
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&state->widgets, state->dropdown_combobox_index);
        // The pool index is meaningful only together with the kind, so the combobox array is
        // touched only for a ComboBox handle.
        if (h->kind == VXUI_WidgetKind::ComboBox) {
            VXUI_ComboBox* combo = vxui_pool_get_combobox_ptr(&state->widgets.pool, h->concrete_object_index);
            combo->is_expanded = false;
            combo->parent.dirty_flags |= static_cast<uint8_t>(vxui_bit(Dirty_Flag::Geometry));
            if (VX_App_View* app = vx_app_current()) {
                app->scene_dirty = true;
                app->render_requested = true;
            }
        }
    }
    state->dropdown_combobox_index = -1;
    // The host is told even if nothing was open.
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}
