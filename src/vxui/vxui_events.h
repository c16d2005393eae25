// Widget events: the event records the input routers fill, the listener
// entries widgets carry, and dispatch along the handle path from the root to
// the target in capture, target and bubble phases.
#pragma once

#include "vxui_types.h"

#include <string_view>
#include <vector>

struct VXUI_State;
struct VXUI_WidgetBase;

enum class VXUI_EventType : int64_t {
    None = 0, MouseMove = 1, MouseDown = 2, MouseUp = 3, MouseEnter = 4, MouseLeave = 5,
    MouseWheel = 6, KeyDown = 7, KeyUp = 8, TextInput = 9, FocusGained = 10, FocusLost = 11,
    Click = 12, DoubleClick = 13, Change = 14, Submit = 15, Resize = 16, Close = 17,
};

// Bits of the 8-bit modifier set the event records carry.
enum VXUI_Modifiers : uint8_t {
    VXUI_Mod_Shift = 1, VXUI_Mod_Ctrl = 2, VXUI_Mod_Alt = 4, VXUI_Mod_Gui = 8,
    VXUI_Mod_Caps_Lock = 16, VXUI_Mod_Num_Lock = 32,
};

// The head of every event record; a listener reads the rest by `type`.
struct VXUI_Event {
    VXUI_EventType type = VXUI_EventType::None;
    VXUI_UIIndex widget = -1;  // target; negative = none
    double timestamp = 0;
    bool handled = false;           // a listener returned true
    bool stop_propagation = false;  // a capture listener returned true, or a listener said so
    bool prevent_default = false;   // for listeners; never read by the dispatcher
};

// The records below begin with the head; a listener gets a pointer to the
// head and reinterprets it by `type`.

// MouseMove..MouseWheel, Click, DoubleClick. For MouseWheel, x and y carry
// the wheel amounts.
struct VXUI_MouseEvent {
    VXUI_Event head;
    float x = 0, y = 0;                // UI coordinates
    float screen_x = 0, screen_y = 0;  // window coordinates
    uint8_t button = 0;                // SDL button 1-5, else 0
    uint8_t modifiers = 0;             // VXUI_Modifiers bits
    uint8_t click_count = 0;
};

struct VXUI_KeyEvent {
    VXUI_Event head;
    int32_t keycode = 0;
    int32_t scancode = 0;
    uint8_t modifiers = 0;
    bool repeat = false;
};

// The text is borrowed for the dispatch; a listener that keeps it copies it.
struct VXUI_TextEvent {
    VXUI_Event head;
    std::string_view text;
};

// FocusLost: the widget gaining focus; FocusGained: the one that lost it
// (-1 when nothing had focus).
struct VXUI_FocusEvent {
    VXUI_Event head;
    VXUI_UIIndex related_widget = -1;
};

// True when the listener handled the event.
using VXUI_EventHandler = bool (*)(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

struct VXUI_EventListener {
    VXUI_EventType event_type = VXUI_EventType::None;
    VXUI_EventHandler handler = nullptr;  // nil entries are skipped
    void* userdata = nullptr;
    bool capture = false;  // capture phase; otherwise target and bubble phases
    bool enabled = true;
};

// Created with the state; every dispatch is immediate, so nothing fills it.
struct VXUI_EventQueue {
    std::vector<VXUI_Event*> events;
};

void vxui_event_queue_init(VXUI_EventQueue* queue);

// Appends the listener to the widget's list; listeners of one widget run in
// the order they were added.
void vxui_add_event_listener(VXUI_WidgetBase* widget, VXUI_EventListener listener);

// The handle indices from `widget` up to the root; the first is `widget`.
// Stops the program ("Handle index out of bounds") for an index outside the
// handle array.
std::vector<VXUI_UIIndex> vxui_get_widget_path(VXUI_State* state, VXUI_UIIndex widget);

// Runs the listeners for the event's target; the outcome is left in
// `handled` and `stop_propagation`. A negative target returns at once.
void vxui_dispatch_event(VXUI_State* state, VXUI_Event* event);

// Points the pointer at the widget's centre and sends it a wheel event; false
// for an index outside the handle array.
bool vxui_scroll_at_widget(VXUI_State* state, VXUI_UIIndex widget, float dx, float dy);
