// The Grid widget kind: its row of the kind table and every procedure of
// that row, row and column geometry for models of any size (virtualisation),
// pointer and key handling, and the per-frame upkeep of a pending column
// resize. The record itself is VXUI_Grid (vxui_grid_record.h).
#pragma once

#include "vxui_grid_record.h"
#include "vxui_widget_registry.h"

struct VXUI_State;
struct VXUI_Event;

// Installs the Grid row of the kind table and the built-in models'
// registrar of the model registry. Called once at start-up.
void grid_register_widget_kinds();

// ---- Kind procedures (vxui_grid.cpp) -----------------------------------------

VXUI_Size_Policies grid_get_size_policy();
VXUI_Intrinsic_Size grid_get_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State* state);
bool grid_handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event* event);
void grid_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata);
bool grid_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y);
bool grid_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                       const VXUI_PropertyValue* value);
std::string grid_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index);
bool grid_init(VXUI_WidgetPool* pool, VXUI_UIIndex index);
void grid_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index);
Geometry_Snapshot grid_geometry_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds,
                                        const VXUI_Theme* theme, Widget_Geometry_Context* ctx);
void grid_geometry_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot,
                         Geometry_Slot* slot, Widget_Geometry_Context* ctx);

// The declare step on a record (measure, visible range, column geometry).
Geometry_Snapshot grid_declare(VXUI_Grid* grid, VXUI_Rect bounds, Widget_Geometry_Context* ctx);
// row_heights_generation with its bytes reversed, xor data_version.
uint64_t grid_geometry_signature(const VXUI_Grid* grid);
// Frees everything the grid owns (not its model or style provider).
void grid_cleanup_allocations(VXUI_Grid* grid);

// Geometry dirty, a new frame from the running application, and the UI
// state's scene-dirty hook when `state` is known.
void grid_request_redraw(VXUI_Grid* grid, VXUI_State* state);
// Only the application's frame request.
void grid_request_frame();

// ---- Model access with the nil defaults ----------------------------------------

int64_t grid_model_row_count(const VXUI_Grid* grid);
int64_t grid_model_column_count(const VXUI_Grid* grid);  // Body
// Column_Header, or Body when the header reports none.
int64_t grid_model_header_column_count(const VXUI_Grid* grid);

// ---- Virtualisation (vxui_grid_virtualization.cpp) -----------------------------

Grid_Style_Interface* grid_get_style_interface(VXUI_Grid* grid);
float grid_get_row_height(VXUI_Grid* grid, int64_t row);
// Row height of row 0, or the theme's when not positive.
float grid_uniform_row_height(VXUI_Grid* grid);
int64_t grid_row_at_y(VXUI_Grid* grid, float y);
// Scrolls as little as brings `row` wholly into the body's height (below the
// header, measured first when it is not yet), then refreshes the visible range.
void grid_scroll_row_into_view(VXUI_Grid* grid, int64_t row);
void grid_build_row_offsets(VXUI_Grid* grid);
void grid_update_visible_range(VXUI_Grid* grid);
void grid_rebuild_column_offsets(VXUI_Grid* grid);
void grid_update_column_widths(VXUI_Grid* grid, int64_t row_start, int64_t row_end, bool sample_data);
// The same measure, but no column becomes narrower than it is.
void grid_grow_column_widths(VXUI_Grid* grid, int64_t row_start, int64_t row_end, bool sample_data);
// The width column `column` asks for over rows [row_from, row_to): its
// header's needs and its widest cell, as autosizing measures them.
float grid_measure_column(VXUI_Grid* grid, int64_t column, int64_t row_from, int64_t row_to);
// The next declare measures the rows in view again (widening columns only),
// as if they had just scrolled into view: for models whose rows changed.
void grid_autosize_remeasure(VXUI_Grid* grid);
// A hash of the model's sort states (0 without sorting): it changes when a
// column is sorted, turned around or unsorted.
uint64_t grid_sort_signature(const VXUI_Grid* grid);
float grid_column_width(const VXUI_Grid* grid, int64_t column);
// The column whose [offset, next offset) holds content x: the smallest k with
// offsets[k] > x, minus one, at least 0; right of the last column, the last.
int64_t grid_column_at_x(const VXUI_Grid* grid, float content_x);
// Content height: last row offset with variable heights, else rows x height.
float grid_content_height(VXUI_Grid* grid);
bool grid_dynamic_refresh_visible_custom_row_heights(VXUI_Grid* grid, VXUI_Rect rect);

struct Grid_Sort_Indicator_Layout {
    int32_t present;
    float total_width, icon_size, gap, stroke_width;
    std::string_view priority_text;
    float priority_font_size, priority_text_width, priority_gap;
};
Grid_Sort_Indicator_Layout grid_sort_indicator_layout(Grid_Style_Interface* provider, VXUI_Font_Type font,
                                                      Grid_Sort_Direction direction, int64_t priority,
                                                      float font_size);

float grid_measure_text_width(std::string_view text, VXUI_Font_Type font);

// ---- Interaction (vxui_grid_input.cpp) -------------------------------------------

int64_t grid_column_resize_hit_test(VXUI_Grid* grid, float x, float y);
bool grid_cell_value_truthy(const Grid_Cell_Value& value);
bool grid_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool grid_on_mouse_up(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool grid_on_double_click(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool grid_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool grid_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);
bool grid_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

// ---- Per-frame upkeep (vxui_grid_upkeep.cpp) --------------------------------------

// Applies one grid's pending column resize and, after a release, ends the
// drag. `state` may be nil (no scene-dirty hook then).
void grid_apply_pending_resize(VXUI_Grid* grid, VXUI_State* state);
// The frame loop's grid branch: the pending resize of every Grid widget,
// the rebuild of the recent-files rows after its watcher saw a change (the
// grids showing them redraw), and the start of a new frame for the grid's
// temporary texts.
void grid_frame_upkeep(VXUI_State* state);
