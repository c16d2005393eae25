// Converters of flat (non-repeated) columns: one frame for every value kind,
// with the encodings each kind accepts kept in one table, for pages of either version.

#include <cstring>

#include "arrow_view.h"
#include "parquet_convert.h"
#include "parquet_convert_page.h"
#include "parquet_decode.h"
#include "parquet_flat_trace.h"
#include "parquet_levels.h"
#include "parquet_schema.h"

namespace {

// Kinds are split by how stored bytes become array slots, not by Arrow type, so several Arrow
// types share one: dates and 32-bit times go through Int32, BINARY goes through String. Adding a
// kind means a case in choose_path, a placing routine that writes its slots, and a size in
// setup_buffers.
enum class Flat_Kind : uint8_t { Bool, Int32, Int64, Float, Double, Int96, Interval, Fixed, String, Half, Null };
// The path is chosen anew for each data page, so one chunk may mix dictionary pages with plain
// ones.
enum class Value_Path : uint8_t { Plain, Dict, Delta, Bss, Rle };

// Working state of one convert_flat call; flat_column_prepare also builds one, but fills in just
// the array, the kind and the slot width that setup_buffers needs. The pointers below belong to
// the array or the caller; the dictionary and own_scratch are released at the end of convert_flat.
struct Flat_State {
    Flat_Kind kind;
    bool trace;
    const char* name;
    int32_t physical;
    int64_t in_width;   // bytes per stored PLAIN value (0: bits or strings)
    int64_t out_width;  // bytes per array slot
    int32_t type_length;
    // A row holds a value when its definition level equals this; any lower level makes the row
    // null.
    int32_t max_def;
    Arrow_Array* array;
    // The row after the last one to fill, not a count. A window with first_row 1000 and rows 500
    // starts with slot 1000 and n 1500.
    int64_t n;
    // Next array row to fill. It moves on after a page is wholly placed, so on entry to
    // read_data_page it is that page's first row.
    int64_t slot;
    // Nulls met in this call, handed to the array's null_count at the end if nothing failed.
    int64_t nulls;
    bool window;  // filling part of an array sized for every row group
    uint8_t* validity;
    uint8_t* values;
    // For strings this is the same memory as values, seen as 32-bit offsets, one more than there
    // are rows.
    int32_t* offsets;
    // The string bytes. Growing can move the block, so take the address from here at each write
    // and do not keep it.
    Arrow_Buffer* data;
    Dictionary dict;
    bool dict_loaded;
    Page_Scratch own_scratch;
    Page_Scratch* scratch;  // own_scratch, or one shared by every row group
    Flat_Page_Trace page_trace;  // the page being read, for its diagnostic lines
};

// The encodings each kind reads, alike in pages of either version.
Error_Code choose_path(const Flat_State& s, int32_t encoding, bool has_dict, Value_Path* path) {
    // A dictionary encoding in a chunk without a dictionary page leaves this false, and the page
    // then ends as UNSUPPORTED_ENCODING because no later test matches it.
    bool dict = has_dict && is_dictionary_encoding(encoding);
    auto pick = [&](Value_Path p) {
        *path = p;
        return Error_Code::OK;
    };
    switch (s.kind) {
    case Flat_Kind::Bool:
        if (encoding == PLAIN) return pick(Value_Path::Plain);
        if (encoding == RLE) return pick(Value_Path::Rle);
        return Error_Code::UNSUPPORTED_ENCODING;
    case Flat_Kind::Int32:
    case Flat_Kind::Int64:
        if (dict) return pick(Value_Path::Dict);
        if (encoding == DELTA_BINARY_PACKED) return pick(Value_Path::Delta);
        if (encoding == PLAIN) return pick(Value_Path::Plain);
        return Error_Code::UNSUPPORTED_ENCODING;
    case Flat_Kind::Float:
    case Flat_Kind::Double:
        if (dict) return pick(Value_Path::Dict);
        if (encoding == BYTE_STREAM_SPLIT) return pick(Value_Path::Bss);
        if (encoding == PLAIN) return pick(Value_Path::Plain);
        return Error_Code::UNSUPPORTED_ENCODING;
    case Flat_Kind::Int96:
    case Flat_Kind::Half:
        if (dict) return pick(Value_Path::Dict);
        if (encoding == PLAIN) return pick(Value_Path::Plain);
        return Error_Code::UNSUPPORTED_ENCODING;
    // convert_flat reads no pages for the null type, so this case just completes the switch.
    case Flat_Kind::Null: return pick(Value_Path::Plain);
    // Intervals are read from plain pages alone. place_fixed has no dictionary case for them, so
    // accepting one here needs a matching case there.
    case Flat_Kind::Interval:
        if (encoding == PLAIN) return pick(Value_Path::Plain);
        return Error_Code::UNSUPPORTED_ENCODING;
    case Flat_Kind::Fixed:
        if (dict) return pick(Value_Path::Dict);
        if (encoding == PLAIN) return pick(Value_Path::Plain);
        PARQ_TRACE("Unsupported encoding for FIXED_LEN_BYTE_ARRAY: %s", encoding_name(encoding));
        return Error_Code::UNSUPPORTED_ENCODING;
    case Flat_Kind::String:
        if (dict) return pick(Value_Path::Dict);
        if (encoding == PLAIN) return pick(Value_Path::Plain);
        return Error_Code::UNSUPPORTED_ENCODING;
    }
    return Error_Code::UNSUPPORTED_ENCODING;
}

Error_Code load_dictionary(Flat_State* s, Column_Reader* reader, int32_t codec, Arrow_Allocator allocator) {
    // The dictionary is decoded at the first page that needs it, and later pages of the chunk
    // reuse it.
    if (s->dict_loaded) return Error_Code::OK;
    Error_Code error = dictionary_decode_page(&reader->dictionary_page, s->physical, codec, allocator,
                                              s->type_length, &s->dict);
    if (error != Error_Code::OK) {
        PARQ_TRACE("[%s] dictionary_decode_page failed: %s",
                   s->kind == Flat_Kind::Int32 ? "read_int32_dictionary_page" : s->name, parquet_error_string(error));
        return error;
    }
    s->dict_loaded = true;
    return Error_Code::OK;
}

// Grows the string data buffer to hold `more` bytes beyond what it holds.
bool string_data_reserve(Flat_State* s, int64_t more) {
    // Growth is by half, so many short appends do not each reallocate: with capacity 1000, length
    // 990 and 20 more bytes, need is 1010 and the buffer goes to 1500. A value larger than that
    // step gets exactly what it needs.
    int64_t need = s->data->length + more;
    if (need <= s->data->capacity) return true;
    // Growth stops at INT32_MAX because the offsets that point into this buffer are 32 bits wide.
    if (need > INT32_MAX) return false;
    int64_t grown = s->data->capacity + s->data->capacity / 2;
    if (grown < need) grown = need;
    if (grown > INT32_MAX) grown = INT32_MAX;
    buffer_reserve(s->data, grown);
    // Success is judged by the capacity reached. On false the caller repeats the sum to tell a
    // column that is too large from a lack of memory.
    return s->data->capacity >= need;
}

// Copies n bytes without a library call for the short values that most
// string columns hold: two overlapping word moves that stay inside both
// ranges, a call only for long values.
inline void copy_value_bytes(uint8_t* dst, const uint8_t* src, int64_t n) {
    // With n = 11 the head covers bytes 0 to 7 and the tail bytes 3 to 10; bytes 3 to 7 are
    // written twice with the same content. The shorter cases work alike with 4-byte and 2-byte
    // words.
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
    } else if (n >= 2 && n < 4) {
        uint16_t head, tail;
        std::memcpy(&head, src, 2);
        std::memcpy(&tail, src + n - 2, 2);
        std::memcpy(dst, &head, 2);
        std::memcpy(dst + n - 2, &tail, 2);
    } else if (n < 2) {
        if (n == 1) dst[0] = src[0];
    } else {
        std::memcpy(dst, src, size_t(n));
    }
}

