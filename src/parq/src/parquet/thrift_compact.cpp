/*
 * Decodes Thrift compact data by moving one cursor, r->pos, forward through a byte buffer. The
 * varint readers are the base: strings, long field ids, long list counts and the skipping code go
 * through them. skip_value and skip_element call each other to step over nested values of unknown
 * fields, with r->depth bounding the recursion. Field ids are stored as differences, so
 * r->last_field_id is shared state that struct_enter saves and struct_leave must restore. Failure
 * is a false return, and the cursor may then stand in the middle of a value.
 */
#include "thrift_compact.h"

#include <cstring>

bool skip_value(Compact_Reader* r, uint8_t type);

Compact_Reader compact_reader(const uint8_t* data, int64_t size) { return Compact_Reader{data, size, 0, 0, 0}; }

// Seven bits per byte, lowest group first, with the high bit set while more bytes follow. The
// bytes AC 02 give 0x2c + (2 << 7) = 300. A fifth byte that still announces another one fails.
bool read_varint32(Compact_Reader* r, uint32_t* out) {
    *out = 0;
    uint32_t value = 0;
    for (int i = 0; i < 5; i++) {
        if (r->pos >= r->size) return false;
        uint8_t byte = r->data[r->pos++];
        value |= uint32_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) {
            *out = value;
            return true;
        }
    }
    return false;
}

// A varint of up to ten bytes followed by zigzag decoding: even raw values are the non-negative
// numbers, odd ones the negative. Raw 4 gives 2; raw 3 gives 1 xor all ones, which is -2.
bool read_i64(Compact_Reader* r, int64_t* out) {
    *out = 0;
    uint64_t value = 0;
    for (int i = 0; i < 10; i++) {
        if (r->pos >= r->size) return false;
        uint8_t byte = r->data[r->pos++];
        // Nine bytes have filled 63 bits, so the tenth can add only bit 63 and must end the
        // number.
        if (i == 9) {
            if (byte & 0x80) return false;
            value |= uint64_t(byte & 1) << 63;
            break;
        }
        value |= uint64_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) break;
    }
    *out = int64_t((value >> 1) ^ (~(value & 1) + 1));
    return true;
}

bool read_i32(Compact_Reader* r, int32_t* out) {
    uint32_t raw = 0;
    *out = 0;
    if (!read_varint32(r, &raw)) return false;
    *out = int32_t((raw >> 1) ^ (~(raw & 1) + 1));
    return true;
}

bool read_string(Compact_Reader* r, Arrow_Allocator allocator, Byte_String* out) {
    *out = Byte_String{};
    uint32_t length = 0;
    if (!read_varint32(r, &length)) return false;
    // Comparing with the bytes left, before allocating, keeps a corrupt length from requesting a
    // huge block or reading past the buffer.
    if (int64_t(length) > r->size - r->pos) return false;
    if (length == 0) return true;
    auto* copy = static_cast<uint8_t*>(arrow_alloc(allocator, length));
    if (!copy) return false;
    std::memcpy(copy, r->data + r->pos, length);
    r->pos += length;
    *out = Byte_String{copy, int64_t(length)};
    return true;
}

bool read_field_header(Compact_Reader* r, uint8_t* type, int16_t* id) {
    if (r->pos >= r->size) return false;
    uint8_t byte = r->data[r->pos++];
    *type = byte & 0x0f;
    *id = 0;
    // STOP leaves last_field_id alone; struct_leave is what puts the outer struct's id back.
    if (*type == TC_STOP) return true;
    uint8_t delta = byte >> 4;
    // The high four bits hold the distance from the previous id, and zero means that a full zigzag
    // id follows. After field 1, the byte 0x26 is field 3 with type 6.
    if (delta != 0) {
        *id = int16_t(uint16_t(r->last_field_id) + delta);
    } else {
        int32_t long_id = 0;
        if (!read_i32(r, &long_id)) return false;
        *id = int16_t(long_id);
    }
    r->last_field_id = *id;
    return true;
}

bool read_list_header(Compact_Reader* r, uint8_t* elem_type, int32_t* count) {
    if (r->pos >= r->size) return false;
    uint8_t byte = r->data[r->pos++];
    *elem_type = byte & 0x0f;
    uint32_t n = byte >> 4;
    // Counts up to 14 sit in the header byte; 15 says that the real count follows as a varint.
    // 0x35 is three elements of type 5, while F5 14 is twenty.
    if (n == 15 && !read_varint32(r, &n)) return false;
    if (int32_t(n) < 0) return false;
    *count = int32_t(n);
    return true;
}

