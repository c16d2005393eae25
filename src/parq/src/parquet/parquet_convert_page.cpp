/*
 * Splits a raw data page into level arrays and a pointer to decompressed, still encoded value
 * bytes, and decodes dictionary indices from such bytes. In page_prepare a version-1 page inflates
 * whole and then has its level sections peeled off the front, while a version-2 page keeps its
 * levels uncompressed, so only its values inflate. The resulting Page_Parts owns nothing: it
 * points into the page, the caller's place or the Page_Scratch blocks, and holds only until those
 * are reused or freed. A scratch needs its allocator set before the first page and is freed after
 * the last.
 */
#include "parquet_convert_page.h"

#include <cstring>

#include "parquet_levels.h"

Page_Scratch page_scratch(Arrow_Allocator allocator) {
    Page_Scratch s{};
    page_scratch_use(&s, allocator);
    return s;
}

void page_scratch_use(Page_Scratch* s, Arrow_Allocator allocator) {
    // This list and the one in page_scratch_free must both name every block of Page_Scratch; a
    // block left out here would have no allocator, and one left out there would leak.
    for (Scratch* b : {&s->bytes, &s->def, &s->rep, &s->indices, &s->values, &s->page, &s->saved})
        b->allocator = allocator;
}

void page_scratch_free(Page_Scratch* s) {
    for (Scratch* b : {&s->bytes, &s->def, &s->rep, &s->indices, &s->values, &s->page, &s->saved}) scratch_free(b);
}

bool scratch_reserve_elems(Scratch* scratch, int64_t count, int64_t size) {
    // Dividing the cap rather than multiplying the count keeps a huge count from overflowing
    // int64_t. With 4-byte elements, count may reach k_parquet_max_block / 4. size must be above
    // zero.
    if (count < 0 || count > k_parquet_max_block / size) return false;
    // A zero count still asks for one byte, so the request is never empty.
    return scratch_reserve(scratch, count * size > 0 ? count * size : 1);
}

namespace {

// Levels of one page: a run of the maximum over every entry leaves def null
// (all present) when the column is flat; otherwise they are decoded.
Error_Code def_levels_v1(const uint8_t* bytes, int64_t size, int64_t k, int32_t max_def, int32_t max_rep,
                         int def_bits, Page_Scratch* s, Page_Parts* out, int64_t* consumed, const Page_Watch* watch) {
    *consumed = 0;
    // The shortcut is for flat columns only: with repetition the caller always gets a stored
    // array. Fewer than 4 bytes cannot hold the little-endian length that opens the section.
    if (max_rep == 0 && k > 0 && size >= 4) {
        uint32_t length = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
        // The sum is taken in 64 bits, so a length near 2^32 cannot wrap past the size check. A
        // length of 3 gives a section of 7 bytes, prefix included.
        if (4 + int64_t(length) <= size && levels_single_run(bytes + 4, length, k, def_bits, max_def)) {
            *consumed = 4 + int64_t(length);
            if (watch && watch->def_levels) watch->def_levels(watch->user, {k, k, *consumed, true, nullptr, max_def});
            return Error_Code::OK;
        }
    }
    if (!scratch_reserve_elems(&s->def, k, 4)) return Error_Code::OUT_OF_MEMORY;
    int64_t decoded;
    auto* def = reinterpret_cast<int32_t*>(s->def.data);
    // Starts again from the first byte, length prefix included, since the shortcut consumed
    // nothing when it did not apply.
    bool ok = decode_levels(bytes, size, k, def_bits, def, k, &decoded, consumed);
    // The watch is called before the failure return, so a refused section is reported too, with ok
    // false.
    if (watch && watch->def_levels) watch->def_levels(watch->user, {k, decoded, *consumed, ok, def, max_def});
    if (!ok) return Error_Code::INVALID_FORMAT;
    out->def = def;
    return Error_Code::OK;
}

// Inflates a version-1 page so that its values start at place->at, the level
// section borrowing the bytes just in front, which are saved and put back.
// False (nothing touched) when the page cannot go there: a codec whose
// output cannot be peeked at for the level length, levels longer than the
// bytes that may be borrowed, or values longer than the room.
bool inflate_v1_in_place(const Page* page, int32_t codec, int32_t max_def, const Values_Place* place,
                         Page_Scratch* s, uint8_t** base, int64_t* before, int64_t* length, Error_Code* error) {
    // The result says whether the page was handled here, not whether it succeeded: on true the
    // caller must look at *error, on false it inflates into scratch instead.
    const int64_t expected = page->header.uncompressed_page_size;
    int64_t levels = 0;
    if (max_def > 0) {
        uint8_t head[4];
        // Only the compressed page is at hand, yet the start address depends on the level length,
        // so the first 4 output bytes are peeked. With max_def 0 there are no levels and any codec
        // will do.
        if (codec != SNAPPY || !snappy_peek_prefix(page->data.data, page->data.size, head, 4)) return false;
        levels = 4 + int64_t(uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                             uint32_t(head[3]) << 24);
    }
    // An uncompressed size of 4106 with a level length of 6 gives levels = 10: output starts at at
    // - 10, and the remaining 4096 bytes need that much room.
    if (levels > expected || levels > place->before || expected - levels > place->room) return false;
    *base = place->at - levels;
    if (levels > 0) {
        // On this failure *before keeps the caller's 0, so nothing is copied back from a block
        // that was never filled.
        if (!scratch_reserve(&s->saved, levels)) {
            *error = Error_Code::OUT_OF_MEMORY;
            return true;
        }
        // Must come before decompression, which overwrites these bytes.
        std::memcpy(s->saved.data, *base, size_t(levels));
    }
    *before = levels;
    *error = decompress_to(page->data.data, page->data.size, int32_t(expected), codec, *base, length);
    return true;
}

}  // namespace

