// In-memory column tables and zero-sided contexts: a context maps visible
// positions to physical rows through a selection and an ordering, each kept
// in the cheapest form that describes it exactly, and never copies cells.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class Arrow_ZSC_Column_Type : uint8_t {
    Int32 = 0,
    Int64 = 1,
    Float32 = 2,
    Float64 = 3,
    String = 4,
    Timestamp = 5,
    Date32 = 6,
    Bool = 7,
};

// Cell storage per row: Int32/Date32 int32_t, Int64/Timestamp int64_t,
// Float32 float, Float64 double, String std::string_view, Bool int32_t
// (non-zero is true).
struct Arrow_ZSC_Column {
    std::string_view name;
    Arrow_ZSC_Column_Type type = Arrow_ZSC_Column_Type::Int32;
    void* data = nullptr;
    int64_t length = 0;
    bool nullable = false;
    // Bit r%64 of word r/64 set = row r has a value. Empty = no nulls; a row
    // whose word lies beyond the bitmap is null.
    std::span<uint64_t> nulls;
};

// Columns and their buffers belong to whoever built the table.
struct Arrow_ZSC_Table {
    std::span<Arrow_ZSC_Column> columns;
    std::span<std::string_view> column_names;  // optional display names
    int64_t row_count = 0;
    int32_t interface_ref_count = 0;
};

enum class Arrow_Selection_Mode : uint8_t { All = 0, None = 1, Range = 2, Sparse_Array = 3, Dense_Bitmap = 4 };
enum class Arrow_Ordering_Mode : uint8_t { Identity = 0, Reversed = 1, Constant_Delta = 2, Raw = 3 };

enum class Arrow_ZSC_Error : int64_t {
    OK = 0,
    Invalid_Table = 1,
    Out_Of_Memory = 2,
    Index_Out_Of_Bounds = 3,
    Column_Not_Found = 4,
    Invalid_Argument = 5,
};
const char* arrow_zsc_error_name(Arrow_ZSC_Error e);

inline constexpr uint16_t COLUMN_ID_INVALID = 0xFFFF;
inline constexpr size_t COLUMN_REGISTRY_MAX = 65535;

// Names are not copied: they point at the table's names, which outlive it.
struct Column_Registry {
    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, uint16_t> lookup;
    bool overflow_warned = false;
};

void column_registry_init(Column_Registry* registry);
void column_registry_destroy(Column_Registry* registry);
uint16_t column_registry_intern(Column_Registry* registry, std::string_view name);

enum class Sort_Direction : uint8_t { Ascending = 0, Descending = 1, Ascending_Abs = 2, Descending_Abs = 3 };

struct Sort_Criterion {
    std::string column_name;  // owned: stored criteria outlive the caller's list
    uint16_t column_id = 0;
    int32_t column_index = -1;
    Sort_Direction direction = Sort_Direction::Ascending;
    bool nulls_first = false;
};

struct Arrow_Zero_Sided_Context {
    Arrow_ZSC_Table* table = nullptr;
    int64_t row_count = 0;
    Arrow_Selection_Mode selection_mode = Arrow_Selection_Mode::All;
    int64_t selection_range_start = 0;
    int64_t selection_range_end = 0;
    std::vector<int64_t> selection_sparse;
    std::vector<uint64_t> selection_bitmap;
    int64_t selected_count = 0;
    Arrow_Ordering_Mode ordering_mode = Arrow_Ordering_Mode::Identity;
    int64_t ordering_base = 0;
    int64_t ordering_delta = 1;
    std::vector<int64_t> ordering;
    std::vector<Sort_Criterion> sort_criteria;
    bool ordering_invalid = false;
    Column_Registry column_registry;
};

// Table-side bookkeeping of registered contexts.
void arrow_zsc_table_register_interface(Arrow_ZSC_Table* table);
void arrow_zsc_table_unregister_interface(Arrow_ZSC_Table* table);

Arrow_ZSC_Error arrow_zsc_init(Arrow_ZSC_Table* table, Arrow_Zero_Sided_Context** out);
void arrow_zsc_destroy(Arrow_Zero_Sided_Context* ctx);

bool arrow_zsc_physical_row(Arrow_Zero_Sided_Context* ctx, int64_t visible_index, int64_t* physical_row);
void arrow_zsc_set_selected(Arrow_Zero_Sided_Context* ctx, int64_t physical_row, bool selected);
void arrow_zsc_select_all(Arrow_Zero_Sided_Context* ctx);
void arrow_zsc_select_none(Arrow_Zero_Sided_Context* ctx);
std::vector<int64_t> arrow_zsc_collect_physical_rows(Arrow_Zero_Sided_Context* ctx, int64_t first_visible);
void arrow_zsc_invalidate_ordering(Arrow_Zero_Sided_Context* ctx);

// Selection form changes (exposed for the filter code and tests).
Arrow_ZSC_Error arrow_zsc_selection_ensure_dense(Arrow_Zero_Sided_Context* ctx);
void arrow_zsc_selection_try_compact(Arrow_Zero_Sided_Context* ctx);

// Validity helper shared by the readers of a column.
inline bool arrow_zsc_column_is_valid(const Arrow_ZSC_Column& col, int64_t row) {
    if (col.nulls.empty()) return true;
    if (row < 0) return false;
    uint64_t word = uint64_t(row) / 64;
    if (word >= col.nulls.size()) return false;
    return (col.nulls[word] >> (uint64_t(row) % 64)) & 1u;
}
