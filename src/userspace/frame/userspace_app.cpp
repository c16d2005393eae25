// The program frame: see the header. Start-up, the loop and the teardown
// are the development program's own procedures; what this file adds is the
// record, its defaults and the order of the steps.
#include "userspace_app.h"

#include "flags.h"
#include "frame_markup_load.h"
#include "text_measure.h"
#include "vx_app_main.h"
#include "vx_frame_loop.h"
#include "vx_grid_demo.h"
#include "widget_kinds_all.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int32_t DEFAULT_WINDOW_WIDTH = 1200;
constexpr int32_t DEFAULT_WINDOW_HEIGHT = 800;
// Upper bound for a requested side; it also keeps the narrowing cast in window_side within the
// range of int32_t.
constexpr int64_t MAX_WINDOW_SIDE = 16384;

// Turns one requested side into the value given to ovk::init_app. The comparison is made in 64
// bits before the cast, so a huge request is clamped instead of wrapping. With a fallback of 1200,
// a request of 0 gives 1200 when windowed and 0 when fullscreen, and 20000 gives 16384 in both.
int32_t window_side(int64_t asked, bool windowed, int32_t fallback) {
    if (asked <= 0) return windowed ? fallback : 0;
    return static_cast<int32_t>(asked < MAX_WINDOW_SIDE ? asked : MAX_WINDOW_SIDE);
}

void hand_present_preference(const Userspace_App_Config& config) {
    // The range test works because Vulkan numbers these four modes 0 to 3 without gaps. A number
    // outside them is never cast to the enum. With present_mode_set true and a value of 7, the
    // last branch below is taken even if prefer_mailbox is also true, because mailbox is
    // considered only when no mode was set.
    const bool known = config.present_mode >= VK_PRESENT_MODE_IMMEDIATE_KHR &&
                       config.present_mode <= VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    if (config.present_mode_set && known)
        ovk::set_present_mode_preference(true, static_cast<VkPresentModeKHR>(config.present_mode));
    else if (!config.present_mode_set && config.prefer_mailbox)
        ovk::set_present_mode_preference(true, VK_PRESENT_MODE_MAILBOX_KHR);
    else
        ovk::set_present_mode_preference(false, VK_PRESENT_MODE_FIFO_KHR);
}

void choose_theme(const Userspace_Common_Options& o) {
    theme_set_variant(o.theme_variant);
    theme_set_by_name(o.theme_name);
}

// Values the command line can override are taken from the merged options, not from config, which
// would bring back the record's own settings. run_failed is not touched here; the caller sets it
// afterwards.
void fill_record(VX_Dev_App* app, const Userspace_App_Config& config, const Userspace_Common_Options& o,
                 float ui_scale) {
    app->vxui_file = config.vxui_file;
    app->ui_scale = ui_scale;
    app->font_scheme_mode = o.font_scheme_mode;
    app->scheme_script = o.scheme_script;
    app->screenshot_requested = o.screenshot_requested;
    app->screenshot_continue = o.screenshot_continue;
    app->screenshot_suffix = o.screenshot_suffix;
    app->screenshot_captured = false;
    // The geometry trace reads these; a trace asked for on the command line
    // has to reach it.
    app->trace_geometry_requested = o.trace_geometry_requested;
    // A path that comes without a request is dropped, so the record carries a trace path only when
    // a trace was asked for.
    app->trace_geometry_path = o.trace_geometry_requested ? o.trace_geometry_path : std::string();
}

// Embedded text wins over a file name, and a source that fails to load ends the attempt: there is
// no fall-through to the next one. With neither given, the result of vxui_load_embedded_markup is
// returned and no message is added here.
bool load_markup(VX_Dev_App* app, const Userspace_App_Config& config) {
    if (!config.vxui_content.empty()) {
        if (vxui_load_markup_from_memory(app, config.vxui_content)) return true;
        std::fputs("Error: Failed to load embedded VXUI content\n", stderr);
        return false;
    }
    if (!config.vxui_file.empty()) {
        if (vxui_load_and_render(app, config.vxui_file.c_str())) return true;
        std::fprintf(stderr, "Error: Failed to load VXUI file: %s\n", config.vxui_file.c_str());
        return false;
    }
    return vxui_load_embedded_markup(app);
}

// What start-up made, destroyed in order; the device and the window go
// with vx_app_destroy.
void tear_down(VX_Dev_App* app) {
    // The record is still the current one while its contents are destroyed. It stops being current
    // before the caller's unique_ptr frees it, so no stale pointer is left behind. SDL_Quit comes
    // last because the window has to be gone before SDL shuts down.
    vx_app_destroy(app);
    text_measure_caches_destroy();
    vx_app_set_current(nullptr);
    SDL_Quit();
}

}  // namespace

Userspace_Window_Settings userspace_window_settings(const Userspace_App_Config& config) {
    Userspace_Window_Settings s;
    s.width = window_side(config.width, config.windowed, DEFAULT_WINDOW_WIDTH);
    s.height = window_side(config.height, config.windowed, DEFAULT_WINDOW_HEIGHT);
    s.title = config.title.empty() ? std::string("Quorin") : config.title;
    // Written as a test for greater than zero, so a NaN scale also becomes 1.
    s.ui_scale = config.ui_scale > 0.0f ? config.ui_scale : 1.0f;
    return s;
}

