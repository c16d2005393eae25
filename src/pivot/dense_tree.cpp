// Dense tree building, parent lookup, traversal creation and the
// aggregate cache.
#include "dense_tree.h"

#include <algorithm>
#include <new>

// Turns an ordered list of pivot groups into a tree held in parallel arrays, and sets up the
// visible list and the aggregate cache used on top of it. Nodes are numbered level by level: the
// root is 0, then, with two or more row pivots, one node per run of groups sharing the first
// pivot's code, then one leaf per group. Node arrays and cache values are drawn from Kept_Vectors
// and handed back by the destroy functions. A failed allocation of nodes, visible list or cache
// comes back as a result code and leaves the output empty.
static PSP_Error alloc_nodes(Dense_Tree* t, int64_t count) {
    try {
        for (std::vector<int64_t>* v : {&t->fcidx, &t->nchild, &t->pidx, &t->row_begin, &t->row_end})
            Kept_Vectors<int64_t>::instance().take(v, size_t(count));
        t->fcidx.assign(size_t(count), -1);
        t->nchild.assign(size_t(count), 0);
        t->pidx.assign(size_t(count), -1);
        t->row_begin.assign(size_t(count), 0);
        t->row_end.assign(size_t(count), 0);
    } catch (const std::bad_alloc&) {
        *t = Dense_Tree{};
        return PSP_Error::Out_Of_Memory;
    }
    // Set only once all five arrays have their full size, so a tree never claims nodes it has no
    // entries for.
    t->node_len = t->node_cap = count;
    return PSP_Error::None;
}

PSP_Error build_dense_tree_from_pivot(std::span<const int64_t> row_ids, std::span<const Pivot_Group> groups,
                                      std::span<const pivot::Arrow_Column* const> columns, int row_pivot_count,
                                      Dense_Tree* out) {
    *out = Dense_Tree{};
    const int64_t n = int64_t(row_ids.size());
    const int64_t g = int64_t(groups.size());
    // No groups means no tree at all, not a lone root; the output was already reset above.
    if (g == 0) return PSP_Error::Empty_Input;
    Dense_Tree t;
    if (row_pivot_count <= 1) {
        if (PSP_Error e = alloc_nodes(&t, g + 1); e != PSP_Error::None) return e;
        t.fcidx[0] = 1;
        t.nchild[0] = g;
        t.row_begin[0] = 0;
        t.row_end[0] = n;
        for (int64_t k = 0; k < g; k++) {
            t.pidx[size_t(k + 1)] = 0;
            t.row_begin[size_t(k + 1)] = groups[size_t(k)].begin;
            t.row_end[size_t(k + 1)] = groups[size_t(k)].end;
        }
    } else {
        const pivot::Arrow_Column* first = columns.empty() ? nullptr : columns[0];
        // Yields -1 when the group's first row or its code cannot be read, so neighbouring groups
        // of that sort fall into one run.
        auto first_code = [&](const Pivot_Group& grp) -> int64_t {
            if (grp.begin < 0 || grp.begin >= n || !first || !first->dict_indices) return -1;
            int64_t row = row_ids[size_t(grp.begin)];
            if (row < 0 || row >= first->length) return -1;
            return first->dict_indices[row];
        };
        // Runs of groups sharing the first pivot's code become level-1 nodes.
        std::vector<int64_t> run_start;  // index of each run's first group
        int64_t prev = 0;
        // Each group's first row and its code lie at random places: fetch
        // the row number well ahead and the code a little ahead, so that
        // the misses overlap.
        constexpr int64_t ROW_AHEAD = 32, CODE_AHEAD = 16;
        for (int64_t k = 0; k < g; k++) {
            if (k + ROW_AHEAD < g) {
                const int64_t b = groups[size_t(k + ROW_AHEAD)].begin;
                if (b >= 0 && b < n) __builtin_prefetch(row_ids.data() + b);
            }
            if (k + CODE_AHEAD < g && first && first->dict_indices) {
                const int64_t b = groups[size_t(k + CODE_AHEAD)].begin;
                // Unlike the prefetch above, this really reads row_ids, so the bounds test has to
                // come first.
                const int64_t row = b >= 0 && b < n ? row_ids[size_t(b)] : -1;
                if (row >= 0 && row < first->length) __builtin_prefetch(first->dict_indices + row);
            }
            int64_t c = first_code(groups[size_t(k)]);
            // The test for k == 0 is needed because prev starts at 0, which may equal the first
            // group's code. Only neighbours are compared: a code that returns after a different
            // one opens a second level-1 node.
            if (k == 0 || c != prev) run_start.push_back(k);
            prev = c;
        }
        // Codes 7 7 9 9 9 give run_start {0, 2} and L = 2: root 0, runs at nodes 1 and 2, leaves
        // at 3 to 7, 8 nodes in all.
        const int64_t L = int64_t(run_start.size());
        if (PSP_Error e = alloc_nodes(&t, 1 + L + g); e != PSP_Error::None) return e;
        t.fcidx[0] = 1;
        t.nchild[0] = L;
        t.row_begin[0] = 0;
        t.row_end[0] = n;
        for (int64_t j = 0; j < L; j++) {
            int64_t k0 = run_start[size_t(j)];
            int64_t k1 = j + 1 < L ? run_start[size_t(j + 1)] : g;
            size_t node = size_t(1 + j);
            // Leaves keep the order of the groups, which makes each run's children consecutive. In
            // the example above, run 1 starts at group 2, so node 2 has its first child at 1 + 2 +
            // 2 = 5 and 3 children.
            t.fcidx[node] = 1 + L + k0;
            t.nchild[node] = k1 - k0;
            t.pidx[node] = 0;
            t.row_begin[node] = groups[size_t(k0)].begin;
            // The end comes from the start of the next run, or from n for the last one, so the
            // level-1 ranges join without gaps even if a group's own end falls short.
            t.row_end[node] = j + 1 < L ? groups[size_t(k1)].begin : n;
            for (int64_t k = k0; k < k1; k++) {
                size_t leaf = size_t(1 + L + k);
                t.pidx[leaf] = int64_t(node);
                t.row_begin[leaf] = groups[size_t(k)].begin;
                t.row_end[leaf] = groups[size_t(k)].end;
            }
        }
        t.levels.push_back({0, 0});
    }
    // Only the pointer is kept: the caller's row_ids must outlive the tree and must not be
    // reallocated.
    t.row_ids = row_ids.data();
    *out = std::move(t);
    return PSP_Error::None;
}