void set_bit_range(uint8_t* bits, int64_t first, int64_t count);

// Months and days stay counts of their own, since neither has a fixed
// length in time; the milliseconds become nanoseconds, which no 32-bit
// count overflows.
inline void interval_to_month_day_nano(const uint8_t* stored, uint8_t* slot) {
    uint32_t millis;
    // The first eight stored bytes are the two 4-byte counts, months then days, and the slot
    // begins with them in the same order, so they move as one block.
    std::memcpy(slot, stored, 8);
    std::memcpy(&millis, stored + 8, 4);
    // The cast must come before the multiplication: 5000 ms are 5000000000 ns, already more than
    // 32 bits hold.
    int64_t nanos = int64_t(millis) * 1000000;
    std::memcpy(slot + 8, &nanos, 8);
}

// Strings: rows of the page in order, values appended to the data buffer.
Error_Code place_strings(Flat_State* s, const Page_Parts& p, Value_Path path, const int32_t* indices) {
    // pos is the byte position among plain values, j the next dictionary index. Both move on
    // present rows alone, since null rows store nothing in the page.
    int64_t pos = 0, j = 0;
    for (int64_t i = 0; i < p.k; i++) {
        int64_t row = s->slot + i;
        // A page without definition levels has a value in every row.
        bool present = !p.def || p.def[i] == s->max_def;
        if (present) {
            const uint8_t* bytes;
            int64_t m;
            if (path == Value_Path::Plain) {
                // The bounds are tested by subtracting from what is left, so a huge length cannot
                // overflow the sum. Bytes 03 00 00 00 61 62 63 give len 3 at pos 4, then pos 7.
                if (p.values_len - pos < 4) return Error_Code::INVALID_FORMAT;
                uint32_t len;
                std::memcpy(&len, p.values + pos, 4);
                pos += 4;
                // The length is unsigned, so it is widened before the comparison; a cast to 32
                // bits would make large values negative and let them through.
                if (int64_t(len) > p.values_len - pos) return Error_Code::INVALID_FORMAT;
                bytes = p.values + pos;
                m = len;
                pos += len;
            } else {
                // Indices are packed without gaps for nulls, hence a counter of their own and not
                // the row number.
                const Byte_String& entry = s->dict.byte_array_values[indices[j++]];
                bytes = entry.data;
                m = entry.size;
            }
            // An empty string needs no room and no copy; it differs from a null by its validity
            // bit, not by its offsets.
            if (m > 0) {
                if (!string_data_reserve(s, m)) {
                    return s->data->length + m > INT32_MAX ? Error_Code::COLUMN_TOO_LARGE : Error_Code::OUT_OF_MEMORY;
                }
                copy_value_bytes(static_cast<uint8_t*>(s->data->data) + s->data->length, bytes, m);
                s->data->length += m;
            }
        }
        // Null rows get an offset too, equal to the one before: rows "ab", null, "c" starting at
        // zero give 0, 2, 2, 3. In a window the length carries on from earlier row groups, so the
        // offsets do as well.
        s->offsets[row + 1] = int32_t(s->data->length);
    }
    return Error_Code::OK;
}

