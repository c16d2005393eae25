// Records of the editing and choosing widgets: text area, text input, combo
// box, radio button, menu, menu item and tab view. The pools hold them by
// value; their procedures live in the editing widgets' library
// (src/widgets/editing), which registers them in the kind table.
//
// Texts are owned strings: an edit changes the record's own string, so no
// superseded copy is left behind in the document's storage.
#pragma once

#include "vxui_records.h"
#include "vxui_widget_base.h"

#include <string>
#include <vector>

// One laid-out line of a text area. Offsets are bytes from the start of the
// text: the line runs from `start` to `trim_end` without its trailing white
// space, and to `full_end` with it and its line break.
struct TextArea_Line {
    int64_t start;
    int64_t trim_end;
    int64_t full_end;
    float span;       // width of [start, trim_end), 0 while not measured
    bool hard_break;  // the line ends with a line break (LF, CR or CR LF)
};

using VXUI_Text_Change_Proc = void (*)(std::string_view text, void* userdata);

struct VXUI_TextArea {
    VXUI_WidgetBase parent;
    std::string text;
    std::string placeholder;
    int64_t cursor_position;
    int64_t selection_start, selection_end;  // -1: no selection
    VXUI_Font_Type font;
    float scroll_offset_x, scroll_offset_y;
    float line_height;
    int64_t visible_lines;
    bool word_wrap;
    bool read_only;
    int64_t max_length;  // 0 or below: unlimited
    float blink_timer;
    bool show_cursor;
    // Set by every edit, caret move and click: the next layout refresh
    // scrolls the view as little as brings the caret's line and x into it,
    // then clears it. PageUp and PageDown leave it clear, so the view stays
    // where the page key put it.
    bool reveal_caret;
    // Every change of `text` made by the widget bumps the version; the line
    // cache is keyed by it. A single edit since the last layout is kept as a
    // hint, so that only the lines it touched are laid out again.
    uint64_t text_version;
    int64_t edit_position, edit_removed, edit_inserted;
    uint64_t edit_version;  // text_version right after the hinted edit; 0 = no hint
    // Line cache.
    const char* layout_text_ptr;
    uint64_t layout_text_version;
    int64_t layout_text_len;
    VXUI_Font_Type layout_font;
    float layout_font_size;
    float layout_max_span;
    bool layout_word_wrap;
    int64_t layout_cursor_position;
    std::vector<TextArea_Line> layout_lines;
    int64_t layout_line_count;
    float layout_offset_x;
    float layout_baseline_offset_y;
    int64_t layout_caret_line;
    float layout_caret_x;
    std::vector<float> layout_caret_positions;  // caret x per byte of the caret line
    int64_t layout_caret_positions_line;        // -1 = none
    bool layout_valid;
    uint64_t layout_rebuilds;  // full rebuilds, for tests and benchmarks
    VXUI_Text_Change_Proc on_change;
    VXUI_Text_Change_Proc on_submit;
    void* callback_userdata;
    void (*on_line_change)(void* userdata);  // kept for callers; never called here
};

struct VXUI_TextInput {
    VXUI_WidgetBase parent;
    std::string text;
    std::string placeholder;
    int64_t cursor_position;
    int64_t selection_start;  // anchor
    int64_t selection_end;    // moving end; equal ends = no selection
    VXUI_Font_Type font;
    float scroll_offset;
    float blink_timer;
    bool show_cursor;
    int32_t cursor_alloc_index;
    uint64_t text_version;
    // Caret cache.
    const char* layout_text_ptr;
    uint64_t layout_text_version;
    int64_t layout_text_len;
    VXUI_Font_Type layout_font;
    float layout_font_size;
    int64_t layout_cursor_position;
    float layout_offset_x;
    float layout_baseline_offset_y;
    float layout_caret_x;
    std::vector<float> layout_caret_positions;
    bool layout_valid;
    VXUI_Text_Change_Proc on_change;
    VXUI_Text_Change_Proc on_submit;
    void* callback_userdata;
};

using VXUI_ComboBox_Change_Proc = void (*)(int64_t index, std::string_view text, void* userdata);

struct VXUI_ComboBox {
    VXUI_WidgetBase parent;
    std::string selected_text;
    std::vector<std::string> items;
    int64_t selected_index;  // -1 = none
    bool is_expanded;
    int64_t hover_index;
    VXUI_Font_Type font;
    int32_t dropdown_alloc_index, dropdown_text_alloc_index;
    VXUI_ComboBox_Change_Proc on_change;
    void* on_change_userdata;
};

using VXUI_RadioButton_Change_Proc = void (*)(std::string_view name, bool selected, void* userdata);

struct VXUI_RadioButton {
    VXUI_WidgetBase parent;
    std::string text;
    bool is_selected;
    std::string group_name;
    VXUI_Font_Type font;
    VXUI_RadioButton_Change_Proc on_change;
    void* on_change_userdata;
};

using VXUI_Menu_Item_Proc = void (*)(int64_t item_index, std::string_view item_id, void* userdata);

struct VXUI_Menu {
    VXUI_WidgetBase parent;
    std::vector<VXUI_UIIndex> items;  // pool indices of its MenuItems
    float item_height;
    bool is_visible;
    float anchor_x, anchor_y;
    int32_t hovered_item;  // -1 = none
    VXUI_Menu_Item_Proc on_item_click;
    void* callback_userdata;
};

struct VXUI_MenuItem {
    VXUI_WidgetBase parent;
    std::string text;
    std::string id;
    bool is_separator;
};

// The tab's content container in `start_index`; `end_index` is 0, which
// readers take as "that container alone".
struct VXUI_Tab_Content_Range {
    VXUI_HandleId start_index, end_index;
};

enum class VXUI_TabPosition : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };

struct VX_App_View;

struct VXUI_TabView {
    VXUI_WidgetBase parent;
    std::vector<VXUI_HandleId> tab_button_indices;
    std::vector<VXUI_Tab_Content_Range> tab_content_ranges;
    int64_t active_tab_index;
    VXUI_TabPosition tab_position;
    bool closable, draggable;
    VXUI_Font_Type font;
    float tab_width;  // 0 = 200
    int64_t drag_source_index;
    void (*on_tab_change)(int64_t tab, void* userdata);
    void (*on_tab_close)(int64_t tab, void* userdata);
    void (*on_tab_reorder)(int64_t from, int64_t to, void* userdata);
    void* tab_callback_userdata;
    VX_App_View* app_state_ptr;
};
