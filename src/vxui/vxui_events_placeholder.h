// PLACEHOLDER for the application shell's event records, listener
// registration, event dispatch and focus requests: the least the input
// routers need. The shell's dispatcher and focus manager replace this file.
#pragma once

#include "vxui_widget_base.h"

#include <string_view>

struct VXUI_State;

// Bits of the modifier byte.
enum VXUI_Modifiers : uint8_t {
    VXUI_Mod_Shift = 1, VXUI_Mod_Ctrl = 2, VXUI_Mod_Alt = 4, VXUI_Mod_Gui = 8,
    VXUI_Mod_Caps_Lock = 16, VXUI_Mod_Num_Lock = 32,
};

// Pointer events; a wheel event carries its amounts in x and y.
struct VXUI_MouseEvent {
    VXUI_Event head;
    float x, y;                // layout coordinates
    float screen_x, screen_y;  // window coordinates as the caller gave them
    uint8_t button;
    uint8_t modifiers;
    uint8_t click_count;
};

struct VXUI_KeyEvent {
    VXUI_Event head;
    int32_t keycode;
    int32_t scancode;
    uint8_t modifiers;
    bool repeat;
};

// The text is borrowed for the duration of the dispatch.
struct VXUI_TextEvent {
    VXUI_Event head;
    std::string_view text;
};

struct VXUI_FocusEvent {
    VXUI_Event head;
    VXUI_UIIndex related_widget;
};

void vxui_add_event_listener(VXUI_WidgetBase* widget, VXUI_EventListener listener);

// Runs the listeners on the path from the root to the event's widget:
// capture listeners root first, then the target's own, then bubbling back up
// while nothing has handled the event. A negative target does nothing.
void vxui_dispatch_event(VXUI_State* state, VXUI_Event* event);

// Moves the keyboard focus to `widget` (FocusLost, then FocusGained). False
// for a negative index, a widget without record or without Accepts_Focus.
bool vxui_focus_request(VXUI_State* state, VXUI_UIIndex widget, bool from_keyboard);
