// Arrow grid model: cells, names, types, sort state and header clicks over
// a zero-sided context.
#include "arrow_grid_model.h"

#include "log.h"
#include "zsc_sort.h"

#include <new>

// Each callback below gets as userdata the context that arrow_grid_interface_create stored in the
// interface.
static Arrow_Grid_Interface_Context* as_ctx(void* userdata) {
    return static_cast<Arrow_Grid_Interface_Context*>(userdata);
}

// The guard for callbacks that take a column. It also rejects a null context or table, so code
// after it may dereference both and index columns directly.
static bool column_inside(const Arrow_Grid_Interface_Context* ctx, int64_t column) {
    return ctx && ctx->table && column >= 0 && size_t(column) < ctx->table->columns.size();
}

// Display name below the display-name count, else the column's own name.
static std::string_view header_name(const Arrow_ZSC_Table* t, int64_t column) {
    // The column must have passed column_inside, since the fallback indexes columns without a
    // check.
    if (size_t(column) < t->column_names.size()) return t->column_names[size_t(column)];
    return t->columns[size_t(column)].name;
}

// On success `out` points into a heap context that it also carries as userdata;
// out->destroy(userdata) frees it. On failure `out` stays empty, because it is reset first. The
// table is borrowed and must outlive the interface.
Arrow_ZSC_Error arrow_grid_interface_create(Arrow_ZSC_Table* table, Grid_Interface* out) {
    *out = Grid_Interface{};
    auto* ctx = new (std::nothrow) Arrow_Grid_Interface_Context();
    if (!ctx) return Arrow_ZSC_Error::Out_Of_Memory;
    ctx->table = table;
    // A null table is caught here and comes back as Invalid_Table.
    Arrow_ZSC_Error err = arrow_zsc_init(table, &ctx->zsc);
    if (err != Arrow_ZSC_Error::OK) {
        // The sort keys are not initialised yet and no zero-sided context exists, so a plain
        // delete is enough.
        delete ctx;
        return err;
    }
    grid_sort_keys_init(&ctx->sort_keys, 3);
    ctx->grid_core.row_count = arrow_grid_row_count;
    ctx->grid_core.column_count = arrow_grid_column_count;
    ctx->grid_core.get_cell_value = arrow_grid_get_cell_value;
    ctx->grid_core.get_column_name = arrow_grid_get_column_name;
    ctx->grid_core.get_column_type = arrow_grid_get_column_type;
    ctx->grid_state.get_sort_state = arrow_grid_get_sort_state;
    ctx->grid_interaction.on_header_click = arrow_grid_on_header_click;
    ctx->grid_interaction.on_header_shift_click = arrow_grid_on_header_shift_click;
    // These are addresses of members inside ctx, so they become invalid the moment the context is
    // destroyed.
    out->core = &ctx->grid_core;
    out->state = &ctx->grid_state;
    out->interaction = &ctx->grid_interaction;
    out->map_row = arrow_grid_map_row;
    out->destroy = arrow_grid_destroy;
    out->userdata = ctx;
    return Arrow_ZSC_Error::OK;
}

void arrow_grid_interface_destroy(Arrow_Grid_Interface_Context* ctx) {
    if (!ctx) return;
    grid_sort_keys_destroy(&ctx->sort_keys);
    // arrow_zsc_destroy dereferences its argument, hence the test. It also unregisters from the
    // table, so the table must still be alive at this point.
    if (ctx->zsc) arrow_zsc_destroy(ctx->zsc);
    delete ctx;
}

void arrow_grid_destroy(void* userdata) { arrow_grid_interface_destroy(as_ctx(userdata)); }

// Counts the selected rows, not the rows of the table, so a filter shortens the grid. Regions
// other than the body have no rows.
int64_t arrow_grid_row_count(Grid_Region region, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!ctx || !ctx->zsc || region != Grid_Region::Body) return 0;
    return ctx->zsc->selected_count;
}

// The header region reports the same columns as the body; any other region reports zero.
int64_t arrow_grid_column_count(Grid_Region region, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!ctx || !ctx->table) return 0;
    if (region != Grid_Region::Body && region != Grid_Region::Column_Header) return 0;
    return int64_t(ctx->table->columns.size());
}

