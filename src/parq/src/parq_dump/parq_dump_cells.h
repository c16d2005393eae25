// Text forms of Arrow cells as the dump tool prints them.
#pragma once

#include <cstdint>
#include <string>

#include "arrow_array.h"

// Appends row `row` of `array` (of `type`; `leaf` is the type of the
// innermost values of a list) to out. uuid: 16-byte values are UUIDs.
void dump_cell(const Arrow_Array* array, Arrow_Type type, Arrow_Type leaf, int64_t row, std::string* out,
               bool uuid = false);
