// The layered layout of a graph: every graph node becomes a Block layout
// node with a position and a size, placed layer by layer from the top.
#pragma once

#include "gv_graph.h"

using GV_Layout_Node_ID = int32_t;

enum class GV_Layout_Node_Kind : uint8_t { Block = 0, Dummy = 1 };

// Bits of GV_Layout_Node::flags.
enum GV_Layout_Node_Flag : uint8_t {
    GV_Leftmost_Dummy = 1, GV_Rightmost_Dummy = 2, GV_Imminent_Backedge = 4,
};

struct GV_Layout_Node {
    GV_Layout_Node_ID id = -1;
    GV_Layout_Node_Kind kind = GV_Layout_Node_Kind::Block;
    float pos[2] = {0, 0};   // top-left corner, graph units
    float size[2] = {0, 0};
    GV_Node_ID block_id = -1;
    GV_Node_ID dst_block = -1;
    int64_t layer = 0;
    std::vector<GV_Layout_Node_ID> src_nodes, dst_nodes;
    std::vector<float> joint_offsets;
    uint8_t flags = 0;
};

struct GV_Layout_Node_Loc {
    int64_t layer = 0, index = 0;
};

struct GV_Layout_Hot {
    std::vector<float> pos_x, pos_y, size_x, size_y;
};

struct GV_Loop_Header {
    GV_Node_ID node_id = -1;
    int64_t loop_height = 0;
    GV_Node_ID parent_loop = -1;
    std::vector<GV_Node_ID> outgoing_edges;
    GV_Node_ID backedge_node = -1;
};

struct GV_Layout {
    const GV_Graph* graph = nullptr;
    std::vector<std::vector<GV_Layout_Node>> nodes_by_layer;
    std::unordered_map<GV_Layout_Node_ID, GV_Layout_Node_Loc> nodes_by_id;
    std::unordered_map<GV_Node_ID, GV_Layout_Node_ID> nodes_by_block_id;
    GV_Layout_Hot hot;
    std::vector<GV_Layout_Node*> node_cache;
    std::vector<const GV_Node*> graph_node_cache;
    std::vector<bool> visited_bits;
    std::vector<float> layer_heights, track_heights;
    std::unordered_map<GV_Node_ID, GV_Loop_Header> loops;
    float total_size[2] = {0, 0};
    int64_t num_layers = 0;
    GV_Layout_Node_ID next_layout_id = 0;
};

struct GV_Layout_Options {
    float layer_gap = 40;  // vertical space between layers
    float node_gap = 24;   // horizontal space between nodes of a layer
    float margin = 16;     // around the whole drawing
};

// Lays the graph out in layers. Edges that close a cycle (found by a walk
// from the roots in node order, then from any node not reached) are turned
// into back edges, in the edge list and both adjacency lists, when they are
// Normal; self-edges are ignored for layering. Every other edge points to a
// lower layer: a node's layer is one more than the deepest of its forward
// predecessors. Nodes keep their order within a layer. Work and memory grow
// with nodes plus edges whatever the cycles.
void gv_layout_build(GV_Layout* layout, GV_Graph* graph, const GV_Layout_Options& options = {});

// The layout node of a graph node, or null.
const GV_Layout_Node* gv_layout_get_node_by_block(const GV_Layout* layout, GV_Node_ID id);

// Releases everything and empties the layout.
void gv_layout_destroy(GV_Layout* layout);
