// PLACEHOLDER for clicks on cells that draw check boxes, dropdowns or custom
// content: the grid's input handlers call this, and until that work lands it
// takes no press.
#pragma once

#include "vxui_grid_cell_types.h"
#include "vxui_grid_record.h"

struct VXUI_State;

// A press on a cell with interactive content; true when the content took it.
bool grid_cell_content_click(VXUI_State* state, VXUI_Grid* grid, VXUI_UIIndex grid_widget, int64_t row,
                             int64_t column, const Cell_Content* content, VXUI_Rect cell, float x, float y);
