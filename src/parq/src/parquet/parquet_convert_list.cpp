// List columns of any depth. The list structure is rebuilt from repetition
// and definition levels with thresholds taken from the schema, so null lists
// stay null, empty lists stay empty and null elements are told apart from
// both, at every level.

#include <cstring>

#include "parquet_column_plan.h"
#include "arrow_view.h"
#include "parquet_convert.h"
#include "parquet_convert_page.h"
#include "parquet_decode.h"
#include "parquet_grow.h"
#include "parquet_levels.h"
#include "parquet_schema.h"

namespace {

// How the leaf is gathered and written out: Bool as one byte per element packed to bits at the
// end, Fixed as width bytes per element, String as data bytes plus end offsets.
enum class Leaf_Kind : uint8_t { Bool, Fixed, String };

// One list depth. A definition level below nonnull means a null list, one from nonnull up to but
// not including nonempty means an empty list, and nonempty or more means an element is there. An
// optional list of optional elements gives nonnull 1 and nonempty 2, so level 0 is null, 1 is
// empty, 2 is a null element and 3 is a value.
struct List_Level {
    int32_t nonnull;   // definition level from which this level's list is not null
    int32_t nonempty;  // definition level from which it holds an element
    Grow_Buffer valid;    // one byte per slot
    Grow_Buffer offsets;  // int32 start of each slot in the level below
    // Slots pushed so far. It is raised once both valid and offsets have taken the slot, and the
    // level above reads it as the start of its next list.
    int64_t count;
};

// State carried across all pages of one column. A list may continue on the next page, so the level
// counts and open_levels must not be reset between pages.
struct List_State {
    int32_t max_def;
    int32_t max_rep;
    List_Level levels[k_max_list_depth];
    Leaf_Kind leaf_kind;
    // Bytes per element in the output for Fixed leaves, 4 or 8. It can differ from the stored
    // width: half floats take two bytes in the page and four here.
    int64_t width;
    int32_t physical;
    Grow_Buffer leaf_valid;   // one byte per leaf element
    Grow_Buffer leaf_values;  // fixed: width bytes per element; bool: one byte each; string: data bytes
    Grow_Buffer leaf_offsets; // strings: int32 end of each element
    // Elements seen, nulls included. It keeps growing after values_failed is set, while the three
    // leaf buffers stop growing.
    int64_t leaf_count;
    int64_t leaf_nulls;
    Dictionary dict;
    bool dict_loaded;
    Page_Scratch scratch;
    bool first_entry;
    // Bounds which lists the next entry may continue: a repetition level above it points into a
    // list that was null or empty.
    int open_levels;     // leading list levels the last entry put an element in
    int64_t entries;     // level entries of the pages read
    bool values_failed;  // the leaf values could not be read; levels are still counted
};

// Walks the schema from below the root to the leaf, adding one definition level per optional or
// repeated node. For optional, repeated, optional the running value goes 1, 2, 3: the repeated
// node records nonnull 1 and nonempty 2, and max_def ends at 3. A path with no repeated node is
// not a list and gives SCHEMA_ERROR.
Error_Code list_thresholds(const Convert_Input& in, List_State* s) {
    const Schema_Path& path = *in.path;
    int32_t def = 0;
    int level = 0;
    for (int d = 1; d <= path.depth; d++) {
        int32_t rep = in.schema[path.index[d]].repetition_type;
        if (rep == REPEATED) {
            // The levels array has a fixed size, so this test has to come before the writes below.
            if (level >= k_max_list_depth) return Error_Code::NOT_IMPLEMENTED;
            // Taken before the increment: the value so far says that everything above the repeated
            // node is present, which is what makes the list itself non-null.
            s->levels[level].nonnull = def;
            def++;
            s->levels[level].nonempty = def;
            level++;
        } else if (rep == OPTIONAL) {
            def++;
        }
    }
    s->max_def = def;
    s->max_rep = level;
    return level >= 1 ? Error_Code::OK : Error_Code::SCHEMA_ERROR;
}

// Adds one list slot. child_start is the size of the level below at this moment, so the slot has
// to be pushed before any of its own elements are. The slot's end is not stored, as it is the
// start of the next slot or, for the last one, the final child count.
bool push_slot(List_Level* l, bool valid, int64_t child_start) {
    // Arrow list offsets are 32-bit here, so a start beyond INT32_MAX cannot be stored.
    if (child_start > INT32_MAX) return false;
    uint8_t v = valid;
    int32_t start = int32_t(child_start);
    if (!grow_append(&l->valid, &v, 1) || !grow_append(&l->offsets, &start, 4)) return false;
    l->count++;
    return true;
}

// Size of whatever the given level's offsets point into: the next list level or, for the innermost
// list, the leaf.
int64_t child_count(const List_State* s, int level) {
    return level + 1 < s->max_rep ? s->levels[level + 1].count : s->leaf_count;
}

// Decides whether the leaf kind can be read in this encoding and whether values go through the
// dictionary. A dictionary encoding without a dictionary page is a malformed file rather than an
// unsupported one, hence the different error.
Error_Code choose_encoding(const List_State* s, int32_t encoding, bool has_dict, bool* dict) {
    *dict = false;
    if (is_dictionary_encoding(encoding)) {
        if (s->leaf_kind == Leaf_Kind::Bool) return Error_Code::UNSUPPORTED_ENCODING;
        if (!has_dict) return Error_Code::INVALID_FORMAT;
        *dict = true;
        return Error_Code::OK;
    }
    if (encoding == PLAIN) return Error_Code::OK;
    if (encoding == RLE && s->leaf_kind == Leaf_Kind::Bool) return Error_Code::OK;
    if (encoding == DELTA_BINARY_PACKED && s->leaf_kind == Leaf_Kind::Fixed &&
        (s->physical == INT32 || s->physical == INT64))
        return Error_Code::OK;
    return Error_Code::UNSUPPORTED_ENCODING;
}

// The page's present leaf values, packed, into scratch.values (fixed and
// bool) or appended straight to the leaf data (strings, in element order).
Error_Code read_leaf_page(List_State* s, const Convert_Input& in, const Page_Parts& p) {
    bool dict = false;
    Error_Code error = choose_encoding(s, p.encoding, in.reader->has_dictionary_page, &dict);
    // The refusal is noted on the reader for an unsupported encoding alone; a missing dictionary
    // returns its error without one.
    if (error == Error_Code::UNSUPPORTED_ENCODING)
        in.reader->refused = Page_Refusal{0, p.version == 2 ? DATA_PAGE_V2 : DATA_PAGE, p.encoding};
    if (error != Error_Code::OK) return error;
    // Nulls and empty lists store no value, so the counts below use the present values and not the
    // page's level entries.
    const int64_t c = p.present;
    const int32_t* indices = nullptr;
    if (dict) {
        // The decoded dictionary is kept in the state and shared by all later pages of the column.
        if (!s->dict_loaded) {
            // Fixed-length leaves are FLOAT16 values, two bytes each.
            const int32_t width = s->physical == FIXED_LEN_BYTE_ARRAY ? 2 : 0;
            error = dictionary_decode_page(&in.reader->dictionary_page, s->physical, in.codec, in.allocator, width,
                                           &s->dict);
            if (error != Error_Code::OK) return error;
            s->dict_loaded = true;
        }
        // With no present values indices stays null, which is fine because the loops that use it
        // run zero times.
        if (c > 0) {
            error = decode_dictionary_indices(p.values, p.values_len, c, s->dict.num_values, &s->scratch.indices,
                                              &indices);
            if (error != Error_Code::OK) return error;
        }
    }
    if (s->leaf_kind == Leaf_Kind::Bool) {
        if (!scratch_reserve_elems(&s->scratch.values, c, 1)) return Error_Code::OUT_OF_MEMORY;
        if (p.encoding == RLE) {
            // Runs of bit width 1 behind a 4-byte length.
            if (!scratch_reserve_elems(&s->scratch.indices, c, 4)) return Error_Code::OUT_OF_MEMORY;
            // Boolean leaves cannot be dictionary encoded, so the index scratch is free to hold
            // the decoded 32-bit values before they are narrowed to bytes.
            auto* bits = reinterpret_cast<int32_t*>(s->scratch.indices.data);
            int64_t decoded = 0, consumed = 0;
            if (c > 0 && !decode_levels(p.values, p.values_len, c, 1, bits, c, &decoded, &consumed))
                return Error_Code::INVALID_FORMAT;
            for (int64_t i = 0; i < c; i++) s->scratch.values.data[i] = uint8_t(bits[i]);
            return Error_Code::OK;
        }
        // Plain booleans are packed eight to a byte, so 10 values need (10 + 7) / 8 = 2 bytes.
        if ((c + 7) / 8 > p.values_len) return Error_Code::INVALID_FORMAT;
        // Lowest bit first: value 10 is bit 2 of byte 1.
        for (int64_t i = 0; i < c; i++) s->scratch.values.data[i] = (p.values[i >> 3] >> (i & 7)) & 1;
        return Error_Code::OK;
    }
    if (s->leaf_kind == Leaf_Kind::Fixed) {
        const int64_t w = s->width;
        if (!scratch_reserve_elems(&s->scratch.values, c, w)) return Error_Code::OUT_OF_MEMORY;
        uint8_t* dst = s->scratch.values.data;
        if (dict) {
            for (int64_t i = 0; i < c; i++) {
                const void* src = nullptr;
                switch (s->physical) {
                case INT32: src = &s->dict.int32_values[indices[i]]; break;
                case FLOAT: src = &s->dict.float_values[indices[i]]; break;
                case INT64: src = &s->dict.int64_values[indices[i]]; break;
                case DOUBLE: src = &s->dict.double_values[indices[i]]; break;
                case FIXED_LEN_BYTE_ARRAY: {
                    const Byte_String& e = s->dict.byte_array_values[indices[i]];
                    // Half floats are little-endian and widened to float: bytes 00 3C form 0x3C00,
                    // which becomes 1.0. An entry that is not two bytes long yields 0.0.
                    float v = e.size == 2 ? arrow_half_to_float(uint16_t(e.data[0] | e.data[1] << 8)) : 0.0f;
                    std::memcpy(dst + i * w, &v, 4);
                    // Goes on with the next value of the loop, skipping the shared copy below,
                    // since src was not set for this type.
                    continue;
                }
                default: return Error_Code::INVALID_FORMAT;
                }
                std::memcpy(dst + i * w, src, size_t(w));
            }
        } else if (p.encoding == DELTA_BINARY_PACKED) {
            if (c > 0) {
                // The header is checked before the decoder is given dst, which has room for c
                // values.
                if (!delta_header_sound(p.values, p.values_len)) return Error_Code::INVALID_FORMAT;
                int64_t decoded = 0, consumed = 0;
                error = decode_delta_binary_packed(p.values, p.values_len, c, s->physical, dst, &decoded, &consumed);
                if (error != Error_Code::OK) return error;
                // A stream that ends early would leave the tail of dst holding old scratch
                // contents, so too few values is an error.
                if (decoded < c) return Error_Code::INVALID_FORMAT;
            }
        } else if (s->physical == FIXED_LEN_BYTE_ARRAY) {
            // Dividing the available length instead of multiplying c keeps the bound free of
            // overflow.
            if (c > p.values_len / 2) return Error_Code::INVALID_FORMAT;
            auto* out = reinterpret_cast<float*>(dst);
            for (int64_t i = 0; i < c; i++)
                out[i] = arrow_half_to_float(uint16_t(p.values[2 * i] | p.values[2 * i + 1] << 8));
        } else {
            // Same bound by division, with w the stored width as well as the output width in this
            // branch. Bytes left over after c values are ignored.
            if (c > p.values_len / w) return Error_Code::INVALID_FORMAT;
            if (c > 0) std::memcpy(dst, p.values, size_t(c * w));
        }
        return Error_Code::OK;
    }
    // Strings: remember where each present value lies (offset, length) in
    // scratch.values as pairs of int64.
    if (!scratch_reserve_elems(&s->scratch.values, c, 16)) return Error_Code::OUT_OF_MEMORY;
    // No string bytes are copied here. add_leaf copies them through these spans, so p.values must
    // stay valid until assemble_page has finished with the page.
    auto* spans = reinterpret_cast<int64_t*>(s->scratch.values.data);
    int64_t pos = 0;
    for (int64_t i = 0; i < c; i++) {
        if (dict) {
            // A negative offset marks a dictionary entry: index 0 becomes -1 and index 3 becomes
            // -4. Page offsets are 0 or more, so the two cannot collide, and add_leaf undoes it
            // with -1 - at.
            spans[2 * i] = -1 - indices[i];
            spans[2 * i + 1] = s->dict.byte_array_values[indices[i]].size;
            continue;
        }
        // Plain strings have a 4-byte length in front. For a first value "hi" the length is read
        // at 0, the span is (4, 2) and the next length starts at 6.
        if (p.values_len - pos < 4) return Error_Code::INVALID_FORMAT;
        uint32_t len;
        std::memcpy(&len, p.values + pos, 4);
        pos += 4;
        // Compared with what is left after the prefix, in 64 bits, so a huge length cannot wrap
        // around and pass.
        if (int64_t(len) > p.values_len - pos) return Error_Code::INVALID_FORMAT;
        spans[2 * i] = pos;
        spans[2 * i + 1] = len;
        pos += len;
    }
    return Error_Code::OK;
}

// Appends one element, null or present, to the leaf. value_index counts present values within the
// current page and is not used for nulls.
Error_Code add_leaf(List_State* s, bool valid, int64_t value_index, const Page_Parts& p) {
    // Once the values have failed, the element count is still needed for the offsets of the
    // innermost list and for the trace, but the value scratch must not be read.
    if (s->values_failed) {
        s->leaf_count++;
        return Error_Code::OK;
    }
    uint8_t v = valid;
    if (!grow_append(&s->leaf_valid, &v, 1)) return Error_Code::OUT_OF_MEMORY;
    s->leaf_count++;
    if (!valid) s->leaf_nulls++;
    switch (s->leaf_kind) {
    case Leaf_Kind::Bool: {
        uint8_t bit = valid ? s->scratch.values.data[value_index] : 0;
        if (!grow_append(&s->leaf_values, &bit, 1)) return Error_Code::OUT_OF_MEMORY;
        break;
    }
    case Leaf_Kind::Fixed: {
        if (!grow_reserve(&s->leaf_values, s->width)) return Error_Code::OUT_OF_MEMORY;
        uint8_t* dst = s->leaf_values.data + s->leaf_values.size;
        if (valid) std::memcpy(dst, s->scratch.values.data + value_index * s->width, size_t(s->width));
        else std::memset(dst, 0, size_t(s->width));
        s->leaf_values.size += s->width;
        break;
    }
    case Leaf_Kind::String: {
        if (valid) {
            auto* spans = reinterpret_cast<const int64_t*>(s->scratch.values.data);
            int64_t at = spans[2 * value_index], len = spans[2 * value_index + 1];
            const uint8_t* bytes = at < 0 ? s->dict.byte_array_values[-1 - at].data : p.values + at;
            // Checked before appending because the end offset below is narrowed to 32 bits.
            if (s->leaf_values.size + len > INT32_MAX) return Error_Code::COLUMN_TOO_LARGE;
            if (!grow_append(&s->leaf_values, bytes, len)) return Error_Code::OUT_OF_MEMORY;
        }
        // Written for nulls too, where it repeats the previous end and so gives a zero-length
        // element: "ab", null, "c" yields 2, 2, 3.
        int32_t end = int32_t(s->leaf_values.size);
        if (!grow_append(&s->leaf_offsets, &end, 4)) return Error_Code::OUT_OF_MEMORY;
        break;
    }
    }
    return Error_Code::OK;
}

// Applies one page's entries to the levels and the leaf.
Error_Code assemble_page(List_State* s, const Page_Parts& p) {
    // Restarts at 0 for each page because the scratch holds the present values of the current page
    // alone.
    int64_t next_value = 0;
    const int R = s->max_rep;
    for (int64_t e = 0; e < p.k; e++) {
        int32_t r = p.rep[e];
        // Without definition levels each entry counts as fully present.
        int32_t d = p.def ? p.def[e] : s->max_def;
        if (r < 0 || r > R || d < 0 || d > s->max_def) return Error_Code::INVALID_FORMAT;
        // The column's first entry has to open a row, as there is no list yet to continue.
        if (s->first_entry && r != 0) return Error_Code::INVALID_FORMAT;
        s->first_entry = false;
        // Since r is at most R, open_levels is below R here and indexes a real level. A skipped
        // entry leaves open_levels as it was, so a run of padding entries is handled the same way
        // throughout.
        if (r > s->open_levels) {
            // An entry that continues a null or empty list: writers of
            // fixed-size arrays pad a null array to its size so. It may
            // not put anything into that list.
            if (d >= s->levels[s->open_levels].nonempty) return Error_Code::INVALID_FORMAT;
            continue;
        }
        // A continued list must hold elements up to the level it continues.
        if (r >= 1 && d < s->levels[r - 1].nonempty) return Error_Code::INVALID_FORMAT;
        // Counts the lists from the top that hold an element at this definition level. This is
        // done after the checks above, which need the value left by the previous entry.
        s->open_levels = 0;
        while (s->open_levels < R && d >= s->levels[s->open_levels].nonempty) s->open_levels++;
        bool reached = true;
        // Repetition level r continues the list at level r, so the lists below it start anew: r =
        // 0 opens a slot from the outermost level down, and r = R opens none and just adds a leaf
        // element.
        for (int j = r; j < R; j++) {  // level index j is list level j + 1
            // A null or empty list has nothing beneath it, so the deeper levels get no slot at
            // all.
            if (j > 0 && d < s->levels[j - 1].nonempty) {
                reached = false;
                break;
            }
            // child_count is read before anything goes into the level below for this entry, which
            // makes it this slot's start.
            if (!push_slot(&s->levels[j], d >= s->levels[j].nonnull, child_count(s, j)))
                return Error_Code::INVALID_FORMAT;
        }
        if (!reached || d < s->levels[R - 1].nonempty) continue;
        // At this point a level below max_def means the element exists but is null, or something
        // between the list and the element is.
        bool valid = d == s->max_def;
        Error_Code error = add_leaf(s, valid, valid ? next_value : 0, p);
        if (error != Error_Code::OK) return error;
        // Values are packed without gaps for nulls, so the position moves on for present elements
        // alone.
        if (valid) next_value++;
    }
    return Error_Code::OK;
}

// Gives an array its validity (from one byte per slot) and null count.
bool fill_validity(Arrow_Array* a, const Grow_Buffer& valid, int64_t n) {
    if (!array_reserve_slot(a, 0, (n + 7) / 8)) return false;
    auto* bits = static_cast<uint8_t*>(const_cast<void*>(a->buffers[0]));
    int64_t nulls = 0;
    for (int64_t i = 0; i < n; i++) {
        if (valid.data[i]) arrow_bit_set(bits, i);
        else nulls++;
    }
    a->null_count = nulls;
    return true;
}

// Gives the parent its single child through a one-entry pointer table. On failure the child is not
// linked and still belongs to the caller, which has to free it.
bool attach_child(Arrow_Array* parent, Arrow_Array* child, Arrow_Allocator allocator) {
    auto* table = static_cast<Arrow_Array**>(arrow_alloc(allocator, sizeof(Arrow_Array*)));
    if (!table) return false;
    table[0] = child;
    parent->children = table;
    parent->n_children = 1;
    return true;
}

Error_Code build_arrays(List_State* s, const Convert_Input& in) {
    Arrow_Array* parent = in.array;
    // Each row opens exactly one outermost slot, so a differing count means the pages held too few
    // or too many rows.
    if (s->levels[0].count != parent->length) return Error_Code::INVALID_FORMAT;
    for (int j = 0; j < s->max_rep; j++) {
        List_Level& l = s->levels[j];
        Arrow_Array* a = j == 0 ? parent : array_init(l.count, in.arrays);
        if (!a) return Error_Code::OUT_OF_MEMORY;
        if (j > 0 && !attach_child(parent, a, in.arrays)) {
            array_free(a, in.arrays);
            return Error_Code::OUT_OF_MEMORY;
        }
        array_allocate_buffers(a, 2);
        // array_allocate_buffers has its result ignored here, so success is read from the array
        // itself.
        if (a->n_buffers != 2 || !array_registered_buffer(a, 1)) return Error_Code::OUT_OF_MEMORY;
        if (!fill_validity(a, l.valid, l.count)) return Error_Code::OUT_OF_MEMORY;
        // A list array of n slots needs n + 1 offsets: the stored starts and one closing end.
        if (!array_reserve_slot(a, 1, l.count * 4 + 4)) return Error_Code::OUT_OF_MEMORY;
        auto* offsets = static_cast<int32_t*>(const_cast<void*>(a->buffers[1]));
        // An empty level may have no buffer, so the copy is skipped then.
        if (l.count > 0) std::memcpy(offsets, l.offsets.data, size_t(l.count * 4));
        int64_t end = child_count(s, j);
        if (end > INT32_MAX) return Error_Code::COLUMN_TOO_LARGE;
        // Closes the last list. In the two-level example at assemble_page the inner starts 0, 2
        // get the end 2, so the lists have lengths 2 and 0.
        offsets[l.count] = int32_t(end);
        parent = a;
    }
    Arrow_Array* leaf = array_init(s->leaf_count, in.arrays);
    if (!leaf) return Error_Code::OUT_OF_MEMORY;
    if (!attach_child(parent, leaf, in.arrays)) {
        array_free(leaf, in.arrays);
        return Error_Code::OUT_OF_MEMORY;
    }
    const int64_t n = s->leaf_count;
    // Strings have validity, offsets and data; the other kinds have validity and values.
    int slots = s->leaf_kind == Leaf_Kind::String ? 3 : 2;
    array_allocate_buffers(leaf, slots);
    if (leaf->n_buffers != slots || !array_registered_buffer(leaf, slots - 1)) return Error_Code::OUT_OF_MEMORY;
    if (!fill_validity(leaf, s->leaf_valid, n)) return Error_Code::OUT_OF_MEMORY;
    switch (s->leaf_kind) {
    case Leaf_Kind::Bool: {
        if (!array_reserve_slot(leaf, 1, (n + 7) / 8)) return Error_Code::OUT_OF_MEMORY;
        auto* bits = static_cast<uint8_t*>(const_cast<void*>(leaf->buffers[1]));
        // Packs the one-byte booleans into bits. Only true values are written, so false ones
        // depend on the zeroed buffer as well.
        for (int64_t i = 0; i < n; i++)
            if (s->leaf_values.data[i]) arrow_bit_set(bits, i);
        break;
    }
    case Leaf_Kind::Fixed:
        if (!array_reserve_slot(leaf, 1, n * s->width)) return Error_Code::OUT_OF_MEMORY;
        if (n > 0) std::memcpy(const_cast<void*>(leaf->buffers[1]), s->leaf_values.data, size_t(n * s->width));
        break;
    case Leaf_Kind::String: {
        if (!array_reserve_slot(leaf, 1, n * 4 + 4)) return Error_Code::OUT_OF_MEMORY;
        auto* offsets = static_cast<int32_t*>(const_cast<void*>(leaf->buffers[1]));
        // leaf_offsets holds ends, so they go in from index 1. Index 0, the start of the first
        // element, is not written and must be zero in the reserved buffer.
        if (n > 0) std::memcpy(offsets + 1, s->leaf_offsets.data, size_t(n * 4));
        if (!array_reserve_slot(leaf, 2, s->leaf_values.size)) return Error_Code::OUT_OF_MEMORY;
        if (s->leaf_values.size > 0)
            std::memcpy(const_cast<void*>(leaf->buffers[2]), s->leaf_values.data, size_t(s->leaf_values.size));
        break;
    }
    }
    return Error_Code::OK;
}

// The lines of a nested list's structure, level by level from the top,
// once the levels of every page are in: element counts per level, then the
// leaf and where its values are read from.
void trace_nested_structure(const List_State& s, const Convert_Input& in) {
    if (!parquet_trace_on()) return;
    PARQ_TRACE("DEBUG: read %lld values", (long long)s.entries);
    PARQ_TRACE("DEBUG: Starting recursive structure build");
    const char* physical = parquet_type_name(s.physical);
    for (int d = 0; d < s.max_rep; d++) {
        PARQ_TRACE("DEBUG build_recursive: current_rep=%d, max_rep=%d", d, s.max_rep);
        PARQ_TRACE("DEBUG: num_elements_at_level = %lld", (long long)s.levels[d].count);
        if (d + 1 < s.max_rep) {
            PARQ_TRACE("DEBUG: At middle level, recursing deeper");
            continue;
        }
        PARQ_TRACE("DEBUG: At innermost level, creating leaf value array");
        PARQ_TRACE("DEBUG: physical_type = %s", physical);
        PARQ_TRACE("DEBUG: Reading %lld leaf values", (long long)s.leaf_count);
        PARQ_TRACE("DEBUG read_nested_leaf_values: num_leaf_values=%lld, physical_type=%s", (long long)s.leaf_count,
                   physical);
        const Column_Meta_Data* m = in.chunk->meta_data;
        // A dictionary page offset of -1 means there is none, and the data page offset is shown
        // instead.
        PARQ_TRACE("DEBUG: Reset reader to offset %lld",
                   (long long)(m->dictionary_page_offset != -1 ? m->dictionary_page_offset : m->data_page_offset));
        if (s.physical == BYTE_ARRAY) PARQ_TRACE("DEBUG: Processing BYTE_ARRAY");
    }
}

}  // namespace

