// The widget inspector's per-state record: whether it is on, the widget
// under the pointer, the three section switches and the window's placement.
// Its window is built each frame by the renderer (frame_inspector.h) in
// the immediate-mode UI context kept here.
#pragma once

#include "imui.h"
#include "vxui_types.h"

struct VXUI_Introspection {
    bool enabled = false;
    imui::Context mu_ctx;
    VXUI_UIIndex selected_widget = -1;
    VXUI_UIIndex hover_widget = -1;  // handle index under the pointer, -1 for none
    bool show_box_model = true;
    bool show_widget_tree = true;
    bool show_state_info = true;
    int32_t window_x = 0, window_y = 0;
};
