// The geometry trace writer: see the header.
#include "geometry_trace.h"

#include "json_text.h"
#include "log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Relaxed order is enough because the flag publishes no other data: the trace state behind it
// stays on the main thread.
std::atomic<bool> g_trace_geometry_frame_active{false};

namespace {

// Touched only on the main thread, inside the frame.
struct Trace_State {
    std::FILE* file = nullptr;
    std::string path;
    // Set together with `file` once the open has succeeded; `finish` advances the event count only
    // while it is set.
    bool started = false;
    uint64_t event_count = 0;
    uint64_t frame_index = 0;
    uint32_t draw_items = 0;
    bool draw_items_dropped = false;
    // Stays set after one short write, so that close reports the failure even when fclose itself
    // succeeds.
    bool write_failed = false;
};

Trace_State g_trace;

}  // namespace

bool trace_geometry_open(const std::string& path) {
    // The earlier trace is closed and reported first, and it stays closed even if the new path
    // cannot be opened.
    trace_geometry_close();
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code is not looked at: a folder that could not be made shows up as the failing
    // fopen below, which logs the reason.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        VX_LOG_ERROR("Geometry trace: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    g_trace = Trace_State{};
    g_trace.file = f;
    g_trace.path = path;
    g_trace.started = true;
    return true;
}

bool trace_geometry_is_open() { return g_trace.file != nullptr; }

void trace_geometry_frame_begin(uint64_t frame) {
    if (g_trace.file == nullptr) return;
    g_trace.frame_index = frame;
    g_trace_geometry_frame_active.store(true, std::memory_order_relaxed);
}

void trace_geometry_frame_end() {
    g_trace_geometry_frame_active.store(false, std::memory_order_relaxed);
    // Hands the frame's lines to the system, so a later crash of the program does not lose frames
    // already ended.
    if (g_trace.file) std::fflush(g_trace.file);
}

void trace_geometry_close() {
    g_trace_geometry_frame_active.store(false, std::memory_order_relaxed);
    if (g_trace.file) {
        // fclose stands first in the condition so that it runs whatever write_failed says; it also
        // writes out buffered data, so its own result matters.
        if (std::fclose(g_trace.file) != 0 || g_trace.write_failed)
            VX_LOG_ERROR("Geometry trace: writing %s failed", g_trace.path.c_str());
        else
            VX_LOG_INFO("Geometry trace: %llu events written to %s",
                        static_cast<unsigned long long>(g_trace.event_count), g_trace.path.c_str());
    }
    g_trace = Trace_State{};
}

uint64_t trace_geometry_event_count() { return g_trace.event_count; }
uint64_t trace_geometry_frame_index() { return g_trace.frame_index; }
uint32_t& trace_geometry_draw_items() { return g_trace.draw_items; }
bool& trace_geometry_draw_items_dropped() { return g_trace.draw_items_dropped; }

// ---- Events -----------------------------------------------------------------------------

Trace_Event::Trace_Event(std::string_view type) {
    line_.reserve(256);
    line_.push_back('{');
    string("trace", "geometry");
    string("type", type);
    integer("frame", static_cast<int64_t>(g_trace.frame_index));
    // The index is read here but advanced only in `finish`. Two events under construction at once
    // would carry the same index, so finish one before building the next.
    integer("event_index", static_cast<int64_t>(g_trace.event_count));
}

void Trace_Event::key(std::string_view k) {
    // `first_` says whether the innermost open object or array is still empty; a comma goes before
    // each member but the first.
    if (!first_) line_.push_back(',');
    first_ = false;
    json_append_string(&line_, k);
    line_.push_back(':');
}

Trace_Event& Trace_Event::integer(std::string_view k, int64_t v) {
    key(k);
    json_append_int(&line_, v);
    return *this;
}

Trace_Event& Trace_Event::number(std::string_view k, double v) {
    key(k);
    json_append_number(&line_, v);
    return *this;
}

Trace_Event& Trace_Event::boolean(std::string_view k, bool v) {
    key(k);
    line_.append(v ? "true" : "false");
    return *this;
}

Trace_Event& Trace_Event::string(std::string_view k, std::string_view v) {
    key(k);
    json_append_string(&line_, v);
    return *this;
}

Trace_Event& Trace_Event::null(std::string_view k) {
    key(k);
    line_.append("null");
    return *this;
}

Trace_Event& Trace_Event::color(std::string_view k, uint32_t c) {
    begin_object(k);
    // Example: 0x80FF0010 gives r 16, g 0, b 255, a 128.
    integer("r", c & 0xFF);
    integer("g", (c >> 8) & 0xFF);
    integer("b", (c >> 16) & 0xFF);
    integer("a", (c >> 24) & 0xFF);
    return end_object();
}

Trace_Event& Trace_Event::short_text(std::string_view k, std::string_view text, std::string_view flag_key) {
    // A text of exactly 96 bytes is not cut. The cut may split a UTF-8 sequence;
    // json_append_string then replaces the broken tail, so the line stays valid JSON.
    const bool cut = text.size() > TRACE_TEXT_MAX;
    string(k, cut ? text.substr(0, TRACE_TEXT_MAX) : text);
    if (!flag_key.empty()) boolean(flag_key, cut);
    return *this;
}

Trace_Event& Trace_Event::handle(std::string_view k, uint32_t index, uint32_t generation) {
    begin_object(k);
    // The generation is widened before the shift, which would otherwise lose it. Index 5 with
    // generation 2 gives 8589934597.
    integer("value", static_cast<int64_t>((uint64_t(generation) << 32) | index));
    boolean("valid", generation != 0);
    return end_object();
}

Trace_Event& Trace_Event::begin_object(std::string_view k) {
    key(k);
    line_.push_back('{');
    first_ = true;
    return *this;
}

Trace_Event& Trace_Event::end_object() {
    line_.push_back('}');
    // The closed object is itself a member of its parent, so the parent is no longer empty. This
    // is why one flag serves any nesting depth without a stack.
    first_ = false;
    return *this;
}

Trace_Event& Trace_Event::begin_array(std::string_view k) {
    key(k);
    line_.push_back('[');
    first_ = true;
    return *this;
}

Trace_Event& Trace_Event::begin_object() {
    // Array elements have no key, so the comma that key() would have placed is placed here.
    if (!first_) line_.push_back(',');
    line_.push_back('{');
    first_ = true;
    return *this;
}

Trace_Event& Trace_Event::end_array() {
    line_.push_back(']');
    first_ = false;
    return *this;
}

void Trace_Event::finish() {
    // Closes the brace the constructor opened; nested objects and arrays must have been closed
    // before.
    line_.append("}\n");
    if (g_trace.file && std::fwrite(line_.data(), 1, line_.size(), g_trace.file) != line_.size())
        g_trace.write_failed = true;
    if (g_trace.started) g_trace.event_count += 1;
}
