// PLACEHOLDER for the application shell's application record and project
// root: only what the widget tree needs. Events and focus are the widget
// tree's own (vxui_events.h, vxui_focus.h).
#pragma once

#include "vxui_types.h"

#include <string>
#include <string_view>
#include <vector>

#include "vxui_events.h"
#include "vxui_focus.h"

struct VXUI_State;

// The running application, as far as the widget tree asks it for a redraw
// and the zoom gestures read and change the view.
struct VX_App {
    bool scene_dirty = false;
    bool render_requested = false;
    // View and input.
    float ui_scale = 1.0f;
    bool pinch_active = false;
    int64_t pinch_finger1_id = 0, pinch_finger2_id = 0;
    float pinch_finger1_x = 0, pinch_finger1_y = 0, pinch_finger2_x = 0, pinch_finger2_y = 0;
    float pinch_initial_distance = 0, pinch_initial_scale = 0;
    // The swapchain extent in pixels.
    uint32_t swapchain_width = 0, swapchain_height = 0;
    VXUI_State* vxui_state = nullptr;
    // Called with a file dropped on the window.
    void (*on_drop_file_callback)(VXUI_State* state, std::string_view path) = nullptr;
};

// The process-wide running application; nullptr until a program registers one.
VX_App* vx_app_current();
void vx_app_set_current(VX_App* app);

// The project root (VX_ROOT, else empty), looked up once per process.
const std::string& find_project_root();
