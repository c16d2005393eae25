// The traversal's row operations: the visible rows are a pre-order walk of
// the open part of the tree, kept in three parallel arrays so that
// expanding and collapsing move plain numbers.
#include "dense_tree.h"

#include <algorithm>
#include <new>

// Keeps the open part of a tree as rows 0 to count - 1 of three parallel arrays, beside a bitmap
// over tree nodes that records which of them are open. Expanding moves the later rows up to make a
// gap, collapsing moves them down to close one, and both renumber the parent rows that moved
// along. Child ranges come from dense_tree_children, which clips a range that runs past the node
// count and gives an empty one for a bad node. Pruning works the other way round: it takes the
// bitmap as given and drops the rows that it no longer supports.
Dense_Tree_Children dense_tree_children(const Dense_Tree* t, int64_t node) {
    if (!t || node < 0 || node >= t->node_len || size_t(node) >= t->nchild.size() || size_t(node) >= t->fcidx.size())
        return {};
    int64_t first = t->fcidx[size_t(node)];
    int64_t count = t->nchild[size_t(node)];
    if (first < 0 || count <= 0) return {};
    // A corrupt range must not send callers outside the node arrays.
    count = std::min(count, t->node_len - first);
    return count > 0 ? Dense_Tree_Children{first, count} : Dense_Tree_Children{};
}

Pivot_Traversal_Result pivot_traversal_grow(Pivot_Traversal* t, uint32_t min_capacity) {
    if (!t) return Pivot_Traversal_Result::Invalid_Index;
    // Doubling keeps repeated small growth cheap: a capacity of 100 asked for 101 becomes 200,
    // while one asked for 500 becomes 500.
    uint64_t want = std::max<uint64_t>(min_capacity, uint64_t(t->capacity) * 2);
    want = std::min<uint64_t>(want, 0xFFFFFFFFu);
    if (want <= t->capacity) return Pivot_Traversal_Result::Success;
    try {
        // All three arrays are allocated before the first swap, so running out of memory leaves
        // the rows and the capacity as they were.
        std::vector<Pivot_Tree_Idx> nodes(size_t(want), 0);
        std::vector<uint8_t> depth(size_t(want), 0);
        std::vector<Pivot_Vis_Idx> parents(size_t(want), PIVOT_VIS_NONE);
        std::copy_n(t->tree_idx.begin(), t->count, nodes.begin());
        std::copy_n(t->depth.begin(), t->count, depth.begin());
        std::copy_n(t->parent_vis.begin(), t->count, parents.begin());
        t->tree_idx.swap(nodes);
        t->depth.swap(depth);
        t->parent_vis.swap(parents);
    } catch (const std::bad_alloc&) {
        return Pivot_Traversal_Result::Out_Of_Memory;
    }
    t->capacity = uint32_t(want);
    return Pivot_Traversal_Result::Success;
}

static bool node_bit(const Pivot_Traversal* t, uint32_t node) { return expansion_bitmap_get(&t->expanded, node); }

void pivot_traversal_expand(Pivot_Traversal* t, uint32_t row) {
    if (!t || !t->tree || row >= t->count) return;
    const uint32_t node = t->tree_idx[row];
    // A set bit ends the call here, so the children are not inserted twice.
    if (node_bit(t, node)) return;
    const Dense_Tree_Children kids = dense_tree_children(t->tree, node);
    if (kids.count == 0) return;
    const uint64_t k = uint64_t(kids.count);
    const uint64_t new_count = t->count + k;
    if (new_count > 0xFFFFFFFEu) return;
    // There must be room for new_count rows before the shift starts; a failed growth returns with
    // no row changed.
    if (new_count > t->capacity && pivot_traversal_grow(t, uint32_t(new_count)) != Pivot_Traversal_Result::Success)
        return;
    // Runs from the last row down because source and target overlap. With 5 rows, row 1 expanding
    // and 2 children, rows 4, 3 and 2 go to 6, 5 and 4, which frees 2 and 3.
    for (uint64_t i = t->count; i-- > uint64_t(row) + 1;) {
        t->tree_idx[i + k] = t->tree_idx[i];
        t->depth[i + k] = t->depth[i];
        Pivot_Vis_Idx p = t->parent_vis[i];
        // A parent below the expanded row has moved by k too; the expanded row and those above it
        // keep their numbers.
        t->parent_vis[i + k] = (p != PIVOT_VIS_NONE && p > row) ? Pivot_Vis_Idx(p + k) : p;
    }
    // Depths are held in 8 bits, so they stop at 255 instead of wrapping to 0.
    const uint8_t child_depth = uint8_t(std::min(255, t->depth[row] + 1));
    for (uint64_t j = 0; j < k; j++) {
        t->tree_idx[row + 1 + j] = Pivot_Tree_Idx(kids.first + int64_t(j));
        t->depth[row + 1 + j] = child_depth;
        t->parent_vis[row + 1 + j] = row;
    }
    t->count = uint32_t(new_count);
    expansion_bitmap_set(&t->expanded, node);
}