// Fixed-width kinds: the page's present values are written packed from the
// page's first slot, then spread out to their rows.
Error_Code place_fixed(Flat_State* s, const Page_Parts& p, Value_Path path, const int32_t* indices) {
    // All arithmetic on the destination uses the slot width; the stored width differs for Int96
    // (12 to 8), Interval (12 to 16) and Half (2 to 4).
    const int64_t w = s->out_width;
    const int64_t c = p.present;
    uint8_t* dst = s->values + s->slot * w;
    switch (path) {
    case Value_Path::Plain: {
        // Dividing the bytes at hand, not multiplying the count, keeps a large count from
        // overflowing. Five int32 values in 19 bytes fail, since 19 / 4 is 4. A width of 0 is
        // replaced by 1 so that the division is defined.
        if (c > p.values_len / (s->in_width > 0 ? s->in_width : 1)) {
            if (s->kind == Flat_Kind::Fixed)
                PARQ_TRACE("Not enough data: need %lld bytes, have %lld", (long long)(c * s->in_width),
                           (long long)p.values_len);
            if (s->trace) flat_trace_values_short(&s->page_trace, false, c * s->in_width, p.values_len);
            return Error_Code::INVALID_FORMAT;
        }
        if (s->kind == Flat_Kind::Int96) {
            auto* out = reinterpret_cast<int64_t*>(dst);
            for (int64_t i = 0; i < c; i++) out[i] = int96_to_nanos(p.values + i * 12);
        } else if (s->kind == Flat_Kind::Interval) {
            for (int64_t i = 0; i < c; i++) interval_to_month_day_nano(p.values + i * 12, dst + i * 16);
        } else if (s->kind == Flat_Kind::Half) {
            auto* out = reinterpret_cast<float*>(dst);
            for (int64_t i = 0; i < c; i++)
                out[i] = arrow_half_to_float(uint16_t(p.values[2 * i] | p.values[2 * i + 1] << 8));
        } else if (c > 0 && p.values != dst) {
            // Reached when stored and slot widths agree. If page_prepare already put the values at
            // dst, the pointers are equal and no copy is made.
            std::memcpy(dst, p.values, size_t(c * w));
        }
        break;
    }
    case Value_Path::Dict: {
        const Dictionary& d = s->dict;
        switch (s->kind) {
        case Flat_Kind::Int32: {
            auto* out = reinterpret_cast<int32_t*>(dst);
            for (int64_t i = 0; i < c; i++) out[i] = d.int32_values[indices[i]];
            break;
        }
        case Flat_Kind::Float: {
            auto* out = reinterpret_cast<float*>(dst);
            for (int64_t i = 0; i < c; i++) out[i] = d.float_values[indices[i]];
            break;
        }
        case Flat_Kind::Int64: {
            auto* out = reinterpret_cast<int64_t*>(dst);
            for (int64_t i = 0; i < c; i++) out[i] = d.int64_values[indices[i]];
            break;
        }
        case Flat_Kind::Double: {
            auto* out = reinterpret_cast<double*>(dst);
            for (int64_t i = 0; i < c; i++) out[i] = d.double_values[indices[i]];
            break;
        }
        case Flat_Kind::Int96: {
            auto* out = reinterpret_cast<int64_t*>(dst);
            // Dictionary entries are taken as 64-bit values as they are, with no int96_to_nanos
            // call as on the plain path.
            for (int64_t i = 0; i < c; i++) out[i] = d.int96_values[indices[i]];
            break;
        }
        case Flat_Kind::Fixed:
            for (int64_t i = 0; i < c; i++) {
                const Byte_String& e = d.byte_array_values[indices[i]];
                // The copy is capped at the slot width, so a longer entry cannot run into the next
                // row.
                std::memcpy(dst + i * w, e.data, size_t(e.size < w ? e.size : w));
            }
            break;
        case Flat_Kind::Half: {
            auto* out = reinterpret_cast<float*>(dst);
            for (int64_t i = 0; i < c; i++) {
                const Byte_String& e = d.byte_array_values[indices[i]];
                out[i] = e.size == 2 ? arrow_half_to_float(uint16_t(e.data[0] | e.data[1] << 8)) : 0.0f;
            }
            break;
        }
        // Kinds without a case here cannot come from a dictionary; choose_path does not send them
        // this way.
        default: return Error_Code::INVALID_FORMAT;
        }
        break;
    }
    case Value_Path::Delta: {
        // A page of nulls alone has no values to decode, so its value bytes are not looked at.
        if (c == 0) break;
        int64_t decoded = 0, consumed = 0;
        Error_Code error = decode_delta_binary_packed(p.values, p.values_len, c, s->physical, dst, &decoded, &consumed);
        if (error != Error_Code::OK) return error;
        // A stream that ends early is refused, as the slots it did not reach would otherwise pass
        // for values.
        if (decoded < c) return Error_Code::INVALID_FORMAT;
        break;
    }
    case Value_Path::Bss: {
        // choose_path allows this path for Float and Double alone, so a width other than 4 means
        // 8.
        bool ok = w == 4 ? decode_byte_stream_split_32(p.values, p.values_len, c, reinterpret_cast<uint32_t*>(dst), c)
                         : decode_byte_stream_split_64(p.values, p.values_len, c, reinterpret_cast<uint64_t*>(dst), c);
        if (!ok) {
            if (s->trace) flat_trace_values_short(&s->page_trace, true, c * w, p.values_len);
            return Error_Code::INVALID_FORMAT;
        }
        break;
    }
    // Run-length values are booleans, never fixed-width ones.
    case Value_Path::Rle: return Error_Code::INVALID_FORMAT;
    }
    // Fewer values than rows means the page has nulls, and the loop below then needs the
    // definition levels to be there.
    if (c < p.k) {
        int64_t j = c;
        // Spreading runs from the last row down, so no packed value is overwritten before it has
        // moved. For rows value, null, value, value the slots hold A B C _: C goes to row 3, B to
        // row 2, row 1 is cleared and A stays. Going upwards, B would be lost when row 1 is
        // cleared.
        for (int64_t i = p.k - 1; i >= 0; i--) {
            if (p.def[i] == s->max_def) {
                j--;
                // j cannot exceed i, and different slots lie at least w bytes apart, so source and
                // destination do not overlap.
                if (j != i) std::memcpy(dst + i * w, dst + j * w, size_t(w));
            } else {
                // A null's slot may still hold a packed value that has moved up, so it is cleared.
                std::memset(dst + i * w, 0, size_t(w));
            }
        }
    }
    return Error_Code::OK;
}

