// Whole-table evaluation. The fast path works on groups of four rows; here
// every node is evaluated over all complete groups of a 4096-row chunk at
// once, lane by lane, which gives each group exactly the answer the
// four-row rules give it while paying node dispatch once per chunk.
#include "expr_eval.h"
#include "expr_eval_words.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

// The In_List case of eval_bool calls this and expr_column_value for each lane, so membership and
// its null cases are decided per value, not by lane code. The list itself is passed as a first
// index and a count.
Scalar_Value expr_in_list_value(const Expr* e, const Scalar_Value& v, uint32_t first, uint32_t count);
Scalar_Value expr_column_value(const Arrow_ZSC_Table* t, uint32_t column, int64_t row);

namespace {

using K = Expr_Node_Kind;
// Must stay a multiple of 64 as well as of 4, and it is also the capacity of every lane buffer.
// With 4100, the second chunk would start at row 4100, yet set_row_bits would write its first lane
// to bit 0 of word 64, which belongs to row 4096.
constexpr int CHUNK = 4096;

// Runtime kind of a numeric lane operand, known before evaluation.
enum class Num_Kind : uint8_t { Null, Bool, I32, I64, F32, F64 };

// Kleene logic with false < null < true: and is min, or is max, not is
// 2 - x. Branch-free, so the lane loops vectorise.
enum : uint8_t { LANE_FALSE = 0, LANE_NULL = 1, LANE_TRUE = 2 };

// d[i] means something only where valid[i] is 1; elsewhere it may be left over from earlier use.
// valid holds exactly 0 or 1, because flags are combined with a bitwise and. One buffer takes 4096
// * 8 + 4096 = 36,864 bytes, which is why the recursion borrows these from a pool instead of
// placing them on the stack.
struct Num_Lanes {
    double d[CHUNK];
    uint8_t valid[CHUNK];
};
// Each st byte is LANE_FALSE, LANE_NULL or LANE_TRUE. The min, max and 2 - x steps depend on that
// numeric order, so no other value may be stored.
struct Bool_Lanes {
    uint8_t st[CHUNK];
};
// Integer operands of a comparison that involves a 64-bit integer: doubles
// would round values past 2^53 together, so these lanes stay integers.
struct Int_Lanes {
    // For example, 9007199254740993 becomes 9007199254740992 as a double, so an equality test
    // between the two would wrongly hold there.
    int64_t q[CHUNK];
    uint8_t valid[CHUNK];
};

bool is_integer(Num_Kind k) { return k == Num_Kind::I32 || k == Num_Kind::I64; }

// Pairs of integers that doubles cannot compare exactly. Two 32-bit
// integers are exact as doubles and keep the double lanes.
bool exact_integer_pair(Num_Kind a, Num_Kind b) {
    // I32 with I64 qualifies, and so does I64 with I64. I64 with F64 does not: that pair is
    // compared as doubles.
    return is_integer(a) && is_integer(b) && (a == Num_Kind::I64 || b == Num_Kind::I64);
}

bool num_capable(const Expr* e, const Arrow_ZSC_Table* t, uint32_t idx, Num_Kind* kind);

// The eval functions index e->nodes without a bounds check. They can because num_capable and
// bool_capable pass each node the evaluation visits through this test first.
bool node_ok(const Expr* e, uint32_t idx) { return idx < e->nodes.size(); }

// Decides whether a subtree can be computed in numeric lanes and, if so, which kind it yields,
// using only node kinds and column types and reading no rows. *kind is written only when the
// result is true. eval_num and eval_int rely on this answer, so a node kind accepted here needs a
// matching case there.
bool num_capable(const Expr* e, const Arrow_ZSC_Table* t, uint32_t idx, Num_Kind* kind) {
    if (!node_ok(e, idx)) return false;
    const Expr_Node& n = e->nodes[idx];
    switch (n.kind) {
        case K::Column_Ref: {
            // A missing table, column or data pointer is still accepted, because its value is
            // known to be null. eval_num repeats the same three tests and fills invalid lanes, so
            // the two conditions have to change together.
            if (!t || n.left >= t->columns.size() || !t->columns[n.left].data) {
                *kind = Num_Kind::Null;  // reads null in every row
                return true;
            }
            // Date32 is handled as a plain 32-bit integer and Timestamp as a 64-bit one. A string
            // column has no numeric lanes, and refusing it here sends the whole expression to
            // row-by-row evaluation.
            switch (t->columns[n.left].type) {
                case Arrow_ZSC_Column_Type::Int32:
                case Arrow_ZSC_Column_Type::Date32: *kind = Num_Kind::I32; return true;
                case Arrow_ZSC_Column_Type::Int64:
                case Arrow_ZSC_Column_Type::Timestamp: *kind = Num_Kind::I64; return true;
                case Arrow_ZSC_Column_Type::Float32: *kind = Num_Kind::F32; return true;
                case Arrow_ZSC_Column_Type::Float64: *kind = Num_Kind::F64; return true;
                case Arrow_ZSC_Column_Type::Bool: *kind = Num_Kind::Bool; return true;
                case Arrow_ZSC_Column_Type::String: return false;
            }
            return false;
        }
        case K::Literal_Bool: *kind = Num_Kind::Bool; return true;
        case K::Literal_Int32: *kind = Num_Kind::I32; return true;
        case K::Literal_Int64: *kind = Num_Kind::I64; return true;
        case K::Literal_Float32: *kind = Num_Kind::F32; return true;
        case K::Literal_Float64: *kind = Num_Kind::F64; return true;
        case K::Literal_Null: *kind = Num_Kind::Null; return true;
        // The result is F64 even for two integers, so a comparison on a sum such as a + b uses the
        // double lanes and never counts as an exact integer pair. Both operands must be capable
        // even when one is already known to be null.
        case K::Arith_Add:
        case K::Arith_Sub:
        case K::Arith_Mul:
        case K::Arith_Div: {
            Num_Kind a, b;
            if (!num_capable(e, t, n.left, &a) || !num_capable(e, t, n.right, &b)) return false;
            // Booleans are not numbers to arithmetic: such a node is null in every row.
            bool null = a == Num_Kind::Null || b == Num_Kind::Null || a == Num_Kind::Bool || b == Num_Kind::Bool;
            *kind = null ? Num_Kind::Null : Num_Kind::F64;
            return true;
        }
        case K::Arith_Neg:
        // Unlike the binary operators, these keep the operand's kind: the negation of an I32 is
        // still I32. That is how eval_int can be handed a node that is neither a column nor a
        // literal.
        case K::Arith_Abs: {
            Num_Kind a;
            if (!num_capable(e, t, n.left, &a)) return false;
            // A 64-bit integer's negation wraps in its own type, which doubles cannot mirror.
            if (a == Num_Kind::I64) return false;
            *kind = a == Num_Kind::Bool ? Num_Kind::Null : a;
            return true;
        }
        default: return false;
    }
}

// Checks that the subtree can be evaluated in truth-value lanes. One refused node refuses the
// whole expression; nothing is split between lanes and rows. A bare boolean column or a null
// literal used directly as a condition has no case here, so expressions containing one are
// answered row by row. The kinds written to a, b and c are not used.
bool bool_capable(const Expr* e, const Arrow_ZSC_Table* t, uint32_t idx) {
    if (!node_ok(e, idx)) return false;
    const Expr_Node& n = e->nodes[idx];
    Num_Kind a, b, c;
    switch (n.kind) {
        case K::Literal_Bool: return true;
        case K::Cmp_Eq:
        case K::Cmp_Ne:
        case K::Cmp_Lt:
        case K::Cmp_Le:
        case K::Cmp_Gt:
        case K::Cmp_Ge: return num_capable(e, t, n.left, &a) && num_capable(e, t, n.right, &b);
        case K::Logic_And:
        case K::Logic_Or: return bool_capable(e, t, n.left) && bool_capable(e, t, n.right);
        case K::Logic_Not: return bool_capable(e, t, n.left);
        // Any column type will do, strings included, since only validity is read. In_List below
        // also needs a numeric column.
        case K::Is_Null:
        case K::Is_Not_Null: return node_ok(e, n.left) && e->nodes[n.left].kind == K::Column_Ref;
        case K::In_List:
            return node_ok(e, n.left) && e->nodes[n.left].kind == K::Column_Ref && num_capable(e, t, n.left, &a);
        case K::Between:
            return num_capable(e, t, n.left, &a) && num_capable(e, t, n.right, &b) && num_capable(e, t, n.extra, &c);
        default: return false;
    }
}

// Evaluates one chunk by recursion: each eval function writes lanes 0 to n-1 of the buffer its
// caller supplies, where lane i stands for row base + i. Set e, t, base and n first, keep n within
// CHUNK, and start only at a root that bool_capable accepted for the same expression and table.
struct Fast_Eval {
    const Expr* e = nullptr;
    const Arrow_ZSC_Table* t = nullptr;
    int64_t base = 0;
    int n = 0;
    // The pools act as stacks of scratch buffers that survive from chunk to chunk. Holding each
    // buffer through a unique_ptr keeps its address fixed when the vector grows, which matters
    // because outer calls still hold pointers while inner calls take more.
    std::vector<std::unique_ptr<Num_Lanes>> num_pool;
    std::vector<std::unique_ptr<Bool_Lanes>> bool_pool;
    std::vector<std::unique_ptr<Int_Lanes>> int_pool;
    // Number of buffers in use in each pool. Whoever takes a buffer lowers the count again before
    // returning, in reverse order of taking; a missed release would make the pool grow with every
    // such node.
    size_t num_top = 0, bool_top = 0, int_top = 0;

