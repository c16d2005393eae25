// PLACEHOLDER for the application shell's event, focus and application
// records: only what the widget tree needs to hold them. The shell replaces
// this file with its own definitions.
#pragma once

#include "vxui_types.h"

#include <string>
#include <vector>

struct VXUI_WidgetBase;

enum class VXUI_EventType : int64_t {
    None = 0, MouseMove = 1, MouseDown = 2, MouseUp = 3, MouseEnter = 4, MouseLeave = 5,
    MouseWheel = 6, KeyDown = 7, KeyUp = 8, TextInput = 9, FocusGained = 10, FocusLost = 11,
    Click = 12, DoubleClick = 13, Change = 14, Submit = 15, Resize = 16, Close = 17,
};

struct VXUI_Event {
    VXUI_EventType type = VXUI_EventType::None;
    VXUI_UIIndex widget = -1;
    double timestamp = 0;
    bool handled = false;
    bool stop_propagation = false;
    bool prevent_default = false;
};

using VXUI_EventHandler = bool (*)(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

struct VXUI_EventListener {
    VXUI_EventType event_type;
    VXUI_EventHandler handler;
    void* userdata;
    bool capture;
    bool enabled;
};

struct VXUI_EventQueue {
    std::vector<VXUI_Event*> events;
};

struct VXUI_FocusManager {
    VXUI_UIIndex focused_widget = -1;
    std::vector<VXUI_UIIndex> focus_chain;
    std::vector<VXUI_UIIndex> focus_scope_stack;
    bool focus_from_keyboard = false;
};

void vxui_focus_manager_init(VXUI_FocusManager* fm);
void vxui_event_queue_init(VXUI_EventQueue* queue);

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
};

// The process-wide running application; nullptr until a program registers one.
VX_App* vx_app_current();
void vx_app_set_current(VX_App* app);

// The project root (VX_ROOT, else empty), looked up once per process.
const std::string& find_project_root();
