// The Grid widget's record as the Grid pool holds it. Only view state lives
// here (scroll, visible range, hover and selection, row and column geometry,
// the column-resize drag, per-cell caches); every cell comes from the model
// behind `interface`. The kind's procedures live in src/grid and reach the
// tree through the kind table.
#pragma once

#include "geometry_types.h"
#include "grid_interface.h"
#include "grid_style_interface.h"
#include "vxui_grid_filter_record.h"
#include "vxui_widget_base.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Grid_Conditional_Format;

using Grid_Model_Params = std::unordered_map<std::string, std::string>;

// The view state read on every frame, kept to one cache line.
struct alignas(64) Grid_Hot_State {
    float scroll_offset_x;
    float scroll_offset_y;
    int32_t visible_row_start;
    int32_t visible_row_end;  // one past the last visible row
    int32_t visible_col_start;
    int32_t visible_col_end;
    float default_row_height;
    float header_height;  // negative: measured on first use
    float default_column_width;
    float row_height_reciprocal;
    int32_t hover_row;     // -1 none
    int32_t hover_column;  // -1 none
    bool has_variable_heights;
    bool show_grid_lines;
    bool autosize_columns;
    int32_t selected_row;     // -1 none
    int32_t selected_column;  // -1 none
};
static_assert(sizeof(Grid_Hot_State) == 64, "Grid_Hot_State must fill exactly one cache line");

struct Grid_Stats {
    int32_t frame_visible_rows, frame_visible_cols, frame_text_items, frame_fill_rects, frame_stroke_items;
    int64_t frame_geometry_ns, frame_text_ns, frame_render_ns;
    int32_t frame_cells_rendered;
    int64_t frame_column_width_ns;
    int32_t frame_dirty_bitmap_count, frame_dirty_overflow_count;
    uint64_t total_frames, total_expand_ops, total_collapse_ops, total_scroll_events;
    int64_t total_geometry_ns, total_text_ns;
    double avg_frame_render_ns;
    int64_t max_frame_render_ns, min_frame_render_ns;
    uint64_t frame_overrun_count;
    int32_t visible_depth_max;
    int64_t last_expand_ns, last_collapse_ns;
    int64_t frame_start_time;
    bool initialized;
};

struct Grid_Cell_Slot {
    uint32_t text_v_offset, text_v_count, text_i_offset, text_i_count;
    uint32_t content_hash;
    bool valid;
};

struct Grid_Coord {
    int64_t row;
    int32_t col;
};

using Grid_Selection_Callback = void (*)(std::string_view grid_name, int64_t row, int64_t column, void* userdata);
using Grid_Double_Click_Callback = void (*)(std::string_view grid_name, int64_t row, int64_t column, void* userdata);
using Grid_Checkbox_Toggle_Callback = void (*)(std::string_view grid_name, int64_t row, int64_t column, bool value,
                                               void* userdata);
// Called with the owning grid's handle index, the cell and the chosen option.
using Grid_Dropdown_Select_Callback = void (*)(VXUI_UIIndex grid_index, int64_t cell_row, int64_t cell_col,
                                               int64_t option, void* userdata);

// The cell dropdown a grid has open. The options are copies: a model's cell
// strings may live only for the frame that fetched them.
struct Grid_Cell_Dropdown_State {
    bool active;
    VXUI_UIIndex grid_index;
    int64_t cell_row, cell_col;
    VXUI_Rect cell_rect;
    std::vector<std::string> options;
    int64_t selection;
    Grid_Dropdown_Select_Callback on_select;
    void* userdata;
};

