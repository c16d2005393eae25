// The grid demo of the development program: a Grid named "data_grid" in
// the loaded markup shows the Parquet file given with -grid-model, or a
// built-in model of 1000 generated rows.
#pragma once

#include "grid_interface.h"

struct VX_Dev_App;

// Attaches the data file's model (or the demo model) to the first Grid
// named "data_grid". Without a data file, a model the markup gave the grid
// stays. The application owns what it attached.
void vx_app_init_grid_interface(VX_Dev_App* app);
// Destroys the attached model, if any.
void vx_app_destroy_grid_interface(VX_Dev_App* app);

// The 1000-row demo model; destroy frees it.
Grid_Interface* grid_demo_interface_create();
void grid_demo_interface_destroy(Grid_Interface* interface);
