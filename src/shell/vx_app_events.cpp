// The application event table: see the header.
#include "vx_app_events.h"

#include "vx_app_keys.h"
#include "vx_dev_app.h"
#include "vxui_dirty.h"
#include "vxui_grid_defaults.h"
#include "vxui_sdl_names.h"
#include "vxui_sdl_translate.h"

#include <cmath>

namespace {

// Routes SDL events to the application's handlers and keeps the state of a two-finger pinch.
// vxui_event_recorder_record ignores events until the application is initialized, then notes each
// one and calls the handler that EVENT_TABLE has for its type; a type without an entry answers
// true. The finger handlers share the pinch fields of VX_Dev_App, which a press fills and a lift
// resets.
bool on_quit(VX_Dev_App*, const SDL_Event*) { return false; }

// SDL2 carries every window change in one event type; the size change is
// the entry the program has.
bool on_window_event(VX_Dev_App* app, const SDL_Event* e) {
    if (e->window.event != SDL_WINDOWEVENT_RESIZED && e->window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return true;
    int w = 0, h = 0;
    // Asked of the window because the event carries the size in window units, which differ from
    // pixels on high-density displays.
    if (app->app.window) SDL_GetWindowSizeInPixels(app->app.window, &w, &h);
    // Without a window both stay 0, and the last known size is kept.
    if (w >= 1 && h >= 1) {
        app->app.width = w;
        app->app.height = h;
    }
    return true;
}

bool on_key_down(VX_Dev_App* app, const SDL_Event* e) { return vx_app_on_key_down(app, e); }

bool on_wheel(VX_Dev_App* app, const SDL_Event* e) { return vxui_zoom_on_mouse_wheel(app, e); }
bool on_finger_motion(VX_Dev_App* app, const SDL_Event* e) { return vxui_zoom_on_finger_motion(app, e); }
bool on_drop(VX_Dev_App* app, const SDL_Event* e) { return app_handle_drop_event(app, e); }

// A few types have entries. A table indexed by every 16-bit type would be
// 512 KiB, and building it writes zeros over all of it: half a MiB resident
// in every program for a dozen entries.
struct Event_Entry {
    uint32_t type;
    VX_App_Event_Proc proc;
};

// Searched from the top and the first match wins, so a type should appear once.
constexpr Event_Entry EVENT_TABLE[] = {
    {SDL_QUIT, on_quit},
    {SDL_WINDOWEVENT, on_window_event},
    {SDL_KEYDOWN, on_key_down},
    {SDL_KEYUP, vx_app_on_ui_event},
    {SDL_TEXTINPUT, vx_app_on_ui_event},
    {SDL_MOUSEMOTION, vx_app_on_ui_event},
    {SDL_MOUSEBUTTONDOWN, vx_app_on_ui_event},
    {SDL_MOUSEBUTTONUP, vx_app_on_ui_event},
    {SDL_MOUSEWHEEL, on_wheel},
    {SDL_FINGERDOWN, vx_app_on_finger_down},
    {SDL_FINGERMOTION, on_finger_motion},
    {SDL_FINGERUP, vx_app_on_finger_up},
    {SDL_DROPFILE, on_drop},
};

// SDL reports touch positions as fractions of the window: 0.5 on a 1920 pixel wide swapchain
// becomes 960.
void finger_position(VX_Dev_App* app, const SDL_Event* e, float* x, float* y) {
    *x = e->tfinger.x * static_cast<float>(app->app.ctx.swapchain.extent.width);
    *y = e->tfinger.y * static_cast<float>(app->app.ctx.swapchain.extent.height);
}

}  // namespace

VX_App_Event_Proc vx_app_event_entry(uint32_t sdl_type) {
    for (const Event_Entry& e : EVENT_TABLE)
        if (e.type == sdl_type) return e.proc;
    return nullptr;
}

bool vxui_event_recorder_record(VX_Dev_App* app, const SDL_Event* event) {
    if (!app->initialized) return true;
    // Noted before the lookup, so events without a handler are noted too.
    vxui_event_recorder_note(app, *event);
    VX_App_Event_Proc proc = vx_app_event_entry(event->type);
    return proc ? proc(app, event) : true;
}

bool vx_app_on_ui_event(VX_Dev_App* app, const SDL_Event* e) {
    if (app->vxui_state) vxui_process_sdl_event(app->vxui_state, e);
    if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP || e->type == SDL_TEXTINPUT)
        app->scene_dirty = true;
    return true;
}

bool vx_app_on_finger_down(VX_Dev_App* app, const SDL_Event* e) {
    float x = 0, y = 0;
    finger_position(app, e, &x, &y);
    const auto id = vx_sdl_finger_id(*e);
    if (!app->pinch_active) {
        app->pinch_finger1_id = id;
        app->pinch_finger1_x = x;
        app->pinch_finger1_y = y;
    } else {
        app->pinch_finger2_id = id;
        app->pinch_finger2_x = x;
        app->pinch_finger2_y = y;
        // The second finger fixes the reference for zooming: fingers at (100, 100) and (400, 500)
        // start at distance 500, together with the scale of that moment.
        app->pinch_initial_distance = std::hypot(x - app->pinch_finger1_x, y - app->pinch_finger1_y);
        app->pinch_initial_scale = app->ui_scale;
    }
    // Already set by the first finger, so it does not by itself mean that two are down.
    app->pinch_active = true;
    return true;
}

bool vx_app_on_finger_up(VX_Dev_App* app, const SDL_Event* e) {
    const auto id = vx_sdl_finger_id(*e);
    if (!app->pinch_active || (id != app->pinch_finger1_id && id != app->pinch_finger2_id)) return true;
    // Lifting either finger ends the pinch for both; the next press counts as a first finger
    // again.
    app->pinch_active = false;
    app->pinch_initial_distance = 0;
    app->pinch_finger1_id = 0;
    app->pinch_finger2_id = 0;
    return true;
}
