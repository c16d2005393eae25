/*
 * Decodes value bytes into typed arrays: whole dictionary pages, delta-packed integers,
 * byte-stream-split words and 12-byte timestamps. dictionary_decode_page inflates a page if
 * needed, checks its count against the bytes present, and copies the values into arrays the
 * Dictionary owns until dictionary_free. The other decoders write to memory the caller provides
 * and keep no state between calls. read_uleb128 underlies both delta functions, and its 0 return
 * is how they notice a truncated header.
 */
#include "parquet_decode.h"

#include <cstring>
#include <vector>

#include "parquet_decompress.h"
#include "parquet_levels.h"

// Reads 12 bytes at any alignment: 8 of nanoseconds within the day, then a 4-byte day number. Day
// 2440588 maps to zero, so day 2440589 with 5 nanoseconds gives 86400000000005. The sum is done in
// 128 bits because a 32-bit day count times 86400000000000 can exceed 64.
int64_t int96_to_nanos(const uint8_t* v) {
    int64_t nanos;
    int32_t day;
    std::memcpy(&nanos, v, 8);
    std::memcpy(&day, v + 8, 4);
    // Far dates (day 1 of year 1 and the last of 9999 are common fillers)
    // lie outside what 64 bits of nanoseconds hold: they stop at its ends
    // rather than wrap into another date.
    __int128 total = __int128(int64_t(day) - 2440588) * 86400000000000 + nanos;
    if (total > INT64_MAX) return INT64_MAX;
    if (total < INT64_MIN) return INT64_MIN;
    return int64_t(total);
}

// Checks geometry only, and more strictly than decode_delta_binary_packed: the block must be a
// multiple of 128 and each miniblock a multiple of 32 values. 128 over 4 miniblocks gives 32 and
// passes; 128 over 8 gives 16 and fails. The third field, the value count, need only be readable.
bool delta_header_sound(const uint8_t* data, int64_t size) {
    uint64_t header[3];
    int64_t pos = 0;
    for (uint64_t& field : header) {
        int used = read_uleb128(data + pos, size - pos, &field);
        // Five bytes carry 35 bits, enough for any 32-bit field; a longer encoding is refused.
        if (used == 0 || used > 5) return false;
        pos += used;
    }
    const uint64_t block = header[0], miniblocks = header[1];
    return block != 0 && block % 128 == 0 && miniblocks != 0 && block % miniblocks == 0 &&
           (block / miniblocks) % 32 == 0;
}

// Returns the bytes used, or 0 when the input ends early or runs past ten bytes, in which case
// *value is 0. Each byte adds 7 bits, lowest first: AC 02 gives 44 + 2 * 128 = 300 and returns 2.
int read_uleb128(const uint8_t* data, int64_t size, uint64_t* value) {
    *value = 0;
    uint64_t v = 0;
    for (int i = 0; i < 10; i++) {
        if (i >= size) return 0;
        uint8_t byte = data[i];
        // Nine bytes fill 63 bits, so the tenth supplies only the top one. Its other payload bits
        // are dropped, and a continuation bit here is an error.
        if (i == 9) {
            if (byte & 0x80) return 0;
            v |= uint64_t(byte & 1) << 63;
            *value = v;
            return 10;
        }
        v |= uint64_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) {
            *value = v;
            return i + 1;
        }
    }
    return 0;
}

// The reset clears the allocator and type along with the pointers, so whoever goes on using the
// Dictionary must set them again, as finish does in dictionary_decode_page. Strings in
// byte_array_values point into byte_array_data and die with it.
void dictionary_free(Dictionary* d) {
    Arrow_Allocator a = d->allocator;
    arrow_free(a, d->int32_values);
    arrow_free(a, d->int64_values);
    arrow_free(a, d->int96_values);
    arrow_free(a, d->float_values);
    arrow_free(a, d->double_values);
    arrow_free(a, d->byte_array_values);
    arrow_free(a, d->byte_array_data);
    *d = Dictionary{};
}