// Both branches set bits for true and leave false ones alone, so they count on the value bitmap
// being clear for the page's rows beforehand.
Error_Code place_bools(Flat_State* s, const Page_Parts& p, Value_Path path) {
    if (path == Value_Path::Rle) {
        // Runs of bit width 1 behind a 4-byte length, as version-1 levels
        // are stored, in pages of either version.
        if (!scratch_reserve_elems(&s->scratch->indices, p.present, 4)) return Error_Code::OUT_OF_MEMORY;
        // Each one-bit value is unpacked into a 32-bit integer, hence four bytes of scratch per
        // value. The index scratch is free for this, as booleans have no dictionary path.
        auto* bits = reinterpret_cast<int32_t*>(s->scratch->indices.data);
        int64_t decoded = 0, consumed = 0;
        if (p.present > 0 && !decode_levels(p.values, p.values_len, p.present, 1, bits, p.present, &decoded, &consumed))
            return Error_Code::INVALID_FORMAT;
        // j counts present values and i counts rows; j stands still on nulls.
        int64_t j = 0;
        for (int64_t i = 0; i < p.k; i++) {
            if (p.def && p.def[i] != s->max_def) continue;
            if (bits[j++]) arrow_bit_set(s->values, s->slot + i);
        }
        return Error_Code::OK;
    }
    // Values are packed eight to a byte, rounded up: nine need two bytes.
    if ((p.present + 7) / 8 > p.values_len) return Error_Code::INVALID_FORMAT;
    int64_t j = 0;
    for (int64_t i = 0; i < p.k; i++) {
        if (p.def && p.def[i] != s->max_def) continue;
        // Bits are taken lowest first, so value 10 is bit 2 of byte 1.
        if ((p.values[j >> 3] >> (j & 7)) & 1) arrow_bit_set(s->values, s->slot + i);
        j++;
    }
    return Error_Code::OK;
}

// Which reader's lines a page gets; dict: the page goes through the dictionary.
Flat_Trace_Reader trace_reader(const Flat_State& s, bool v1, bool dict) {
    // Dictionary pages of doubles, and the kinds not named below, stay quiet even with tracing on.
    if (!s.trace) return Flat_Trace_Reader::Quiet;
    using R = Flat_Trace_Reader;
    if (s.kind == Flat_Kind::Int32) return !v1 ? R::Int32_V2 : dict ? R::Int32_Dict : R::Int32_Plain;
    if (s.kind == Flat_Kind::Double && !dict) return v1 ? R::Double_Plain : R::Double_V2;
    return R::Quiet;
}

