/*
 * Forwards calls to a process-wide table of function pointers, which starts out empty and is
 * replaced as a whole by the setter. The forwarding functions test their pointer first, so an
 * unset hook does nothing or answers false. Menu registration and the open-menu test work on the
 * state directly and need no hook.
 */
#include "vxui_editing_hooks.h"

#include "vxui_state.h"

namespace {

VXUI_Editing_Hooks g_hooks;

}  // namespace

void vxui_editing_hooks_set(const VXUI_Editing_Hooks& hooks) { g_hooks = hooks; }

const VXUI_Editing_Hooks& vxui_editing_hooks() { return g_hooks; }

void vxui_register_context_menu(VXUI_State* state, VXUI_UIIndex widget, std::string_view menu_name) {
    if (!state) return;
    // The name is copied into the map, so the caller's view need not outlive the call.
    state->context_menus[widget] = std::string(menu_name);
}

bool vxui_show_context_menu(VXUI_State* state, std::string_view menu_name, float x, float y) {
    return state && g_hooks.show_context_menu && g_hooks.show_context_menu(state, menu_name, x, y);
}

bool vxui_menu_is_open(VXUI_State* state) {
    // The range check comes before the indexing below; a negative or outdated index counts as no
    // open menu.
    if (!state || state->active_menu < 0 || state->active_menu >= state->widgets.pool.menus.size()) return false;
    return state->widgets.pool.menus[state->active_menu].is_visible;
}

void textinput_update_layout_cache(VXUI_TextInput* input, Widget_Geometry_Context* ctx, float font_size,
                                   float offset_x, float baseline) {
    if (g_hooks.textinput_update_layout_cache) g_hooks.textinput_update_layout_cache(input, ctx, font_size, offset_x, baseline);
}

void vxui_submit_caret_overlays(VXUI_State* state, VXUI_Text_Debug debug) {
    if (state && g_hooks.submit_caret_overlays) g_hooks.submit_caret_overlays(state, debug);
}
