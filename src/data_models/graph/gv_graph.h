// Directed graphs for the graph view: nodes with their adjacency lists,
// edges with a type, a layered layout of the graph, and the routing of an
// edge between two placed nodes into vertical and horizontal runs joined by
// quarter-circle turns.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

using GV_Node_ID = int32_t;  // -1 = none; the view record names it too

enum class GV_Edge_Type : uint8_t { Normal = 0, Backedge = 1, True_Branch = 2, False_Branch = 3 };

struct GV_Adj_Entry {
    GV_Node_ID node_id = -1;
    GV_Edge_Type type = GV_Edge_Type::Normal;
};

struct GV_Node {
    GV_Node_ID id = -1;
    std::string label;
    std::vector<std::string> attributes;
    std::vector<GV_Adj_Entry> predecessors, successors;  // insertion order
    float size[2] = {0, 0};
    int64_t layer = 0;
    GV_Node_ID loop_id = -1;
    int64_t loop_depth = 0;
};

struct GV_Edge {
    GV_Node_ID source = -1, target = -1;
    std::string label;
    GV_Edge_Type type = GV_Edge_Type::Normal;
};

struct GV_Edge_Key {
    GV_Node_ID source = -1, target = -1;
    bool operator==(const GV_Edge_Key& o) const { return source == o.source && target == o.target; }
};

struct GV_Edge_Key_Hash {
    size_t operator()(const GV_Edge_Key& k) const {
        return std::hash<uint64_t>()(uint64_t(uint32_t(k.source)) << 32 | uint32_t(k.target));
    }
};

struct GV_Graph {
    std::vector<GV_Node> nodes;
    std::unordered_map<GV_Node_ID, int64_t> nodes_by_id;  // index in `nodes`
    std::vector<GV_Edge> edges;
    std::unordered_map<GV_Edge_Key, int64_t, GV_Edge_Key_Hash> edges_by_key;  // index in `edges`
    std::string title;
    bool directed = true;
    GV_Node_ID next_node_id = 0;
};

// Adds a node with the next id and a size (graph units); returns its id.
GV_Node_ID gv_graph_add_node(GV_Graph* graph, std::string_view label, float width, float height);
// Adds an edge between two existing nodes and records it in both adjacency
// lists; false for an unknown node or an edge that is already there.
bool gv_graph_add_edge(GV_Graph* graph, GV_Node_ID source, GV_Node_ID target,
                       GV_Edge_Type type = GV_Edge_Type::Normal, std::string_view label = {});

// The node, or null for an absent graph, the id -1 or an unknown id.
const GV_Node* gv_graph_get_node(const GV_Graph* graph, GV_Node_ID id);
// The nodes without predecessors, in node order.
std::vector<GV_Node_ID> gv_graph_get_roots(const GV_Graph* graph);
