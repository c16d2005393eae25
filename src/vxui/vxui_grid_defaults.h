// What the widget tree provides to grids and other hosts: the grid's default
// style (colours and metrics from the current theme), the grid records used
// as dropdown lists and the callback through which such a list reports a
// choice, the process list's column names, the fuzzy finder's focus
// listener and the application's handler for dropped files.
#pragma once

#include "vxui_pool.h"

#include <string_view>

struct VXUI_State;
union SDL_Event;

// The style a grid without its own `style_interface` uses; filled on first
// use, `userdata` nil. Its column width, default column width, row height
// and destroy members belong to the grid and are left empty here.
Grid_Style_Interface* grid_default_style_interface();

Grid_Cell_Style grid_default_get_cell_style(const Grid_Cell_Context* ctx, const Grid_Cell_Value* value,
                                            Grid_Column_Type type, void* userdata);
Grid_Cell_Style grid_default_get_header_style(const Grid_Cell_Context* ctx, std::string_view column_name,
                                              Grid_Column_Type type, void* userdata);
// Transparent, except odd body rows (1, 3, 5 ...) which take the theme's
// alternate row colour.
VXUI_Color grid_default_get_row_bg(Grid_Region region, int64_t row, void* userdata);
Grid_Style_Metrics grid_default_get_metrics(void* userdata);
uint64_t grid_default_style_version(void* userdata);  // always 0

// Appends a record of `kind` with no handle (the caller pushes one); a Grid
// gets the dropdown-list defaults (theme row height and column width, no
// selection or hover, header height not yet computed). Returns its index.
VXUI_UIIndex widget_pool_append_init(VXUI_WidgetPool* pool, VXUI_WidgetKind kind);

// The dropdown list grid's selection callback (`on_selection_change`, with
// the UI state as user data): hands the choice to the first grid with an
// active cell dropdown, resets that dropdown, closes the dropdown and asks
// for a redraw.
void vxui_dropdown_selection_callback(std::string_view grid_name, int64_t row, int64_t column, void* userdata);

// Column names of the process-list model: PID, User, Started, Command; ""
// for any other column.
std::string_view process_model_get_column_name(int64_t column);

// FocusGained listener of the fuzzy finder (user data: the UI state): keeps
// the state, starts text input, shows the cursor and asks for a frame.
bool fuzzy_finder_on_focus_gained(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata);

// The application's handler for SDL events carrying a dropped file: passes a
// copy of the path to `on_drop_file_callback`. Always true.
bool app_handle_drop_event(VX_App_View* app, const SDL_Event* event);
