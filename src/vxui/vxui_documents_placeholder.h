// PLACEHOLDER for the records of the document and visualisation widgets
// (treemap, folder tree view, flame graph, diff views, Markdown, graph view,
// chart, map view): the fields the widget tree sets at push or releases when
// it clears, and the few procedures it calls. Their own subsystem replaces
// this file.
#pragma once

#include "vxui_widget_base.h"

#include <string>

struct VXUI_WidgetPool;
struct VXUI_Push_Result;

struct VXUI_Treemap {
    VXUI_WidgetBase parent;
    std::string model_name;  // owned
    float refresh_seconds;
    uint64_t next_refresh_ns;
    float min_size_pct;
};

struct VXUI_JaggedTreeView {
    VXUI_WidgetBase parent;
    std::string_view path;
};

struct VXUI_FlameGraph {
    VXUI_WidgetBase parent;
    float view_x, view_width, row_height, min_visible_width;
    uint64_t hovered_node, selected_node;  // all bits set = none
};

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

// Document defaults of a Markdown widget; colours hold red, green, blue,
// alpha in that byte order in memory.
struct MD_Theme {
    float font_size_body, font_size_h1, font_size_h2, font_size_h3, font_size_h4, font_size_h5,
        font_size_h6, font_size_code;
    float line_height, line_height_h1, line_height_h2, line_height_h3, line_height_h4, line_height_h5,
        line_height_h6;
    float paragraph_spacing, block_spacing, list_indent, quote_indent, code_padding, code_line_height,
        code_block_spacing, quote_spacing, quote_bar_gap, code_block_radius, list_bullet_radius_factor,
        list_marker_gap, quote_bar_width, code_bg_extra_y, inline_code_padding_x, inline_code_padding_y,
        inline_code_radius, table_cell_padding_x, table_cell_padding_y, table_border_width;
    float tracking_h1, tracking_h2, tracking_h3, tracking_h4, tracking_h5, tracking_h6;
    uint32_t color_text, color_heading, color_link, color_code_bg, color_inline_code_bg, color_quote_bar,
        color_table_border, color_table_header_bg;
};

struct MD_Embedded_Image {
    std::string href;
};

struct MD_Highlight_Context {
    std::string project_root;
};

struct VXUI_Markdown {
    VXUI_WidgetBase parent;
    std::vector<MD_Embedded_Image> embedded_images;
    MD_Theme theme;
    MD_Highlight_Context highlight_ctx;
};

struct VXUI_GraphView {
    VXUI_WidgetBase parent;
};

struct VXUI_Chart {
    VXUI_WidgetBase parent;
};

struct VXUI_MapView {
    VXUI_WidgetBase parent;
};

void graph_view_init(VXUI_GraphView* view);
// Releases the model data a treemap holds.
void treemap_model_release_runtime_data(VXUI_Treemap* treemap);

VXUI_Push_Result chart_pool_append(VXUI_WidgetPool* pool, std::string_view name);
VXUI_Push_Result vxui_pool_push_map_view(VXUI_WidgetPool* pool, std::string_view name);
