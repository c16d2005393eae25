// The smallest program on the program frame, for its tests and benchmarks:
// a built-in window of one swatch and one label, or the markup file named
// by the first argument that is neither an option nor an option's value.
// It prints "first frame presented" once a frame is on screen, and at exit
// how often the frame called it back. With -quit-in-update N its Nth update
// asks for a capture named "quit-pass" and pushes a quit, as a program
// whose work has ended does: the capture shows whether that pass drew.
// With -idle-seconds S it stays idle S seconds after the first frame, then
// prints how many passes the loop ran and frames it presented meanwhile and
// quits; with -idle-redraw R as well, a timer asks for a frame every R
// seconds of that time, as a monitor's refresh does. It also prints the
// passes from half a second after the first frame on, once the loop's
// short waits after start-up are over. -passes-when-due declares that its
// work all asks for its passes.
//
// Usage: frame_minimal [FILE.vxui] [-quit-in-update N] [-idle-seconds S [-idle-redraw R]]
//                      [-passes-when-due] [frame and device options]
#include "loop_wake.h"
#include "userspace_app.h"
#include "userspace_help.h"

#include "sdl3.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* MARKUP = R"(widget main: Window {
  bg_color: #203040
  widget column: VBox {
    widget swatch: Panel {
      width: 200
      height: 100
      bg_color: #c83214
    }
    widget caption: Label {
      text: "Quorin HHHH"
      fg_color: #ffffff
    }
  }
}
)";

int g_post_init_calls = 0;
long g_update_calls = 0;

void post_init(VXUI_State*, VX_Dev_App*) { ++g_post_init_calls; }
bool g_first_frame_told = false;
long g_quit_in_update = 0;  // 0: never
double g_idle_seconds = 0;   // 0: no idle measurement
double g_idle_end = 0;       // loop clock, once the first frame is on screen
long g_idle_passes = 0;
double g_idle_redraw = 0;      // 0: no timer frames while idle
double g_next_redraw = 0;      // loop clock
uint64_t g_idle_first_frames = 0;
double g_idle_settled = 0;  // loop clock: half a second after the first frame
long g_settled_passes = 0;

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// Counts the passes of an idle window and quits when the time is up; the
// loop is asked to wake then, as any timer of a program asks.
void measure_idle(VX_Dev_App* app) {
    if (g_idle_seconds <= 0 || g_idle_end <= 0) return;
    const double now = ovk::loop_clock_seconds();
    if (now >= g_idle_end) {
        std::printf("passes while idle: %ld\n", g_idle_passes);
        std::printf("passes after half a second: %ld\n", g_settled_passes);
        std::printf("frames while idle: %llu\n",
                    static_cast<unsigned long long>(app->app.ctx.total_frames - g_idle_first_frames));
        std::fflush(stdout);
        g_idle_seconds = 0;
        push_quit();
        return;
    }
    ++g_idle_passes;
    if (now >= g_idle_settled) ++g_settled_passes;
    ovk::request_pass_at(app->app, g_idle_end);
    if (g_idle_redraw <= 0) return;
    if (now >= g_next_redraw) {
        app->scene_dirty = true;
        app->app.render_requested = true;
        g_next_redraw = now + g_idle_redraw;
    }
    ovk::request_pass_at(app->app, g_next_redraw);
}

// The update of the pass after the first present tells the benchmarks that
// a frame is on screen.
void on_update(VXUI_State*, VX_Dev_App* app) {
    ++g_update_calls;
    if (g_update_calls == g_quit_in_update) {
        app->app.render_requested = true;
        app->screenshot_requested = true;
        app->screenshot_continue = true;
        app->screenshot_captured = false;
        app->screenshot_suffix = "quit-pass";
        push_quit();
    }
    measure_idle(app);
    if (!g_first_frame_told && app->app.ctx.total_frames >= 1) {
        g_first_frame_told = true;
        std::puts("first frame presented");
        std::fflush(stdout);
        if (g_idle_seconds > 0) {
            g_idle_end = ovk::loop_clock_seconds() + g_idle_seconds;
            g_next_redraw = ovk::loop_clock_seconds() + g_idle_redraw;
            g_idle_first_frames = app->app.ctx.total_frames;
            g_idle_settled = ovk::loop_clock_seconds() + 0.5;
            ovk::request_pass_at(app->app, g_idle_end);
        }
    }
}

const char* document_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-quit-in-update") == 0 || std::strcmp(argv[i], "-idle-seconds") == 0 ||
            std::strcmp(argv[i], "-idle-redraw") == 0 ||
            userspace_option_consumes_value(argv[i], i + 1 < argc ? argv[i + 1] : nullptr)) {
            ++i;
            continue;
        }
        if (argv[i][0] != '-') return argv[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (userspace_help_asked(argc, argv)) {
        userspace_print_help(
            stdout, {"frame_minimal [FILE.vxui] [options]",
                     "The smallest program on the program frame: one swatch and one label, or the markup FILE.",
                     {"  -quit-in-update N           capture \"quit-pass\" in the Nth update and quit",
                      "  -idle-seconds S             stay idle S seconds after the first frame, count the passes, quit",
                      "  -idle-redraw R              while idle, ask for a frame every R seconds",
                      "  -passes-when-due            the loop runs a pass only when one is due"}});
        return 0;
    }
    Userspace_App_Config config;
    config.windowed = true;
    config.width = 640;
    config.height = 400;
    config.title = "Frame";
    if (const char* file = document_argument(argc, argv)) config.vxui_file = file;
    else config.vxui_content = MARKUP;
    config.post_init_callback = post_init;
    config.on_update_callback = on_update;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-passes-when-due") == 0) config.passes_only_when_due = true;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "-quit-in-update") == 0) g_quit_in_update = std::strtol(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "-idle-seconds") == 0) g_idle_seconds = std::strtod(argv[i + 1], nullptr);
        if (std::strcmp(argv[i], "-idle-redraw") == 0) g_idle_redraw = std::strtod(argv[i + 1], nullptr);
    }
    const int status = userspace_app_run(config, argc, argv);
    std::printf("post-init calls: %d, update calls: %s\n", g_post_init_calls, g_update_calls > 0 ? "some" : "none");
    return status;
}
