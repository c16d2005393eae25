// The two theme metrics a new Grid record starts with.
#pragma once

struct VXUI_Grid_Theme_Metrics {
    float row_height;
    float default_column_width;
};

// The current theme's grid_row_height and grid_default_column_width.
VXUI_Grid_Theme_Metrics vxui_grid_theme_metrics();
