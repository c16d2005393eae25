// PLACEHOLDER for the widget inspector's per-state record. The diagnostics
// subsystem replaces this file.
#pragma once

#include "vxui_types.h"

struct VXUI_Introspection {
    bool enabled = false;
    VXUI_UIIndex selected_widget = 0;
    VXUI_UIIndex hover_widget = 0;
    bool show_box_model = false;
    bool show_widget_tree = false;
    bool show_state_info = false;
    float window_x = 0, window_y = 0;
};
