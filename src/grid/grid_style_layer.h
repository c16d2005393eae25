// A style provider that answers from a base provider and lets optional
// per-slot overrides change single answers: a model can restyle a few
// columns and keep the theme's look everywhere else.
#pragma once

#include "grid_style_interface.h"

// What a cell or header override fills: a style plus flags saying which
// fields replace the base's. Colours replace when their alpha is not 0;
// inside the format, a kind other than Default, a precision of 0 or more
// and non-empty texts replace.
struct Grid_Partial_Cell_Style {
    Grid_Cell_Style style;
    bool set_justification = false;
    bool set_font = false;
    bool set_format = false;
    bool set_renderer = false;
    bool set_progress_show_text = false;
    bool set_progress_color_mode = false;
    bool set_sparkline_type = false;
    bool set_sparkline_min = false;
    bool set_sparkline_max = false;
};

struct Grid_Style_Layer {
    Grid_Style_Interface* base = nullptr;  // nil: the grid's default provider
    void (*get_cell_style)(const Grid_Cell_Context* ctx, const Grid_Cell_Value* value, Grid_Column_Type type,
                           void* user_data, Grid_Partial_Cell_Style* out) = nullptr;
    void (*get_header_style)(const Grid_Cell_Context* ctx, std::string_view column_name, Grid_Column_Type type,
                             void* user_data, Grid_Partial_Cell_Style* out) = nullptr;
    // The single-value overrides answer true when their output replaces the base's.
    bool (*get_row_bg)(Grid_Region region, int64_t row, void* user_data, VXUI_Color* out) = nullptr;
    bool (*get_column_width)(Grid_Region region, int64_t column, void* user_data, float* out) = nullptr;
    bool (*get_default_column_width)(void* user_data, float* out) = nullptr;
    bool (*get_row_height)(Grid_Region region, void* user_data, float* out) = nullptr;
    bool (*get_metrics)(void* user_data, Grid_Style_Metrics* out) = nullptr;
    bool (*style_version)(void* user_data, uint64_t* out) = nullptr;
    void* user_data = nullptr;
};

// The layer's provider; `userdata` is the layer, which must outlive it.
Grid_Style_Interface grid_style_layer_interface(Grid_Style_Layer* layer);

// The process grid's cell override: "CPU %" (column 2) as a percentage and
// "Memory" (column 3) as a byte size, one decimal each.
void process_cell_style_override(const Grid_Cell_Context* ctx, const Grid_Cell_Value* value, Grid_Column_Type type,
                                 void* user_data, Grid_Partial_Cell_Style* out);
