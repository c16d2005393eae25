// Row-condition expressions: flat node trees over a column table. Callers
// build nodes through the per-thread arena, expr_build resolves and types
// them into a self-contained Expr, and the evaluator reads it.
#pragma once

#include "arrow_zsc.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// These numbers differ from the kind codes of expr_literal: there 6 is date32 and 7 is timestamp,
// here 6 is Timestamp and 7 is Date32. A cast from one to the other would swap the two.
enum class Expr_Scalar_Type : uint8_t {
    Bool = 0,
    Int32 = 1,
    Int64 = 2,
    Float32 = 3,
    Float64 = 4,
    String = 5,
    Timestamp = 6,
    Date32 = 7,
    Null = 8,
};

// Each value is a separate bit, so flags combine with "or" in Expr_Node::flags: nullable plus
// resolved column is 1 + 4 = 5.
enum Expr_Node_Flag : uint8_t {
    EXPR_FLAG_NULLABLE = 1u << 0,
    EXPR_FLAG_CONSTANT = 1u << 1,
    EXPR_FLAG_COLUMN_RESOLVED = 1u << 2,
};

// Not interchangeable with Expr_Scalar_Type: Literal_Int32 is 2 while Int32 is 1. Dates and
// timestamps have no literal kind of their own, so the kind alone does not give a literal's type.
enum class Expr_Node_Kind : uint8_t {
    Column_Ref = 0,
    Literal_Bool = 1,
    Literal_Int32 = 2,
    Literal_Int64 = 3,
    Literal_Float32 = 4,
    Literal_Float64 = 5,
    Literal_String = 6,
    Literal_Null = 7,
    Cmp_Eq = 8,
    Cmp_Ne = 9,
    Cmp_Lt = 10,
    Cmp_Le = 11,
    Cmp_Gt = 12,
    Cmp_Ge = 13,
    Logic_And = 14,
    Logic_Or = 15,
    Logic_Not = 16,
    Arith_Add = 17,
    Arith_Sub = 18,
    Arith_Mul = 19,
    Arith_Div = 20,
    Arith_Neg = 21,
    Arith_Abs = 22,
    Is_Null = 23,
    Is_Not_Null = 24,
    In_List = 25,
    Between = 26,
    Like = 27,
    Starts_With = 28,
    Ends_With = 29,
    Contains = 30,
    Case_When = 31,
    Coalesce = 32,
};

// Nodes refer to others by index rather than by pointer, so a tree survives its vector growing or
// being copied. Index 0 is a valid position and also the default, so a zero here cannot be read as
// "no operand"; the kind has to decide which fields count.
struct Expr_Node {
    Expr_Node_Kind kind = Expr_Node_Kind::Literal_Null;
    Expr_Scalar_Type value_type = Expr_Scalar_Type::Bool;
    uint8_t flags = 0;
    uint8_t _pad = 0;
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t extra = 0;
};
static_assert(sizeof(Expr_Node) == 16);

// An offset stays right when the byte pool reallocates, which a pointer would not. The length is
// needed because nothing here promises a terminator.
struct Expr_String_Ref {
    uint32_t offset;
    uint32_t length;
};

// The union carries no tag: whoever reads a slot must already know from elsewhere which member was
// written. The initializer on `bits` clears all eight bytes of a default slot.
union Expr_Value {
    uint64_t bits = 0;
    bool bool_val;
    int32_t i32_val;
    int64_t i64_val;
    float f32_val;
    double f64_val;
    Expr_String_Ref string_ref;
    int64_t timestamp;
    int32_t date32;
};
static_assert(sizeof(Expr_Value) == 8);

enum class Expr_Error : int64_t {
    OK = 0,
    Invalid_Argument = 1,
    Type_Mismatch = 2,
    Column_Not_Found = 3,
    Division_By_Zero = 4,
    Out_Of_Memory = 5,
    Expression_Too_Complex = 6,
    Expression_Too_Deep = 7,
    Invalid_Operation = 8,
    String_Too_Long = 9,
    List_Too_Large = 10,
    Compilation_Failed = 11,
    Evaluation_Failed = 12,
};
const char* expr_error_name(Expr_Error e);

// Holds its own pools, so it outlives the arena that expr_build destroys. Unlike the arena it
// keeps no list of column names, since resolving happens before it is handed out.
struct Expr {
    std::vector<Expr_Node> nodes;
    std::vector<Expr_Value> values;
    std::vector<uint8_t> string_pool;
    std::vector<Expr_Value> list_pool;
    uint32_t root = 0;
    Expr_Scalar_Type result_type = Expr_Scalar_Type::Null;
    void* program = nullptr;  // compiled register form: declared, never built
};

struct Expr_Column_Ref_Entry {
    uint32_t node;
    uint32_t name_offset;
    uint32_t name_length;
};

// The builders return only a handle and no error code; `errors` has room for several failures from
// one tree.
struct Expr_Arena {
    std::vector<Expr_Node> nodes;
    std::vector<Expr_Value> values;
    std::vector<uint8_t> string_pool;
    std::vector<Expr_Value> list_pool;
    std::vector<Expr_Column_Ref_Entry> column_refs;
    std::vector<Expr_Error> errors;
};

// Borrows the arena without owning it. expr_build destroys the arena on failure too, so no handle
// into it may be used after that call.
struct Expr_Handle {
    Expr_Arena* arena = nullptr;
    uint32_t node = 0;
};

// The literal holder: which field is read depends on the kind code.
struct Expr_Literal_Value {
    bool bool_val = false;
    int32_t i32_val = 0;
    int64_t i64_val = 0;
    float f32_val = 0;
    double f64_val = 0;
    std::string_view string_val;
};

// Arena (one per thread)
Expr_Arena* expr_arena_create();
void expr_arena_destroy();
uint32_t expr_arena_add_node(Expr_Arena* arena, const Expr_Node& node);
uint32_t expr_arena_add_value(Expr_Arena* arena, Expr_Value value);
void expr_arena_add_string(Expr_Arena* arena, std::string_view bytes);

// Builders
Expr_Handle expr_col(std::string_view name);
// kind: 0 bool, 1 i32, 2 i64, 3 f32, 4 f64, 5 string, 6 date32, 7 timestamp; else null.
Expr_Handle expr_literal(const Expr_Literal_Value& value, int kind);
// Operands are linked by index within one arena, so both handles must come from the same one.
Expr_Handle make_comparison(Expr_Node_Kind kind, Expr_Handle left, Expr_Handle right);
Expr_Handle expr_in_string(Expr_Handle operand, std::span<const std::string_view> strings);
Expr_Handle expr_in_i32(Expr_Handle operand, std::span<const int32_t> values);
Expr_Handle expr_in_i64(Expr_Handle operand, std::span<const int64_t> values);
Expr_Handle expr_in_f32(Expr_Handle operand, std::span<const float> values);
Expr_Handle expr_in_f64(Expr_Handle operand, std::span<const double> values);
Expr_Handle expr_contains(Expr_Handle operand, std::string_view pattern);
Expr_Handle expr_and_all(std::span<const Expr_Handle> handles);
Expr_Handle expr_or_all(std::span<const Expr_Handle> handles);
Expr_Handle expr_combine(std::span<const Expr_Handle> handles, int mode);

// Resolves, checks and copies the arena's nodes; destroys the arena always.
Expr_Error expr_build(Expr_Arena* arena, uint32_t root, const Arrow_ZSC_Table* table, Expr** out);
// Counterpart of expr_build, which hands the result out as a raw pointer for the caller to
// release.
void expr_destroy(Expr* expr);
