// PLACEHOLDER until the themes library is linked: fixed values in place of the
// current theme's grid metrics.
#include "vxui_grid_theme.h"

VXUI_Grid_Theme_Metrics vxui_grid_theme_metrics() { return {24.0f, 100.0f}; }
