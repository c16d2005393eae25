// Error codes of the Parquet reader and their texts.
#pragma once

#include <cstdint>

#include "log.h"

enum class Error_Code : int32_t {
    OK = 0,
    OUT_OF_MEMORY = 12,
    INVALID_ARGUMENT = 22,
    IO_ERROR = 5,
    INVALID_FORMAT = 84,
    NOT_IMPLEMENTED = 38,
    DECOMPRESSION_ERROR = 85,
    UNSUPPORTED_CODEC = 86,
    UNSUPPORTED_ENCODING = 87,
    SCHEMA_ERROR = 88,
    TYPE_MISMATCH = 89,
    // Beyond the reader's first eleven codes: reasons a valid file is not
    // read that no other code says.
    ENCRYPTED = 90,
    COLUMN_TOO_LARGE = 91,
};

// Static text for every code; "Unknown error" for OK and unknown values.
const char* parquet_error_string(Error_Code code);

// Diagnostic lines of the reader: a module trace, off unless "parquet" is
// in the log module list. Hot loops test parquet_trace_on() once per call.
#define PARQ_TRACE(...) VX_TRACE("parquet", __VA_ARGS__)
inline bool parquet_trace_on() { return log_module_enabled("parquet"); }

// Upper bound of any single block whose size comes from the file (pages,
// decompressed pages, level and index arrays, per-column buffers).
constexpr int64_t k_parquet_max_block = int64_t(1) << 31;
// Upper bound of the level entries of one data page.
constexpr int64_t k_parquet_max_page_values = int64_t(1) << 26;
// Upper bound of a page's uncompressed size.
constexpr int64_t k_parquet_max_page = int64_t(1) << 28;