// Reads one data page into the rows from s->slot on. The order matters: the row count is bounded
// first, then the dictionary is loaded, the page unpacked, validity marked, and the values placed;
// slot moves last, so a failed page does not count as read.
Error_Code read_data_page(Flat_State* s, const Convert_Input& in, const Page& page) {
    Page_Parts p;
    // A page may not bring more rows than remain; checked before its levels
    // are given room.
    const Page_Header& h = page.header;
    const bool v1 = h.type == DATA_PAGE;
    const bool has_header = v1 ? h.has_data_page_header : h.has_data_page_header_v2;
    int64_t k = 0;
    if (has_header) k = v1 ? h.data_page_header.num_values : h.data_page_header_v2.num_values;
    // In a window this stops a page from writing into the next row group's rows.
    if (k > s->n - s->slot) return Error_Code::INVALID_FORMAT;
    const int32_t encoding = v1 ? h.data_page_header.encoding : h.data_page_header_v2.encoding;
    const bool has_dict = in.reader->has_dictionary_page;
    // A page read through the dictionary has it decoded before the page
    // itself is looked at. An int32 page of a chunk that holds a dictionary
    // goes that way even without a header to tell its encoding.
    Value_Path path;
    // This first choice relies on the header's encoding alone; the path is chosen again from the
    // prepared page below, and that one decides how the values are read.
    const bool dict_first = has_header ? choose_path(*s, encoding, has_dict, &path) == Error_Code::OK &&
                                             path == Value_Path::Dict
                                       : s->kind == Flat_Kind::Int32 && v1 && has_dict;
    Flat_Page_Trace& t = s->page_trace;
    // A row count of -1 tells the trace that the page came without its header.
    t = Flat_Page_Trace{trace_reader(*s, v1, dict_first), in.codec, s->max_def, s->slot, has_header ? k : -1,
                        has_dict, false};
    Page_Watch watch = flat_trace_watch(&t);
    // The watch is passed on if it has at least one callback set; otherwise a null pointer stands
    // for no tracing.
    const Page_Watch* watching = watch.inflated || watch.def_levels ? &watch : nullptr;
    if (s->trace) flat_trace_page_start(&t, page);
    // Closes the page's trace and hands the code back. It is also called with OK at the end of a
    // page that was read.
    auto fail = [&](Error_Code error) {
        if (s->trace) flat_trace_page_end(&t, error, k);
        return error;
    };
    if (dict_first) {
        Error_Code error = load_dictionary(s, in.reader, in.codec, in.allocator);
        if (s->trace) flat_trace_dictionary(&t, error, s->dict.num_values);
        if (error != Error_Code::OK) return fail(error);
    }
    if (!has_header) {
        // The int32 dictionary reader inflates the page before it asks for
        // the header, so a page that cannot be inflated fails as such.
        if (dict_first) {
            // The result of inflating is used for the error and the trace alone; without a header
            // the page is refused in any case.
            Error_Code error = Error_Code::OK;
            int64_t length = 0;
            if (in.codec != UNCOMPRESSED)
                error = decompress_into(page.data.data, page.data.size, h.uncompressed_page_size, in.codec,
                                        &s->scratch->bytes, &length);
            if (watching && watching->inflated)
                watching->inflated(watching->user, error, s->scratch->bytes.data, length);
            if (error != Error_Code::OK) return fail(error);
            if (s->trace) flat_trace_missing_header(&t, page);
        }
        return fail(Error_Code::INVALID_FORMAT);
    }
    // Plain fixed-width values are inflated straight into their rows.
    const bool in_place = encoding == PLAIN && s->in_width == s->out_width && s->out_width > 0;
    // Start address, bytes up to the last row to fill, and byte offset in the values buffer. For
    // int32 values with slot 1000 and n 1500 that is 2000 bytes of room from byte 4000.
    Values_Place place{s->values + s->slot * s->out_width, (s->n - s->slot) * s->out_width, s->slot * s->out_width};
    Error_Code error =
        page_prepare(&page, in.codec, s->max_def, 0, s->scratch, &p, in_place ? &place : nullptr, watching);
    if (error != Error_Code::OK) {
        if (s->trace) flat_trace_prepare_failed(&t);
        return fail(error);
    }
    // Checked again on the count page_prepare arrived at, since that is the one the loops below
    // write by.
    if (p.k > s->n - s->slot) return fail(Error_Code::INVALID_FORMAT);
    if (s->trace) flat_trace_prepared(&t, p);
    // A page without rows ends here before its encoding is judged, unless it goes through the
    // dictionary. slot stays where it is.
    if (p.k == 0 && !dict_first) return Error_Code::OK;
    error = choose_path(*s, p.encoding, has_dict, &path);
    // Convert_Input carries no column index, so 0 is stored here. parquet_column_failure_text
    // mentions the page when the index in this record matches its column.
    if (error == Error_Code::UNSUPPORTED_ENCODING) in.reader->refused = Page_Refusal{0, h.type, p.encoding};
    if (error != Error_Code::OK) return fail(error);

    // A window's rows start unmarked, so a page marks its own as they arrive.
    if (s->window) set_bit_range(s->validity, s->slot, p.k);
    // By now the page's rows are marked valid, by the window above or by the fill in
    // setup_buffers, so only the nulls need clearing. Without levels there are none.
    if (p.def) {
        for (int64_t i = 0; i < p.k; i++) {
            if (p.def[i] != s->max_def) {
                arrow_bit_clear(s->validity, s->slot + i);
                s->nulls++;
            }
        }
    }
    const int32_t* indices = nullptr;
    if (path == Value_Path::Dict) {
        if (s->trace) flat_trace_indices_start(&t, p.present, s->dict.num_values);
        int64_t decoded = 0;
        // With no values present the indices stay null, which is fine because the placing routines
        // then read none.
        if (p.present > 0)
            error = decode_dictionary_indices(p.values, p.values_len, p.present, s->dict.num_values,
                                              &s->scratch->indices, &indices, &decoded);
        if (s->trace) flat_trace_indices(&t, p.present, decoded);
        if (error != Error_Code::OK) return fail(error);
    }
    if (s->kind == Flat_Kind::String) error = place_strings(s, p, path, indices);
    else if (s->kind == Flat_Kind::Bool) error = place_bools(s, p, path);
    else error = place_fixed(s, p, path, indices);
    if (error != Error_Code::OK) return fail(error);
    fail(Error_Code::OK);
    // Advanced after success alone; convert_flat compares it with n to see whether all rows
    // arrived.
    s->slot += p.k;
    return Error_Code::OK;
}

