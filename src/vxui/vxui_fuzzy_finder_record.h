// The FuzzyFinder widget's record and its input state. The record lives in
// the pool by value; the index, the result model and every procedure live
// in the fuzzy finder's library above the widget tree.
#pragma once

#include "grid_interface.h"
#include "vxui_widget_base.h"

#include <cstdint>
#include <string>
#include <string_view>

struct VXUI_State;
struct VXUI_WidgetPool;
struct VXUI_Grid;
struct VXUI_Push_Result;
struct FF_Grid_Context;
namespace fuzzy_finder {
struct FF_State;
}

namespace fuzzy_finder_widget {
// The typed query and the input box's own state.
struct Widget_State {
    std::string query_buf;  // UTF-8
    int64_t cursor_pos = 0;  // byte offset into query_buf
    bool all_selected = false;  // Ctrl+A: the next edit replaces the whole query
    bool show_cursor = true;
    float blink_timer = 0;
    float input_height = 32;  // 0 or below means 32
};
}  // namespace fuzzy_finder_widget

using FF_Grid_Selection_Callback = void (*)(std::string_view grid_name, int64_t row, int64_t column, void* userdata);

struct VXUI_FuzzyFinder {
    VXUI_WidgetBase parent;
    fuzzy_finder::FF_State* finder;  // owned
    FF_Grid_Context* grid_ctx;       // owned
    Grid_Interface grid_iface;       // what the result grid points at
    fuzzy_finder_widget::Widget_State* widget_state;  // owned; made by the first rebuild
    VXUI_Grid* result_grid;          // bound by the application
    VXUI_UIIndex result_grid_index;  // cached handle, -1 unknown
    VXUI_UIIndex widget_index;
    VXUI_State* state_ref;
    bool dropdown_enabled;
    bool dropdown_open;
    int64_t dropdown_max_rows;
    bool selection_hook_installed;
    FF_Grid_Selection_Callback prev_grid_selection_change;
    void* prev_grid_selection_userdata;
    bool result_grid_focus_saved;
    bool result_grid_had_focus;
    std::string base_dir;
    // What the input box says while the query is empty when the folder has
    // nothing to list (it is missing, not a folder, or empty); empty otherwise.
    std::string folder_note;
    std::string path_filter_regex;
    bool include_files;
    bool include_directories;
    int64_t max_depth;
    int64_t max_files;  // most paths a walk indexes
    VXUI_Font_Type font;
    void (*on_select)(std::string_view path, void* userdata);
    void (*on_cancel)(void* userdata);
    void* callback_userdata;
};

VXUI_Push_Result vxui_pool_push_fuzzy_finder(VXUI_WidgetPool* pool, std::string_view name);
