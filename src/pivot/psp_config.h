// Pivot configuration: row pivots (grouping order), aggregates, an optional
// filter and sort. The engine groups by the row pivots only; the rest is
// validated, stored and handed to the callers that fill the cache.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using String_Id = uint32_t;
using Column_Idx = uint16_t;
using Agg_Idx = uint32_t;

inline constexpr String_Id STRING_ID_INVALID = 0xFFFFFFFFu;
inline constexpr String_Id STRING_ID_AGG_ONLY = 0xFFFFFFFEu;  // valid only as an aggregate's column

enum class PSP_Transform : uint8_t {
    None = 0, Year, Quarter, Month, Week, Day, Hour, Minute, Bucket_10, Bucket_100, Bucket_1K, Abs,
};
enum class PSP_Aggregate_Type : uint8_t { Sum = 0, Count, Min, Max, Avg, First, Last, Count_Distinct };
enum class PSP_Sort_Direction : uint8_t { Ascending = 0, Descending = 1 };
enum class Filter_Op : uint8_t { Eq = 0, Ne, Lt, Le, Gt, Ge, In, Like, Is_Null, Is_Not_Null };
enum class Filter_Logic : uint8_t { And = 0, Or = 1 };

enum class PSP_Error : uint8_t {
    None = 0,
    Invalid_Config = 1,
    Invalid_Index = 2,
    Out_Of_Memory = 3,
    Already_Expanded = 4,
    Already_Collapsed = 5,
    Node_Has_No_Children = 6,
    Table_Schema_Mismatch = 7,
    String_Not_Found = 8,
    String_Too_Long = 9,
    Duplicate_Column = 10,
    Invalid_Aggregate = 11,
    Tree_Build_Failed = 12,
    Column_Not_Found = 13,
    Empty_Input = 14,
    Pivot_Failed = 15,
};
const char* psp_error_name(PSP_Error e);

struct Row_Pivot {
    String_Id column = 0;
    PSP_Transform transform = PSP_Transform::None;
};

struct Aggregate_Spec {
    String_Id column = 0;
    PSP_Aggregate_Type agg_type = PSP_Aggregate_Type::Sum;
    String_Id display_name = 0;
};

enum class Filter_Value_Tag : uint8_t { F64, String, Bool, F64_Array, String_Array };

// Arrays are views: a cloned configuration shares them with its source.
struct Filter_Value {
    Filter_Value_Tag tag = Filter_Value_Tag::F64;
    double f64 = 0;
    String_Id string_id = 0;
    bool boolean = false;
    std::span<const double> f64_array;
    std::span<const String_Id> string_array;
};

struct Filter_Condition {
    String_Id column = 0;
    Filter_Op op = Filter_Op::Eq;
    Filter_Value value;
};

struct Filter_Expr {
    std::vector<Filter_Condition> conditions;
    Filter_Logic logic = Filter_Logic::And;
};

enum class Sort_By_Tag : uint8_t { Empty = 0, Column = 1, Aggregate = 2 };
struct Sort_By {
    Sort_By_Tag tag = Sort_By_Tag::Empty;
    uint32_t index = 0;  // a Column_Idx or an Agg_Idx by tag
};

struct Sort_Spec {
    Sort_By by;
    PSP_Sort_Direction direction = PSP_Sort_Direction::Ascending;
};

struct PSP_Config {
    std::array<Row_Pivot, 16> row_pivots{};
    uint8_t row_pivot_count = 0;
    std::array<Aggregate_Spec, 64> aggregates{};
    uint8_t aggregate_count = 0;
    std::optional<Filter_Expr> filter;
    std::optional<Sort_Spec> sort;
};

PSP_Error psp_config_clone(const PSP_Config* config, PSP_Config* out);
void psp_config_clear_filter(PSP_Config* config);
void psp_config_destroy(PSP_Config* config);
bool psp_config_add_row_pivot(PSP_Config* config, String_Id column, PSP_Transform transform);
bool psp_config_add_aggregate(PSP_Config* config, String_Id column, PSP_Aggregate_Type type, String_Id display_name);
// The creation checks, in their order; None when the configuration passes.
PSP_Error psp_config_validate(const PSP_Config* config);
