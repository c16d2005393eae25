// The pivot tree grid model's slots.
#include "grid_model_psp.h"

#include <new>

namespace {

// Serves a pivot tree to the grid through plain callbacks: the grid hands back its `userdata`, and
// the callbacks cast it to the model and read the traversal and the aggregate cache live. A view
// row becomes a tree node through the traversal's `tree_idx`, and that node then keys the label,
// the cached aggregates and the expansion bit. Clicks change the sort keys or the expansion and
// then re-sort the traversal. The create function wires the callbacks up; the destroy function
// frees the model but leaves the context to its owner.
PSP_Grid_Context* model_of(void* userdata) { return static_cast<PSP_Grid_Context*>(userdata); }

const Pivot_Traversal* traversal_of(const PSP_Grid_Context* m) { return m && m->ctx ? &m->ctx->traversal : nullptr; }

// True also proves that the model and its context exist, which is why callers use `m->ctx` right
// after it. The count is read afresh, so a row number remembered from before a collapse can fail
// here.
bool row_in_range(const PSP_Grid_Context* m, int64_t row) {
    const Pivot_Traversal* t = traversal_of(m);
    return t && row >= 0 && row < int64_t(t->count);
}

int64_t row_count(Grid_Region region, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    switch (region) {
        // Body rows are the traversal's visible nodes, while the header below counts as one row
        // even without a model.
        case Grid_Region::Body: return traversal_of(m) ? int64_t(traversal_of(m)->count) : 0;
        case Grid_Region::Column_Header: return 1;
        default: return 0;
    }
}

int64_t column_count(Grid_Region region, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    if (!m || (region != Grid_Region::Body && region != Grid_Region::Column_Header)) return 0;
    return m->column_count;
}

Grid_Cell_Value empty_cell() {
    Grid_Cell_Value v{};
    v.kind = Grid_Cell_Kind::None;
    return v;
}

Grid_Cell_Value get_cell_value(int64_t row, int64_t column, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    if (!m || !m->ctx || column < 0 || column >= m->column_count || !row_in_range(m, row)) return empty_cell();
    // From here on the node matters, not the row: the same node can move to another row after a
    // sort or an expand.
    const uint32_t node = m->ctx->traversal.tree_idx[size_t(row)];
    if (column == m->label_column) {
        if (!m->label_proc) return empty_cell();
        Grid_Cell_Value v = empty_cell();
        v.kind = Grid_Cell_Kind::String;
        v.str = m->label_proc(node, m->label_userdata);
        return v;
    }
    // Both tests are needed: the vector may be shorter than `column_count`, and -1 marks a column
    // that has no aggregate.
    if (size_t(column) >= m->column_aggs.size() || m->column_aggs[size_t(column)] < 0) return empty_cell();
    Aggregate_Value a;
    // A value missing from the cache gives an empty cell, so it can be told apart from a real
    // zero.
    if (!pivot_cache_get(&m->ctx->cache, node, uint32_t(m->column_aggs[size_t(column)]), &a)) return empty_cell();
    Grid_Cell_Value v = empty_cell();
    // Aggregates reach both kinds of cell from the same field. An Int64 column drops the fraction,
    // so 3.7 shows as 3.
    if (size_t(column) < m->column_types.size() && m->column_types[size_t(column)] == Grid_Column_Type::Int64) {
        v.kind = Grid_Cell_Kind::I64;
        v.i64 = int64_t(a.value);
    } else {
        v.kind = Grid_Cell_Kind::F64;
        v.f64 = a.value;
    }
    return v;
}

std::string_view get_column_name(int64_t column, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    if (!m || column < 0 || size_t(column) >= m->column_names.size()) return {};
    return m->column_names[size_t(column)];
}

Grid_Column_Type get_column_type(int64_t column, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    if (!m || column < 0 || size_t(column) >= m->column_types.size()) return Grid_Column_Type::Unknown;
    return m->column_types[size_t(column)];
}

Grid_Sort_State get_sort_state(int64_t column, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    if (!m || column < 0 || column >= m->column_count) return {};
    return grid_sort_keys_state(m->sort_keys, column);
}

Tree_Node_Info get_info(int64_t row, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    if (!row_in_range(m, row)) return {};
    const Pivot_Traversal& t = m->ctx->traversal;
    const uint32_t node = t.tree_idx[size_t(row)];
    Tree_Node_Info info;
    // Depth is stored per visible row but expansion per node, hence the two different indices.
    info.depth = t.depth[size_t(row)];
    // Without a tree to ask for children, a row counts as expandable.
    info.is_expandable = !t.tree || dense_tree_children(t.tree, node).count > 0;
    info.is_expanded = expansion_bitmap_get(&t.expanded, node);
    return info;
}

void toggle_expand(int64_t row, void* userdata) {
    PSP_Grid_Context* m = model_of(userdata);
    if (!row_in_range(m, row)) return;
    Pivot_Traversal* t = &m->ctx->traversal;
    // The node's bit picks the direction, but collapse and expand themselves take the row.
    if (expansion_bitmap_get(&t->expanded, t->tree_idx[size_t(row)]))
        pivot_traversal_collapse(t, uint32_t(row));
    else
        pivot_traversal_expand(t, uint32_t(row));
    psp_traversal_prune_collapsed_descendants(t);
    // Rows that were just opened have not been through the sort yet, so an active key has to be
    // applied again.
    if (!m->sort_keys.criteria.empty()) psp_sort_by_aggregate(m);
}

// A header sorts only when its column carries an aggregate.
bool sortable_column(const PSP_Grid_Context* m, int64_t column) {
    // Passing this test is what lets the click handlers index `column_names`, so that vector must
    // be at least as long as `column_aggs`.
    return m && column >= 0 && column < m->column_count && size_t(column) < m->column_aggs.size() &&
           m->column_aggs[size_t(column)] >= 0;
}

// Sorts before notifying, so that a redraw started by the callback already finds the new order.
void changed(PSP_Grid_Context* m) {
    psp_sort_by_aggregate(m);
    if (m->on_changed) m->on_changed(m, m->on_changed_userdata);
}

void on_header_click(int64_t column, void* userdata) {
    PSP_Grid_Context* m = model_of(userdata);
    if (!sortable_column(m, column)) return;
    std::vector<Grid_Sort_Criterion>& criteria = m->sort_keys.criteria;
    // Only the first key is compared. A plain click on a column that is merely the second key
    // therefore drops the whole list and starts again with that column ascending.
    if (!criteria.empty() && criteria[0].column_index == column) {
        // Ascending, then descending, then unsorted.
        if (criteria[0].direction == Grid_Sort_Direction::Descending)
            criteria.clear();
        else if (criteria[0].direction == Grid_Sort_Direction::Ascending)
            criteria[0].direction = Grid_Sort_Direction::Descending;
    } else {
        criteria.clear();
        const std::string_view name = m->column_names[size_t(column)];
        const uint16_t id = grid_column_registry_intern(&m->sort_keys.column_registry, name);
        // When the registry gives no id (0xFFFF), the list stays empty and the grid is unsorted.
        if (id != 0xFFFF) criteria.push_back({id, name, column, Grid_Sort_Direction::Ascending, false});
    }
    changed(m);
}

void on_header_shift_click(int64_t column, void* userdata) {
    PSP_Grid_Context* m = model_of(userdata);
    if (!sortable_column(m, column)) return;
    grid_sort_keys_add(&m->sort_keys, m->column_names[size_t(column)], column);
    changed(m);
}

// Takes an aggregate index, not a grid column: "CPU %" is column 2 but aggregate 1.
Grid_Aggregate_Value get_value(int64_t row, int32_t aggregate, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    Aggregate_Value a;
    if (!row_in_range(m, row) || aggregate < 0 ||
        !pivot_cache_get(&m->ctx->cache, m->ctx->traversal.tree_idx[size_t(row)], uint32_t(aggregate), &a))
        return {};
    return {Grid_Aggregate_Kind::F64, 0, a.value};
}

int64_t aggregate_count(void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    return m && m->ctx ? int64_t(m->ctx->cache.agg_count) : 0;
}

bool map_row(int64_t row, int64_t* physical, void* userdata) {
    const PSP_Grid_Context* m = model_of(userdata);
    // With no context there is nothing to map, so the row stands for itself and the call still
    // succeeds.
    if (!m || !m->ctx) {
        *physical = row;
        return true;
    }
    // A row outside the traversal yields -1 and false; otherwise the physical row is the tree
    // node.
    if (!row_in_range(m, row)) {
        *physical = -1;
        return false;
    }
    *physical = m->ctx->traversal.tree_idx[size_t(row)];
    return true;
}

}  // namespace