void pivot_traversal_collapse(Pivot_Traversal* t, uint32_t row) {
    if (!t || !t->tree || row >= t->count) return;
    // In a pre-order walk the descendants are the run of deeper rows right after the row. With
    // depths 0 1 2 2 1, collapsing row 1 gives end = 4 and removes 2 rows.
    uint32_t end = row + 1;
    while (end < t->count && t->depth[end] > t->depth[row]) end++;
    const uint32_t removed = end - (row + 1);
    if (removed > 0) {
        // Each row moves to a lower index, so going upwards reads it before its slot is
        // overwritten.
        for (uint32_t i = end; i < t->count; i++) {
            uint32_t to = i - removed;
            t->tree_idx[to] = t->tree_idx[i];
            t->depth[to] = t->depth[i];
            Pivot_Vis_Idx p = t->parent_vis[i];
            // Parents at or past the end of the removed run moved down with their rows; those
            // above the run did not.
            t->parent_vis[to] = (p != PIVOT_VIS_NONE && p >= end) ? p - removed : p;
        }
        t->count -= removed;
    }
    expansion_bitmap_clear(&t->expanded, t->tree_idx[row]);
}

namespace {
// A node waiting to be visited, with the depth and parent row it is to be written with.
struct Walk_Entry {
    int64_t node;
    uint8_t depth;
    Pivot_Vis_Idx parent;
};
// Nodes at this depth get a row but are not opened, so the walk shows depths 0, 1 and 2.
constexpr uint8_t EXPAND_ALL_DEPTH = 2;
}  // namespace