Error_Code dictionary_decode_page(const Page* page, int32_t physical_type, int32_t codec, Arrow_Allocator allocator,
                                  int32_t type_length, Dictionary* out) {
    *out = Dictionary{};
    out->type = physical_type;
    out->allocator = allocator;
    if (!page->header.has_dictionary_page_header) return Error_Code::INVALID_FORMAT;
    int64_t n = page->header.dictionary_page_header.num_values;
    if (n < 0) return Error_Code::INVALID_FORMAT;

    // Holds the inflated page only while decoding: the output arrays are copies, so finish can
    // release it on success as well as on failure.
    Scratch plain{nullptr, 0, allocator};
    const uint8_t* bytes = page->data.data;
    int64_t size = page->data.size;
    if (codec != UNCOMPRESSED) {
        int64_t length = 0;
        Error_Code error =
            decompress_into(page->data.data, page->data.size, page->header.uncompressed_page_size, codec, &plain, &length);
        if (error != Error_Code::OK) {
            scratch_free(&plain);
            // Nothing has been allocated in out yet, so this path can skip finish. The count is
            // still reported, as on later failures.
            out->num_values = n;
            return error;
        }
        bytes = plain.data;
        size = length;
    }
    // Common exit once the bytes are ready. On error it frees whatever arrays were allocated, then
    // restores the type and allocator that dictionary_free cleared.
    auto finish = [&](Error_Code code) {
        scratch_free(&plain);
        if (code != Error_Code::OK) {
            dictionary_free(out);
            out->type = physical_type;
            out->allocator = allocator;
        }
        out->num_values = n;
        return code;
    };
    // For types whose stored form matches memory on a little-endian machine. The division bounds n
    // before n * width is computed, so a large count can neither overflow nor read past the page.
    auto take = [&](int64_t width, void** dst) {
        if (n > size / width) return Error_Code::INVALID_FORMAT;
        *dst = arrow_alloc(allocator, n * width);
        if (!*dst) return Error_Code::OUT_OF_MEMORY;
        if (n > 0) std::memcpy(*dst, bytes, size_t(n * width));
        return Error_Code::OK;
    };
    switch (physical_type) {
    case BOOLEAN:
        PARQ_TRACE("BOOLEAN dictionary not yet implemented");
        return finish(Error_Code::NOT_IMPLEMENTED);
    case INT32: return finish(take(4, reinterpret_cast<void**>(&out->int32_values)));
    case FLOAT: return finish(take(4, reinterpret_cast<void**>(&out->float_values)));
    case INT64: return finish(take(8, reinterpret_cast<void**>(&out->int64_values)));
    case DOUBLE: return finish(take(8, reinterpret_cast<void**>(&out->double_values)));
    // Cannot use take, because each value shrinks from 12 stored bytes to 8 in memory.
    case INT96: {
        if (n > size / 12) return finish(Error_Code::INVALID_FORMAT);
        out->int96_values = static_cast<int64_t*>(arrow_alloc(allocator, n * 8));
        if (!out->int96_values) return finish(Error_Code::OUT_OF_MEMORY);
        for (int64_t i = 0; i < n; i++) out->int96_values[i] = int96_to_nanos(bytes + i * 12);
        return finish(Error_Code::OK);
    }
    case BYTE_ARRAY: {
        // Every value needs at least its 4-byte length.
        if (n > size / 4) return finish(Error_Code::INVALID_FORMAT);
        int64_t pos = 0;
        // First pass: walks the lengths without storing anything, so that every string is known to
        // fit and pos ends as the exact size to copy. The second pass can then skip the bounds
        // checks.
        for (int64_t i = 0; i < n; i++) {
            if (size - pos < 4) return finish(Error_Code::INVALID_FORMAT);
            uint32_t m;
            std::memcpy(&m, bytes + pos, 4);
            pos += 4;
            if (int64_t(m) > size - pos) return finish(Error_Code::INVALID_FORMAT);
            pos += m;
        }
        out->byte_array_values = static_cast<Byte_String*>(arrow_alloc(allocator, n * int64_t(sizeof(Byte_String))));
        out->byte_array_data = static_cast<uint8_t*>(arrow_alloc(allocator, pos > 0 ? pos : 1));
        // Tested after both requests; finish frees whichever one succeeded.
        if (!out->byte_array_values || !out->byte_array_data) return finish(Error_Code::OUT_OF_MEMORY);
        std::memcpy(out->byte_array_data, bytes, size_t(pos));
        pos = 0;
        // The copy keeps the length prefixes, and each string points just past its own. For "ab"
        // and "c" the data is 11 bytes, with strings at offsets 4 and 10.
        for (int64_t i = 0; i < n; i++) {
            uint32_t m;
            std::memcpy(&m, bytes + pos, 4);
            out->byte_array_values[i] = Byte_String{out->byte_array_data + pos + 4, int64_t(m)};
            pos += 4 + m;
        }
        return finish(Error_Code::OK);
    }
    case FIXED_LEN_BYTE_ARRAY: {
        // Must come before the division below, which a zero length would break.
        if (type_length < 1) {
            PARQ_TRACE("Invalid type_length for FIXED_LEN_BYTE_ARRAY: %d", type_length);
            return finish(Error_Code::INVALID_ARGUMENT);
        }
        if (n > size / type_length) return finish(Error_Code::INVALID_FORMAT);
        int64_t total = n * type_length;
        out->byte_array_values = static_cast<Byte_String*>(arrow_alloc(allocator, n * int64_t(sizeof(Byte_String))));
        out->byte_array_data = static_cast<uint8_t*>(arrow_alloc(allocator, total > 0 ? total : 1));
        if (!out->byte_array_values || !out->byte_array_data) return finish(Error_Code::OUT_OF_MEMORY);
        if (total > 0) std::memcpy(out->byte_array_data, bytes, size_t(total));
        for (int64_t i = 0; i < n; i++)
            out->byte_array_values[i] = Byte_String{out->byte_array_data + i * type_length, type_length};
        return finish(Error_Code::OK);
    }
    default: return finish(Error_Code::OK);
    }
}

