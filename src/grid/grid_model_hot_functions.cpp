// The hot-functions model: reading a vxt trace (string chunks, call events
// and stack samples), aggregating per function, and the procedure tables.
//
// Every record is bounded by its chunk's payload and every chunk by the
// file; offsets are 64-bit so no length in the file can wrap them.
//
// Sections: aggregation · chunk walk · records · rows · tables · factory
#include "grid_model_hot_functions.h"
#include "grid_header_sort.h"
#include "named_file.h"

#include "log.h"
#include "vxt_format.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr int64_t COLUMN_COUNT = 4;
constexpr std::string_view COLUMN_NAMES[COLUMN_COUNT] = {"Function", "Calls", "Self Time", "%"};

std::string_view column_name(int64_t col) { return col >= 0 && col < COLUMN_COUNT ? COLUMN_NAMES[col] : ""; }

// ---- Aggregation ---------------------------------------------------------------

struct Trace_Frame {
    uint32_t function_id;
    int64_t enter_time;
    int64_t child_time;
};

struct Load_State {
    std::unordered_map<uint32_t, std::string> string_table;
    std::unordered_map<uint32_t, Ostrel_Hot_Function> function_stats;
    // Calls nest per thread: one stack for each thread field.
    std::unordered_map<uint16_t, std::vector<Trace_Frame>> stacks;
    double tick_us = 0;
    // The first value that cannot be represented: the trace is refused.
    const char* damaged = nullptr;
};

// Times come from the file: one that leaves 64-bit nanoseconds, runs
// backwards or overflows a sum makes the trace damaged, never a negative
// self time or share.
bool time_ok(Load_State& s, int64_t t) {
    int64_t ns = 0;
    if (vxt_ticks_to_ns(t, s.tick_us, &ns)) return true;
    s.damaged = "timestamp";
    return false;
}

bool add_checked(Load_State& s, int64_t* sum, int64_t v, const char* field) {
    if (!__builtin_add_overflow(*sum, v, sum)) return true;
    s.damaged = field;
    return false;
}

Ostrel_Hot_Function& lookup(Load_State& s, uint32_t id) {
    auto it = s.function_stats.find(id);
    if (it != s.function_stats.end()) return it->second;
    Ostrel_Hot_Function f;
    auto name = s.string_table.find(id);
    f.name = name != s.string_table.end() ? name->second : "func_" + std::to_string(id);
    return s.function_stats.emplace(id, std::move(f)).first->second;
}

// ---- Chunk walk ----------------------------------------------------------------

struct Chunk {
    uint8_t type;
    const uint8_t* payload;
    int64_t length;
};

// Chunks have a fixed size, so one whose length field is damaged (0, past
// its chunk, or past the end of a cut file) is skipped and the walk goes on
// with the next. Returns how many were skipped.
template <class F>
int64_t for_each_chunk(const uint8_t* data, int64_t size, F&& handle) {
    int64_t skipped = 0;
    if (size < VXT_HEADER_SIZE + VXT_CHUNK_HEAD + 1) return skipped;
    for (int64_t off = VXT_HEADER_SIZE;; off += VXT_CHUNK_SIZE) {
        const int64_t length = int64_t(vxt_get_u32(data + off + 4));
        if (length == 0 || length > VXT_CHUNK_PAYLOAD || off + VXT_CHUNK_HEAD + length > size) {
            ++skipped;
        } else {
            handle(Chunk{data[off], data + off + VXT_CHUNK_HEAD, length});
        }
        // A next chunk needs its head and at least one payload byte.
        if (!(off + VXT_CHUNK_SIZE + VXT_CHUNK_HEAD < size)) return skipped;
    }
}

// ---- Records ---------------------------------------------------------------------

void parse_string_chunk(Load_State& s, const Chunk& c) {
    int64_t p = 0;
    while (c.length - p >= VXT_STRING_HEAD) {
        uint32_t id = vxt_get_u32(c.payload + p);
        int64_t n = vxt_get_u16(c.payload + p + 4);
        if (p + VXT_STRING_HEAD + n > c.length) return;
        s.string_table[id] = std::string(reinterpret_cast<const char*>(c.payload + p + VXT_STRING_HEAD), size_t(n));
        p += VXT_STRING_HEAD + n;
    }
}