// Sizes the array's buffers for all of its rows. With fill_validity the
// bitmap starts all set; otherwise each window marks its own rows as it is
// read, so memory is only touched as data arrives.
Error_Code setup_buffers(Flat_State* s, int64_t data_hint, bool fill_validity) {
    const int64_t n = s->array->length;
    if (n < 0) return Error_Code::INVALID_FORMAT;
    // Strings have validity, offsets and data; the other kinds have validity and values.
    int slots = s->kind == Flat_Kind::String ? 3 : 2;
    array_allocate_buffers(s->array, slots);
    if (s->array->n_buffers != slots || !array_registered_buffer(s->array, slots - 1)) return Error_Code::OUT_OF_MEMORY;
    // For ten rows: Bool takes 2 bytes, String 44 (eleven offsets), a 4-byte kind 40. Fixed widths
    // are checked by division before they are multiplied, so the product cannot overflow.
    int64_t value_bytes = 0;
    if (s->kind == Flat_Kind::Null) value_bytes = 0;
    else if (s->kind == Flat_Kind::Bool) value_bytes = (n + 7) / 8;
    else if (s->kind == Flat_Kind::String) value_bytes = n * 4 + 4;
    else if (n > k_parquet_max_block / s->out_width) return Error_Code::OUT_OF_MEMORY;
    else value_bytes = n * s->out_width;
    if (value_bytes > k_parquet_max_block) return Error_Code::OUT_OF_MEMORY;
    if (!array_reserve_slot(s->array, 0, (n + 7) / 8) || !array_reserve_slot(s->array, 1, value_bytes))
        return Error_Code::OUT_OF_MEMORY;
    // Arrow declares its buffers const for consumers; here the array is still being filled, so the
    // const is cast away.
    uint8_t* validity = static_cast<uint8_t*>(const_cast<void*>(s->array->buffers[0]));
    // A column of the null type keeps every bit clear.
    if (fill_validity && n > 0 && s->kind != Flat_Kind::Null) std::memset(validity, 0xFF, size_t((n + 7) / 8));
    if (s->kind == Flat_Kind::String) {
        // A hint that is zero, negative or too large is ignored, and the buffer then grows as
        // strings arrive.
        Arrow_Buffer* data = array_registered_buffer(s->array, 2);
        // The chunk's sizes are only a hint of the data to come.
        if (data_hint > 0 && data_hint < k_parquet_max_block) buffer_reserve(data, data_hint);
    }
    return Error_Code::OK;
}

// The buffers of an array already sized, as the state's working pointers.
void attach_buffers(Flat_State* s) {
    // Needs an array whose slots are already reserved, by setup_buffers in this call or by
    // flat_column_prepare earlier.
    s->validity = static_cast<uint8_t*>(const_cast<void*>(s->array->buffers[0]));
    s->values = static_cast<uint8_t*>(const_cast<void*>(s->array->buffers[1]));
    if (s->kind == Flat_Kind::String) {
        s->offsets = reinterpret_cast<int32_t*>(s->values);
        s->data = array_registered_buffer(s->array, 2);
    }
}

// Sets bits first .. first + count - 1, whole bytes at once in the middle.
void set_bit_range(uint8_t* bits, int64_t first, int64_t count) {
    int64_t i = first, end = first + count;
    // For first 5 and count 14, bits 5 to 7 are set singly, byte 1 as a whole, and bits 16 to 18
    // singly. A short range that ends within its first byte finishes in this loop.
    for (; i < end && (i & 7); i++) arrow_bit_set(bits, i);
    int64_t whole = (end - i) / 8;
    if (whole > 0) {
        std::memset(bits + i / 8, 0xFF, size_t(whole));
        i += whole * 8;
    }
    for (; i < end; i++) arrow_bit_set(bits, i);
}

