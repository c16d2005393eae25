// PLACEHOLDER for the records of the fuzzy finder and the terminal view: the
// fields the widget tree sets at push or releases when it clears. Their own
// subsystems replace this file.
#pragma once

#include "vxui_widget_base.h"

struct VXUI_State;
struct VXUI_WidgetPool;

struct VXUI_FuzzyFinder_Widget_State {
    bool show_cursor;
    float blink_timer;
};

struct VXUI_FuzzyFinder {
    VXUI_WidgetBase parent;
    VXUI_FuzzyFinder_Widget_State widget_state;
    VXUI_State* state_ref;
};


struct VXUI_Push_Result;
VXUI_Push_Result vxui_pool_push_fuzzy_finder(VXUI_WidgetPool* pool, std::string_view name);