    // Allocates only when the recursion goes deeper than before; otherwise it hands back a used
    // buffer with its old contents, so the caller must write every lane it later relies on.
    Num_Lanes* take_num() {
        if (num_top == num_pool.size()) num_pool.push_back(std::make_unique<Num_Lanes>());
        return num_pool[num_top++].get();
    }
    Int_Lanes* take_int() {
        if (int_top == int_pool.size()) int_pool.push_back(std::make_unique<Int_Lanes>());
        return int_pool[int_top++].get();
    }
    Bool_Lanes* take_bool() {
        if (bool_top == bool_pool.size()) bool_pool.push_back(std::make_unique<Bool_Lanes>());
        return bool_pool[bool_top++].get();
    }

    // Repeats the num_capable walk over the subtree, a cost paid per node and chunk, not per row.
    // A subtree num_capable refuses leaves k untouched and so reports Null.
    Num_Kind kind_of(uint32_t idx) {
        Num_Kind k = Num_Kind::Null;
        num_capable(e, t, idx, &k);
        return k;
    }

    // Widens a column slice to doubles. m is the number of lanes the column really covers: with
    // length 5000, base 4096 and n 4096, avail is 904, so 904 lanes are read and the other 3192
    // become null. Lanes from m on keep old values in d, and only their valid flag of 0 makes them
    // harmless.
    void load_column(const Arrow_ZSC_Column& col, Num_Lanes* out) {
        int64_t avail = col.length - base;
        int m = avail <= 0 ? 0 : (avail < n ? int(avail) : n);
        switch (col.type) {
            case Arrow_ZSC_Column_Type::Int32:
            case Arrow_ZSC_Column_Type::Date32: {
                const int32_t* p = static_cast<const int32_t*>(col.data) + base;
                for (int i = 0; i < m; i++) out->d[i] = p[i];
                break;
            }
            // Booleans are read as 32-bit integers, and any nonzero value becomes 1.0. Without
            // that, a stored 2 would not equal a true literal, which is loaded as 1.0.
            case Arrow_ZSC_Column_Type::Bool: {
                const int32_t* p = static_cast<const int32_t*>(col.data) + base;
                for (int i = 0; i < m; i++) out->d[i] = p[i] != 0 ? 1.0 : 0.0;
                break;
            }
            case Arrow_ZSC_Column_Type::Int64:
            case Arrow_ZSC_Column_Type::Timestamp: {
                const int64_t* p = static_cast<const int64_t*>(col.data) + base;
                for (int i = 0; i < m; i++) out->d[i] = double(p[i]);
                break;
            }
            case Arrow_ZSC_Column_Type::Float32: {
                const float* p = static_cast<const float*>(col.data) + base;
                for (int i = 0; i < m; i++) out->d[i] = p[i];
                break;
            }
            case Arrow_ZSC_Column_Type::Float64: std::memcpy(out->d, static_cast<const double*>(col.data) + base, size_t(m) * 8); break;
            // Setting m to 0 makes load_valid mark all n lanes null.
            case Arrow_ZSC_Column_Type::String: m = 0; break;
        }
        load_valid(col, m, out->valid);
    }

