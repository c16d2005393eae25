// The development program's start-up, clean-up and shutdown: see
// vx_app_main.h.
//
// Sections: start-up, markup, clean-up, main.
#include "vx_app_main.h"

#include "chez_boot.h"
#include "chez_bridge.h"
#include "render_tree.h"
#include "frame_markup_load.h"
#include "frame_renderer.h"
#include "geometry_trace.h"
#include "log.h"
#include "sdl3.h"
#include "vx_app_events.h"
#include "vx_debug_client.h"
#include "vx_dev_app.h"
#include "vx_frame_loop.h"
#include "vx_grid_demo.h"
#include "vx_options.h"
#include "vx_app_nav.h"
#include "chart_gpu.h"
#include "vxui_dirty.h"
#include "vxui_handlers.h"
#include "vxui_markup_load.h"
#include "fuzzy_finder.h"
#include "vxui_state.h"
#include "widget_kinds_all.h"

#include <cstdio>
#include <memory>

namespace {

// ---- Start-up -------------------------------------------------------------------

void noop_click(std::string_view, void*) {}
void test_button_click(std::string_view, void*) {}
void demo_checkbox_change(std::string_view, bool, void*) {}

// The hooks carry the application as a void pointer; the cast holds because vx_app_start_scripting
// stores a VX_Dev_App there.
int64_t script_frame_count(void* app) { return static_cast<VX_Dev_App*>(app)->event_frame_count; }

// Only files the request, under the mutex. Clearing screenshot_captured forgets an earlier
// capture, so vx_app_capture_failed judges by the latest request when the command line asked for
// one too.
void script_screenshot(void* app, const std::string& name) {
    auto* fa = static_cast<VX_Dev_App*>(app);
    std::lock_guard lock(fa->mcp_mutex);
    fa->screenshot_requested = true;
    fa->screenshot_captured = false;
    fa->screenshot_continue = true;
    fa->screenshot_suffix = name;
    fa->render_requested = true;
}

// The window manager's close request arrives as SDL_QUIT once the events
// are pumped; it stays queued for the frame loop, which then closes.
bool script_close_requested(void*) {
    SDL_PumpEvents();
    SDL_Event e;
    // The event is peeked at, not removed. SDL returns a negative count on an error, which reads
    // as no close request.
    return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

// At file scope because its address is given to chez_register_foreign, and the hooks have to
// outlive vx_app_start_scripting.
Chez_App_Hooks g_script_hooks;

// The logger's lowest level from the device layer's -log-level (when it
// names a level) or the flag table's, and the module traces.
void apply_log_level(VX_Dev_App* app) {
    // The position of a name is its number in app->log_level, so the order has to match the
    // comparisons below: "warn" gives 1 and "debug" gives 3. A name outside the list leaves the
    // option's level in place.
    static const char* const names[] = {"error", "warn", "info", "debug"};
    for (uint8_t i = 0; i < 4; ++i)
        if (!ovk::renderer_flags.log_level.empty() && ascii_equal_fold(ovk::renderer_flags.log_level, names[i]))
            app->log_level = i;
    // The quiet flag wins over any level. Level 2, and any number without a branch here, stays at
    // Info.
    Log_Level level = Log_Level::Info;
    if (ovk::renderer_flags.quiet) level = Log_Level::Fatal;
    else if (app->log_level == 0) level = Log_Level::Error;
    else if (app->log_level == 1) level = Log_Level::Warning;
    else if (app->log_level == 3) level = Log_Level::Debug;
    log_set_min_level(level);
    // The traces are only ever switched on here, so a request already stored by vx_app_init
    // survives.
    if (ovk::renderer_flags.log_vxui || ovk::renderer_flags.log_render) app->debug_traces = true;
}

void verify_device_features(const ovk::Context& ctx) {
    const char* missing = vx_missing_renderer_feature(ctx.features_10, ctx.features_11, ctx.features_12, ctx.features_13);
    if (missing == nullptr) return;
    std::fprintf(stderr, "%s\n", missing);
    std::fflush(stderr);
    // Ends the process at once, without destructors or exit handlers, which is why the message is
    // flushed first.
    std::_Exit(1);
}

// ---- Markup ---------------------------------------------------------------------

bool load_markup_file(VX_Dev_App* app, const std::string& path) {
    // A file of several windows opens its default window on the navigation
    // stack; the state made at start-up stays aside until exit.
    return vxui_load_and_render(app, path.c_str());
}

}  // namespace

// The tests run in a fixed order and stop at the first gap, so a device that lacks both
// multiDrawIndirect and dynamicRendering is reported for multiDrawIndirect alone. The result is a
// string literal, which the caller must not free.
const char* vx_missing_renderer_feature(const VkPhysicalDeviceFeatures& f10,
                                        const VkPhysicalDeviceVulkan11Features& f11,
                                        const VkPhysicalDeviceVulkan12Features& f12,
                                        const VkPhysicalDeviceVulkan13Features& f13) {
    if (!f10.multiDrawIndirect) return "FATAL: Device does not support multiDrawIndirect";
    if (!f13.dynamicRendering) return "FATAL: Device does not support dynamicRendering (Vulkan 1.3)";
    if (!f12.descriptorIndexing) return "FATAL: Missing descriptorIndexing (Vulkan 1.2)";
    if (!f12.shaderSampledImageArrayNonUniformIndexing)
        return "FATAL: Missing shaderSampledImageArrayNonUniformIndexing (Vulkan 1.2)";
    if (!f12.runtimeDescriptorArray) return "FATAL: Missing runtimeDescriptorArray (Vulkan 1.2)";
    if (!f11.shaderDrawParameters)
        return "FATAL: shaderDrawParameters not enabled (gl_DrawID required). Ensure VK_KHR_shader_draw_parameters "
               "or Vulkan 1.1 feature is enabled.";
    return nullptr;
}

// Has to run before the rest of start-up, which reads these fields: the font scheme in
// vx_app_start_renderer, the markup path in vx_app_on_init. The log level and the traces are not
// final here, since apply_log_level may still change them.
void vx_app_init(VX_Dev_App* app, const VX_App_Options& o) {
    app->ui_scale = o.ui_scale;
    app->vxui_file = o.ui_file;
    app->scheme_script = o.scheme_script;
    app->font_scheme_mode = o.font_scheme_light ? Font_Scheme_Mode::Light : Font_Scheme_Mode::Full;
    app->debug_ui = o.debug_ui;
    app->debug_traces = o.trace_render;
    app->log_level = o.log_level;
    app->debug_text_bounding_box = o.text_bounding_box;
    app->synthetic_grid = o.synthetic_grid;
    app->synthetic_text = o.synthetic_text;
    app->remote_workstation = o.remote;
    app->grid_data_file = o.grid_model_file;
    app->dump_gpu_state = o.dump_gpu_state;
    app->dump_gpu_state_full = o.dump_full;
    app->dump_dir = o.dump_dir;
    app->screenshot_requested = o.screenshot;
    app->screenshot_captured = false;
    app->screenshot_continue = o.screenshot_continue;
    app->screenshot_suffix = o.screenshot_name;
    app->trace_geometry_requested = o.trace_geometry;
    app->trace_geometry_path = o.trace_geometry_path;
    app->event_log_path = o.event_log_path;
}

bool vxui_load_embedded_markup(VX_Dev_App* app) {
    // The old scene goes before the markup is parsed, so a failed load leaves an empty scene and
    // not the previous one.
    if (app->scene) scene_manager_clear(app->scene, frame_scene_atlases(app));
    // This calls the overload that takes a UI state, chosen by the argument's type; it is not a
    // recursion.
    if (!vxui_load_embedded_markup(app->vxui_state)) return false;
    vxui_render_tree(app, app->vxui_state);
    return true;
}

// The feature check comes before frame_renderer_init, so a device without a needed feature ends
// the process with a named reason before any renderer set-up is tried.
bool vx_app_start_renderer(VX_Dev_App* app) {
    font_system_init_registry(app->font_scheme_mode);
    verify_device_features(app->app.ctx);
    if (!frame_renderer_init(app)) return false;
    app->depth_texture_ready = app->app.depth_texture_ready;
    return app->depth_texture_ready;
}

VXUI_State* vx_app_create_ui_state(VX_Dev_App* app) {
    VXUI_State* state = vxui_init();
    state->mark_scene_dirty = vx_app_mark_scene_dirty;
    state->scene_dirty_userdata = app;
    state->app_state_ptr = app;
    state->coord_transform = vxui_window_to_ui;
    // The cast to the base type is made before the pointer becomes void*, because a void* must be
    // read back as the type it was made from and the compiler cannot adjust it later.
    state->coord_transform_userdata = static_cast<VX_App*>(app);
    app->vxui_state = state;
    // Two pointers to one state for now: vxui_state follows the screen being shown and may move to
    // another state, while own_state keeps this one so that vx_app_destroy can free it.
    app->own_state = state;
    return state;
}

// The renderer comes first, because loading the markup also renders it. Then follow the UI state,
// the markup, the handlers, the grid interface, the post-init callback and last the scripts, which
// thus find a finished UI.
bool vx_app_on_init(VX_Dev_App* app, const char* argv0) {
    app->initialized = true;
    app->render_text_enabled = true;
    app->render_stroke_enabled = true;
    if (!vx_app_start_renderer(app)) return false;

    // The synthetic modes get no UI state, markup, handlers or scripting, so vxui_state is not set
    // for them here.
    if (!app->synthetic_grid && !app->synthetic_text) {
        VXUI_State* state = vx_app_create_ui_state(app);
        const bool loaded = app->vxui_file.empty() ? vxui_load_embedded_markup(app)
                                                   : load_markup_file(app, app->vxui_file);
        if (!loaded) {
            std::fprintf(stderr, "Error: Failed to load VXUI file: %s\n", app->vxui_file.c_str());
            std::fflush(stderr);
            // Tells vx_main that the failure has already been reported, so it does not print its
            // general message as well.
            app->markup_failed = true;
            return false;
        }
        fuzzy_finder_bind_result_grids_by_name(app->vxui_state);
        // Loading a file may have made another state current. The handlers below have to be
        // registered on the state that is shown, not on the one made at start-up.
        if (app->vxui_state) state = app->vxui_state;  // the default window's screen
        vxui_register_button_handler(state, "test_button", test_button_click, nullptr);
        vxui_register_button_handler(state, "cancel_button", noop_click, nullptr);
        vxui_register_checkbox_handler(state, "my_checkbox", demo_checkbox_change, nullptr);
        vx_app_init_grid_interface(app);
        if (app->post_init_callback) app->post_init_callback(state, app);

        // Building the script run time's heap takes longer than the whole
        // rest of start-up. With no script asked for, no start-up scripts and
        // no recorded events to play, nothing before the first frame can
        // use it, so it starts once that frame is on screen.
        if (app->scheme_script.empty() && !app->event_player.enabled && chez_startup_script_root().empty()) {
            app->scripting_deferred = true;
            app->scripting_argv0 = argv0;
        } else {
            vx_app_start_scripting(app, state, argv0);
        }
    }
    return true;
}

// The order matters: the foreign procedures are registered before the start-up scripts, which may
// call them, and the application's own script is only marked as pending once those have run.
void vx_app_start_scripting(VX_Dev_App* app, VXUI_State* state, const char* argv0) {
    chez_init(argv0);
    // When the run time is not ready, no hook is registered and no script becomes pending; the
    // program goes on without scripting.
    if (!chez_runtime_ready()) return;
    VX_LOG_INFO("Script run time started");
    g_script_hooks.app = app;
    g_script_hooks.frame_count = script_frame_count;
    g_script_hooks.request_screenshot = script_screenshot;
    g_script_hooks.close_requested = script_close_requested;
    chez_register_foreign(state, &g_script_hooks);
    chez_load_startup_scripts();
    chez_collect_start_up_garbage();
    if (!app->scheme_script.empty()) app->scheme_script_pending = true;
}

// A run that asks for no trace counts as a success. On false, vx_main still runs the program and
// only remembers the failure for the exit status.
bool vx_app_open_geometry_trace(VX_Dev_App* app) {
    if (!app->trace_geometry_requested) return true;
    if (!trace_geometry_open(app->trace_geometry_path)) return false;
    VX_LOG_INFO("Geometry trace enabled: %s", app->trace_geometry_path.c_str());
    // Start-up already wrote every widget's geometry; the first traced
    // frame writes it again so the trace sees each shape and text run.
    if (app->vxui_state) {
        vxui_mark_all_dirty(app->vxui_state);
        app->scene_dirty = true;
        app->render_requested = true;
    }
    return true;
}

void vx_app_destroy(VX_Dev_App* app) {
    ovk::Context& ctx = app->app.ctx;
    // The GPU may still be using buffers and images from the last frames, so nothing is destroyed
    // until it is idle. The test covers a start-up that never got a device.
    if (ctx.device) vkDeviceWaitIdle(ctx.device);
    if (app->nav_enabled) vx_app_nav_destroy(app);
    chart_gpu_destroy(ctx);
    if (app->own_state) vxui_destroy(app->own_state);
    app->own_state = nullptr;
    // After the navigation stack is destroyed this pointer may name a state that is gone, so it is
    // cleared together with own_state before the renderer is taken down.
    app->vxui_state = nullptr;
    frame_renderer_destroy(app);
    render_frame_destroy(app);
    // Last, because the steps above still need the device to release their objects.
    ovk::shutdown_app(&app->app);
}

int vx_app_exit_status(bool run_failed) {
    const int script_status = chez_script_exit_status();
    // A script's status above 0 wins even when the run failed as well: a script's 3 with a failed
    // capture gives 3, while a script's 0 with a failed capture gives 1.
    if (script_status > 0) return script_status;
    return run_failed ? 1 : 0;
}

bool vx_app_capture_failed(const VX_Dev_App* app, bool capture_asked) {
    // A failed attempt counts even when the command line asked for no capture, as with one
    // requested by a script.
    return app->screenshot_failed || (capture_asked && !app->screenshot_captured);
}

// Runs after the frame loop and before vx_app_destroy, which takes the device away.
void vx_app_on_cleanup(VX_Dev_App* app) {
    if (app->app.ctx.device) vkDeviceWaitIdle(app->app.ctx.device);
    vxui_event_recording_save_and_free(app);
    trace_geometry_close();
    vx_app_destroy_grid_interface(app);
}

// ---- Main ---------------------------------------------------------------------

int vx_main(int argc, char** argv) {
    std::vector<std::string_view> args;
    std::vector<std::string> arg_strings;
    // The program's own name is left out. The views in args point into argv, which lives as long
    // as the process; arg_strings holds copies for the debug client.
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
        arg_strings.emplace_back(argv[i]);
    }
    // A result of 0 or more is a finished run's exit status; a negative one means that normal
    // start-up goes on.
    const int prescan = vx_prescan(args);
    if (prescan >= 0) return prescan;

