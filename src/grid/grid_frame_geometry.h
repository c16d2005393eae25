// The grid's frame geometry: background, header band, selection and hover
// bands, grid lines, header cells with their sort and filter marks, and the
// visible body cells. The kind's declare step runs it in declare mode with
// no slot, the write step in write mode with the grid's slot; both runs make
// the same calls in the same order.
//
// Positions are grid-local: (0, 0) is the widget's top-left corner, the
// header spans y 0 .. header height, body rows sit at their content
// position minus the vertical scroll and columns at theirs minus the
// horizontal scroll (the same offsets the pointer handling uses).
#pragma once

#include "geometry_store.h"
#include "grid_cell_writers.h"
#include "vxui_grid_record.h"

#include <vector>

struct Grid_Frame_Cell {
    Cell_Content content;
    VXUI_Color bg_color;  // alpha 0: no background
    float y_offset = 0;
    int64_t data_row = -1;  // the model row shown, -1 for none
};

Geometry_Decl grid_build_frame_geometry(VXUI_Grid* grid, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                                        Widget_Geometry_Context* ctx, uint32_t mode);

// ---- Shared by the header and the body (grid_frame_geometry.cpp) -------------

struct Grid_Frame_Sizes {
    float W = 0, H = 0;
    float content_width = 0;  // S: last column offset (or sum of widths); W when not positive
    float raw_content_width = 0;
    float visible_width = 0;  // min(S, W)
};

Grid_Frame_Sizes grid_frame_sizes(const VXUI_Grid* grid, const Geometry_Snapshot* snapshot);

// Widths of the visible columns; a width that is not positive becomes
// `fallback_total` divided by the number of visible columns.
std::vector<float> grid_visible_column_widths(const VXUI_Grid* grid, const Geometry_Snapshot* snapshot,
                                              float fallback_total);

// On-screen top (content top minus the vertical scroll) and height of a row.
float grid_frame_row_top(VXUI_Grid* grid, const Geometry_Snapshot* snapshot, int64_t row);
float grid_frame_row_height(VXUI_Grid* grid, const Geometry_Snapshot* snapshot, int64_t row);

// The body cells: values, styles and contents of every visible cell, drawn
// after the header (grid_visible_cells.cpp).
void grid_write_visible_cells(VXUI_Grid* grid, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                              Widget_Geometry_Context* ctx, Geometry_Decl* decl, uint32_t mode);
