// Expression arena, node builders and expr_build (resolution, checks,
// typing, copy-out).
#include "expr_types.h"

#include <cstring>
#include <memory>

// Collects expression nodes in an arena private to each thread and turns them into a
// self-contained Expr. Builder functions append nodes and hand out their indices, while literals,
// list entries and string bytes go to side pools that nodes refer to by position. expr_build then
// checks every index, binds column names to a table, derives types from operands upwards and
// copies the pools out. It also drops the calling thread's arena, on success and on failure alike,
// so a set of handles serves for one build, on the thread that made them.
const char* expr_error_name(Expr_Error e) {
    // Indexed by the numeric error value, so the order here must follow Expr_Error.
    static const char* const names[] = {"OK",
                                        "Invalid_Argument",
                                        "Type_Mismatch",
                                        "Column_Not_Found",
                                        "Division_By_Zero",
                                        "Out_Of_Memory",
                                        "Expression_Too_Complex",
                                        "Expression_Too_Deep",
                                        "Invalid_Operation",
                                        "String_Too_Long",
                                        "List_Too_Large",
                                        "Compilation_Failed",
                                        "Evaluation_Failed"};
    int64_t i = int64_t(e);
    return i >= 0 && i < int64_t(std::size(names)) ? names[i] : "Unknown";
}

// ---------------------------------------------------------------------------
// Arena
// ---------------------------------------------------------------------------

static thread_local std::unique_ptr<Expr_Arena> t_arena;

// Created on first use and returned unchanged after that, which is how separate builder calls on
// one thread end up in the same arena.
Expr_Arena* expr_arena_create() {
    if (!t_arena) t_arena = std::make_unique<Expr_Arena>();
    return t_arena.get();
}

// Handles and arena pointers held elsewhere on this thread dangle after this; the next builder
// call starts an empty arena.
void expr_arena_destroy() { t_arena.reset(); }

// The index stays good as the vector grows, whereas a reference to the node would not survive the
// next append.
uint32_t expr_arena_add_node(Expr_Arena* arena, const Expr_Node& node) {
    arena->nodes.push_back(node);
    return uint32_t(arena->nodes.size() - 1);
}

uint32_t expr_arena_add_value(Expr_Arena* arena, Expr_Value value) {
    arena->values.push_back(value);
    return uint32_t(arena->values.size() - 1);
}

// Bytes are appended without a terminator or a search for duplicates, so a string can be found
// only by its offset and length.
void expr_arena_add_string(Expr_Arena* arena, std::string_view bytes) {
    arena->string_pool.insert(arena->string_pool.end(), bytes.begin(), bytes.end());
}

static Expr_String_Ref add_string_ref(Expr_Arena* a, std::string_view s) {
    // The offset must be read before the bytes are added: with 5 bytes in the pool, "abc" gets
    // offset 5 and length 3.
    Expr_String_Ref ref{uint32_t(a->string_pool.size()), uint32_t(s.size())};
    expr_arena_add_string(a, s);
    return ref;
}

static Expr_Handle add(Expr_Arena* a, Expr_Node_Kind kind, Expr_Scalar_Type type, uint8_t flags, uint32_t left,
                       uint32_t right = 0, uint32_t extra = 0) {
    Expr_Node n;
    n.kind = kind;
    n.value_type = type;
    n.flags = flags;
    n.left = left;
    n.right = right;
    n.extra = extra;
    return {a, expr_arena_add_node(a, n)};
}

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

Expr_Handle expr_col(std::string_view name) {
    // The column is only named here. Type Null and left 0 are placeholders that build_inner
    // replaces, finding the node through the entry in column_refs; using a name twice makes two
    // nodes and two entries.
    Expr_Arena* a = expr_arena_create();
    Expr_String_Ref ref = add_string_ref(a, name);
    Expr_Handle h = add(a, Expr_Node_Kind::Column_Ref, Expr_Scalar_Type::Null, 0, 0);
    a->column_refs.push_back({h.node, ref.offset, ref.length});
    return h;
}

