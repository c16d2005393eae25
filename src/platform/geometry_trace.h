// The geometry trace: while a traced frame is active, the renderer's trace
// points write one JSON object per line into the trace file, each starting
// with the envelope {"trace": "geometry", "type", "frame", "event_index"}.
//
// With no trace, a trace point costs one relaxed atomic load
// (trace_geometry_active); nothing else is evaluated.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

extern std::atomic<bool> g_trace_geometry_frame_active;

inline bool trace_geometry_active() { return g_trace_geometry_frame_active.load(std::memory_order_relaxed); }

// Opens (creates or truncates) the trace file, creating its folder, and
// starts counting events. False with a logged message when it cannot be
// opened; tracing then stays off.
bool trace_geometry_open(const std::string& path);
bool trace_geometry_is_open();
// Frames between begin and end are traced (when a file is open); `frame` is
// written into each of their events.
void trace_geometry_frame_begin(uint64_t frame);
void trace_geometry_frame_end();
// Flushes and closes the file; counts and state return to idle.
void trace_geometry_close();

uint64_t trace_geometry_event_count();
uint64_t trace_geometry_frame_index();
// draw_item events are capped per trace; these count them.
uint32_t& trace_geometry_draw_items();
bool& trace_geometry_draw_items_dropped();

// Texts of several events are cut to this many bytes.
constexpr size_t TRACE_TEXT_MAX = 96;

// One event under construction: keys are appended in the order they are
// added; `finish` writes the line and advances the event count. Nested
// objects and arrays are opened and closed around their contents.
class Trace_Event {
public:
    explicit Trace_Event(std::string_view type);
    Trace_Event& integer(std::string_view key, int64_t v);
    Trace_Event& number(std::string_view key, double v);
    Trace_Event& boolean(std::string_view key, bool v);
    Trace_Event& string(std::string_view key, std::string_view v);
    Trace_Event& null(std::string_view key);
    // {"r", "g", "b", "a"} of a colour packed with red in the low byte.
    Trace_Event& color(std::string_view key, uint32_t packed);
    // "key" with the first 96 bytes of `text`, then `flag_key` (when not
    // empty) telling whether it was cut.
    Trace_Event& short_text(std::string_view key, std::string_view text, std::string_view flag_key);
    // {"value": generation << 32 | index, "valid": generation != 0}.
    Trace_Event& handle(std::string_view key, uint32_t index, uint32_t generation);
    Trace_Event& begin_object(std::string_view key);
    Trace_Event& end_object();
    // An array under `key`; its elements are objects opened with
    // begin_object() (no key) and closed with end_object().
    Trace_Event& begin_array(std::string_view key);
    Trace_Event& begin_object();
    Trace_Event& end_array();
    void finish();

private:
    void key(std::string_view k);
    std::string line_;
    bool first_ = true;
};
