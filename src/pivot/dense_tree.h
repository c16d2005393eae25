// Result side of the pivot engine: the dense tree of groups (parallel node
// arrays, children consecutive, each node a range of the reordered rows),
// the traversal's visible list with its expansion bitmap, and the
// per-node aggregate cache that callers fill.
#pragma once

#include "multihist.h"
#include "psp_config.h"

#include <cstdint>
#include <span>
#include <vector>

struct Level_Bounds {
    int64_t first = 0;
    int64_t last = 0;
};

struct Dense_Tree {
    std::vector<int64_t> fcidx;  // first child, -1 for none
    std::vector<int64_t> nchild;
    std::vector<int64_t> pidx;  // parent, -1 for the root; rebuilt on demand when short
    std::vector<int64_t> row_begin;
    std::vector<int64_t> row_end;
    std::vector<Level_Bounds> levels;
    int64_t node_len = 0;
    int64_t node_cap = 0;
    const int64_t* row_ids = nullptr;  // borrowed from the context
    std::vector<const pivot::Arrow_Column*> columns;
};

PSP_Error build_dense_tree_from_pivot(std::span<const int64_t> row_ids, std::span<const Pivot_Group> groups,
                                      std::span<const pivot::Arrow_Column* const> columns, int row_pivot_count,
                                      Dense_Tree* out);
void dense_tree_destroy(Dense_Tree* tree);
int64_t dense_tree_get_parent(Dense_Tree* tree, int64_t node);
void dense_tree_rebuild_parent_index(Dense_Tree* tree);

using Pivot_Tree_Idx = uint32_t;
using Pivot_Vis_Idx = uint32_t;
inline constexpr Pivot_Vis_Idx PIVOT_VIS_NONE = 0xFFFFFFFFu;

enum class Pivot_Traversal_Result : uint8_t {
    Success = 0, Invalid_Index = 1, Out_Of_Memory = 2, Already_Expanded = 3, Already_Collapsed = 4, No_Children = 5,
    No_Tree = 6,
};

struct Pivot_Expansion_Bitmap {
    std::vector<uint64_t> bits;
    uint32_t num_bits = 0;
};
Pivot_Expansion_Bitmap expansion_bitmap_create(uint32_t num_bits);
void expansion_bitmap_destroy(Pivot_Expansion_Bitmap* bitmap);
void expansion_bitmap_set(Pivot_Expansion_Bitmap* bitmap, uint32_t i);
void expansion_bitmap_clear(Pivot_Expansion_Bitmap* bitmap, uint32_t i);
bool expansion_bitmap_get(const Pivot_Expansion_Bitmap* bitmap, uint32_t i);

struct Pivot_Traversal {
    std::vector<Pivot_Tree_Idx> tree_idx;  // visible nodes in display order
    std::vector<uint8_t> depth;
    std::vector<Pivot_Vis_Idx> parent_vis;
    uint32_t count = 0;
    uint32_t capacity = 0;
    Pivot_Expansion_Bitmap expanded;
    Dense_Tree* tree = nullptr;
};
Pivot_Traversal_Result pivot_traversal_create(Dense_Tree* tree, Pivot_Traversal* out);
void pivot_traversal_destroy(Pivot_Traversal* traversal);
// Capacity becomes at least min_capacity and at least twice the old one;
// on failure the traversal is unchanged.
Pivot_Traversal_Result pivot_traversal_grow(Pivot_Traversal* traversal, uint32_t min_capacity);
// Inserts the row's children behind it. A leaf, an expanded node or a row
// out of range changes nothing.
void pivot_traversal_expand(Pivot_Traversal* traversal, uint32_t row);
// Removes the row's visible descendants and clears its bit; the bits of the
// descendants stay, so re-expanding shows them as they were.
void pivot_traversal_collapse(Pivot_Traversal* traversal, uint32_t row);
// Shows every node down to depth 2 in tree order, the root and the inner
// nodes of depth 1 marked expanded.
void pivot_traversal_expand_all(Pivot_Traversal* traversal);
// Expanded nodes in display order.
std::vector<uint32_t> pivot_traversal_get_expanded_indices(const Pivot_Traversal* traversal);
// Drops rows with a collapsed ancestor and repairs depths and parent rows.
void psp_traversal_prune_collapsed_descendants(Pivot_Traversal* traversal);
// Children of a node: [first, first + count); count 0 for a leaf or a node
// out of range.
struct Dense_Tree_Children {
    int64_t first = 0;
    int64_t count = 0;
};
Dense_Tree_Children dense_tree_children(const Dense_Tree* tree, int64_t node);

struct Aggregate_Value {
    double value = 0;
    int64_t count = 0;
    int64_t null_count = 0;
    bool is_null = true;
};

// Value of node n, aggregate a at n + a * node_count.
struct Pivot_Aggregate_Cache {
    std::vector<Aggregate_Value> values;
    Pivot_Expansion_Bitmap valid;
    uint32_t node_count = 0;
    uint32_t agg_count = 0;
};

enum class Pivot_Cache_Result : uint8_t { Success = 0, Invalid_Argument = 1, Out_Of_Memory = 2 };
Pivot_Cache_Result pivot_cache_create(uint32_t node_count, uint32_t agg_count, Pivot_Aggregate_Cache* out);
void pivot_cache_set(Pivot_Aggregate_Cache* cache, uint32_t node, uint32_t agg, const Aggregate_Value& value);
bool pivot_cache_get(const Pivot_Aggregate_Cache* cache, uint32_t node, uint32_t agg, Aggregate_Value* out);
void pivot_cache_destroy(Pivot_Aggregate_Cache* cache);
