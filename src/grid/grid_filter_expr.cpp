// Column filters as one expression of the query layer: a node per
// condition, a column's conditions joined by its combine mode, the columns
// joined by And. Applying it makes the matching rows the selection of the
// Arrow grid model's zero-sided context.
#include "grid_filter.h"

#include "arrow_grid_model.h"
#include "expr_eval.h"
#include "log.h"
#include "vxui_grid.h"

#include <array>

namespace {

using Op = UI_Filter_Operator;
using Type = UI_Filter_Column_Type;

// Up to this many nodes or list values live on the stack; longer lists take
// a heap array that is gone as soon as the combined node is built.
constexpr size_t INLINE_ITEMS = 16;

template <typename T>
struct Small_List {
    std::array<T, INLINE_ITEMS> inline_items{};
    std::vector<T> spill;
    size_t count = 0;

    explicit Small_List(size_t n) : count(n) {
        if (n > INLINE_ITEMS) spill.resize(n);
    }
    T& operator[](size_t i) { return count > INLINE_ITEMS ? spill[i] : inline_items[i]; }
    std::span<const T> span() const {
        return count > INLINE_ITEMS ? std::span<const T>(spill) : std::span<const T>(inline_items.data(), count);
    }
};

Expr_Handle add_node(Expr_Arena* arena, Expr_Node_Kind kind, uint8_t flags, uint32_t left, uint32_t right = 0,
                     uint32_t extra = 0) {
    Expr_Node n;
    n.kind = kind;
    n.value_type = Expr_Scalar_Type::Bool;
    n.flags = flags;
    n.left = left;
    n.right = right;
    n.extra = extra;
    return {arena, expr_arena_add_node(arena, n)};
}

Expr_Handle constant_bool(bool value) {
    Expr_Literal_Value v;
    v.bool_val = value;
    return expr_literal(v, 0);
}

// The literal of a filter value under the filter's column type; the kind
// codes are those of expr_literal.
Expr_Handle value_literal(const UI_Filter_Value& value, Type type) {
    Expr_Literal_Value v;
    switch (type) {
        case Type::Bool: v.bool_val = value.bool_val; return expr_literal(v, 0);
        case Type::Int32: v.i32_val = value.i32_val; return expr_literal(v, 1);
        case Type::Int64: v.i64_val = value.i64_val; return expr_literal(v, 2);
        case Type::Float32: v.f32_val = value.f32_val; return expr_literal(v, 3);
        case Type::Float64: v.f64_val = value.f64_val; return expr_literal(v, 4);
        case Type::String: v.string_val = value.string_val; return expr_literal(v, 5);
        case Type::Date32: v.i32_val = value.date32_val; return expr_literal(v, 1);
        case Type::Timestamp: v.i64_val = value.timestamp_val; return expr_literal(v, 2);
    }
    return expr_literal(v, -1);
}

// Starts_With and Ends_With keep their text as a value entry of the arena.
Expr_Handle affix_node(Expr_Arena* arena, Expr_Node_Kind kind, Expr_Handle column, std::string_view text) {
    Expr_Value v;
    v.string_ref = Expr_String_Ref{uint32_t(arena->string_pool.size()), uint32_t(text.size())};
    expr_arena_add_string(arena, text);
    return add_node(arena, kind, 0, column.node, expr_arena_add_value(arena, v), 0);
}

template <typename T, typename Get>
Expr_Handle numeric_in_list(Expr_Handle column, const std::vector<UI_Filter_Value>& values, Get get,
                            Expr_Handle (*build)(Expr_Handle, std::span<const T>)) {
    Small_List<T> list(values.size());
    for (size_t i = 0; i < values.size(); ++i) list[i] = get(values[i]);
    return build(column, list.span());
}

}  // namespace