struct alignas(64) VXUI_Grid {
    VXUI_WidgetBase parent;
    Grid_Hot_State hot;
    std::vector<float> column_offsets;  // column count + 1 entries once built
    std::vector<float> column_widths;
    VXUI_Color grid_line_color;
    bool autosize_columns_done;
    bool last_column_fills_space;
    // A list of choices shown over other widgets (a combo box's or a cell's
    // dropdown): it is outlined, so its edge shows against what lies below,
    // and Up, Down and Enter move through and pick its rows.
    bool is_dropdown_list;
    bool show_hover_highlight;
    bool toggle_selection_on_reclick;
    std::unordered_map<int64_t, float> row_heights;  // rows with their own height
    std::vector<float> row_offsets;                  // row count + 1 entries with variable heights
    bool row_heights_dirty;
    int64_t row_heights_dirty_from;
    uint64_t row_heights_generation;
    bool is_dragging_scrollbar;
    bool is_resizing_column;
    int32_t resize_column;  // -1 none
    float resize_start_x;
    float resize_start_width;
    float resize_pending_x;
    bool resize_pending;
    bool resize_release_pending;
    VXUI_Font_Type font;
    std::string_view model_name;  // not owned
    std::unique_ptr<Grid_Model_Params> model_params;  // made on the first markup field
    Grid_Selection_Callback on_selection_change;
    void* selection_callback_userdata;
    Grid_Double_Click_Callback on_double_click;
    void* double_click_userdata;
    Grid_Checkbox_Toggle_Callback on_checkbox_toggle;
    void* checkbox_toggle_userdata;
    Grid_Dropdown_Select_Callback on_dropdown_select;
    void* dropdown_select_userdata;
    Grid_Cell_Dropdown_State cell_dropdown_state;
    bool show_filter_icons;
    VXUI_Grid_Filter_State* filter_state;  // made on first use, owned
    Grid_Conditional_Format* conditional_format;  // not owned
    Grid_Interface* interface;  // not owned: the model's owner destroys it
    Grid_Style_Interface* style_interface;  // nil: the default provider
    Grid_Style_Interface* last_style_interface;
    uint64_t last_style_version;
    Grid_Stats stats;
    uint64_t data_version;
    std::vector<uint64_t> dirty_cells;  // dirty_max_cols bits per row
    int64_t dirty_cells_capacity;       // always 64 x word count
    int64_t dirty_word_min, dirty_word_max;
    std::vector<Grid_Coord> dirty_cell_list;  // dirty cells beyond the bitmap
    bool all_cells_dirty;
    uint64_t last_data_version;
    int64_t last_visible_row_start, last_visible_row_end, last_visible_col_start, last_visible_col_end;
    int64_t dirty_max_cols;
    std::vector<Grid_Cell_Slot> cell_slots;
    int64_t cell_slots_rows, cell_slots_cols;
    int32_t prev_text_alloc_index;
    std::vector<Slug_Vertex4U> prev_text_vertices;
    std::vector<uint16_t> prev_text_indices;
    std::vector<Slug_Vertex4U> owned_text_vertices;
    std::vector<uint16_t> owned_text_indices;
    uint32_t owned_text_v_used, owned_text_i_used;
    bool use_owned_geometry;
    uint64_t trace_tree_last_signature;
    uint64_t trace_tree_dump_count;
    // Rows whose texts the current autosize cycle has measured: rows that
    // scroll into view widen their columns, none narrows while in view.
    int64_t autosize_seen_row_start = 0, autosize_seen_row_end = 0;
    // The model's sort states when the columns were last measured; a new
    // sort makes room for its indicator in the headers.
    uint64_t sized_sort_signature = 0;
    // Autosize keeps column 0 within what the widget leaves beside the other
    // columns (never below its header's needs); its cells end in an ellipsis.
    bool first_column_fits_space = false;
};

// Measures "WWWW" in the grid's font at that role's size and sets
// `header_height` to its height plus twice the theme's vertical header
// padding. Callers run it whenever `header_height` is still negative.
void grid_auto_header_height(VXUI_Grid* grid);

// The text height the header measure uses; the grid library and tests share it.
float grid_measure_text_height(std::string_view text, VXUI_Font_Type font);