    // A value that is missing or refused, or an option nothing reads, ends
    // the run before the window opens: a mistyped option must not leave a
    // window that runs until it is killed.
    std::vector<std::string> problems = vx_option_problems(args);
    // Both lists are joined before anything is printed, so one run shows every problem found and
    // not just the first.
    for (std::string& p : ovk::device_option_problems(args)) problems.push_back(std::move(p));
    for (const std::string& p : problems) std::fprintf(stderr, "vx: %s\n", p.c_str());
    if (!problems.empty()) return 1;

    VX_App_Options options = vx_parse_options(args);
    report_unknown_option_values("vx", options.unknown_values);
    if (!options.event_playback_path.empty()) {
        std::string reason;
        if (!file_can_be_read(options.event_playback_path, &reason)) {
            std::fprintf(stderr, "vx: cannot read the event log %s: %s\n", options.event_playback_path.c_str(),
                         reason.c_str());
            return 1;
        }
    }
    // Files named on the command line are looked at before the window
    // opens: one that cannot be read is said at once, with its reason.
    Grid_Interface* grid_file_model = nullptr;
    if (!options.grid_model_file.empty()) {
        std::string reason;
        // On success the opened model belongs to this function until the application record takes
        // it below. Nothing in between returns, and every later way out calls
        // vx_app_release_grid_file_model; a new return has to do the same.
        if (!vx_grid_model_file_open(options.grid_model_file, &grid_file_model, &reason)) {
            std::fprintf(stderr, "vx: cannot read the grid model file %s: %s\n", options.grid_model_file.c_str(),
                         reason.c_str());
            return 1;
        }
    }
    bool script_failed = false;
    if (!options.scheme_script.empty()) {
        std::string reason;
        if (!file_can_be_read(options.scheme_script, &reason)) {
            std::fprintf(stderr, "vx: cannot read the script %s: %s\n", options.scheme_script.c_str(), reason.c_str());
            // Unlike the two files above, an unreadable script does not stop the program. Its path
            // is cleared so it is not run later, and the failure is carried into run_failed, which
            // makes the exit status 1 unless a script sets its own.
            options.scheme_script.clear();
            script_failed = true;
        }
    }
    // The debug client's trace lines follow the log level the line asks for.
    if (options.log_level == 3) log_set_min_level(Log_Level::Debug);
    debug_client_init(arg_strings);
    widget_kinds_register_all();
    font_set_program_path(argv[0]);