Error_Code page_prepare(const Page* page, int32_t codec, int32_t max_def, int32_t max_rep, Page_Scratch* s,
                        Page_Parts* out, const Values_Place* place, const Page_Watch* watch) {
    *out = Page_Parts{};
    const Page_Header& h = page->header;
    int64_t entries = h.type == DATA_PAGE && h.has_data_page_header        ? h.data_page_header.num_values
                      : h.type == DATA_PAGE_V2 && h.has_data_page_header_v2 ? h.data_page_header_v2.num_values
                                                                            : 0;
    // Levels take room per entry, and a few bytes of runs can announce
    // billions of entries: a page is held to a fixed number of them.
    if (entries > k_parquet_max_page_values) return Error_Code::OUT_OF_MEMORY;
    int def_bits = bit_width_of(max_def);
    int rep_bits = bit_width_of(max_rep);
    if (h.type == DATA_PAGE) {
        if (!h.has_data_page_header) return Error_Code::INVALID_FORMAT;
        out->version = 1;
        out->k = h.data_page_header.num_values;
        out->encoding = h.data_page_header.encoding;
        const uint8_t* bytes = page->data.data;
        int64_t size = page->data.size;
        // Bytes in front of the place lent to the level section: put back
        // once the levels are read, whatever happens.
        uint8_t* borrowed = nullptr;
        int64_t borrowed_len = 0;
        if (codec != UNCOMPRESSED) {
            Error_Code error = Error_Code::OK;
            uint8_t* base = nullptr;
            int64_t length = 0;
            // Repetition levels would sit ahead of the definition levels with a length that is not
            // peeked, so only flat columns inflate in place.
            if (place && max_rep == 0 && h.uncompressed_page_size >= 0 &&
                inflate_v1_in_place(page, codec, max_def, place, s, &base, &borrowed_len, &length, &error)) {
                borrowed = base;
                bytes = base;
            } else {
                error = decompress_into(page->data.data, page->data.size, h.uncompressed_page_size, codec, &s->bytes,
                                        &length);
                bytes = s->bytes.data;
            }
            size = length;
            if (error != Error_Code::OK) {
                // A failed decompression may already have written over the borrowed bytes, so they
                // are restored before returning.
                if (borrowed_len > 0) std::memcpy(borrowed, s->saved.data, size_t(borrowed_len));
                if (watch && watch->inflated) watch->inflated(watch->user, error, nullptr, 0);
                return error;
            }
        }
        // Runs before the borrowed bytes are put back, so the callback still sees the level
        // section at the front of the page.
        if (watch && watch->inflated) watch->inflated(watch->user, Error_Code::OK, bytes, size);
        auto give_back = [&] {
            if (borrowed_len > 0) std::memcpy(borrowed, s->saved.data, size_t(borrowed_len));
        };
        int64_t pos = 0;
        // The early returns in this branch skip give_back because nothing is borrowed unless
        // max_rep is 0.
        if (max_rep > 0) {
            if (!scratch_reserve_elems(&s->rep, out->k, 4)) return Error_Code::OUT_OF_MEMORY;
            int64_t decoded, consumed;
            if (!decode_levels(bytes, size, out->k, rep_bits, reinterpret_cast<int32_t*>(s->rep.data), out->k,
                               &decoded, &consumed))
                return Error_Code::INVALID_FORMAT;
            out->rep = reinterpret_cast<const int32_t*>(s->rep.data);
            pos += consumed;
        }
        if (max_def > 0) {
            int64_t consumed;
            Error_Code error = def_levels_v1(bytes ? bytes + pos : nullptr, size - pos, out->k, max_def, max_rep,
                                             def_bits, s, out, &consumed, watch);
            // Comes before the error check so that every outcome restores the bytes. The levels
            // are already read, and any stored ones live in s->def, so overwriting the section
            // loses nothing.
            give_back();
            if (error != Error_Code::OK) return error;
            // The inflated page must put its values exactly at the place.
            if (borrowed && consumed != borrowed_len) return Error_Code::INVALID_FORMAT;
            pos += consumed;
        }
        // After an in-place inflate this equals place->at. An uncompressed page ignores the place
        // and points into page->data, so callers compare the pointer to learn whether a copy is
        // still due.
        out->values = bytes ? bytes + pos : nullptr;
        out->values_len = size - pos;
    } else if (h.type == DATA_PAGE_V2) {
        if (!h.has_data_page_header_v2) return Error_Code::INVALID_FORMAT;
        const Data_Page_Header_V2& v2 = h.data_page_header_v2;
        out->version = 2;
        out->k = v2.num_values;
        out->encoding = v2.encoding;
        int64_t r = v2.repetition_levels_byte_length, l = v2.definition_levels_byte_length;
        int64_t size = page->data.size;
        // Both lengths come from the page header; they are summed as int64_t, so two large 32-bit
        // values cannot wrap below size.
        if (r < 0 || l < 0 || r + l > size) return Error_Code::INVALID_FORMAT;
        const uint8_t* bytes = page->data.data;
        if (max_rep > 0) {
            if (!scratch_reserve_elems(&s->rep, out->k, 4)) return Error_Code::OUT_OF_MEMORY;
            auto* rep = reinterpret_cast<int32_t*>(s->rep.data);
            // Version-2 sections carry no length prefix, their lengths being in the header, so the
            // runs are decoded directly. Fewer than k levels means a truncated section.
            if (decode_rle_bit_packed_hybrid(bytes, r, out->k, rep_bits, rep) < out->k)
                return Error_Code::INVALID_FORMAT;
            out->rep = rep;
        }
        // A flat column without a level section, or with one run of the
        // maximum, has every entry present.
        bool all_present = max_rep == 0 && (l == 0 || levels_single_run(bytes + r, l, out->k, def_bits, max_def));
        if (max_def > 0 && !all_present) {
            if (!scratch_reserve_elems(&s->def, out->k, 4)) return Error_Code::OUT_OF_MEMORY;
            auto* def = reinterpret_cast<int32_t*>(s->def.data);
            // Reached only for a repeated column, since a flat one without a section already
            // counts as all present.
            if (l == 0) {
                // No level section: nothing is null.
                for (int64_t i = 0; i < out->k; i++) def[i] = max_def;
            } else if (decode_rle_bit_packed_hybrid(bytes + r, l, out->k, def_bits, def) < out->k) {
                return Error_Code::INVALID_FORMAT;
            }
            out->def = def;
        }
        out->values = bytes ? bytes + r + l : nullptr;
        out->values_len = size - r - l;
        if (v2.is_compressed && codec != UNCOMPRESSED) {
            // The header's uncompressed size covers the levels too. With r = 0, l = 6 and a size
            // of 4102, the values inflate to 4096 bytes.
            int64_t expected = int64_t(h.uncompressed_page_size) - r - l;
            if (expected < 0) return Error_Code::INVALID_FORMAT;
            int64_t length = 0;
            Error_Code error;
            // No bytes are borrowed here: the levels are not part of the compressed data, so the
            // values land at the place directly.
            if (place && max_rep == 0 && expected <= place->room) {
                error = decompress_to(out->values, out->values_len, int32_t(expected), codec, place->at, &length);
                out->values = place->at;
            } else {
                error = decompress_into(out->values, out->values_len, int32_t(expected), codec, &s->bytes, &length);
                out->values = s->bytes.data;
            }
            if (error != Error_Code::OK) return error;
            out->values_len = length;
        }
    } else {
        return Error_Code::INVALID_FORMAT;
    }
    // Values are stored only for entries at max_def, so present is how many the values section
    // should hold. With max_def 1, levels 1 0 1 1 give k = 4 and present = 3.
    if (out->def) {
        int64_t present = 0;
        for (int64_t i = 0; i < out->k; i++) present += out->def[i] == max_def;
        out->present = present;
    } else {
        out->present = out->k;
    }
    return Error_Code::OK;
}

