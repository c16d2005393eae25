// Page decompression: UNCOMPRESSED (a copy), SNAPPY (raw format, our own
// decoder) and GZIP (members inflated by zlib). Other codecs are refused.
#pragma once

#include <cstdint>

#include "arrow_allocator.h"
#include "parquet_error.h"
#include "thrift_compact.h"

// A new block on the allocator with the page's uncompressed bytes. expected
// is the header's uncompressed_page_size; it bounds the output and must not
// pass the page-size ceiling.
Error_Code decompress_page(const uint8_t* src, int64_t src_len, int32_t expected, int32_t codec,
                           Arrow_Allocator allocator, Byte_String* out);

// A growable scratch block that converters reuse from page to page.
struct Scratch {
    uint8_t* data;
    int64_t capacity;
    Arrow_Allocator allocator;
};
bool scratch_reserve(Scratch* scratch, int64_t size);
void scratch_free(Scratch* scratch);

// The same as decompress_page, into the scratch block; *out_len is the
// number of bytes produced.
Error_Code decompress_into(const uint8_t* src, int64_t src_len, int32_t expected, int32_t codec, Scratch* dst,
                           int64_t* out_len);

// The same into memory the caller holds, of at least `expected` bytes.
Error_Code decompress_to(const uint8_t* src, int64_t src_len, int32_t expected, int32_t codec, uint8_t* dst,
                         int64_t* out_len);

// The first n bytes a raw Snappy stream inflates to, when its first element
// is a literal that holds them; false otherwise (nothing is decoded).
bool snappy_peek_prefix(const uint8_t* src, int64_t src_len, uint8_t* out, int64_t n);

// Raw Snappy into dst (capacity dst_cap); *out_len bytes produced.
Error_Code snappy_decompress(const uint8_t* src, int64_t src_len, uint8_t* dst, int64_t dst_cap, int64_t* out_len);
// gzip members into dst until expected bytes; anything else than exactly
// expected bytes is DECOMPRESSION_ERROR.
Error_Code gzip_decompress(const uint8_t* src, int64_t src_len, uint8_t* dst, int64_t expected, int64_t* out_len);
