// Presents a column table to the data grid through its model interface.
// The model owns one zero-sided context, so filters and header sorting
// change only the view, never the table.
#pragma once

#include "arrow_zsc.h"
#include "grid_interface.h"
#include "grid_sort.h"

struct Arrow_Grid_Interface_Context {
    Arrow_ZSC_Table* table = nullptr;  // not owned
    Arrow_Zero_Sided_Context* zsc = nullptr;
    Grid_Sort_Keys sort_keys;
    Grid_Core grid_core;
    Grid_State grid_state;
    Grid_Interaction grid_interaction;
};

Arrow_ZSC_Error arrow_grid_interface_create(Arrow_ZSC_Table* table, Grid_Interface* out);
void arrow_grid_interface_destroy(Arrow_Grid_Interface_Context* ctx);
void arrow_apply_sort_keys_to_zsc(Arrow_Grid_Interface_Context* ctx);

int64_t arrow_grid_row_count(Grid_Region region, void* userdata);
int64_t arrow_grid_column_count(Grid_Region region, void* userdata);
Grid_Cell_Value arrow_grid_get_cell_value(int64_t row, int64_t column, void* userdata);
std::string_view arrow_grid_get_column_name(int64_t column, void* userdata);
Grid_Column_Type arrow_grid_get_column_type(int64_t column, void* userdata);
Grid_Sort_State arrow_grid_get_sort_state(int64_t column, void* userdata);
void arrow_grid_on_header_click(int64_t column, void* userdata);
void arrow_grid_on_header_shift_click(int64_t column, void* userdata);
bool arrow_grid_map_row(int64_t view_row, int64_t* physical_row, void* userdata);
void arrow_grid_destroy(void* userdata);
