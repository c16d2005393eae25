// The "parquet" grid model: one Parquet file, every leaf column loaded into
// memory when the model is made, one grid row per file row. Header clicks
// sort (one key with a plain click, up to three with Shift); nulls come
// first ascending and last descending.
#pragma once

#include "arrow_array.h"
#include "grid_interface_registry.h"
#include "grid_sort.h"
#include "parquet_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Columns whose values the grid shows as text made from them.
enum class Parquet_Cell_Text : uint8_t {
    Value,     // the value itself (numbers, strings)
    Interval,  // "Mmo Dd Nns"
    Uuid,      // 8-4-4-4-12
    Hex,       // 0x and hex, cut with an ellipsis
};

struct Parquet_Model {
    Parquet_Reader* reader = nullptr;  // open for the model's whole life
    std::vector<Arrow_Array*> arrays;  // nil for a column that could not be read
    std::vector<Arrow_Type> arrow_types;
    std::vector<Parquet_Cell_Text> cell_texts;
    std::vector<Grid_Column_Type> column_types;
    std::vector<std::string_view> column_names;  // views into the reader's metadata
    // Why the reader refused a column, as the print mode says it ("Feature
    // not implemented: column price, type DECIMAL(12,2) on INT64"); empty
    // for a column that was read.
    std::vector<std::string> refusals;
    int64_t row_count = 0;
    int64_t column_count = 0;  // leaf columns of the schema
    Arrow_Allocator allocator{};
};

struct Parquet_Grid_Context {
    Parquet_Model* model = nullptr;
    Grid_Interface interface;
    Grid_Sort_Keys sort_keys;
    std::vector<int64_t> sorted_indices;  // view row -> data row, row_count entries
    // Working memory of the single-key sort, kept between header clicks.
    std::vector<uint64_t> scratch_keys[2];
    std::vector<uint32_t> scratch_rows[2];
    Grid_Core grid_core;
    Grid_State grid_state;
    Grid_Interaction grid_interaction;
};

// The grid column type an Arrow type is shown as.
Grid_Column_Type parquet_arrow_to_column_type(Arrow_Type type);

// Loads the file; nil when it cannot be opened or parsed, or not a single
// column could be read. Nothing is printed.
Parquet_Model* parquet_model_create(std::string_view path);
void destroy_parquet_model(Parquet_Model* model);

struct Parquet_Grid_Result {
    Grid_Interface* interface = nullptr;
    Parquet_Grid_Context* context = nullptr;
    bool ok = false;
};
Parquet_Grid_Result create_parquet_grid_interface(std::string_view path);
void parquet_interface_destroy(void* userdata);

// What every cell of a column the reader refused shows: not a value, and
// not the empty cell of a null.
inline constexpr std::string_view PARQUET_UNREADABLE_CELL = "(unreadable)";

// The columns the reader refused and why, for the grid's user: "" when
// every column was read, else "Not read: " and each refusal, joined by
// "; ". Also "" for a model that is no Parquet model.
std::string parquet_grid_status(const Grid_Interface* interface);
// The refusals of a Parquet model's columns, in column order (refused
// columns only); empty for any other model.
std::vector<std::string> parquet_grid_refusals(const Grid_Interface* interface);

// The registry factory: reads "path".
Grid_Interface* parquet_grid_factory(const Grid_Model_Params* params);

// Re-sorts `sorted_indices` under the current sort keys.
void parquet_sort_rows(Parquet_Grid_Context* context);

// The model's procedures, exposed for tests.
int64_t parquet_row_count(Grid_Region region, void* userdata);
int64_t parquet_column_count(Grid_Region region, void* userdata);
Grid_Cell_Value parquet_get_cell_value(int64_t row, int64_t column, void* userdata);
bool parquet_map_row(int64_t row, int64_t* data_row, void* userdata);
void parquet_on_header_click(int64_t column, void* userdata);
void parquet_on_header_shift_click(int64_t column, void* userdata);
