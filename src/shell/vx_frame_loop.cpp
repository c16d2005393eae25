// The frame loop: see the header.
#include "vx_frame_loop.h"

#include "chez_script_lists.h"
#include "flags.h"
#include "log.h"
#include "swapchain.h"
#include "treemap_widget.h"
#include "editing_widgets.h"
#include "vxui_grid.h"
#include "vx_app_events.h"
#include "vx_dev_app.h"
#include "vxui_widget_upkeep.h"

#include <cinttypes>

namespace {

constexpr int EVENT_WAIT_MS = 4;
constexpr double RESIZE_SETTLE_SECONDS = 0.15;

double now_seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Window and application events change the loop's own state first.
void apply_window_event(ovk::App& app, const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        app.running = false;
        return;
    }
    if (e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN: {
            int w = 0, h = 0;
            if (app.window) SDL_GetWindowSizeInPixels(app.window, &w, &h);
            if (w >= 1 && h >= 1) {
                app.width = app.resize_width = w;
                app.height = app.resize_height = h;
                app.pending_resize = true;
                app.last_resize_time = now_seconds();
            }
            app.minimized = false;
            ovk::update_refresh_timing(app);
            break;
        }
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            app.width = app.resize_width = e.window.data1;
            app.height = app.resize_height = e.window.data2;
            app.pending_resize = true;
            app.last_resize_time = now_seconds();
            ovk::update_refresh_timing(app);
            break;
        case SDL_WINDOWEVENT_MINIMIZED: app.minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED: app.minimized = false; break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: ovk::update_refresh_timing(app); break;
        default: break;
    }
}

// Counts an iteration that drew nothing (render_frame counts the ones it
// presents) and ends the run at the frame limit.
void count_iteration(ovk::App& app) {
    const auto presented = static_cast<int64_t>(app.ctx.total_frames);
    app.frame_count = app.frame_count < presented ? presented : app.frame_count + 1;
    if (ovk::should_exit_after_frames(app.frame_count)) {
        if (!ovk::renderer_flags.quiet)
            VX_LOG_INFO("Exiting after %" PRId64 " frames as requested", ovk::renderer_flags.run_for_frames);
        app.running = false;
    }
}

// While a program keeps the loop responsive (output streaming in), the
// pass polls instead of waiting; once that time has passed it is cleared.
bool poll_only(ovk::App& app) {
    if (ovk::renderer_flags.sdl_poll) return true;
    if (app.responsive_until <= 0.0) return false;
    if (app.responsive_until > now_seconds()) return true;
    app.responsive_until = 0.0;
    return false;
}

bool quit_queued() {
    SDL_Event e;
    return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

}  // namespace

void vx_app_on_update(VX_Dev_App* app) {
    if (!app->initialized) return;
    app->event_frame_count += 1;
    vx_script_process_frame(app->vxui_state, app->event_frame_count, app->scheme_script, &app->scheme_script_pending);
    if (!vxui_event_player_feed(app)) {
        app->app.running = false;
        return;
    }
    vxui_widget_upkeep_run(app->vxui_state, app->app.delta_time);
    // Grids apply a column resize asked for since the last frame.
    grid_frame_upkeep(app->vxui_state);
    // The focused text input's caret blinks.
    if (textinput_blink_update(app->vxui_state, app->app.delta_time)) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
    // Treemaps reload their named models on a timer and drop stale layouts.
    if (treemap_widgets_upkeep(app->vxui_state)) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
    if (app->on_update_callback) app->on_update_callback(app->vxui_state, app);
}

void vx_run_app(VX_Dev_App* fa, Loop_Quit quit) {
    ovk::App& app = fa->app;
    const bool finish_pass = quit == Loop_Quit::Finishes_Pass;
    bool draw = true;
    while (app.running) {
        SDL_Event event{};
        bool have = poll_only(app) ? SDL_PollEvent(&event) != 0 : SDL_WaitEventTimeout(&event, EVENT_WAIT_MS) != 0;
        if (!app.running) break;
        while (have) {
            apply_window_event(app, event);
            app.event_needs_no_frame = false;
            const bool keep = vxui_event_recorder_record(fa, &event);
            const bool needs_frame = !app.event_needs_no_frame;
            app.event_needs_no_frame = false;
            // SDL2 hands over a dropped file's path for the receiver to free.
            if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
            if (!keep) app.running = false;
            if (!app.running) break;
            event = SDL_Event{};
            have = SDL_PollEvent(&event) != 0;
            if (needs_frame) draw = true;
        }
        if (!app.running && !finish_pass) break;
        if (app.minimized) continue;

        const double now = now_seconds();
        app.delta_time = static_cast<float>(now - app.last_time);
        app.last_time = now;
        vx_app_on_update(fa);
        // A quit pushed during the update (a program whose work has ended)
        // closes the window. The development program leaves at once; the
        // frame's programs still show what this pass asked to draw.
        const bool quit_pushed = quit_queued();
        if (quit_pushed && !finish_pass) break;
        if (fa->render_requested || app.render_requested) {
            fa->render_requested = false;
            app.render_requested = false;
            draw = true;
        }
        const int64_t counted_before = app.frame_count;
        if (app.pending_resize && now - app.last_resize_time > RESIZE_SETTLE_SECONDS) {
            ovk::Error e = ovk::handle_swapchain_recreation(app);
            if (e != ovk::Error::Ok) VX_LOG_ERROR("Swapchain recreation failed: %s", ovk::error_name(e));
            app.pending_resize = false;
            fa->scene_dirty = true;
            render_frame(fa);
        } else if (draw) {
            render_frame(fa);
        }
        if (app.frame_count == counted_before) count_iteration(app);
        draw = false;
        if (quit_pushed) app.running = false;
    }
}
