// Showing the screens of the navigation stack: see the header.
#include "frame_navigation.h"

#include "frame_markup_load.h"
#include "geometry_buffer.h"
#include "render_frame.h"
#include "render_tree.h"
#include "sdl3.h"
#include "shared_atlases.h"
#include "vx_app.h"
#include "vxui_dirty.h"
#include "vxui_input.h"
#include "vxui_state.h"

// Converts window coordinates to pixels, then to UI units, and then takes off the pan. In a window
// 800 wide with 1600 pixels, a UI scale of 2 and a pan of 10, x = 100 becomes 100 * 2 / 2 - 10 =
// 90. The UI scale must not be zero.
void vxui_window_to_ui(void* userdata, float* x, float* y) {
    auto* app = static_cast<VX_App*>(userdata);
    if (app == nullptr) return;
    // The factors stay 1 without a window or while its size is zero.
    float sx = 1.0f, sy = 1.0f;
    if (SDL_Window* window = app->app.window) {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
        if (w > 0 && h > 0) {
            sx = float(pw) / float(w);
            sy = float(ph) / float(h);
        }
    }
    *x = *x * sx / app->ui_scale - app->pan_x;
    *y = *y * sy / app->ui_scale - app->pan_y;
}

// Gives back only the cached geometry; the state and its widgets stay usable.
void vx_app_release_state_geometry(VX_App* app, VXUI_State* state) {
    if (app == nullptr || state == nullptr) return;
    geometry_store_release_cached(&state->geometry_store, app);
}

// The navigation stack's release callback. Button targets are keyed by the state's address, so
// they are erased here lest a later state at that address inherit them. The current state is
// cleared too if it is the one going.
void vx_app_nav_release_state(void* userdata, VXUI_State* state) {
    auto* app = static_cast<VX_App*>(userdata);
    if (app == nullptr) return;
    vx_app_release_state_geometry(app, state);
    app->nav_button_targets.erase(state);
    if (app->vxui_state == state) app->vxui_state = nullptr;
}

// An empty stack leaves the application without a current state, and nothing more is done.
void vx_app_nav_activate_top(VX_App* app) {
    VXUI_State* state = vxui_nav_current(&app->nav_stack);
    app->vxui_state = state;
    if (state == nullptr) return;
    state->mark_scene_dirty = vx_app_mark_scene_dirty;
    state->scene_dirty_userdata = app;
    state->coord_transform = vxui_window_to_ui;
    state->coord_transform_userdata = app;
    if (app->scene) scene_manager_clear(app->scene, frame_scene_atlases(app));
    // The GPU geometry buffers hold whatever the previous screen uploaded:
    // this screen's geometry is written and uploaded whole.
    vxui_mark_all_dirty(state);
    Geometry_Store& store = state->geometry_store;
    geometry_buffer_mark_full_dirty(&store.fill_vertices);
    geometry_buffer_mark_full_dirty(&store.fill_indices);
    geometry_buffer_mark_full_dirty(&store.stroke_vertices);
    geometry_buffer_mark_full_dirty(&store.stroke_indices);
    geometry_buffer_mark_full_dirty(&store.text_vertices);
    geometry_buffer_mark_full_dirty(&store.text_indices);
    vxui_render_tree(app, state);
    app->scene_dirty = true;
    // The pointer may rest over a different widget now without having moved. Hover is updated
    // after the tree is rendered, so that it is tested against the new layout.
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    float x = float(mx), y = float(my);
    if (state->coord_transform) state->coord_transform(state->coord_transform_userdata, &x, &y);
    vxui_update_hover(state, x, y);
}

void vx_app_nav_button_clicked(std::string_view, void* userdata) {
    auto* target = static_cast<VXUI_Nav_Button_Target*>(userdata);
    if (target == nullptr || target->app == nullptr || !target->app->nav_enabled) return;
    VX_App* app = target->app;
    // Taken before activation replaces the current state. Its geometry is released only once the
    // push has succeeded, so a failed push leaves the shown screen untouched.
    VXUI_State* below = app->vxui_state;
    if (!vxui_nav_push(&app->nav_stack, target->target)) return;
    // The screen below keeps its state but not its cached geometry: the
    // screen pushed now writes over the same buffers and atlas space.
    vx_app_release_state_geometry(app, below);
    vx_app_nav_activate_top(app);
    // Must follow the activation, because it wires the buttons of whichever state is current.
    vxui_auto_register_nav_handlers(app);
}
