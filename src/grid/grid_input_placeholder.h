// PLACEHOLDER for the grid's own column filter dropdown and for clicks on
// cells that draw check boxes, dropdowns or custom content: the grid's input
// handlers call these, and until that work lands neither takes the press.
#pragma once

#include "vxui_grid_cell_types.h"
#include "vxui_grid_record.h"

struct VXUI_State;

// Opens the grid's filter dropdown for `column` below `anchor`; true when it opened.
bool grid_filter_open_dropdown(VXUI_State* state, VXUI_UIIndex grid_widget, VXUI_Grid* grid, int64_t column,
                               VXUI_Rect anchor);

// A press on a cell with interactive content; true when the content took it.
bool grid_cell_content_click(VXUI_State* state, VXUI_Grid* grid, VXUI_UIIndex grid_widget, int64_t row,
                             int64_t column, const Cell_Content* content, VXUI_Rect cell, float x, float y);
