// The geometry trace's record of one body cell a grid writes.
#pragma once

#include "vxui_grid_cell_types.h"

struct Widget_Geometry_Context;

// `data_row` is the model row the cell shows (-1 when it maps to none);
// the rectangle is the cell's, before padding.
void grid_trace_cell(const Widget_Geometry_Context* ctx, int64_t row, int64_t col, int64_t data_row, float x, float y,
                     float w, float h, const Cell_Content& content, VXUI_Color background);