// The kind decides which member of v is read, so the caller must have filled that one. Kinds 1 and
// 6 give the same Int32 literal, 2 and 7 the same Int64 literal, and any kind not listed gives a
// null.
Expr_Handle expr_literal(const Expr_Literal_Value& v, int kind) {
    Expr_Arena* a = expr_arena_create();
    Expr_Value val;
    switch (kind) {
        case 0:
            val.bool_val = v.bool_val;
            return add(a, Expr_Node_Kind::Literal_Bool, Expr_Scalar_Type::Bool, EXPR_FLAG_CONSTANT,
                       expr_arena_add_value(a, val));
        case 1:
        case 6:
            val.i32_val = v.i32_val;
            return add(a, Expr_Node_Kind::Literal_Int32, Expr_Scalar_Type::Int32, EXPR_FLAG_CONSTANT,
                       expr_arena_add_value(a, val));
        case 2:
        case 7:
            val.i64_val = v.i64_val;
            return add(a, Expr_Node_Kind::Literal_Int64, Expr_Scalar_Type::Int64, EXPR_FLAG_CONSTANT,
                       expr_arena_add_value(a, val));
        case 3:
            val.f32_val = v.f32_val;
            return add(a, Expr_Node_Kind::Literal_Float32, Expr_Scalar_Type::Float32, EXPR_FLAG_CONSTANT,
                       expr_arena_add_value(a, val));
        case 4:
            val.f64_val = v.f64_val;
            return add(a, Expr_Node_Kind::Literal_Float64, Expr_Scalar_Type::Float64, EXPR_FLAG_CONSTANT,
                       expr_arena_add_value(a, val));
        case 5:
            val.string_ref = add_string_ref(a, v.string_val);
            return add(a, Expr_Node_Kind::Literal_String, Expr_Scalar_Type::String, EXPR_FLAG_CONSTANT,
                       expr_arena_add_value(a, val));
        default:
            // No value entry is stored for a null, so left means nothing here and operand_use
            // leaves it unchecked.
            return add(a, Expr_Node_Kind::Literal_Null, Expr_Scalar_Type::Null, EXPR_FLAG_NULLABLE | EXPR_FLAG_CONSTANT,
                       0);
    }
}

Expr_Handle make_comparison(Expr_Node_Kind kind, Expr_Handle left, Expr_Handle right) {
    Expr_Arena* a = expr_arena_create();
    // A node index means something only within its own arena. The mistake is recorded rather than
    // returned, because a handle has no room for an error; expr_build reports it later.
    if (left.arena != a || right.arena != a) a->errors.push_back(Expr_Error::Invalid_Argument);
    return add(a, kind, Expr_Scalar_Type::Bool, 0, left.node, right.node);
}

// Appends the values as one block of list_pool and describes it in the node: right is the first
// entry, extra the count. With 4 entries already pooled, a list of 3 gives right 4 and extra 3.
// The node does not record T.
template <typename T>
static Expr_Handle in_list_numbers(Expr_Handle operand, std::span<const T> values) {
    Expr_Arena* a = expr_arena_create();
    uint32_t first = uint32_t(a->list_pool.size());
    for (T x : values) {
        Expr_Value v;  // zeroed: 32-bit entries keep an upper half of 0
        std::memcpy(static_cast<void*>(&v), &x, sizeof(T));
        a->list_pool.push_back(v);
    }
    return add(a, Expr_Node_Kind::In_List, Expr_Scalar_Type::Bool, 0, operand.node, first, uint32_t(values.size()));
}

Expr_Handle expr_in_i32(Expr_Handle operand, std::span<const int32_t> values) { return in_list_numbers(operand, values); }
Expr_Handle expr_in_i64(Expr_Handle operand, std::span<const int64_t> values) { return in_list_numbers(operand, values); }
Expr_Handle expr_in_f32(Expr_Handle operand, std::span<const float> values) { return in_list_numbers(operand, values); }
Expr_Handle expr_in_f64(Expr_Handle operand, std::span<const double> values) { return in_list_numbers(operand, values); }

Expr_Handle expr_in_string(Expr_Handle operand, std::span<const std::string_view> strings) {
    Expr_Arena* a = expr_arena_create();
    uint32_t first = uint32_t(a->list_pool.size());
    for (std::string_view s : strings) {
        Expr_Value v;
        // This touches only string_pool, so the list entries stay consecutive while their strings
        // are being added.
        v.string_ref = add_string_ref(a, s);
        a->list_pool.push_back(v);
    }
    return add(a, Expr_Node_Kind::In_List, Expr_Scalar_Type::Bool, 0, operand.node, first, uint32_t(strings.size()));
}

Expr_Handle expr_contains(Expr_Handle operand, std::string_view pattern) {
    Expr_Arena* a = expr_arena_create();
    Expr_Value v;
    v.string_ref = add_string_ref(a, pattern);
    // Here right is an index into values, not a node; operand_use has to say so, or the index
    // would be checked against the wrong array.
    return add(a, Expr_Node_Kind::Contains, Expr_Scalar_Type::Bool, 0, operand.node, expr_arena_add_value(a, v));
}

