/*
 * Turns one Arrow cell at a time into text, appended to a string the caller owns. The cell's type
 * picks the branch, and a list calls back into the same function for its elements, so nested lists
 * print as nested brackets. A null cell, a failed getter or a buffer that is missing or too small
 * gives the word NULL, not an error. No state is kept between calls.
 */
#include "parq_dump_cells.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "arrow_text.h"
#include "arrow_view.h"

namespace {

// The longest int64_t, -9223372036854775808, takes 20 characters, so the buffer cannot run out.
// to_chars writes no terminator, hence the append up to end.
void append_int(int64_t v, std::string* out) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;
    out->append(text, end);
}

// to_chars gives the shortest text that reads back as the same F. Keeping float as float matters:
// 0.1f prints as 0.1, but widened to double it would print 0.10000000149011612.
template <typename F>
void append_float(F v, std::string* out) {
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;
    out->append(text, end);
}

}  // namespace

void dump_escaped(std::string_view s, std::string* out) {
    for (char c : s) {
        // Escaping the backslash itself keeps a real tab (\t) distinct from a backslash followed
        // by the letter t (\\t).
        if (c == '\\') out->append("\\\\");
        else if (c == '\t') out->append("\\t");
        else if (c == '\n') out->append("\\n");
        else out->push_back(c);
    }
}

void dump_cell(const Arrow_Array* a, Arrow_Type type, Arrow_Type leaf, int64_t row, std::string* out, bool uuid) {
    if (array_is_null(a, row)) {
        out->append("NULL");
        return;
    }
    switch (type) {
    case Arrow_Type::BOOL: {
        bool v;
        out->append(array_view_get_bool(a, row, &v) ? (v ? "true" : "false") : "NULL");
        return;
    }
    // Dates and times print as their stored integers, with no calendar formatting.
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32: {
        int32_t v;
        if (array_view_get_i32(a, row, &v)) append_int(v, out);
        else out->append("NULL");
        return;
    }
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64:
    case Arrow_Type::TIMESTAMP:
    case Arrow_Type::DATE64: {
        int64_t v;
        if (array_view_get_i64(a, row, &v)) append_int(v, out);
        else out->append("NULL");
        return;
    }
    case Arrow_Type::FLOAT: {
        uint32_t bits;
        if (!array_view_get_u32(a, row, &bits)) return out->append("NULL"), void();
        float v;
        std::memcpy(&v, &bits, 4);
        append_float(v, out);
        return;
    }
    case Arrow_Type::DOUBLE: {
        uint64_t bits;
        if (!array_view_get_u64(a, row, &bits)) return out->append("NULL"), void();
        double v;
        std::memcpy(&v, &bits, 8);
        append_float(v, out);
        return;
    }
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: {
        std::string_view s;
        if (!array_view_get_string(a, row, &s)) return out->append("NULL"), void();
        if (type == Arrow_Type::STRING) dump_escaped(s, out);
        else arrow_append_hex(reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()), -1, out);
        return;
    }
    case Arrow_Type::FIXED_SIZE_BINARY: {
        Arrow_Bytes values = array_get_buffer(a, 1);
        // The width is derived, not stored: 48 bytes over 3 rows gives 16. This needs a buffer
        // size without padding.
        int64_t width = a->length > 0 ? values.size / a->length : 0;
        if (!values.data || width <= 0) return out->append("NULL"), void();
        if (uuid && width == 16) arrow_append_uuid(values.data + row * width, out);
        else arrow_append_hex(values.data + row * width, width, -1, out);
        return;
    }
    case Arrow_Type::INTERVAL_MONTH_DAY_NANO: {
        Arrow_Bytes values = array_get_buffer(a, 1);
        if (!values.data || (row + 1) * 16 > values.size) return out->append("NULL"), void();
        arrow_append_interval(values.data + row * 16, out);
        return;
    }
    case Arrow_Type::LIST: {
        Arrow_Bytes offsets = array_get_buffer(a, 1);
        // Row r needs offsets r and r + 1, four bytes each: row 2 ends at byte 16.
        if (!offsets.data || (row + 2) * 4 > offsets.size || a->n_children != 1 || !a->children[0])
            return out->append("NULL"), void();
        int32_t start, end;
        std::memcpy(&start, offsets.data + row * 4, 4);
        std::memcpy(&end, offsets.data + row * 4 + 4, 4);
        const Arrow_Array* child = a->children[0];
        // A child that has children of its own is a nested list.
        Arrow_Type child_type = child->n_children == 1 ? Arrow_Type::LIST : leaf;
        out->push_back('[');
        // Offsets 3 and 5 print child rows 3 and 4; equal offsets print [].
        for (int32_t i = start; i < end; i++) {
            if (i > start) out->append(", ");
            dump_cell(child, child_type, leaf, i, out);
        }
        out->push_back(']');
        return;
    }
    default: out->append("NULL"); return;
    }
}