Userspace_Common_Options userspace_effective_options(const Userspace_App_Config& config, int argc,
                                                      char** argv) {
    // The record's values go in first and the command line is applied over them, so an option
    // given by the user wins and one left out keeps the program's setting.
    Userspace_Common_Options o;
    o.theme_name = config.theme_name;
    o.theme_variant = config.theme_variant;
    o.screenshot_requested = config.screenshot_requested;
    o.screenshot_suffix = config.screenshot_suffix;
    o.screenshot_continue = config.screenshot_continue;
    o.trace_geometry_requested = config.trace_geometry_requested;
    o.trace_geometry_path = config.trace_geometry_path;
    o.scheme_script = config.scheme_script;
    o.font_scheme_mode = config.font_scheme_mode;
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    userspace_apply_common_options(args, &o);
    return o;
}

// Each early return undoes only what exists by then: the text caches alone after a refused option,
// SDL as well after a failed device start, tear_down once the device is up, and vx_app_on_cleanup
// before tear_down once the UI state has been created.
int userspace_app_run(const Userspace_App_Config& config, int argc, char** argv) {
    text_measure_caches_reset();
    hand_present_preference(config);
    if (argc >= 1) font_set_program_path(argv[0]);
    widget_kinds_register_all();

    const std::string_view program = program_name_of(argc >= 1 ? argv[0] : nullptr, "quorin");
    {
        // Checked before SDL or the device is started, so this return needs neither. Every problem
        // is printed before the program ends, not just the first.
        std::vector<std::string_view> args;
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        const std::vector<std::string> problems = userspace_option_problems(args);
        for (const std::string& p : problems)
            std::fprintf(stderr, "%.*s: %s\n", int(program.size()), program.data(), p.c_str());
        if (!problems.empty()) {
            text_measure_caches_destroy();
            return 1;
        }
    }
    auto app = std::make_unique<VX_Dev_App>();
    Userspace_Common_Options options = userspace_effective_options(config, argc, argv);
    report_unknown_option_values(program, options.unknown_values);
    bool script_failed = false;
    // A script that cannot be read does not stop the program. Clearing its name keeps scripting
    // from being started further down, and script_failed carries the failure to the exit status.
    if (!options.scheme_script.empty()) {
        std::string reason;
        if (!file_can_be_read(options.scheme_script, &reason)) {
            std::fprintf(stderr, "%.*s: cannot read the script %s: %s\n", int(program.size()), program.data(),
                         options.scheme_script.c_str(), reason.c_str());
            options.scheme_script.clear();
            script_failed = true;
        }
    }
    const Userspace_Window_Settings window = userspace_window_settings(config);
    choose_theme(options);
    fill_record(app.get(), config, options, window.ui_scale);
    // Set before the post-init callback runs, so a program can still raise the flag itself; it is
    // read back only after the loop.
    app->run_failed = script_failed;

    vx_app_set_current(app.get());
    const ovk::Error e =
        ovk::init_app(&app->app, window.title.c_str(), window.width, window.height, !config.windowed);
    if (e != ovk::Error::Ok) {
        // The device layer has logged why; nothing of the renderer exists.
        text_measure_caches_destroy();
        vx_app_set_current(nullptr);
        SDL_Quit();
        return 1;
    }
    app->initialized = true;
    app->render_text_enabled = true;
    app->render_stroke_enabled = true;
    app->post_init_callback = config.post_init_callback;
    app->on_update_callback = config.on_update_callback;
    app->passes_only_when_due = config.passes_only_when_due;
    // A capture needs a drawn frame, so one is requested here instead of waiting for some event to
    // cause it.
    if (app->screenshot_requested) {
        app->app.render_requested = true;
        app->scene_dirty = true;
    }

    if (!vx_app_start_renderer(app.get())) {
        tear_down(app.get());
        return 1;
    }
    vx_app_create_ui_state(app.get());
    if (!load_markup(app.get(), config)) {
        std::fflush(stderr);
        vx_app_on_cleanup(app.get());
        tear_down(app.get());
        return 1;
    }
    vx_app_init_grid_interface(app.get());
    // Runs after the markup and the grid interface are in place, and before any script or the
    // first pass of the loop.
    if (app->post_init_callback && app->vxui_state) app->post_init_callback(app->vxui_state, app.get());
    // The common options work as they do in the development program: a
    // script asked for runs once the loop starts, a trace asked for is
    // written, and a trace that cannot be opened fails the run at its end.
    if (!app->scheme_script.empty() && app->vxui_state)
        vx_app_start_scripting(app.get(), app->vxui_state, argc >= 1 ? argv[0] : nullptr);
    const bool trace_failed = !vx_app_open_geometry_trace(app.get());

    vx_run_app(app.get(), Loop_Quit::Finishes_Pass);

    vx_app_on_cleanup(app.get());
    // Both results are taken before tear_down, which destroys what the record holds. The capture
    // is judged by the option as parsed at start-up, not by the record's copy of it.
    const bool capture_failed = vx_app_capture_failed(app.get(), options.screenshot_requested);
    const bool run_failed = app->run_failed;
    tear_down(app.get());
    return vx_app_exit_status(capture_failed || trace_failed || run_failed);
}
