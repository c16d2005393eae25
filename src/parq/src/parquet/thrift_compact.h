// Read-only Thrift compact protocol: the primitives the hand-written
// Parquet struct parsers are built on.
#pragma once

#include <cstdint>

#include "arrow_allocator.h"

// Compact type codes.
enum : uint8_t {
    TC_STOP = 0,
    TC_TRUE = 1,
    TC_FALSE = 2,
    TC_BYTE = 3,
    TC_I16 = 4,
    TC_I32 = 5,
    TC_I64 = 6,
    TC_DOUBLE = 7,
    TC_BINARY = 8,
    TC_LIST = 9,
    TC_SET = 10,
    TC_MAP = 11,
    TC_STRUCT = 12,
};

// Nesting past this depth (structs, lists, maps inside each other) is
// malformed input.
constexpr int k_thrift_max_depth = 64;

struct Compact_Reader {
    const uint8_t* data;
    int64_t size;
    int64_t pos;
    int16_t last_field_id;
    int depth;
};

struct Byte_String {
    uint8_t* data;
    int64_t size;
};

Compact_Reader compact_reader(const uint8_t* data, int64_t size);

bool read_varint32(Compact_Reader* r, uint32_t* out);
bool read_i64(Compact_Reader* r, int64_t* out);
bool read_i32(Compact_Reader* r, int32_t* out);
// A copy on the allocator (owned by the caller); an empty string has no block.
bool read_string(Compact_Reader* r, Arrow_Allocator allocator, Byte_String* out);
bool skip_value(Compact_Reader* r, uint8_t type);

// A field header: false when no byte is left. *type is TC_STOP at the end
// of the struct.
bool read_field_header(Compact_Reader* r, uint8_t* type, int16_t* id);
// A list header: element type and count (negative counts fail).
bool read_list_header(Compact_Reader* r, uint8_t* elem_type, int32_t* count);

// Struct nesting: saves and resets the field id; false past the depth bound.
bool struct_enter(Compact_Reader* r, int16_t* saved);
void struct_leave(Compact_Reader* r, int16_t saved);

// Whether a field that arrived with wire type `wire` can be read as `want`.
// Integers are interchangeable; booleans come in the header.
bool wire_matches(uint8_t wire, uint8_t want);

// Reads a known field of declared kind `want` when the wire type agrees,
// else skips it by its wire type.
template <typename Read>
bool field(Compact_Reader* r, uint8_t wire, uint8_t want, Read read) {
    if (!wire_matches(wire, want)) return skip_value(r, wire);
    return read();
}

// The body of a struct: reads fields until STOP, handing each to on_field.
template <typename On_Field>
bool read_struct(Compact_Reader* r, On_Field on_field) {
    int16_t saved;
    if (!struct_enter(r, &saved)) return false;
    bool ok = true;
    for (;;) {
        uint8_t type;
        int16_t id;
        if (!read_field_header(r, &type, &id)) {
            ok = false;
            break;
        }
        if (type == TC_STOP) break;
        if (!on_field(type, id)) {
            ok = false;
            break;
        }
    }
    struct_leave(r, saved);
    return ok;
}
