// The part of the application record the widget tree reads and writes:
// redraw requests, the view scale and pan that the zoom gestures change, the
// swapchain size, the UI state on screen and the file-drop callback.
//
// The application record itself (VX_App) is the renderer's and begins with
// this part, so the tree reaches the one record without depending on the
// renderer: vx_app_current() hands out this view of it.
#pragma once

#include <cstdint>
#include <string_view>

struct VXUI_State;

struct VX_App_View {
    bool scene_dirty = false;
    bool render_requested = false;
    // View and input.
    float ui_scale = 1.0f;
    float pan_x = 0.0f;
    float pan_y = 0.0f;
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

// The process-wide running application while a frame loop runs; nullptr
// until a program registers one (and after it unregisters).
VX_App_View* vx_app_current();
void vx_app_set_current(VX_App_View* app);
