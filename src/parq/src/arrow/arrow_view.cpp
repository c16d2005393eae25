/*
 * Reads single cells out of Arrow arrays, as typed values or as grid cells. A read passes the same
 * gates in turn: the row range, the validity bit, and then a position made of the array's offset
 * plus the row, checked against the size of the buffer. The getters return false for a null as
 * well as for a value they cannot reach, so a caller that must tell these apart asks array_is_null
 * too. arrow_table_get_value sits on top, choosing a getter by column type and leaving the cell at
 * its default when the read fails.
 */
#include "arrow_view.h"

#include <cstring>

namespace {

// Limits the rows of a foreign array so that its implied buffer sizes, at up to 8 bytes per row
// plus 4 extra, cannot overflow 64 bits.
constexpr int64_t k_max_rows = INT64_MAX / 16;

bool row_in_range(const Arrow_Array* array, int64_t row) {
    return array && row >= 0 && row < array->length;
}

// The row's validity when the array has a validity buffer; true otherwise.
// A validity bit outside a bounded buffer counts as null.
bool row_valid(const Arrow_Array* array, int64_t row) {
    if (array->n_buffers < 1 || !array->buffers || !array->buffers[0]) return true;
    // Bits are counted from the start of the buffer, so the offset is added first: offset 3 and
    // row 6 look at bit 9, in byte 1.
    int64_t bit = array->offset + row;
    if (array_is_own(array)) {
        Arrow_Bytes bits = array_get_buffer(array, 0);
        if (!bits.data) return true;
        if ((bit >> 3) >= bits.size) return false;
        return arrow_bit_get(bits.data, bit);
    }
    // A foreign bitmap has no known size to test against, so callers must have checked the row
    // range before this.
    return arrow_bit_get(static_cast<const uint8_t*>(array->buffers[0]), bit);
}

// Buffer slot i of any array with its readable size; foreign arrays get the
// size that length and offset imply at elem_bytes per row plus extra bytes.
Arrow_Bytes slot_bytes(const Arrow_Array* array, int64_t i, int64_t elem_bytes, int64_t extra) {
    // The empty result has null data, which callers test for before they use the size.
    if (!array->buffers || array->n_buffers <= i || !array->buffers[i]) return {};
    if (array_is_own(array)) return array_get_buffer(array, i);
    int64_t rows = array->length + array->offset;
    if (array->length < 0 || array->offset < 0 || rows > k_max_rows) return {};
    return Arrow_Bytes{static_cast<const uint8_t*>(array->buffers[i]), rows * elem_bytes + extra};
}

// Reads one T from buffer 1. The output is zeroed first, so a failed read leaves a defined value.
// The value is copied with memcpy because the buffer need not be aligned for T.
template <typename T>
bool get_fixed(const Arrow_Array* array, int64_t row, T* out) {
    *out = T{};
    if (!row_in_range(array, row)) return false;
    if (!row_valid(array, row)) return false;
    if (array->n_buffers < 2) return false;
    Arrow_Bytes values = slot_bytes(array, 1, sizeof(T), 0);
    if (!values.data || values.size < int64_t(sizeof(T))) return false;
    int64_t at = (array->offset + row) * int64_t(sizeof(T));
    // The whole element must fit: with 4-byte values in a 12-byte buffer, position 8 is the last
    // one accepted.
    if (at < 0 || at + int64_t(sizeof(T)) > values.size) return false;
    std::memcpy(out, values.data + at, sizeof(T));
    return true;
}

// Reads the row's index as the given integer type and accepts it only from 0 up to the
// dictionary's length, exclusive. The caller can then use it as a row of the dictionary.
template <typename Index>
bool dict_index(const Arrow_Array* array, int64_t row, int64_t* index) {
    if (!row_in_range(array, row) || !row_valid(array, row) || !array->dictionary) return false;
    Index value = 0;
    if (!get_fixed<Index>(array, row, &value)) return false;
    if (value < 0 || value >= array->dictionary->length) return false;
    *index = value;
    return true;
}

}  // namespace

