// Per-row evaluation with three-valued logic. Allocates nothing.
#include "expr_eval.h"

#include <cmath>
#include <cstring>

// Evaluates an expression tree against one table row at a time, with a result of kind Null
// standing for "unknown". expr_eval_node recurses from a node index through its operands: leaves
// become values through column_value or the literal pool, and operators combine them through
// cmp_eq, cmp_order, neg_abs or expr_in_list_value. Bad indices and mismatched kinds don't raise
// errors; they mostly come out as null. The expression and the table are only read, and string
// results are views into their storage, so both must outlive a result. scalar_truth folds a result
// into a plain bool, where null counts as false.
bool scalar_truth(const Scalar_Value& v) {
    switch (v.kind) {
        case Scalar_Kind::Null: return false;
        case Scalar_Kind::Bool: return v.b;
        case Scalar_Kind::I32: return v.i32 != 0;
        case Scalar_Kind::I64: return v.i64 != 0;
        case Scalar_Kind::F32: {
            uint32_t bits;
            std::memcpy(&bits, &v.f32, 4);
            return (bits & 0x7FFFFFFFu) != 0;  // -0.0 false, NaN true
        }
        case Scalar_Kind::F64: {
            uint64_t bits;
            std::memcpy(&bits, &v.f64, 8);
            return (bits & 0x7FFFFFFFFFFFFFFFull) != 0;
        }
        // Only emptiness is tested, so the strings "0" and "false" both count as true.
        case Scalar_Kind::String: return !v.str.empty();
    }
    return false;
}

static Scalar_Value make_null() { return Scalar_Value(); }
static Scalar_Value make_bool(bool b) {
    Scalar_Value v;
    v.kind = Scalar_Kind::Bool;
    v.b = b;
    return v;
}
static Scalar_Value make_f64(double d) {
    Scalar_Value v;
    v.kind = Scalar_Kind::F64;
    v.f64 = d;
    return v;
}

// Bool is left out on purpose of the numeric rules: comparing a Bool with an I32, or adding to
// one, yields null instead of treating true as 1.
static bool is_number(const Scalar_Value& v) {
    return v.kind == Scalar_Kind::I32 || v.kind == Scalar_Kind::I64 || v.kind == Scalar_Kind::F32 ||
           v.kind == Scalar_Kind::F64;
}

// Callers check is_number first, so the default branch is not a conversion to rely on: it would
// turn a string or a null into 0.
static double as_f64(const Scalar_Value& v) {
    switch (v.kind) {
        case Scalar_Kind::I32: return v.i32;
        case Scalar_Kind::I64: return double(v.i64);
        case Scalar_Kind::F32: return v.f32;
        case Scalar_Kind::F64: return v.f64;
        default: return 0;
    }
}

static bool is_integer(const Scalar_Value& v) { return v.kind == Scalar_Kind::I32 || v.kind == Scalar_Kind::I64; }

// Requires is_integer(v), because any kind other than I32 is read through the i64 member.
static int64_t as_i64(const Scalar_Value& v) { return v.kind == Scalar_Kind::I32 ? int64_t(v.i32) : v.i64; }

static std::string_view pool_string(const Expr* e, Expr_String_Ref ref) {
    // The sum is widened to 64 bits so that it can't wrap: offset 4294967295 with length 2 gives
    // 4294967297 and is refused, where a 32-bit sum would give 1 and pass. A refused reference
    // reads as an empty string.
    if (uint64_t(ref.offset) + ref.length > e->string_pool.size()) return {};
    return std::string_view(reinterpret_cast<const char*>(e->string_pool.data()) + ref.offset, ref.length);
}

