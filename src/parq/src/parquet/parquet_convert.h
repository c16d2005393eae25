// The column converters. Each fills the array the driver made (length set to
// the row group's rows) from the chunk's pages and sets null_count; none
// releases the array or destroys the reader.
#pragma once

#include <cstdint>

#include "arrow_array.h"
#include "parquet_error.h"
#include "parquet_metadata.h"
#include "parquet_convert_page.h"
#include "parquet_page.h"
#include "parquet_schema.h"

struct Convert_Input {
    Column_Reader* reader;
    Arrow_Array* array;
    int32_t codec;
    const Column_Chunk* chunk;
    const Schema_Element* schema;
    int64_t schema_count;
    const Schema_Path* path;  // the chunk's schema elements, root first
    Arrow_Allocator allocator;  // scratch that dies with the call
    Arrow_Allocator arrays;     // arrays handed to the caller
    // A flat converter given rows >= 0 fills rows first_row .. first_row +
    // rows - 1 of an array whose buffers flat_column_prepare made for every
    // row group, adding to its null_count; otherwise it sizes the array for
    // the chunk alone.
    int64_t first_row = 0;
    int64_t rows = -1;
    // Scratch kept from one row group to the next by a caller reading them
    // all, so its blocks are not mapped and faulted in again for each; null:
    // the converter keeps its own for the call.
    Page_Scratch* scratch = nullptr;
};

Error_Code convert_boolean_column(const Convert_Input& in);
Error_Code convert_int32_column(const Convert_Input& in);
Error_Code convert_int64_column(const Convert_Input& in);
Error_Code convert_float_column(const Convert_Input& in);
Error_Code convert_double_column(const Convert_Input& in);
Error_Code convert_int96_timestamp_column(const Convert_Input& in);
Error_Code convert_interval_column(const Convert_Input& in);
// FLOAT16 values (2-byte fixed-length) widened to 32-bit floats.
Error_Code convert_half_float_column(const Convert_Input& in);
// Columns of the null type: every row null, whatever the pages hold.
Error_Code convert_null_column(const Convert_Input& in);
Error_Code convert_string_column(const Convert_Input& in);
Error_Code convert_fixed_len_byte_array_column(const Convert_Input& in, int32_t type_length);
// Lists of any depth; leaf_type is the Arrow type of the innermost list's
// elements.
Error_Code convert_list_column(const Convert_Input& in, Arrow_Type leaf_type);

// Whether columns of this type are read by the flat converters above, and so
// can be decoded row group after row group into one array; a column plan
// accepts exactly these leaf types.
bool flat_column_supported(Arrow_Type type);
// Gives an array of `length` rows the buffers of a flat column of this type,
// once, at their final size; the validity bitmap starts all clear and each
// row group's conversion marks its own rows. data_hint is the expected
// string bytes (a hint only).
Error_Code flat_column_prepare(Arrow_Array* array, Arrow_Type type, int32_t physical, int32_t type_length,
                               int64_t data_hint);