// Moves the exponent from a bias of 15 to one of 127 and the 10 mantissa bits to the top of the
// 23. For 0x3c00 the exponent 15 becomes 127, giving the bits 0x3f800000, which is 1.0.
float arrow_half_to_float(uint16_t half) {
    uint32_t sign = uint32_t(half >> 15) << 31;
    uint32_t exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ff;
    uint32_t bits = 0;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise into a float exponent.
            int shift = 0;
            // The loop ends because the mantissa is not zero here. For 0x0001 it shifts 10 times,
            // so the exponent is 127 - 15 + 1 - 10 = 103 and the mantissa is 0: the value is 2 to
            // the power -24.
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                shift++;
            }
            mantissa &= 0x3ff;
            bits = sign | (uint32_t(127 - 15 + 1 - shift) << 23) | (mantissa << 13);
        }
    } else if (exponent == 0x1f) {
        // Infinity has a zero mantissa and stays infinity; a NaN keeps its mantissa bits.
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool read_offset_i32(const uint8_t* bytes, int64_t size, int64_t pos, int64_t* out) {
    *out = 0;
    // Comparing with size - 4 avoids adding to pos, which could overflow. A size below 4 makes the
    // limit negative, so every position is refused.
    if (!bytes || pos < 0 || pos > size - 4) return false;
    int32_t value;
    std::memcpy(&value, bytes + pos, 4);
    *out = value;
    return true;
}

bool array_view_get_bool(const Arrow_Array* array, int64_t row, bool* out) {
    *out = false;
    if (!row_in_range(array, row) || !row_valid(array, row)) return false;
    if (array->n_buffers < 2) return false;
    Arrow_Bytes values;
    if (array_is_own(array)) {
        values = array_get_buffer(array, 1);
    } else {
        // Booleans are bits, so the implied size is rounded up to whole bytes: 10 rows take 2
        // bytes.
        int64_t rows = array->length + array->offset;
        if (rows <= 0 || rows > k_max_rows || !array->buffers || !array->buffers[1]) return false;
        values = Arrow_Bytes{static_cast<const uint8_t*>(array->buffers[1]), (rows + 7) / 8};
    }
    int64_t bit = array->offset + row;
    if (!values.data || (bit >> 3) >= values.size) return false;
    *out = arrow_bit_get(values.data, bit);
    return true;
}

// The type of out selects the element size in get_fixed, so the caller has to pick the getter that
// matches the column: nothing here checks the array's type.
bool array_view_get_u8(const Arrow_Array* a, int64_t row, uint8_t* out) { return get_fixed(a, row, out); }
bool array_view_get_i8(const Arrow_Array* a, int64_t row, int8_t* out) { return get_fixed(a, row, out); }
bool array_view_get_u16(const Arrow_Array* a, int64_t row, uint16_t* out) { return get_fixed(a, row, out); }
bool array_view_get_i16(const Arrow_Array* a, int64_t row, int16_t* out) { return get_fixed(a, row, out); }
bool array_view_get_u32(const Arrow_Array* a, int64_t row, uint32_t* out) { return get_fixed(a, row, out); }
bool array_view_get_i32(const Arrow_Array* a, int64_t row, int32_t* out) { return get_fixed(a, row, out); }
bool array_view_get_u64(const Arrow_Array* a, int64_t row, uint64_t* out) { return get_fixed(a, row, out); }
bool array_view_get_i64(const Arrow_Array* a, int64_t row, int64_t* out) { return get_fixed(a, row, out); }

bool array_view_get_string(const Arrow_Array* array, int64_t row, std::string_view* out) {
    *out = {};
    if (!row_in_range(array, row) || array->n_buffers <= 2 || !row_valid(array, row)) return false;
    Arrow_Bytes offsets = slot_bytes(array, 1, 4, 4);
    if (!offsets.data) return false;
    Arrow_Bytes data{};
    if (array_is_own(array)) {
        data = array_get_buffer(array, 2);
    } else {
        // A foreign data buffer has no stated size, so the last offset serves as its end. With
        // length 3 and offset 1 there are 5 offsets in 20 bytes, and the last is at byte 16.
        int64_t end = 0;
        if (!read_offset_i32(offsets.data, offsets.size, (array->length + array->offset) * 4, &end) || end < 0)
            return false;
        // A missing data buffer counts as size 0: empty values then still pass the bounds check
        // below, and longer ones fail it.
        data = Arrow_Bytes{static_cast<const uint8_t*>(array->buffers[2]), array->buffers[2] ? end : 0};
    }
    int64_t start = 0, end = 0;
    int64_t pos = (array->offset + row) * 4;
    if (!read_offset_i32(offsets.data, offsets.size, pos, &start)) return false;
    if (!read_offset_i32(offsets.data, offsets.size, pos + 4, &end)) return false;
    if (start < 0 || start > end || end > data.size) return false;
    // An all-empty column has no data block; its values are still valid.
    if (start == end) return true;
    *out = std::string_view(reinterpret_cast<const char*>(data.data) + start, static_cast<size_t>(end - start));
    return true;
}

// Without a validity buffer every row in range is non-null, even if its value turns out to be
// unreadable.
bool array_is_null(const Arrow_Array* array, int64_t row) {
    if (!row_in_range(array, row)) return true;
    if (array->n_buffers < 1 || !array->buffers || !array->buffers[0]) return false;
    return !row_valid(array, row);
}

// The row's index is looked up first and then used as a row of the dictionary, so a null on either
// level gives false. The output is cleared up front because a failed lookup never reaches the
// string getter.
bool array_dict_string_at_i32(const Arrow_Array* array, int64_t row, std::string_view* out) {
    int64_t index = 0;
    *out = {};
    return dict_index<int32_t>(array, row, &index) && array_view_get_string(array->dictionary, index, out);
}

bool array_dict_string_at_i64(const Arrow_Array* array, int64_t row, std::string_view* out) {
    int64_t index = 0;
    *out = {};
    return dict_index<int64_t>(array, row, &index) && array_view_get_string(array->dictionary, index, out);
}

bool array_dict_int64_at_i32(const Arrow_Array* array, int64_t row, int64_t* out) {
    int64_t index = 0;
    *out = 0;
    return dict_index<int32_t>(array, row, &index) && array_view_get_i64(array->dictionary, index, out);
}

bool array_dict_int64_at_i64(const Arrow_Array* array, int64_t row, int64_t* out) {
    int64_t index = 0;
    *out = 0;
    return dict_index<int64_t>(array, row, &index) && array_view_get_i64(array->dictionary, index, out);
}

Grid_Cell_Value arrow_table_get_value(const Arrow_Table* table, int64_t row, int64_t column) {
    Grid_Cell_Value cell{};
    // Every refusal returns the default cell, so a caller cannot tell a bad position from a null.
    if (!table || row < 0 || row >= table->row_count || column < 0 || column >= table->column_count) return cell;
    if (column >= table->array_count || !table->arrays) return cell;
    const Arrow_Array* array = table->arrays[column];
    // The table's row count and the array's length are separate numbers, so the row is checked
    // against both.
    if (!array || row >= array->length || array_is_null(array, row)) return cell;

    auto set_string = [&](std::string_view s) {
        cell.kind = Grid_Cell_Kind::String;
        cell.str = s;
    };
    std::string_view s;
    int64_t i64 = 0;
    bool typed = table->types && column < table->type_count;
    Arrow_Type type = typed ? table->types[column] : Arrow_Type::UNINITIALIZED;
    // Without a type the shape has to decide. The string getter goes first because it demands a
    // third buffer; an array with only two falls through to the 64-bit read.
    if (!typed) {
        if (array_view_get_string(array, row, &s)) set_string(s);
        else if (array_view_get_i64(array, row, &i64)) cell.kind = Grid_Cell_Kind::I64, cell.i64 = i64;
        return cell;
    }
    switch (type) {
    case Arrow_Type::BOOL: {
        bool v;
        if (array_view_get_bool(array, row, &v)) cell.kind = Grid_Cell_Kind::Bool, cell.b = v;
        break;
    }
    case Arrow_Type::UINT8: {
        uint8_t v;
        if (array_view_get_u8(array, row, &v)) cell.kind = Grid_Cell_Kind::I32, cell.i32 = v;
        break;
    }
    case Arrow_Type::INT8: {
        int8_t v;
        if (array_view_get_i8(array, row, &v)) cell.kind = Grid_Cell_Kind::I32, cell.i32 = v;
        break;
    }
    case Arrow_Type::UINT16: {
        uint16_t v;
        if (array_view_get_u16(array, row, &v)) cell.kind = Grid_Cell_Kind::I32, cell.i32 = v;
        break;
    }
    case Arrow_Type::INT16: {
        int16_t v;
        if (array_view_get_i16(array, row, &v)) cell.kind = Grid_Cell_Kind::I32, cell.i32 = v;
        break;
    }
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32:
    case Arrow_Type::INTERVAL_MONTHS: {
        int32_t v;
        if (array_view_get_i32(array, row, &v)) cell.kind = Grid_Cell_Kind::I32, cell.i32 = v;
        break;
    }
    // Values above 2147483647 do not fit the signed 32-bit cell, so this type is widened to 64
    // bits, unlike the narrower unsigned ones.
    case Arrow_Type::UINT32: {
        uint32_t v;
        if (array_view_get_u32(array, row, &v)) cell.kind = Grid_Cell_Kind::I64, cell.i64 = v;
        break;
    }
    case Arrow_Type::INT64:
    case Arrow_Type::DATE64:
    case Arrow_Type::TIMESTAMP:
    case Arrow_Type::TIME64:
    case Arrow_Type::DURATION:
        if (array_view_get_i64(array, row, &i64)) cell.kind = Grid_Cell_Kind::I64, cell.i64 = i64;
        break;
    case Arrow_Type::UINT64: {
        uint64_t v;
        if (array_view_get_u64(array, row, &v)) cell.kind = Grid_Cell_Kind::U64, cell.u64 = v;
        break;
    }
    case Arrow_Type::HALF_FLOAT: {
        uint16_t v;
        if (array_view_get_u16(array, row, &v)) cell.kind = Grid_Cell_Kind::F32, cell.f32 = arrow_half_to_float(v);
        break;
    }
    case Arrow_Type::FLOAT: {
        uint32_t v;
        // The getter delivers the raw bits, which are copied unchanged into the float.
        if (array_view_get_u32(array, row, &v)) {
            cell.kind = Grid_Cell_Kind::F32;
            std::memcpy(&cell.f32, &v, 4);
        }
        break;
    }
    case Arrow_Type::DOUBLE: {
        uint64_t v;
        if (array_view_get_u64(array, row, &v)) {
            cell.kind = Grid_Cell_Kind::F64;
            std::memcpy(&cell.f64, &v, 8);
        }
        break;
    }
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY:
        if (array_view_get_string(array, row, &s)) set_string(s);
        break;
    case Arrow_Type::FIXED_SIZE_BINARY: {
        // The array does not carry its byte width; one made here registers
        // exactly length x width bytes of values. Width 8 reads as a 64-bit
        // integer like the other 8-byte layouts; any other width comes back
        // as its bytes, as BINARY does, rather than as 8 bytes that straddle
        // neighbouring rows.
        Arrow_Bytes values = array_get_buffer(array, 1);
        // Sizes that do not divide evenly give no usable width. With 48 bytes and 3 rows the width
        // is 16 and row 2 starts at byte 32.
        if (!values.data || array->length <= 0 || values.size % array->length != 0) break;
        int64_t width = values.size / array->length;
        if (width == 8) {
            if (array_view_get_i64(array, row, &i64)) cell.kind = Grid_Cell_Kind::I64, cell.i64 = i64;
            break;
        }
        set_string(std::string_view(reinterpret_cast<const char*>(values.data) + row * width, size_t(width)));
        break;
    }
    case Arrow_Type::LARGE_STRING:
    case Arrow_Type::LARGE_BINARY:
    case Arrow_Type::LIST:
    case Arrow_Type::LARGE_LIST:
    case Arrow_Type::INTERVAL_MONTH_DAY_NANO:
        // 64-bit offsets, nested values and 16-byte intervals have no scalar
        // reading here; a model that shows intervals writes their text.
        break;
    case Arrow_Type::DICTIONARY:
        if (array_dict_string_at_i32(array, row, &s) || array_dict_string_at_i64(array, row, &s)) set_string(s);
        else if (array_dict_int64_at_i32(array, row, &i64) || array_dict_int64_at_i64(array, row, &i64))
            cell.kind = Grid_Cell_Kind::I64, cell.i64 = i64;
        break;
    // Types without a case are read by shape, as in an untyped column; an INTERVAL_DAY_TIME array
    // with two buffers thus comes out as its raw 64-bit value.
    default:
        if (array_view_get_string(array, row, &s)) set_string(s);
        else if (array_view_get_i64(array, row, &i64)) cell.kind = Grid_Cell_Kind::I64, cell.i64 = i64;
        break;
    }
    return cell;
}
