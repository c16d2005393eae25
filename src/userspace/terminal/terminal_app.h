// The terminal program: its options, its program state, the frame's two
// callbacks, the view's key and text listeners, and the clean-up after the
// frame returned.
#pragma once

#include "userspace_app.h"

#include <cstdint>
#include <string>
#include <vector>

struct Fast_Terminal;
struct VXUI_Terminal;
struct VXUI_Label;

struct Terminal_Options {
    std::string run_command;  // typed into the shell at start-up; empty: none
    bool exit_on_pty_exit = false;
    bool no_escape_close = false;  // accepted; Escape always goes to the shell
};

// Reads the program's own options among argv[1..argc); problems are
// reported on standard error.
Terminal_Options terminal_parse_options(int argc, char** argv);

// One label of the status bar with the text it shows: the label's text
// points into `text`, which lives as long as the program state.
struct Terminal_Status_Label {
    VXUI_Label* label = nullptr;
    std::string text;
};

// One per process, reachable through terminal_app_state(): listeners and
// frame callbacks get no user data.
struct Terminal_App_State {
    Fast_Terminal* terminal = nullptr;
    VXUI_Terminal* term_widget = nullptr;
    VXUI_State* ui = nullptr;
    Terminal_Status_Label size_label, fps_label, throughput_label;
    std::string run_command;
    bool exit_on_pty_exit = false;
    bool exit_requested = false;
    // How the shell ended, once --exit-on-pty-exit saw it end: its exit
    // status, or 128 plus the signal that ended it; -1 before.
    int shell_exit_status = -1;
    int64_t frame_count = 0, fps_last_ns = 0;
    double fps = 0;
    int64_t lines_count = 0, throughput_last_ns = 0;
    double lines_per_second = 0;
    bool alt_down = false;
    // The last key-down sent its printable key itself (or was the frame's):
    // text input for it is dropped until the next key-down.
    bool text_swallowed = false;
    int64_t shown_rows = 0, shown_cols = 0;  // the size the size label shows
    int64_t frame_busy_seen_ns = 0;  // the last update that saw the device drawing a frame
};

Terminal_App_State* terminal_app_state();

// The window's markup: a header, the view "term" and a status bar.
extern const char* const TERMINAL_MARKUP;

// The options app_post_init reads.
void terminal_set_options(const Terminal_Options& o);

// The frame's record for this program.
Userspace_App_Config terminal_app_config();

// The frame's callbacks.
void app_post_init(VXUI_State* ui, VX_Dev_App* app);
void app_on_update(VXUI_State* ui, VX_Dev_App* app);

// Destroys the terminal and the program state.
void app_cleanup();

// The status the program ends with after the frame returned `frame_status`:
// a failed frame's own status; else, when the window closed because the
// shell ended (--exit-on-pty-exit), the shell's status; else 0. Call before
// app_cleanup.
int terminal_exit_status(int frame_status);

// Wall-clock nanoseconds.
int64_t terminal_now_ns();

// The texts of the status bar.
std::string terminal_fps_text(double fps);
std::string terminal_throughput_text(double lines_per_second);
