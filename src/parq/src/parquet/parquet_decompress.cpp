/*
 * Turns the stored bytes of a page into plain bytes, in a new block, a reusable scratch block or
 * memory the caller holds. decompress_page calls decompress_into, which copies codec 0 itself and
 * passes codecs 1 (Snappy) and 2 (gzip) on to decompress_to, which picks the decoder. The decoders
 * write to a buffer of fixed capacity and never grow it, so room has to be reserved before they
 * run. The byte count in out_len is cleared first and set only on success, so a failed call
 * reports 0 even if part of the buffer was written.
 */
#include "parquet_decompress.h"

#include <zlib.h>

#include <cstring>

// A size of 0 on an empty scratch succeeds and leaves data null, so a caller must not copy through
// data without testing the size.
bool scratch_reserve(Scratch* scratch, int64_t size) {
    if (size <= scratch->capacity) return true;
    // Exactly the size asked: a scratch block keeps nothing across a growth,
    // and a refused request is a refusal, not a hint to try smaller.
    int64_t capacity = size;
    auto* block = static_cast<uint8_t*>(arrow_alloc(scratch->allocator, capacity));
    if (!block) return false;
    // The old block is released only once the new one is in hand, so a refused request leaves data
    // and capacity as they were.
    arrow_free(scratch->allocator, scratch->data);
    scratch->data = block;
    scratch->capacity = capacity;
    return true;
}

// Null data with zero capacity is a valid empty scratch: the next scratch_reserve can allocate
// again with the same allocator.
void scratch_free(Scratch* scratch) {
    arrow_free(scratch->allocator, scratch->data);
    scratch->data = nullptr;
    scratch->capacity = 0;
}

