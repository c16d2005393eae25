// Expression building and evaluation: typing and errors, and a randomized
// differential test of the per-row path, the fast path and an independent
// reference evaluator.
#include "expr_eval.h"
#include "expr_eval_words.h"
#include "expr_types.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>

namespace {

// Each lit_ helper sets the one member that a type code later selects in expr_literal, so the two
// must match: lit_i32 goes with code 1, lit_i64 with 2, lit_f32 with 3, lit_f64 with 4, lit_bool
// with 0 and lit_str with 5.
Expr_Literal_Value lit_i32(int32_t v) {
    Expr_Literal_Value x;
    x.i32_val = v;
    return x;
}
Expr_Literal_Value lit_i64(int64_t v) {
    Expr_Literal_Value x;
    x.i64_val = v;
    return x;
}
Expr_Literal_Value lit_f32(float v) {
    Expr_Literal_Value x;
    x.f32_val = v;
    return x;
}
Expr_Literal_Value lit_f64(double v) {
    Expr_Literal_Value x;
    x.f64_val = v;
    return x;
}
Expr_Literal_Value lit_bool(bool v) {
    Expr_Literal_Value x;
    x.bool_val = v;
    return x;
}
// The caller keeps the text alive for as long as the literal may be read; the random generator
// holds its texts in Gen::keep for that reason.
Expr_Literal_Value lit_str(std::string_view v) {
    Expr_Literal_Value x;
    x.string_val = v;
    return x;
}

// Appends a node straight to the shared arena, which expr_arena_create hands back on each call, so
// tests can also form nodes with operands that make no sense. The Bool value type is only a
// filler: expr_build works out the real one, as when i + f goes in as Bool here and is expected to
// come out as Float32. Operands a kind does not use stay 0.
Expr_Handle add_node(Expr_Node_Kind kind, uint32_t left, uint32_t right = 0, uint32_t extra = 0) {
    Expr_Arena* a = expr_arena_create();
    Expr_Node n;
    n.kind = kind;
    n.value_type = Expr_Scalar_Type::Bool;
    n.left = left;
    n.right = right;
    n.extra = extra;
    return {a, expr_arena_add_node(a, n)};
}

// Builds a pattern node by hand: the text goes into the string pool, a value refers to it, and the
// node's right operand is the index of that value rather than of another node.
Expr_Handle add_pattern(Expr_Node_Kind kind, Expr_Handle operand, std::string_view pattern) {
    Expr_Arena* a = expr_arena_create();
    Expr_Value v;
    // The offset has to be read before the text is appended. With a pool of size 5 the pattern
    // "ab" is recorded as {5, 2}; read afterwards, the offset would point behind the text.
    v.string_ref = {uint32_t(a->string_pool.size()), uint32_t(pattern.size())};
    expr_arena_add_string(a, pattern);
    return add_node(kind, operand.node, expr_arena_add_value(a, v));
}

// Owns one built expression together with the build's error code. After a failed build e is still
// null and is passed to expr_destroy like that.
struct Built {
    Expr_Error err;
    Expr* e = nullptr;
    ~Built() { expr_destroy(e); }
};

// Builds from the shared arena and leaves that arena empty, whether the build succeeds or fails.
// Handles made earlier are therefore dead afterwards, and each build needs freshly made nodes.
// Returning a pointer keeps a single Built per expression, since a copy would destroy the same
// expression twice.
std::unique_ptr<Built> build(Expr_Handle root, const Arrow_ZSC_Table* t) {
    auto b = std::make_unique<Built>();
    b->err = expr_build(expr_arena_create(), root.node, t, &b->e);
    return b;
}

// One three-row column for each type the typing rules tell apart. Date32 and Bool columns are
// filled through add_i32 and Timestamp through add_i64, so only the column type separates them
// from plain integers.
Test_Table typing_table() {
    Test_Table tt;
    tt.add_i32("i", {1, 2, 3});
    tt.add_i64("l", {1, 2, 3});
    tt.add_f32("f", {1, 2, 3});
    tt.add_f64("d", {1, 2, 3});
    tt.add_str("s", {"a", "b", "c"});
    tt.add_i32("dt", {1, 2, 3}, Arrow_ZSC_Column_Type::Date32);
    tt.add_i64("ts", {1, 2, 3}, Arrow_ZSC_Column_Type::Timestamp);
    tt.add_i32("b", {1, 0, 1}, Arrow_ZSC_Column_Type::Bool);
    return tt;
}

TEST(ExprBuild, TypesAndErrors) {
    Test_Table tt = typing_table();
    const Arrow_ZSC_Table* t = tt.finish(3);
    using T = Expr_Scalar_Type;
    using K = Expr_Node_Kind;
    struct Arith_Case {
        const char* l;
        const char* r;
        T want;
    };
    // The wanted types show how operands widen: Int32 with Float32 stays Float32, but Int64 with
    // Float32 goes to Float64. A date plus an integer remains a date, and a timestamp plus a date
    // remains a timestamp.
    for (Arith_Case c : {Arith_Case{"i", "f", T::Float32}, {"l", "f", T::Float64}, {"dt", "i", T::Date32},
                         {"i", "d", T::Float64}, {"l", "i", T::Int64}, {"ts", "dt", T::Timestamp}, {"i", "i", T::Int32}}) {
        Expr_Handle sum = add_node(K::Arith_Add, expr_col(c.l).node, expr_col(c.r).node);
        auto b = build(sum, t);
        ASSERT_EQ(b->err, Expr_Error::OK) << c.l << "+" << c.r;
        EXPECT_EQ(b->e->result_type, c.want) << c.l << "+" << c.r;
    }
    // The expression is held as a function and not as a handle because each build empties the
    // arena: nodes for all the cases made up front would be gone after the first one.
    struct Err_Case {
        const char* what;
        std::function<Expr_Handle()> make;
        Expr_Error want;
    };
    const Err_Case cases[] = {
        {"int col vs f64 literal", [] { return make_comparison(K::Cmp_Gt, expr_col("i"), expr_literal(lit_f64(1), 4)); },
         Expr_Error::OK},
        {"string col vs i32", [] { return make_comparison(K::Cmp_Eq, expr_col("s"), expr_literal(lit_i32(1), 1)); },
         Expr_Error::Type_Mismatch},
        {"string col vs null", [] { return make_comparison(K::Cmp_Eq, expr_col("s"), expr_literal({}, 99)); },
         Expr_Error::OK},
        {"bool vs int", [] { return make_comparison(K::Cmp_Eq, expr_col("b"), expr_literal(lit_i32(1), 1)); },
         Expr_Error::Type_Mismatch},
        {"case differs", [] { return make_comparison(K::Cmp_Eq, expr_col("I"), expr_literal(lit_i32(1), 1)); },
         Expr_Error::Column_Not_Found},
        {"and of int", [] { return add_node(K::Logic_And, expr_col("i").node, expr_literal(lit_bool(true), 0).node); },
         Expr_Error::Type_Mismatch},
        {"contains on int", [] { return expr_contains(expr_col("i"), "x"); }, Expr_Error::Type_Mismatch},
        {"neg of string", [] { return add_node(K::Arith_Neg, expr_col("s").node); }, Expr_Error::Type_Mismatch},
        {"case when", [] { return add_node(K::Case_When, 0); }, Expr_Error::Invalid_Operation},
        {"coalesce string/int",
         [] { return add_node(K::Coalesce, expr_col("s").node, expr_literal(lit_i32(1), 1).node); },
         Expr_Error::Type_Mismatch},
        // Operand indices that do not name an earlier node are refused.
        {"operand is itself", [] { return add_node(K::Logic_Not, 0 /* placeholder, fixed below */); },
         Expr_Error::Invalid_Argument},
        {"operand beyond nodes",
         [] { return add_node(K::Logic_And, expr_literal(lit_bool(true), 0).node, 1000); }, Expr_Error::Invalid_Argument},
        {"list beyond pool", [] { return add_node(K::In_List, expr_col("i").node, 0, 5); }, Expr_Error::Invalid_Argument},
        {"pattern value beyond values",
         [] { return add_node(K::Starts_With, expr_col("s").node, 77); }, Expr_Error::Invalid_Argument},
    };
    for (const Err_Case& c : cases) {
        Expr_Handle h = c.make();
        // A node's index is known only once it has been added, so the reference to itself is
        // patched in afterwards.
        if (std::string_view(c.what) == "operand is itself") expr_arena_create()->nodes[h.node].left = h.node;
        auto b = build(h, t);
        EXPECT_EQ(b->err, c.want) << c.what;
        // Compares two truth values, so it checks both directions: a failed build must leave the
        // pointer null and a successful one must set it.
        EXPECT_EQ(b->e == nullptr, c.want != Expr_Error::OK) << c.what;
        EXPECT_TRUE(expr_arena_create()->nodes.empty()) << "arena not reset after " << c.what;
    }
    // Root out of range, no table, absent arena, operands from another arena.
    expr_col("i");
    // Shared by the four failing calls below and checked once at the end, so none of them may
    // store anything in it.
    Expr* e = nullptr;
    // The arena holds just the one column node added above, so index 5 names nothing.
    EXPECT_EQ(expr_build(expr_arena_create(), 5, t, &e), Expr_Error::Invalid_Argument);
    EXPECT_EQ(expr_build(nullptr, 0, t, &e), Expr_Error::Invalid_Argument);
    Expr_Handle c = expr_col("i");
    EXPECT_EQ(expr_build(expr_arena_create(), c.node, nullptr, &e), Expr_Error::Column_Not_Found);
    Expr_Arena other;
    // Index 0 also exists in the shared arena, where the column node of the same comparison lives.
    // The number alone looks valid, and only the arena pointer shows that this operand does not
    // belong there.
    Expr_Handle stray{&other, 0};
    Expr_Handle cmp = make_comparison(K::Cmp_Eq, expr_col("i"), stray);
    EXPECT_EQ(expr_build(expr_arena_create(), cmp.node, t, &e), Expr_Error::Invalid_Argument);
    EXPECT_EQ(e, nullptr);
}

TEST(ExprBuild, LiteralKindsAndCombinators) {
    Test_Table tt = typing_table();
    const Arrow_ZSC_Table* t = tt.finish(3);
    // Pairs each type code with the node kind it must give. Codes 6 and 7 reuse the Int32 and
    // Int64 kinds, and 8, which has no type of its own, gives a null literal; other tests use 42
    // and 99 for the same purpose.
    const std::pair<int, Expr_Node_Kind> kinds[] = {
        {0, Expr_Node_Kind::Literal_Bool},    {1, Expr_Node_Kind::Literal_Int32},  {2, Expr_Node_Kind::Literal_Int64},
        {3, Expr_Node_Kind::Literal_Float32}, {4, Expr_Node_Kind::Literal_Float64}, {5, Expr_Node_Kind::Literal_String},
        {6, Expr_Node_Kind::Literal_Int32},   {7, Expr_Node_Kind::Literal_Int64},  {8, Expr_Node_Kind::Literal_Null}};
    for (auto [code, kind] : kinds) {
        // The same string value is passed for each code because only the node kind is looked at;
        // the literal is never evaluated.
        Expr_Handle h = expr_literal(lit_str("x"), code);
        EXPECT_EQ(expr_arena_create()->nodes[h.node].kind, kind) << code;
        // Drops the literal without building it, so that the next code starts with an empty arena.
        expr_arena_destroy();
    }
    Expr_Handle one = expr_literal(lit_bool(false), 0);
    // A single operand comes back as it is, with no joining node around it.
    EXPECT_EQ(expr_combine(std::span(&one, 1), 0).node, one.node);
    Expr_Handle t2 = expr_combine({}, 2);
    auto b = build(t2, t);
    ASSERT_EQ(b->err, Expr_Error::OK);
    EXPECT_TRUE(scalar_truth(expr_eval_node(b->e, t, 0, b->e->root)));
    auto none_and = build(expr_and_all({}), t);
    auto none_or = build(expr_or_all({}), t);
    // With nothing to join, "and" is true for every row and "or" for none. Three rows give binary
    // 111, which is 7, so bits beyond the last row must stay clear.
    std::vector<uint64_t> all = expr_eval(none_and->e, t), nothing = expr_eval(none_or->e, t);
    EXPECT_EQ(all, std::vector<uint64_t>{7});
    EXPECT_EQ(nothing, std::vector<uint64_t>{0});
}

// ---------------------------------------------------------------------------
// Reference evaluator over a tree of our own
// ---------------------------------------------------------------------------

enum class RK { Null, Bool, I32, I64, F32, F64, Str };
// A tagged value: k says which field counts. I32 and I64 both use i, F32 and F64 both use d. The
// string is a view into the table or into the generator's texts, so those must outlive it.
struct RVal {
    RK k = RK::Null;
    bool b = false;
    int64_t i = 0;
    double d = 0;
    std::string_view s;
};
// Booleans are not numbers here, so comparing one with a number or doing arithmetic on it gives
// null.
bool num(const RVal& v) { return v.k == RK::I32 || v.k == RK::I64 || v.k == RK::F32 || v.k == RK::F64; }
bool integer(const RVal& v) { return v.k == RK::I32 || v.k == RK::I64; }
// Widening an integer can lose its last digits: 2^53 + 1 becomes 2^53. That is why comparisons
// test for two integers before they fall back to this.
double dbl(const RVal& v) { return v.k == RK::I32 || v.k == RK::I64 ? double(v.i) : v.d; }
RVal rb(bool b) { return RVal{RK::Bool, b, 0, 0, {}}; }
RVal rnull() { return RVal{}; }

// A node of the reference tree, built in step with the real expression. Which fields matter
// depends on op: col for a column, lit for a literal, pattern for text searches, list and slist
// for "in", and kids for the operands.
struct RNode {
    std::string op;  // col, lit, eq, ne, lt, le, gt, ge, and, or, not, add, sub, mul, div, neg, abs,
                     // isnull, notnull, in, between, contains, starts, ends, coalesce
    std::vector<std::shared_ptr<RNode>> kids;
    int col = -1;
    RVal lit;
    std::vector<uint64_t> list;  // raw 8-byte entries as stored
    // For a string list this runs parallel to list, whose entries are then zeros that only supply
    // the count.
    std::vector<std::string> slist;
    std::string pattern;
};
using RP = std::shared_ptr<RNode>;

// Turns a reference tree into text for failure messages, for example eq(c0, 3) or
// contains'ab'(c5). Columns appear by index and the entries of "in" lists are left out.
std::string describe(const RP& n) {
    std::string out = n->op;
    if (n->op == "col") return "c" + std::to_string(n->col);
    if (n->op == "lit") {
        switch (n->lit.k) {
            case RK::Null: return "null";
            case RK::Bool: return n->lit.b ? "true" : "false";
            case RK::I32:
            case RK::I64: return std::to_string(n->lit.i);
            case RK::F32:
            case RK::F64: return std::to_string(n->lit.d);
            case RK::Str: return "'" + std::string(n->lit.s) + "'";
        }
    }
    if (!n->pattern.empty()) out += "'" + n->pattern + "'";
    out += "(";
    for (size_t i = 0; i < n->kids.size(); i++) out += (i ? ", " : "") + describe(n->kids[i]);
    return out + ")";
}

// Evaluates a reference tree one row at a time using rules written out separately from the tested
// evaluator. The two share only the table data, so a disagreement means that one of them has a
// rule wrong. The table must outlive this object.
struct Ref {
    const Test_Table* t;
    RVal col(int c, int64_t r) const {
        const Arrow_ZSC_Column& col = t->columns[size_t(c)];
        // The length check comes first so that a short column's data is not read past its end.
        if (r >= col.length) return rnull();
        // An empty bitmap means that no row is null. Otherwise a set bit marks a valid row: row 70
        // is bit 6 of word 1.
        if (!col.nulls.empty() && !((col.nulls[size_t(r / 64)] >> (r % 64)) & 1)) return rnull();
        switch (col.type) {
            case Arrow_ZSC_Column_Type::Int32: return RVal{RK::I32, false, static_cast<int32_t*>(col.data)[r], 0, {}};
            case Arrow_ZSC_Column_Type::Int64:
            case Arrow_ZSC_Column_Type::Timestamp:
                return RVal{RK::I64, false, static_cast<int64_t*>(col.data)[r], 0, {}};
            case Arrow_ZSC_Column_Type::Float32: return RVal{RK::F32, false, 0, static_cast<float*>(col.data)[r], {}};
            case Arrow_ZSC_Column_Type::Float64: return RVal{RK::F64, false, 0, static_cast<double*>(col.data)[r], {}};
            // Booleans are stored as 32-bit integers and any nonzero value counts as true; the
            // random tables contain 2 as well as 1.
            case Arrow_ZSC_Column_Type::Bool: return rb(static_cast<int32_t*>(col.data)[r] != 0);
            case Arrow_ZSC_Column_Type::String:
                return RVal{RK::Str, false, 0, 0, static_cast<std::string_view*>(col.data)[r]};
            default: return rnull();
        }
    }
    // The order of the tests is the rule. Null wins over everything, then two integers compare
    // exactly, and only then do mixed numbers compare as doubles. If the double test came first,
    // 2^53 and 2^53 + 1 would be equal. Kinds that do not fit together give null, not false.
    static RVal eq(const RVal& a, const RVal& b) {
        if (a.k == RK::Null || b.k == RK::Null) return rnull();
        if (a.k == RK::Bool && b.k == RK::Bool) return rb(a.b == b.b);
        if (integer(a) && integer(b)) return rb(a.i == b.i);
        if (num(a) && num(b)) return rb(dbl(a) == dbl(b));
        if (a.k == RK::Str && b.k == RK::Str) return rb(a.s == b.s);
        return rnull();
    }
    // Handles lt, le, gt and ge; the last return in each group stands for ge, so another op must
    // not be passed. Two booleans have no order and give null.
    static RVal ord(const std::string& op, const RVal& a, const RVal& b) {
        int c;
        if (integer(a) && integer(b)) {
            if (op == "lt") return rb(a.i < b.i);
            if (op == "le") return rb(a.i <= b.i);
            if (op == "gt") return rb(a.i > b.i);
            return rb(a.i >= b.i);
        }
        // With a NaN on either side all four relations are false, which is a real answer and not
        // null. A "not" above it therefore turns it into true.
        if (num(a) && num(b)) {
            double x = dbl(a), y = dbl(b);
            if (op == "lt") return rb(x < y);
            if (op == "le") return rb(x <= y);
            if (op == "gt") return rb(x > y);
            return rb(x >= y);
        }
        if (a.k != RK::Str || b.k != RK::Str) return rnull();
        c = a.s.compare(b.s);  // char_traits<char>::compare works on unsigned bytes
        if (op == "lt") return rb(c < 0);
        if (op == "le") return rb(c <= 0);
        if (op == "gt") return rb(c > 0);
        return rb(c >= 0);
    }
    // Operands are evaluated for the same row through k. Nothing depends on skipping an operand,
    // so both sides of "and" and "or" can be worked out in full before the rule is applied.
    RVal eval(const RP& n, int64_t r) const {
        const std::string& op = n->op;
        auto k = [&](size_t i) { return eval(n->kids[i], r); };
        if (op == "col") return col(n->col, r);
        if (op == "lit") return n->lit;
        if (op == "eq") return eq(k(0), k(1));
        // The negation of eq with null passed through. NaN ne 1 is therefore true, because NaN eq
        // 1 is false and not null.
        if (op == "ne") {
            RVal e = eq(k(0), k(1));
            return e.k == RK::Null ? e : rb(!e.b);
        }
        if (op == "lt" || op == "le" || op == "gt" || op == "ge") return ord(op, k(0), k(1));
        if (op == "and" || op == "or") {
            bool is_and = op == "and";
            RVal a = k(0), b = k(1);
            // The value that settles the result by itself: false for "and", true for "or". It wins
            // even against null, so false and null is false, while true and null falls through to
            // null.
            auto decides = [&](const RVal& v) { return v.k == RK::Bool && v.b == !is_and; };
            if (decides(a) || decides(b)) return rb(!is_and);
            if (a.k != RK::Bool || b.k != RK::Bool) return rnull();
            return rb(is_and);
        }
        if (op == "not") {
            RVal a = k(0);
            return a.k == RK::Bool ? rb(!a.b) : rnull();
        }
        if (op == "add" || op == "sub" || op == "mul" || op == "div") {
            RVal a = k(0), b = k(1);
            if (!num(a) || !num(b)) return rnull();
            // Arithmetic is done in doubles even for two integers, and the result counts as F64
            // from then on. Adding 0 to the Int64 value 2^53 + 1 gives 2^53, and a comparison
            // above it goes by doubles.
            double x = dbl(a), y = dbl(b);
            double v = op == "add" ? x + y : op == "sub" ? x - y : op == "mul" ? x * y : x / y;
            return RVal{RK::F64, false, 0, v, {}};
        }
        if (op == "neg" || op == "abs") {
            RVal a = k(0);
            bool neg = op == "neg";
            if (a.k == RK::I32) {
                int32_t x = int32_t(a.i);
                // Subtracting in unsigned arithmetic wraps where a signed negation would overflow.
                // INT32_MIN stays INT32_MIN, under abs as well as neg. The Int64 branch does the
                // same with its own minimum.
                if (neg || x < 0) x = int32_t(0u - uint32_t(x));
                a.i = x;
            } else if (a.k == RK::I64) {
                if (neg || a.i < 0) a.i = int64_t(0ull - uint64_t(a.i));
            } else if (a.k == RK::F32 || a.k == RK::F64) {
                a.d = neg ? -a.d : std::fabs(a.d);
            } else {
                return rnull();
            }
            return a;
        }
        if (op == "isnull" || op == "notnull") {
            // Only the validity bitmap decides, also past a short column's length.
            const Arrow_ZSC_Column& c = t->columns[size_t(n->kids[0]->col)];
            bool is_null = !c.nulls.empty() && !((c.nulls[size_t(r / 64)] >> (r % 64)) & 1);
            return rb(op == "isnull" ? is_null : !is_null);
        }
        if (op == "in") {
            // A null value gives null, while a value that matches no entry gives false, so a "not"
            // above tells the two apart.
            RVal v = k(0);
            if (v.k == RK::Null) return rnull();
            for (size_t i = 0; i < n->list.size(); i++) {
                uint64_t e = n->list[i];
                bool hit = false;
                switch (v.k) {
                    case RK::Bool: hit = ((e & 0xFF) != 0) == v.b; break;
                    // Only the lower half of the entry counts here. The Int64 case compares all 8
                    // bytes, so the i32 entry -3, stored with a zero upper half as 4294967293,
                    // matches an Int32 -3 but not an Int64 -3.
                    case RK::I32: hit = int32_t(uint32_t(e)) == int32_t(v.i); break;
                    case RK::I64: hit = int64_t(e) == v.i; break;
                    case RK::F32: hit = std::bit_cast<float>(uint32_t(e)) == float(v.d); break;
                    // Entries go through a floating-point comparison and not a bitwise one, so a
                    // NaN in the list never matches, not even a NaN in the column.
                    case RK::F64: hit = std::bit_cast<double>(e) == v.d; break;
                    case RK::Str: hit = n->slist[i] == v.s; break;
                    default: break;
                }
                if (hit) return rb(true);
            }
            return rb(false);
        }
        if (op == "between") {
            RVal v = k(0), lo = k(1), hi = k(2);
            // One null among the three makes the result null, even when the other bound would
            // already rule the value out.
            if (v.k == RK::Null || lo.k == RK::Null || hi.k == RK::Null) return rnull();
            // Each bound is compared by its own kinds: an integer bound exactly, a float bound
            // through doubles, both within one test. Bounds in the wrong order simply match
            // nothing.
            RVal ge = ord("ge", v, lo), le = ord("le", v, hi);
            if (ge.k == RK::Null || le.k == RK::Null) return rnull();
            return rb(ge.b && le.b);
        }
        if (op == "contains" || op == "starts" || op == "ends") {
            RVal v = k(0);
            if (v.k != RK::Str) return rnull();
            const std::string& p = n->pattern;
            if (p.empty()) return rb(true);
            // Must stay ahead of the "ends" test, where the size difference would wrap around for
            // a pattern longer than the string.
            if (p.size() > v.s.size()) return rb(false);
            if (op == "starts") return rb(v.s.compare(0, p.size(), p) == 0);
            if (op == "ends") return rb(v.s.compare(v.s.size() - p.size(), p.size(), p) == 0);
            return rb(v.s.find(p) != std::string_view::npos);
        }
        if (op == "coalesce") {
            RVal a = k(0);
            return a.k != RK::Null ? a : k(1);
        }
        return rnull();
    }
    // Reduces a value to whether the row is selected. Null counts as false, NaN as true, and -0.0
    // as false because it equals zero.
    static bool truth(const RVal& v) {
        switch (v.k) {
            case RK::Bool: return v.b;
            case RK::I32:
            case RK::I64: return v.i != 0;
            case RK::F32:
            case RK::F64: return std::isnan(v.d) || v.d != 0.0;
            case RK::Str: return !v.s.empty();
            default: return false;
        }
    }
};

// ---------------------------------------------------------------------------
// Random tables and trees
// ---------------------------------------------------------------------------

// 64-bit values that doubles round together (2^53 and its neighbours, the
// type's bounds), next to small ones.
const int64_t kWideI64[] = {(int64_t(1) << 53) - 1,
                            int64_t(1) << 53,
                            (int64_t(1) << 53) + 1,
                            (int64_t(1) << 53) + 2,
                            -(int64_t(1) << 53) - 1,
                            std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::min() + 1,
                            std::numeric_limits<int64_t>::max(),
                            std::numeric_limits<int64_t>::max() - 1,
                            (int64_t(1) << 40) + 3};
// Nanosecond timestamps a few apart: all of them are one and the same double.
constexpr int64_t kNearTs = 1700000000000000000;

// Columns: 0 i (Int32), 1 l (Int64), 2 f (Float32), 3 d (Float64, may be
// short), 4 b (Bool), 5 s (String), 6 ts (Timestamp, mostly values that
// doubles cannot tell apart).
Test_Table random_table(std::mt19937& rng, int64_t n) {
    // All randomness comes from the caller's generator, so adding, removing or moving a draw
    // changes each later table and tree of a run.
    Test_Table tt;
    // Marks each row valid unless a draw from 0 to 99 falls below pct, so valid(15) leaves about
    // 15 percent of the rows null.
    auto valid = [&](int pct) {
        std::vector<bool> v(static_cast<size_t>(n));
        // The elements of a vector of bool are handed out as temporary proxies, which a plain
        // auto& could not bind to.
        for (auto&& x : v) x = int(rng() % 100) >= pct;
        return v;
    };
    std::vector<int32_t> i(static_cast<size_t>(n));
    std::vector<int64_t> l(static_cast<size_t>(n));
    std::vector<float> f(static_cast<size_t>(n));
    std::vector<double> d(static_cast<size_t>(n));
    std::vector<int32_t> b(static_cast<size_t>(n));
    std::vector<std::string> s(static_cast<size_t>(n));
    std::vector<int64_t> ts(static_cast<size_t>(n));
    const double specials[] = {std::nan(""), -0.0, INFINITY, -INFINITY};
    for (int64_t r = 0; r < n; r++) {
        // Mostly -5 to 5, so that equal values and list hits are common; about one row in fifty
        // holds the minimum, which has no positive counterpart for neg and abs.
        i[size_t(r)] = rng() % 50 == 0 ? std::numeric_limits<int32_t>::min() : int32_t(rng() % 11) - 5;
        l[size_t(r)] = rng() % 8 == 0 ? kWideI64[rng() % std::size(kWideI64)] : int64_t(rng() % 11) - 5;
        // The draw is unsigned and must become an int before 10 is taken off, or small draws would
        // wrap to huge values. The results are halves from -5 to 5, which float and double both
        // hold exactly, so the two columns can match.
        f[size_t(r)] = rng() % 10 == 0 ? float(specials[rng() % 4]) : float(int(rng() % 21) - 10) * 0.5f;
        d[size_t(r)] = rng() % 10 == 0 ? specials[rng() % 4] : double(int(rng() % 21) - 10) * 0.5;
        b[size_t(r)] = int32_t(rng() % 3);
        // Up to three copies of one letter and perhaps an x: 2 copies of b with the suffix give
        // "bbx", and 0 copies give "" or "x".
        s[size_t(r)] = std::string(rng() % 4, "abc"[rng() % 3]) + (rng() % 2 ? "x" : "");
        // Two rows in three are within 3 of kNearTs. The rest are split evenly between the wide
        // values and a plain 3.
        ts[size_t(r)] = rng() % 3 ? kNearTs + int64_t(rng() % 4) : rng() % 2 ? kWideI64[rng() % std::size(kWideI64)] : 3;
    }
    tt.add_i32("i", i);
    tt.set_nulls(valid(15));
    tt.add_i64("l", l);
    // Leaving the bitmap out half of the time also covers columns that have none at all.
    if (rng() % 2) tt.set_nulls(valid(10));
    tt.add_f32("f", f);
    tt.add_f64("d", d);
    if (rng() % 3 == 0) tt.columns.back().length = n / 2;  // a short column reads null past its length
    // The bitmap is made for all n rows even if the column was just cut short, so the null tests
    // can still read it past the column's length.
    tt.set_nulls(valid(5));
    tt.add_i32("b", b, Arrow_ZSC_Column_Type::Bool);
    tt.set_nulls(valid(20));
    tt.add_str("s", s);
    tt.set_nulls(valid(15));
    tt.add_i64("ts", ts, Arrow_ZSC_Column_Type::Timestamp);
    if (rng() % 2) tt.set_nulls(valid(10));
    return tt;
}

// Makes random expressions in two forms at once. Each method returns the handle of the node added
// to the arena and the reference tree of the same meaning, and a change to one half needs the same
// change to the other.
struct Gen {
    std::mt19937& rng;
    bool strings;
    std::deque<std::string> keep;  // literal texts must outlive the arena

