// The data grid's model interface: a grid model is a record of procedure
// tables plus one userdata pointer that every procedure gets last.
// An empty procedure or table means the model does not offer that facility.
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <span>
#include <string_view>

enum class Grid_Column_Type : int64_t {
    Unknown = 0,
    String = 1,
    Int32 = 2,
    Int64 = 3,
    Float32 = 4,
    Float64 = 5,
    Bool = 6,
    Timestamp = 7,
    Date32 = 8,
};

enum class Grid_Region : int64_t {
    Body = 0,
    Row_Header = 1,
    Column_Header = 2,
    Corner_Header = 3,
};

enum class Grid_Sort_Direction : int64_t {
    None = 0,
    Ascending = 1,
    Descending = 2,
};

struct Grid_Sort_State {
    Grid_Sort_Direction state = Grid_Sort_Direction::None;
    int64_t priority = 0;  // 1 for the primary key, 0 when not sorted
};

struct Grid_Filter_State {
    bool has_filter = false;
    bool is_active = false;
    std::string_view filter_text;
};

// One cell as a grid model hands it out; kind None means no value.
// A string is a view into the model's data, valid while that data lives.
enum class Grid_Cell_Kind : uint8_t {
    None = 0,
    Bool,
    I32,
    I64,
    F32,
    F64,
    String,
    F32_Slice,
    Dropdown,
    // An unsigned 64-bit integer (Parquet UINT64): values above INT64_MAX
    // must not pass through the signed variant, where they turn negative.
    U64,
};

// A dropdown cell: the chosen index into `options`, which the model owns.
struct Grid_Dropdown_Value {
    int64_t selected = 0;
    std::span<const std::string_view> options;
    bool enabled = false;
};

struct Grid_Cell_Value {
    Grid_Cell_Kind kind;
    union {
        bool b;
        int32_t i32;
        int64_t i64;
        uint64_t u64;
        float f32;
        double f64;
    };
    std::string_view str;
    std::span<const float> f32_slice;
    Grid_Dropdown_Value dropdown;
};

// Depth and expansion of a tree row or a column group.
struct Tree_Node_Info {
    int32_t depth = 0;
    bool is_expandable = false;
    bool is_expanded = false;
};

// A cell's custom drawing procedures; the record lives with the cell kinds.
struct Custom_Content;

struct Grid_Core {
    int64_t (*row_count)(Grid_Region region, void* userdata) = nullptr;
    int64_t (*column_count)(Grid_Region region, void* userdata) = nullptr;
    Grid_Cell_Value (*get_cell_value)(int64_t row, int64_t column, void* userdata) = nullptr;
    std::string_view (*get_column_name)(int64_t column, void* userdata) = nullptr;
    Grid_Column_Type (*get_column_type)(int64_t column, void* userdata) = nullptr;
    // Asked only for cells whose style chooses the custom renderer.
    Custom_Content (*get_custom_content)(int64_t row, int64_t column, void* userdata) = nullptr;
};

struct Grid_State {
    Grid_Sort_State (*get_sort_state)(int64_t column, void* userdata) = nullptr;
    Grid_Filter_State (*get_filter_state)(int64_t column, void* userdata) = nullptr;
};

struct Grid_Interaction {
    void (*on_header_click)(int64_t column, void* userdata) = nullptr;
    void (*on_header_shift_click)(int64_t column, void* userdata) = nullptr;
    // `anchor` is the clicked header cell in window coordinates; true when
    // the model handled the click and the grid should redraw.
    bool (*on_filter_click)(int64_t column, void* userdata, VXUI_Rect anchor) = nullptr;
};

struct Grid_Tree {
    Tree_Node_Info (*get_info)(int64_t row, void* userdata) = nullptr;
    void (*toggle_expand)(int64_t row, void* userdata) = nullptr;
};

struct Grid_Column_Tree {
    Tree_Node_Info (*get_info)(int64_t column, void* userdata) = nullptr;
    void (*toggle_expand)(int64_t column, void* userdata) = nullptr;
};

enum class Grid_Aggregate_Kind : uint8_t { None = 0, I64, F64 };

struct Grid_Aggregate_Value {
    Grid_Aggregate_Kind kind = Grid_Aggregate_Kind::None;
    int64_t i64 = 0;
    double f64 = 0;
};

struct Grid_Aggregate {
    Grid_Aggregate_Value (*get_value)(int64_t row, int32_t aggregate_index, void* userdata) = nullptr;
    int64_t (*count)(void* userdata) = nullptr;
};

struct Grid_Interface {
    Grid_Core* core = nullptr;
    Grid_State* state = nullptr;
    Grid_Tree* tree = nullptr;
    Grid_Column_Tree* column_tree = nullptr;
    Grid_Interaction* interaction = nullptr;
    Grid_Aggregate* aggregate = nullptr;
    // Without map_row, view rows are physical rows.
    bool (*map_row)(int64_t view_row, int64_t* physical_row, void* userdata) = nullptr;
    void (*on_changed)(void* userdata) = nullptr;
    void (*destroy)(void* userdata) = nullptr;
    void* userdata = nullptr;
};
