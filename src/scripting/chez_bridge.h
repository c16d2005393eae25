// The bridge between the program and the embedded Scheme run time: the
// foreign procedures' context, their registration with the prelude that
// names them for scripts, guarded evaluation and loading, and the start-up
// scripts. Every operation is a no-op (or answers the void object) while the
// run time is not ready.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VXUI_State;

// The application as the foreign procedures and the per-frame steps see it.
// The frame loop fills it; a null `app` means there is no application.
struct Chez_App_Hooks {
    void* app = nullptr;
    // The frame counter scripts see (the application's event frame count).
    int64_t (*frame_count)(void* app) = nullptr;
    // Performs a screenshot command: sets the application's request with
    // `name` as the suffix; the capture happens in the frame.
    void (*request_screenshot)(void* app, const std::string& name) = nullptr;
    // Asks the program to end like a window close; null pushes an SDL quit
    // event.
    void (*request_quit)(void* app) = nullptr;
    // True when the window system holds a close request. Asked every few
    // milliseconds while a script runs, which the request then stops; the
    // request itself is left for the frame loop. While a script keeps the
    // frame thread from asking, the watchdog thread asks instead (never
    // both at once). Null: never.
    bool (*close_requested)(void* app) = nullptr;
};

// The bridge context, nil until chez_register_foreign stores it.
VXUI_State* chez_bridge_state();
const Chez_App_Hooks* chez_bridge_app();  // nullptr without an application
int64_t chez_bridge_now();                // the frame counter, 0 without an application

// Stores the context, registers the 32 foreign procedures and runs the
// prelude that names them, compiled when the program was built. Does nothing
// when the run time is not ready. Evaluation, loading and guarded calls load
// the run time's compiler first (chez_load_compiler); this does not.
void chez_register_foreign(VXUI_State* state, const Chez_App_Hooks* app);

// Evaluates the first datum of `text` in the interaction environment. A
// Scheme error is reported on standard error with its line and column in the
// text and answers the void object, as does a text without a datum.
// The result is a Scheme object word (scheme.h `ptr`).
void* chez_eval(std::string_view text);

// The top-level value of the symbol `name`: the void object when the run
// time is not ready, the unbound marker when the symbol has no value.
void* chez_resolve(std::string_view name);
bool chez_is_void(void* value);
bool chez_is_unbound(void* value);

// Loads a Scheme source file: every datum is evaluated in turn. The path is
// handed to Scheme as a string object, never as source text. The first
// error is reported with the file's name, line and column and ends the load;
// the program goes on. False when the file could not be read or a datum
// failed.
bool chez_load_file(std::string_view path);

// Loads keycodes.scm, vx-stdlib.scm and vx-llm.scm from the trusted root's
// scheme folder (chez_startup_script_root); nothing when there is none.
void chez_load_startup_scripts();

// The heap size past which a running script is stopped with a message
// naming it (the program goes on); 0 is no limit. The default is 1 GiB.
// A script that switched its stop off ends the program once the run
// time's memory passes about twice the limit.
void chez_set_heap_limit(uint64_t bytes);

// The status a script's (exit N) asked the program to end with, -1 while
// none did. The exit also asks the program to end like sys_exit.
int chez_script_exit_status();

// One collection of every generation. Starting the run time and loading the
// start-up scripts leave several MiB of garbage that the collector would
// otherwise keep, resident, until the heap next grows; collected once
// (about a millisecond), its pages go back to the system. Does nothing when
// the run time is not ready.
void chez_collect_start_up_garbage();

// The folder whose scheme/ scripts run at start-up: VX_ROOT when set, else
// the folder above the executable's bin/ when it holds scheme/, else empty.
// Never a folder found by searching from the working folder.
std::string chez_startup_script_root();

// Calls `proc` with an await id and a boolean inside the same guard as
// evaluation, so an error in the script's resume hook is reported, not fatal.
void chez_call_guarded(void* proc, int64_t id, bool satisfied);