Error_Code snappy_decompress(const uint8_t* src, int64_t src_len, uint8_t* dst, int64_t dst_cap, int64_t* out_len) {
    *out_len = 0;
    if (src_len <= 0) return Error_Code::INVALID_FORMAT;
    // Tracing also switches off the 16-byte shortcut below, so that each element passes through
    // the general code, where the trace lines are.
    const bool trace = parquet_trace_on();
    // Preamble: the uncompressed length as a varint.
    uint32_t length = 0;
    int64_t ip = 0;
    bool valid = false;
    // Seven bits per byte, lowest group first, until a byte has its top bit clear: 0xAC 0x02 gives
    // 44 + (2 << 7) = 300. Five bytes without such an end are refused.
    for (int i = 0; i < 5 && ip < src_len; i++) {
        uint8_t byte = src[ip++];
        length |= uint32_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) {
            valid = true;
            break;
        }
    }
    if (trace) PARQ_TRACE("[snappy] Varint: len=%d, varint_len=%d", valid ? int(length) : 0, valid ? int(ip) : 0);
    if (!valid) return Error_Code::INVALID_FORMAT;
    if (int64_t(length) > dst_cap) {
        PARQ_TRACE("[snappy] ERROR: varint len %d > dst len %d", int(length), int(dst_cap));
        return Error_Code::INVALID_FORMAT;
    }
    int64_t op = 0;
    while (ip < src_len) {
        uint8_t tag = src[ip++];
        int64_t len = 0, offset = 0;
        int kind = tag & 3;
        // Short elements, the bulk of most streams, move 16 bytes at once
        // when both ends have that much room; the bytes past the element are
        // written over by the ones that follow or lie beyond the output.
        if (!trace && src_len - ip >= 16 && dst_cap - op >= 16) {
            // A tag value below 16 means a literal of 1 to 16 bytes, so one fixed move covers it;
            // ip and op still advance by len alone.
            if (kind == 0 && (tag >> 2) < 16) {
                len = (tag >> 2) + 1;
                std::memcpy(dst + op, src + ip, 16);
                ip += len;
                op += len;
                continue;
            }
            if (kind != 3) {
                if (kind == 1) {
                    // Lengths run from 4 to 11 and the top three tag bits are the high part of the
                    // offset. Tag 0x25 followed by 0x04 gives length 5 and offset (1 << 8) | 4 =
                    // 260.
                    len = ((tag >> 2) & 7) + 4;
                    offset = (int64_t(tag >> 5) << 8) | src[ip];
                } else {
                    len = (tag >> 2) + 1;
                    offset = int64_t(src[ip]) | int64_t(src[ip + 1]) << 8;
                }
                // An offset of at least 8 keeps each 8-byte load within bytes already written.
                // With offset 8 the second load starts at out, which the first store has just
                // filled, so the two words must be moved in this order and not as one 16-byte
                // copy.
                if (len <= 16 && offset >= 8 && offset <= op) {
                    // The kind equals the number of offset bytes here: one for kind 1, two for
                    // kind 2.
                    ip += kind;
                    uint8_t* out = dst + op;
                    uint64_t word;
                    std::memcpy(&word, out - offset, 8);
                    std::memcpy(out, &word, 8);
                    std::memcpy(&word, out - offset + 8, 8);
                    std::memcpy(out + 8, &word, 8);
                    op += len;
                    continue;
                }
                // The shortcut did not apply and ip still points at the offset bytes, so the
                // general code below decodes the same element from its tag again.
                len = 0;
                offset = 0;
            }
        }
        if (kind == 0) {
            int64_t n = tag >> 2;
            if (n < 60) {
                len = n + 1;
            } else {
                // Values 60 to 63 say that 1 to 4 little-endian bytes hold the length minus one.
                // For 60 followed by 0x63, extra is 1 and len is 99 + 1 = 100.
                int64_t extra = n - 59;
                if (ip + extra > src_len) {
                    PARQ_TRACE("[snappy] ERROR: Extended literal bounds (src_pos=%d, bytes_to_read=%d, src_len=%d)",
                               int(ip), int(extra), int(src_len));
                    return Error_Code::INVALID_FORMAT;
                }
                uint32_t v = 0;
                for (int64_t k = 0; k < extra; k++) v |= uint32_t(src[ip + k]) << (8 * k);
                ip += extra;
                // Widened before the addition, so that the largest 32-bit value does not wrap to a
                // length of 0.
                len = int64_t(v) + 1;
            }
            if (len > src_len - ip || len > dst_cap - op) {
                PARQ_TRACE("[snappy] ERROR: Literal copy bounds (src_pos=%d, literal_len=%d, src_len=%d, dst_pos=%d, "
                           "dst_len=%d)",
                           int(ip), int(len), int(src_len), int(op), int(dst_cap));
                return Error_Code::INVALID_FORMAT;
            }
            std::memcpy(dst + op, src + ip, size_t(len));
            ip += len;
            op += len;
            continue;
        }
        const char* name = "Copy1";
        if (kind == 1) {
            len = ((tag >> 2) & 7) + 4;
            if (ip >= src_len) {
                PARQ_TRACE("[snappy] ERROR: Copy1 offset byte read (src_pos=%d, src_len=%d)", int(ip), int(src_len));
                return Error_Code::INVALID_FORMAT;
            }
            uint8_t low = src[ip++];
            offset = (int64_t(tag >> 5) << 8) | low;
            if (trace)
                PARQ_TRACE("[snappy] Copy1: tag=0x%02x, length=%d, offset_high=%d, offset_byte=0x%02x, final_offset=%d, "
                           "dst_pos=%d",
                           tag, int(len), tag >> 5, low, int(offset), int(op));
        } else if (kind == 2) {
            name = "Copy2";
            len = (tag >> 2) + 1;
            if (src_len - ip < 2) {
                PARQ_TRACE("[snappy] ERROR: Copy2 offset bytes read (src_pos=%d, src_len=%d)", int(ip), int(src_len));
                return Error_Code::INVALID_FORMAT;
            }
            offset = int64_t(src[ip]) | int64_t(src[ip + 1]) << 8;
            ip += 2;
        } else {
            name = "Copy4";
            len = (tag >> 2) + 1;
            if (src_len - ip < 4) {
                PARQ_TRACE("[snappy] ERROR: Copy4 offset bytes read (src_pos=%d, src_len=%d)", int(ip), int(src_len));
                return Error_Code::INVALID_FORMAT;
            }
            offset = int64_t(src[ip]) | int64_t(src[ip + 1]) << 8 | int64_t(src[ip + 2]) << 16 |
                     int64_t(src[ip + 3]) << 24;
            ip += 4;
        }
        // The source of a copy must lie in output already produced; a larger offset would read
        // before dst, and an offset of 0 would read bytes not yet written.
        if (offset == 0 || offset > op) {
            PARQ_TRACE("[snappy] ERROR: %s invalid offset (offset=%d, dst_pos=%d)", name, int(offset), int(op));
            return Error_Code::INVALID_FORMAT;
        }
        if (len > dst_cap - op) {
            PARQ_TRACE("[snappy] ERROR: %s dst overflow (dst_pos=%d, dst_len=%d, i=%d, length=%d)", name,
                       int(dst_cap), int(dst_cap), int(dst_cap - op), int(len));
            return Error_Code::INVALID_FORMAT;
        }
        uint8_t* out = dst + op;
        const uint8_t* from = out - offset;
        // memcpy needs ranges that do not overlap, which holds only from offset >= len on. With
        // offset 3 after "abc", a length of 8 has to go byte by byte and gives "abcabcab".
        if (offset >= len) {
            std::memcpy(out, from, size_t(len));
        } else {
            // Overlapping copy: repeats the last offset bytes.
            for (int64_t k = 0; k < len; k++) out[k] = from[k];
        }
        op += len;
    }
    if (trace) PARQ_TRACE("[snappy] Decompression complete: dst_pos=%d", int(op));
    *out_len = op;
    return Error_Code::OK;
}