void add_sample(Load_State& s, const uint8_t* frames, int64_t count, int64_t stride) {
    for (int64_t k = 0; k < count; ++k) {
        Ostrel_Hot_Function& f = lookup(s, vxt_get_u32(frames + k * stride));
        f.calls += 1;
        // The last frame is the innermost function: the one the sample caught running.
        if (k == count - 1) add_checked(s, &f.self_time, HOT_FUNCTIONS_SAMPLE_WEIGHT, "self time");
    }
}

void add_exit(Load_State& s, std::vector<Trace_Frame>& stack, int64_t t) {
    Trace_Frame top = stack.back();
    stack.pop_back();
    int64_t elapsed = 0;
    if (__builtin_sub_overflow(t, top.enter_time, &elapsed) || elapsed < 0 || top.child_time > elapsed) {
        s.damaged = "timestamp";
        return;
    }
    Ostrel_Hot_Function& f = lookup(s, top.function_id);
    if (!add_checked(s, &f.self_time, elapsed - top.child_time, "self time")) return;
    if (!stack.empty()) add_checked(s, &stack.back().child_time, elapsed, "timestamp");
}

// Size of an event record the model steps over without reading it; 0 for a
// byte that starts no known record.
int64_t opaque_record_size(uint8_t kind) {
    switch (VXT_Event_Type(kind)) {
        case VXT_Event_Type::Trace_Yield: return VXT_EXIT_SIZE;
        case VXT_Event_Type::Trace_Resume:
        case VXT_Event_Type::Thread_Create:
        case VXT_Event_Type::Thread_Exit:
        case VXT_Event_Type::Thread_Name:
        case VXT_Event_Type::Marker_Begin:
        case VXT_Event_Type::Marker_End:
        case VXT_Event_Type::Marker_Instant: return VXT_OPAQUE_EVENT_SIZE;
        default: return 0;
    }
}

void parse_tracing_events(Load_State& s, const Chunk& c) {
    const uint8_t* b = c.payload;
    int64_t p = 0;
    while (c.length - p >= VXT_EXIT_SIZE && !s.damaged) {
        const uint8_t kind = b[p];
        const int64_t left = c.length - p;
        if (kind == uint8_t(VXT_Event_Type::Trace_Enter)) {
            if (left < VXT_ENTER_SIZE) return;
            uint16_t thread = vxt_get_u16(b + p + 2);
            uint32_t id = vxt_get_u32(b + p + 4);
            const int64_t t = vxt_get_i64(b + p + 8);
            if (!time_ok(s, t)) return;
            s.stacks[thread].push_back({id, t, 0});
            lookup(s, id).calls += 1;
            p += VXT_ENTER_SIZE;
        } else if (kind == uint8_t(VXT_Event_Type::Trace_Exit)) {
            uint16_t thread = vxt_get_u16(b + p + 2);
            int64_t t = vxt_get_i64(b + p + 4);
            if (!time_ok(s, t)) return;
            auto it = s.stacks.find(thread);
            if (it != s.stacks.end() && !it->second.empty()) add_exit(s, it->second, t);
            p += VXT_EXIT_SIZE;
        } else if (kind == uint8_t(VXT_Event_Type::Sample_Stack)) {
            // The writer's sample: 16-byte head, then frames of function id
            // and line number.
            if (left < VXT_SAMPLE_HEAD) return;
            int64_t n = vxt_get_u16(b + p + 4);
            int64_t size = VXT_SAMPLE_HEAD + VXT_SAMPLE_FRAME * n;
            if (size > left) return;
            add_sample(s, b + p + VXT_SAMPLE_HEAD, n, VXT_SAMPLE_FRAME);
            p += size;
        } else if (int64_t size = opaque_record_size(kind); size > 0 && size <= left) {
            p += size;
        } else {
            p += 1;
        }
    }
}

void parse_sample_events(Load_State& s, const Chunk& c) {
    const uint8_t* b = c.payload;
    int64_t p = 0;
    while (c.length - p >= VXT_COMPACT_SAMPLE_HEAD && !s.damaged) {
        if (b[p] != VXT_COMPACT_SAMPLE_TAG) {
            p += 1;
            continue;
        }
        int64_t n = vxt_get_u16(b + p + VXT_COMPACT_SAMPLE_COUNT_AT);
        int64_t size = VXT_COMPACT_SAMPLE_HEAD + VXT_COMPACT_SAMPLE_FRAME * n;
        if (p + size > c.length) return;
        add_sample(s, b + p + VXT_COMPACT_SAMPLE_HEAD, n, VXT_COMPACT_SAMPLE_FRAME);
        p += size;
    }
}

// ---- Rows --------------------------------------------------------------------------

