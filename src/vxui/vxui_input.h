// Input routing: turns one pointer, wheel, key or text event in layout
// coordinates into widget events. Decides the target (hit test, hovered,
// pressed or focused widget), keeps hover, press and focus bookkeeping,
// synthesises enter, leave, click and double click, honours the topmost
// modal overlay, opens context menus on right-click and keeps the mouse
// cursor in step with what the widgets ask for.
#pragma once

#include "vxui_widget_base.h"

#include <string_view>

struct VXUI_State;

void vxui_handle_mouse_move(VXUI_State* state, uint8_t modifiers, float x, float y, float window_x, float window_y);
void vxui_handle_mouse_down(VXUI_State* state, uint8_t button, uint8_t clicks, uint8_t modifiers, float x, float y,
                            float window_x, float window_y);
void vxui_handle_mouse_up(VXUI_State* state, uint8_t button, uint8_t modifiers, float x, float y, float window_x,
                          float window_y);
void vxui_handle_mouse_wheel(VXUI_State* state, uint8_t modifiers, float wheel_x, float wheel_y);
void vxui_handle_key_down(VXUI_State* state, int32_t keycode, int32_t scancode, uint8_t modifiers, bool repeat);
void vxui_handle_key_up(VXUI_State* state, int32_t keycode, int32_t scancode, uint8_t modifiers);
// The text is not copied; it is valid during the dispatch only.
void vxui_handle_text_input(VXUI_State* state, std::string_view text);

// Hover bookkeeping: MouseLeave to the old hovered widget, MouseEnter to the
// new one.
void vxui_update_hover(VXUI_State* state, float x, float y);