// Ids restart from zero in a nested struct, so the outer id goes to the caller's `saved`. On false
// nothing was changed, and struct_leave must not be called.
bool struct_enter(Compact_Reader* r, int16_t* saved) {
    if (r->depth >= k_thrift_max_depth) return false;
    r->depth++;
    *saved = r->last_field_id;
    r->last_field_id = 0;
    return true;
}

void struct_leave(Compact_Reader* r, int16_t saved) {
    r->depth--;
    r->last_field_id = saved;
}

bool wire_matches(uint8_t wire, uint8_t want) {
    auto is_int = [](uint8_t t) { return t == TC_BYTE || t == TC_I16 || t == TC_I32 || t == TC_I64; };
    // The type code itself carries the boolean's value, so either code satisfies a boolean field.
    if (want == TC_TRUE || want == TC_FALSE) return wire == TC_TRUE || wire == TC_FALSE;
    if (is_int(want)) return is_int(wire) && wire != TC_BYTE;
    return wire == want;
}

// Inside lists and maps a boolean is a byte of its own and a STOP type is
// malformed, so every element consumes input and a count can never outrun
// the data without failing.
static bool skip_element(Compact_Reader* r, uint8_t type) {
    if (r->pos >= r->size || type == TC_STOP) return false;
    if (type == TC_TRUE || type == TC_FALSE) {
        r->pos++;
        return true;
    }
    return skip_value(r, type);
}

bool skip_value(Compact_Reader* r, uint8_t type) {
    switch (type) {
    // A boolean field has its value in the field header, so there are no bytes left to pass.
    case TC_STOP:
    case TC_TRUE:
    case TC_FALSE: return true;
    case TC_BYTE:
        if (r->pos >= r->size) return false;
        r->pos++;
        return true;
    case TC_I16:
    case TC_I32: {
        uint32_t v;
        return read_varint32(r, &v);
    }
    case TC_I64: {
        int64_t v;
        return read_i64(r, &v);
    }
    case TC_DOUBLE:
        if (r->size - r->pos < 8) return false;
        r->pos += 8;
        return true;
    case TC_BINARY: {
        uint32_t length = 0;
        if (!read_varint32(r, &length)) return false;
        if (int64_t(length) > r->size - r->pos) return false;
        r->pos += length;
        return true;
    }
    case TC_LIST:
    case TC_SET: {
        if (r->pos >= r->size) return false;
        uint8_t byte = r->data[r->pos++];
        uint8_t elem = byte & 0x0f;
        uint32_t n = byte >> 4;
        if (n == 15 && !read_varint32(r, &n)) return false;
        if (int32_t(n) <= 0) return true;
        // Lists have no field ids, so only the depth is counted here, without struct_enter. It is
        // lowered again even when an element fails.
        if (r->depth >= k_thrift_max_depth) return false;
        r->depth++;
        bool ok = true;
        for (uint32_t i = 0; i < n && ok; i++) ok = skip_element(r, elem);
        r->depth--;
        return ok;
    }
    case TC_MAP: {
        uint32_t n = 0;
        if (!read_varint32(r, &n)) return false;
        // An empty map ends after its count; the byte with the key and value types is present only
        // when there are entries.
        if (n == 0) return true;
        if (r->pos >= r->size) return false;
        uint8_t kinds = r->data[r->pos++];
        if (int32_t(n) < 0) return true;
        if (r->depth >= k_thrift_max_depth) return false;
        r->depth++;
        bool ok = true;
        for (uint32_t i = 0; i < n && ok; i++) {
            // The key type is in the high four bits and the value type in the low four: 0x85 is a
            // binary key with an i32 value.
            ok = skip_element(r, kinds >> 4) && skip_element(r, kinds & 0x0f);
        }
        r->depth--;
        return ok;
    }
    case TC_STRUCT: {
        int16_t saved;
        if (!struct_enter(r, &saved)) return false;
        bool ok = true;
        for (;;) {
            uint8_t ftype;
            int16_t id;
            if (!read_field_header(r, &ftype, &id)) {
                ok = false;
                break;
            }
            if (ftype == TC_STOP) break;
            if (!skip_value(r, ftype)) {
                ok = false;
                break;
            }
        }
        // Runs on failure too, so depth and last_field_id match their state at entry.
        struct_leave(r, saved);
        return ok;
    }
    default: return false;
    }
}