// Common frame of the converters: sets up the state, sizes the array or checks the window, reads
// pages until the chunk's values are used up, then checks that all rows were filled and publishes
// the null count. All failures after the setup run through the same cleanup at the end.
Error_Code convert_flat(const Convert_Input& in, Flat_Kind kind, const char* name, int64_t in_width,
                        int64_t out_width, int32_t type_length) {
    Flat_State s{};
    s.kind = kind;
    s.name = name;
    // The physical type comes from the chunk's own metadata; it steers the dictionary and delta
    // decoders.
    s.physical = in.chunk->meta_data->type;
    s.in_width = in_width;
    s.out_width = out_width;
    s.type_length = type_length;
    s.array = in.array;
    const bool window = in.rows >= 0;
    s.window = window;
    s.slot = window ? in.first_row : 0;
    s.n = window ? in.first_row + in.rows : in.array->length;
    // Set up even when the caller brings its own, so the release at the end holds in both cases.
    s.own_scratch = page_scratch(in.allocator);
    s.scratch = &s.own_scratch;
    if (in.scratch) {
        // Shared scratch is set to use this call's allocator but is not freed here; it stays with
        // the caller for the next row group.
        s.scratch = in.scratch;
        page_scratch_use(s.scratch, in.allocator);
    }
    int32_t max_rep = 0;
    // The path also yields a repetition level, which flat columns have no use for.
    schema_path_levels(in.schema, *in.path, &s.max_def, &max_rep);
    const bool trace = parquet_trace_on();
    s.trace = trace;
    if (trace && kind == Flat_Kind::Int32) {
        PARQ_TRACE(">>> convert_int32_column START");
        PARQ_TRACE(">>> num_values=%d", int(s.n - s.slot));
        PARQ_TRACE(">>> max_def_level=%d", s.max_def);
        PARQ_TRACE(">>> About to read pages");
    }
    Error_Code error = Error_Code::OK;
    if (window) {
        // The subtraction avoids an overflow in first_row + rows. With 1500 array rows and
        // first_row 1000, 501 rows are refused and 500 pass.
        if (in.first_row < 0 || in.rows > in.array->length - in.first_row || in.array->n_buffers < 2)
            error = Error_Code::INVALID_ARGUMENT;
    } else {
        error = setup_buffers(&s, in.chunk->meta_data->total_uncompressed_size, true);
    }
    if (error == Error_Code::OK) attach_buffers(&s);
    const int64_t first_slot = s.slot;
    if (error == Error_Code::OK && kind == Flat_Kind::Null) {
        // Whatever the pages store, every value of the null type is null.
        s.nulls = s.n - s.slot;
        // Moving slot to the end lets the row check below pass although no page was read. The
        // validity bits stay clear.
        s.slot = s.n;
    }
    int page_index = 0;
    while (error == Error_Code::OK && kind != Flat_Kind::Null && in.reader->values_read < in.reader->num_values) {
        if (trace && kind == Flat_Kind::Int32) PARQ_TRACE(">>> Reading page %d...", page_index);
        page_index++;
        Page page;
        bool present = false;
        error = column_reader_read_page(in.reader, &page, &present, &s.scratch->page);
        if (error != Error_Code::OK) {
            if (kind == Flat_Kind::Int32)
                PARQ_TRACE("[convert_int32_column] column_reader_read_page failed: %s", parquet_error_string(error));
            break;
        }
        // Pages may run out before num_values is reached; the row check after the loop then
        // reports any rows left unfilled.
        if (!present) break;
        if (trace && kind == Flat_Kind::Int32) PARQ_TRACE(">>> Page type: %s", page_type_name(page.header.type));
        if (trace && kind == Flat_Kind::Double)
            PARQ_TRACE("[convert_double_column] Page type: %s", page_type_name(page.header.type));
        if (page.header.type == DATA_PAGE || page.header.type == DATA_PAGE_V2) {
            error = read_data_page(&s, in, page);
        } else if (kind == Flat_Kind::Bool) {
            // A boolean chunk may hold data pages and nothing else. For the other kinds, a page of
            // another type is passed over.
            error = Error_Code::INVALID_FORMAT;
        }
        // Released whether or not the page could be read, since the loop ends on its condition and
        // not inside the branch above.
        page_data_free(&page.data);
    }
    // Every row must have come from a page.
    if (error == Error_Code::OK && s.slot != s.n) {
        if (kind == Flat_Kind::Fixed)
            PARQ_TRACE("Expected %d values, got %d", int(s.n - first_slot), int(s.slot - first_slot));
        // Rows no page reached would otherwise look like real values, as their validity may
        // already be set.
        error = Error_Code::INVALID_FORMAT;
    }
    if (error == Error_Code::OK) {
        if (kind == Flat_Kind::String) {
            // The data block may have moved while it grew, so its final address is put into the
            // array here.
            s.array->buffers[2] = s.data->data;
            // Rows write the offset after them, so the first is set here, which also serves an
            // array without rows. For later windows it is the same 0 again.
            s.offsets[0] = 0;
        }
        // A window adds to the count of earlier row groups. After a failure null_count is left as
        // it was.
        if (window) s.array->null_count += s.nulls;
        else s.array->null_count = s.nulls;
    } else {
        PARQ_TRACE("[%s] failed: %s", name, parquet_error_string(error));
    }
    // Also runs if no dictionary was decoded; the state starts zeroed, so the dictionary is empty
    // then.
    dictionary_free(&s.dict);
    page_scratch_free(&s.own_scratch);
    return error;
}

}  // namespace

