// The grid demo of the development program: a Grid named "data_grid" in
// the loaded markup shows the Parquet file given with -grid-model, or a
// built-in model of 1000 generated rows.
#pragma once

#include "grid_interface.h"

struct VX_Dev_App;

#include <string>

// Reads the Parquet file of -grid-model into a grid model; false, with the
// reason in `reason`, when the file cannot be read or none of its columns
// can.
bool vx_grid_model_file_open(const std::string& path, Grid_Interface** out, std::string* reason);

// The Label that says which columns of the data file could not be read.
inline constexpr const char* VX_DATA_GRID_STATUS = "data_grid_status";

// Attaches the data file's model (or, without a data file, the demo model)
// to the first Grid named "data_grid"; the model read beforehand
// (grid_file_model) is used when there is one. Without a data file, a
// model the markup gave the grid stays. A data file is never replaced by
// the demo: a markup without a data grid, or a file that cannot be read,
// is said on standard error and the grid gets no model. Columns of the
// file that could not be read are said on standard error and in the Label
// VX_DATA_GRID_STATUS when the markup has one. The application owns what it
// attached.
void vx_app_init_grid_interface(VX_Dev_App* app);
// Frees a model read beforehand that start-up never attached.
void vx_app_release_grid_file_model(VX_Dev_App* app);
// Destroys the attached model, if any.
void vx_app_destroy_grid_interface(VX_Dev_App* app);

// The 1000-row demo model; destroy frees it.
Grid_Interface* grid_demo_interface_create();
void grid_demo_interface_destroy(Grid_Interface* interface);
