// The RLE/bit-packed hybrid encoding: definition and repetition levels and
// dictionary indices.
#pragma once

#include <cstdint>

// Decodes up to n values of width bit_width into out (room for n); returns
// how many were decoded. Stops early on truncated input; a width above 32
// decodes nothing.
int64_t decode_rle_bit_packed_hybrid(const uint8_t* data, int64_t size, int64_t n, int bit_width, int32_t* out);

// A version-1 level block: a 4-byte little-endian length, then hybrid data.
// *decoded levels, *consumed bytes of the block; false when fewer than n
// levels could be decoded.
bool decode_levels(const uint8_t* data, int64_t size, int64_t n, int bit_width, int32_t* out, int64_t out_capacity,
                   int64_t* decoded, int64_t* consumed);

// Whether hybrid data holds one run of `value` covering n entries or more:
// what decode_rle_bit_packed_hybrid would fill n entries with, told without
// writing them.
bool levels_single_run(const uint8_t* data, int64_t size, int64_t n, int bit_width, int32_t value);

// Number of binary digits of v (0 for 0).
int bit_width_of(int64_t v);

// Unpacks `count` values of width w (<= 64) starting at bit 0 of data; the
// caller guarantees ceil(count * w / 8) readable bytes.
void unpack_bits64(const uint8_t* data, int64_t count, int w, uint64_t* out);
