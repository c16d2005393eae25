// PLACEHOLDER for the records of the editing widgets and the terminal view
// (combo box, radio button, text input and area, menu, menu item, tab view,
// fuzzy finder, terminal): the fields the widget tree sets at push or
// releases when it clears. Their own subsystem replaces this file.
#pragma once

#include "vxui_widget_base.h"

struct VXUI_State;
struct VXUI_WidgetPool;

struct VXUI_ComboBox {
    VXUI_WidgetBase parent;
    std::vector<std::string_view> items;  // the strings themselves are not owned
    std::string_view selected_text;
    int64_t selected_index;
    bool is_expanded;
    VXUI_Font_Type font;
};

struct VXUI_RadioButton {
    VXUI_WidgetBase parent;
    std::string_view text;
    std::string_view group_name;
    bool is_selected;
    VXUI_Font_Type font;
};

struct VXUI_TextInput {
    VXUI_WidgetBase parent;
    std::string_view text;
    std::string_view placeholder;
    std::vector<float> layout_caret_positions;
    VXUI_Font_Type font;
};

struct VXUI_TextArea {
    VXUI_WidgetBase parent;
    std::string_view text;
    std::string_view placeholder;
    std::vector<int32_t> layout_line_data;
    std::vector<int32_t> layout_line_starts;
    std::vector<float> layout_caret_positions;
};

struct VXUI_Menu {
    VXUI_WidgetBase parent;
    std::vector<VXUI_UIIndex> items;  // pool indices of its MenuItems
    float item_height;
    int64_t hovered_item;
    bool is_visible;
    float anchor_x, anchor_y;  // top-left corner in UI coordinates
};

struct VXUI_MenuItem {
    VXUI_WidgetBase parent;
    std::string_view text;
    std::string_view id;
    bool is_separator;
};

struct VXUI_Tab_Content_Range {
    VXUI_HandleId start_index, end_index;
};

struct VXUI_TabView {
    VXUI_WidgetBase parent;
    std::vector<VXUI_HandleId> tab_button_indices;
    std::vector<VXUI_Tab_Content_Range> tab_content_ranges;
    int64_t active_tab_index;
    int64_t drag_source_index;
    float tab_width;
    VXUI_Font_Type font;
    uint8_t tab_position;
    bool closable, draggable;
};

struct VXUI_FuzzyFinder_Widget_State {
    bool show_cursor;
    float blink_timer;
};

struct VXUI_FuzzyFinder {
    VXUI_WidgetBase parent;
    VXUI_FuzzyFinder_Widget_State widget_state;
    VXUI_State* state_ref;
};

// Remembers `menu_name` (copied into the document's strings) as the context
// menu of the widget, replacing an earlier one.
void vxui_register_context_menu(VXUI_State* state, VXUI_UIIndex widget, std::string_view menu_name);
// Opens the context menu registered under `menu_name` at (x, y): hides the
// active menu, places and shows the named one. False, and nothing done, for
// a name without a menu.
bool vxui_show_context_menu(VXUI_State* state, std::string_view menu_name, float x, float y);

struct Widget_Geometry_Context;
// Recomputes the text input's caret positions and offsets when its text,
// font or width changed; the stand-in keeps nothing.
void textinput_update_layout_cache(VXUI_TextInput* input, Widget_Geometry_Context* ctx, float font_size,
                                   float padding_left, float baseline);

struct VXUI_Push_Result;
VXUI_Push_Result vxui_pool_push_fuzzy_finder(VXUI_WidgetPool* pool, std::string_view name);
