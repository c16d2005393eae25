// Modal overlays: ordinary widgets of the tree shown above everything else.
// Showing can move the widget to another parent, raises its render layer,
// makes it visible, registers it for hit testing at once and, when modal,
// pushes it on a stack whose top limits where input goes. Closing undoes it.
#pragma once

#include "vxui_widget_base.h"

#include <vector>

struct VXUI_State;

struct Widget_Overlay_Entry {
    VXUI_UIIndex widget_index = -1;
    VXUI_HandleId prev_parent = -1;
    VXUI_UIIndex prev_focus = -1;
    bool removed_from_parent = false;
    bool attached_to_parent = false;
    bool dismiss_on_click_outside = false;
    bool restore_focus = false;
};

// Called for a shown non-modal overlay when a press outside it leaves the
// focus where it was: on empty space, or on a widget that takes no focus.
// `hit` is the widget under the press (-1 for none), so an owner can let
// presses on itself pass; it closes the overlay its own way. A press that
// moves the focus is left to the owner's focus listeners.
using Widget_Overlay_Outside_Press = void (*)(VXUI_State* state, VXUI_UIIndex overlay, VXUI_UIIndex hit,
                                              void* userdata);

// A shown non-modal overlay that its closing has something to undo for, or
// that hears of presses that keep the focus. One moved out of its parent keeps
// its place among the parent's children, so the others never move and it
// goes back where it was.
struct Widget_Overlay_Passive {
    VXUI_UIIndex widget_index = -1;
    bool moved = false;
    VXUI_HandleId prev_parent = -1;
    bool removed_from_parent = false;
    size_t child_position = 0;
    bool attached_to_parent = false;
    Widget_Overlay_Outside_Press on_outside_press = nullptr;
    void* userdata = nullptr;
};

struct Widget_Overlay_State {
    std::vector<Widget_Overlay_Entry> modal_stack;  // last = top
    std::vector<Widget_Overlay_Passive> passive;    // shown non-modal overlays with a move or a press procedure
};

struct Widget_Overlay_Options {
    bool attach_to_parent = false;
    VXUI_Render_Layer render_layer = VXUI_Render_Layer::Modal;
    bool modal = false;
    bool dismiss_on_click_outside = false;
    bool take_focus = false;
    bool restore_focus = false;
    // Non-modal overlays only.
    Widget_Overlay_Outside_Press on_outside_press = nullptr;
    void* outside_press_userdata = nullptr;
};

// An optional new parent for the overlay widget.
struct Widget_Overlay_Move_Target {
    bool present = false;
    VXUI_HandleId parent = -1;
};

void widget_overlay_state_init(Widget_Overlay_State* s);
void widget_overlay_state_destroy(Widget_Overlay_State* s);

// False for a negative index or a widget without record; an index past the
// tree stops the program.
bool widget_overlay_show_modal(VXUI_State* state, VXUI_UIIndex widget, Widget_Overlay_Move_Target target,
                               const Widget_Overlay_Options& options);
// Hides the widget, unregisters it from the tiles and, when showing moved
// it, restores its parent (and, for a modal one, the focus).
void widget_overlay_close_modal(VXUI_State* state, VXUI_UIIndex widget);
// A press on `hit` (-1: none) left the focus where it was: tells every shown
// non-modal overlay that asked and does not hold `hit`.
void widget_overlay_outside_press(VXUI_State* state, VXUI_UIIndex hit);
// The top modal widget, after dropping stale entries (hidden or without
// record); -1 when none.
VXUI_UIIndex vxui_widget_overlay_top_modal(VXUI_State* state);

// The steps of showing, on their own.
void widget_overlay_push_modal(VXUI_State* state, const Widget_Overlay_Entry& entry);
// Removes `widget` from the old parent's child list (the last child takes its
// place); true when it was there.
bool widget_overlay_detach_from_parent(VXUI_State* state, VXUI_UIIndex widget, VXUI_HandleId parent);
// Appends `widget` to `parent`'s child list; true when the parent is valid.
bool widget_overlay_attach_to_parent(VXUI_State* state, VXUI_UIIndex widget, VXUI_HandleId parent);
// Removes the entry at `position`, keeping the order of the others.
Widget_Overlay_Entry widget_overlay_remove_modal_entry(Widget_Overlay_State* s, size_t position);

// True when `ancestor` is `widget` or one of its ancestors.
bool vxui_widget_is_inside(VXUI_State* state, VXUI_UIIndex widget, VXUI_UIIndex ancestor);