    // Rows of the chunk below the column's length with their validity bit set.
    void load_valid(const Arrow_ZSC_Column& col, int m, uint8_t* valid) {
        // An empty null bitmap means every row within the column's length is valid, so the per-row
        // lookup is skipped.
        if (col.nulls.empty()) {
            std::memset(valid, 1, size_t(m));
        } else {
            for (int i = 0; i < m; i++) valid[i] = arrow_zsc_column_is_valid(col, base + i) ? 1 : 0;
        }
        std::memset(valid + m, 0, size_t(n - m));
    }

    // An operand whose kind is I32 or I64, as exact 64-bit integers.
    void eval_int(uint32_t idx, Int_Lanes* out) {
        const Expr_Node& nd = e->nodes[idx];
        // For literals, a node's left is an index into e->values, not into nodes. An index out of
        // range yields a default Expr_Value instead of reading past the end.
        auto value_at = [&](uint32_t i) { return i < e->values.size() ? e->values[i] : Expr_Value{}; };
        auto fill_int = [&](int64_t v) {
            for (int i = 0; i < n; i++) out->q[i] = v;
            std::memset(out->valid, 1, size_t(n));
        };
        switch (nd.kind) {
            case K::Column_Ref: {
                const Arrow_ZSC_Column& col = t->columns[nd.left];  // kind I32/I64: present with data
                int64_t avail = col.length - base;
                int m = avail <= 0 ? 0 : (avail < n ? int(avail) : n);
                if (col.type == Arrow_ZSC_Column_Type::Int64 || col.type == Arrow_ZSC_Column_Type::Timestamp) {
                    std::memcpy(out->q, static_cast<const int64_t*>(col.data) + base, size_t(m) * 8);
                } else {
                    const int32_t* p = static_cast<const int32_t*>(col.data) + base;
                    for (int i = 0; i < m; i++) out->q[i] = p[i];
                }
                for (int i = m; i < n; i++) out->q[i] = 0;
                load_valid(col, m, out->valid);
                return;
            }
            case K::Literal_Int32: fill_int(value_at(nd.left).i32_val); return;
            case K::Literal_Int64: fill_int(value_at(nd.left).i64_val); return;
            default: {
                // Negation or absolute value of a 32-bit integer (a 64-bit
                // one has no lane rule): exact in the double lanes.
                Num_Lanes* d = take_num();
                eval_num(idx, d);
                for (int i = 0; i < n; i++) {
                    // The conversion is limited to valid lanes: an invalid one may hold any old
                    // double, and converting a double outside the int64_t range is undefined
                    // behaviour.
                    out->q[i] = d->valid[i] ? int64_t(d->d[i]) : 0;
                    out->valid[i] = d->valid[i];
                }
                num_top--;
                return;
            }
        }
    }

    void fill(Num_Lanes* out, double v, bool valid) {
        for (int i = 0; i < n; i++) out->d[i] = v;
        std::memset(out->valid, valid ? 1 : 0, size_t(n));
    }

