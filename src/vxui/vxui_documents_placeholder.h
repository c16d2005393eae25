// PLACEHOLDER for the records of the document and visualisation widgets
// (diff views, graph view, map view): the fields the widget tree sets at push
// or releases when it clears, and the few procedures it calls. Their own
// subsystem replaces this file. (The Markdown, Treemap, JaggedTreeView,
// FlameGraph and Chart records are real: vxui_markdown.h and
// vxui_<kind>_record.h.)
#pragma once

#include "vxui_widget_base.h"

#include <string>

struct VXUI_WidgetPool;
struct VXUI_Push_Result;

struct VXUI_Diff_Search {
    std::string_view query;
    int64_t current_match;
    int64_t match_count;
};

struct VXUI_Diff {
    VXUI_WidgetBase parent;
    bool show_line_nums;
    bool unified_view;
    int64_t selected_line, hover_line;
    bool minimap_hover;
    float minimap_hover_y;
    VXUI_Font_Type font;
    VXUI_Diff_Search search;
    bool show_minimap;
    float minimap_width;
    bool folding_enabled;
    int32_t fold_threshold, fold_padding;
    int32_t line_bg_alloc_index, line_marker_alloc_index, line_text_alloc_index, minimap_alloc_index;
};

struct VXUI_DiffSplit {
    VXUI_WidgetBase parent;
    float column_width;
    bool show_line_nums;
    int64_t selected_line;
    int32_t selected_side;
    int64_t hover_line;
    int32_t hover_side;
    float line_height, gutter_width;
    VXUI_Font_Type font;
    int32_t left_bg_alloc_index, right_bg_alloc_index, left_text_alloc_index, right_text_alloc_index,
        divider_alloc_index;
};

struct VXUI_GraphView {
    VXUI_WidgetBase parent;
};

struct VXUI_MapView {
    VXUI_WidgetBase parent;
};

void graph_view_init(VXUI_GraphView* view);

VXUI_Push_Result vxui_pool_push_map_view(VXUI_WidgetPool* pool, std::string_view name);