// Writes at most n values. Input that ends early returns OK with *decoded below n, so callers must
// compare the two; malformed geometry or widths return INVALID_FORMAT with *decoded left at 0,
// though part of out may already be written.
Error_Code decode_delta_binary_packed(const uint8_t* data, int64_t size, int64_t n, int32_t physical_type, void* out,
                                      int64_t* decoded, int64_t* consumed) {
    *decoded = 0;
    *consumed = 0;
    if (size <= 0 || n < 1) return Error_Code::INVALID_FORMAT;
    int64_t pos = 0;
    uint64_t block_size, miniblocks, total, first_raw;
    int used;
    if (!(used = read_uleb128(data + pos, size - pos, &block_size))) return Error_Code::INVALID_FORMAT;
    pos += used;
    if (!(used = read_uleb128(data + pos, size - pos, &miniblocks))) return Error_Code::INVALID_FORMAT;
    pos += used;
    if (!(used = read_uleb128(data + pos, size - pos, &total))) return Error_Code::INVALID_FORMAT;
    pos += used;
    if (!(used = read_uleb128(data + pos, size - pos, &first_raw))) return Error_Code::INVALID_FORMAT;
    pos += used;
    // Absurd geometry is malformed: a block is at most a few thousand values.
    if (block_size == 0 || miniblocks == 0 || block_size % miniblocks != 0) return Error_Code::INVALID_FORMAT;
    // Bounds the two vectors allocated further down, whose sizes come from the input.
    if (block_size > (1u << 20) || miniblocks > 1024) return Error_Code::INVALID_FORMAT;
    const int64_t per_mini = int64_t(block_size / miniblocks);
    int64_t want = int64_t(total) < n ? int64_t(total) : n;
    // Such a total would turn negative in the cast above and look like an empty stream, so n alone
    // sets the limit.
    if (total > uint64_t(INT64_MAX)) want = n;
    if (want <= 0) {
        *consumed = pos;
        return Error_Code::OK;
    }
    const bool wide = physical_type == INT64;
    auto* out32 = static_cast<int32_t*>(out);
    auto* out64 = static_cast<int64_t*>(out);
    auto store = [&](int64_t i, uint64_t v) {
        // Arithmetic is done in uint64_t, where wrapping is defined; INT32 keeps the low 32 bits,
        // which gives the same result as wrapping at 32.
        if (wide) out64[i] = int64_t(v);
        else if (physical_type == INT32) out32[i] = int32_t(uint32_t(v));
    };
    // Undoes zigzag coding: raw 4 becomes 2, and raw 3 becomes 1 ^ all ones = -2.
    uint64_t value = (first_raw >> 1) ^ (~(first_raw & 1) + 1);
    store(0, value);
    // The first value sits in the header, so the blocks hold only the differences for the rest.
    int64_t done = 1;
    std::vector<uint64_t> deltas(static_cast<size_t>(per_mini));
    std::vector<uint8_t> widths(static_cast<size_t>(miniblocks));
    while (done < want && pos < size) {
        uint64_t min_raw;
        if (!(used = read_uleb128(data + pos, size - pos, &min_raw))) break;
        pos += used;
        uint64_t min_delta = (min_raw >> 1) ^ (~(min_raw & 1) + 1);
        if (int64_t(miniblocks) > size - pos) return Error_Code::INVALID_FORMAT;
        std::memcpy(widths.data(), data + pos, size_t(miniblocks));
        pos += int64_t(miniblocks);
        // Stops as soon as enough values are out, so widths of unused trailing miniblocks are not
        // checked.
        for (uint64_t m = 0; m < miniblocks && done < want; m++) {
            int w = widths[m];
            if (w > 64) return Error_Code::INVALID_FORMAT;
            int64_t k = per_mini < want - done ? per_mini : want - done;
            // Zero width stores no bytes: each step is exactly min_delta.
            if (w == 0) {
                for (int64_t i = 0; i < k; i++) {
                    value += min_delta;
                    store(done++, value);
                }
                continue;
            }
            // A miniblock is stored at full length even when only part of it is wanted. At width 3
            // with 32 values it takes 12 bytes though just 5 may be read, and pos must skip them
            // all.
            int64_t bytes = (int64_t(w) * per_mini + 7) / 8;
            if (bytes > size - pos) {
                *decoded = done;
                *consumed = pos;
                return Error_Code::OK;
            }
            unpack_bits64(data + pos, k, w, deltas.data());
            for (int64_t i = 0; i < k; i++) {
                value += min_delta + deltas[size_t(i)];
                store(done++, value);
            }
            pos += bytes;
        }
    }
    *decoded = done;
    *consumed = pos;
    return Error_Code::OK;
}

