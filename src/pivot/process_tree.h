// The process monitor's pivot: the table grouped by user, then by command
// name, with per-node labels and three aggregates (number of processes,
// summed CPU percent, summed resident bytes), and the expansion paths that
// carry the open groups over a rebuild.
#pragma once

#include "process_table.h"
#include "psp_context.h"

#include <string>
#include <vector>

enum : uint32_t { PROCESS_AGG_COUNT = 0, PROCESS_AGG_CPU = 1, PROCESS_AGG_MEM = 2 };

struct Node_Label {
    std::string_view text;  // into the table's strings: valid until the next collection
    int64_t level = 0;      // 0 root, 1 user, 2 command
    // What the grid draws: the text, or, when it holds control characters
    // or stray bytes, a copy in the table's arena with each shown as "?".
    std::string_view shown;
};

struct Process_Tree {
    Process_Table table;
    PSP_Config config;
    PSP_Column_Map column_map;
    PSP_Context ctx;
    std::vector<Node_Label> labels;
};

// The table, the two-level configuration and its column map.
void process_tree_init(Process_Tree* tree);
void process_tree_destroy(Process_Tree* tree);
// Builds the context over the current table, the labels and the cache.
// False without a message for an empty table, with one on standard error
// when the context cannot be built.
bool build_aggregated_tree(Process_Tree* tree);
// The text a node's label shows, "?" out of range. `userdata` is the label list.
std::string_view node_label_text(int64_t node, void* userdata);

// The labels from the first level below the root down to an expanded node.
using Expansion_Path = std::vector<std::string>;
// The paths of the expanded nodes, in display order.
std::vector<Expansion_Path> save_expansion_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels);
// Re-opens each path's nodes, found by label among the children of the one
// before; a missing label ends that path.
void apply_expansion_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels,
                           const std::vector<Expansion_Path>& paths);
// The paths of the groups that are closed, shown or hidden under a closed
// group: a rebuild opens the first two levels, and these close them again.
std::vector<Expansion_Path> save_collapsed_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels);
// Closes each path's group that is still there; one hidden under a closed
// group only loses its open mark.
void apply_collapsed_paths(PSP_Context* ctx, const std::vector<Node_Label>& labels,
                           const std::vector<Expansion_Path>& paths);
