// Where the widget tree reaches the editing widgets' library, which lives
// above it: context menus (shown by input routing and menu buttons), the
// open menu's claim on pointer and keys, the text input's caret cache (read
// by its geometry) and the caret overlays of each render pass. The library
// installs the hooks once at start-up; until then every call answers as if
// no menu existed and draws no caret.
#pragma once

#include "vxui_types.h"

#include <string_view>

struct VXUI_State;
struct VXUI_TextInput;
struct Widget_Geometry_Context;

// The text debug overlays of the running application.
struct VXUI_Text_Debug {
    bool caret_markers = false;
    bool line_breaks = false;
};

struct VXUI_Editing_Hooks {
    bool (*show_context_menu)(VXUI_State* state, std::string_view menu_name, float x, float y) = nullptr;
    // Open-menu rules; each answers true when it consumed the event.
    bool (*menu_key_down)(VXUI_State* state, int32_t keycode) = nullptr;
    bool (*menu_mouse_motion)(VXUI_State* state, float x, float y) = nullptr;
    bool (*menu_mouse_down)(VXUI_State* state, uint8_t button, float x, float y) = nullptr;
    bool (*menu_mouse_up)(VXUI_State* state, uint8_t button, float x, float y) = nullptr;
    void (*textinput_update_layout_cache)(VXUI_TextInput* input, Widget_Geometry_Context* ctx, float font_size,
                                          float offset_x, float baseline) = nullptr;
    void (*submit_caret_overlays)(VXUI_State* state, VXUI_Text_Debug debug) = nullptr;
};

void vxui_editing_hooks_set(const VXUI_Editing_Hooks& hooks);
const VXUI_Editing_Hooks& vxui_editing_hooks();

// Remembers `menu_name` as the context menu of the widget, replacing an
// earlier one.
void vxui_register_context_menu(VXUI_State* state, VXUI_UIIndex widget, std::string_view menu_name);
// Opens the named menu at (x, y); false, and nothing done, for a name without
// a menu.
bool vxui_show_context_menu(VXUI_State* state, std::string_view menu_name, float x, float y);
// True when a visible menu is open in the state.
bool vxui_menu_is_open(VXUI_State* state);
void textinput_update_layout_cache(VXUI_TextInput* input, Widget_Geometry_Context* ctx, float font_size,
                                   float offset_x, float baseline);
// Appends this frame's caret overlays of the focused text widgets, with the
// debug markers that are switched on.
void vxui_submit_caret_overlays(VXUI_State* state, VXUI_Text_Debug debug = {});
