// The per-UI-state geometry store: this frame's producers with their running
// totals and phase flags, per-widget atlas usage, the per-widget cache
// entries and the six persistent geometry buffers.
#pragma once

#include "geometry_buffer.h"
#include "geometry_types.h"

#include <string>
#include <vector>

// ---- Debug draw list -------------------------------------------------------

enum class Debug_Draw_Type : uint8_t {
    Unknown, Text, Filled_Rect, Stroked_Rect, Filled_Circle, Stroked_Circle, Line, Image,
};
enum class Debug_Draw_Group_Type : uint8_t { None, Widget, Grid_Header, Grid_Row, Grid_Cell };

struct Debug_Draw_Entry {
    Debug_Draw_Type draw_type = Debug_Draw_Type::Unknown;
    Debug_Draw_Group_Type group_type = Debug_Draw_Group_Type::None;
    int64_t group_index = 0, col_index = 0, widget_index = 0;
    VXUI_WidgetKind widget_kind = VXUI_WidgetKind::Button;
    std::string widget_id;
    float x = 0, y = 0, w = 0, h = 0;
    float clip_left = 0, clip_right = 0, clip_top = 0, clip_bottom = 0;
    bool has_clip = false;
    std::string text;
    float text_baseline_y = 0, font_size = 0;
    float slug_clip_top = 0, slug_clip_bottom = 0, slug_clip_left = 0, slug_clip_right = 0;
    float color[4] = {};
};

inline constexpr int DEBUG_DRAW_CAPACITY = 512;

struct Debug_Draw_List {
    std::vector<Debug_Draw_Entry> entries;  // at most DEBUG_DRAW_CAPACITY
    int64_t count = 0;
    bool enabled = false;
    bool overflow = false;
    Debug_Draw_Group_Type current_group = Debug_Draw_Group_Type::None;
    int64_t current_row = 0, current_col = 0;
    std::string current_widget;
};

// ---- Cache entries ----------------------------------------------------------

// What one producer left in the store from frame to frame.
struct Geometry_Cache_Entry {
    bool valid = false;
    VXUI_Rect bounds;
    Geometry_Decl decl;  // what the ranges are sized for
    uint32_t fill_v_offset = 0, fill_i_offset = 0;
    uint32_t stroke_v_offset = 0, stroke_i_offset = 0;
    uint32_t text_v_offsets[GEOMETRY_MAX_FONTS] = {};
    uint32_t text_i_offsets[GEOMETRY_MAX_FONTS] = {};
    Atlas_Item* curve_region = nullptr;
    Atlas_Item* band_region = nullptr;
    Atlas_Item* stroke_region = nullptr;
    std::vector<Simple_Rect_Instance> simple_rect_instances;
    std::vector<Simple_Line_Instance> simple_line_instances;
    uint8_t atlas_retry_count = 0;
    // Store-wide unique, renewed whenever the ranges move; 0 while empty.
    uint64_t revision = 0;
};

struct Overlay_Text_Cache {
    Font_Asset font{};
    Geometry_Cache_Entry entry;
    bool used_this_frame = false;
};

struct Atlas;
struct Geometry_Pool;
struct VX_App;

// Handed to every declare and write procedure and to the shape writers. The
// stroke atlas is the application's, reached through `state`.
struct Widget_Geometry_Context {
    VX_App* state = nullptr;
    Geometry_Pool* pool = nullptr;
    Atlas* curve_atlas = nullptr;  // shared fill atlases
    Atlas* band_atlas = nullptr;
    int64_t trace_widget_index = -1;
    std::string trace_scope_name;
};

// ---- The collection's repeat check ---------------------------------------------

// What one widget's turn of the collection read of its handle and record.
struct Collect_Widget_Input {
    VXUI_Rect rect;  // the record's computed rectangle
    VXUI_Color bg_color, fg_color;
    int32_t parent = -1;
    VXUI_WidgetKind kind{};
    uint8_t flags = 0;
    bool box_hidden = false;
    bool present = false;  // the handle had a record
};

// The totals the widgets' producers added up to.
struct Collect_Totals {
    uint32_t fill_v = 0, fill_i = 0, stroke_v = 0, stroke_i = 0;
    uint32_t text_v[GEOMETRY_MAX_FONTS] = {};
    uint32_t text_i[GEOMETRY_MAX_FONTS] = {};
    uint32_t curve_texels = 0, band_texels = 0, stroke_texels = 0;
    uint32_t simple_rect = 0, simple_line = 0;
};

// The widget walk of the last collection, when it left every widget's
// geometry as its record asks: what it read, so that the next collection
// can tell that a walk would leave the same again (see collect_repeat.h),
// and what it left.
struct Collect_Repeat {
    bool valid = false;
    std::vector<Collect_Widget_Input> inputs;  // one per handle, as read by the last collection
    uint64_t tiles_revision = 0;
    VXUI_Rect viewport;
    float tile_size = 0;
    uint64_t entry_revision = 0;  // the store's last entry revision after the last collection
    size_t widget_producers = 0;  // the widgets' producers, first in the list
    size_t producers = 0;         // the whole list after the last collection
    Collect_Totals totals;
    uint64_t repeated_walks = 0;  // collections that took the last walk's result
};