Error_Code decode_dictionary_indices(const uint8_t* values, int64_t len, int64_t count, int64_t dict_size,
                                     Scratch* indices, const int32_t** out, int64_t* decoded) {
    *out = nullptr;
    if (decoded) *decoded = 0;
    if (len < 1 || !values) return Error_Code::INVALID_FORMAT;
    int width = values[0];
    // A width of 0 is allowed: it takes no bits per index, so each index is 0.
    if (width > 32) return Error_Code::INVALID_FORMAT;
    if (!scratch_reserve_elems(indices, count, 4)) return Error_Code::OUT_OF_MEMORY;
    auto* idx = reinterpret_cast<int32_t*>(indices->data);
    int64_t got = decode_rle_bit_packed_hybrid(values + 1, len - 1, count, width, idx);
    // Set before the short-run check, so a caller can see how far the runs went even when the call
    // fails.
    if (decoded) *decoded = got;
    if (got < count) return Error_Code::INVALID_FORMAT;
    // The bit width alone does not bound an index: 5 entries need 3 bits, which can also spell 7.
    // At width 32 an index can turn negative, hence the lower check. *out stays null until all
    // have passed.
    for (int64_t i = 0; i < count; i++)
        if (idx[i] < 0 || idx[i] >= dict_size) return Error_Code::INVALID_FORMAT;
    *out = idx;
    return Error_Code::OK;
}