// Byte b of every value is stored together, n bytes per group, so n is also the stride and must be
// the exact count stored, not a smaller one. With n = 2, bytes 01 to 08 give 0x07050301 and
// 0x08060402.
bool decode_byte_stream_split_32(const uint8_t* data, int64_t size, int64_t n, uint32_t* out, int64_t out_capacity) {
    if (n == 0) return true;
    if (n < 0 || out_capacity < n || size / 4 < n) return false;
    for (int64_t i = 0; i < n; i++)
        out[i] = uint32_t(data[i]) | uint32_t(data[n + i]) << 8 | uint32_t(data[2 * n + i]) << 16 |
                 uint32_t(data[3 * n + i]) << 24;
    return true;
}

bool decode_byte_stream_split_64(const uint8_t* data, int64_t size, int64_t n, uint64_t* out, int64_t out_capacity) {
    if (n == 0) return true;
    if (n < 0 || out_capacity < n || size / 8 < n) return false;
    for (int64_t i = 0; i < n; i++) {
        uint64_t v = 0;
        // Same layout with eight groups: for n = 3, byte 2 of value 1 is at data[7].
        for (int k = 0; k < 8; k++) v |= uint64_t(data[k * n + i]) << (8 * k);
        out[i] = v;
    }
    return true;
}
