/*
 * Unpacks small integers stored in few bits each, lowest bit first. decode_rle_bit_packed_hybrid
 * is the core: it reads a varint header, then either a bit-packed run or one repeated value, until
 * n values are out or the input ends. decode_levels wraps it for blocks with a length prefix, and
 * levels_single_run looks at the first header to answer without writing output. No state is kept
 * between calls.
 */
#include "parquet_levels.h"

#include <cstring>

#include "parquet_error.h"

namespace {

// Value i of width w (<= 32) from a bit-packed run of run_bytes bytes.
inline uint32_t unpack_one(const uint8_t* run, int64_t run_bytes, int64_t i, int w) {
    // For w = 3 and i = 5 the value starts at bit 15: byte 1, shift 7, so it spans the top bit of
    // byte 1 and the low two of byte 2. Shift and width come to at most 39 bits, which fit the
    // 64-bit window.
    int64_t bit = i * w;
    int64_t byte = bit >> 3;
    int shift = int(bit & 7);
    uint64_t window = 0;
    // The 8-byte load is used while it stays inside the run; near the end, single bytes are
    // gathered instead so that nothing past run_bytes is read.
    if (byte + 8 <= run_bytes) {
        std::memcpy(&window, run + byte, 8);
    } else {
        for (int64_t k = 0; byte + k < run_bytes && k < 8; k++) window |= uint64_t(run[byte + k]) << (8 * k);
    }
    uint64_t mask = w == 32 ? 0xffffffffull : ((1ull << w) - 1);
    return uint32_t((window >> shift) & mask);
}

}  // namespace

int bit_width_of(int64_t v) {
    int bits = 0;
    // 5 shifts to 2, 1, 0 and gives 3. A negative v gives 0.
    while (v > 0) {
        bits++;
        v >>= 1;
    }
    return bits;
}

void unpack_bits64(const uint8_t* data, int64_t count, int w, uint64_t* out) {
    if (w == 0) {
        for (int64_t i = 0; i < count; i++) out[i] = 0;
        return;
    }
    // Bounds the gathering below. Three values of width 10 take 4 bytes, so value 2, at byte 2,
    // gathers two bytes and not nine.
    int64_t bytes = (count * w + 7) / 8;
    for (int64_t i = 0; i < count; i++) {
        int64_t bit = i * w;
        int64_t byte = bit >> 3;
        int shift = int(bit & 7);
        // Up to 64 + 7 bits: gather 9 bytes at most.
        unsigned __int128 window = 0;
        for (int k = 0; k < 9 && byte + k < bytes; k++) window |= (unsigned __int128)data[byte + k] << (8 * k);
        uint64_t v = uint64_t(window >> shift);
        // At w = 64 the shift would be undefined, and no mask is needed.
        if (w < 64) v &= (1ull << w) - 1;
        out[i] = v;
    }
}