// The five node arrays go back to the pool before the reset, which would otherwise free their
// buffers. row_ids is borrowed and is merely forgotten.
void dense_tree_destroy(Dense_Tree* tree) {
    if (!tree) return;
    for (std::vector<int64_t>* v : {&tree->fcidx, &tree->nchild, &tree->pidx, &tree->row_begin, &tree->row_end})
        Kept_Vectors<int64_t>::instance().give(v);
    *tree = Dense_Tree{};
}

// Derives pidx from fcidx and nchild by walking each node's child range. Entries no range reaches
// stay at -1.
void dense_tree_rebuild_parent_index(Dense_Tree* t) {
    try {
        t->pidx.assign(size_t(std::max(t->node_len, t->node_cap)), -1);
    } catch (const std::bad_alloc&) {
        // An empty index makes dense_tree_get_parent answer -1 and try the rebuild again on its
        // next call.
        t->pidx.clear();
        return;
    }
    for (int64_t j = 0; j < t->node_len && size_t(j) < t->fcidx.size() && size_t(j) < t->nchild.size(); j++) {
        int64_t f = t->fcidx[size_t(j)], k = t->nchild[size_t(j)];
        if (f < 0 || k <= 0) continue;
        // Child ranges are clipped to existing nodes, and node 0 is never given a parent, which
        // keeps upward walks ending at the root.
        for (int64_t c = f; c < f + k; c++)
            if (c > 0 && c < t->node_len) t->pidx[size_t(c)] = j;
    }
    if (!t->pidx.empty()) t->pidx[0] = -1;
}

// The answer -1 covers the root, a node out of range and a parent that could not be determined, so
// callers cannot tell these apart.
int64_t dense_tree_get_parent(Dense_Tree* t, int64_t node) {
    if (!t || node <= 0 || node >= t->node_len) return -1;
    if (int64_t(t->pidx.size()) < t->node_len) dense_tree_rebuild_parent_index(t);
    if (size_t(node) >= t->pidx.size()) return -1;
    return t->pidx[size_t(node)];
}

// ---------------------------------------------------------------------------
// Expansion bitmap and traversal
// ---------------------------------------------------------------------------

Pivot_Expansion_Bitmap expansion_bitmap_create(uint32_t num_bits) {
    // Rounds up to whole words: 65 bits give (65 + 63) / 64 = 2 words. Allocation failure is
    // thrown from here, which is why the callers in this file call it inside their try blocks.
    Pivot_Expansion_Bitmap b;
    b.bits.assign((size_t(num_bits) + 63) / 64, 0);
    b.num_bits = num_bits;
    return b;
}

void expansion_bitmap_destroy(Pivot_Expansion_Bitmap* b) {
    if (b) *b = Pivot_Expansion_Bitmap{};
}

