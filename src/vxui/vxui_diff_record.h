// The records of the two diff views (Diff: one column; DiffSplit: old and new
// side by side) and of the display-row model they share. The pool holds them
// by value; their procedures live in the diff view library above the widget
// tree (src/widgets/diff_view), which also fills the model.
#pragma once

#include "vxui_widget_base.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Declared in full by the diff document (src/diff); the underlying types are
// fixed there the same way.
struct Diff_Document;
enum class Diff_Side : int64_t;
enum class Diff_Line_Type : uint8_t;

// One display row: a line of the document, or a filler row when `is_blank`
// is set or the indices point outside the document.
struct Diff_Line_Location {
    int64_t hunk_idx = 0;
    int64_t line_idx = 0;
    bool is_blank = false;
};

struct Diff_Line_Index {
    std::vector<Diff_Line_Location> unified_map;
    std::vector<Diff_Line_Location> left_map, right_map;  // aligned row by row
    std::vector<int64_t> hunk_starts;                     // unified row where each hunk begins
    int64_t unified_count = 0, left_count = 0, right_count = 0;
    int64_t max_line_number = 0;  // the largest old or new line number of any row
};

enum class Word_Change_Type : int64_t { Unchanged = 0, Added = 1, Removed = 2 };

struct Word_Span {
    int64_t start_col = 0, end_col = 0;
    Word_Change_Type change_type = Word_Change_Type::Unchanged;
};

struct Word_Diff_Key {
    int64_t hunk_idx = 0, del_line_idx = 0;
    bool operator<(const Word_Diff_Key& o) const {
        return hunk_idx != o.hunk_idx ? hunk_idx < o.hunk_idx : del_line_idx < o.del_line_idx;
    }
};

struct Word_Diff_Result {
    std::vector<Word_Span> old_spans, new_spans;
};

struct Diff_Data_Model {
    const Diff_Document* doc = nullptr;  // not owned
    Diff_Line_Index line_index;
    std::map<Word_Diff_Key, Word_Diff_Result> word_diff_cache;
    Diff_Side side{};
};

struct Fold_Region {
    int64_t start_line = 0;  // first actual row
    int64_t end_line = 0;    // one past the last
    bool collapsed = false;
    int64_t hidden_count = 0;
};

struct Diff_Fold_State {
    Diff_Data_Model* model = nullptr;  // folding is active only while set
    std::vector<Fold_Region> regions;
    int64_t threshold = 0;
    int64_t context_padding = 0;
    // Visible row -> actual row, or -(region + 1) for a placeholder row.
    std::vector<int64_t> visual_to_actual;
    // Actual row -> visible row, or -1 when folded away.
    std::vector<int64_t> actual_to_visual;
    int64_t visual_count = 0;
};

struct Diff_Search_Match {
    int64_t display_line = 0, hunk_idx = 0, line_idx = 0, start_col = 0, end_col = 0;
    Diff_Line_Type line_type{};
};

struct Diff_Search_Results {
    std::vector<Diff_Search_Match> matches;
    std::string query;
    int64_t current_idx = 0;
    Diff_Side side{};
};

struct Diff_Search_Options {
    bool case_insensitive = false;
    bool whole_word = false;
    Diff_Side side{};
};

struct Diff_Search_State {
    bool active = false;
    char query[256] = {};
    int64_t query_len = 0;
    Diff_Search_Results results;
    Diff_Search_Options options;
};

struct VXUI_Diff;
using VXUI_Diff_Line_Select_Proc = void (*)(VXUI_Diff* widget, int64_t row, void* userdata);
using VXUI_Diff_Hunk_Navigate_Proc = void (*)(VXUI_Diff* widget, int64_t hunk, void* userdata);
using VXUI_Diff_Search_Proc = void (*)(VXUI_Diff* widget, void* userdata);

struct VXUI_Diff {
    VXUI_WidgetBase parent;
    Diff_Data_Model model;
    float scroll_offset_x = 0, scroll_offset_y = 0;
    int64_t visible_line_start = 0, visible_line_end = 0;
    int64_t selected_line = -1;  // display row
    int64_t hover_line = -1;
    bool minimap_hover = false;
    float minimap_hover_y = -1.0f;
    float line_height = 0, gutter_width = 0, marker_width = 0;
    // Digits of line number the computed gutter_width holds; 0 while it is
    // not computed or was set by markup (which then stays).
    int32_t gutter_digits = 0;
    bool show_line_nums = true;
    bool unified_view = true;
    int64_t context_lines = 0;
    VXUI_Font_Type font = VXUI_Font_Type::Code;
    Diff_Search_State search_state;
    bool search_active = false;
    bool show_minimap = true;
    float minimap_width = 60.0f;
    Diff_Fold_State fold_state;
    bool folding_enabled = false;
    int64_t fold_threshold = 8;
    int64_t fold_padding = 3;
    int32_t line_bg_alloc_index = -1, line_marker_alloc_index = -1, line_text_alloc_index = -1,
            minimap_alloc_index = -1;
    VXUI_Diff_Line_Select_Proc on_line_select = nullptr;
    VXUI_Diff_Hunk_Navigate_Proc on_hunk_navigate = nullptr;
    VXUI_Diff_Search_Proc on_search = nullptr;
    void* callback_userdata = nullptr;
};

struct VXUI_DiffSplit;
using VXUI_DiffSplit_Line_Select_Proc = void (*)(VXUI_DiffSplit* widget, int64_t row, Diff_Side side,
                                                 void* userdata);

struct VXUI_DiffSplit {
    VXUI_WidgetBase parent;
    Diff_Data_Model model;
    float scroll_offset_y = 0;
    float scroll_offset_x_left = 0, scroll_offset_x_right = 0;
    int64_t visible_line_start = 0, visible_line_end = 0;
    int64_t selected_line = -1;
    Diff_Side selected_side{};  // Left
    int64_t hover_line = -1;
    Diff_Side hover_side{};
    float line_height = 0, gutter_width = 0, column_width = 0;
    int32_t gutter_digits = 0;  // as in VXUI_Diff
    bool show_line_nums = true;
    bool sync_scroll = false;
    VXUI_Font_Type font = VXUI_Font_Type::Code;
    int32_t left_bg_alloc_index = -1, right_bg_alloc_index = -1, left_text_alloc_index = -1,
            right_text_alloc_index = -1, divider_alloc_index = -1;
    VXUI_DiffSplit_Line_Select_Proc on_line_select = nullptr;
    void* callback_userdata = nullptr;
};