// Converts one column chunk in three steps: derive thresholds and leaf kind, run the pages through
// read_leaf_page and assemble_page, then fill in.array with build_arrays. The working buffers
// belong to the local state, so every return has to go through finish.
Error_Code convert_list_column(const Convert_Input& in, Arrow_Type leaf_type) {
    // Zeroing matters: the counts start at 0 and the buffers empty, which lets finish run even
    // when the thresholds fail before anything was allocated.
    List_State s{};
    s.scratch = page_scratch(in.allocator);
    for (List_Level& l : s.levels) l.valid.allocator = l.offsets.allocator = in.allocator;
    s.leaf_valid.allocator = s.leaf_values.allocator = s.leaf_offsets.allocator = in.allocator;
    s.physical = in.chunk->meta_data->type;
    s.first_entry = true;

    auto finish = [&](Error_Code error) {
        for (List_Level& l : s.levels) grow_free(&l.valid), grow_free(&l.offsets);
        grow_free(&s.leaf_valid);
        grow_free(&s.leaf_values);
        grow_free(&s.leaf_offsets);
        dictionary_free(&s.dict);
        page_scratch_free(&s.scratch);
        return error;
    };
    Error_Code error = list_thresholds(in, &s);
    if (error != Error_Code::OK) return finish(error);
    PARQ_TRACE("DEBUG convert_list_column: element_type=%s, max_rep=%d, max_def=%d", arrow_type_name(leaf_type),
               s.max_rep, s.max_def);

    // What the leaf holds, by the values' type at every depth: the leaf of a
    // nested list carries its own annotation like any other leaf.
    switch (leaf_type) {
    case Arrow_Type::BOOL: s.leaf_kind = Leaf_Kind::Bool; break;
    case Arrow_Type::INT32:
    case Arrow_Type::FLOAT:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32: s.leaf_kind = Leaf_Kind::Fixed, s.width = 4; break;
    case Arrow_Type::INT64:
    case Arrow_Type::DOUBLE:
    case Arrow_Type::DATE64:
    case Arrow_Type::TIMESTAMP:
    case Arrow_Type::TIME64: s.leaf_kind = Leaf_Kind::Fixed, s.width = 8; break;
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: s.leaf_kind = Leaf_Kind::String; break;
    default:
        PARQ_TRACE("LIST element type %s not yet supported", arrow_type_name(leaf_type));
        return finish(Error_Code::NOT_IMPLEMENTED);
    }
    const bool nested = s.max_rep > 1;
    if (nested) PARQ_TRACE("DEBUG convert_list_nested: max_rep=%d, max_def=%d", s.max_rep, s.max_def);
    // The leaf's storage must be what the values' type says.
    bool fits = (s.leaf_kind == Leaf_Kind::Bool && s.physical == BOOLEAN) ||
                (s.leaf_kind == Leaf_Kind::String && s.physical == BYTE_ARRAY) ||
                (s.leaf_kind == Leaf_Kind::Fixed && s.width == 4 && (s.physical == INT32 || s.physical == FLOAT)) ||
                (leaf_type == Arrow_Type::FLOAT && s.physical == FIXED_LEN_BYTE_ARRAY) ||
                (s.leaf_kind == Leaf_Kind::Fixed && s.width == 8 && (s.physical == INT64 || s.physical == DOUBLE));
    // INT96 storage is reported as not implemented; other mismatches between storage and requested
    // type are type errors. Half floats pass for FLOAT leaves alone.
    if (!fits) {
        PARQ_TRACE("LIST element type %s not yet supported", arrow_type_name(leaf_type));
        return finish(s.physical == INT96 ? Error_Code::NOT_IMPLEMENTED : Error_Code::TYPE_MISMATCH);
    }

    // The levels of every page come first: a page whose values cannot be
    // read leaves the levels of the rest still to be checked, and a fault
    // in those wins. Nested lists do not take boolean leaves.
    Error_Code values_error = Error_Code::OK;
    // Setting the error in advance keeps read_leaf_page from being called, while the loop still
    // checks the levels of all pages it reads.
    if (nested && s.leaf_kind == Leaf_Kind::Bool) values_error = Error_Code::NOT_IMPLEMENTED;
    s.values_failed = values_error != Error_Code::OK;
    while (in.reader->values_read < in.reader->num_values) {
        Page page;
        bool present = false;
        error = column_reader_read_page(in.reader, &page, &present);
        // Running out of pages early is not an error at this point; missing rows show up in
        // build_arrays when the slot count is compared with the array's length.
        if (error != Error_Code::OK || !present) break;
        if (page.header.type == DATA_PAGE_V2) {
            // Version-2 pages are not read in list columns; refusing them
            // beats dropping their rows.
            error = Error_Code::NOT_IMPLEMENTED;
            in.reader->refused = Page_Refusal{0, DATA_PAGE_V2, -1};
        } else if (page.header.type == DATA_PAGE) {
            Page_Parts p;
            error = page_prepare(&page, in.codec, s.max_def, s.max_rep, &s.scratch, &p);
            // After the first value error, later pages go through assemble_page for their levels
            // alone, and the first error is the one kept.
            if (error == Error_Code::OK && !s.values_failed) {
                values_error = read_leaf_page(&s, in, p);
                s.values_failed = values_error != Error_Code::OK;
            }
            if (error == Error_Code::OK) error = assemble_page(&s, p);
            if (error == Error_Code::OK) s.entries += p.k;
        }
        // Must come after assemble_page, which may still copy string bytes out of the page.
        page_data_free(&page.data);
        if (error != Error_Code::OK) break;
    }
    if (error != Error_Code::OK) {
        if (nested) PARQ_TRACE("DEBUG: read_list_levels failed with error %s", parquet_error_string(error));
    } else {
        if (nested) trace_nested_structure(s, in);
        // Reached when the levels of the pages read were sound, so the held-back value error can
        // now be reported. Arrays are built only if there was none.
        error = values_error;
        if (error != Error_Code::OK) {
            if (nested) PARQ_TRACE("DEBUG: read_nested_leaf_values failed with error %s", parquet_error_string(error));
        } else {
            error = build_arrays(&s, in);
        }
        if (nested && error != Error_Code::OK)
            PARQ_TRACE("DEBUG: build_recursive_nested_structure failed with error %s", parquet_error_string(error));
    }
    if (error != Error_Code::OK) PARQ_TRACE("[convert_list_column] failed: %s", parquet_error_string(error));
    return finish(error);
}
