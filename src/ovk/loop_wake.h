// What ends the frame loop's wait besides window-system input: a time by
// which some part of the program needs a pass (a refresh timer, a caret
// blink, a settling resize), and a wake-up from another thread whose work
// the next pass shows.
#pragma once

#include "ovk.h"

namespace ovk {

// The loop's clock: SDL's performance counter in seconds.
double loop_clock_seconds();

// Asks for a pass no later than `t` (loop clock); the earliest request of a
// pass wins. The loop clears the request when it starts waiting again, so
// a timer asks anew on every pass it is still waiting.
void request_pass_at(App& app, double t);
void request_pass_in(App& app, double seconds);

// Safe from any thread: ends the loop's current wait soon. Wake-ups made
// before the loop takes the first one are merged into it.
void wake_frame_loop();

// True when `e` is a wake-up (the loop drops it without handling it);
// taking it lets the next wake_frame_loop post again.
bool take_wake_event(const SDL_Event& e);

// The loop's wait: the next event, or false after `timeout_ms` (0: do not
// wait) or a wake-up. On X11 it sleeps in poll on the display connection
// and a wake-up descriptor of its own, so a wake-up from another thread
// reaches the loop without a trip through the X server; elsewhere it is
// SDL's own wait.
bool wait_event(App& app, SDL_Event* event, int timeout_ms);

}  // namespace ovk
