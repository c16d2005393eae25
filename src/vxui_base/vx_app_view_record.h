// The part of the application record the widget tree and the text layer
// read and write: redraw requests, the view scale and pan that the zoom
// gestures change, the swapchain size, the UI state on screen, the
// file-drop callback and the font texture map text is built from.
//
// The application record itself (VX_App) is the renderer's and begins with
// this part, so the tree and the text layer reach the one record without
// depending on the renderer. It lives below both so that the text
// procedures can take the application as well.
#pragma once

#include <cstdint>
#include <string_view>

struct VXUI_State;
struct Font_Texture_Map;

struct VX_App_View {
    bool scene_dirty = false;
    bool render_requested = false;
    // Set during the render step by a widget that left work for the next
    // one (a terminal whose rows did not all fit the step's time): the frame
    // ends with the scene still dirty instead of forgetting the request.
    bool rebuild_next_frame = false;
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
    // The faces' records with their textures; owned by the renderer, nil
    // until the fonts are started. Text runs take their fallback sets here.
    Font_Texture_Map* font_textures = nullptr;
};
