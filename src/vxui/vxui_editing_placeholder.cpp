// PLACEHOLDER: see vxui_editing_placeholder.h.
#include "vxui_pool.h"
#include "vxui_state.h"

void vxui_register_context_menu(VXUI_State* state, VXUI_UIIndex widget, std::string_view menu_name) {
    state->context_menus[widget] = vxui_state_store_string(state, menu_name);
}

bool vxui_show_context_menu(VXUI_State* state, std::string_view menu_name, float x, float y) {
    auto it = state->menu_definitions.find(std::string(menu_name));
    if (it == state->menu_definitions.end()) return false;
    VXUI_Array<VXUI_Menu>& menus = state->widgets.pool.menus;
    if (state->active_menu >= 0 && state->active_menu < menus.size()) {
        VXUI_WidgetBase& old = menus[state->active_menu].parent;
        old.flags |= static_cast<uint8_t>(vxui_bit(Widget_Flag::Hidden));
        menus[state->active_menu].is_visible = false;
        old.dirty_flags |= static_cast<uint8_t>(vxui_bit(Dirty_Flag::Geometry));
        if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
    }
    vxui_bounds_check(it->second, menus.size());
    VXUI_WidgetBase& menu = menus[it->second].parent;
    menu.box_model.computed_rect.x = x;
    menu.box_model.computed_rect.y = y;
    menu.flags &= static_cast<uint8_t>(~vxui_bit(Widget_Flag::Hidden));
    menus[it->second].is_visible = true;
    menus[it->second].anchor_x = x;
    menus[it->second].anchor_y = y;
    menu.dirty_flags |= static_cast<uint8_t>(vxui_bit(Dirty_Flag::Geometry));
    state->active_menu = it->second;
    return true;
}

void textinput_update_layout_cache(VXUI_TextInput*, Widget_Geometry_Context*, float, float, float) {}

VXUI_Push_Result vxui_pool_push_fuzzy_finder(VXUI_WidgetPool* pool, std::string_view name) {
    VXUI_FuzzyFinder r{};
    r.parent.kind = VXUI_WidgetKind::FuzzyFinder;
    r.parent.name = name;
    return vxui_pool_append_record(pool->fuzzy_finders, std::move(r));
}