Expr_Handle ui_build_in_list_expr(Expr_Arena* arena, Expr_Handle column, UI_Filter_Column_Type type,
                                  const UI_Filter_Condition& c) {
    (void)arena;
    const std::vector<UI_Filter_Value>& values = c.values;
    if (values.empty()) return constant_bool(false);
    switch (type) {
        case Type::Bool: {
            Small_List<Expr_Handle> nodes(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                nodes[i] = make_comparison(Expr_Node_Kind::Cmp_Eq, column, value_literal(values[i], Type::Bool));
            return expr_or_all(nodes.span());
        }
        case Type::Int32:
            return numeric_in_list<int32_t>(column, values, [](const UI_Filter_Value& v) { return v.i32_val; }, expr_in_i32);
        case Type::Date32:
            return numeric_in_list<int32_t>(column, values, [](const UI_Filter_Value& v) { return v.date32_val; }, expr_in_i32);
        case Type::Int64:
            return numeric_in_list<int64_t>(column, values, [](const UI_Filter_Value& v) { return v.i64_val; }, expr_in_i64);
        case Type::Timestamp:
            return numeric_in_list<int64_t>(column, values, [](const UI_Filter_Value& v) { return v.timestamp_val; },
                                            expr_in_i64);
        case Type::Float32:
            return numeric_in_list<float>(column, values, [](const UI_Filter_Value& v) { return v.f32_val; }, expr_in_f32);
        case Type::Float64:
            return numeric_in_list<double>(column, values, [](const UI_Filter_Value& v) { return v.f64_val; }, expr_in_f64);
        case Type::String: {
            Small_List<std::string_view> texts(values.size());
            for (size_t i = 0; i < values.size(); ++i) texts[i] = values[i].string_val;
            return expr_in_string(column, texts.span());
        }
    }
    return constant_bool(true);
}

Expr_Handle ui_build_condition_expr(Expr_Arena* arena, Expr_Handle column, UI_Filter_Column_Type type,
                                    const UI_Filter_Condition& c) {
    Expr_Handle node;
    switch (c.op) {
        case Op::Equals: node = make_comparison(Expr_Node_Kind::Cmp_Eq, column, value_literal(c.value1, type)); break;
        case Op::Not_Equals: node = make_comparison(Expr_Node_Kind::Cmp_Ne, column, value_literal(c.value1, type)); break;
        case Op::Less_Than: node = make_comparison(Expr_Node_Kind::Cmp_Lt, column, value_literal(c.value1, type)); break;
        case Op::Less_Or_Equal: node = make_comparison(Expr_Node_Kind::Cmp_Le, column, value_literal(c.value1, type)); break;
        case Op::Greater_Than: node = make_comparison(Expr_Node_Kind::Cmp_Gt, column, value_literal(c.value1, type)); break;
        case Op::Greater_Or_Equal:
            node = make_comparison(Expr_Node_Kind::Cmp_Ge, column, value_literal(c.value1, type));
            break;
        case Op::Between: {
            const Expr_Handle low = value_literal(c.value1, type);
            const Expr_Handle high = value_literal(c.value2, type);
            node = add_node(arena, Expr_Node_Kind::Between, 0, column.node, low.node, high.node);
            break;
        }
        case Op::In_List: node = ui_build_in_list_expr(arena, column, type, c); break;
        case Op::Is_Null: node = add_node(arena, Expr_Node_Kind::Is_Null, 0, column.node); break;
        case Op::Is_Not_Null: node = add_node(arena, Expr_Node_Kind::Is_Not_Null, 0, column.node); break;
        // "Matches pattern" is a plain substring test: the text is not read
        // as a wildcard pattern.
        case Op::Contains:
        case Op::Matches_Pattern: node = expr_contains(column, c.value1.string_val); break;
        case Op::Starts_With: node = affix_node(arena, Expr_Node_Kind::Starts_With, column, c.value1.string_val); break;
        case Op::Ends_With: node = affix_node(arena, Expr_Node_Kind::Ends_With, column, c.value1.string_val); break;
        default: node = constant_bool(true); break;
    }
    if (c.negated) node = add_node(arena, Expr_Node_Kind::Logic_Not, 0, node.node);
    return node;
}

Expr_Handle ui_build_column_filter_expr(Expr_Arena* arena, const UI_Column_Filter& f) {
    // One column node shared by all the filter's conditions.
    const Expr_Handle column = expr_col(f.column_name);
    if (f.conditions.size() == 1) return ui_build_condition_expr(arena, column, f.column_type, f.conditions[0]);
    Small_List<Expr_Handle> nodes(f.conditions.size());
    for (size_t i = 0; i < f.conditions.size(); ++i)
        nodes[i] = ui_build_condition_expr(arena, column, f.column_type, f.conditions[i]);
    return expr_combine(nodes.span(), int(f.combine_mode));
}

Expr_Error ui_build_grid_filter(std::span<const UI_Column_Filter* const> filters, const Arrow_ZSC_Table* table,
                                Expr** out) {
    if (out) *out = nullptr;
    Expr_Arena* arena = expr_arena_create();
    size_t with_conditions = 0;
    for (const UI_Column_Filter* f : filters)
        if (f && !f->conditions.empty()) ++with_conditions;
    Small_List<Expr_Handle> nodes(with_conditions);
    size_t k = 0;
    for (const UI_Column_Filter* f : filters)
        if (f && !f->conditions.empty()) nodes[k++] = ui_build_column_filter_expr(arena, *f);
    Expr_Handle root;
    if (with_conditions == 0) root = constant_bool(true);
    else if (with_conditions == 1) root = nodes[0];
    else root = expr_and_all(nodes.span());
    Expr* built = nullptr;
    const Expr_Error err = expr_build(arena, root.node, table, &built);
    if (err != Expr_Error::OK) {
        expr_destroy(built);
        return err;
    }
    if (out) *out = built;
    else expr_destroy(built);
    return Expr_Error::OK;
}

Expr_Error ui_build_grid_filter(std::span<const UI_Column_Filter> filters, const Arrow_ZSC_Table* table, Expr** out) {
    Small_List<const UI_Column_Filter*> list(filters.size());
    for (size_t i = 0; i < filters.size(); ++i) list[i] = &filters[i];
    return ui_build_grid_filter(list.span(), table, out);
}

void grid_filter_apply(VXUI_Grid* grid, VXUI_Grid_Filter_State* fs, int64_t column) {
    if (!fs || column < 0 || column >= int64_t(fs->column_filters.size())) return;
    // The dropdown's texts were read into its working copy before it was
    // committed (Apply refuses unparsed or invalid input), so nothing of the
    // closed dropdown is read here.
    Arrow_ZSC_Table* table = fs->arrow_ctx ? fs->arrow_ctx->table : nullptr;
    Arrow_Zero_Sided_Context* zsc = fs->arrow_ctx ? fs->arrow_ctx->zsc : nullptr;
    if (table && zsc) {
        bool any = false;
        for (const UI_Column_Filter& f : fs->column_filters) any = any || !f.conditions.empty();
        if (any) {
            Expr* expr = nullptr;
            const Expr_Error err = ui_build_grid_filter(std::span<const UI_Column_Filter>(fs->column_filters), table, &expr);
            // A filter that does not build keeps the previous selection; the
            // dropdown already refused the inputs a user can correct, so
            // there is nothing to report.
            if (err == Expr_Error::OK) {
                arrow_zsc_set_filter_by_expr(zsc, expr);
                expr_destroy(expr);
            }
        } else {
            arrow_zsc_select_all(zsc);
        }
    }
    if (grid) {
        // Other rows fill the view: their texts are measured as a sort's are.
        grid_autosize_remeasure(grid);
        grid->all_cells_dirty = true;
        grid_request_redraw(grid, nullptr);
    }
}
