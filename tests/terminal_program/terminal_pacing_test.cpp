// When shell output is drawn, on a model without a shell: output is
// announced by setting the model's flag as its reader does, and time is
// handed in.
#include "terminal_pacing.h"

#include "fast_terminal.h"
#include "vxui_terminal_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t MS = 1'000'000;

struct Paced_View {
    Fast_Terminal* term = nullptr;
    VXUI_Terminal widget{};

    Paced_View() {
        Fast_Terminal_Error error{};
        term = fast_terminal_create_detached(24, 80, fast_allocator_default(), &error);
        widget.terminal = term;
    }
    ~Paced_View() { fast_terminal_destroy(term); }

    // One frame at `t`, with new output when `output`; true when it redrew.
    bool frame(int64_t t, bool output, const Pacing_Frame& device = {}) {
        if (output) term->data_available.store(1);
        return terminal_pace_output(&widget, term, t, device).redraw;
    }
    void set_sync(bool on) {
        std::lock_guard lock(term->mutex);
        term->parser.modes.synchronized_output = on;
        term->parser.sync_output_burst = true;
    }
};

TEST(TerminalPacing, SingleChunkAfterIdleIsDrawnInItsFrame) {
    Paced_View v;
    EXPECT_FALSE(v.frame(1000 * MS, false));
    EXPECT_TRUE(v.frame(5000 * MS, true));
    EXPECT_TRUE(v.widget.row_cache_sync_pending);
    EXPECT_FALSE(v.widget.output_pending_render);
}

// Output every 5 ms for a second, a frame every 1 ms: about one redraw per
// 16 ms, and the last chunk drawn 30 ms after the output stopped.
TEST(TerminalPacing, StreamingOutputIsDrawnAtMostEvery16Ms) {
    Paced_View v;
    const int64_t start = 10'000 * MS;
    std::vector<int64_t> redraws;
    for (int64_t ms = 0; ms <= 1000; ++ms) {
        const int64_t t = start + ms * MS;
        if (v.frame(t, ms % 5 == 0)) redraws.push_back(ms);
    }
    ASSERT_GE(redraws.size(), 2u);
    for (size_t i = 1; i < redraws.size(); ++i) EXPECT_GE(redraws[i] - redraws[i - 1], 16) << i;
    EXPECT_GE(redraws.size(), 40u);
    EXPECT_LE(redraws.size(), 64u);
    // The last output was at 1000 ms; its frame is pending until 30 ms of
    // quiet, or 100 ms since the last redraw.
    const bool pending = v.widget.output_pending_render;
    int64_t drawn_at = -1;
    for (int64_t ms = 1001; ms <= 1200 && drawn_at < 0; ++ms)
        if (v.frame(start + ms * MS, false)) drawn_at = ms;
    if (pending) {
        EXPECT_EQ(drawn_at, 1030);
    } else {
        EXPECT_EQ(drawn_at, -1);
    }
}

TEST(TerminalPacing, IntervalFollowsASlowerDisplayOnly) {
    struct Case {
        double hz;
        int64_t interval_ns;
    } cases[] = {{0, 16 * MS}, {-5, 16 * MS}, {60, 16'666'666}, {144, 16 * MS}, {30, 33'333'333}};
    for (const Case& c : cases) EXPECT_EQ(terminal_pacing_interval_ns(c.hz), c.interval_ns) << c.hz;
}

