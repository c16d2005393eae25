// The Terminal widget's record and the per-row geometry it caches. The
// record lives in the pool by value; its procedures (sizes, wheel, the frame
// build and row sync) live in the terminal view's library above the widget
// tree, which registers them at start-up.
#pragma once

#include "geometry_store.h"
#include "vxui_widget_base.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct Fast_Terminal;
struct Row_Cache;
struct VXUI_WidgetPool;
struct VXUI_Push_Result;

// One cached glyph draw or shaped-text draw of a row. A glyph_index of 0 to
// 94 names the cached glyph of character glyph_index + 32; 0xFFFF marks a
// shaped run, which carries its own positions and colours.
struct Terminal_Text_Draw {
    Font_Asset font;
    uint32_t vertex_offset;
    uint32_t first_index;
    uint32_t index_count;
    uint32_t instance_offset;
    uint32_t instance_count;
    uint16_t glyph_index;
};

inline constexpr uint16_t TERMINAL_SHAPED_DRAW = 0xFFFF;

// Where one glyph is drawn (widget-local), and in what colour.
struct Terminal_Text_Instance {
    float x, y;
    VXUI_Color color;
    uint32_t draw_index;
};

// Where a row's data begins within the widget's ranges.
struct Terminal_Row_Geometry_Offsets {
    uint32_t fill_v_offset, fill_i_offset;
    uint32_t stroke_v_offset, stroke_i_offset;
    uint32_t simple_rect_offset, simple_line_offset;
    uint32_t text_v_offsets[GEOMETRY_MAX_FONTS];
    uint32_t text_i_offsets[GEOMETRY_MAX_FONTS];
};

struct Terminal_Row_Geometry {
    Geometry_Decl decl;
    uint64_t decl_hash = 0;
    std::vector<Slug_Vertex4U> fill_verts;
    std::vector<uint16_t> fill_indices;
    std::vector<Slug_Vertex4U> stroke_verts;  // the terminal draws no outlines: kept empty
    std::vector<uint16_t> stroke_indices;
    std::vector<Slug_Vertex4U> text_verts[GEOMETRY_MAX_FONTS];
    std::vector<uint16_t> text_indices[GEOMETRY_MAX_FONTS];
    std::vector<Simple_Rect_Instance> simple_rect_instances;
    std::vector<Simple_Line_Instance> simple_line_instances;
    std::vector<Terminal_Text_Draw> text_draws;
    std::vector<Terminal_Text_Instance> text_instances;  // grouped by draw
    std::vector<Terminal_Text_Instance> text_instance_scratch;
    std::vector<uint32_t> text_draw_counts;
    int64_t ascii_draw_count = 0;
    bool valid = false;
};

inline constexpr int TERMINAL_GLYPH_COUNT = 95;  // printable ASCII, 32 to 126

struct Terminal_Glyph_Geometry {
    std::vector<Slug_Vertex4U> verts;
    std::vector<uint16_t> indices;
    uint32_t vertex_count = 0;
    uint32_t index_count = 0;
    bool valid = false;  // the font has the glyph (a space is valid with no geometry)
};

struct Terminal_Glyph_Font_Cache {
    Font_Asset font{};
    float font_size = 0;
    Terminal_Glyph_Geometry glyphs[TERMINAL_GLYPH_COUNT];
    bool valid = false;
};

struct Terminal_Glyph_Cache {
    Terminal_Glyph_Font_Cache regular, bold, italic, light;
};

struct VXUI_Terminal {
    VXUI_WidgetBase parent;
    Fast_Terminal* terminal;  // attached by the program; never freed here
    float cell_width, cell_height;
    int64_t scroll_offset;  // lines back into the scrollback, 0 = live screen
    int64_t last_scroll_offset, last_scrollback_count;
    bool scrollbar_hovered, scrollbar_dragging;
    float scrollbar_drag_offset;
    bool show_scrollbar;
    bool auto_scroll;
    bool scroll_on_input;
    bool force_scroll_on_output;
    bool resize_on_layout;
    bool show_layout_overlay;
    int64_t layout_rows, layout_cols;
    bool layout_resize_suppressed;
    int64_t last_term_rows, last_term_cols;
    bool cached_theme_valid;
    VXUI_Color cached_theme_bg, cached_theme_fg, cached_theme_cursor;
    uint64_t cached_theme_palette_hash;
    int64_t row_geom_rows;
    bool row_geom_cache_valid;
    bool row_geom_simple_rect;
    float row_geom_cell_w, row_geom_cell_h, row_geom_font_size;
    Font_Asset row_geom_font, row_geom_font_bold, row_geom_font_italic, row_geom_font_light;
    Geometry_Decl row_geom_decl;
    uint64_t row_geom_decl_hash_total;
    std::vector<uint8_t> row_geom_dirty;  // bytes, not vector<bool>: rows are moved and indexed in place
    std::vector<Terminal_Row_Geometry> row_geom;
    std::vector<Terminal_Row_Geometry_Offsets> row_geom_offsets;
    Terminal_Row_Geometry_Offsets row_geom_base_offsets;
    std::vector<uint8_t> row_geom_upload_dirty;
    std::vector<uint64_t> row_geom_decl_hash;
    std::vector<Terminal_Row_Geometry> row_geom_scroll_scratch;
    bool row_geom_full_copy;
    bool row_cache_sync_pending;
    int64_t row_cache_sync_row;
    int64_t row_geom_build_row;
    Terminal_Glyph_Cache glyph_cache;
    std::vector<Terminal_Text_Draw> terminal_text_draws;
    std::vector<Terminal_Text_Instance> terminal_text_instances;
    int64_t output_last_time_ns;
    int64_t output_last_render_ns;
    bool output_pending_render;
    int64_t output_burst_start_ns;
    bool output_snapshot_enabled, output_snapshot_active;
    int64_t output_snapshot_start_ns;
    bool output_sync_active;
    bool output_sync_pending;
    int64_t output_sync_start_ns;
    // While scrolled back, the rows shown are copies of scrollback lines and
    // screen rows taken under the model's mutex: `history_rows` (one per
    // visible row), rebuilt when the offset, the scrollback or the screen
    // changed; `history_offset` is the offset they were taken at (0: none).
    std::vector<Row_Cache*> history_rows;
    int64_t history_offset;
    // Rows whose geometry was prepared since creation: what a frame really
    // rebuilt, readable by tests and benchmarks.
    uint64_t rows_built;
};

// Appends a Terminal record with its defaults (head colours, the settings
// that start true) to the pool.
VXUI_Push_Result vxui_pool_push_terminal(VXUI_WidgetPool* pool, std::string_view name);
