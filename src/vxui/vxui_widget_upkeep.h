// Time-driven upkeep of widgets, once per frame of the program's loop: each
// widget kind that needs it (a text input's caret blink, a grid's pending
// column resize, a treemap's timed reload) installs one procedure from its
// own library; the loop visits every handle of the state in handle order.
#pragma once

#include "vxui_types.h"

struct VXUI_State;

// `delta_time`: seconds since the previous frame.
using VXUI_Widget_Upkeep_Proc = void (*)(VXUI_State* state, VXUI_UIIndex handle, float delta_time);

// Replaces the kind's procedure; nullptr removes it.
void vxui_set_widget_upkeep(VXUI_WidgetKind kind, VXUI_Widget_Upkeep_Proc proc);

// Calls the installed procedure of every widget's kind; nothing for a null
// state or when no kind has one.
void vxui_widget_upkeep_run(VXUI_State* state, float delta_time);
