// Reading a column into an Arrow array: one row group, or every row group
// joined end to end.
#pragma once

#include <cstdint>
#include <string>

#include "arrow_array.h"
#include "parquet_error.h"
#include "parquet_reader.h"

// One column chunk of one row group. On OK *out is a new array owned by the
// caller (array_free); otherwise it is null.
Error_Code parquet_column_to_arrow(Parquet_Reader* reader, int64_t row_group, int64_t column, Arrow_Allocator allocator,
                                   Arrow_Array** out);

// The column over every row group, with its Arrow type. A file of no rows
// and no row group gives an array of length 0.
Error_Code parquet_column_to_arrow_all_row_groups(Parquet_Reader* reader, int64_t column, Arrow_Allocator allocator,
                                                  Arrow_Array** out, Arrow_Type* type);

// The Arrow type a column is read as, from its first row group's chunk (from
// the schema alone in a file of no rows and no row group).
Error_Code parquet_column_arrow_type(Parquet_Reader* reader, int64_t column, Arrow_Type* type);

// The Arrow type of the innermost values of a list column (of the column
// itself when it is not a list).
Error_Code parquet_column_leaf_arrow_type(Parquet_Reader* reader, int64_t column, Arrow_Type* type);

// A column read over every row group, or the reason it was not: what a
// reader showing a file needs of each column, the refused ones among them.
struct Parquet_Column_Read {
    Arrow_Array* array = nullptr;  // the caller's (array_free); null when the column was not read
    Arrow_Type type = Arrow_Type::UNINITIALIZED;
    Error_Code error = Error_Code::OK;
    // Empty when read; else the error's text, the column's name and what
    // was refused in it: "Encoding not supported: column s,
    // DELTA_LENGTH_BYTE_ARRAY in a V1 data page (UTF8 on BYTE_ARRAY)".
    std::string refusal;
};

Parquet_Column_Read parquet_read_column(Parquet_Reader* reader, int64_t column, Arrow_Allocator allocator);
