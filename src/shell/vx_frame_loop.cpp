// The frame loop: see the header.
#include "vx_frame_loop.h"

#include "chez_script_lists.h"
#include "flags.h"
#include "log.h"
#include "loop_wake.h"
#include "swapchain.h"
#include "treemap_widget.h"
#include "editing_widgets.h"
#include "vxui_grid.h"
#include "vx_app_events.h"
#include "vx_app_main.h"
#include "vx_dev_app.h"
#include "vxui_widget_upkeep.h"

#include <algorithm>
#include <cinttypes>

namespace {

constexpr int EVENT_WAIT_MS = 4;
constexpr double RESIZE_SETTLE_SECONDS = 0.15;
// After input the loop keeps its short wait this long, and each frame drawn
// meanwhile extends it: work an interaction started (a sort, a load, an
// animation) is polled by the update, and most of it does not say when it
// will be done. A frame an idle window draws for a timer or a wake-up
// starts no such stretch: whatever asked for it says when it needs the next
// pass, and a monitor refreshing each second would otherwise run some sixty
// passes after every refresh.
constexpr double ACTIVE_SECONDS = 0.25;
// The longest wait of an idle window: a bound on how late work that asked
// for no pass is noticed, at a few wake-ups a second. A program whose work
// all asks for its passes goes without it: its wait ends at the next event
// or deadline, or after an hour.
constexpr double IDLE_WAIT_CAP_SECONDS = 0.1;
constexpr double UNBOUNDED_WAIT_SECONDS = 3600.0;

double now_seconds() { return ovk::loop_clock_seconds(); }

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

// Where the pointer was last reported in the window. The motion SDL reports
// when the window appears under a resting pointer, or the pointer enters it,
// moves nothing.
struct Pointer_Track {
    bool known = false;
    int32_t x = 0, y = 0;
};

// What the user does (keys, pointer, touch, a drop) may start work that is
// polled until it ends, so it starts the short wait. What the window system
// says about the window (shown, exposed, moved, resized, entered) or the
// machine (displays, keymap, clipboard) asks for a frame at most, and a
// resize has its own settle deadline: a window that has just opened goes to
// sleep as soon as its first frames are out.
bool event_is_activity(Pointer_Track* pointer, const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_LEAVE)
                pointer->known = false;
            return false;
        case SDL_MOUSEMOTION: {
            const bool moved = pointer->known && (e.motion.x != pointer->x || e.motion.y != pointer->y);
            *pointer = {true, e.motion.x, e.motion.y};
            return moved;
        }
        case SDL_SYSWMEVENT:
        case SDL_DISPLAYEVENT:
        case SDL_KEYMAPCHANGED:
        case SDL_CLIPBOARDUPDATE:
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
        case SDL_QUIT: return false;
        default: return true;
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

// Work that counts passes rather than time needs the short wait: a frame
// limit, event playback, script callbacks scheduled some frames ahead, a
// screenshot that waits for its frame, a swapchain still to be made.
bool counts_passes(const VX_Dev_App* fa) {
    const ovk::App& app = fa->app;
    if (ovk::renderer_flags.run_for_frames >= 1) return true;
    if (fa->event_player.enabled && fa->event_player.current_index < static_cast<int64_t>(fa->event_player.events.size()))
        return true;
    if (fa->scheme_script_pending || vx_script_work_pending()) return true;
    if (fa->screenshot_requested && !fa->screenshot_captured) return true;
    if (fa->render_requested || app.render_requested) return true;
    return !ovk::swapchain_ready(app.ctx);
}

// How long the next wait may last, in ms: the short wait while the window is
// active, else until the earliest pass asked for (a timer, a settling
// resize), at most the idle cap. Takes the pass request.
int wait_timeout_ms(VX_Dev_App* fa, double now, double last_activity) {
    ovk::App& app = fa->app;
    double deadline = app.pass_deadline;
    app.pass_deadline = 0.0;
    if (counts_passes(fa) || now - last_activity < ACTIVE_SECONDS) return EVENT_WAIT_MS;
    double wait = fa->passes_only_when_due ? UNBOUNDED_WAIT_SECONDS : IDLE_WAIT_CAP_SECONDS;
    if (app.pending_resize) wait = std::min(wait, app.last_resize_time + RESIZE_SETTLE_SECONDS - now);
    if (deadline > 0.0) wait = std::min(wait, deadline - now);
    if (wait <= 0.0) return 0;
    // Rounded up: waking a little before the deadline would cost a pass that
    // finds nothing due.
    return static_cast<int>(wait * 1000.0) + 1;
}

// The swapchain exists, has the window's size in pixels, and the last
// frame was drawn at that size: a size change that came back to where it
// was (or a window shown at its size) needs neither a new swapchain nor a
// frame. A swapchain that a failed present made again meanwhile still
// needs its frame at the new size.
bool window_kept_its_size(const VX_Dev_App* fa) {
    const ovk::App& app = fa->app;
    if (!app.window || !ovk::swapchain_ready(app.ctx)) return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(app.window, &w, &h);
    const VkExtent2D extent = app.ctx.swapchain.extent;
    return w >= 1 && h >= 1 && uint32_t(w) == extent.width && uint32_t(h) == extent.height &&
           fa->swapchain_width == extent.width && fa->swapchain_height == extent.height;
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
    // The focused text input's caret blinks; treemaps reload their named
    // models on a timer and drop stale layouts. Both say when they are due
    // next, so an idle window sleeps until then.
    double next_blink = -1.0, next_reload = -1.0;
    if (textinput_blink_update(app->vxui_state, app->app.delta_time, &next_blink)) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
    if (treemap_widgets_upkeep(app->vxui_state, &next_reload)) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
    if (next_blink >= 0.0) ovk::request_pass_in(app->app, next_blink);
    if (next_reload >= 0.0) ovk::request_pass_in(app->app, next_reload);
    if (app->on_update_callback) app->on_update_callback(app->vxui_state, app);
}

void vx_run_app(VX_Dev_App* fa, Loop_Quit quit) {
    ovk::App& app = fa->app;
    const bool finish_pass = quit == Loop_Quit::Finishes_Pass;
    bool draw = true;
    // Start-up is not activity: what it still has to do asks for its passes
    // (a swapchain to make, a frame requested, a capture pending).
    double last_activity = now_seconds() - ACTIVE_SECONDS;
    Pointer_Track pointer;
    while (app.running) {
        SDL_Event event{};
        bool have = ovk::renderer_flags.sdl_poll
                        ? SDL_PollEvent(&event) != 0
                        : ovk::wait_event(app, &event, wait_timeout_ms(fa, now_seconds(), last_activity));
        if (!app.running) break;
        while (have) {
            // A wake-up only ends the wait: the update below shows what
            // the thread that posted it did.
            if (ovk::take_wake_event(event)) {
                event = SDL_Event{};
                have = SDL_PollEvent(&event) != 0;
                continue;
            }
            apply_window_event(app, event);
            const bool activity = event_is_activity(&pointer, event);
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
            if (activity) last_activity = now_seconds();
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
        if (app.pending_resize && now - app.last_resize_time > RESIZE_SETTLE_SECONDS && window_kept_its_size(fa))
            app.pending_resize = false;
        if (app.pending_resize && now - app.last_resize_time > RESIZE_SETTLE_SECONDS) {
            ovk::Error e = ovk::handle_swapchain_recreation(app);
            if (e != ovk::Error::Ok) VX_LOG_ERROR("Swapchain recreation failed: %s", ovk::error_name(e));
            app.pending_resize = false;
            fa->scene_dirty = true;
            render_frame(fa);
        } else if (draw) {
            render_frame(fa);
        }
        if (app.frame_count == counted_before) {
            count_iteration(app);
        } else if (now - last_activity < ACTIVE_SECONDS) {
            last_activity = now_seconds();
        }
        if (fa->scripting_deferred && app.ctx.total_frames >= 1 && app.running) {
            fa->scripting_deferred = false;
            vx_app_start_scripting(fa, fa->vxui_state, fa->scripting_argv0);
        }
        draw = false;
        if (quit_pushed) app.running = false;
    }
}
