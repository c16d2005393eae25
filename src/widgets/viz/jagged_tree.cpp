// The jagged tree: see the header.
#include "jagged_tree.h"

#include "vxui_fatal.h"

Jagged_Tree jagged_tree_init() { return Jagged_Tree{}; }

// The new node's index is the array size before the append, so a parent must already be in the
// tree. Finding the last child walks the sibling chain, which makes adding to a wide folder slower
// with each child. A negative parent makes a root that nothing links to.
int64_t jagged_tree_add_node(Jagged_Tree* tree, int64_t parent, int64_t depth) {
    const int64_t index = int64_t(tree->nodes.size());
    if (parent >= 0) {
        vxui_bounds_check(parent, index);
        int64_t cur = tree->nodes[size_t(parent)].first_child;
        if (cur < 0) {
            tree->nodes[size_t(parent)].first_child = index;
        } else {
            for (;;) {
                vxui_bounds_check(cur, index);
                const int64_t next = tree->nodes[size_t(cur)].next_sibling;
                if (next < 0) break;
                cur = next;
            }
            tree->nodes[size_t(cur)].next_sibling = index;
        }
    }
    tree->nodes.push_back({parent, -1, -1, depth});
    return index;
}

// Swapping with an empty vector gives the memory back, which clear() would not.
void jagged_tree_destroy(Jagged_Tree* tree) { std::vector<Jagged_Node>().swap(tree->nodes); }

// With root 0 open, children 1 and 2, and node 3 under a closed 1, the step from 1 skips 3 and
// gives 2; from 2 the climb passes the root and gives -1. The step count ends the climb even if
// parent links form a ring.
int64_t jagged_tree_next_visible(const Jagged_Tree* tree, const std::unordered_map<int64_t, bool>& expanded,
                                 int64_t node) {
    const int64_t n = int64_t(tree->nodes.size());
    if (node < 0 || node >= n) return -1;
    const Jagged_Node& cur = tree->nodes[size_t(node)];
    if (cur.first_child >= 0) {
        const auto it = expanded.find(node);
        if (it != expanded.end() && it->second) return cur.first_child;
    }
    // Climb until a node has a next sibling; passing a root ends the walk.
    for (int64_t at = node, steps = 0; at >= 0 && at < n && steps <= n; ++steps) {
        const Jagged_Node& a = tree->nodes[size_t(at)];
        if (a.next_sibling >= 0) return a.next_sibling;
        at = a.parent;
    }
    return -1;
}

int64_t jagged_tree_visible_count(const Jagged_Tree* tree, const std::unordered_map<int64_t, bool>& expanded) {
    if (tree->nodes.empty()) return 0;
    int64_t rows = 0;
    const int64_t limit = int64_t(tree->nodes.size());
    // The limit ends the count if damaged links make the walk repeat.
    for (int64_t k = 0; k >= 0 && rows <= limit; k = jagged_tree_next_visible(tree, expanded, k)) ++rows;
    return rows;
}