    auto app = std::make_unique<VX_Dev_App>();
    vx_app_init(app.get(), options);
    app->grid_file_model = grid_file_model;
    app->run_failed = script_failed;
    theme_set_variant(options.theme_variant);
    if (!options.theme.empty()) theme_set_by_name(options.theme);
    if (!app->event_log_path.empty()) vxui_event_recorder_init(app.get(), app->event_log_path);
    // The player has to be set up before vx_app_on_init, which starts scripting at once instead of
    // after the first frame when recorded events are to be played.
    if (!options.event_playback_path.empty() && !vxui_event_player_init(app.get(), options.event_playback_path)) {
        std::fprintf(stderr, "vx: cannot replay %s: it is not an event log vx can read\n",
                     options.event_playback_path.c_str());
        vx_app_release_grid_file_model(app.get());
        return 1;
    }

    vx_app_set_current(app.get());
    const ovk::Error e = ovk::init_app(&app->app, "Quorin", options.width, options.height, options.fullscreen);
    if (e != ovk::Error::Ok) {
        // vx_app_on_init has not run at this point, so there is no renderer or UI state to take
        // down and vx_app_destroy is not called.
        std::fprintf(stderr, "vx: start-up failed: %s\n", ovk::error_name(e));
        vx_app_release_grid_file_model(app.get());
        vx_app_set_current(nullptr);
        SDL_Quit();
        return 1;
    }
    apply_log_level(app.get());
    // Marks the scene dirty and requests a frame, so the capture has something to take without
    // waiting for input.
    if (app->screenshot_requested) {
        app->app.render_requested = true;
        app->scene_dirty = true;
    }