    // Computes a numeric subtree into out. Integers of either width become doubles here, so
    // comparisons that need all 64 bits have to take eval_int instead.
    void eval_num(uint32_t idx, Num_Lanes* out) {
        const Expr_Node& nd = e->nodes[idx];
        auto value_at = [&](uint32_t i) { return i < e->values.size() ? e->values[i] : Expr_Value{}; };
        switch (nd.kind) {
            case K::Column_Ref:
                if (!t || nd.left >= t->columns.size() || !t->columns[nd.left].data)
                    fill(out, 0, false);
                else
                    load_column(t->columns[nd.left], out);
                return;
            case K::Literal_Bool: fill(out, value_at(nd.left).bool_val ? 1.0 : 0.0, true); return;
            case K::Literal_Int32: fill(out, value_at(nd.left).i32_val, true); return;
            case K::Literal_Int64: fill(out, double(value_at(nd.left).i64_val), true); return;
            case K::Literal_Float32: fill(out, value_at(nd.left).f32_val, true); return;
            case K::Literal_Float64: fill(out, value_at(nd.left).f64_val, true); return;
            case K::Arith_Add:
            case K::Arith_Sub:
            case K::Arith_Mul:
            case K::Arith_Div: {
                // Tested before the operands are loaded, because a boolean would load as 0 or 1
                // and then pass for a number: true + 1 would give 2 where the rule says null.
                if (kind_of(idx) == Num_Kind::Null) {
                    fill(out, 0, false);
                    return;
                }
                // The left operand is computed in out itself, so only the right one needs a
                // scratch buffer. A chain like (a + b) + c therefore reuses a single extra buffer,
                // while a + (b + c) takes one more for each level.
                eval_num(nd.left, out);
                Num_Lanes* r = take_num();
                eval_num(nd.right, r);
                for (int i = 0; i < n; i++) {
                    double x = out->d[i], y = r->d[i];
                    out->d[i] = nd.kind == K::Arith_Add   ? x + y
                                : nd.kind == K::Arith_Sub ? x - y
                                : nd.kind == K::Arith_Mul ? x * y
                                                          : x / y;
                    // The result is null when either operand is. The arithmetic above runs on null
                    // lanes too, and its result there is ignored.
                    out->valid[i] &= r->valid[i];
                }
                num_top--;
                return;
            }
            case K::Arith_Neg:
            case K::Arith_Abs: {
                // The kind is needed beyond the null test, because the wrap rule below applies to
                // I32 only. A Float64 value of -2147483648.0 must still turn into +2147483648.0.
                Num_Kind k = kind_of(nd.left);
                if (k == Num_Kind::Null || k == Num_Kind::Bool) {
                    fill(out, 0, false);
                    return;
                }
                eval_num(nd.left, out);
                bool neg = nd.kind == K::Arith_Neg;
                for (int i = 0; i < n; i++) {
                    double x = out->d[i];
                    // 32-bit integers wrap: the most negative value negates to itself.
                    if (k == Num_Kind::I32 && x == -2147483648.0) continue;
                    // For an I32 operand the skipped value also stays negative under absolute
                    // value, since +2147483648 does not fit in 32 bits.
                    out->d[i] = neg ? -x : std::fabs(x);
                }
                return;
            }
            default: fill(out, 0, false); return;  // Literal_Null and anything unexpected
        }
    }

    void all_null(Bool_Lanes* out) { std::memset(out->st, LANE_NULL, size_t(n)); }

