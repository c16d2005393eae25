// Value decoders shared by the converters: dictionary pages,
// DELTA_BINARY_PACKED, BYTE_STREAM_SPLIT and unsigned LEB128.
#pragma once

#include <cstdint>

#include "arrow_allocator.h"
#include "parquet_error.h"
#include "parquet_page.h"

struct Dictionary {
    int32_t type;
    int32_t* int32_values;
    int64_t* int64_values;
    int64_t* int96_values;  // nanoseconds since 1970-01-01
    float* float_values;
    double* double_values;
    Byte_String* byte_array_values;  // views into byte_array_data
    uint8_t* byte_array_data;
    int64_t num_values;
    Arrow_Allocator allocator;
};

// Nanoseconds since 1970-01-01 of an INT96 value (nanoseconds of the day,
// then the Julian day); times outside the 64-bit range give its nearest end.
int64_t int96_to_nanos(const uint8_t* value12);

Error_Code dictionary_decode_page(const Page* page, int32_t physical_type, int32_t codec, Arrow_Allocator allocator,
                                  int32_t type_length, Dictionary* out);
void dictionary_free(Dictionary* dictionary);

// Decodes up to n values into out (n values of 4 bytes for INT32, 8 for
// INT64). *decoded is what the data held, *consumed the bytes read.
Error_Code decode_delta_binary_packed(const uint8_t* data, int64_t size, int64_t n, int32_t physical_type, void* out,
                                      int64_t* decoded, int64_t* consumed);

// Whether a DELTA_BINARY_PACKED section starts with the header the encoding
// prescribes: block size, miniblock count and value count each a LEB128 of
// at most 5 bytes, the block a non-zero multiple of 128 values split into
// miniblocks of a multiple of 32 values.
bool delta_header_sound(const uint8_t* data, int64_t size);

bool decode_byte_stream_split_32(const uint8_t* data, int64_t size, int64_t n, uint32_t* out, int64_t out_capacity);
bool decode_byte_stream_split_64(const uint8_t* data, int64_t size, int64_t n, uint64_t* out, int64_t out_capacity);

// Unsigned LEB128 of at most 10 bytes; returns bytes used (0: none valid).
int read_uleb128(const uint8_t* data, int64_t size, uint64_t* value);