int64_t decode_rle_bit_packed_hybrid(const uint8_t* data, int64_t size, int64_t n, int bit_width, int32_t* out) {
    if (n <= 0) return 0;
    if (bit_width == 0) {
        std::memset(out, 0, size_t(n) * sizeof(int32_t));
        return n;
    }
    if (bit_width < 0 || bit_width > 32) return 0;
    const int w = bit_width;
    int64_t pos = 0, done = 0;
    while (done < n && pos < size) {
        uint32_t header = 0;
        bool ok = false;
        // The header is a varint of at most 5 bytes, seven bits each, low bits first. One that is
        // still unfinished ends the decoding.
        for (int i = 0; i < 5 && pos < size; i++) {
            uint8_t byte = data[pos++];
            header |= uint32_t(byte & 0x7f) << (7 * i);
            if (!(byte & 0x80)) {
                ok = true;
                break;
            }
        }
        if (!ok) break;
        if (header & 1) {
            // A bit-packed run holds groups of eight values, w bytes per group. Header 3 at w = 2
            // means one group: 8 values in 2 bytes. If 5 are wanted, 5 are written but pos still
            // passes the whole run.
            int64_t groups = header >> 1;
            int64_t run_bytes = groups * w;
            if (run_bytes > size - pos) break;
            int64_t take = groups * 8;
            if (take > n - done) take = n - done;
            const uint8_t* run = data + pos;
            if (w == 1) {
                for (int64_t i = 0; i < take; i++) out[done + i] = (run[i >> 3] >> (i & 7)) & 1;
            } else {
                for (int64_t i = 0; i < take; i++) out[done + i] = int32_t(unpack_one(run, run_bytes, i, w));
            }
            done += take;
            pos += run_bytes;
        } else {
            // A repeated run: header 8 means 4 copies, and at w = 10 the value takes 2 bytes. Bits
            // above w are masked off.
            int64_t count = header >> 1;
            int64_t value_bytes = (w + 7) / 8;
            if (value_bytes > size - pos) break;
            uint32_t value = 0;
            for (int64_t k = 0; k < value_bytes && k < 4; k++) value |= uint32_t(data[pos + k]) << (8 * k);
            if (w < 32) value &= (1u << w) - 1;
            pos += value_bytes;
            int64_t take = count < n - done ? count : n - done;
            int32_t v = int32_t(value);
            for (int64_t i = 0; i < take; i++) out[done + i] = v;
            done += take;
        }
    }
    return done;
}

// Takes hybrid data without the length prefix. Just the first run is examined, so false does not
// prove that the values differ: equal values split over two runs, or bit-packed, give false too.
bool levels_single_run(const uint8_t* data, int64_t size, int64_t n, int bit_width, int32_t value) {
    if (n <= 0 || bit_width <= 0 || bit_width > 32 || !data) return false;
    uint32_t header = 0;
    int64_t pos = 0;
    bool ok = false;
    for (int i = 0; i < 5 && pos < size; i++) {
        uint8_t byte = data[pos++];
        header |= uint32_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) {
            ok = true;
            break;
        }
    }
    if (!ok || (header & 1) || int64_t(header >> 1) < n) return false;
    int64_t value_bytes = (bit_width + 7) / 8;
    if (value_bytes > size - pos) return false;
    uint32_t run = 0;
    for (int64_t k = 0; k < value_bytes && k < 4; k++) run |= uint32_t(data[pos + k]) << (8 * k);
    if (bit_width < 32) run &= (1u << bit_width) - 1;
    return int32_t(run) == value;
}

bool decode_levels(const uint8_t* data, int64_t size, int64_t n, int bit_width, int32_t* out, int64_t out_capacity,
                   int64_t* decoded, int64_t* consumed) {
    *decoded = 0;
    *consumed = 0;
    if (n <= 0) return true;
    if (out_capacity < n) return false;
    // Width 0 means there is no block to read, so *consumed stays 0.
    if (bit_width == 0) {
        std::memset(out, 0, size_t(n) * sizeof(int32_t));
        *decoded = n;
        return true;
    }
    if (size < 4) return false;
    uint32_t length = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    PARQ_TRACE("[decode_levels] bit_width=%d, num_values=%d, length=%d, data_len=%d", bit_width, int(n), int(length),
               int(size));
    // Widened to 64 bits so that a length near 2^32 cannot wrap around and pass.
    if (4 + int64_t(length) > size) {
        PARQ_TRACE("[decode_levels] ERROR: Invalid length (length=%d, data_len=%d)", int(length), int(size));
        return false;
    }
    int64_t got = decode_rle_bit_packed_hybrid(data + 4, length, n, bit_width, out);
    *decoded = got;
    // *decoded already tells how far it got, while *consumed stays 0. On success *consumed follows
    // the stored length, not the place where decoding stopped.
    if (got < n) return false;
    *consumed = 4 + int64_t(length);
    return true;
}
