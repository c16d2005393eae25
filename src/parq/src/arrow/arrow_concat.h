// Joining arrays of one column (one Arrow_Type and layout) end to end.
#pragma once

#include <cstdint>

#include "arrow_array.h"

enum class Arrow_Concat_Error : uint8_t {
    OK = 0,
    No_Input,        // an empty input sequence
    Out_Of_Memory,   // a result block could not be had
    Bad_Input,       // an input whose buffers do not match its length or layout
    Too_Large,       // 32-bit string or list offsets would pass 2^31 - 1
};

// Joins count arrays of the given type into a new array of total rows on the
// allocator; the inputs stay the caller's. Handles every layout this
// subsystem produces: fixed-width values, BOOL bitmaps, STRING/BINARY with
// 32-bit offsets (rebased), FIXED_SIZE_BINARY and LIST (offsets rebased,
// children joined). Out is null unless the result is OK.
Arrow_Concat_Error concatenate_arrays(Arrow_Array* const* arrays, int64_t count, int64_t total, Arrow_Type type,
                                     Arrow_Allocator allocator, Arrow_Array** out);