// Walks the tree twice: the first pass only counts, so that the arrays grow at most once and a
// failure there leaves the rows alone; the second writes them.
void pivot_traversal_expand_all(Pivot_Traversal* t) {
    if (!t || !t->tree || t->tree->node_len <= 0) return;
    const Dense_Tree* tree = t->tree;
    std::vector<Walk_Entry> stack;
    uint64_t total = 0;
    try {
        stack.reserve(1024);
        stack.push_back({0, 0, PIVOT_VIS_NONE});
        while (!stack.empty()) {
            Walk_Entry e = stack.back();
            stack.pop_back();
            total++;
            if (e.depth >= EXPAND_ALL_DEPTH) continue;
            Dense_Tree_Children kids = dense_tree_children(tree, e.node);
            // The parent is a placeholder, since this pass does not read it, and the order of the
            // children does not affect the total.
            for (int64_t c = 0; c < kids.count; c++) stack.push_back({kids.first + c, uint8_t(e.depth + 1), 0});
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    if (total > 0xFFFFFFFEu) return;
    if (total > t->capacity && pivot_traversal_grow(t, uint32_t(total)) != Pivot_Traversal_Result::Success) return;

    uint32_t written = 0;
    try {
        stack.clear();
        stack.push_back({0, 0, PIVOT_VIS_NONE});
        while (!stack.empty() && written < t->capacity) {
            Walk_Entry e = stack.back();
            stack.pop_back();
            // The row number is taken before the children are pushed, because they carry it as
            // their parent.
            const uint32_t row = written++;
            t->tree_idx[row] = Pivot_Tree_Idx(e.node);
            t->depth[row] = e.depth;
            t->parent_vis[row] = e.parent;
            if (e.depth >= EXPAND_ALL_DEPTH) continue;
            Dense_Tree_Children kids = dense_tree_children(tree, e.node);
            if (kids.count == 0) continue;
            expansion_bitmap_set(&t->expanded, uint32_t(e.node));
            // Last child first, so they pop in tree order.
            for (int64_t c = kids.count; c-- > 0;) stack.push_back({kids.first + c, uint8_t(e.depth + 1), row});
        }
    } catch (const std::bad_alloc&) {
        // The rows written so far are a valid prefix of the walk.
    }
    t->count = written;
}

// Returns tree indices, not row numbers, in the order of the rows.
std::vector<uint32_t> pivot_traversal_get_expanded_indices(const Pivot_Traversal* t) {
    std::vector<uint32_t> out;
    if (!t) return out;
    out.reserve(64);
    for (uint32_t r = 0; r < t->count; r++)
        if (node_bit(t, t->tree_idx[r])) out.push_back(t->tree_idx[r]);
    return out;
}

// Keeps a row below the root only when each of its tree ancestors up to node 0 is open in the
// bitmap; the node's own bit is not asked.
void psp_traversal_prune_collapsed_descendants(Pivot_Traversal* t) {
    if (!t || !t->tree || t->count < 2) return;
    Dense_Tree* tree = t->tree;
    const int64_t node_len = tree->node_len;
    std::vector<uint8_t> keep(t->count, 0);
    bool any_dropped = false;
    for (uint32_t r = 0; r < t->count; r++) {
        const int64_t node = t->tree_idx[r];
        bool stays = false;
        if (r == 0) {
            stays = node == 0;
        } else if (node != 0 && node < node_len) {
            int64_t at = node;
            // The step limit ends the climb even if the parent links of a damaged tree form a
            // loop.
            for (int64_t step = 0; step <= node_len; step++) {
                int64_t up = dense_tree_get_parent(tree, at);
                if (up < 0 || !node_bit(t, uint32_t(up))) break;
                if (up == 0) {
                    stays = true;
                    break;
                }
                at = up;
            }
        }
        keep[r] = stays;
        any_dropped |= !stays;
    }
    if (!any_dropped) return;

    // Maps old rows to new ones: keep flags 1 0 0 1 give 0, none, none, 1.
    std::vector<Pivot_Vis_Idx> new_pos(t->count, PIVOT_VIS_NONE);
    uint32_t n = 0;
    for (uint32_t r = 0; r < t->count; r++)
        if (keep[r]) new_pos[r] = n++;
    uint32_t out = 0;
    for (uint32_t r = 0; r < t->count; r++) {
        if (!keep[r]) continue;
        const int64_t node = t->tree_idx[r];
        int depth = 0;
        // Counts the links up to node 0 afresh instead of taking over the stored depth.
        for (int64_t at = node; at > 0 && depth < 255;) {
            at = dense_tree_get_parent(tree, at);
            if (at < 0) break;
            depth++;
        }
        Pivot_Vis_Idx parent = t->parent_vis[r];
        if (parent != PIVOT_VIS_NONE) {
            if (parent < t->count && keep[parent]) {
                parent = new_pos[parent];
            } else {
                // The old parent row went: find the kept row of the tree parent.
                const int64_t tree_parent = dense_tree_get_parent(tree, node);
                parent = PIVOT_VIS_NONE;
                for (uint32_t q = 0; q < t->count && tree_parent >= 0; q++)
                    if (keep[q] && int64_t(t->tree_idx[q]) == tree_parent) {
                        parent = new_pos[q];
                        break;
                    }
            }
        }
        t->tree_idx[out] = Pivot_Tree_Idx(node);
        t->depth[out] = uint8_t(depth);
        t->parent_vis[out] = parent;
        out++;
    }
    t->count = out;
    t->tree_idx[0] = 0;
    t->depth[0] = 0;
    t->parent_vis[0] = PIVOT_VIS_NONE;
}