// Folds from the left: a, b, c become ((a op b) op c), two new nodes, each placed after its
// operands as node_indices_valid demands. A single handle comes back as it is, without a node of
// its own.
static Expr_Handle chain(std::span<const Expr_Handle> hs, Expr_Node_Kind kind, bool empty_value) {
    // An empty list yields the neutral value of the operation, true for and, false for or, so it
    // does not alter a larger condition it is combined into.
    if (hs.empty()) {
        Expr_Literal_Value v;
        v.bool_val = empty_value;
        return expr_literal(v, 0);
    }
    Expr_Arena* a = expr_arena_create();
    Expr_Handle acc = hs[0];
    for (size_t i = 1; i < hs.size(); i++) acc = add(a, kind, Expr_Scalar_Type::Bool, 0, acc.node, hs[i].node);
    return acc;
}

Expr_Handle expr_and_all(std::span<const Expr_Handle> hs) { return chain(hs, Expr_Node_Kind::Logic_And, true); }
Expr_Handle expr_or_all(std::span<const Expr_Handle> hs) { return chain(hs, Expr_Node_Kind::Logic_Or, false); }

// Other modes ignore the handles and give a constant true. The ignored nodes remain in the arena,
// though, and are still checked by expr_build, so an unknown column among them fails the build.
Expr_Handle expr_combine(std::span<const Expr_Handle> hs, int mode) {
    if (mode == 0) return expr_and_all(hs);
    if (mode == 1) return expr_or_all(hs);
    Expr_Literal_Value v;
    v.bool_val = true;
    return expr_literal(v, 0);
}

// ---------------------------------------------------------------------------
// Build
// ---------------------------------------------------------------------------

static Expr_Scalar_Type scalar_of_column(Arrow_ZSC_Column_Type t) {
    switch (t) {
        case Arrow_ZSC_Column_Type::Int32: return Expr_Scalar_Type::Int32;
        case Arrow_ZSC_Column_Type::Int64: return Expr_Scalar_Type::Int64;
        case Arrow_ZSC_Column_Type::Float32: return Expr_Scalar_Type::Float32;
        case Arrow_ZSC_Column_Type::Float64: return Expr_Scalar_Type::Float64;
        case Arrow_ZSC_Column_Type::String: return Expr_Scalar_Type::String;
        case Arrow_ZSC_Column_Type::Timestamp: return Expr_Scalar_Type::Timestamp;
        case Arrow_ZSC_Column_Type::Date32: return Expr_Scalar_Type::Date32;
        case Arrow_ZSC_Column_Type::Bool: return Expr_Scalar_Type::Bool;
    }
    // Reached only when the type holds a value outside the enumeration.
    return Expr_Scalar_Type::Null;
}

// Defined by exclusion: a scalar type added later counts as numeric until it is named here.
static bool is_numeric_or_date(Expr_Scalar_Type t) {
    return t != Expr_Scalar_Type::Bool && t != Expr_Scalar_Type::String && t != Expr_Scalar_Type::Null;
}

// Common type of two operands, decided by the first rule that fits, so the order matters. Int32
// with Float32 stays Float32, Int64 with Float32 widens to Float64, Date32 with Int32 stays
// Date32, and Timestamp with Int64 becomes Int64.
static Expr_Scalar_Type promote(Expr_Scalar_Type a, Expr_Scalar_Type b) {
    using T = Expr_Scalar_Type;
    if (a == T::Null || b == T::Null) return T::Null;
    if (a == b) return a;
    auto either = [&](T t) { return a == t || b == t; };
    if (either(T::Float64)) return T::Float64;
    // Must precede the next rule, which would otherwise turn this pair into Float64.
    if (either(T::Int32) && either(T::Float32)) return T::Float32;
    if (either(T::Float32)) return T::Float64;
    if (either(T::Int64)) return T::Int64;
    if (either(T::Timestamp)) return T::Timestamp;
    if (either(T::Date32)) return T::Date32;
    return T::Int32;
}

// Which fields of a node name operand nodes, value entries or list entries.
struct Operand_Use {
    int nodes;  // 0..3 of left, right, extra
    bool right_is_value;
    bool left_is_value;
    bool list;
};

