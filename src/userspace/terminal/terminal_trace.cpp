// Watching the running program from outside: see the header.
#include "terminal_trace.h"

#include "fast_dump.h"
#include "fast_terminal.h"
#include "vx_dev_app.h"
#include "vxui_terminal_record.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

struct Trace {
    std::FILE* frame_log = nullptr;
    std::string screen_path;
    uint64_t frames_seen = 0;
    uint64_t chunks_at_update = 0;  // counted before the last update's pacing
    uint64_t chunks_shown = 0;      // what the last fully synced frame showed
};

Trace g_trace;
std::atomic<uint64_t> g_chunks{0};

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void terminal_trace_open() {
    const char* log = std::getenv("QUORIN_TERMINAL_FRAME_LOG");
    if (log && *log) {
        g_trace.frame_log = std::fopen(log, "we");
        if (g_trace.frame_log == nullptr) std::fprintf(stderr, "Cannot write the frame log %s\n", log);
    }
    const char* screen = std::getenv("QUORIN_TERMINAL_SCREEN_FILE");
    if (screen && *screen) g_trace.screen_path = screen;
}

void terminal_trace_close() {
    if (g_trace.frame_log) std::fclose(g_trace.frame_log);
    g_trace = Trace{};
}

void terminal_trace_output_chunk() { g_chunks.fetch_add(1, std::memory_order_relaxed); }

void terminal_trace_key() {
    if (g_trace.frame_log == nullptr) return;
    std::fprintf(g_trace.frame_log, "key %lld\n", static_cast<long long>(steady_ns()));
    std::fflush(g_trace.frame_log);
}

void terminal_trace_before_pacing(const VX_Dev_App* app, const VXUI_Terminal* view) {
    if (g_trace.frame_log == nullptr || app == nullptr) return;
    const uint64_t frames = app->app.ctx.total_frames;
    if (frames != g_trace.frames_seen) {
        // The frame was built after the last update. The chunks counted then
        // had been parsed before it, and they are on screen once its sync
        // pass went through every row (the cursor's row, where an echo lands,
        // is synced in every pass).
        if (view && !view->row_cache_sync_pending) g_trace.chunks_shown = g_trace.chunks_at_update;
        g_trace.frames_seen = frames;
        std::fprintf(g_trace.frame_log, "frame %llu %lld %llu\n", static_cast<unsigned long long>(frames),
                     static_cast<long long>(app->app.ctx.last_present_ns),
                     static_cast<unsigned long long>(g_trace.chunks_shown));
        std::fflush(g_trace.frame_log);
    }
    // The reader counts a chunk after it has parsed it and let go of the
    // model: output the pacing is about to take may not be counted yet, and
    // the frame that shows it would look like a frame without it.
    uint64_t chunks = g_chunks.load(std::memory_order_relaxed);
    if (view && view->terminal && view->terminal->data_available.load() != 0)
        chunks = std::max(chunks, g_trace.chunks_at_update + 1);
    g_trace.chunks_at_update = chunks;
}

void terminal_trace_after_pacing(Fast_Terminal* term, bool new_output) {
    if (g_trace.screen_path.empty() || !new_output || term == nullptr) return;
    std::string text;
    {
        std::lock_guard lock(term->mutex);
        text = fast_dump_text(term);
    }
    // Readers never see half a screen: the file is replaced whole.
    const std::string tmp = g_trace.screen_path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "we");
    if (f == nullptr) return;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), g_trace.screen_path.c_str());
}
