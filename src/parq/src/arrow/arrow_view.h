// Typed reads of single values out of Arrow arrays, without copying. Every
// getter checks the row, the validity bit and the buffer bounds; arrays made
// here are bounded by their registered buffer lengths, foreign arrays by the
// sizes their length and offset imply.
#pragma once

#include <cstdint>
#include <string_view>

#include "arrow_array.h"
#include "grid_interface.h"

// Cells are handed out in the grid model's own cell record; a String cell
// is a view into the array's data, valid until the array is released.

// A table of arrays, one Arrow_Type per column (the type list may be shorter
// than the column list).
struct Arrow_Table {
    Arrow_Array* const* arrays;
    int64_t array_count;
    const Arrow_Type* types;
    int64_t type_count;
    int64_t row_count;
    int64_t column_count;
};

bool array_view_get_bool(const Arrow_Array* array, int64_t row, bool* out);
bool array_view_get_u8(const Arrow_Array* array, int64_t row, uint8_t* out);
bool array_view_get_i8(const Arrow_Array* array, int64_t row, int8_t* out);
bool array_view_get_u16(const Arrow_Array* array, int64_t row, uint16_t* out);
bool array_view_get_i16(const Arrow_Array* array, int64_t row, int16_t* out);
bool array_view_get_u32(const Arrow_Array* array, int64_t row, uint32_t* out);
bool array_view_get_i32(const Arrow_Array* array, int64_t row, int32_t* out);
bool array_view_get_u64(const Arrow_Array* array, int64_t row, uint64_t* out);
bool array_view_get_i64(const Arrow_Array* array, int64_t row, int64_t* out);
// STRING and BINARY: 32-bit offsets in buffer 1, bytes in buffer 2. An empty
// value is a valid value (true with an empty view).
bool array_view_get_string(const Arrow_Array* array, int64_t row, std::string_view* out);

// True for rows out of range and for rows whose validity bit is 0.
bool array_is_null(const Arrow_Array* array, int64_t row);

bool array_dict_string_at_i32(const Arrow_Array* array, int64_t row, std::string_view* out);
bool array_dict_string_at_i64(const Arrow_Array* array, int64_t row, std::string_view* out);
bool array_dict_int64_at_i32(const Arrow_Array* array, int64_t row, int64_t* out);
bool array_dict_int64_at_i64(const Arrow_Array* array, int64_t row, int64_t* out);

// An IEEE half-precision value, exactly, as a float.
float arrow_half_to_float(uint16_t half);

// Little-endian signed 32-bit value at byte position pos, widened.
bool read_offset_i32(const uint8_t* bytes, int64_t size, int64_t pos, int64_t* out);

Grid_Cell_Value arrow_table_get_value(const Arrow_Table* table, int64_t row, int64_t column);