static Operand_Use operand_use(Expr_Node_Kind k) {
    using K = Expr_Node_Kind;
    switch (k) {
        // The left field of a column reference is a position in the table's columns, not a node,
        // so it is not counted as an operand.
        case K::Column_Ref: return {0, false, false, false};
        case K::Literal_Bool:
        case K::Literal_Int32:
        case K::Literal_Int64:
        case K::Literal_Float32:
        case K::Literal_Float64:
        case K::Literal_String: return {0, false, true, false};
        case K::Literal_Null:
        // Claims no operands, so its indices pass unchecked; that does no harm as check_and_type
        // refuses the kind outright.
        case K::Case_When: return {0, false, false, false};
        case K::Logic_Not:
        case K::Arith_Neg:
        case K::Arith_Abs:
        case K::Is_Null:
        case K::Is_Not_Null: return {1, false, false, false};
        case K::In_List: return {1, false, false, true};
        case K::Like:
        case K::Starts_With:
        case K::Ends_With:
        case K::Contains: return {1, true, false, false};
        case K::Between: return {3, false, false, false};
        default: return {2, false, false, false};  // comparisons, logic, arithmetic, coalesce
    }
}

// Every index a node holds must name something that exists; operands must
// come before the node that uses them, so evaluation cannot loop.
static bool node_indices_valid(const Expr_Arena* a, uint32_t i) {
    const Expr_Node& n = a->nodes[i];
    // Kinds numbered above Coalesce are refused, so one added behind it needs this bound moved.
    if (uint8_t(n.kind) > uint8_t(Expr_Node_Kind::Coalesce)) return false;
    Operand_Use u = operand_use(n.kind);
    const uint32_t ops[3] = {n.left, n.right, n.extra};
    // Node 5 may refer to nodes 0 to 4 only. This is also what lets types be derived in a single
    // ascending pass.
    for (int k = 0; k < u.nodes; k++)
        if (ops[k] >= i) return false;
    if (u.left_is_value && n.left >= a->values.size()) return false;
    if (u.right_is_value && n.right >= a->values.size()) return false;
    // Added in 64 bits, since a first entry of 0xFFFFFFFF plus a count of 1 would wrap to 0 and
    // pass. An empty list may start exactly at the end of the pool.
    if (u.list && uint64_t(n.right) + n.extra > a->list_pool.size()) return false;
    return true;
}

// Sets the type of node i from the types of its operands. It reads operands without bounds checks
// and trusts their types to be final, so node_indices_valid must have passed for all nodes and
// lower indices must be done first.
static Expr_Error check_and_type(std::vector<Expr_Node>& nodes, uint32_t i) {
    using K = Expr_Node_Kind;
    using T = Expr_Scalar_Type;
    Expr_Node& n = nodes[i];
    auto type_of = [&](uint32_t idx) { return nodes[idx].value_type; };
    switch (n.kind) {
        case K::Column_Ref:
            // The flag is set while names are bound in build_inner; a reference without it has no
            // usable type or column position.
            if (!(n.flags & EXPR_FLAG_COLUMN_RESOLVED)) return Expr_Error::Column_Not_Found;
            return Expr_Error::OK;
        case K::Literal_Bool:
        case K::Literal_Int32:
        case K::Literal_Int64:
        case K::Literal_Float32:
        case K::Literal_Float64:
        case K::Literal_String:
        case K::Literal_Null: return Expr_Error::OK;
        case K::Cmp_Eq:
        case K::Cmp_Ne:
        case K::Cmp_Lt:
        case K::Cmp_Le:
        case K::Cmp_Gt:
        case K::Cmp_Ge: {
            T l = type_of(n.left), r = type_of(n.right);
            // Numbers, dates and nulls compare freely with one another, while String and Bool need
            // their own type or a null opposite. Int32 against Timestamp passes, Bool against Bool
            // passes, String against Int32 is a mismatch.
            bool plain = l != T::String && l != T::Bool && r != T::String && r != T::Bool;
            if (!(plain || l == T::Null || r == T::Null || l == r)) return Expr_Error::Type_Mismatch;
            n.value_type = T::Bool;
            return Expr_Error::OK;
        }
        case K::Logic_And:
        case K::Logic_Or: {
            T l = type_of(n.left), r = type_of(n.right);
            if ((l != T::Bool && l != T::Null) || (r != T::Bool && r != T::Null)) return Expr_Error::Type_Mismatch;
            n.value_type = T::Bool;
            return Expr_Error::OK;
        }
        case K::Logic_Not: {
            T l = type_of(n.left);
            if (l != T::Bool && l != T::Null) return Expr_Error::Type_Mismatch;
            n.value_type = T::Bool;
            return Expr_Error::OK;
        }
        case K::Arith_Add:
        case K::Arith_Sub:
        case K::Arith_Mul:
        case K::Arith_Div: {
            T l = type_of(n.left), r = type_of(n.right);
            if (!(is_numeric_or_date(l) || l == T::Null) || !(is_numeric_or_date(r) || r == T::Null))
                return Expr_Error::Type_Mismatch;
            // With a null-typed operand the result is Null too, and nodes further up accept that
            // as they would a null literal.
            n.value_type = promote(l, r);
            return Expr_Error::OK;
        }
        case K::Arith_Neg:
        case K::Arith_Abs: {
            T l = type_of(n.left);
            if (!(is_numeric_or_date(l) || l == T::Null)) return Expr_Error::Type_Mismatch;
            n.value_type = l;
            return Expr_Error::OK;
        }
        // The result is Bool whatever the operands are; their types are not looked at here.
        case K::Is_Null:
        case K::Is_Not_Null:
        case K::In_List:
        case K::Between: n.value_type = T::Bool; return Expr_Error::OK;
        case K::Like:
        case K::Starts_With:
        case K::Ends_With:
        case K::Contains: {
            T l = type_of(n.left);
            if (l != T::String && l != T::Null) return Expr_Error::Type_Mismatch;
            n.value_type = T::Bool;
            return Expr_Error::OK;
        }
        case K::Case_When: return Expr_Error::Invalid_Operation;
        case K::Coalesce: {
            T l = type_of(n.left), r = type_of(n.right);
            // A null side leaves the other side's type in force, and two nulls stay Null.
            // Otherwise differing types must be numeric or date and are widened: Int32 with Int64
            // gives Int64.
            if (l == T::Null) {
                n.value_type = r;
            } else if (r == T::Null || l == r) {
                n.value_type = l;
            } else {
                if (l == T::Bool || l == T::String || r == T::Bool || r == T::String) return Expr_Error::Type_Mismatch;
                n.value_type = promote(l, r);
            }
            return Expr_Error::OK;
        }
    }
    return Expr_Error::Invalid_Operation;
}

