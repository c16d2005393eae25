// Graph building and lookups: see the header.
#include "gv_graph.h"

namespace {

// Stores nodes and edges in vectors and finds them through hash maps of vector indices, so both
// maps must grow in step with their vectors. Edges are also mirrored in the adjacency lists of
// their two nodes, which the root search reads. Node pointers last only until another node is
// added.
GV_Node* node_of(GV_Graph* g, GV_Node_ID id) { return const_cast<GV_Node*>(gv_graph_get_node(g, id)); }

}  // namespace

GV_Node_ID gv_graph_add_node(GV_Graph* graph, std::string_view label, float width, float height) {
    GV_Node node;
    node.id = graph->next_node_id++;
    node.label = label;
    node.size[0] = width;
    node.size[1] = height;
    // The size before the push is the index the new node will get.
    graph->nodes_by_id[node.id] = static_cast<int64_t>(graph->nodes.size());
    graph->nodes.push_back(std::move(node));
    return graph->nodes.back().id;
}

bool gv_graph_add_edge(GV_Graph* graph, GV_Node_ID source, GV_Node_ID target, GV_Edge_Type type,
                       std::string_view label) {
    GV_Node* from = node_of(graph, source);
    GV_Node* to = node_of(graph, target);
    const GV_Edge_Key key{source, target};
    // A null graph yields null nodes, so the map is not touched. The key ignores the type: a
    // second edge from 1 to 2 is refused whatever its type, while 2 to 1 is a separate edge.
    if (!from || !to || graph->edges_by_key.count(key)) return false;
    graph->edges_by_key[key] = static_cast<int64_t>(graph->edges.size());
    graph->edges.push_back({source, target, std::string(label), type});
    from->successors.push_back({target, type});
    // A self-edge: `from` and `to` are the same node; both lists get it.
    node_of(graph, target)->predecessors.push_back({source, type});
    return true;
}

const GV_Node* gv_graph_get_node(const GV_Graph* graph, GV_Node_ID id) {
    if (!graph || id == -1) return nullptr;
    auto it = graph->nodes_by_id.find(id);
    if (it == graph->nodes_by_id.end() || it->second < 0 || it->second >= static_cast<int64_t>(graph->nodes.size()))
        return nullptr;
    return &graph->nodes[static_cast<size_t>(it->second)];
}

std::vector<GV_Node_ID> gv_graph_get_roots(const GV_Graph* graph) {
    std::vector<GV_Node_ID> roots;
    if (!graph) return roots;
    for (const GV_Node& n : graph->nodes)
        if (n.predecessors.empty()) roots.push_back(n.id);
    return roots;
}