// Bit 70 lives in word 1 at position 6. An index past num_bits is ignored here and in clear, and
// reads as false in get.
void expansion_bitmap_set(Pivot_Expansion_Bitmap* b, uint32_t i) {
    if (i < b->num_bits) b->bits[i / 64] |= uint64_t(1) << (i % 64);
}

void expansion_bitmap_clear(Pivot_Expansion_Bitmap* b, uint32_t i) {
    if (i < b->num_bits) b->bits[i / 64] &= ~(uint64_t(1) << (i % 64));
}

bool expansion_bitmap_get(const Pivot_Expansion_Bitmap* b, uint32_t i) {
    return i < b->num_bits && ((b->bits[i / 64] >> (i % 64)) & 1u);
}

Pivot_Traversal_Result pivot_traversal_create(Dense_Tree* tree, Pivot_Traversal* out) {
    *out = Pivot_Traversal{};
    if (!tree) return Pivot_Traversal_Result::No_Tree;
    Pivot_Traversal t;
    try {
        t.tree_idx.resize(1024);
        t.depth.resize(1024);
        t.parent_vis.resize(1024);
        t.capacity = 1024;
        // One bit per tree node, not per visible row, so expansion state does not depend on where
        // a node is displayed.
        t.expanded = expansion_bitmap_create(uint32_t(tree->node_len));
    } catch (const std::bad_alloc&) {
        return Pivot_Traversal_Result::Out_Of_Memory;
    }
    t.tree = tree;
    // Only the root is visible at first, and it is collapsed since no bit is set. A tree without
    // nodes still succeeds, with count 0.
    if (tree->node_len >= 1) {
        t.tree_idx[0] = 0;
        t.depth[0] = 0;
        t.parent_vis[0] = PIVOT_VIS_NONE;
        t.count = 1;
    }
    *out = std::move(t);
    return Pivot_Traversal_Result::Success;
}

void pivot_traversal_destroy(Pivot_Traversal* t) {
    if (t) *t = Pivot_Traversal{};
}

// ---------------------------------------------------------------------------
// Aggregate cache
// ---------------------------------------------------------------------------

Pivot_Cache_Result pivot_cache_create(uint32_t node_count, uint32_t agg_count, Pivot_Aggregate_Cache* out) {
    *out = Pivot_Aggregate_Cache{};
    if (node_count == 0 || agg_count == 0) return Pivot_Cache_Result::Invalid_Argument;
    // Widened before multiplying: 70000 nodes by 70000 aggregates is 4,900,000,000, which would
    // wrap in 32 bits and pass the limit below.
    uint64_t total = uint64_t(node_count) * agg_count;
    if (total > 0xFFFFFFFFull) return Pivot_Cache_Result::Out_Of_Memory;  // valid bits are indexed by u32
    Pivot_Aggregate_Cache c;
    try {
        Kept_Vectors<Aggregate_Value>::instance().take(&c.values, size_t(total));
        c.values.assign(size_t(total), Aggregate_Value{});
        c.valid = expansion_bitmap_create(uint32_t(total));
    } catch (const std::bad_alloc&) {
        return Pivot_Cache_Result::Out_Of_Memory;
    }
    c.node_count = node_count;
    c.agg_count = agg_count;
    *out = std::move(c);
    return Pivot_Cache_Result::Success;
}

// Out-of-range writes are dropped silently. With 10 nodes, node 2 of aggregate 1 is stored at 2 +
// 1 * 10 = 12; the limit on the total in pivot_cache_create keeps the narrowed bit index exact.
void pivot_cache_set(Pivot_Aggregate_Cache* c, uint32_t node, uint32_t agg, const Aggregate_Value& v) {
    if (!c || node >= c->node_count || agg >= c->agg_count) return;
    uint64_t i = node + uint64_t(agg) * c->node_count;
    c->values[size_t(i)] = v;
    expansion_bitmap_set(&c->valid, uint32_t(i));
}

// False means that nothing was stored for this pair, and *out is then untouched. A stored null
// value still returns true, with is_null telling the difference.
bool pivot_cache_get(const Pivot_Aggregate_Cache* c, uint32_t node, uint32_t agg, Aggregate_Value* out) {
    if (!c || node >= c->node_count || agg >= c->agg_count) return false;
    uint64_t i = node + uint64_t(agg) * c->node_count;
    if (!expansion_bitmap_get(&c->valid, uint32_t(i))) return false;
    *out = c->values[size_t(i)];
    return true;
}

void pivot_cache_destroy(Pivot_Aggregate_Cache* c) {
    if (!c) return;
    Kept_Vectors<Aggregate_Value>::instance().give(&c->values);
    *c = Pivot_Aggregate_Cache{};
}