// Turns the view row into a physical row through the current order and selection, then reads that
// slot of the column. Whatever cannot be read, such as a bad index, missing data or a null, gives
// a default Grid_Cell_Value.
Grid_Cell_Value arrow_grid_get_cell_value(int64_t row, int64_t column, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!column_inside(ctx, column)) return Grid_Cell_Value{};
    int64_t p;
    // Not a plain read: after a selection change the first lookup rebuilds the row order, which
    // may mean a full sort.
    if (!arrow_zsc_physical_row(ctx->zsc, row, &p)) return Grid_Cell_Value{};
    const Arrow_ZSC_Column& col = ctx->table->columns[size_t(column)];
    // Checked per column, because a column's length may be less than the table's row count.
    if (!col.data || p >= col.length) return Grid_Cell_Value{};
    // A null cell shows empty rather than whatever its slot happens to hold.
    if (!arrow_zsc_column_is_valid(col, p)) return Grid_Cell_Value{};
    Grid_Cell_Value v{};
    // The type decides how the untyped data pointer is cast, so it must agree with the real
    // element type of the array.
    switch (col.type) {
        case Arrow_ZSC_Column_Type::Int64:
        // A timestamp is delivered as its raw integer; only arrow_grid_get_column_type tells it
        // apart from Int64. Date32 and Int32 share a kind in the same way below.
        case Arrow_ZSC_Column_Type::Timestamp:
            v.kind = Grid_Cell_Kind::I64;
            v.i64 = static_cast<const int64_t*>(col.data)[p];
            break;
        case Arrow_ZSC_Column_Type::Float32:
            v.kind = Grid_Cell_Kind::F32;
            v.f32 = static_cast<const float*>(col.data)[p];
            break;
        case Arrow_ZSC_Column_Type::Float64:
            v.kind = Grid_Cell_Kind::F64;
            v.f64 = static_cast<const double*>(col.data)[p];
            break;
        case Arrow_ZSC_Column_Type::String:
            v.kind = Grid_Cell_Kind::String;
            // String columns are arrays of std::string_view, one per row, not Arrow offsets and
            // bytes.
            v.str = static_cast<const std::string_view*>(col.data)[p];
            break;
        case Arrow_ZSC_Column_Type::Bool:
            v.kind = Grid_Cell_Kind::Bool;
            // Booleans take a whole int32_t per row here, not one bit, and any nonzero value is
            // true.
            v.b = static_cast<const int32_t*>(col.data)[p] != 0;
            break;
        case Arrow_ZSC_Column_Type::Int32:
        case Arrow_ZSC_Column_Type::Date32:
            v.kind = Grid_Cell_Kind::I32;
            v.i32 = static_cast<const int32_t*>(col.data)[p];
            break;
    }
    return v;
}

std::string_view arrow_grid_get_column_name(int64_t column, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!column_inside(ctx, column)) return {};
    return header_name(ctx->table, column);
}

Grid_Column_Type arrow_grid_get_column_type(int64_t column, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!column_inside(ctx, column)) return Grid_Column_Type::Unknown;
    switch (ctx->table->columns[size_t(column)].type) {
        case Arrow_ZSC_Column_Type::Int32: return Grid_Column_Type::Int32;
        case Arrow_ZSC_Column_Type::Int64: return Grid_Column_Type::Int64;
        case Arrow_ZSC_Column_Type::Float32: return Grid_Column_Type::Float32;
        case Arrow_ZSC_Column_Type::Float64: return Grid_Column_Type::Float64;
        case Arrow_ZSC_Column_Type::String: return Grid_Column_Type::String;
        case Arrow_ZSC_Column_Type::Timestamp: return Grid_Column_Type::Timestamp;
        case Arrow_ZSC_Column_Type::Date32: return Grid_Column_Type::Date32;
        case Arrow_ZSC_Column_Type::Bool: return Grid_Column_Type::Bool;
    }
    // Reached only when the stored type is none of the enumerators above.
    return Grid_Column_Type::Unknown;
}

Grid_Sort_State arrow_grid_get_sort_state(int64_t column, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!column_inside(ctx, column)) return {};
    return grid_sort_keys_state(ctx->sort_keys, column);
}

// Makes the row order follow the header's sort keys. The whole list is rebuilt and handed over on
// each call, in the same order as the keys, so it must run after every change to sort_keys.
void arrow_apply_sort_keys_to_zsc(Arrow_Grid_Interface_Context* ctx) {
    if (!ctx || !ctx->zsc) return;
    // No keys left means going back to the unsorted view, not sorting by an empty list.
    if (ctx->sort_keys.criteria.empty()) {
        arrow_zsc_clear_sort(ctx->zsc);
        return;
    }
    std::vector<Sort_Criterion> criteria;
    for (const Grid_Sort_Criterion& g : ctx->sort_keys.criteria) {
        Sort_Criterion c;
        c.column_name = std::string(g.column_name);
        c.column_id = 0;
        c.column_index = int32_t(g.column_index);
        c.direction =
            g.direction == Grid_Sort_Direction::Descending ? Sort_Direction::Descending : Sort_Direction::Ascending;
        c.nulls_first = g.nulls_first;
        criteria.push_back(std::move(c));
    }
    // The function returns nothing, so a failed sort is only logged; the header's sort keys keep
    // their new state.
    Arrow_ZSC_Error err = arrow_zsc_sort_by(ctx->zsc, criteria);
    if (err != Arrow_ZSC_Error::OK) VX_LOG_ERROR("Arrow grid sort error: %s", arrow_zsc_error_name(err));
}

// Updates the sort keys first and then applies them, because arrow_apply_sort_keys_to_zsc reads
// only the stored keys.
void arrow_grid_on_header_click(int64_t column, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!column_inside(ctx, column)) return;
    grid_sort_keys_toggle(&ctx->sort_keys, header_name(ctx->table, column), column);
    arrow_apply_sort_keys_to_zsc(ctx);
}

// Differs from a plain click only in calling grid_sort_keys_add in place of grid_sort_keys_toggle.
void arrow_grid_on_header_shift_click(int64_t column, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!column_inside(ctx, column)) return;
    grid_sort_keys_add(&ctx->sort_keys, header_name(ctx->table, column), column);
    arrow_apply_sort_keys_to_zsc(ctx);
}

// Without a context view rows and physical rows are taken as equal. Otherwise false means that
// view_row lies outside the selection or has no physical row.
bool arrow_grid_map_row(int64_t view_row, int64_t* physical_row, void* userdata) {
    auto* ctx = as_ctx(userdata);
    if (!ctx) {
        *physical_row = view_row;
        return true;
    }
    return arrow_zsc_physical_row(ctx->zsc, view_row, physical_row);
}