// Streaming output, a frame every 1 ms, on a device that needs 35 ms to
// draw a frame: the next redraw waits an interval after the device finished,
// and the last output is still drawn once it stops.
TEST(TerminalPacing, StreamingOutputLetsASlowDeviceRestBetweenFrames) {
    Paced_View v;
    const int64_t start = 40'000 * MS;
    constexpr int64_t DRAW_MS = 35;
    int64_t busy_until = -1, busy_seen = 0;
    std::vector<int64_t> redraws;
    auto frame = [&](int64_t ms, bool output) {
        const int64_t t = start + ms * MS;
        Pacing_Frame device{16 * MS, busy_seen};
        if (ms < busy_until) device.done_ns = busy_seen = t;
        if (!v.frame(t, output, device)) return false;
        busy_until = ms + DRAW_MS;
        redraws.push_back(ms);
        return true;
    };
    for (int64_t ms = 0; ms <= 1000; ++ms) frame(ms, ms % 5 == 0);
    ASSERT_GE(redraws.size(), 2u);
    // Less the millisecond between two frames' looks at the device.
    for (size_t i = 1; i < redraws.size(); ++i) EXPECT_GE(redraws[i] - redraws[i - 1], DRAW_MS + 16 - 1) << i;
    EXPECT_GE(redraws.size(), 15u);
    int64_t drawn_at = -1;
    for (int64_t ms = 1001; ms <= 1200 && drawn_at < 0; ++ms)
        if (frame(ms, false)) drawn_at = ms;
    if (redraws.back() != 1000) {
        EXPECT_GE(drawn_at, 1001);
        EXPECT_LE(drawn_at, 1030);
    }
}

// A chunk 40 ms after the previous redraw: held back only while the device
// finished that frame less than an interval ago, and a device that never
// seems to finish holds streaming output back no longer than 100 ms after
// the last redraw.
TEST(TerminalPacing, DeviceStateNeverDelaysOutputForLong) {
    struct Case {
        const char* what;
        int64_t render_ms, done_ms;  // relative to the chunk; done 0: still drawing
        bool drawn_at_once;
    } cases[] = {{"after a long idle", -1000, -990, true},
                 {"finished 20 ms ago", -40, -20, true},
                 {"finished 5 ms ago", -40, -5, false},
                 {"still drawing", -40, 0, false}};
    for (const Case& c : cases) {
        Paced_View v;
        const int64_t t0 = 50'000 * MS;
        EXPECT_TRUE(v.frame(t0 + c.render_ms * MS, true)) << c.what;
        EXPECT_EQ(v.frame(t0, true, {16 * MS, t0 + c.done_ms * MS}), c.drawn_at_once) << c.what;
        int64_t drawn_at = c.drawn_at_once ? 0 : -1;
        for (int64_t ms = 1; ms <= 200 && drawn_at < 0; ++ms)
            if (v.frame(t0 + ms * MS, true, {16 * MS, t0 + ms * MS})) drawn_at = ms;
        EXPECT_GE(drawn_at, 0) << c.what;
        if (!c.drawn_at_once) {
            EXPECT_LE(drawn_at - c.render_ms, 100) << c.what;
        }
    }
}

TEST(TerminalPacing, OutputWaitsForTheEndOfSynchronizedOutput) {
    Paced_View v;
    const int64_t t0 = 20'000 * MS;
    v.set_sync(true);
    EXPECT_FALSE(v.frame(t0, true));
    EXPECT_FALSE(v.frame(t0 + 100 * MS, true));
    EXPECT_TRUE(v.widget.output_sync_pending);
    v.set_sync(false);
    // The mode ended: everything pending is drawn from the top row.
    EXPECT_TRUE(v.frame(t0 + 200 * MS, false));
    EXPECT_FALSE(v.widget.output_sync_pending);
    EXPECT_EQ(v.widget.row_cache_sync_row, 0);
}

TEST(TerminalPacing, SynchronizedOutputNeverEndedIsForcedOffAfterOneSecond) {
    Paced_View v;
    const int64_t t0 = 30'000 * MS;
    v.set_sync(true);
    std::vector<int64_t> redraws;
    for (int64_t ms = 0; ms <= 1100; ms += 10)
        if (v.frame(t0 + ms * MS, ms % 50 == 0)) redraws.push_back(ms);
    ASSERT_FALSE(redraws.empty());
    EXPECT_EQ(redraws.front(), 1000);
    std::lock_guard lock(v.term->mutex);
    EXPECT_FALSE(v.term->parser.modes.synchronized_output);
}

}  // namespace
