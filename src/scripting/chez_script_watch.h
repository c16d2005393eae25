// What stops a running script from outside the script's reach: the record
// of the outermost script run, the close-request polling that the run
// time's timer and the frame waits share, the watchdog thread that ends the
// program when a script has switched its stop off, and the ceiling on the
// memory the run time maps for its heap.
//
// A script can replace every Scheme-level handler and disable interrupts,
// but it cannot leave the C frame that started it, stop a thread, or map
// memory other than through the run time's allocator; those three are
// where the last resorts live.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Marks the outermost script run for the watchdog while it lives. Nested
// scopes (a script started from a foreign procedure) count as the outer
// one.
class Script_Run_Scope {
public:
    explicit Script_Run_Scope(std::string_view name);
    ~Script_Run_Scope();
    Script_Run_Scope(const Script_Run_Scope&) = delete;
    Script_Run_Scope& operator=(const Script_Run_Scope&) = delete;
};

// The window system's close request as the application reports it. Set by
// the bridge with its context; null hook: never.
void script_watch_set_close_hook(bool (*close_requested)(void* app), void* app);

// Asks the application now whether a close is pending, and remembers it
// for the running script. Main thread.
bool script_watch_close_pending();

// Sleeps `ns` in slices, each after a look at the window system: a wait
// must not hold a close request off for its whole length. False when a
// close request cut it short.
bool script_watch_sleep(int64_t ns);

// The timer's question: 1 when the running script is to be stopped for a
// close request. The window system is asked every few milliseconds at most,
// at once when a wait already saw the request.
int script_watch_poll_stop();

// The heap limit (0: none) that the collector, the timer and the sized
// constructors hold a script to; the run time's mapped memory may pass it
// by the collector's working room, and past that ceiling the program ends.
void script_watch_set_heap_limit(uint64_t bytes);
uint64_t script_watch_heap_limit();
// Bytes the run time has mapped for its heap.
uint64_t script_watch_mapped_bytes();

// Seconds a close request may stay pending while a script keeps running
// before the watchdog ends the program. Tests shorten it.
void script_watch_set_close_deadline(double seconds);