    if (!vx_app_on_init(app.get(), argv[0])) {
        if (!app->markup_failed) {
            VX_LOG_ERROR("Application init callback failed");
            std::fputs("vx: application start-up failed\n", stderr);
        }
        vx_app_release_grid_file_model(app.get());
        // vx_app_destroy copes with a start-up that stopped partway: it tests the device, the
        // navigation stack and the UI state before using them.
        vx_app_destroy(app.get());
        debug_client_shutdown();
        vx_app_set_current(nullptr);
        SDL_Quit();
        return 1;
    }
    // A requested trace that cannot be written fails the run at its end,
    // like a failed screenshot.
    const bool trace_failed = !vx_app_open_geometry_trace(app.get());
    vx_run_app(app.get());
    vx_app_on_cleanup(app.get());

    // Asks about options.screenshot and not the record's flag, because a script may have set that
    // flag during the run.
    const bool screenshot_failed = vx_app_capture_failed(app.get(), options.screenshot);
    const bool run_failed = app->run_failed;
    vx_app_release_grid_file_model(app.get());
    vx_app_destroy(app.get());
    debug_client_shutdown();
    vx_app_set_current(nullptr);
    SDL_Quit();
    // The three failures all count as the same 1; vx_app_exit_status lets a script's own status
    // above 0 replace it.
    return vx_app_exit_status(screenshot_failed || trace_failed || run_failed);
}
