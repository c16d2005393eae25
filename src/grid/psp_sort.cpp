// Sorting a pivot traversal's visible siblings by a cached aggregate. The
// tree's shape stays: each sibling group is ordered on its own and the rows
// are rebuilt as a pre-order walk, then moved with one permutation.
#include "grid_model_psp.h"

#include <cfloat>
#include <new>

namespace {

// Child lists over visible rows, with -1 for none. If rows 1 and 3 are children of row 0 and row 2
// is a child of row 1, then first_child[0] is 1, next_sibling[1] is 3 and last_child[0] is 3.
// last_child serves only to append while building.
struct Sibling_Links {
    std::vector<int64_t> first_child, last_child, next_sibling;
};

void build_sibling_links(const Pivot_Traversal* t, Sibling_Links* links) {
    const size_t n = t->count;
    links->first_child.assign(n, -1);
    links->last_child.assign(n, -1);
    links->next_sibling.assign(n, -1);
    for (size_t r = 0; r < n; r++) {
        const Pivot_Vis_Idx p = t->parent_vis[r];
        // A row without a usable parent gets no link, so the walk can reach it only as its start.
        if (p == PIVOT_VIS_NONE || p >= n) continue;
        if (links->first_child[p] < 0)
            links->first_child[p] = int64_t(r);
        else
            links->next_sibling[size_t(links->last_child[p])] = int64_t(r);
        links->last_child[p] = int64_t(r);
    }
}

// Stable: equal keys keep their display order.
void insertion_sort_by_key(std::vector<int64_t>* rows, const std::vector<double>& keys, bool descending) {
    // With keys 5, 9, 9 for rows 0, 1, 2 and descending order, row 1 moves before row 0, then row
    // 2 passes row 0 and stops at its equal, giving 1, 2, 0.
    for (size_t i = 1; i < rows->size(); i++) {
        const int64_t row = (*rows)[i];
        const double key = keys[size_t(row)];
        size_t j = i;
        while (j > 0) {
            const double before = keys[size_t((*rows)[j - 1])];
            if (descending ? !(before < key) : !(before > key)) break;
            (*rows)[j] = (*rows)[j - 1];
            j--;
        }
        (*rows)[j] = row;
    }
}

// Links and keys are borrowed and must outlive the walk; result collects old row numbers in their
// new display order.
struct Sort_Walk {
    const Sibling_Links* links;
    const std::vector<double>* keys;
    bool descending;
    size_t limit;
    std::vector<int64_t> result;
};

// Explicit stack instead of recursion: a deep tree cannot overflow it.
void sort_append_subtree(Sort_Walk* w, int64_t start, size_t row_count) {
    std::vector<int64_t> stack{start};
    std::vector<int64_t> children;
    while (!stack.empty()) {
        const int64_t row = stack.back();
        stack.pop_back();
        // Once the limit is reached no row is added and no children are pushed, so the stack
        // drains and the loop ends even on inconsistent links.
        if (row < 0 || size_t(row) >= row_count || w->result.size() >= w->limit) continue;
        w->result.push_back(row);
        children.clear();
        for (int64_t c = w->links->first_child[size_t(row)]; c >= 0; c = w->links->next_sibling[size_t(c)])
            children.push_back(c);
        if (children.size() >= 2) insertion_sort_by_key(&children, *w->keys, w->descending);
        // Pushed last to first, so the first child is popped next and its whole subtree comes out
        // before the second child: that makes the walk pre-order.
        for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
    }
}

void sort_siblings_recursive(const Pivot_Traversal* t, const std::vector<double>& keys, bool descending,
                             std::vector<int64_t>* order) {
    if (t->count == 0) return;
    // The extent is row 0 plus the deeper rows that follow it: depths 0, 1, 2, 1 give 4, and a
    // further row of depth 0 would end it. Rows past the extent keep their places.
    size_t extent = 1;
    while (extent < t->count && t->depth[extent] > t->depth[0]) extent++;
    if (extent < 2) return;
    Sibling_Links links;
    build_sibling_links(t, &links);
    Sort_Walk walk{&links, &keys, descending, extent, {}};
    walk.result.reserve(extent);
    sort_append_subtree(&walk, 0, t->count);
    // A walk that missed rows would not be a full permutation, so its result is dropped and the
    // order stays as the caller filled it.
    if (walk.result.size() == extent) std::copy(walk.result.begin(), walk.result.end(), order->begin());
}

void apply_sort_order(Pivot_Traversal* t, const std::vector<int64_t>& order) {
    const size_t n = t->count;
    // The arrays are rewritten in place, so the old values are copied first; a row may be read
    // after its slot has been overwritten.
    std::vector<Pivot_Tree_Idx> nodes(t->tree_idx.begin(), t->tree_idx.begin() + std::ptrdiff_t(n));
    std::vector<uint8_t> depth(t->depth.begin(), t->depth.begin() + std::ptrdiff_t(n));
    std::vector<Pivot_Vis_Idx> parents(t->parent_vis.begin(), t->parent_vis.begin() + std::ptrdiff_t(n));
    std::vector<Pivot_Vis_Idx> new_pos(n, PIVOT_VIS_NONE);
    // order maps new to old, and this is the inverse, needed for parent links. With order 0, 3, 1,
    // 2, old row 1 lands at 2, so its child, old row 2, lands at 3 with parent 2.
    for (size_t r = 0; r < n; r++) new_pos[size_t(order[r])] = Pivot_Vis_Idx(r);
    for (size_t r = 0; r < n; r++) {
        const size_t old = size_t(order[r]);
        t->tree_idx[r] = nodes[old];
        t->depth[r] = depth[old];
        const Pivot_Vis_Idx p = parents[old];
        t->parent_vis[r] = (p != PIVOT_VIS_NONE && p < n) ? new_pos[p] : p;
    }
}

}  // namespace

void psp_sort_by_aggregate(PSP_Grid_Context* m) {
    // Only the first criterion is used for sorting. A negative entry in column_aggs means the
    // column has no aggregate to sort by, and the rows are left as they are.
    if (!m || !m->ctx || m->sort_keys.criteria.empty() || m->column_aggs.empty()) return;
    const Grid_Sort_Criterion& key = m->sort_keys.criteria[0];
    if (key.column_index < 0 || size_t(key.column_index) >= m->column_aggs.size()) return;
    const int64_t agg = m->column_aggs[size_t(key.column_index)];
    if (agg < 0) return;
    Pivot_Traversal* t = &m->ctx->traversal;
    if (agg < int64_t(m->ctx->cache.agg_count) && t->count > 1) {
        try {
            const bool ascending = key.direction == Grid_Sort_Direction::Ascending;
            // Rows with a null or missing aggregate go last in either direction: 3, null, 8
            // becomes 3, 8, null ascending and 8, 3, null descending.
            const double null_key = ascending ? DBL_MAX : -DBL_MAX;
            std::vector<int64_t> order(t->count);
            std::vector<double> keys(t->count);
            for (uint32_t r = 0; r < t->count; r++) {
                order[r] = r;
                Aggregate_Value v;
                keys[r] = pivot_cache_get(&m->ctx->cache, t->tree_idx[r], uint32_t(agg), &v) && !v.is_null
                              ? v.value
                              : null_key;
            }
            sort_siblings_recursive(t, keys, !ascending, &order);
            // Its copies are made before its first write, so a failed allocation leaves the
            // traversal whole rather than half moved.
            apply_sort_order(t, order);
        } catch (const std::bad_alloc&) {
            // The rows keep their order.
        }
    }
    psp_traversal_prune_collapsed_descendants(t);
}