    std::pair<Expr_Handle, RP> column(int c) {
        // The order must be that in which random_table adds its columns: c picks the name here,
        // and the reference evaluator uses the same number as an index into the table's columns.
        static const char* names[] = {"i", "l", "f", "d", "b", "s", "ts"};
        auto n = std::make_shared<RNode>();
        n->op = "col";
        n->col = c;
        return {expr_col(names[c]), n};
    }
    std::pair<Expr_Handle, RP> literal_num() {
        auto n = std::make_shared<RNode>();
        n->op = "lit";
        switch (rng() % 6) {
            case 0: {
                int32_t v = int32_t(rng() % 11) - 5;
                n->lit = RVal{RK::I32, false, v, 0, {}};
                return {expr_literal(lit_i32(v), 1), n};
            }
            case 1: {
                int64_t v = int64_t(rng() % 11) - 5;
                if (rng() % 3 == 1) v = kWideI64[rng() % std::size(kWideI64)];
                // This is a fresh draw and may replace the wide value just chosen. About a third
                // of the literals end up near kNearTs, two ninths wide and four ninths small.
                if (rng() % 3 == 2) v = kNearTs + int64_t(rng() % 4);
                n->lit = RVal{RK::I64, false, v, 0, {}};
                return {expr_literal(lit_i64(v), 2), n};
            }
            case 2: {
                float v = float(int(rng() % 21) - 10) * 0.5f;
                n->lit = RVal{RK::F32, false, 0, v, {}};
                return {expr_literal(lit_f32(v), 3), n};
            }
            case 3: {
                double v = rng() % 8 == 0 ? std::nan("") : double(int(rng() % 21) - 10) * 0.5;
                n->lit = RVal{RK::F64, false, 0, v, {}};
                return {expr_literal(lit_f64(v), 4), n};
            }
            case 4: return {expr_literal({}, 42), n};  // null literal; n->lit stays null
            default: {
                int32_t v = int32_t(rng() % 5);
                n->lit = RVal{RK::I32, false, v, 0, {}};
                return {expr_literal(lit_i32(v), 6), n};  // a date literal is an Int32
            }
        }
    }
    std::pair<Expr_Handle, RP> numeric(int depth) {
        // At depth 0 only picks 0 to 5 remain, which are columns and literals. That ends the
        // recursion, as each deeper pick passes depth - 1 on.
        int pick = int(rng() % (depth > 0 ? 10 : 6));
        if (pick < 3) {
            // The timestamp column is listed twice to be chosen more often. The bool and string
            // columns are absent because they are not numbers.
            static const int numeric_columns[] = {0, 1, 2, 3, 6, 6};
            return column(numeric_columns[rng() % std::size(numeric_columns)]);
        }
        if (pick < 6) return literal_num();
        auto n = std::make_shared<RNode>();
        if (pick < 8) {
            static const std::pair<Expr_Node_Kind, const char*> ops[] = {{Expr_Node_Kind::Arith_Add, "add"},
                                                                        {Expr_Node_Kind::Arith_Sub, "sub"},
                                                                        {Expr_Node_Kind::Arith_Mul, "mul"},
                                                                        {Expr_Node_Kind::Arith_Div, "div"}};
            auto [kind, name] = ops[rng() % 4];
            // The operands are drawn in separate statements so that their order is fixed. Drawn
            // inside one call's arguments, the same seed could give different trees on different
            // compilers.
            auto a = numeric(depth - 1);
            auto b = numeric(depth - 1);
            n->op = name;
            n->kids = {a.second, b.second};
            return {add_node(kind, a.first.node, b.first.node), n};
        }
        bool neg = rng() % 2;
        auto a = numeric(depth - 1);
        n->op = neg ? "neg" : "abs";
        n->kids = {a.second};
        return {add_node(neg ? Expr_Node_Kind::Arith_Neg : Expr_Node_Kind::Arith_Abs, a.first.node), n};
    }
    std::pair<Expr_Handle, RP> condition(int depth) {
        auto n = std::make_shared<RNode>();
        // Picks 10 to 13 are the string operations. They are switched off in most rounds because a
        // string search keeps an expression off the fast path, which would then hardly be
        // exercised. At depth 0 only picks 0 to 3 are left, and none of those contains another
        // condition.
        int choices = strings ? 14 : 10;
        int pick = int(rng() % uint32_t(depth > 0 ? choices : 4));
        static const std::pair<Expr_Node_Kind, const char*> cmps[] = {
            {Expr_Node_Kind::Cmp_Eq, "eq"}, {Expr_Node_Kind::Cmp_Ne, "ne"}, {Expr_Node_Kind::Cmp_Lt, "lt"},
            {Expr_Node_Kind::Cmp_Le, "le"}, {Expr_Node_Kind::Cmp_Gt, "gt"}, {Expr_Node_Kind::Cmp_Ge, "ge"}};
        switch (pick) {
            case 0:
            case 1: {
                auto [kind, name] = cmps[rng() % 6];
                // The depth is passed on unreduced, which still ends: numeric counts it down
                // itself and never calls back into condition.
                auto a = numeric(depth);
                auto b = numeric(depth);
                n->op = name;
                n->kids = {a.second, b.second};
                return {make_comparison(kind, a.first, b.first), n};
            }
            case 2: {  // booleans compared with booleans
                auto [kind, name] = cmps[rng() % 6];
                auto a = column(4);
                auto b = std::make_shared<RNode>();
                b->op = "lit";
                bool v = rng() % 2;
                b->lit = rb(v);
                n->op = name;
                n->kids = {a.second, b};
                return {make_comparison(kind, a.first, expr_literal(lit_bool(v), 0)), n};
            }
            case 3: {
                bool is_null = rng() % 2;
                // Any of the seven columns will do, strings and booleans included, but it has to
                // be a bare column because the reference reads that column's bitmap.
                auto a = column(int(rng() % 7));
                n->op = is_null ? "isnull" : "notnull";
                n->kids = {a.second};
                return {add_node(is_null ? Expr_Node_Kind::Is_Null : Expr_Node_Kind::Is_Not_Null, a.first.node), n};
            }
            case 4:
            case 5: {
                std::vector<Expr_Handle> hs;
                bool is_and = pick == 4;
                n->op = is_and ? "and" : "or";
                int count = 2 + int(rng() % 2);
                // Folds the operands to the left, so a, b, c become and(and(a, b), c). The real
                // builder may nest them otherwise; the results still agree because "and" and "or"
                // with nulls do not depend on grouping.
                RP acc;
                for (int k = 0; k < count; k++) {
                    auto c = condition(depth - 1);
                    hs.push_back(c.first);
                    if (!acc) {
                        acc = c.second;
                    } else {
                        auto j = std::make_shared<RNode>();
                        j->op = n->op;
                        j->kids = {acc, c.second};
                        acc = j;
                    }
                }
                return {is_and ? expr_and_all(hs) : expr_or_all(hs), acc};
            }
            case 6: {
                auto a = condition(depth - 1);
                n->op = "not";
                n->kids = {a.second};
                return {add_node(Expr_Node_Kind::Logic_Not, a.first.node), n};
            }
            case 7: {
                int which = int(rng() % 4);
                n->op = "in";
                if (which == 0 || which == 1) {  // i32 list over the Int32 or the Int64 column
                    auto a = column(which == 0 ? 0 : 1);
                    std::vector<int32_t> v = {-3, int32_t(rng() % 5), 4};
                    // The cast to 32 bits keeps the upper half of the 8-byte entry zero. Widening
                    // -3 directly would fill it with ones and make the reference match Int64 rows
                    // that the real list does not.
                    for (int32_t x : v) n->list.push_back(uint32_t(x));
                    n->kids = {a.second};
                    return {expr_in_i32(a.first, v), n};
                }
                if (which == 2) {
                    auto a = column(1);
                    // 2^40 + 3 is also among the wide values of the Int64 column, so this list
                    // does get hits beyond the 32-bit range.
                    std::vector<int64_t> v = {-2, (int64_t(1) << 40) + 3};
                    for (int64_t x : v) n->list.push_back(uint64_t(x));
                    n->kids = {a.second};
                    return {expr_in_i64(a.first, v), n};
                }
                auto a = column(3);
                std::vector<double> v = {0.5, -1.0, std::nan("")};
                for (double x : v) n->list.push_back(std::bit_cast<uint64_t>(x));
                n->kids = {a.second};
                return {expr_in_f64(a.first, v), n};
            }
            case 8: {
                // The value and the two bounds are drawn independently, so null bounds, NaN bounds
                // and ranges with the lower end above the upper all come up.
                auto v = numeric(depth - 1);
                auto lo = numeric(depth - 1);
                auto hi = numeric(depth - 1);
                n->op = "between";
                n->kids = {v.second, lo.second, hi.second};
                return {add_node(Expr_Node_Kind::Between, v.first.node, lo.first.node, hi.first.node), n};
            }
            case 9: {  // nodes without a four-row rule: a bool column as a condition, coalesce
                if (rng() % 2) return column(4);
                auto a = column(4);
                n->op = "coalesce";
                auto b = std::make_shared<RNode>();
                b->op = "lit";
                b->lit = rb(true);
                n->kids = {a.second, b};
                return {add_node(Expr_Node_Kind::Coalesce, a.first.node, expr_literal(lit_bool(true), 0).node), n};
            }
            default: {  // string operations
                auto a = column(5);
                // Chosen against the strings random_table makes: "" is in each of them, "cccx" is
                // the longest possible text, and "ab" never occurs because a string repeats a
                // single letter.
                static const char* pats[] = {"", "a", "ab", "x", "bx", "cccx"};
                // A deque leaves its existing elements in place when it grows, so p and the views
                // taken from earlier texts stay valid. In a vector, growth would move the strings
                // and leave those views dangling.
                keep.emplace_back(pats[rng() % 6]);
                const std::string& p = keep.back();
                int which = pick - 10;
                n->kids = {a.second};
                if (which == 0) {
                    n->op = "contains";
                    n->pattern = p;
                    return {expr_contains(a.first, p), n};
                }
                if (which == 1) {
                    bool starts = rng() % 2;
                    n->op = starts ? "starts" : "ends";
                    n->pattern = p;
                    return {add_pattern(starts ? Expr_Node_Kind::Starts_With : Expr_Node_Kind::Ends_With, a.first, p), n};
                }
                if (which == 2) {
                    auto [kind, name] = cmps[rng() % 6];
                    auto b = std::make_shared<RNode>();
                    b->op = "lit";
                    b->lit = RVal{RK::Str, false, 0, 0, p};
                    n->op = name;
                    n->kids = {a.second, b};
                    return {make_comparison(kind, a.first, expr_literal(lit_str(p), 5)), n};
                }
                n->op = "in";
                std::vector<std::string_view> v = {"a", "bx", p};
                for (auto sv : v) {
                    // The reference loops over list and looks up the text at the same index, so
                    // each string needs its filler entry.
                    n->list.push_back(0);
                    n->slist.emplace_back(sv);
                }
                return {expr_in_string(a.first, v), n};
            }
        }
    }
};

TEST(ExprEval, RandomTreesAgreeOnAllPaths) {
    std::mt19937 rng(20240601);
    int built = 0, lane_exprs = 0, fast_path = 0;
    for (int round = 0; round < 500; round++) {
        // Every seventh round has 130 rows, which is two full words and two bits. The others have
        // 0 to 299 rows, so empty tables and various tails occur too.
        int64_t n = round % 7 == 0 ? 130 : int64_t(rng() % 300);
        Test_Table tt = random_table(rng, n);
        const Arrow_ZSC_Table* t = tt.finish(n);
        Gen g{rng, round % 3 == 0, {}};
        auto [h, ref_root] = g.condition(3);
        Expr* e = nullptr;
        // Some random trees do not pass the type rules. They are skipped, and the floor on built
        // at the end makes sure that enough remain.
        if (expr_build(expr_arena_create(), h.node, t, &e) != Expr_Error::OK) continue;
        built++;
        fast_path += expr_uses_fast_path(e);
        lane_exprs += expr_uses_fast_path(e) && expr_has_lane_rules(e, t);

        Ref ref{&tt};
        // Rounds up to whole words, so 130 rows need 3. The second vector starts as a copy of the
        // first while that is still all zeros.
        std::vector<uint64_t> per_row((size_t(n) + 63) / 64, 0), want = per_row;
        for (int64_t r = 0; r < n; r++) {
            if (scalar_truth(expr_eval_node(e, t, r, e->root))) per_row[size_t(r / 64)] |= 1ull << (r % 64);
            if (Ref::truth(ref.eval(ref_root, r))) want[size_t(r / 64)] |= 1ull << (r % 64);
        }
        ASSERT_EQ(per_row, want) << "per-row vs reference, round " << round << ": " << describe(ref_root);
        ASSERT_EQ(expr_eval(e, t), want) << "whole-table vs reference, round " << round << ": " << describe(ref_root);
        // Only whole groups of four are asked for. With 130 rows, rows 128 and 129 are left to the
        // two comparisons above.
        for (int64_t r = 0; r + 4 <= n; r += 4) {
            std::array<bool, 4> m = expr_eval_batch4(e, t, r);
            for (int k = 0; k < 4; k++)
                ASSERT_EQ(m[size_t(k)], bool((want[size_t((r + k) / 64)] >> ((r + k) % 64)) & 1))
                    << "batch4 row " << r + k << " round " << round;
        }
        // Filtering a context selects exactly the rows the preview counts.
        Arrow_Zero_Sided_Context* c;
        ASSERT_EQ(arrow_zsc_init(const_cast<Arrow_ZSC_Table*>(t), &c), Arrow_ZSC_Error::OK);
        arrow_zsc_set_filter_by_expr(c, e);
        int64_t count = 0;
        // Only bits below n were ever set in want, so the sum is the number of matching rows with
        // nothing from the tail to mask off.
        for (uint64_t w : want) count += std::popcount(w);
        EXPECT_EQ(c->selected_count, count);
        EXPECT_EQ(c->selection_mode, Arrow_Selection_Mode::Dense_Bitmap);
        arrow_zsc_destroy(c);
        expr_destroy(e);
    }
    // These floors watch the generator and not the evaluator. Without them a change to the random
    // choices could leave a path hardly tested while the comparisons still pass.
    EXPECT_GT(built, 300);
    EXPECT_GT(lane_exprs, 100) << "too few expressions exercised the four-row rules";
    EXPECT_GT(built - fast_path, 50) << "too few expressions took the general path";
}

TEST(ExprEval, LargeTableChunksAndNegatedNullCondition) {
    // Several 4096-row chunks plus a tail; x > 5 and its negation never
    // match a null x, with or without a string node in the expression.
    const int64_t n = 3 * 4096 + 7;
    Test_Table tt;
    std::vector<int32_t> x(static_cast<size_t>(n));
    std::vector<bool> valid(static_cast<size_t>(n));
    std::vector<std::string> s(static_cast<size_t>(n), "k");
    for (int64_t r = 0; r < n; r++) {
        x[size_t(r)] = int32_t(r % 10);
        // Every third row is null, so nulls fall at different bit positions from word to word. Row
        // 9, for example, holds a 9 that must not be seen.
        valid[size_t(r)] = r % 3 != 0;
    }
    tt.add_i32("x", x);
    tt.set_nulls(valid);
    tt.add_str("s", s);
    const Arrow_ZSC_Table* t = tt.finish(n);
    for (bool with_string : {false, true}) {
        Expr_Handle gt = make_comparison(Expr_Node_Kind::Cmp_Gt, expr_col("x"), expr_literal(lit_i32(5), 1));
        // In a null row x > 5 is null, and so is its negation. Treating the null comparison as
        // plain false would make the "not" select those rows.
        Expr_Handle neg = add_node(Expr_Node_Kind::Logic_Not, gt.node);
        Expr_Handle root = neg;
        if (with_string) {
            // The empty pattern matches "k" in each row, so the added term leaves the result
            // unchanged and only moves the expression to the other route.
            Expr_Handle parts[] = {neg, expr_contains(expr_col("s"), "")};
            root = expr_and_all(parts);
        }
        auto b = build(root, t);
        ASSERT_EQ(b->err, Expr_Error::OK);
        EXPECT_EQ(expr_uses_fast_path(b->e), !with_string);
        std::vector<uint64_t> bits = expr_eval(b->e, t);
        // 12295 rows take 193 words, the last of which has 7 rows in use.
        ASSERT_EQ(bits.size(), size_t((n + 63) / 64));
        for (int64_t r = 0; r < n; r++) {
            bool want = valid[size_t(r)] && !(x[size_t(r)] > 5);
            ASSERT_EQ(bool((bits[size_t(r / 64)] >> (r % 64)) & 1), want) << r;
        }
    }
}

// And/or/not trees over column-versus-literal comparisons go straight to
// bit words. Over a table longer than one 64K-row block with a ragged tail,
// nulls, a short column and a validity bitmap that ends early, with
// literals at the awkward places for a 32-bit integer restated as an
// integer relation (fractions, the type's bounds and one past them,
// infinities, NaN), every row must match exactly as per row.
TEST(ExprEval, WordRouteAgreesWithPerRow) {
    const int64_t n = 2 * 65536 + 4096 + 37;
    std::mt19937 rng(77);
    Test_Table tt;
    std::vector<int32_t> i(static_cast<size_t>(n)), dt(static_cast<size_t>(n));
    std::vector<int64_t> l(static_cast<size_t>(n)), ts(static_cast<size_t>(n));
    std::vector<float> f(static_cast<size_t>(n));
    std::vector<double> d(static_cast<size_t>(n));
    constexpr int64_t T0 = kNearTs;
    // About one row in eight takes a bound of the type, a neighbour of one, or -1, 0 or 1, the
    // values at which a rewritten integer relation could be off by one.
    const int32_t i_edges[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX, -1, 0, 1};
    for (int64_t r = 0; r < n; r++) {
        i[size_t(r)] = rng() % 8 == 0 ? i_edges[rng() % 7] : int32_t(rng() % 21) - 10;
        dt[size_t(r)] = int32_t(rng() % 5);
        l[size_t(r)] = rng() % 8 == 0 ? kWideI64[rng() % std::size(kWideI64)] : int64_t(rng() % 21) - 10;
        f[size_t(r)] = rng() % 16 == 0 ? std::nanf("") : float(int(rng() % 21) - 10) * 0.5f;
        d[size_t(r)] = rng() % 16 == 0 ? std::nan("") : rng() % 16 == 1 ? -0.0 : double(int(rng() % 21) - 10) * 0.5;
        ts[size_t(r)] = T0 + int64_t(rng() % 8);
    }
    std::vector<bool> valid(static_cast<size_t>(n) - 3000);  // the bitmap ends before the table does
    for (auto&& v : valid) v = rng() % 7 != 0;
    tt.add_i32("i", i);
    tt.set_nulls(valid);
    tt.add_i32("dt", dt, Arrow_ZSC_Column_Type::Date32);
    tt.add_i64("l", l);
    tt.add_f32("f", f);
    // A bitmap that is present but marks no nulls, next to columns with real nulls and columns
    // without a bitmap.
    tt.set_nulls(std::vector<bool>(size_t(n), true));
    tt.add_f64("d", d);
    // That leaves 69569 rows, so the column ends inside the second 64K-row block and one row into
    // a word.
    tt.columns.back().length = n - 65536 - 100;  // a short column: null past its length
    tt.add_i64("ts", ts, Arrow_ZSC_Column_Type::Timestamp);
    tt.set_nulls(valid);
    // 64-bit integers are decided a run of whole words at a time: a column
    // that ends inside a word must still read as null past its end.
    tt.add_i64("ls", l);
    tt.columns.back().length = n - 65536 - 37;
    const Arrow_ZSC_Table* t = tt.finish(n);

    // Every width of vector instructions the processor has decides the same
    // bits; the widest is allowed again however the test ends.
    const int vector_widths[] = {512, 256, 128};
    // A failed ASSERT returns from the test at once, so the limit is restored in a destructor. It
    // outlives this function, and a narrow setting would otherwise carry over into later tests.
    struct Widest_Again {
        ~Widest_Again() { expr_words_limit_vector_bits(512); }
    } widest_again;
    // The last constant is written as 2^53 + 1, but as a double it is 2^53. The values around
    // 2147483647 lie just inside, between and just outside the Int32 bounds.
    const double consts[] = {0, 2.5, -2.5, 3, -0.0, 2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0,
                             -2147483648.5, -2147483649.0, INFINITY, -INFINITY, std::nan(""), 9007199254740993.0};
    const char* cols[] = {"i", "dt", "l", "f", "d", "ts", "ls"};
    const Expr_Node_Kind cmps[] = {Expr_Node_Kind::Cmp_Eq, Expr_Node_Kind::Cmp_Ne, Expr_Node_Kind::Cmp_Lt,
                                   Expr_Node_Kind::Cmp_Le, Expr_Node_Kind::Cmp_Gt, Expr_Node_Kind::Cmp_Ge};
    std::function<Expr_Handle(int)> gen = [&](int depth) -> Expr_Handle {
        // Depth 0 gives a single comparison. Above that, comparison, "and", "or" and "not" are
        // equally likely, and the depth falls with each level.
        int pick = depth == 0 ? 0 : int(rng() % 4);
        if (pick == 1 || pick == 2) {
            Expr_Handle a = gen(depth - 1), b = gen(depth - 1);
            return add_node(pick == 1 ? Expr_Node_Kind::Logic_And : Expr_Node_Kind::Logic_Or, a.node, b.node);
        }
        if (pick == 3) return add_node(Expr_Node_Kind::Logic_Not, gen(depth - 1).node);
        double c = consts[rng() % std::size(consts)];
        Expr_Handle lit;
        const char* col_name = cols[rng() % std::size(cols)];
        if (std::string_view(col_name) == "ts") {
            int64_t v = T0 + int64_t(rng() % 8);
            // Three in four are exact integers. As a double, any of these literals rounds to T0
            // and so does each value in the column, so an equality with one matches each non-null
            // row.
            lit = rng() % 4 ? expr_literal(lit_i64(v), 2) : expr_literal(lit_f64(double(v)), 4);
        } else {
            switch (rng() % 4) {  // the literal's own type as well as its value
                case 0: lit = expr_literal(lit_f64(c), 4); break;
                // Narrowing moves some constants: 2147483647.0 and 2147483647.5 both become
                // 2147483648 as a float.
                case 1: lit = expr_literal(lit_f32(float(c)), 3); break;
                case 2:
                    // Half of them where 64-bit integers and doubles part ways.
                    if (rng() % 2)
                        lit = expr_literal(lit_i64(kWideI64[rng() % std::size(kWideI64)]), 2);
                    else
                        lit = expr_literal(lit_i64(std::isfinite(c) ? int64_t(c) : 7), 2);
                    break;
                default: lit = expr_literal(lit_i32(std::isfinite(c) && std::fabs(c) < 2e9 ? int32_t(c) : -3), 1); break;
            }
        }
        Expr_Handle col = expr_col(col_name);
        Expr_Node_Kind k = cmps[rng() % 6];
        return rng() % 4 == 0 ? make_comparison(k, lit, col) : make_comparison(k, col, lit);
    };
    // Comparisons joined by and alone, in any nesting: such a root is decided
    // word by word across its terms up to the shortest column, block by
    // block after it.
    auto conjunction = [&] {
        Expr_Handle h = gen(0);
        // Joins one to four more comparisons to the first, each placed before or after what is
        // there, so the chain leans either way.
        for (int k = 1 + int(rng() % 4); k > 0; k--) {
            Expr_Handle next = gen(0);
            h = rng() % 2 ? add_node(Expr_Node_Kind::Logic_And, h.node, next.node)
                          : add_node(Expr_Node_Kind::Logic_And, next.node, h.node);
        }
        return h;
    };
    for (int round = 0; round < 90; round++) {
        // Thirty rounds each of single comparisons, mixed trees of depth 3, and pure "and" chains.
        auto b = build(round < 30 ? gen(0) : round < 60 ? gen(3) : conjunction(), t);
        ASSERT_EQ(b->err, Expr_Error::OK);
        // The expected bits come from the tested library's own per-row path, not from a separate
        // reference as in the random tree test, so this shows that the routes agree with each
        // other.
        std::vector<uint64_t> want(size_t((n + 63) / 64), 0);
        for (int64_t r = 0; r < n; r++)
            if (scalar_truth(expr_eval_node(b->e, t, r, b->e->root))) want[size_t(r / 64)] |= 1ull << (r % 64);
        for (int bits : vector_widths) {
            expr_words_limit_vector_bits(bits);
            std::vector<uint64_t> words(want.size(), 0);
            // The return value tells whether the word route took the expression. It must do so for
            // all of these, or the comparison would say nothing about that route.
            ASSERT_TRUE(expr_eval_words(b->e, t, &words)) << "round " << round << " did not take the word route";
            for (size_t w = 0; w < want.size(); w++)
                ASSERT_EQ(words[w], want[w]) << "round " << round << ", " << bits << "-bit vectors, rows " << w * 64
                                             << ".." << w * 64 + 63;
            ASSERT_EQ(expr_eval(b->e, t), want) << "round " << round << ", " << bits << "-bit vectors";
        }
    }
    // Every relation of the 64-bit integer columns (full, short, with nulls)
    // against each awkward literal, on either side.
    std::vector<int64_t> lits(std::begin(kWideI64), std::end(kWideI64));
    // Adds small values and one timestamp that occurs in the ts column, giving 14 literals. With
    // three columns, six relations and two operand orders that makes 504 expressions.
    lits.insert(lits.end(), {-1, 0, 5, T0 + 3});
    for (const char* col_name : {"l", "ls", "ts"})
        for (Expr_Node_Kind k : cmps)
            for (int64_t v : lits)
                for (bool literal_first : {false, true}) {
                    Expr_Handle lit = expr_literal(lit_i64(v), 2), col = expr_col(col_name);
                    auto b = build(literal_first ? make_comparison(k, lit, col) : make_comparison(k, col, lit), t);
                    ASSERT_EQ(b->err, Expr_Error::OK);
                    std::vector<uint64_t> want(size_t((n + 63) / 64), 0);
                    for (int64_t r = 0; r < n; r++)
                        if (scalar_truth(expr_eval_node(b->e, t, r, b->e->root))) want[size_t(r / 64)] |= 1ull << (r % 64);
                    for (int bits : vector_widths) {
                        expr_words_limit_vector_bits(bits);
                        std::vector<uint64_t> words(want.size(), 0);
                        ASSERT_TRUE(expr_eval_words(b->e, t, &words));
                        ASSERT_EQ(words, want) << col_name << " relation " << int(k) << " literal " << v
                                               << (literal_first ? " (literal first)" : "") << ", " << bits
                                               << "-bit vectors";
                    }
                }
}

// Integers compare exactly as 64-bit integers on every path; anything with a
// float on one side still compares as doubles. The nanosecond timestamps are
// one apart and all round to the same double.
TEST(ExprEval, IntegerComparisonsAreExact) {
    using K = Expr_Node_Kind;
    constexpr int64_t P53 = int64_t(1) << 53, MIN = std::numeric_limits<int64_t>::min(),
                      MAX = std::numeric_limits<int64_t>::max(), T0 = 1700000000000000000;
    Test_Table tt;
    std::vector<int64_t> ts;
    for (int64_t r = 0; r < 8; r++) ts.push_back(T0 + r);
    tt.add_i64("ts", ts, Arrow_ZSC_Column_Type::Timestamp);
    // Row by row, l and m are equal or one apart, at 2^53, at both ends of the type and at zero.
    // Through doubles most of these pairs would look equal.
    tt.add_i64("l", {P53, P53 + 1, P53 - 1, MIN, MAX, -P53 - 1, 0, P53 + 2});
    tt.add_i64("m", {P53 + 1, P53, P53 - 1, MIN + 1, MAX - 1, -P53, 0, P53 + 1});
    const Arrow_ZSC_Table* t = tt.finish(8);
    auto i64 = [](int64_t v) { return expr_literal(lit_i64(v), 2); };
    auto i32 = [](int32_t v) { return expr_literal(lit_i32(v), 1); };
    auto f64 = [](double v) { return expr_literal(lit_f64(v), 4); };
    auto cmp = [](K k, Expr_Handle a, Expr_Handle b) { return make_comparison(k, a, b); };
    auto between = [](Expr_Handle v, Expr_Handle lo, Expr_Handle hi) {
        return add_node(K::Between, v.node, lo.node, hi.node);
    };
    struct Case {
        const char* what;
        std::function<Expr_Handle()> h;  // built when run: each build consumes the arena
        uint64_t rows;                   // bit r for row r
    };
    // The masks follow from the rows above. For l > 2^53, rows 1 (2^53 + 1), 4 (MAX) and 7 (2^53 +
    // 2) match: 0x02 + 0x10 + 0x80 = 0x92. Through doubles row 1 would be lost.
    const Case cases[] = {
        {"ts == T0+3", [&] { return cmp(K::Cmp_Eq, expr_col("ts"), i64(T0 + 3)); }, 0x08},
        {"ts != T0+3", [&] { return cmp(K::Cmp_Ne, expr_col("ts"), i64(T0 + 3)); }, 0xF7},
        {"ts < T0+3", [&] { return cmp(K::Cmp_Lt, expr_col("ts"), i64(T0 + 3)); }, 0x07},
        {"ts >= T0+5", [&] { return cmp(K::Cmp_Ge, expr_col("ts"), i64(T0 + 5)); }, 0xE0},
        {"T0+3 < ts (literal first)", [&] { return cmp(K::Cmp_Lt, i64(T0 + 3), expr_col("ts")); }, 0xF0},
        {"ts between T0+2 and T0+4", [&] { return between(expr_col("ts"), i64(T0 + 2), i64(T0 + 4)); }, 0x1C},
        {"l == 2^53+1", [&] { return cmp(K::Cmp_Eq, expr_col("l"), i64(P53 + 1)); }, 0x02},
        {"l > 2^53", [&] { return cmp(K::Cmp_Gt, expr_col("l"), i64(P53)); }, 0x92},
        {"l > MAX-1", [&] { return cmp(K::Cmp_Gt, expr_col("l"), i64(MAX - 1)); }, 0x10},
        {"l <= MIN", [&] { return cmp(K::Cmp_Le, expr_col("l"), i64(MIN)); }, 0x08},
        {"l == m (two columns)", [&] { return cmp(K::Cmp_Eq, expr_col("l"), expr_col("m")); }, 0x44},
        {"l < m (two columns)", [&] { return cmp(K::Cmp_Lt, expr_col("l"), expr_col("m")); }, 0x29},
        {"l between 0 (i32) and m", [&] { return between(expr_col("l"), i32(0), expr_col("m")); }, 0x45},
        // A float on one side keeps the double comparison: 2^53+1 rounds to 2^53.
        {"l == 2^53 as f64", [&] { return cmp(K::Cmp_Eq, expr_col("l"), f64(9007199254740992.0)); }, 0x03},
        {"l between 0 (i32) and 2^53 (f64)",
         [&] { return between(expr_col("l"), i32(0), f64(9007199254740992.0)); }, 0x47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = build(c.h(), t);
        ASSERT_EQ(b->err, Expr_Error::OK);
        uint64_t per_row = 0;
        for (int64_t r = 0; r < 8; r++)
            if (scalar_truth(expr_eval_node(b->e, t, r, b->e->root))) per_row |= uint64_t(1) << r;
        EXPECT_EQ(per_row, c.rows) << "per row";
        std::vector<uint64_t> whole = expr_eval(b->e, t);
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0], c.rows) << "whole table";
        uint64_t lanes = 0;
        for (int64_t r = 0; r < 8; r += 4) {
            std::array<bool, 4> m = expr_eval_batch4(b->e, t, r);
            // Puts each group's four answers back at their row positions: the group starting at
            // row 4 fills bits 4 to 7.
            for (int k = 0; k < 4; k++) lanes |= uint64_t(m[size_t(k)]) << (r + k);
        }
        EXPECT_EQ(lanes, c.rows) << "four-row lanes";
        std::vector<uint64_t> words(1, 0);
        // Not each shape here has to be taken by the word route, so its result is checked only
        // when it reports having handled the expression.
        if (expr_eval_words(b->e, t, &words)) {
            EXPECT_EQ(words[0], c.rows) << "bit words";
        }
    }
}

