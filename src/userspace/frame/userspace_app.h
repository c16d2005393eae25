// The program frame of the graphical programs other than vx. A program's
// main reads its own options, fills one Userspace_App_Config and calls
// userspace_app_run once; the frame reads the common options, brings up the
// device, the renderer and the UI state, loads the program's markup, hands
// over through the post-init callback, runs the frame loop and destroys
// everything it made before it returns.
#pragma once

#include "userspace_options.h"
#include "vx_dev_app.h"

#include <cstdint>
#include <string>

struct Userspace_App_Config {
    std::string vxui_file;     // used only when vxui_content is empty
    std::string vxui_content;  // markup text
    bool windowed = false;     // false: fullscreen
    int64_t width = 0;         // 0 or less: 1200 when windowed, else the desktop's
    int64_t height = 0;        // 0 or less: 800 when windowed, else the desktop's
    std::string title;         // empty: "Quorin"
    int32_t present_mode = 0;  // 0 immediate, 1 mailbox, 2 FIFO, 3 FIFO relaxed
    bool present_mode_set = false;
    bool prefer_mailbox = false;  // when present_mode_set is false
    float ui_scale = 0.0f;        // 0 or less: 1
    bool screenshot_requested = false;
    std::string screenshot_suffix;
    bool screenshot_continue = false;
    bool trace_geometry_requested = false;
    std::string trace_geometry_path;
    std::string theme_name;  // empty keeps the current theme
    VXUI_Theme_Variant theme_variant = VXUI_Theme_Variant::Regular;
    std::string scheme_script;
    Font_Scheme_Mode font_scheme_mode = Font_Scheme_Mode::Full;
    // Once, after the markup is loaded; not called when no UI state exists.
    VX_App_Callback post_init_callback = nullptr;
    // Once per pass of the loop, after the framework's own update.
    VX_App_Callback on_update_callback = nullptr;
    // Every piece of the program's work says when it needs the next pass
    // (ovk::request_pass_in) or wakes the loop: an idle window then sleeps
    // until the next event or that time, without the loop's bound on idle
    // waits.
    bool passes_only_when_due = false;
};

// The window and scale the frame opens with, after the record's defaults.
struct Userspace_Window_Settings {
    int32_t width = 0, height = 0;
    std::string title;
    float ui_scale = 1.0f;
};
Userspace_Window_Settings userspace_window_settings(const Userspace_App_Config& config);

// The record's settings with the common options among argv[1..argc) applied.
Userspace_Common_Options userspace_effective_options(const Userspace_App_Config& config, int argc,
                                                      char** argv);

// Runs the program: start-up, the frame loop, shut-down. The callbacks and
// every string of `config` but the capture name must outlive the call.
// argv[0] names the program file, for finding the fonts beside it.
// Returns the exit status the program should end with: 0 after a normal
// run; 1 when the device or the renderer did not start, when the markup
// did not load ("Error: Failed to load ..." on standard error), when an
// asked-for capture failed or was never taken, or when something the
// command line named failed and the run went on without it (a script file
// that cannot be read, or a program's document: the program sets the
// record's run_failed after saying so on standard error).
int userspace_app_run(const Userspace_App_Config& config, int argc, char** argv);
