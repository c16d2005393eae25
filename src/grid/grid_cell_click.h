// Presses on cells whose content reacts to them: a check box toggles through
// the grid's callback, a dropdown cell opens its options in the shared list
// grid below the cell, a custom cell gets the click, a tree cell expands or
// collapses its row.
#pragma once

#include "vxui_grid_cell_types.h"
#include "vxui_grid_record.h"

struct VXUI_State;

// A press on the cell (`row`, `column`) of `grid` (handle `grid_widget`) with
// `content`; `cell` is the cell in window coordinates and (x, y) the press
// relative to it. True when the content took the press, so it selects
// nothing. `grid` may be invalid after a true result: callbacks can grow the
// grid pool.
bool grid_cell_content_click(VXUI_State* state, VXUI_Grid* grid, VXUI_UIIndex grid_widget, int64_t row,
                             int64_t column, const Cell_Content* content, VXUI_Rect cell, float x, float y);

// Opens the options of a dropdown cell in the "_cell_dropdown" list grid,
// made on first use, right below `cell`; any open dropdown closes first.
void grid_cell_show_dropdown(VXUI_State* state, VXUI_Grid* grid, VXUI_UIIndex grid_widget, int64_t row,
                             int64_t column, const Dropdown_Content& content, VXUI_Rect cell);
