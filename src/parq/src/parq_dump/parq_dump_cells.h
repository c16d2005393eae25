// Text forms of Arrow cells as the dump tool prints them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "arrow_array.h"

// Appends row `row` of `array` (of `type`; `leaf` is the type of the
// innermost values of a list) to out. uuid: 16-byte values are UUIDs.
void dump_cell(const Arrow_Array* array, Arrow_Type type, Arrow_Type leaf, int64_t row, std::string* out,
               bool uuid = false);

// Appends text with backslashes, tabs and line feeds escaped (\\, \t, \n),
// as string cells and column names are printed: a line holds one row and
// a tab parts its cells.
void dump_escaped(std::string_view s, std::string* out);
