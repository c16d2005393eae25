// Output pacing: see the header.
#include "terminal_pacing.h"

#include "fast_terminal.h"
#include "vxui_terminal_record.h"

#include <algorithm>

namespace {

// Decides at each step whether the view redraws for shell output or holds it back, and when the
// next step is due. A step first settles whether synchronized output is on, then handles a change
// of that mode, then new output, and last a redraw still owed. Times and pending flags live in the
// view's record and so carry over between steps, while the parser's fields are shared and touched
// under the model's mutex.
constexpr uint8_t GEOMETRY_BIT = uint8_t(vxui_bit(Dirty_Flag::Geometry));

void sync_rows_from_top(VXUI_Terminal* w) {
    w->row_cache_sync_pending = true;
    w->row_cache_sync_row = 0;
    w->parent.dirty_flags |= GEOMETRY_BIT;
}

// Whether synchronized output is on now, forcing it off once it has been
// on for the timeout.
bool synchronized_output_now(VXUI_Terminal* w, Fast_Terminal* term, int64_t t) {
    bool s;
    {
        std::lock_guard lock(term->mutex);
        s = term->parser.modes.synchronized_output;
    }
    if (!s) {
        w->output_sync_start_ns = 0;
        return false;
    }
    // The timeout counts from the first step that saw the mode on, not from the moment it was set.
    if (w->output_sync_start_ns <= 0) {
        w->output_sync_start_ns = t;
        return true;
    }
    if (t - w->output_sync_start_ns >= PACING_SYNC_TIMEOUT_NS) {
        {
            std::lock_guard lock(term->mutex);
            // The mutex was released after the first read, so the mode is checked again. If it
            // went off meanwhile, s stays true and the next step notices the end.
            if (term->parser.modes.synchronized_output) {
                term->parser.modes.synchronized_output = false;
                term->parser.sync_output_burst = true;
                s = false;
            }
        }
        w->output_sync_start_ns = 0;
    }
    return s;
}

// When the held-back redraw or the forced end of synchronized output falls
// due, if no output comes before.
int64_t next_step(const VXUI_Terminal* w) {
    int64_t due = 0;
    auto sooner = [&](int64_t t) {
        if (due == 0 || t < due) due = t;
    };
    if (w->output_sync_active && w->output_sync_start_ns > 0) sooner(w->output_sync_start_ns + PACING_SYNC_TIMEOUT_NS);
    if (!w->output_sync_active && w->output_pending_render) {
        // With output at 50 ms and the last redraw at 40 ms, the candidates are 80 and 140 ms, and
        // 80 wins.
        sooner(w->output_last_time_ns + PACING_QUIET_NS);
        sooner(w->output_last_render_ns + PACING_MAX_DELAY_NS);
    }
    return due;
}

// Streaming output waits while the last redraw, or the end of the device's
// work on the last frame, lies less than an interval back.
bool too_soon(const VXUI_Terminal* w, int64_t t, const Pacing_Frame& frame) {
    const int64_t since_render = t - w->output_last_render_ns;
    if (since_render > 0 && since_render < frame.min_interval_ns) return true;
    // A device that seems never to finish holds output back no longer than
    // a burst's end would be.
    if (since_render >= PACING_MAX_DELAY_NS) return false;
    // While the device is still drawing, done_ns equals t, so the difference is 0 and output
    // waits.
    const int64_t since_done = t - frame.done_ns;
    return frame.done_ns > 0 && since_done >= 0 && since_done < frame.min_interval_ns;
}

Output_Pacing pace(VXUI_Terminal* w, Fast_Terminal* term, int64_t t, const Pacing_Frame& frame) {
    Output_Pacing result{false, false};
    const bool s = synchronized_output_now(w, term, t);

    if (s != w->output_sync_active) {
        w->output_sync_active = s;
        if (s) {
            w->row_cache_sync_pending = false;
        } else if (w->output_sync_pending || w->output_pending_render) {
            w->output_sync_pending = false;
            w->output_pending_render = false;
            sync_rows_from_top(w);
            w->output_last_render_ns = t;
            result.redraw = true;
        }
    }

    // Reading and clearing in one atomic operation keeps a flag set by another thread from being
    // lost between the two.
    if (term->data_available.exchange(0) != 0) {
        result.new_output = true;
        w->output_last_time_ns = t;
        bool burst;
        {
            std::lock_guard lock(term->mutex);
            burst = term->parser.sync_output_burst;
            term->parser.sync_output_burst = false;
        }
        if (s || burst) {
            w->output_sync_pending = true;
            w->output_pending_render = true;
            if (!s) {
                sync_rows_from_top(w);
                result.redraw = true;
            }
        } else {
            // Unlike sync_rows_from_top, this leaves row_cache_sync_row where it is.
            w->row_cache_sync_pending = true;
            w->parent.dirty_flags |= GEOMETRY_BIT;
            if (too_soon(w, t, frame)) {
                w->output_pending_render = true;
            } else {
                result.redraw = true;
                w->output_last_render_ns = t;
                w->output_pending_render = false;
            }
        }
        return result;
    }

    if (!s && w->output_pending_render) {
        const int64_t since_output = t - w->output_last_time_ns;
        const int64_t since_render = t - w->output_last_render_ns;
        // The comparisons with zero and the last redraw cover a wall clock that was set back,
        // which would otherwise delay the owed redraw.
        if (since_output <= 0 || since_output >= PACING_QUIET_NS || t <= w->output_last_render_ns ||
            since_render >= PACING_MAX_DELAY_NS) {
            result.redraw = true;
            w->output_last_render_ns = t;
            w->output_pending_render = false;
        }
    }
    return result;
}

}  // namespace

int64_t terminal_pacing_interval_ns(double refresh_hz) {
    // The negated test also catches NaN.
    if (!(refresh_hz > 0)) return PACING_MIN_INTERVAL_NS;
    // 60 Hz gives about 16.67 ms; 144 Hz would give 6.9 ms and is raised to 16.
    return std::max(PACING_MIN_INTERVAL_NS, int64_t(1e9 / refresh_hz));
}

Output_Pacing terminal_pace_output(VXUI_Terminal* w, Fast_Terminal* term, int64_t t, const Pacing_Frame& frame) {
    Output_Pacing result = pace(w, term, t, frame);
    // Runs after pace, which changes the fields the due time is computed from.
    result.next_step_ns = next_step(w);
    return result;
}