static Expr_Error build_inner(Expr_Arena* a, uint32_t root, const Arrow_ZSC_Table* table, Expr** out) {
    // Only the earliest recorded builder error is reported.
    if (!a->errors.empty()) return a->errors.front();
    if (root >= a->nodes.size()) return Expr_Error::Invalid_Argument;
    // Covers all nodes, including those the root does not reach, because the typing pass below
    // visits them all as well.
    for (uint32_t i = 0; i < a->nodes.size(); i++)
        if (!node_indices_valid(a, i)) return Expr_Error::Invalid_Argument;

    for (const Expr_Column_Ref_Entry& ref : a->column_refs) {
        // A table is needed only when a column is referenced; a constant expression builds with a
        // null one.
        if (!table) return Expr_Error::Column_Not_Found;
        if (ref.node >= a->nodes.size() || uint64_t(ref.name_offset) + ref.name_length > a->string_pool.size())
            return Expr_Error::Invalid_Argument;
        std::string_view name(reinterpret_cast<const char*>(a->string_pool.data()) + ref.name_offset, ref.name_length);
        int64_t found = -1;
        // The first column with the name wins if several share it. Names are compared with the
        // column's own name, not with the table's column_names.
        for (size_t c = 0; c < table->columns.size(); c++)
            if (table->columns[c].name == name) {
                found = int64_t(c);
                break;
            }
        if (found < 0) return Expr_Error::Column_Not_Found;
        Expr_Node& n = a->nodes[ref.node];
        // From here on the column is known by position alone, and column_refs is not copied into
        // the Expr, so the result is tied to this table's column order.
        n.left = uint32_t(found);
        n.flags |= EXPR_FLAG_COLUMN_RESOLVED;
        n.value_type = scalar_of_column(table->columns[size_t(found)].type);
    }
    for (uint32_t i = 0; i < a->nodes.size(); i++) {
        Expr_Error e = check_and_type(a->nodes, i);
        if (e != Expr_Error::OK) return e;
    }
    // Allocated only after every check has passed, so the error returns above have nothing to
    // release. The caller owns the result and frees it with expr_destroy.
    auto* e = new Expr();
    // Full copies, because the arena is usually destroyed as soon as this returns. Indices and
    // string offsets stay valid since each pool is copied whole.
    e->nodes = a->nodes;
    e->values = a->values;
    e->string_pool = a->string_pool;
    e->list_pool = a->list_pool;
    e->root = root;
    e->result_type = e->nodes[root].value_type;
    *out = e;
    return Expr_Error::OK;
}

Expr_Error expr_build(Expr_Arena* arena, uint32_t root, const Arrow_ZSC_Table* table, Expr** out) {
    *out = nullptr;
    if (!arena) return Expr_Error::Invalid_Argument;
    Expr_Error err = build_inner(arena, root, table, out);
    // Happens after a failed build too, so a retry has to construct its nodes again. An arena
    // other than the calling thread's own is left alone.
    if (arena == t_arena.get()) expr_arena_destroy();
    return err;
}

void expr_destroy(Expr* expr) { delete expr; }
