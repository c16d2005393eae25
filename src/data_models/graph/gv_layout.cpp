// Layered layout: see the header.
#include "gv_layout.h"

#include <algorithm>

namespace {

// Marks the edges that close a cycle, walking depth first without recursion
// so that a long chain cannot exhaust the stack.
std::vector<bool> find_back_edges(const GV_Graph& g) {
    const size_t n = g.nodes.size();
    std::vector<uint8_t> colour(n, 0);  // 0 unseen, 1 on the walk, 2 done
    std::vector<bool> back(g.edges.size(), false);
    struct Frame {
        size_t node;
        size_t next;  // successor to look at
    };
    // Shared by all walks and empty between them; its frames are exactly the nodes of colour 1.
    std::vector<Frame> stack;
    auto index_of = [&](GV_Node_ID id) -> int64_t {
        auto it = g.nodes_by_id.find(id);
        return it == g.nodes_by_id.end() ? -1 : it->second;
    };
    auto walk_from = [&](size_t start) {
        if (colour[start]) return;
        colour[start] = 1;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            const GV_Node& node = g.nodes[f.node];
            if (f.next == node.successors.size()) {
                colour[f.node] = 2;
                stack.pop_back();
                continue;
            }
            // The position advances before any push, because push_back may move the frames and
            // leave `f` dangling. `f` is not used after the push.
            const GV_Adj_Entry& e = node.successors[f.next++];
            const int64_t to = index_of(e.node_id);
            if (to < 0) continue;
            // The target is still on the walk, so this edge closes a cycle: with A to B to C to A,
            // the edge C to A is marked. A self-edge lands here too. A target of colour 2 is
            // merely reached a second time and stays forward.
            if (colour[size_t(to)] == 1) {
                auto it = g.edges_by_key.find({node.id, e.node_id});
                if (it != g.edges_by_key.end()) back[size_t(it->second)] = true;
            } else if (colour[size_t(to)] == 0) {
                colour[size_t(to)] = 1;
                stack.push_back({size_t(to), 0});
            }
        }
    };
    // Starting at the roots lets edges leading away from them count as forward. A cycle that no
    // root leads to, such as A to B to A, is picked up by the second loop, where colours skip the
    // nodes already done.
    for (size_t i = 0; i < n; ++i)
        if (g.nodes[i].predecessors.empty()) walk_from(i);
    for (size_t i = 0; i < n; ++i) walk_from(i);
    return back;
}

void set_adjacency_type(std::vector<GV_Adj_Entry>& list, GV_Node_ID other, GV_Edge_Type type) {
    for (GV_Adj_Entry& e : list)
        if (e.node_id == other) e.type = type;
}

}  // namespace

