// Conditional formats: see the header.
#include "grid_conditional_format.h"

#include "expr_eval.h"

#include <algorithm>

// Keeps a priority-ordered list of styling rules and resolves one cell against it. Adding places
// each rule at its sorted position, so matching can stop at the first covering rule whose
// expression holds and needs no comparison of priorities. The style it returns is then written
// into the cell's content and background by a separate step. Expressions are raw pointers owned by
// the list, released by the clear function and not by a destructor.
void grid_conditional_format_add_rule(Grid_Conditional_Format* format, Expr* expr, const Grid_Style_Override& style,
                                      uint64_t column_mask, int32_t priority) {
    if (!format) {
        expr_destroy(expr);
        return;
    }
    Grid_Conditional_Rule rule;
    rule.expr = expr;
    rule.style = style;
    rule.column_mask = column_mask;
    rule.priority = priority;
    // After every rule of the same or a higher priority.
    auto at = std::find_if(format->rules.begin(), format->rules.end(),
                           [&](const Grid_Conditional_Rule& r) { return r.priority < priority; });
    format->rules.insert(at, rule);
}

void grid_conditional_format_clear(Grid_Conditional_Format* format) {
    if (!format) return;
    for (Grid_Conditional_Rule& r : format->rules) expr_destroy(r.expr);
    format->rules.clear();
}

bool grid_conditional_rule_covers(const Grid_Conditional_Rule& rule, int64_t column) {
    if (rule.column_mask == 0) return true;
    // The range tests come first because shifting a 64-bit value by a negative count or by 64 and
    // more is undefined. Mask 5 covers columns 0 and 2: 5 >> 2 is 1, while 5 >> 1 is 2, whose low
    // bit is clear.
    return column >= 0 && column < 64 && (rule.column_mask >> column) & 1u;
}

namespace {

// A NaN holds, since it compares unequal to zero; kinds not listed do not.
bool holds(const Scalar_Value& v) {
    switch (v.kind) {
        case Scalar_Kind::Bool: return v.b;
        case Scalar_Kind::I32: return v.i32 != 0;
        case Scalar_Kind::I64: return v.i64 != 0;
        case Scalar_Kind::F32: return v.f32 != 0.0f;
        case Scalar_Kind::F64: return v.f64 != 0.0;
        case Scalar_Kind::String: return !v.str.empty();
        default: return false;
    }
}

}  // namespace

const Grid_Style_Override* grid_conditional_format_match(const Grid_Conditional_Format* format, int64_t column,
                                                         int64_t data_row) {
    if (!format || !format->arrow_table || data_row < 0 || data_row >= format->arrow_table->row_count)
        return nullptr;
    for (const Grid_Conditional_Rule& r : format->rules) {
        // Coverage is tested first, so expressions of other columns are not evaluated.
        if (!r.expr || !grid_conditional_rule_covers(r, column)) continue;
        // The result points into the rules vector, so adding or clearing rules can invalidate it.
        if (holds(expr_eval_node(r.expr, format->arrow_table, data_row, r.expr->root))) return &r.style;
    }
    return nullptr;
}

void grid_apply_style_override(const Grid_Style_Override& style, Cell_Content* content, VXUI_Color* background) {
    if (background && style.bg_color.alpha != 0) *background = style.bg_color;
    if (!content || style.fg_color.alpha == 0) return;
    const VXUI_Color fg = style.fg_color;
    if (auto* t = std::get_if<Text_Content>(content)) {
        t->color = fg;
    } else if (auto* n = std::get_if<Number_Content>(content)) {
        n->color = fg;
    } else if (auto* s = std::get_if<Sparkline_Content>(content)) {
        s->color = fg;
    } else if (auto* tr = std::get_if<Tree_Content>(content)) {
        tr->text_color = fg;
    } else if (auto* p = std::get_if<Progress_Content>(content)) {
        p->bar_color = fg;
        // The mode is set with the colour, replacing whichever mode the content arrived with.
        p->color_mode = Progress_Color_Mode::Fixed;
    }
}
