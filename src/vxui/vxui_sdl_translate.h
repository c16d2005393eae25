// SDL event translation: one window-system input event becomes widget input
// for one UI state. Pointer positions go through the state's coordinate
// transform; then, in a fixed order, the open column filter dropdown, the
// open menu, the focus chain (Tab) or the input routers get the event.
#pragma once

#include <cstdint>

union SDL_Event;
struct VXUI_State;
struct VXUI_Menu;

// The 16-bit SDL modifier state as VXUI_Modifiers bits: either Shift, Ctrl,
// Alt or GUI key, Caps Lock and Num Lock; other SDL bits are dropped.
uint8_t vxui_map_modifiers(uint16_t sdl_mod);

// Key events use the modifiers they carry; pointer and wheel events the
// state SDL reports now. Event types other than key, text, pointer and wheel
// are ignored. A null state is ignored.
void vxui_process_sdl_event(VXUI_State* state, const SDL_Event* event);

// ---- Hooks of the libraries above the widget tree ------------------------------
// Menus are activated by the editing widgets' library and the column filter
// dropdown is driven by the grid's; each installs its procedures here. Until
// then an item activation does nothing and an open dropdown swallows what
// it would be given (it is never open without the grid library).

using VXUI_Menu_Activate_Proc = void (*)(VXUI_State* state, VXUI_Menu* menu, int64_t item);
void vxui_set_menu_activate_proc(VXUI_Menu_Activate_Proc proc);

struct VXUI_Filter_Dropdown_Input {
    // True when the dropdown took the key; false lets it continue.
    bool (*key_down)(VXUI_State* state, const SDL_Event* event) = nullptr;
    void (*text_input)(VXUI_State* state, const char* text) = nullptr;
    // UI coordinates.
    void (*mouse_down)(VXUI_State* state, const SDL_Event* event, float x, float y) = nullptr;
    void (*mouse_up)(VXUI_State* state, const SDL_Event* event, float x, float y) = nullptr;
};
void vxui_set_filter_dropdown_input(const VXUI_Filter_Dropdown_Input& input);
