// What a widget declares for a frame, where it writes, and how the store
// registers it as a producer.
#pragma once

#include "instance_records.h"
#include "glyph_kit.h"
#include "vxui_types.h"

#include <cstdint>
#include <span>

// The font files; the font registry gives the members.
enum class Font_Asset : int64_t;

inline constexpr int GEOMETRY_MAX_FONTS = 16;

// Counts of what a widget will write; one record for every widget kind.
struct Geometry_Decl {
    uint32_t fill_verts = 0;
    uint32_t fill_indices = 0;
    uint32_t fill_curve_texels = 0;
    uint32_t fill_band_texels = 0;
    uint32_t stroke_verts = 0;
    uint32_t stroke_indices = 0;
    uint32_t stroke_texels = 0;
    uint32_t text_verts[GEOMETRY_MAX_FONTS] = {};
    uint32_t text_indices[GEOMETRY_MAX_FONTS] = {};
    int32_t text_font_count = 0;
    Font_Asset text_fonts[GEOMETRY_MAX_FONTS] = {};
    uint32_t simple_rect_count = 0;
    uint32_t simple_line_count = 0;
    bool has_fill = false;
    bool has_stroke = false;
    bool has_text = false;
    bool has_simple_rect = false;
    bool has_simple_line = false;
};

// A font slot count past 16 is the run-time bounds error.
void geometry_check_font_count(int32_t count);

// Nothing to draw: none of the five presence flags.
inline bool geometry_decl_is_empty(const Geometry_Decl& d) {
    return !d.has_fill && !d.has_stroke && !d.has_text && !d.has_simple_rect && !d.has_simple_line;
}

// Adds `from` into `into`; text is merged by font. A missing target does
// nothing.
void geometry_decl_accumulate(Geometry_Decl* into, const Geometry_Decl* from);

// Widget state recorded with a producer; the store reads only `decl`.
struct Geometry_Snapshot {
    float scroll_offset_x = 0, scroll_offset_y = 0;
    int64_t visible_row_start = 0, visible_row_end = 0;
    int64_t visible_col_start = 0, visible_col_end = 0;
    int64_t selected_row = 0, hover_row = 0;
    float row_height = 0, header_height = 0;
    uint64_t data_version = 0;
    VXUI_Rect bounds;
    Geometry_Decl decl;
};

struct Atlas_Item;

// Where a producer writes and what the draw path reads. All-empty with
// `valid` false stands for nothing to draw.
struct Geometry_Slot {
    std::span<Slug_Vertex4U> fill_verts;
    std::span<uint16_t> fill_indices;
    uint32_t fill_v_offset = 0, fill_i_offset = 0;
    Atlas_Item* curve_region = nullptr;
    Atlas_Item* band_region = nullptr;
    std::span<Slug_Vertex4U> stroke_verts;
    std::span<uint16_t> stroke_indices;
    uint32_t stroke_v_offset = 0, stroke_i_offset = 0;
    Atlas_Item* stroke_region = nullptr;
    std::span<Slug_Vertex4U> text_verts[GEOMETRY_MAX_FONTS];
    std::span<uint16_t> text_indices[GEOMETRY_MAX_FONTS];
    uint32_t text_v_offsets[GEOMETRY_MAX_FONTS] = {};
    uint32_t text_i_offsets[GEOMETRY_MAX_FONTS] = {};
    int32_t text_font_count = 0;
    Font_Asset text_fonts[GEOMETRY_MAX_FONTS] = {};
    uint32_t simple_rect_offset = 0, simple_rect_count = 0;
    std::span<Simple_Rect_Instance> simple_rect_instances;
    uint32_t simple_line_offset = 0, simple_line_count = 0;
    std::span<Simple_Line_Instance> simple_line_instances;
    bool valid = false;
};

enum class Producer_Type : int64_t {
    Unknown = 0, Widget_Rect = 1, Widget_Button = 2, Widget_Label = 3, Widget_Checkbox = 4,
    Widget_Grid = 5, Widget_Treemap = 6, Widget_Flamegraph = 7, Widget_GraphView = 8,
    Widget_MapView = 9, Widget_FuzzyFinder = 10, Freestanding_Draw = 11, Overlay_Fill = 12,
    Overlay_Text = 13,
};

struct Producer_Entry {
    int64_t widget_index = -1;  // -1 for overlay producers
    Geometry_Snapshot snapshot;
    Geometry_Slot slot;
    Producer_Type producer_type = Producer_Type::Unknown;
    uint32_t alloc_request_id = 0;
    int64_t alloc_index = -1;
    int64_t decl_time_ns = 0;
    int64_t write_time_ns = 0;
    // The revision of the cache entry the slot was built from (0: not built
    // from one), so that an unchanged entry's producer is kept next frame.
    uint64_t entry_revision = 0;
};

// Bytes are texels x 8 (fill curve), x 4 (fill band), x 16 (stroke).
struct Widget_Texture_Usage {
    uint64_t fill_curve_texels = 0, fill_band_texels = 0, stroke_texels = 0;
    uint64_t fill_curve_bytes = 0, fill_band_bytes = 0, stroke_bytes = 0;
};