    // Computes a condition subtree into out, writing all n lanes on every path. Logic nodes
    // recurse here, while comparisons go to compare_nodes, which picks the lane type.
    void eval_bool(uint32_t idx, Bool_Lanes* out) {
        const Expr_Node& nd = e->nodes[idx];
        switch (nd.kind) {
            case K::Literal_Bool: {
                bool b = nd.left < e->values.size() && e->values[nd.left].bool_val;
                std::memset(out->st, b ? LANE_TRUE : LANE_FALSE, size_t(n));
                return;
            }
            case K::Cmp_Eq:
            case K::Cmp_Ne:
            case K::Cmp_Lt:
            case K::Cmp_Le:
            case K::Cmp_Gt:
            case K::Cmp_Ge: compare_nodes(nd.kind, nd.left, nd.right, out); return;
            case K::Logic_And:
            case K::Logic_Or: {
                bool is_and = nd.kind == K::Logic_And;
                eval_bool(nd.left, out);
                // False settles an and, true settles an or, and null settles neither: null and
                // false is still false. The right side may be skipped only if every lane holds the
                // deciding value, and the scan stops at the first one that does not.
                uint8_t decided = is_and ? LANE_FALSE : LANE_TRUE;
                bool all = true;
                for (int i = 0; i < n && all; i++) all = out->st[i] == decided;
                if (all) return;  // the left side decides every lane
                Bool_Lanes* r = take_bool();
                eval_bool(nd.right, r);
                uint8_t* x = out->st;
                const uint8_t* y = r->st;
                // For example, null and true is min(1, 2) = 1, which is null, and null or true is
                // max(1, 2) = 2, which is true.
                if (is_and) {
                    for (int i = 0; i < n; i++) x[i] = x[i] < y[i] ? x[i] : y[i];
                } else {
                    for (int i = 0; i < n; i++) x[i] = x[i] > y[i] ? x[i] : y[i];
                }
                bool_top--;
                return;
            }
            case K::Logic_Not:
                eval_bool(nd.left, out);
                for (int i = 0; i < n; i++) out->st[i] = uint8_t(LANE_TRUE - out->st[i]);
                return;
            case K::Is_Null:
            case K::Is_Not_Null: {
                // Two steps: nd.left is the index of the Column_Ref node, and that node's left is
                // the column number. bool_capable has already checked that the child is a
                // Column_Ref.
                uint32_t c = e->nodes[nd.left].left;
                bool want_null = nd.kind == K::Is_Null;
                for (int i = 0; i < n; i++) {
                    // A missing table or column counts as null, so Is_Null is true there. The
                    // outcome is never LANE_NULL, because asking about nullness always has a
                    // definite answer.
                    bool is_null = !t || c >= t->columns.size() || !arrow_zsc_column_is_valid(t->columns[c], base + i);
                    out->st[i] = is_null == want_null ? LANE_TRUE : LANE_FALSE;
                }
                return;
            }
            case K::In_List: {
                uint32_t c = e->nodes[nd.left].left;
                for (int i = 0; i < n; i++) {
                    // This is the one lane rule that works through Scalar_Value for each row, so
                    // it costs more than the loops around it. A null result from the list test
                    // stays null, so a Logic_Not above it does not turn it into a match.
                    Scalar_Value v = expr_column_value(t, c, base + i);
                    Scalar_Value m = expr_in_list_value(e, v, nd.right, nd.extra);
                    out->st[i] = m.kind == Scalar_Kind::Null ? LANE_NULL : (m.b ? LANE_TRUE : LANE_FALSE);
                }
                return;
            }
            case K::Between: {
                Num_Kind a = kind_of(nd.left), lo = kind_of(nd.right), hi = kind_of(nd.extra);
                // A null or boolean operand makes the range test null in every lane, matching what
                // compare_nodes does for an ordering comparison.
                auto bad = [](Num_Kind k) { return k == Num_Kind::Null || k == Num_Kind::Bool; };
                if (bad(a) || bad(lo) || bad(hi)) {
                    all_null(out);
                    return;
                }
                if (exact_integer_pair(a, lo) || exact_integer_pair(a, hi)) {
                    // Each bound is compared on its own terms, as per row;
                    // a null lane on either side means some operand is null.
                    Bool_Lanes* le = take_bool();
                    compare_nodes(K::Cmp_Ge, nd.left, nd.right, out);
                    compare_nodes(K::Cmp_Le, nd.left, nd.extra, le);
                    // A plain minimum would be wrong here. With a value of 9, a null lower bound
                    // and an upper bound of 5, the two comparisons give null and false; min(1, 0)
                    // would say false, but a range test with a null operand is null. The double
                    // path below gets the same result by requiring all three valid flags.
                    for (int i = 0; i < n; i++) {
                        uint8_t x = out->st[i], y = le->st[i];
                        out->st[i] = x == LANE_NULL || y == LANE_NULL ? uint8_t(LANE_NULL) : (x < y ? x : y);
                    }
                    bool_top--;
                    return;
                }
                Num_Lanes* v = take_num();
                Num_Lanes* l = take_num();
                Num_Lanes* h = take_num();
                eval_num(nd.left, v);
                eval_num(nd.right, l);
                eval_num(nd.extra, h);
                for (int i = 0; i < n; i++) {
                    bool valid = v->valid[i] & l->valid[i] & h->valid[i];
                    // Both bounds are inclusive. A NaN in any of the three operands fails a
                    // comparison, so the lane becomes false, not null.
                    bool in = l->d[i] <= v->d[i] && v->d[i] <= h->d[i];
                    out->st[i] = valid ? (in ? LANE_TRUE : LANE_FALSE) : LANE_NULL;
                }
                num_top -= 3;
                return;
            }
            default: all_null(out); return;
        }
    }

    // Picks the cheapest way to compare two numeric subtrees: null for the whole chunk when the
    // kinds do not fit, then the column-against-literal shortcut, then integer lanes for exact
    // pairs and double lanes for the rest.
    void compare_nodes(K kind, uint32_t left, uint32_t right, Bool_Lanes* out) {
        Num_Kind a = kind_of(left), b = kind_of(right);
        bool ordering = kind != K::Cmp_Eq && kind != K::Cmp_Ne;
        bool a_bool = a == Num_Kind::Bool, b_bool = b == Num_Kind::Bool;
        // Booleans compare only with booleans and only for equality. This has to come before the
        // shortcut below, because literal_value turns true into 1.0, and an integer column holding
        // 1 would then match it.
        if (a == Num_Kind::Null || b == Num_Kind::Null || a_bool != b_bool || (a_bool && ordering)) {
            all_null(out);
            return;
        }
        bool exact = exact_integer_pair(a, b);
        // A false return means nothing was written to out, so the general lanes can start from
        // scratch.
        if (compare_column_constant(kind, left, right, exact, out)) return;
        if (exact) {
            Int_Lanes* l = take_int();
            Int_Lanes* r = take_int();
            eval_int(left, l);
            eval_int(right, r);
            compare_lanes(kind, l->q, l->valid, r->q, r->valid, out);
            int_top -= 2;
            return;
        }
        Num_Lanes* l = take_num();
        Num_Lanes* r = take_num();
        eval_num(left, l);
        eval_num(right, r);
        compare_lanes(kind, l->d, l->valid, r->d, r->valid, out);
        num_top -= 2;
    }