Error_Code gzip_decompress(const uint8_t* src, int64_t src_len, uint8_t* dst, int64_t expected, int64_t* out_len) {
    *out_len = 0;
    if (src_len < 2) return Error_Code::INVALID_FORMAT;
    int64_t start = -1;
    // The gzip magic may start at any of the first ten positions, so a few leading bytes are
    // skipped. The last start tried leaves room for both magic bytes: with src_len 5 it is 3, from
    // 11 bytes on it is 9.
    int64_t last = (src_len < 11 ? src_len : 11) - 2;
    for (int64_t i = 0; i <= last; i++) {
        if (src[i] == 0x1f && src[i + 1] == 0x8b) {
            start = i;
            break;
        }
    }
    if (start < 0) return Error_Code::INVALID_FORMAT;
    // Nothing is inflated for an empty page, but the magic above must still have been found.
    if (expected <= 0) return Error_Code::OK;

    int64_t produced = 0;
    int64_t pos = start;
    // Members are written one after another, each given only the room the earlier ones left. Input
    // that follows once expected is reached is not looked at.
    for (int member = 0; member < 10 && produced < expected; member++) {
        if (src_len - pos < 2 || src[pos] != 0x1f || src[pos + 1] != 0x8b) break;
        z_stream zs{};
        // Adding 16 to the window bits makes zlib accept only the gzip wrapper and check its
        // trailer.
        if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Error_Code::OUT_OF_MEMORY;
        zs.next_in = const_cast<Bytef*>(src + pos);
        zs.avail_in = uInt(src_len - pos);
        zs.next_out = dst + produced;
        zs.avail_out = uInt(expected - produced);
        int rc = inflate(&zs, Z_FINISH);
        int64_t used_in = int64_t(zs.total_in);
        int64_t used_out = int64_t(zs.total_out);
        // Comes before the test of rc so that the error return releases zlib's state as well.
        inflateEnd(&zs);
        // A member must end cleanly within the room still expected.
        if (rc != Z_STREAM_END) return Error_Code::DECOMPRESSION_ERROR;
        produced += used_out;
        pos += used_in;
        if (pos >= src_len) break;
    }
    if (produced != expected) return Error_Code::DECOMPRESSION_ERROR;
    *out_len = produced;
    return Error_Code::OK;
}

