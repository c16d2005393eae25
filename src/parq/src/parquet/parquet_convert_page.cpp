#include "parquet_convert_page.h"

#include <cstring>

#include "parquet_levels.h"

Page_Scratch page_scratch(Arrow_Allocator allocator) {
    Page_Scratch s{};
    s.bytes.allocator = s.def.allocator = s.rep.allocator = s.indices.allocator = s.values.allocator = allocator;
    return s;
}

void page_scratch_free(Page_Scratch* s) {
    scratch_free(&s->bytes);
    scratch_free(&s->def);
    scratch_free(&s->rep);
    scratch_free(&s->indices);
    scratch_free(&s->values);
}

bool scratch_reserve_elems(Scratch* scratch, int64_t count, int64_t size) {
    if (count < 0 || count > k_parquet_max_block / size) return false;
    return scratch_reserve(scratch, count * size > 0 ? count * size : 1);
}

Error_Code page_prepare(const Page* page, int32_t codec, int32_t max_def, int32_t max_rep, Page_Scratch* s,
                        Page_Parts* out) {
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
        if (codec != UNCOMPRESSED) {
            int64_t length = 0;
            Error_Code error = decompress_into(page->data.data, page->data.size, h.uncompressed_page_size, codec,
                                               &s->bytes, &length);
            if (error != Error_Code::OK) return error;
            bytes = s->bytes.data;
            size = length;
        }
        int64_t pos = 0;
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
            if (!scratch_reserve_elems(&s->def, out->k, 4)) return Error_Code::OUT_OF_MEMORY;
            int64_t decoded, consumed;
            if (!decode_levels(bytes ? bytes + pos : nullptr, size - pos, out->k, def_bits,
                               reinterpret_cast<int32_t*>(s->def.data), out->k, &decoded, &consumed))
                return Error_Code::INVALID_FORMAT;
            out->def = reinterpret_cast<const int32_t*>(s->def.data);
            pos += consumed;
        }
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
        if (r < 0 || l < 0 || r + l > size) return Error_Code::INVALID_FORMAT;
        const uint8_t* bytes = page->data.data;
        if (max_rep > 0) {
            if (!scratch_reserve_elems(&s->rep, out->k, 4)) return Error_Code::OUT_OF_MEMORY;
            auto* rep = reinterpret_cast<int32_t*>(s->rep.data);
            if (decode_rle_bit_packed_hybrid(bytes, r, out->k, rep_bits, rep) < out->k)
                return Error_Code::INVALID_FORMAT;
            out->rep = rep;
        }
        if (max_def > 0) {
            if (!scratch_reserve_elems(&s->def, out->k, 4)) return Error_Code::OUT_OF_MEMORY;
            auto* def = reinterpret_cast<int32_t*>(s->def.data);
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
            int64_t expected = int64_t(h.uncompressed_page_size) - r - l;
            if (expected < 0) return Error_Code::INVALID_FORMAT;
            int64_t length = 0;
            Error_Code error = decompress_into(out->values, out->values_len, int32_t(expected), codec, &s->bytes, &length);
            if (error != Error_Code::OK) return error;
            out->values = s->bytes.data;
            out->values_len = length;
        }
    } else {
        return Error_Code::INVALID_FORMAT;
    }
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
                                     Scratch* indices, const int32_t** out) {
    *out = nullptr;
    if (len < 1 || !values) return Error_Code::INVALID_FORMAT;
    int width = values[0];
    if (width > 32) return Error_Code::INVALID_FORMAT;
    if (!scratch_reserve_elems(indices, count, 4)) return Error_Code::OUT_OF_MEMORY;
    auto* idx = reinterpret_cast<int32_t*>(indices->data);
    if (decode_rle_bit_packed_hybrid(values + 1, len - 1, count, width, idx) < count) return Error_Code::INVALID_FORMAT;
    for (int64_t i = 0; i < count; i++)
        if (idx[i] < 0 || idx[i] >= dict_size) return Error_Code::INVALID_FORMAT;
    *out = idx;
    return Error_Code::OK;
}
