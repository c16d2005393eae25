// Evaluating an Expr over a column table: per row with three-valued logic,
// or over the whole table into a row bitmap (with a four-rows-at-a-time
// fast path when the expression has no string operations).
#pragma once

#include "expr_types.h"

#include <array>

enum class Scalar_Kind : uint8_t { Null, Bool, I32, I64, F32, F64, String };

struct Scalar_Value {
    Scalar_Kind kind = Scalar_Kind::Null;
    union {
        bool b;
        int32_t i32;
        int64_t i64;
        float f32;
        double f64;
    };
    std::string_view str;  // view into column data or the Expr's pool

    Scalar_Value() : i64(0) {}
};

bool scalar_truth(const Scalar_Value& v);

Scalar_Value expr_eval_node(const Expr* expr, const Arrow_ZSC_Table* table, int64_t row, uint32_t node);

// ceil(row_count / 64) words; bit r set when row r matches.
std::vector<uint64_t> expr_eval(const Expr* expr, const Arrow_ZSC_Table* table);

// Whether expr_eval takes the fast path for this expression.
bool expr_uses_fast_path(const Expr* expr);

// Whether every node the fast path meets has a four-row rule; when not,
// the fast path answers each group row by row.
bool expr_has_lane_rules(const Expr* expr, const Arrow_ZSC_Table* table);

// Match flags of rows first_row .. first_row+3, same answers as per row.
std::array<bool, 4> expr_eval_batch4(const Expr* expr, const Arrow_ZSC_Table* table, int64_t first_row);

void arrow_zsc_set_filter(Arrow_Zero_Sided_Context* ctx, std::span<const uint64_t> bitmap);
void arrow_zsc_set_filter_by_expr(Arrow_Zero_Sided_Context* ctx, const Expr* expr);