    // A column compared with a literal, the usual filter term: read the
    // column in place instead of copying it into lanes.
    static K mirrored(K k) {
        // Swaps the direction when the literal is on the left: 5 < x is evaluated as x > 5.
        // Equality and inequality read the same both ways.
        switch (k) {
            case K::Cmp_Lt: return K::Cmp_Gt;
            case K::Cmp_Le: return K::Cmp_Ge;
            case K::Cmp_Gt: return K::Cmp_Lt;
            case K::Cmp_Ge: return K::Cmp_Le;
            default: return k;
        }
    }

    // Returns false for a null literal and for any node that is not a literal. A 64-bit literal
    // may be rounded here, which does no harm to an exact comparison, since that fetches the
    // integer again.
    bool literal_value(uint32_t idx, double* out) const {
        const Expr_Node& nd = e->nodes[idx];
        auto v = [&](uint32_t i) { return i < e->values.size() ? e->values[i] : Expr_Value{}; };
        switch (nd.kind) {
            case K::Literal_Bool: *out = v(nd.left).bool_val ? 1.0 : 0.0; return true;
            case K::Literal_Int32: *out = v(nd.left).i32_val; return true;
            case K::Literal_Int64: *out = double(v(nd.left).i64_val); return true;
            case K::Literal_Float32: *out = v(nd.left).f32_val; return true;
            case K::Literal_Float64: *out = v(nd.left).f64_val; return true;
            default: return false;
        }
    }

    // V is the type both sides are compared in: double, or int64_t for a
    // 64-bit integer against an integer.
    template <typename V, typename T, typename Rel>
    void compare_run(const T* p, int m, V c, Rel rel, const Arrow_ZSC_Column& col, Bool_Lanes* out) {
        // Compares every covered row first, null or not, and then overwrites the null rows. That
        // keeps the first loop free of validity lookups, and a column without nulls skips the
        // second pass. rel is a template parameter, so each operator gets a loop of its own.
        uint8_t* st = out->st;
        for (int i = 0; i < m; i++) st[i] = rel(V(p[i]), c) ? LANE_TRUE : LANE_FALSE;
        if (!col.nulls.empty())
            for (int i = 0; i < m; i++)
                if (!arrow_zsc_column_is_valid(col, base + i)) st[i] = LANE_NULL;
        std::memset(st + m, LANE_NULL, size_t(n - m));  // past the column's length
    }

    template <typename V, typename T>
    void compare_typed(K kind, const T* p, int m, V c, const Arrow_ZSC_Column& col, Bool_Lanes* out) {
        // The operator is chosen once per run, outside the row loop. The kind passed in must
        // already be mirrored if the literal stood on the left.
        switch (kind) {
            case K::Cmp_Eq: compare_run(p, m, c, [](V x, V y) { return x == y; }, col, out); break;
            case K::Cmp_Ne: compare_run(p, m, c, [](V x, V y) { return x != y; }, col, out); break;
            case K::Cmp_Lt: compare_run(p, m, c, [](V x, V y) { return x < y; }, col, out); break;
            case K::Cmp_Le: compare_run(p, m, c, [](V x, V y) { return x <= y; }, col, out); break;
            case K::Cmp_Gt: compare_run(p, m, c, [](V x, V y) { return x > y; }, col, out); break;
            default: compare_run(p, m, c, [](V x, V y) { return x >= y; }, col, out); break;
        }
    }

    bool literal_integer(uint32_t idx, int64_t* out) const { return expr_literal_integer(e, idx, out); }

    // `exact`: both sides are integers and one is 64-bit, so they compare as
    // 64-bit integers instead of doubles.
    bool compare_column_constant(K kind, uint32_t left, uint32_t right, bool exact, Bool_Lanes* out) {
        double c;
        uint32_t col_idx, lit_idx;
        if (e->nodes[left].kind == K::Column_Ref && literal_value(right, &c)) {
            col_idx = e->nodes[left].left;
            lit_idx = right;
        } else if (e->nodes[right].kind == K::Column_Ref && literal_value(left, &c)) {
            col_idx = e->nodes[right].left;
            lit_idx = left;
            kind = mirrored(kind);
        } else {
            return false;
        }
        if (!t || col_idx >= t->columns.size() || !t->columns[col_idx].data) return false;
        const Arrow_ZSC_Column& col = t->columns[col_idx];
        int64_t avail = col.length - base;
        int m = avail <= 0 ? 0 : (avail < n ? int(avail) : n);
        int64_t ci = 0;
        // Here ci replaces c and both sides are compared as int64_t. A stored 9007199254740993
        // then differs from the literal 9007199254740992, although both are the same double.
        if (exact && literal_integer(lit_idx, &ci)) {
            // An exact pair may also be a 32-bit column against a 64-bit literal, so the column's
            // own width decides how its data is read.
            if (col.type == Arrow_ZSC_Column_Type::Int64 || col.type == Arrow_ZSC_Column_Type::Timestamp)
                compare_typed(kind, static_cast<const int64_t*>(col.data) + base, m, ci, col, out);
            else
                compare_typed(kind, static_cast<const int32_t*>(col.data) + base, m, ci, col, out);
            return true;
        }
        switch (col.type) {
            case Arrow_ZSC_Column_Type::Int32:
            case Arrow_ZSC_Column_Type::Date32:
                compare_typed(kind, static_cast<const int32_t*>(col.data) + base, m, c, col, out);
                return true;
            case Arrow_ZSC_Column_Type::Int64:
            case Arrow_ZSC_Column_Type::Timestamp:
                compare_typed(kind, static_cast<const int64_t*>(col.data) + base, m, c, col, out);
                return true;
            case Arrow_ZSC_Column_Type::Float32:
                compare_typed(kind, static_cast<const float*>(col.data) + base, m, c, col, out);
                return true;
            case Arrow_ZSC_Column_Type::Float64:
                compare_typed(kind, static_cast<const double*>(col.data) + base, m, c, col, out);
                return true;
            default: return false;  // booleans load as 0/1 through the general lanes
        }
    }

