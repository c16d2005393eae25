/*
 * Builds one array out of several by writing the rows of each input one after another, buffer by
 * buffer. concatenate_arrays picks a Layout from the column type and hands over to join, which
 * checks the inputs, creates the result, writes its validity bitmap and calls join_values for the
 * rest. For a list, join_values calls join again on the children with the layout that child_layout
 * infers, so nested lists are handled by recursion. When a step fails after the result exists,
 * join frees it; the steps below only report the error.
 */
#include "arrow_concat.h"

#include <cstring>

namespace {

// Var_Binary and List share the offsets code in join_values. Unknown is refused there, so it
// passes only when there are no rows or no values buffer to fill.
enum class Layout_Kind : uint8_t { Fixed, Bits, Var_Binary, List, Unknown };

struct Layout {
    Layout_Kind kind;
    int64_t width;  // bytes per row for Fixed
};

// Slot i of an input with at least `needed` readable bytes, or null. Arrays
// made here are bounded by their registered lengths; foreign ones are taken
// at their word.
const uint8_t* input_slot(const Arrow_Array* array, int64_t i, int64_t needed) {
    // Null covers both an absent slot and a registered buffer that is too short. Callers decide
    // what it means: join takes it as all rows valid, the offsets code as bad input.
    if (!array->buffers || i >= array->n_buffers || !array->buffers[i]) return nullptr;
    if (array_is_own(array)) {
        Arrow_Bytes bytes = array_get_buffer(array, i);
        if (!bytes.data || bytes.size < needed) return nullptr;
        return bytes.data;
    }
    return static_cast<const uint8_t*>(array->buffers[i]);
}

int64_t fixed_width(Arrow_Type type) {
    switch (type) {
    case Arrow_Type::UINT8:
    case Arrow_Type::INT8: return 1;
    case Arrow_Type::UINT16:
    case Arrow_Type::INT16:
    case Arrow_Type::HALF_FLOAT: return 2;
    case Arrow_Type::UINT32:
    case Arrow_Type::INT32:
    case Arrow_Type::FLOAT:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32:
    case Arrow_Type::INTERVAL_MONTHS: return 4;
    case Arrow_Type::UINT64:
    case Arrow_Type::INT64:
    case Arrow_Type::DOUBLE:
    case Arrow_Type::DATE64:
    case Arrow_Type::TIMESTAMP:
    case Arrow_Type::TIME64:
    case Arrow_Type::DURATION:
    case Arrow_Type::INTERVAL_DAY_TIME: return 8;
    case Arrow_Type::INTERVAL_MONTH_DAY_NANO: return 16;
    default: return 0;
    }
}

// The width of a fixed-width column whose type does not fix it (byte width
// of FIXED_SIZE_BINARY, list children): the values per row of the first
// non-empty input.
int64_t measured_width(Arrow_Array* const* arrays, int64_t count) {
    for (int64_t k = 0; k < count; k++) {
        Arrow_Array* a = arrays[k];
        // An empty input tells nothing about the width and would divide by zero. With rows, 48
        // bytes of values over 3 rows give a width of 16.
        if (a->length <= 0) continue;
        Arrow_Bytes values = array_get_buffer(a, 1);
        return values.size / a->length;
    }
    return 0;
}

Layout layout_of(Arrow_Type type, Arrow_Array* const* arrays, int64_t count) {
    switch (type) {
    case Arrow_Type::BOOL: return {Layout_Kind::Bits, 0};
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: return {Layout_Kind::Var_Binary, 0};
    case Arrow_Type::LIST: return {Layout_Kind::List, 0};
    case Arrow_Type::FIXED_SIZE_BINARY: return {Layout_Kind::Fixed, measured_width(arrays, count)};
    default: break;
    }
    int64_t width = fixed_width(type);
    if (width > 0) return {Layout_Kind::Fixed, width};
    return {Layout_Kind::Unknown, 0};
}

// List children carry no type; their shape tells the layout. A values
// bitmap holds fewer than four bytes per row, every value layout here more.
Layout child_layout(Arrow_Array* const* arrays, int64_t count) {
    // The tests of shape come before the tests of size because they also work on children without
    // rows, which have no bytes to measure.
    for (int64_t k = 0; k < count; k++) {
        const Arrow_Array* a = arrays[k];
        if (a->n_children == 1) return {Layout_Kind::List, 0};
        if (a->n_buffers == 3) return {Layout_Kind::Var_Binary, 0};
    }
    for (int64_t k = 0; k < count; k++) {
        Arrow_Array* a = arrays[k];
        if (a->length <= 0) continue;
        Arrow_Bytes values = array_get_buffer(a, 1);
        // Ten booleans take 2 bytes, below the limit of 40; ten 4-byte values take exactly 40 and
        // go on to Fixed with width 4.
        if (values.size < a->length * 4) return {Layout_Kind::Bits, 0};
        return {Layout_Kind::Fixed, values.size / a->length};
    }
    // No child has rows, so there is no width to measure. The total is then zero and join skips
    // the values, so the zero width is not refused.
    return {Layout_Kind::Fixed, 0};
}

// Appends n bits, read from bit 0 of src, at bit dst_pos. Single bits are set but never cleared,
// so the destination has to start out zeroed.
void copy_bits(uint8_t* dst, int64_t dst_pos, const uint8_t* src, int64_t n) {
    if (n <= 0) return;
    // On a byte boundary whole bytes are copied and only the tail goes bit by bit: n = 11 at
    // dst_pos = 8 copies one byte to dst + 1, then bits 8 to 10 go to positions 16 to 18.
    if ((dst_pos & 7) == 0) {
        int64_t whole = n >> 3;
        std::memcpy(dst + (dst_pos >> 3), src, static_cast<size_t>(whole));
        for (int64_t i = whole * 8; i < n; i++)
            if (arrow_bit_get(src, i)) arrow_bit_set(dst, dst_pos + i);
        return;
    }
    for (int64_t i = 0; i < n; i++)
        if (arrow_bit_get(src, i)) arrow_bit_set(dst, dst_pos + i);
}

void set_bits(uint8_t* dst, int64_t dst_pos, int64_t n) {
    for (int64_t i = 0; i < n; i++) arrow_bit_set(dst, dst_pos + i);
}

Arrow_Concat_Error join(Arrow_Array* const* arrays, int64_t count, int64_t total, Layout layout,
                        Arrow_Allocator allocator, Arrow_Array** out);

// Relies on join having checked every input and set up the result's slots. On an error, whatever
// was already reserved stays in result for join to free.
Arrow_Concat_Error join_values(Arrow_Array* result, Arrow_Array* const* arrays, int64_t count, int64_t total,
                               Layout layout, Arrow_Allocator allocator) {
    switch (layout.kind) {
    case Layout_Kind::Fixed: {
        // Dividing first shows that total * width fits in 64 bits before it is computed; a width
        // of zero is refused before it can be a divisor.
        if (layout.width <= 0 || total > INT64_MAX / layout.width) return Arrow_Concat_Error::Bad_Input;
        if (!array_reserve_slot(result, 1, total * layout.width)) return Arrow_Concat_Error::Out_Of_Memory;
        auto* dst = static_cast<uint8_t*>(const_cast<void*>(result->buffers[1]));
        int64_t p = 0;
        for (int64_t k = 0; k < count; k++) {
            const Arrow_Array* a = arrays[k];
            int64_t bytes = a->length * layout.width;
            const uint8_t* src = input_slot(a, 1, bytes);
            if (src && bytes > 0) std::memcpy(dst + p * layout.width, src, static_cast<size_t>(bytes));
            p += a->length;
        }
        return Arrow_Concat_Error::OK;
    }
    case Layout_Kind::Bits: {
        if (!array_reserve_slot(result, 1, (total + 7) / 8)) return Arrow_Concat_Error::Out_Of_Memory;
        auto* dst = static_cast<uint8_t*>(const_cast<void*>(result->buffers[1]));
        int64_t p = 0;
        for (int64_t k = 0; k < count; k++) {
            const Arrow_Array* a = arrays[k];
            const uint8_t* src = input_slot(a, 1, (a->length + 7) / 8);
            // Inputs are packed without padding: after an input of 3 rows the next one starts at
            // bit 3, so its bytes cannot simply be copied.
            if (src) copy_bits(dst, p, src, a->length);
            p += a->length;
        }
        return Arrow_Concat_Error::OK;
    }
    case Layout_Kind::Var_Binary:
    case Layout_Kind::List: {
        bool list = layout.kind == Layout_Kind::List;
        // Each row needs its end and the first row its start, so zero rows still take one offset.
        if (!array_reserve_slot(result, 1, total * 4 + 4)) return Arrow_Concat_Error::Out_Of_Memory;
        auto* offsets = static_cast<int32_t*>(const_cast<void*>(result->buffers[1]));
        // First pass: validate every input's offsets and add up its payload.
        int64_t payload = 0;
        for (int64_t k = 0; k < count; k++) {
            const Arrow_Array* a = arrays[k];
            if (a->length == 0) continue;
            const uint8_t* src = input_slot(a, 1, a->length * 4 + 4);
            if (!src) return Arrow_Concat_Error::Bad_Input;
            int32_t first, last;
            std::memcpy(&first, src, 4);
            std::memcpy(&last, src + a->length * 4, 4);
            // A string input may start above 0, because the copy below leaves out the bytes before
            // first. A list must start at 0, because its child is joined whole.
            if (first < 0 || last < first || (list && first != 0)) return Arrow_Concat_Error::Bad_Input;
            if (list && (a->n_children != 1 || !a->children || !a->children[0] || a->children[0]->length < last))
                return Arrow_Concat_Error::Bad_Input;
            // The bytes may be missing only when the last offset is 0, which means that every
            // value is empty.
            if (!list && !input_slot(a, 2, last) && last > 0) return Arrow_Concat_Error::Bad_Input;
            payload += last - first;
        }
        // In a join that succeeds no result offset passes payload, so this test keeps the
        // narrowing casts below lossless.
        if (payload > INT32_MAX) return Arrow_Concat_Error::Too_Large;
        uint8_t* data = nullptr;
        if (!list) {
            if (!array_reserve_slot(result, 2, payload)) return Arrow_Concat_Error::Out_Of_Memory;
            data = static_cast<uint8_t*>(const_cast<void*>(result->buffers[2]));
        }
        // base is the payload placed so far. Offsets [0, 3, 5] followed by [2, 4] become [0, 3, 5,
        // 7]: for the second input base is 5 and first is 2, so 4 turns into 5 + 4 - 2.
        int64_t p = 0, base = 0;
        offsets[0] = 0;
        for (int64_t k = 0; k < count; k++) {
            const Arrow_Array* a = arrays[k];
            if (a->length == 0) continue;
            const uint8_t* src = input_slot(a, 1, a->length * 4 + 4);
            int32_t first;
            std::memcpy(&first, src, 4);
            int32_t prev = first;
            for (int64_t i = 1; i <= a->length; i++) {
                int32_t off;
                std::memcpy(&off, src + i * 4, 4);
                // The first pass looked only at the two end offsets. A decrease between them is
                // found here, after part of the result is written, and join then discards it all.
                if (off < prev) return Arrow_Concat_Error::Bad_Input;
                prev = off;
                offsets[p + i] = static_cast<int32_t>(base + off - first);
            }
            // The slot needs no null test here: prev is now the last offset, and the first pass
            // refused an input with a last offset above 0 and no data.
            if (data && prev > first)
                std::memcpy(data + base, input_slot(a, 2, prev) + first, static_cast<size_t>(prev - first));
            base += prev - first;
            p += a->length;
        }
        if (!list) return Arrow_Concat_Error::OK;

        // Children: every input has exactly one; join them as a column.
        auto* children = static_cast<Arrow_Array**>(arrow_alloc(allocator, count * int64_t(sizeof(Arrow_Array*))));
        if (!children) return Arrow_Concat_Error::Out_Of_Memory;
        int64_t n = 0, child_total = 0;
        for (int64_t k = 0; k < count; k++) {
            const Arrow_Array* a = arrays[k];
            // Empty inputs skipped the checks of the first pass, so they may lack a child and are
            // left out here.
            if (a->n_children == 1 && a->children && a->children[0]) {
                children[n++] = a->children[0];
                child_total += a->children[0]->length;
            }
        }
        Arrow_Array* child = nullptr;
        Arrow_Concat_Error error = Arrow_Concat_Error::OK;
        // Reached only when all inputs are empty, since one with rows must have a child.
        if (n == 0) {
            child = array_init(0, allocator);
            if (!child) error = Arrow_Concat_Error::Out_Of_Memory;
        } else {
            error = join(children, n, child_total, child_layout(children, n), allocator, &child);
        }
        arrow_free(allocator, children);
        if (error != Arrow_Concat_Error::OK) return error;
        auto* table = static_cast<Arrow_Array**>(arrow_alloc(allocator, sizeof(Arrow_Array*)));
        if (!table) {
            array_free(child, allocator);
            return Arrow_Concat_Error::Out_Of_Memory;
        }
        table[0] = child;
        result->children = table;
        result->n_children = 1;
        return Arrow_Concat_Error::OK;
    }
    case Layout_Kind::Unknown: break;
    }
    return Arrow_Concat_Error::Bad_Input;
}

Arrow_Concat_Error join(Arrow_Array* const* arrays, int64_t count, int64_t total, Layout layout,
                        Arrow_Allocator allocator, Arrow_Array** out) {
    int64_t sum = 0;
    int64_t nulls = 0;
    for (int64_t k = 0; k < count; k++) {
        // An input with an offset is refused because the copies start at row 0 of each buffer.
        if (!arrays[k] || arrays[k]->length < 0 || arrays[k]->offset != 0) return Arrow_Concat_Error::Bad_Input;
        sum += arrays[k]->length;
        nulls += arrays[k]->null_count;
    }
    // Buffers are sized by total but filled by the input lengths, so a mismatch would write past
    // the end or leave rows unfilled.
    if (sum != total) return Arrow_Concat_Error::Bad_Input;

    Arrow_Array* result = array_init(total, allocator);
    if (!result) return Arrow_Concat_Error::Out_Of_Memory;
    int64_t n_buffers = arrays[0]->n_buffers;
    result->null_count = nulls;
    if (n_buffers > 0) {
        array_allocate_buffers(result, n_buffers);
        if (result->n_buffers != n_buffers || !array_registered_buffer(result, n_buffers - 1)) {
            array_free(result, allocator);
            return Arrow_Concat_Error::Out_Of_Memory;
        }
    }
    // The bitmap is written even if no input has one; the rows of an input without it are marked
    // valid.
    if (n_buffers >= 1 && total > 0) {
        if (!array_reserve_slot(result, 0, (total + 7) / 8)) {
            array_free(result, allocator);
            return Arrow_Concat_Error::Out_Of_Memory;
        }
        auto* bits = static_cast<uint8_t*>(const_cast<void*>(result->buffers[0]));
        int64_t p = 0;
        for (int64_t k = 0; k < count; k++) {
            const Arrow_Array* a = arrays[k];
            const uint8_t* src = input_slot(a, 0, (a->length + 7) / 8);
            if (src) copy_bits(bits, p, src, a->length);
            else set_bits(bits, p, a->length);
            p += a->length;
        }
    }
    // Rows of no bytes need no values; offsets and children still do.
    bool no_values = total == 0 && layout.kind != Layout_Kind::Var_Binary && layout.kind != Layout_Kind::List;
    if (n_buffers >= 2 && !no_values) {
        Arrow_Concat_Error error = join_values(result, arrays, count, total, layout, allocator);
        if (error != Arrow_Concat_Error::OK) {
            array_free(result, allocator);
            return error;
        }
    }
    *out = result;
    return Arrow_Concat_Error::OK;
}

}  // namespace

Arrow_Concat_Error concatenate_arrays(Arrow_Array* const* arrays, int64_t count, int64_t total, Arrow_Type type,
                                     Arrow_Allocator allocator, Arrow_Array** out) {
    *out = nullptr;
    if (!arrays || count <= 0) return Arrow_Concat_Error::No_Input;
    return join(arrays, count, total, layout_of(type, arrays, count), allocator, out);
}