TEST(ExprEval, NamedCases) {
    Test_Table tt;
    tt.add_i64("l", {3, -3, 7});
    tt.add_i32("i", {-3, 3, 7});
    tt.add_str("s", {"abc", "", "zz"});
    tt.set_nulls({true, true, false});
    tt.add_f64("d", {0.0, 1.0, -2.0});
    const Arrow_ZSC_Table* t = tt.finish(3);
    // Builds, evaluates and returns the first word, which is enough for three rows: 0b001 means
    // that only row 0 matched. A failed build is reported and reads as no rows.
    auto rows = [&](Expr_Handle h) {
        auto b = build(h, t);
        EXPECT_EQ(b->err, Expr_Error::OK);
        std::vector<uint64_t> bits = b->e ? expr_eval(b->e, t) : std::vector<uint64_t>{};
        return bits.empty() ? uint64_t(0) : bits[0];
    };
    using K = Expr_Node_Kind;
    EXPECT_EQ(rows(make_comparison(K::Cmp_Eq, expr_col("l"), expr_literal(lit_f64(3.0), 4))), 0b001u);
    const int32_t neg3[] = {-3};
    EXPECT_EQ(rows(expr_in_i32(expr_col("l"), neg3)), 0u) << "i32 list entries have a zero upper half";
    EXPECT_EQ(rows(expr_in_i32(expr_col("i"), neg3)), 0b001u);
    EXPECT_EQ(rows(expr_contains(expr_col("s"), "")), 0b011u) << "empty pattern: every non-null string";
    EXPECT_EQ(rows(add_node(K::Between, expr_col("i").node, expr_literal(lit_i32(10), 1).node,
                            expr_literal(lit_i32(1), 1).node)),
              0u);
    // 1 / d: +inf, 1, -0.5; 0/0 is NaN and equals nothing.
    Expr_Handle div = add_node(K::Arith_Div, expr_literal(lit_f64(1), 4).node, expr_col("d").node);
    // Only 1 / 0.0 in row 0 exceeds 1e308. Division by zero gives infinity, not null, so it takes
    // part in the comparison.
    EXPECT_EQ(rows(make_comparison(K::Cmp_Gt, div, expr_literal(lit_f64(1e308), 4))), 0b001u);
    // A filter matching every row stays a bitmap; a bitmap of the wrong size changes nothing.
    Arrow_Zero_Sided_Context* c;
    ASSERT_EQ(arrow_zsc_init(const_cast<Arrow_ZSC_Table*>(t), &c), Arrow_ZSC_Error::OK);
    // Starts from a selection that is no longer complete, so the count of 3 below shows that the
    // filter replaced it and was not merged into it.
    arrow_zsc_set_selected(c, 1, false);
    auto always = build(expr_and_all({}), t);
    arrow_zsc_set_filter_by_expr(c, always->e);
    EXPECT_EQ(c->selection_mode, Arrow_Selection_Mode::Dense_Bitmap);
    EXPECT_EQ(c->selected_count, 3);
    EXPECT_TRUE(c->ordering_invalid);
    // Three rows need one word, so two words do not fit. Had they been accepted, the count would
    // have dropped to 1.
    const uint64_t two_words[2] = {1, 0};
    arrow_zsc_set_filter(c, two_words);
    EXPECT_EQ(c->selected_count, 3);
    arrow_zsc_destroy(c);

    // A table whose row count changed since the context was made leaves the
    // selection alone, even when its bitmap would have as many words.
    ASSERT_EQ(arrow_zsc_init(const_cast<Arrow_ZSC_Table*>(t), &c), Arrow_ZSC_Error::OK);
    // Taking out the last row leaves rows 0 and 1, still one range. Both the mode and the count
    // below would change if the filter were applied.
    arrow_zsc_set_selected(c, 2, false);
    // Two rows need one word just as three do, so comparing word counts would miss this change.
    // The count is put back right after the call because the table is used again below.
    const_cast<Arrow_ZSC_Table*>(t)->row_count = 2;
    arrow_zsc_set_filter_by_expr(c, always->e);
    const_cast<Arrow_ZSC_Table*>(t)->row_count = 3;
    EXPECT_EQ(c->selection_mode, Arrow_Selection_Mode::Range);
    EXPECT_EQ(c->selected_count, 2);
    arrow_zsc_destroy(c);

    // Row 0 is 0/0, a NaN, and the other rows give exactly 1. NaN differs from 1, so ne holds for
    // row 0 alone.
    Expr_Handle nan = add_node(K::Arith_Div, expr_col("d").node, expr_col("d").node);
    EXPECT_EQ(rows(make_comparison(K::Cmp_Ne, nan, expr_literal(lit_f64(1), 4))), 0b001u);
}

}  // namespace