    template <typename V>
    void compare_lanes(K kind, const V* x, const uint8_t* xv, const V* y, const uint8_t* yv, Bool_Lanes* out) {
#define VX_CMP_LOOP(op)                                          \
    for (int i = 0; i < n; i++) {                                \
        uint8_t rel = (x[i] op y[i]) ? LANE_TRUE : LANE_FALSE;   \
        out->st[i] = (xv[i] & yv[i]) ? rel : uint8_t(LANE_NULL); \
    }                                                            \
    break;
        // Each macro expansion ends with its own break, which is why no case shows one.
        switch (kind) {
            case K::Cmp_Eq: VX_CMP_LOOP(==)
            case K::Cmp_Ne: VX_CMP_LOOP(!=)
            case K::Cmp_Lt: VX_CMP_LOOP(<)
            case K::Cmp_Le: VX_CMP_LOOP(<=)
            case K::Cmp_Gt: VX_CMP_LOOP(>)
            default: VX_CMP_LOOP(>=)
        }
#undef VX_CMP_LOOP
    }
};

// Looks at every node in the array, not only those reachable from the root, so even an unused
// string literal turns the fast path off. It needs no table, because it relies on the value_type
// stored in the nodes. Is_Null on a string column does not count as a string operation.
bool expression_has_string_ops(const Expr* e) {
    for (const Expr_Node& n : e->nodes) {
        switch (n.kind) {
            case K::Literal_String:
            case K::Like:
            case K::Starts_With:
            case K::Ends_With:
            case K::Contains: return true;
            case K::Cmp_Eq:
            case K::Cmp_Ne:
            case K::In_List:
                if (n.left < e->nodes.size() && e->nodes[n.left].value_type == Expr_Scalar_Type::String) return true;
                break;
            default: break;
        }
    }
    return false;
}

void set_row_bits(std::vector<uint64_t>& bits, int64_t base, const uint8_t* st, int n) {
    // base is a multiple of 64 (chunks are 4096 rows).
    for (int i = 0; i < n; i += 64) {
        // The last word may be partial: with n = 100 the passes cover 64 and then 36 lanes,
        // leaving the upper 28 bits of the second word alone.
        int m = n - i < 64 ? n - i : 64;
        uint64_t w = 0;
        // Only LANE_TRUE sets a bit, so false and null rows both count as not matching.
        for (int k = 0; k < m; k++) w |= uint64_t(st[i + k] == LANE_TRUE) << k;
        bits[size_t((base + i) / 64)] |= w;
    }
}

}  // namespace

bool expr_uses_fast_path(const Expr* expr) { return expr && !expression_has_string_ops(expr); }

// Unlike expr_uses_fast_path this needs the table, because the column types decide which nodes
// have a rule.
bool expr_has_lane_rules(const Expr* expr, const Arrow_ZSC_Table* table) {
    return expr && bool_capable(expr, table, expr->root);
}

// A null expression matches nothing. first_row may be any row, not just a multiple of 4 or 64,
// since the answers are returned as flags and not packed into words.
std::array<bool, 4> expr_eval_batch4(const Expr* expr, const Arrow_ZSC_Table* table, int64_t first_row) {
    std::array<bool, 4> out{};
    if (!expr) return out;
    if (!bool_capable(expr, table, expr->root)) {
        for (int i = 0; i < 4; i++) out[size_t(i)] = scalar_truth(expr_eval_node(expr, table, first_row + i, expr->root));
        return out;
    }
    // Every call builds its own evaluator and allocates full-size buffers for four rows, so whole
    // tables should go through expr_eval, which keeps one evaluator for all chunks.
    Fast_Eval f;
    f.e = expr;
    f.t = table;
    f.base = first_row;
    f.n = 4;
    Bool_Lanes* st = f.take_bool();
    f.eval_bool(expr->root, st);
    for (int i = 0; i < 4; i++) out[size_t(i)] = st->st[i] == LANE_TRUE;
    return out;
}