Error_Code decompress_into(const uint8_t* src, int64_t src_len, int32_t expected, int32_t codec, Scratch* dst,
                           int64_t* out_len) {
    *out_len = 0;
    // An uncompressed page is sized by src_len; expected plays no part in this branch.
    if (codec == 0) {
        if (!scratch_reserve(dst, src_len)) return Error_Code::OUT_OF_MEMORY;
        // The test keeps memcpy from being called with a null pointer when an empty page meets an
        // empty scratch.
        if (src_len > 0) std::memcpy(dst->data, src, size_t(src_len));
        *out_len = src_len;
        return Error_Code::OK;
    }
    if (codec != 1 && codec != 2) return Error_Code::NOT_IMPLEMENTED;
    // Checked ahead of the reservation, so that a bad size or an unsupported codec costs no
    // allocation.
    if (expected < 0 || expected > k_parquet_max_page) return Error_Code::INVALID_FORMAT;
    if (codec == 1 && src_len <= 0) return Error_Code::INVALID_FORMAT;
    // At least one byte is reserved, so the decoder gets a real pointer even for an expected size
    // of 0.
    if (!scratch_reserve(dst, expected > 0 ? expected : 1)) return Error_Code::OUT_OF_MEMORY;
    return decompress_to(src, src_len, expected, codec, dst->data, out_len);
}

// Repeats the checks of decompress_into because it can also be called directly. Codec 0 is refused
// here, so such a caller has to copy uncompressed pages itself.
Error_Code decompress_to(const uint8_t* src, int64_t src_len, int32_t expected, int32_t codec, uint8_t* dst,
                         int64_t* out_len) {
    *out_len = 0;
    if (codec != 1 && codec != 2) return Error_Code::NOT_IMPLEMENTED;
    if (expected < 0 || expected > k_parquet_max_page) return Error_Code::INVALID_FORMAT;
    if (codec == 1 && src_len <= 0) return Error_Code::INVALID_FORMAT;
    if (codec == 1) return snappy_decompress(src, src_len, dst, expected, out_len);
    return gzip_decompress(src, src_len, dst, expected, out_len);
}

bool snappy_peek_prefix(const uint8_t* src, int64_t src_len, uint8_t* out, int64_t n) {
    int64_t ip = 0;
    bool valid = false;
    // The length varint is only stepped over; its value is not needed to find the first element.
    for (int i = 0; i < 5 && ip < src_len; i++) {
        if (!(src[ip++] & 0x80)) {
            valid = true;
            break;
        }
    }
    if (!valid || ip >= src_len) return false;
    uint8_t tag = src[ip++];
    if ((tag & 3) != 0) return false;
    int64_t len = tag >> 2;
    if (len >= 60) {
        int64_t extra = len - 59;
        if (ip + extra > src_len) return false;
        uint32_t v = 0;
        for (int64_t k = 0; k < extra; k++) v |= uint32_t(src[ip + k]) << (8 * k);
        ip += extra;
        len = int64_t(v);
    }
    len += 1;
    // The literal must cover n bytes and the input must hold them, but the rest of the literal may
    // be cut off. A 100-byte literal with 40 bytes present still serves n = 16.
    if (len < n || n > src_len - ip) return false;
    std::memcpy(out, src + ip, size_t(n));
    return true;
}

Error_Code decompress_page(const uint8_t* src, int64_t src_len, int32_t expected, int32_t codec,
                           Arrow_Allocator allocator, Byte_String* out) {
    *out = Byte_String{};
    Scratch scratch{nullptr, 0, allocator};
    int64_t length = 0;
    Error_Code error = decompress_into(src, src_len, expected, codec, &scratch, &length);
    // A page of zero bytes returns OK with an empty out and no block to release. In the remaining
    // case the block passes to the caller, who must free it with the same allocator.
    if (error != Error_Code::OK || length == 0) {
        scratch_free(&scratch);
        return error;
    }
    *out = Byte_String{scratch.data, length};
    return Error_Code::OK;
}