PSP_Grid_Context* psp_grid_interface_create(PSP_Context* ctx,
                                            std::string_view (*label_proc)(int64_t node, void* userdata),
                                            void* label_userdata, Grid_Interface* out) {
    // A failed allocation returns null before `out` is touched.
    auto* m = new (std::nothrow) PSP_Grid_Context;
    if (!m) return nullptr;
    m->ctx = ctx;
    m->label_proc = label_proc;
    m->label_userdata = label_userdata;
    m->column_count = 4;
    // These are views of string literals, so they outlive the model. Names, types and aggregates
    // are parallel lists and must be changed together with `column_count`.
    m->column_names = {"Name", "Processes", "CPU %", "Memory"};
    m->column_types = {Grid_Column_Type::String, Grid_Column_Type::Int64, Grid_Column_Type::Float64,
                       Grid_Column_Type::Int64};
    m->column_aggs = {-1, 0, 1, 2};
    m->label_column = 0;
    grid_sort_keys_init(&m->sort_keys, 3);
    m->grid_core.row_count = row_count;
    m->grid_core.column_count = column_count;
    m->grid_core.get_cell_value = get_cell_value;
    m->grid_core.get_column_name = get_column_name;
    m->grid_core.get_column_type = get_column_type;
    m->grid_state.get_sort_state = get_sort_state;
    m->grid_tree.get_info = get_info;
    m->grid_tree.toggle_expand = toggle_expand;
    m->grid_interaction.on_header_click = on_header_click;
    m->grid_interaction.on_header_shift_click = on_header_shift_click;
    m->grid_aggregate.get_value = get_value;
    m->grid_aggregate.count = aggregate_count;
    if (out) {
        *out = Grid_Interface{};
        // The interface points into the model, so it must not be used once the model is destroyed.
        out->core = &m->grid_core;
        out->state = &m->grid_state;
        out->tree = &m->grid_tree;
        out->interaction = &m->grid_interaction;
        out->aggregate = &m->grid_aggregate;
        out->map_row = map_row;
        out->destroy = psp_grid_interface_destroy;
        out->userdata = m;
    }
    return m;
}

void psp_grid_interface_destroy(void* userdata) {
    PSP_Grid_Context* m = model_of(userdata);
    if (!m) return;
    grid_sort_keys_destroy(&m->sort_keys);
    delete m;
}
