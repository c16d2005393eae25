// Reading a column into an Arrow array: one row group, or every row group
// joined end to end.
#pragma once

#include <cstdint>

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