void message_row(Ostrel_Hot_Functions_Model* m, std::string text) {
    m->functions.clear();
    m->total_self_time = 0;
    Ostrel_Hot_Function f;
    f.name = std::move(text);
    m->functions.push_back(std::move(f));
}

// Orders percentages with NaN after every number and equal to each other, so
// the sort always sees a strict weak order.
int compare_percent(float a, float b) {
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

template <class T>
int compare_plain(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool compare_rows(int64_t a, int64_t b, void* userdata) {
    auto* m = static_cast<Ostrel_Hot_Functions_Model*>(userdata);
    const Ostrel_Hot_Function& fa = m->functions[size_t(a)];
    const Ostrel_Hot_Function& fb = m->functions[size_t(b)];
    for (const Grid_Sort_Criterion& c : m->sort_keys.criteria) {
        if (c.direction == Grid_Sort_Direction::None) continue;
        int cmp = 0;
        switch (c.column_index) {
            case 0: cmp = std::string_view(fa.name).compare(fb.name); break;
            case 1: cmp = compare_plain(fa.calls, fb.calls); break;
            case 2: cmp = compare_plain(fa.self_time, fb.self_time); break;
            case 3: cmp = compare_percent(fa.percent, fb.percent); break;
            default: continue;
        }
        if (cmp == 0) continue;
        return c.direction == Grid_Sort_Direction::Ascending ? cmp < 0 : cmp > 0;
    }
    return false;
}

void resort(Ostrel_Hot_Functions_Model* m) {
    grid_sort_indices_prepare(&m->sorted_indices, int64_t(m->functions.size()), &m->sort_keys, compare_rows, m);
}

}  // namespace

void ostrel_load_hot_functions_bytes(Ostrel_Hot_Functions_Model* m, const uint8_t* data, int64_t size) {
    m->functions.clear();
    m->total_self_time = 0;
    if (size < VXT_HEADER_SIZE) {
        message_row(m, "Invalid trace file (too small)");
        return;
    }
    if (vxt_get_u32(data) != VXT_MAGIC) {
        message_row(m, "Invalid trace file (bad magic)");
        return;
    }
    Load_State s;
    s.tick_us = vxt_header_decode(data).tick_us;
    if (!vxt_tick_us_ok(s.tick_us)) {
        message_row(m, "Damaged trace file (tick_us)");
        return;
    }
    // Names first, whatever the order of the chunks.
    for_each_chunk(data, size, [&](const Chunk& c) {
        if (c.type == VXT_Chunk_Strings && c.length > 5) parse_string_chunk(s, c);
    });
    const int64_t skipped = for_each_chunk(data, size, [&](const Chunk& c) {
        if (c.type == VXT_Chunk_Events && c.length > 11) parse_tracing_events(s, c);
        else if (c.type == VXT_Chunk_Compact_Samples && c.length > 15) parse_sample_events(s, c);
    });
    if (skipped > 0) VX_LOG_WARN("hot_functions: skipped %lld damaged chunk(s) of the trace", (long long)skipped);

    struct Ranked {
        uint32_t id;
        Ostrel_Hot_Function* f;
    };
    std::vector<Ranked> all;
    all.reserve(s.function_stats.size());
    int64_t total = 0;
    for (auto& [id, f] : s.function_stats) {
        if (!s.damaged) add_checked(s, &total, f.self_time, "self time");
        all.push_back({id, &f});
    }
    if (s.damaged) {
        message_row(m, std::string("Damaged trace file (") + s.damaged + ")");
        return;
    }
    m->total_self_time = total;
    const int64_t denominator = m->total_self_time < 2 ? 1 : m->total_self_time;
    // The rows are the hottest functions; ties go to the lower id so the
    // same file always gives the same rows.
    auto hotter = [](const Ranked& a, const Ranked& b) {
        if (a.f->self_time != b.f->self_time) return a.f->self_time > b.f->self_time;
        return a.id < b.id;
    };
    size_t keep = std::min(all.size(), HOT_FUNCTIONS_MAX_ROWS);
    std::partial_sort(all.begin(), all.begin() + ptrdiff_t(keep), all.end(), hotter);
    for (size_t i = 0; i < keep; ++i) {
        Ostrel_Hot_Function row = std::move(*all[i].f);
        row.percent = float(row.self_time) / float(denominator) * 100.0f;
        m->functions.push_back(std::move(row));
    }
}

void ostrel_load_hot_functions(Ostrel_Hot_Functions_Model* m, std::string_view path) {
    const std::string p(path);
    std::string bytes;
    // The path comes from markup: a FIFO, a device or a huge file under it
    // is refused before anything is read.
    const Named_File_Result read = named_file_read(p, HOT_FUNCTIONS_MAX_TRACE_BYTES, &bytes);
    if (!read.ok()) {
        std::string row = "Failed to read: " + p;
        if (read.error != Named_File_Error::Not_Found)
            row += " (" + named_file_reason(read, HOT_FUNCTIONS_MAX_TRACE_BYTES) + ")";
        message_row(m, row);
        return;
    }
    ostrel_load_hot_functions_bytes(m, reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()));
}

