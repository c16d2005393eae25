// The JaggedTreeView widget's record with the jagged tree and the
// filesystem tree it shows. The pool holds the record by value, so these
// plain records are declared here; their procedures live above the tree.
#pragma once

#include "vxui_widget_base.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Links by index; -1 for none. Depth is given by whoever adds the node.
struct Jagged_Node {
    int64_t parent = -1;
    int64_t next_sibling = -1;
    int64_t first_child = -1;
    int64_t depth = 0;
};

// All nodes in one array; indices never change and nodes are never removed.
struct Jagged_Tree {
    std::vector<Jagged_Node> nodes;
};

enum class FS_Node_Type : int64_t { File = 0, Directory = 1 };

// A folder hierarchy: the links plus per-node data, all indexed by node
// (node 0 is the folder asked for).
struct FS_Tree {
    Jagged_Tree tree;
    std::vector<int64_t> sizes;
    std::vector<FS_Node_Type> types;
    std::vector<int64_t> mod_times;  // nanoseconds since the epoch
    std::vector<std::string> names;
    int64_t unreadable_folders = 0;  // folders the walk could not open or read
};

struct VXUI_JaggedTreeView {
    VXUI_WidgetBase parent;
    std::string_view path;  // the folder to show (markup text)
    FS_Tree fs_tree;
    std::unordered_map<int64_t, bool> expanded;  // absent = collapsed
    bool is_loaded;
    float total_height;  // visible rows x row height
    float row_height, indent, expander_width, icon_gap;  // 0 until first drawn
};
