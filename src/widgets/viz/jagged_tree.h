// The jagged tree: nodes of any fan-out in one array, linked by index, and
// the preorder step every traversal of a collapsible view uses (it climbs
// parent links, so a walk needs neither recursion nor extra memory).
#pragma once

#include "vxui_jagged_tree_record.h"

#include <cstdint>
#include <unordered_map>

Jagged_Tree jagged_tree_init();
// Appends {parent, -1, -1, depth} and links it after the parent's last
// child; returns its index. A parent (or chain) index outside the array
// stops the program.
int64_t jagged_tree_add_node(Jagged_Tree* tree, int64_t parent, int64_t depth);
void jagged_tree_destroy(Jagged_Tree* tree);

// The node after `node` in preorder, descending only into expanded nodes
// (absent = collapsed); -1 after the last one or for a node outside the tree.
int64_t jagged_tree_next_visible(const Jagged_Tree* tree, const std::unordered_map<int64_t, bool>& expanded,
                                 int64_t node);
// Rows visible from node 0 (node 0 included); 0 for an empty tree.
int64_t jagged_tree_visible_count(const Jagged_Tree* tree, const std::unordered_map<int64_t, bool>& expanded);