// Tries three routes in turn: row by row if the expression has string operations or a node without
// a lane rule, then whole words through expr_eval_words, then the chunk loop. A null expression or
// table gives an empty vector, which is also what a table without rows gives.
std::vector<uint64_t> expr_eval(const Expr* expr, const Arrow_ZSC_Table* table) {
    if (!expr || !table) return {};
    int64_t rows = table->row_count < 0 ? 0 : table->row_count;
    // All words start at zero because the code below only ever sets bits. For 4103 rows, (4103 +
    // 63) / 64 gives 65 words, the last holding 7 rows.
    std::vector<uint64_t> bits(size_t((rows + 63) / 64), 0);
    auto per_row = [&](int64_t r) {
        if (scalar_truth(expr_eval_node(expr, table, r, expr->root))) bits[size_t(r / 64)] |= uint64_t(1) << (r % 64);
    };
    bool lanes = expr_uses_fast_path(expr) && bool_capable(expr, table, expr->root);
    if (!lanes) {
        // General path; also the fast path's answer when some node has no lane rule.
        for (int64_t r = 0; r < rows; r++) per_row(r);
        return bits;
    }
    // The usual filter shape goes straight to bit words.
    if (expr_eval_words(expr, table, &bits)) return bits;
    Fast_Eval f;
    f.e = expr;
    f.t = table;
    for (int64_t base = 0; base < rows; base += CHUNK) {
        int64_t in_chunk = rows - base < CHUNK ? rows - base : CHUNK;
        // Rounds down to whole groups of four. With 4103 rows the second chunk holds 7, so 4 go
        // through the lanes and rows 4100 to 4102 are left for per_row.
        int groups = int(in_chunk / 4) * 4;
        if (groups > 0) {
            f.base = base;
            f.n = groups;
            // The root buffer is never handed back, so without this reset each chunk would take a
            // further one from the pool.
            f.num_top = f.bool_top = f.int_top = 0;
            Bool_Lanes* st = f.take_bool();
            f.eval_bool(expr->root, st);
            set_row_bits(bits, base, st->st, groups);
        }
        // These rows can share a word with the lanes just written, which is why both set_row_bits
        // and per_row combine with or instead of assigning.
        for (int64_t r = base + groups; r < base + in_chunk; r++) per_row(r);
    }
    return bits;
}

// ---------------------------------------------------------------------------
// Filters on a context
// ---------------------------------------------------------------------------

namespace {

// Set bits of a selection. The baseline instruction set counts a word with a
// library call; where the processor has POPCNT the count is one instruction.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("popcnt"))) int64_t count_bits_popcnt(const uint64_t* w, size_t n) {
    int64_t count = 0;
    for (size_t i = 0; i < n; i++) count += __builtin_popcountll(w[i]);
    return count;
}
#endif

int64_t count_bits(const std::vector<uint64_t>& bits) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is asked once, on the first call, and the answer is kept. The separate
    // function exists because its target attribute allows POPCNT there without requiring it for
    // the rest of the program.
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    if (popcnt) return count_bits_popcnt(bits.data(), bits.size());
#endif
    int64_t count = 0;
    for (uint64_t w : bits) count += std::popcount(w);
    return count;
}

// Takes over a bitmap of the context's row count as its selection.
void take_filter(Arrow_Zero_Sided_Context* ctx, std::vector<uint64_t>&& bits) {
    // Counted before the move below, which takes the words out of bits.
    const int64_t count = count_bits(bits);
    // Swapping with an empty temporary releases the memory; clear() would keep the capacity
    // allocated.
    std::vector<int64_t>().swap(ctx->selection_sparse);
    ctx->selection_bitmap = std::move(bits);
    ctx->selection_mode = Arrow_Selection_Mode::Dense_Bitmap;
    ctx->selection_range_start = ctx->selection_range_end = 0;
    ctx->selected_count = count;
    // Comes last, once mode, bitmap and count agree. An ordering derived from the previous
    // selection no longer applies.
    arrow_zsc_invalidate_ordering(ctx);
}

}  // namespace

void arrow_zsc_set_filter(Arrow_Zero_Sided_Context* ctx, std::span<const uint64_t> bitmap) {
    if (!ctx) return;
    // The bitmap must have exactly one word per 64 rows, rounded up: 130 rows need (130 + 63) / 64
    // = 3. Any other size is ignored without a report and the current selection stays in place.
    if (bitmap.size() != size_t((ctx->row_count + 63) / 64)) return;
    take_filter(ctx, std::vector<uint64_t>(bitmap.begin(), bitmap.end()));
}

// Evaluates the expression over the context's table and selects the matching rows. If an argument
// or the table is missing, the previous selection is left as it was.
void arrow_zsc_set_filter_by_expr(Arrow_Zero_Sided_Context* ctx, const Expr* expr) {
    if (!ctx || !expr || !ctx->table) return;
    // A table that gained or lost rows since the context was made can still
    // fill the same number of words; its bitmap would describe other rows.
    if (ctx->table->row_count != ctx->row_count) return;
    std::vector<uint64_t> bits = expr_eval(expr, ctx->table);
    // The evaluation's own bitmap becomes the selection: no copy of it.
    if (bits.size() == size_t((ctx->row_count + 63) / 64)) take_filter(ctx, std::move(bits));
}
