// PLACEHOLDER for the grid widget's record and model interface: the fields
// the widget tree reads and writes, and releasing a dropdown list's model.
// The grid subsystem replaces this file.
#pragma once

#include "grid_interface.h"
#include "vxui_widget_base.h"
#include "vxui_events.h"

#include <memory>
#include <vector>
#include <string>
#include <unordered_map>

// Frees the model of a dropdown list and the interface record itself
// (allocated with new).
void dropdown_list_interface_destroy(Grid_Interface* iface);
// A one-column model listing copies of `items`; released by
// dropdown_list_interface_destroy.
Grid_Interface* dropdown_list_interface_create(const std::vector<std::string>& items);
struct VXUI_State;
// The least a dropdown grid needs until the grid's own pointer handling
// lands: a press on a row selects it and reports it to the grid's
// on_selection_change.
void dropdown_list_add_listeners(VXUI_State* state, VXUI_UIIndex grid_handle);

struct Grid_Hot_State {
    float default_row_height;
    float header_height;  // negative while not computed
    float default_column_width;
    float row_height_reciprocal;
    int64_t hover_row, hover_column;
    bool show_grid_lines;
    int64_t selected_row, selected_column;
};

struct VXUI_Grid_Filter_Dropdown {
    bool is_open;
};

struct VXUI_Grid_Filter_State {
    VXUI_Grid_Filter_Dropdown dropdown;
};

using Grid_Selection_Callback = void (*)(std::string_view grid_name, int64_t row, int64_t column, void* userdata);

using Grid_Dropdown_Select_Proc = void (*)(VXUI_UIIndex grid_index, int64_t cell_row, int64_t cell_col,
                                           int64_t selected_row, void* userdata);

struct Grid_Cell_Dropdown_State {
    bool active;
    VXUI_UIIndex grid_index;
    int64_t cell_row, cell_col;
    VXUI_Rect cell_rect;
    std::vector<std::string_view> options;
    int64_t selection;
    Grid_Dropdown_Select_Proc on_select;
    void* userdata;
};

// ---- Style interface (the grid's cell, header, row and metric styles) --------

enum class Grid_Cell_Justification : int64_t { Left = 0, Center = 1, Right = 2 };
enum class Grid_Format_Kind : int64_t {
    Default = 0, Text = 1, Number = 2, Bool = 3, Date = 4, Custom = 5, Bytes = 6, Percentage = 7,
};
enum class Grid_Cell_Renderer : int64_t { Text, Checkbox, Progress, Sparkline, Dropdown, Custom };
enum class Progress_Color_Mode : int64_t { Fixed, Threshold, Gradient };
enum class Sparkline_Type : int64_t { Line, Bar, Area, Win_Loss };

struct Grid_Value_Format {
    Grid_Format_Kind kind = Grid_Format_Kind::Default;
    int64_t precision = 0;
    std::string_view prefix, suffix, null_text, true_text, false_text, custom_text;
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

struct Grid_Cell_Context {
    Grid_Region region = Grid_Region::Body;
    int64_t row = 0, col = 0;
    bool is_header = false, is_selected = false, is_hovered = false;
    int64_t mapped_row = 0;
    VXUI_Font_Type font = VXUI_Font_Type::Body;
};

struct Grid_Style_Metrics {
    float header_padding_h, header_padding_v, cell_padding_h, cell_padding_v;
    float tree_indent_px, icon_size_px, sort_icon_gap_px, filter_icon_gap_px;
};

// A cell value as the style procedures see it.
struct Grid_Cell_Value;

struct Grid_Style_Interface {
    Grid_Cell_Style (*get_cell_style)(const Grid_Cell_Context* ctx, const Grid_Cell_Value* value,
                                      Grid_Column_Type type, void* userdata);
    Grid_Cell_Style (*get_header_style)(const Grid_Cell_Context* ctx, std::string_view column_name,
                                        Grid_Column_Type type, void* userdata);
    VXUI_Color (*get_row_bg)(Grid_Region region, int64_t row, void* userdata);
    float (*get_column_width)(int64_t column, void* userdata);
    float (*get_default_column_width)(void* userdata);
    float (*get_row_height)(int64_t row, void* userdata);
    Grid_Style_Metrics (*get_metrics)(void* userdata);
    uint64_t (*style_version)();
    void (*destroy)(void* userdata);
    void* userdata;
};

struct alignas(64) VXUI_Grid {
    VXUI_WidgetBase parent;
    Grid_Hot_State hot;
    VXUI_Color grid_line_color;
    bool autosize_columns_done;
    bool show_hover_highlight;
    bool toggle_selection_on_reclick;
    bool is_resizing_column;
    int64_t resize_column;
    bool resize_pending;
    bool resize_release_pending;
    VXUI_Font_Type font;
    VXUI_Grid_Filter_State* filter_state;  // owned by the grid subsystem
    Grid_Interface* interface;
    std::string_view model_name;
    std::unique_ptr<std::unordered_map<std::string, std::string>> model_params;  // made on first use
    Grid_Cell_Dropdown_State cell_dropdown_state;
    Grid_Selection_Callback on_selection_change;
    Grid_Style_Interface* style_interface;  // nil: the default style
    void* selection_callback_userdata;
    // The rows [start, end) shown by the last frame; automation lists them.
    int64_t visible_row_start;
    int64_t visible_row_end;
};
