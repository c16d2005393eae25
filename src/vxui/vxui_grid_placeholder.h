// PLACEHOLDER for the grid widget's record and model interface: the fields
// the widget tree reads and writes, and releasing a dropdown list's model.
// The grid subsystem replaces this file.
#pragma once

#include "vxui_widget_base.h"

#include <memory>
#include <string>
#include <unordered_map>

// A grid model: procedure tables and user data. `destroy` releases the
// model's data.
struct Grid_Interface {
    void* userdata;
    void (*destroy)(void* userdata);
};

// Frees the model of a dropdown list and the interface record itself
// (allocated with new).
void dropdown_list_interface_destroy(Grid_Interface* iface);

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

struct Grid_Cell_Dropdown_State {
    bool active;
    VXUI_UIIndex grid_index;
    int64_t cell_row, cell_col;
    VXUI_Rect cell_rect;
    int64_t selection;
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
    void* selection_callback_userdata;
};
