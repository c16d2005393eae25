// Creating, clearing and destroying a UI state.
#include "vxui_state.h"

#include "vxui_class_registry.h"
#include "vxui_fatal.h"
#include "vxui_widget_registry.h"

#include <new>

namespace {

template <class T>
void release_vector(std::vector<T>& v) {
    // Swapping with an empty temporary gives the memory back; clear() would drop the elements but
    // keep the capacity.
    std::vector<T>().swap(v);
}

// Arrays that records of some kinds own.
void clear_widget_dynamic_arrays(VXUI_WidgetPool* pool) {
    // These loops must run while the pool arrays still hold their records, since the vectors are
    // reached only through them.
    for (VXUI_TextInput& r : pool->textinputs) release_vector(r.layout_caret_positions);
    for (VXUI_ComboBox& r : pool->comboboxes) release_vector(r.items);
    for (VXUI_TextArea& r : pool->textareas) {
        release_vector(r.layout_lines);
        release_vector(r.layout_caret_positions);
    }
    for (VXUI_TabView& r : pool->tabviews) {
        release_vector(r.tab_button_indices);
        release_vector(r.tab_content_ranges);
    }
    for (VXUI_Menu& r : pool->menus) release_vector(r.items);
}

// Works for any record type whose common part is a member named parent, which is what lets one
// generic lambda serve every array.
template <class T>
void free_bases(VXUI_Array<T>& array) {
    for (T& r : array) {
        release_vector(r.parent.classes);
        release_vector(r.parent.event_listeners);
    }
}

// The single list of the pool's arrays. Freeing the common parts, emptying and final release all
// go through it, so a new kind's array must be added here or those three steps pass it by. Spacers
// need no entry, as their records sit in panels.
template <class F>
void for_each_array(VXUI_WidgetPool* p, F&& f) {
    f(p->buttons), f(p->labels), f(p->windows), f(p->bares), f(p->hboxes), f(p->vboxes), f(p->scrollviews);
    f(p->panels), f(p->cards), f(p->comboboxes), f(p->checkboxes), f(p->radiobuttons), f(p->toggleswitches);
    f(p->progressbars), f(p->textinputs), f(p->textareas), f(p->sliders), f(p->grids), f(p->images);
    f(p->tabviews), f(p->treemaps), f(p->jaggedtreeviews), f(p->flamegraphs), f(p->menus), f(p->menuitems);
    f(p->diffs), f(p->diffsplits), f(p->markdowns), f(p->graph_views), f(p->charts), f(p->map_views);
    f(p->fuzzy_finders), f(p->terminals);
}

// Runs each kind's destroy step over its records and marks them Destroyed.
// Spacer records are visited once, under Panel, whose array holds them.
void destroy_pass(VXUI_State* state) {
    Widget_Lifecycle_Manager& mgr = state->lifecycle_mgr;
    for (int k = 0; k < VXUI_WIDGET_KIND_COUNT; ++k) {
        auto kind = static_cast<VXUI_WidgetKind>(k);
        if (kind == VXUI_WidgetKind::Spacer) continue;
        const Widget_Type_Info* info = widget_type_info(kind);
        // Checked before pool_offset is used, because an unregistered kind has no offset to rely
        // on.
        if (info->element_size < 1) vxui_assert_fail("Widget type not registered");
        // pool_offset is the byte distance from the start of the pool to this kind's array.
        // Viewing the array as its plain header gives the length without knowing the record type.
        const auto* array = reinterpret_cast<const VXUI_Array_Header*>(
            reinterpret_cast<unsigned char*>(&state->widgets.pool) + info->pool_offset);
        for (int64_t i = 0; i < array->len; ++i) {
            auto index = static_cast<VXUI_UIIndex>(i);
            VXUI_WidgetBase* base = vxui_dispatch_pool_get(mgr.pool, kind, index);
            // Skipping finished records keeps cleanup_count at one per record, even if the pass
            // meets a record that was destroyed earlier.
            if (base->lifecycle_state == Widget_Lifecycle_State::Destroyed) continue;
            if (info->destroy) {
                info->destroy(mgr.pool, index);
                // Looked up again because the destroy step was given the whole pool, so the
                // earlier pointer is not relied on across the call.
                base = vxui_dispatch_pool_get(mgr.pool, kind, index);
            }
            // A destroy step may have set the state itself; the transition is then not counted
            // again. Otherwise a record with 3 transitions leaves with 4.
            if (base->lifecycle_state != Widget_Lifecycle_State::Destroyed) {
                base->lifecycle_state = Widget_Lifecycle_State::Destroyed;
                base->state_transitions += 1;
                base->last_state_change_tick = mgr.current_tick;
            }
            base->cleanup_called = true;
            mgr.cleanup_count += 1;
        }
    }
}

// Every widget index the state holds names a widget of the tree being
// cleared; left alone, the next mouse move or dropdown close would reach a
// different widget or a handle that no longer exists.
void reset_widget_indices(VXUI_State* state) {
    state->hovered_widget = -1;
    state->active_widget = -1;
    state->focus_manager.focused_widget = -1;
    state->focus_manager.focus_chain.clear();
    state->focus_manager.focus_scope_stack.clear();
    state->active_menu = -1;
    state->dropdown_grid_index = -1;
    state->dropdown_combobox_index = -1;
    state->active_filter_grid = -1;
    state->introspection.selected_widget = -1;
    state->introspection.hover_widget = -1;
}

}  // namespace