Error_Code convert_boolean_column(const Convert_Input& in) {
    // Both widths are 0 as booleans are bits; place_bools and setup_buffers count them in eighths
    // of a byte.
    return convert_flat(in, Flat_Kind::Bool, "convert_boolean_column", 0, 0, 0);
}
Error_Code convert_int32_column(const Convert_Input& in) {
    return convert_flat(in, Flat_Kind::Int32, "convert_int32_column", 4, 4, 0);
}
Error_Code convert_int64_column(const Convert_Input& in) {
    return convert_flat(in, Flat_Kind::Int64, "convert_int64_column", 8, 8, 0);
}
Error_Code convert_float_column(const Convert_Input& in) {
    return convert_flat(in, Flat_Kind::Float, "convert_float_column", 4, 4, 0);
}
Error_Code convert_double_column(const Convert_Input& in) {
    return convert_flat(in, Flat_Kind::Double, "convert_double_column", 8, 8, 0);
}
Error_Code convert_int96_timestamp_column(const Convert_Input& in) {
    return convert_flat(in, Flat_Kind::Int96, "convert_int96_timestamp_column", 12, 8, 0);
}
Error_Code convert_interval_column(const Convert_Input& in) {
    return convert_flat(in, Flat_Kind::Interval, "convert_interval_column", 12, 16, 0);
}
Error_Code convert_half_float_column(const Convert_Input& in) {
    // The type length 2 is for the dictionary decoder, whose entries place_fixed then widens one
    // by one.
    return convert_flat(in, Flat_Kind::Half, "convert_half_float_column", 2, 4, 2);
}
Error_Code convert_null_column(const Convert_Input& in) {
    return convert_flat(in, Flat_Kind::Null, "convert_null_column", 0, 0, 0);
}
Error_Code convert_string_column(const Convert_Input& in) {
    // Widths of 0 also keep strings from being inflated in place, since their stored form has
    // length prefixes.
    return convert_flat(in, Flat_Kind::String, "convert_string_column", 0, 0, 0);
}
Error_Code convert_fixed_len_byte_array_column(const Convert_Input& in, int32_t type_length) {
    return convert_flat(in, Flat_Kind::Fixed, "convert_fixed_len_byte_array_column", type_length, type_length,
                        type_length);
}

bool flat_column_supported(Arrow_Type type) {
    // This list must match the switch in flat_column_prepare. plan_values asks it as well, so a
    // type added here is also let through for columns.
    switch (type) {
    case Arrow_Type::BOOL:
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32:
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64:
    case Arrow_Type::TIMESTAMP:
    case Arrow_Type::FLOAT:
    case Arrow_Type::DOUBLE:
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY:
    case Arrow_Type::INTERVAL_MONTH_DAY_NANO:
    case Arrow_Type::FIXED_SIZE_BINARY:
    case Arrow_Type::NA: return true;
    default: return false;
    }
}

Error_Code flat_column_prepare(Arrow_Array* array, Arrow_Type type, int32_t physical, int32_t type_length,
                               int64_t data_hint) {
    Flat_State s{};
    s.array = array;
    switch (type) {
    case Arrow_Type::BOOL: s.kind = Flat_Kind::Bool; break;
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32:
    // Just the slot width matters for sizing, so floats pass as Int32 here. FLOAT16 columns fit
    // too, as their values take four bytes once widened.
    case Arrow_Type::FLOAT: s.kind = Flat_Kind::Int32; s.out_width = 4; break;
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64:
    case Arrow_Type::DOUBLE: s.kind = Flat_Kind::Int64; s.out_width = 8; break;
    case Arrow_Type::INTERVAL_MONTH_DAY_NANO: s.kind = Flat_Kind::Interval; s.out_width = 16; break;
    case Arrow_Type::TIMESTAMP:
        // Either way a slot is eight bytes; INT96 values are turned into 64-bit nanoseconds when
        // read.
        s.kind = physical == INT96 ? Flat_Kind::Int96 : Flat_Kind::Int64;
        s.out_width = 8;
        break;
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: s.kind = Flat_Kind::String; break;
    case Arrow_Type::NA: s.kind = Flat_Kind::Null; break;
    case Arrow_Type::FIXED_SIZE_BINARY:
        // The width is used as a divisor in setup_buffers, so it must be at least 1.
        if (type_length < 1) return Error_Code::INVALID_FORMAT;
        s.kind = Flat_Kind::Fixed;
        s.out_width = type_length;
        break;
    default: return Error_Code::NOT_IMPLEMENTED;
    }
    // Passing false skips the fill with ones: each window marks its own rows, and those not yet
    // read stay unmarked.
    return setup_buffers(&s, data_hint, false);
}
