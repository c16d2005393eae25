/*
 * Maps each error code to a fixed English text for messages and traces; the texts are string
 * literals, so callers may keep the pointer and must not free it.
 */
#include "parquet_error.h"

const char* parquet_error_string(Error_Code code) {
    switch (code) {
    case Error_Code::OUT_OF_MEMORY: return "Out of memory";
    case Error_Code::INVALID_ARGUMENT: return "Invalid argument";
    case Error_Code::IO_ERROR: return "I/O error";
    case Error_Code::INVALID_FORMAT: return "Invalid format or corrupt file";
    case Error_Code::NOT_IMPLEMENTED: return "Feature not implemented";
    case Error_Code::DECOMPRESSION_ERROR: return "Decompression failed";
    case Error_Code::UNSUPPORTED_CODEC: return "Compression codec not supported";
    case Error_Code::UNSUPPORTED_ENCODING: return "Encoding not supported";
    case Error_Code::SCHEMA_ERROR: return "Schema validation failed";
    case Error_Code::TYPE_MISMATCH: return "Type conversion error";
    case Error_Code::ENCRYPTED: return "Encrypted files are not read";
    case Error_Code::COLUMN_TOO_LARGE: return "Column exceeds the 2 GiB a column can hold";
    // Because of this default, compilers usually give no warning when a new enum value has no case
    // of its own.
    default: return "Unknown error";
    }
}