// ---- Tables ------------------------------------------------------------------------------

namespace {

Ostrel_Hot_Functions_Model* model_of(void* userdata) { return static_cast<Ostrel_Hot_Functions_Model*>(userdata); }

int64_t row_count(Grid_Region region, void* userdata) {
    auto* m = model_of(userdata);
    return m && region == Grid_Region::Body ? int64_t(m->functions.size()) : 0;
}

int64_t column_count(Grid_Region region, void*) {
    return region == Grid_Region::Body || region == Grid_Region::Column_Header ? COLUMN_COUNT : 0;
}

bool map_row(int64_t row, int64_t* out, void* userdata) {
    auto* m = model_of(userdata);
    *out = 0;
    if (!m || row < 0 || row >= int64_t(m->functions.size())) return false;
    *out = m->sorted_indices.empty() ? row : m->sorted_indices[size_t(row)];
    return true;
}

Grid_Cell_Value get_cell_value(int64_t row, int64_t col, void* userdata) {
    Grid_Cell_Value v{};
    int64_t data_row = 0;
    if (col < 0 || col >= COLUMN_COUNT || !map_row(row, &data_row, userdata)) return v;
    const Ostrel_Hot_Function& f = model_of(userdata)->functions[size_t(data_row)];
    switch (col) {
        case 0: v.kind = Grid_Cell_Kind::String; v.str = f.name; break;
        case 1: v.kind = Grid_Cell_Kind::I64; v.i64 = f.calls; break;
        case 2: v.kind = Grid_Cell_Kind::I64; v.i64 = f.self_time; break;
        default: v.kind = Grid_Cell_Kind::F32; v.f32 = f.percent; break;
    }
    return v;
}

std::string_view get_column_name(int64_t col, void*) { return column_name(col); }

Grid_Column_Type get_column_type(int64_t col, void*) {
    switch (col) {
        case 1:
        case 2: return Grid_Column_Type::Int64;
        case 3: return Grid_Column_Type::Float32;
        default: return Grid_Column_Type::String;
    }
}

using Header_Sort = Grid_Header_Sort<Ostrel_Hot_Functions_Model, column_name, resort>;

}  // namespace

// ---- Factory ------------------------------------------------------------------------------

void ostrel_hot_funcs_destroy(void* userdata) { Header_Sort::destroy(userdata); }

Grid_Interface* ostrel_hot_functions_factory(const Grid_Model_Params* params) {
    auto* m = new Ostrel_Hot_Functions_Model();
    grid_sort_keys_init(&m->sort_keys, 3);
    // A new model shows the largest self time first.
    grid_sort_keys_toggle(&m->sort_keys, COLUMN_NAMES[2], 2);
    grid_sort_keys_toggle(&m->sort_keys, COLUMN_NAMES[2], 2);
    m->grid_core.row_count = row_count;
    m->grid_core.column_count = column_count;
    m->grid_core.get_cell_value = get_cell_value;
    m->grid_core.get_column_name = get_column_name;
    m->grid_core.get_column_type = get_column_type;
    m->grid_state.get_sort_state = Header_Sort::state;
    m->grid_interaction.on_header_click = Header_Sort::click;
    m->grid_interaction.on_header_shift_click = Header_Sort::shift_click;
    auto* iface = new Grid_Interface();
    iface->core = &m->grid_core;
    iface->state = &m->grid_state;
    iface->interaction = &m->grid_interaction;
    iface->map_row = map_row;
    iface->destroy = ostrel_hot_funcs_destroy;
    iface->userdata = m;
    auto path = params ? params->find("trace_file") : Grid_Model_Params::const_iterator{};
    if (params && path != params->end()) ostrel_load_hot_functions(m, path->second);
    else message_row(m, "No trace loaded - capture a profile first");
    resort(m);
    return iface;
}