// Orders by unsigned byte value, not by locale, and a string sorts after its own prefix: "ab"
// against "abc" ties on the first 2 bytes, then 2 < 3 gives -1. With n at 0 memcmp is skipped,
// since an empty view may hold a null pointer.
static int bytes_cmp(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

static Scalar_Value column_value(const Arrow_ZSC_Table* t, uint32_t column, int64_t row) {
    if (!t || column >= t->columns.size()) return make_null();
    const Arrow_ZSC_Column& col = t->columns[column];
    // A column may be shorter than the table; rows past its length read as null. These tests must
    // precede the switch, which indexes the data unchecked.
    if (row < 0 || row >= col.length || !col.data || !arrow_zsc_column_is_valid(col, row)) return make_null();
    Scalar_Value v;
    switch (col.type) {
        case Arrow_ZSC_Column_Type::Int64:
        // Timestamps and dates become plain integers without any unit conversion, so comparing
        // them with a literal is only meaningful in the column's own unit.
        case Arrow_ZSC_Column_Type::Timestamp:
            v.kind = Scalar_Kind::I64;
            v.i64 = static_cast<const int64_t*>(col.data)[row];
            break;
        case Arrow_ZSC_Column_Type::Int32:
        case Arrow_ZSC_Column_Type::Date32:
            v.kind = Scalar_Kind::I32;
            v.i32 = static_cast<const int32_t*>(col.data)[row];
            break;
        case Arrow_ZSC_Column_Type::Float32:
            v.kind = Scalar_Kind::F32;
            v.f32 = static_cast<const float*>(col.data)[row];
            break;
        case Arrow_ZSC_Column_Type::Float64:
            v.kind = Scalar_Kind::F64;
            v.f64 = static_cast<const double*>(col.data)[row];
            break;
        case Arrow_ZSC_Column_Type::String:
            v.kind = Scalar_Kind::String;
            v.str = static_cast<const std::string_view*>(col.data)[row];
            break;
        case Arrow_ZSC_Column_Type::Bool:
            v.kind = Scalar_Kind::Bool;
            // Bool cells are 32 bits wide here, and any nonzero cell is true.
            v.b = static_cast<const int32_t*>(col.data)[row] != 0;
            break;
    }
    return v;
}

// Null equals nothing, not even another null. Kinds that can't be compared also give null rather
// than false, which keeps Cmp_Ne from reporting them as different.
static Scalar_Value cmp_eq(const Scalar_Value& a, const Scalar_Value& b) {
    if (a.kind == Scalar_Kind::Null || b.kind == Scalar_Kind::Null) return make_null();
    if (a.kind == Scalar_Kind::Bool && b.kind == Scalar_Kind::Bool) return make_bool(a.b == b.b);
    // Two integers compare exactly: as doubles, 64-bit values past 2^53 would
    // round together (nanosecond timestamps one apart would be "equal").
    if (is_integer(a) && is_integer(b)) return make_bool(as_i64(a) == as_i64(b));
    // A pair with at least one float compares as doubles. An F32 holding 0.1 widens to about
    // 0.100000001490, so it does not equal the F64 literal 0.1.
    if (is_number(a) && is_number(b)) return make_bool(as_f64(a) == as_f64(b));
    if (a.kind == Scalar_Kind::String && b.kind == Scalar_Kind::String) return make_bool(a.str == b.str);
    return make_null();
}

// The default branches stand for Cmp_Ge, so k must be one of the four ordering kinds. Two Bools
// have an equality but no order, and end in null here.
static Scalar_Value cmp_order(Expr_Node_Kind k, const Scalar_Value& a, const Scalar_Value& b) {
    int c;
    if (is_integer(a) && is_integer(b)) {
        int64_t x = as_i64(a), y = as_i64(b);
        switch (k) {
            case Expr_Node_Kind::Cmp_Lt: return make_bool(x < y);
            case Expr_Node_Kind::Cmp_Le: return make_bool(x <= y);
            case Expr_Node_Kind::Cmp_Gt: return make_bool(x > y);
            default: return make_bool(x >= y);
        }
    }
    if (is_number(a) && is_number(b)) {
        // With a NaN on either side all four relations are false, so x <= y can't be rewritten as
        // the negation of x > y.
        double x = as_f64(a), y = as_f64(b);
        switch (k) {
            case Expr_Node_Kind::Cmp_Lt: return make_bool(x < y);
            case Expr_Node_Kind::Cmp_Le: return make_bool(x <= y);
            case Expr_Node_Kind::Cmp_Gt: return make_bool(x > y);
            default: return make_bool(x >= y);
        }
    }
    if (a.kind != Scalar_Kind::String || b.kind != Scalar_Kind::String) return make_null();
    c = bytes_cmp(a.str, b.str);
    switch (k) {
        case Expr_Node_Kind::Cmp_Lt: return make_bool(c < 0);
        case Expr_Node_Kind::Cmp_Le: return make_bool(c <= 0);
        case Expr_Node_Kind::Cmp_Gt: return make_bool(c > 0);
        default: return make_bool(c >= 0);
    }
}

// An entry carries no type of its own; its bits are read as the kind of v. The list therefore has
// to be stored in the type of the tested operand: low bits 0xFFFFFFFF mean -1 to an I32, but
// 4294967295 to an I64 when the upper half is zero.
static bool list_entry_matches(const Expr* e, const Scalar_Value& v, Expr_Value entry) {
    switch (v.kind) {
        case Scalar_Kind::Bool: return ((entry.bits & 0xFF) != 0) == v.b;
        case Scalar_Kind::I32: return int32_t(uint32_t(entry.bits)) == v.i32;
        case Scalar_Kind::I64: return int64_t(entry.bits) == v.i64;
        case Scalar_Kind::F32: {
            float f;
            uint32_t low = uint32_t(entry.bits);
            std::memcpy(&f, &low, 4);
            // Compared as floats rather than as bits, so 0.0 matches -0.0 and NaN matches no
            // entry.
            return f == v.f32;
        }
        case Scalar_Kind::F64: return entry.f64_val == v.f64;
        case Scalar_Kind::String: return pool_string(e, entry.string_ref) == v.str;
        case Scalar_Kind::Null: return false;
    }
    return false;
}

Scalar_Value expr_in_list_value(const Expr* e, const Scalar_Value& v, uint32_t first, uint32_t count) {
    if (v.kind == Scalar_Kind::Null) return make_null();
    // The end is computed in 64 bits so first + count can't wrap, and the scan also stops at the
    // end of the pool. A count of 0 gives false for a non-null value.
    for (uint64_t i = first; i < uint64_t(first) + count && i < e->list_pool.size(); i++)
        if (list_entry_matches(e, v, e->list_pool[i])) return make_bool(true);
    return make_bool(false);
}

Scalar_Value expr_column_value(const Arrow_ZSC_Table* t, uint32_t column, int64_t row) {
    return column_value(t, column, row);
}

static Scalar_Value neg_abs(bool neg, const Scalar_Value& a) {
    // Starting from a copy keeps the operand's kind, so negating an I32 gives an I32, unlike the
    // two-operand arithmetic, which always gives F64.
    Scalar_Value v = a;
    switch (a.kind) {
        case Scalar_Kind::I32:
            // Wrapping, so the most negative value stays itself instead of overflowing.
            if (neg || a.i32 < 0) v.i32 = int32_t(0u - uint32_t(a.i32));
            return v;
        case Scalar_Kind::I64:
            if (neg || a.i64 < 0) v.i64 = int64_t(0ull - uint64_t(a.i64));
            return v;
        case Scalar_Kind::F32: v.f32 = neg ? -a.f32 : std::fabs(a.f32); return v;
        case Scalar_Kind::F64: v.f64 = neg ? -a.f64 : std::fabs(a.f64); return v;
        default: return make_null();
    }
}

Scalar_Value expr_eval_node(const Expr* e, const Arrow_ZSC_Table* t, int64_t row, uint32_t idx) {
    using K = Expr_Node_Kind;
    if (!e || idx >= e->nodes.size()) return make_null();
    const Expr_Node& n = e->nodes[idx];
    auto operand = [&](uint32_t i) { return expr_eval_node(e, t, row, i); };
    auto value_at = [&](uint32_t i) { return i < e->values.size() ? e->values[i] : Expr_Value{}; };
    // The meaning of left, right and extra depends on the kind: left is a column number for
    // Column_Ref, an index into values for literals, and a node index for operators. Read the case
    // before renumbering or walking these fields.
    switch (n.kind) {
        case K::Column_Ref: return column_value(t, n.left, row);
        case K::Literal_Bool: return make_bool(value_at(n.left).bool_val);
        case K::Literal_Int32: {
            Scalar_Value v;
            v.kind = Scalar_Kind::I32;
            v.i32 = value_at(n.left).i32_val;
            return v;
        }
        case K::Literal_Int64: {
            Scalar_Value v;
            v.kind = Scalar_Kind::I64;
            v.i64 = value_at(n.left).i64_val;
            return v;
        }
        case K::Literal_Float32: {
            Scalar_Value v;
            v.kind = Scalar_Kind::F32;
            v.f32 = value_at(n.left).f32_val;
            return v;
        }
        case K::Literal_Float64: return make_f64(value_at(n.left).f64_val);
        case K::Literal_String: {
            Scalar_Value v;
            v.kind = Scalar_Kind::String;
            v.str = pool_string(e, value_at(n.left).string_ref);
            return v;
        }
        case K::Cmp_Eq: return cmp_eq(operand(n.left), operand(n.right));
        case K::Cmp_Ne: {
            Scalar_Value eq = cmp_eq(operand(n.left), operand(n.right));
            // The null test comes first because eq.b means something only when eq is a Bool.
            return eq.kind == Scalar_Kind::Null ? eq : make_bool(!eq.b);
        }
        case K::Cmp_Lt:
        case K::Cmp_Le:
        case K::Cmp_Gt:
        case K::Cmp_Ge: return cmp_order(n.kind, operand(n.left), operand(n.right));
        case K::Logic_And: {
            Scalar_Value a = operand(n.left), b = operand(n.right);
            bool af = a.kind == Scalar_Kind::Bool && !a.b, bf = b.kind == Scalar_Kind::Bool && !b.b;
            // False must be tested before null: false and null is false, while true and null is
            // null. Both sides are always evaluated, and a non-Bool operand counts as unknown, so
            // an I32 of 1 is not taken as true.
            if (af || bf) return make_bool(false);
            if (a.kind != Scalar_Kind::Bool || b.kind != Scalar_Kind::Bool) return make_null();
            return make_bool(true);
        }
        case K::Logic_Or: {
            Scalar_Value a = operand(n.left), b = operand(n.right);
            bool at = a.kind == Scalar_Kind::Bool && a.b, bt = b.kind == Scalar_Kind::Bool && b.b;
            // The mirror of and: true or null is true, false or null is null.
            if (at || bt) return make_bool(true);
            if (a.kind != Scalar_Kind::Bool || b.kind != Scalar_Kind::Bool) return make_null();
            return make_bool(false);
        }
        case K::Logic_Not: {
            Scalar_Value a = operand(n.left);
            return a.kind == Scalar_Kind::Bool ? make_bool(!a.b) : make_null();
        }
        case K::Arith_Add:
        case K::Arith_Sub:
        case K::Arith_Mul:
        case K::Arith_Div: {
            Scalar_Value a = operand(n.left), b = operand(n.right);
            if (!is_number(a) || !is_number(b)) return make_null();
            // Arithmetic is done in doubles even for two integers: 7 / 2 gives 3.5, and I64
            // operands past 2^53 may lose their low bits.
            double x = as_f64(a), y = as_f64(b);
            switch (n.kind) {
                case K::Arith_Add: return make_f64(x + y);
                case K::Arith_Sub: return make_f64(x - y);
                case K::Arith_Mul: return make_f64(x * y);
                default: return make_f64(x / y);  // IEEE: no error for a zero divisor
            }
        }
        case K::Arith_Neg: return neg_abs(true, operand(n.left));
        case K::Arith_Abs: return neg_abs(false, operand(n.left));
        case K::Is_Null:
        case K::Is_Not_Null: {
            bool is_null;
            // A direct column reference is answered from validity alone, without loading the cell;
            // other operands are evaluated in full. Either way the result is a Bool, never null.
            if (n.left < e->nodes.size() && e->nodes[n.left].kind == K::Column_Ref) {
                uint32_t c = e->nodes[n.left].left;
                if (!t || c >= t->columns.size())
                    is_null = true;
                else
                    is_null = !arrow_zsc_column_is_valid(t->columns[c], row);
            } else {
                is_null = operand(n.left).kind == Scalar_Kind::Null;
            }
            return make_bool(n.kind == K::Is_Null ? is_null : !is_null);
        }
        // Here right and extra are the start and count of a run in list_pool, not child nodes.
        case K::In_List: return expr_in_list_value(e, operand(n.left), n.right, n.extra);
        case K::Between: {
            Scalar_Value v = operand(n.left), lo = operand(n.right), hi = operand(n.extra);
            // Both bounds are inclusive, and one null bound makes the whole result null, even
            // where the other bound fails: 5 between 10 and null is null.
            if (v.kind == Scalar_Kind::Null || lo.kind == Scalar_Kind::Null || hi.kind == Scalar_Kind::Null)
                return make_null();
            Scalar_Value ge = cmp_order(K::Cmp_Ge, v, lo), le = cmp_order(K::Cmp_Le, v, hi);
            // Catches mismatched kinds, such as a string against numeric bounds, before b is read
            // from a result that isn't a Bool.
            if (ge.kind == Scalar_Kind::Null || le.kind == Scalar_Kind::Null) return make_null();
            return make_bool(ge.b && le.b);
        }
        case K::Starts_With:
        case K::Ends_With:
        case K::Contains: {
            Scalar_Value v = operand(n.left);
            if (v.kind != Scalar_Kind::String) return make_null();
            std::string_view pat = pool_string(e, value_at(n.right).string_ref);
            if (pat.empty()) return make_bool(true);
            // Must stay ahead of the Ends_With case: for "ab" and pattern "abc" the unsigned 2 - 3
            // would wrap and substr would throw.
            if (pat.size() > v.str.size()) return make_bool(false);
            if (n.kind == K::Starts_With) return make_bool(v.str.substr(0, pat.size()) == pat);
            if (n.kind == K::Ends_With) return make_bool(v.str.substr(v.str.size() - pat.size()) == pat);
            return make_bool(v.str.find(pat) != std::string_view::npos);
        }
        case K::Coalesce: {
            Scalar_Value a = operand(n.left);
            // The right side is evaluated only when the left is null, and the result takes the
            // kind of whichever side is chosen.
            return a.kind != Scalar_Kind::Null ? a : operand(n.right);
        }
        default: return make_null();  // Like, Case_When, Literal_Null
    }
}