// ---- The store --------------------------------------------------------------

struct Geometry_Store {
    std::vector<Producer_Entry> producers;
    uint32_t total_fill_v = 0, total_fill_i = 0, total_stroke_v = 0, total_stroke_i = 0;
    uint32_t total_text_v[GEOMETRY_MAX_FONTS] = {};
    uint32_t total_text_i[GEOMETRY_MAX_FONTS] = {};
    uint32_t total_curve_texels = 0, total_band_texels = 0, total_stroke_texels = 0;
    uint32_t total_simple_rect = 0, total_simple_line = 0;
    bool offsets_computed = false;
    bool in_declaration = false;
    bool in_write = false;
    Debug_Draw_List debug_draws;
    std::vector<Widget_Texture_Usage> widget_texture_usage;
    Widget_Texture_Usage overlay_texture_usage;
    std::vector<Widget_Texture_Usage> widget_texture_usage_cumulative;
    Widget_Texture_Usage overlay_texture_usage_cumulative;
    std::vector<Geometry_Cache_Entry> cache_entries;  // one per widget handle index
    Geometry_Cache_Entry overlay_fill_cache;
    std::vector<Overlay_Text_Cache> overlay_text_caches;
    Vertex_Buffer fill_vertices;
    Index_Buffer fill_indices;
    Vertex_Buffer stroke_vertices;
    Index_Buffer stroke_indices;
    Vertex_Buffer text_vertices;
    Index_Buffer text_indices;
    // Keeping the previous frame's producers: the last revision handed to a
    // cache entry (raised too when an entry is emptied), how many producers
    // at the end of `producers` are still last frame's while a frame
    // declares, and where the six buffers' data lay when those were built
    // (their spans point into it).
    uint64_t last_entry_revision = 0;
    size_t stale_producers = 0;
    const void* producer_buffer_data[6] = {};
    // Scratch of the per-frame collection, kept so that a frame does not
    // allocate: the visible widget handles, the hidden-path answers per
    // widget and the walk of one widget's ancestors.
    std::vector<uint32_t> visible_scratch;
    std::vector<uint8_t> hidden_known_scratch;
    std::vector<int64_t> hidden_walk_scratch;
    Collect_Repeat collect_repeat;
};

// Initial element capacities of the six buffers.
inline constexpr uint32_t STORE_FILL_VERTICES = 1024, STORE_FILL_INDICES = 2048;
inline constexpr uint32_t STORE_STROKE_VERTICES = 512, STORE_STROKE_INDICES = 1024;
inline constexpr uint32_t STORE_TEXT_VERTICES = 2048, STORE_TEXT_INDICES = 4096;

// A negative capacity is a fatal error of the caller.
void geometry_store_init(Geometry_Store* store, int capacity);
// A store that holds nothing until geometry is written: its arrays start
// empty and grow on demand. For stores that may never draw (a UI state per
// window of a document, most of them never shown).
void geometry_store_init_on_demand(Geometry_Store* store);
// Atlas regions still referenced by entries belong to their atlases and are
// not released here.
void geometry_store_destroy(Geometry_Store* store);

void geometry_store_begin_declaration(Geometry_Store* store);
void geometry_store_end_declaration(Geometry_Store* store);
// Returns the new producer's index; the caller fills its slot and
// alloc_index through it.
int64_t geometry_store_add_producer(Geometry_Store* store, int64_t widget_index, const Geometry_Snapshot& snapshot,
                                    Producer_Type type);
// The two halves of registration, for callers that fill the new entry in
// place: a new producer with a zeroed snapshot and slot, then the totals.
Producer_Entry& geometry_store_push_producer(Geometry_Store* store, int64_t widget_index, Producer_Type type);
void geometry_store_add_to_totals(Geometry_Store* store, const Geometry_Decl& decl);
// Lays the producers out one after another (the benchmark's path).
void geometry_store_compute_offsets(Geometry_Store* store);
// Empties the producer list, the totals and the phase flags.
void geometry_store_reset_frame(Geometry_Store* store);
// As geometry_store_reset_frame, but last frame's producers stay in place to
// be taken again by geometry_store_add_cached_producer where their cache
// entry did not change; the declaration's end drops the ones not taken.
// Producers laid out by geometry_store_compute_offsets are never kept.
void geometry_store_reset_frame_keeping_producers(Geometry_Store* store);
// Whether the six buffers' data still lie where the kept producers' spans
// point. Asked once per kept producer, so it is inline.
inline bool geometry_store_producer_buffers_unmoved(const Geometry_Store* store) {
    const void* const* was = store->producer_buffer_data;
    return was[0] == store->fill_vertices.data.data() && was[1] == store->fill_indices.data.data() &&
           was[2] == store->stroke_vertices.data.data() && was[3] == store->stroke_indices.data.data() &&
           was[4] == store->text_vertices.data.data() && was[5] == store->text_indices.data.data();
}