void gv_layout_build(GV_Layout* layout, GV_Graph* graph, const GV_Layout_Options& o) {
    // Clears the previous result first, so a rebuild restarts layout ids at 0. The layout itself
    // must not be null, though the graph may be.
    gv_layout_destroy(layout);
    layout->graph = graph;
    if (!graph) return;
    GV_Graph& g = *graph;
    const size_t n = g.nodes.size();

    const std::vector<bool> back = find_back_edges(g);
    for (size_t i = 0; i < g.edges.size(); ++i) {
        GV_Edge& e = g.edges[i];
        // A cycle-closing edge with another type, such as True_Branch, keeps that type, but `back`
        // still leaves it out of the layering below.
        if (!back[i] || e.type != GV_Edge_Type::Normal) continue;
        e.type = GV_Edge_Type::Backedge;
        if (GV_Node* s = const_cast<GV_Node*>(gv_graph_get_node(&g, e.source)))
            set_adjacency_type(s->successors, e.target, GV_Edge_Type::Backedge);
        if (GV_Node* t = const_cast<GV_Node*>(gv_graph_get_node(&g, e.target)))
            set_adjacency_type(t->predecessors, e.source, GV_Edge_Type::Backedge);
    }

    // Longest path over the forward edges, in topological order (Kahn).
    std::vector<int64_t> in_degree(n, 0), layer(n, 0);
    // Forward successors by node index. Selection goes by `back`, not by the edge type, so what
    // remains has no cycle and every node eventually reaches in-degree 0.
    std::vector<std::vector<size_t>> forward(n);
    for (size_t i = 0; i < g.edges.size(); ++i) {
        const GV_Edge& e = g.edges[i];
        if (back[i] || e.source == e.target) continue;
        auto s = g.nodes_by_id.find(e.source), t = g.nodes_by_id.find(e.target);
        if (s == g.nodes_by_id.end() || t == g.nodes_by_id.end()) continue;
        forward[size_t(s->second)].push_back(size_t(t->second));
        ++in_degree[size_t(t->second)];
    }
    std::vector<size_t> queue;
    for (size_t i = 0; i < n; ++i)
        if (in_degree[i] == 0) queue.push_back(i);
    // The queue grows while it is read and nothing is removed, so its size must be checked on each
    // pass.
    for (size_t q = 0; q < queue.size(); ++q) {
        const size_t u = queue[q];
        for (size_t v : forward[u]) {
            // With A to B, B to C and A to C, node C is first put in layer 1 by A, then in layer 2
            // by B. It is queued only after both, so its layer is final before its own successors
            // use it.
            layer[v] = std::max(layer[v], layer[u] + 1);
            if (--in_degree[v] == 0) queue.push_back(v);
        }
    }

    int64_t layers = 0;
    for (size_t i = 0; i < n; ++i) layers = std::max(layers, layer[i] + 1);
    layout->nodes_by_layer.assign(size_t(layers), {});
    layout->layer_heights.assign(size_t(layers), 0);
    for (size_t i = 0; i < n; ++i) {
        GV_Node& node = g.nodes[i];
        node.layer = layer[i];
        GV_Layout_Node ln;
        ln.id = layout->next_layout_id++;
        ln.kind = GV_Layout_Node_Kind::Block;
        // Sizes below 1 are raised to 1 in the layout only; the graph node keeps its own size.
        ln.size[0] = std::max(node.size[0], 1.0f);
        ln.size[1] = std::max(node.size[1], 1.0f);
        ln.block_id = node.id;
        ln.layer = layer[i];
        auto& row = layout->nodes_by_layer[size_t(layer[i])];
        // Taken before the push, so the row's size is this node's index in it.
        layout->nodes_by_id[ln.id] = {layer[i], static_cast<int64_t>(row.size())};
        layout->nodes_by_block_id[node.id] = ln.id;
        layout->layer_heights[size_t(layer[i])] = std::max(layout->layer_heights[size_t(layer[i])], ln.size[1]);
        row.push_back(std::move(ln));
    }

    float widest = 0;
    for (const auto& row : layout->nodes_by_layer) {
        float w = 0;
        for (const GV_Layout_Node& ln : row) w += ln.size[0];
        // Three nodes have two gaps. The empty test keeps the unsigned size from wrapping below
        // zero.
        w += o.node_gap * float(row.empty() ? 0 : row.size() - 1);
        widest = std::max(widest, w);
    }
    float y = o.margin;
    for (size_t l = 0; l < layout->nodes_by_layer.size(); ++l) {
        auto& row = layout->nodes_by_layer[l];
        float w = 0;
        for (const GV_Layout_Node& ln : row) w += ln.size[0];
        w += o.node_gap * float(row.empty() ? 0 : row.size() - 1);
        // With margin 16 and a widest layer of 224, a layer 100 wide starts at 16 + 62 = 78.
        float x = o.margin + (widest - w) * 0.5f;  // each layer centred
        for (GV_Layout_Node& ln : row) {
            ln.pos[0] = x;
            ln.pos[1] = y + (layout->layer_heights[l] - ln.size[1]) * 0.5f;
            x += ln.size[0] + o.node_gap;
            // The hot arrays follow layer order, then order within the layer. Layout ids follow
            // graph node order, so an id is not an index into these arrays.
            layout->hot.pos_x.push_back(ln.pos[0]);
            layout->hot.pos_y.push_back(ln.pos[1]);
            layout->hot.size_x.push_back(ln.size[0]);
            layout->hot.size_y.push_back(ln.size[1]);
        }
        // No gap follows the last layer. Two layers of height 30 with gap 40 and margin 16 take y
        // from 16 to 86 to 116, for a total height of 132.
        y += layout->layer_heights[l] + (l + 1 < layout->nodes_by_layer.size() ? o.layer_gap : 0);
    }
    layout->num_layers = layers;
    layout->total_size[0] = n ? widest + 2 * o.margin : 0;
    layout->total_size[1] = n ? y + o.margin : 0;
}

// Goes from block id to layout id to layer and index. The pointer refers into the layout's rows,
// so the next build or destroy invalidates it.
const GV_Layout_Node* gv_layout_get_node_by_block(const GV_Layout* layout, GV_Node_ID id) {
    if (!layout) return nullptr;
    auto b = layout->nodes_by_block_id.find(id);
    if (b == layout->nodes_by_block_id.end()) return nullptr;
    auto loc = layout->nodes_by_id.find(b->second);
    if (loc == layout->nodes_by_id.end()) return nullptr;
    const GV_Layout_Node_Loc& l = loc->second;
    if (l.layer < 0 || l.layer >= static_cast<int64_t>(layout->nodes_by_layer.size())) return nullptr;
    const auto& row = layout->nodes_by_layer[size_t(l.layer)];
    if (l.index < 0 || l.index >= static_cast<int64_t>(row.size())) return nullptr;
    return &row[size_t(l.index)];
}

void gv_layout_destroy(GV_Layout* layout) {
    if (layout) *layout = GV_Layout{};
}
