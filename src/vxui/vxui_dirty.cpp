// Marking and clearing dirty flags, and the zoom gestures.
#include "vxui_dirty.h"

#include "vxui_sdl_names.h"
#include "vxui_sdl_translate.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>

void vxui_mark_all_dirty(VXUI_State* state) {
    if (!state) return;
    // Both bits are ORed in below, so other flags already set on a widget survive.
    const uint8_t bits = static_cast<uint8_t>(vxui_bit(Dirty_Flag::Geometry) | vxui_bit(Dirty_Flag::Text));
    for (int64_t i = 0; i < state->widgets.handles.size(); ++i) {
        if (VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(i))) b->dirty_flags |= bits;
    }
}

void vxui_clear_all_dirty(VXUI_State* state) {
    if (!state) return;
    for (int64_t i = 0; i < state->widgets.handles.size(); ++i) {
        if (VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(i))) b->dirty_flags = 0;
    }
}

namespace {

constexpr float MIN_SCALE = 0.01f;
constexpr float MAX_SCALE = 20.0f;

// Stores the new scale in either case, but a change of at most 0.001 marks nothing for redrawing.
// A larger one dirties the scene and all widgets, since their geometry and text depend on the
// scale.
void apply_scale(VX_App_View* app, float s) {
    if (std::fabs(s - app->ui_scale) <= 0.001f) {
        app->ui_scale = s;
        return;
    }
    app->ui_scale = s;
    app->scene_dirty = true;
    vxui_mark_all_dirty(app->vxui_state);
}

}  // namespace

bool vxui_zoom_on_finger_motion(VX_App_View* app, const SDL_Event* event) {
    if (!app->pinch_active) return true;
    // SDL reports finger positions as fractions of the window, so they are scaled to swapchain
    // pixels before distances are taken.
    const float px = event->tfinger.x * static_cast<float>(app->swapchain_width);
    const float py = event->tfinger.y * static_cast<float>(app->swapchain_height);
    const int64_t id = vx_sdl_finger_id(*event);
    if (id == app->pinch_finger1_id) {
        app->pinch_finger1_x = px;
        app->pinch_finger1_y = py;
    } else if (id == app->pinch_finger2_id) {
        app->pinch_finger2_x = px;
        app->pinch_finger2_y = py;
    } else {
        return true;
    }
    // The negated comparison rejects NaN as well as zero and negative distances, which protects
    // the division below.
    if (app->pinch_finger1_id == 0 || app->pinch_finger2_id == 0 || !(app->pinch_initial_distance > 0)) return true;
    const float d = std::hypot(app->pinch_finger2_x - app->pinch_finger1_x, app->pinch_finger2_y - app->pinch_finger1_y);
    // Measured from the start of the pinch rather than from the last event, so errors do not add
    // up: 200 px grown to 300 px at initial scale 1.0 gives 1.5.
    const float s = std::clamp(d / app->pinch_initial_distance * app->pinch_initial_scale, MIN_SCALE, MAX_SCALE);
    if (std::fabs(s - app->ui_scale) > 0.001f) apply_scale(app, s);
    return true;
}

bool vxui_zoom_on_mouse_wheel(VX_App_View* app, const SDL_Event* event) {
    const bool ctrl = (SDL_GetModState() & SDL_KMOD_CTRL) != 0;
    const float wx = vx_sdl_wheel_x(*event), wy = vx_sdl_wheel_y(*event);
    if (ctrl) {
        // Small movements on both axes are swallowed without zooming, and are not passed on as
        // scrolling.
        if (std::fabs(wy) < 0.8f && std::fabs(wx) < 0.8f) return true;
        // Only the vertical amount counts: wy = 1 at scale 1.0 gives 1.1, while a purely sideways
        // turn leaves the scale as it is.
        apply_scale(app, std::clamp(app->ui_scale + wy * 0.1f, MIN_SCALE, MAX_SCALE));
        return true;
    }
    if (app->vxui_state) vxui_process_sdl_event(app->vxui_state, event);
    return true;
}
