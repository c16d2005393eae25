// PLACEHOLDER for the immediate overlay and the modal overlay stack: the
// records the state holds and closing a modal by its widget. The overlay
// Part replaces this file.
#pragma once

#include "vxui_types.h"

#include <vector>

struct VXUI_State;

struct Overlay_Fill_Item {
    float x, y, w, h;
    VXUI_Color color;
    float radius;
};

struct Overlay_State {
    std::vector<Overlay_Fill_Item> fills;
    std::vector<Overlay_Fill_Item> strokes;
    std::vector<Overlay_Fill_Item> texts;
    int32_t fill_alloc_index = -1;
    std::vector<int32_t> text_batches;
};

struct Widget_Overlay_Entry {
    VXUI_UIIndex widget = -1;
};

struct Widget_Overlay_State {
    std::vector<Widget_Overlay_Entry> modal_stack;
};

void overlay_state_init(Overlay_State* s);
void overlay_state_destroy(Overlay_State* s);
void widget_overlay_state_init(Widget_Overlay_State* s);
void widget_overlay_state_destroy(Widget_Overlay_State* s);

// Takes the widget (a handle index) off the modal stack.
void widget_overlay_close_modal(VXUI_State* state, VXUI_UIIndex widget);