VXUI_State* vxui_init() {
    auto* state = new (std::nothrow) VXUI_State();
    if (!state) vxui_panic("VXUI state allocation failed");
    if (!vxui_string_arena_init(&state->string_arena)) {
        vxui_panic("VXUI string arena initialization failed");
    }
    state->custom_widget_templates.clear();
    // Layout space grows with the tree; an empty window reserves none.
    vxui_state_init_subsystems(state, 0);
    // The manager points at the pool inside this same state, so a state must stay at its address
    // and not be copied or moved as a value.
    state->lifecycle_mgr = {&state->widgets.pool, nullptr, 0, 0, 0};
    return state;
}

// Brings the handler tables, indices and subsystems to their starting values. It releases nothing
// explicitly, and expects the string arena to be set up separately, as vxui_init does before
// calling it.
void vxui_state_init_subsystems(VXUI_State* state, int initial_widget_capacity) {
    vxui_class_registry_init();

    // Each handler list is emptied together with its userdata list, so neither keeps entries the
    // other lacks.
    state->button_handlers.clear();
    state->button_handler_userdata.clear();
    state->checkbox_handlers.clear();
    state->checkbox_handler_userdata.clear();
    state->radiobutton_handlers.clear();
    state->radiobutton_handler_userdata.clear();
    state->toggleswitch_handlers.clear();
    state->toggleswitch_handler_userdata.clear();
    state->slider_handlers.clear();
    state->slider_handler_userdata.clear();
    state->menu_definitions.clear();
    state->menu_handlers.clear();
    state->context_menus.clear();

    vxui_focus_manager_init(&state->focus_manager);
    vxui_event_queue_init(&state->event_queue);

    state->active_menu = -1;
    state->dropdown_grid_index = -1;
    state->dropdown_combobox_index = -1;
    state->active_filter_grid = -1;
    state->hovered_widget = -1;
    state->active_widget = -1;
    state->cursor_request = VXUI_Cursor_Type::Arrow;
    state->cursor_applied = VXUI_Cursor_Type::Arrow;

    state->introspection.show_box_model = true;
    state->introspection.show_widget_tree = true;
    state->introspection.show_state_info = true;
    state->introspection.enabled = false;

    vxui_layout_cache_init(&state->layout_cache, initial_widget_capacity);
    tile_registry_init(&state->tile_registry, 512.0f);
    // A document's windows are states of their own and most are never
    // drawn: geometry space is taken when a frame writes some.
    geometry_store_init_on_demand(&state->geometry_store);
    state->geometry_store_active = true;
    state->any_dirty = true;

    state->time_source = {Time_Mode::Production, 0, 60.0f, 0};

    overlay_state_init(&state->overlay_state);
    widget_overlay_state_init(&state->widget_overlay_state);
}

// Empties the tree but keeps the state itself for further use; null is ignored. The order matters:
// vectors owned by records go first, then the held indices, then the destroy steps, and the
// handles and arrays last, because the earlier steps still walk them. A kind's destroy step
// therefore finds its classes, listeners and item vectors already empty.
void vxui_clear_widgets(VXUI_State* state) {
    if (!state) return;
    VXUI_WidgetPool* pool = &state->widgets.pool;

    state->layout_cache.dirty = true;
    clear_widget_dynamic_arrays(pool);
    for_each_array(pool, [](auto& array) { free_bases(array); });

    state->context_menus.clear();
    state->menu_definitions.clear();
    // An open dropdown list's model goes with the list grid; close it while
    // the indices still name this tree's widgets.
    grid_cell_dropdown_close(state);
    reset_widget_indices(state);

    // destroy_pass takes array lengths from the state's pool but fetches records through the
    // manager's pointer, so both must name the same pool.
    state->lifecycle_mgr.pool = pool;
    destroy_pass(state);
    // After the kinds' destroy slots, which release what only they can
    // reach (the Markdown kind's image textures live with the renderer).
    for (VXUI_Markdown& r : pool->markdowns) vxui_markdown_release_owned(&r);

    // The child lists are freed while the handles can still be walked; the handle array is emptied
    // just below.
    for (VXUI_Handle& h : state->widgets.handles) release_vector(h.child_indices);
    // Comes after the destroy steps, so they can still read stored text. Views returned by
    // vxui_state_store_string must not be used past this point.
    vxui_string_arena_reset(&state->string_arena);

    state->widgets.handles.clear();
    vxui_tree_mark_changed(&state->widgets);
    for_each_array(pool, [](auto& array) { array.clear(); });
    state->widget_names.clear();
    state->widget_overlay_state.modal_stack.clear();
    state->widget_overlay_state.passive.clear();
}

// Clearing comes first because the destroy steps need the records and the subsystems in place.
// Only then are array storage and each subsystem given up, with the string arena last before the
// state. Null is ignored.
void vxui_destroy(VXUI_State* state) {
    if (!state) return;
    vxui_clear_widgets(state);
    state->widgets.handles.release();
    for_each_array(&state->widgets.pool, [](auto& array) { array.release(); });
    release_vector(state->widget_names);
    release_vector(state->render_data);
    state->render_soa_arrays = Widget_Render_Arrays{};
    vxui_layout_cache_destroy(&state->layout_cache);
    tile_registry_destroy(&state->tile_registry);
    geometry_store_destroy(&state->geometry_store);
    overlay_state_destroy(&state->overlay_state);
    widget_overlay_state_destroy(&state->widget_overlay_state);
    vxui_string_arena_destroy(&state->string_arena);
    // Pairs with the new in vxui_init, so only a state made there may be passed in, and the
    // caller's pointer is dead afterwards.
    delete state;
}

// The result refers to the arena's copy, so the caller's buffer may go away. It lasts until the
// state is next cleared or destroyed.
std::string_view vxui_state_store_string(VXUI_State* state, std::string_view text) {
    return vxui_string_arena_copy(&state->string_arena, text);
}
