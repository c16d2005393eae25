// quorin_desktop: the home screen. A grid lists the suite's graphical
// programs and a double-click starts one as an independent process; a
// background thread watches the updater's status file and a banner offers
// "Restart to update" once a release has been staged.
#pragma once

#include "grid_interface_registry.h"
#include "vx_dev_app.h"
#include "vxui_types.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Program table and grid model
// ---------------------------------------------------------------------------

struct Desktop_Program {
    const char* display_name;
    const char* file_name;
};

constexpr int k_desktop_program_count = 6;
extern const Desktop_Program k_desktop_programs[k_desktop_program_count];

// The factory registered under "desktop": the same interface on every call.
Grid_Interface* desktop_factory(const Grid_Model_Params* params);

// ---------------------------------------------------------------------------
// Process-wide state
// ---------------------------------------------------------------------------

enum class Update_Banner_State : uint32_t { Hidden = 0, Staged = 1 };

constexpr size_t k_release_text_max = 256;

// Shared by the main thread and the poll thread. The finding (state and
// release text) is published as one unit under `finding_mutex`, so the
// banner never shows a half-written text.
struct Desktop_Update_Poller {
    std::string status_file_path;
    std::string updater_path;
    pthread_t poll_thread{};
    bool poll_thread_running = false;
    std::atomic<uint32_t> poll_stop{0};

    std::mutex finding_mutex;
    Update_Banner_State update_state = Update_Banner_State::Hidden;
    char release_text[k_release_text_max] = {};
    uint32_t release_len = 0;

    // Main thread only.
    Update_Banner_State banner_shown = Update_Banner_State::Hidden;
    float banner_room = -1;  // the label's room its text was cut for
    VXUI_UIIndex update_label_index = -1;

    // The wait between polls is wait_steps sleeps of step_ms, with a look at
    // poll_stop before each; the updater is started after every 60th poll.
    int wait_steps = 60;
    int step_ms = 500;
    std::atomic<uint32_t> polls_done{0};  // for tests that wait for a poll
};

struct Desktop_State {
    std::string exe_dir;       // folder of our own program file; empty when unknown
    std::string data_bin_dir;  // bin below the data folder; empty when unknown
    Desktop_Update_Poller poller;
};

Desktop_State& desktop_state();

// ---------------------------------------------------------------------------
// Program start-up (desktop.cpp)
// ---------------------------------------------------------------------------

// The embedded markup of the shell's window.
const char* desktop_markup();

// The folder of the program file /proc/self/exe names; empty (with a
// warning) when the link cannot be read.
std::string desktop_exe_dir();

// bin below the shell's data folder, or empty when it has none.
std::string desktop_data_bin_dir();

void desktop_post_init(VXUI_State* state, VX_Dev_App* app);

// The whole program: returns its exit status.
int desktop_main(int argc, char** argv);

// ---------------------------------------------------------------------------
// Starting programs (desktop_unix.cpp)
// ---------------------------------------------------------------------------

// The first existing of: file in exe_dir, file in data_bin_dir (each only
// when that folder is known), file relative to the working folder. Empty
// when none exists; `checked` then lists the folder candidates tried.
struct Desktop_Program_Lookup {
    std::string found;
    std::string checked[2];
    int checked_count = 0;
};
Desktop_Program_Lookup desktop_find_program(std::string_view file, const std::string& exe_dir,
                                            const std::string& data_bin_dir);

// The grid's double-click callback: starts the program of the clicked row.
void launch_userspace_app(std::string_view grid_name, int64_t row, int64_t column, void* userdata);

// Starts `path` with no arguments as a process of its own session, with
// standard input on /dev/null, default signal dispositions and no other
// inherited descriptors; never waits for it. True when the child process
// was created (whether or not its program could then be executed).
bool launch_detached(const std::string& path, std::string_view name);

// ---------------------------------------------------------------------------
// Update polling and restart (desktop_update.cpp)
// ---------------------------------------------------------------------------

// Works out the status file and updater paths and starts the poll thread.
void start_update_poller(Desktop_Update_Poller* poller);

// One poll: reads the status file and publishes the finding.
void desktop_poll_once(Desktop_Update_Poller* poller);

// Sets poll_stop, joins the thread and frees the paths.
void stop_update_poller(Desktop_Update_Poller* poller);

// The banner's text for a staged release.
std::string update_banner_text(std::string_view release);

// The release name as the banner shows it: control characters (C0, DEL,
// C1) and bytes that are not UTF-8 as "?", and, when the whole text would
// be wider than `room` pixels in the body font, the name cut at a character
// with an ellipsis so that it fits. A room of 0 or less (not laid out yet)
// keeps at most k_banner_unmeasured_chars characters.
constexpr size_t k_banner_unmeasured_chars = 64;
std::string update_banner_text_fitted(std::string_view release, float room);

// The per-frame update callback: shows or hides the banner when the poll
// thread's finding changed.
void update_banner_refresh(VXUI_State* state, VX_Dev_App* app);

// Starts the launcher and answers the status the shell must end with:
// 0 once it was started, 1 (with a message) when there is no runnable
// launcher in the data folder's bin or it could not be started.
int desktop_restart_launch();

// The click handler of "Restart to update": never returns.
[[noreturn]] void restart_for_update(std::string_view button_id, void* userdata);
