// How grid cells look: the per-grid style provider and the records it
// answers with. A grid without its own provider uses the widget tree's
// default one, which reads the current theme.
#pragma once

#include "grid_interface.h"

#include <cstdint>
#include <string_view>

enum class Grid_Cell_Justification : int64_t { Left = 0, Center = 1, Right = 2 };

enum class Grid_Format_Kind : int64_t {
    Default = 0, Text = 1, Number = 2, Bool = 3, Date = 4, Custom = 5, Bytes = 6, Percentage = 7,
};
enum class Grid_Cell_Renderer : int64_t { Text = 0, Checkbox = 1, Progress = 2, Sparkline = 3, Dropdown = 4, Custom = 5 };
enum class Progress_Color_Mode : int64_t { Fixed = 0, Threshold = 1, Gradient = 2 };
enum class Sparkline_Type : int64_t { Line = 0, Bar = 1, Area = 2, Win_Loss = 3 };

// How a raw value becomes text; a negative precision picks the kind's default.
struct Grid_Value_Format {
    Grid_Format_Kind kind = Grid_Format_Kind::Default;
    int64_t precision = 0;
    std::string_view prefix, suffix, null_text, true_text, false_text, custom_text;
};

struct Grid_Cell_Context {
    Grid_Region region = Grid_Region::Body;
    int64_t row = 0, col = 0;
    bool is_header = false, is_selected = false, is_hovered = false;
    Grid_Sort_State sort_state;
    Grid_Filter_State filter_state;
    Tree_Node_Info tree_info;
    int64_t mapped_row = 0;  // -1 when the model could not map the row
    VXUI_Font_Type font = VXUI_Font_Type::Body;
};

struct Grid_Cell_Style {
    VXUI_Color text_color, bg_color;
    Grid_Cell_Justification justification = Grid_Cell_Justification::Left;
    VXUI_Font_Type font = VXUI_Font_Type::Body;
    Grid_Value_Format format;
    Grid_Cell_Renderer renderer = Grid_Cell_Renderer::Text;
    bool progress_show_text = false;
    Progress_Color_Mode progress_color_mode = Progress_Color_Mode::Fixed;
    VXUI_Color progress_bar_color;
    Sparkline_Type sparkline_type = Sparkline_Type::Line;
    float sparkline_min = 0, sparkline_max = 0;
};

struct Grid_Style_Metrics {
    float header_padding_h = 0, header_padding_v = 0, cell_padding_h = 0, cell_padding_v = 0;
    float tree_indent_px = 0, icon_size_px = 0, sort_icon_gap_px = 0, filter_icon_gap_px = 0;
};

struct Grid_Style_Interface {
    Grid_Cell_Style (*get_cell_style)(const Grid_Cell_Context* ctx, const Grid_Cell_Value* value,
                                      Grid_Column_Type type, void* userdata) = nullptr;
    Grid_Cell_Style (*get_header_style)(const Grid_Cell_Context* ctx, std::string_view column_name,
                                        Grid_Column_Type type, void* userdata) = nullptr;
    VXUI_Color (*get_row_bg)(Grid_Region region, int64_t row, void* userdata) = nullptr;
    // Preferred width; the autosizer keeps the larger of this and what it measured.
    float (*get_column_width)(Grid_Region region, int64_t column, void* userdata) = nullptr;
    float (*get_default_column_width)(void* userdata) = nullptr;
    // Above 0 it replaces the grid's row height.
    float (*get_row_height)(Grid_Region region, void* userdata) = nullptr;
    Grid_Style_Metrics (*get_metrics)(void* userdata) = nullptr;
    // Changes whenever any answer of the provider changes.
    uint64_t (*style_version)(void* userdata) = nullptr;
    void (*destroy)(void* userdata) = nullptr;
    void* userdata = nullptr;
};
