// The GraphView record: a layered directed graph drawn as boxes and routed
// edges, with its own zoom, pan, selection and hover. The graph and its
// layout are data of the graph package (src/data_models/graph); the view
// library (src/widgets/graph_view) holds the procedures.
#pragma once

#include "vxui_widget_base.h"

#include <cstdint>
#include <vector>

struct GV_Graph;
struct GV_Layout;

using GV_Node_ID = int32_t;  // -1 = none

enum class GV_Edge_Style : uint8_t { Railroad = 0, Straight = 1, Bezier = 2 };

struct VXUI_GraphView;
using VXUI_Graph_Node_Proc = void (*)(VXUI_GraphView* view, GV_Node_ID node, void* userdata, void* context);
using VXUI_Graph_Zoom_Proc = void (*)(VXUI_GraphView* view, void* userdata);

struct VXUI_GraphView {
    VXUI_WidgetBase parent;
    const GV_Graph* graph = nullptr;  // not owned
    GV_Layout* layout = nullptr;      // owned: released by the destroy slot
    float zoom = 0;
    float translation[2] = {0, 0};  // graph units
    std::vector<GV_Node_ID> selected_nodes;
    GV_Node_ID hover_node = -1;
    int64_t hover_edge = -1;
    bool show_labels = false, show_edges = false;
    GV_Edge_Style edge_style = GV_Edge_Style::Railroad;
    float node_padding = 0;
    // 0..1, linear when the renderer blends in linear light.
    float node_fill_color[4] = {}, node_border_color[4] = {}, node_text_color[4] = {},
          node_selected_color[4] = {}, node_hover_color[4] = {}, background_color[4] = {};
    bool needs_layout = false;
    int32_t node_bg_alloc_index = -1, edge_alloc_index = -1, label_alloc_index = -1;
    VXUI_Graph_Node_Proc on_node_select = nullptr;
    VXUI_Graph_Node_Proc on_node_hover = nullptr;
    VXUI_Graph_Zoom_Proc on_zoom_change = nullptr;
    void* callback_userdata = nullptr;
};

// Set by the graph view library when it registers its kind: fills a freshly
// pushed record with its defaults (theme colours, zoom 1, ...). Until then a
// pushed record keeps the plain defaults of the push.
extern void (*vxui_graph_view_init_hook)(VXUI_GraphView* view);
