// When new shell output is drawn: at most one redraw per 16 ms (or per
// refresh of a slower display) while output streams, and not before that
// much time has passed since the device finished the previous frame, so a
// device that needs longer than a refresh for a frame gets to rest between
// frames instead of drawing back to back; the last output of a burst 30 ms after it stopped (at the latest
// 100 ms after the previous redraw), and nothing new while the shell holds
// synchronized output, which is switched off by force after 1 s.
#pragma once

#include <cstdint>

struct Fast_Terminal;
struct VXUI_Terminal;

inline constexpr int64_t PACING_MIN_INTERVAL_NS = 16'000'000;
inline constexpr int64_t PACING_QUIET_NS = 30'000'000;
inline constexpr int64_t PACING_MAX_DELAY_NS = 100'000'000;
inline constexpr int64_t PACING_SYNC_TIMEOUT_NS = 1'000'000'000;

// The display and the device as the pacing sees them.
struct Pacing_Frame {
    int64_t min_interval_ns = PACING_MIN_INTERVAL_NS;
    // When the device finished drawing the previous frame (`now_ns` while it
    // is still drawing it); 0 when unknown.
    int64_t done_ns = 0;
};

// The interval between redraws of streaming output on a display refreshed
// `refresh_hz` times a second (0: unknown).
int64_t terminal_pacing_interval_ns(double refresh_hz);

struct Output_Pacing {
    bool redraw;      // the caller requests a redraw
    bool new_output;  // the model had new output
    // Wall-clock time by which the next step must run although no output
    // comes (a held-back redraw, the synchronized-output timeout); 0: none.
    int64_t next_step_ns = 0;
};

// One frame's pacing step at wall-clock time `now_ns` for the view showing
// `term`. Takes the model's mutex only for its synchronized-output fields.
Output_Pacing terminal_pace_output(VXUI_Terminal* widget, Fast_Terminal* term, int64_t now_ns,
                                   const Pacing_Frame& frame = {});
