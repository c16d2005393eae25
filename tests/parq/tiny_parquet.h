// A small writer of hand-made Parquet files for tests: one row group, each
// column a list of pages given byte by byte, so a test can show exactly the
// fault it is about.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "thrift_compact.h"

namespace tiny {

using Bytes = std::vector<uint8_t>;

// Appends Thrift compact encoding to `b`. `ids` is a stack with one entry per open struct, holding
// the last field id written there, because a short field header stores only the distance from that
// id. The bottom entry belongs to the outermost struct, which no `end()` closes: its owner appends
// the final 0 byte itself.
struct Writer {
    Bytes b;
    std::vector<int16_t> ids{0};

    void varint(uint64_t v) {
        while (v >= 0x80) {
            // The cast keeps the low eight bits and the OR sets the continuation bit; the real bit
            // 7 is not lost, since the shift by 7 carries it into the next byte. 300 comes out as
            // AC 02.
            b.push_back(uint8_t(v | 0x80));
            v >>= 7;
        }
        b.push_back(uint8_t(v));
    }
    // `v >> 63` is all ones for a negative value and zero otherwise, so small magnitudes of either
    // sign stay short: 3 becomes 6, -1 becomes 1.
    void zig(int64_t v) { varint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
    void field(int16_t id, uint8_t type) {
        int d = id - ids.back();
        // The short form has four bits for the distance and 0 there marks the long form, so only 1
        // to 15 fit. Id 5 after id 4 with type i32 gives 0x15; a repeated, falling or distant id
        // is written in full.
        if (d > 0 && d <= 15) {
            b.push_back(uint8_t(d << 4 | type));
        } else {
            b.push_back(type);
            zig(id);
        }
        ids.back() = id;
    }
    void i32(int16_t id, int64_t v) { field(id, TC_I32), zig(v); }
    void i64(int16_t id, int64_t v) { field(id, TC_I64), zig(v); }
    void bin(int16_t id, const std::string& s) {
        field(id, TC_BINARY);
        varint(s.size());
        b.insert(b.end(), s.begin(), s.end());
    }
    // A boolean field has no payload: its value is carried by the type in the header.
    void boolean(int16_t id, bool v) { field(id, v ? TC_TRUE : TC_FALSE); }
    // The header must come before the push, as its distance is measured in the parent struct; the
    // new 0 then makes the first inner id count from zero.
    void begin(int16_t id) { field(id, TC_STRUCT), ids.push_back(0); }
    // The 0 byte is the STOP marker. Popping brings back the parent's last id, so its next field
    // is measured correctly.
    void end() { b.push_back(0), ids.pop_back(); }
    void list(int16_t id, uint8_t elem, int n) {
        field(id, TC_LIST);
        // A count of 15 or more does not fit the upper half of the byte, where 15 means that a
        // varint count follows. The caller must then write exactly `n` items.
        if (n < 15) {
            b.push_back(uint8_t(n << 4 | elem));
        } else {
            b.push_back(uint8_t(0xF0 | elem));
            varint(uint64_t(n));
        }
    }
    // List items have no field header, so a struct item only needs a fresh id scope; `end()`
    // closes it like a nested field.
    void item_begin() { ids.push_back(0); }
};

// Elements are listed depth first, each group directly before its children, because `build`
// recovers the tree from `children` alone. A -1 in `type`, `converted` or `type_length` leaves
// that field out of the footer.
struct Element {
    std::string name;
    int type = -1;  // -1: a group
    int repetition = 0;
    int converted = -1;
    int children = 0;
    int type_length = -1;
};

struct Page_Spec {
    int type = 0;  // DATA_PAGE 0, DICTIONARY_PAGE 2, DATA_PAGE_V2 3
    int num_values = 0;
    int encoding = 0;
    Bytes data;
    // Stands for "use the size of `data`". Being far from any plausible size, it leaves 0 and -1
    // free to be written as deliberate false claims.
    static constexpr int k_data_size = INT32_MIN;
    int uncompressed = k_data_size;
    int compressed = k_data_size;
    int header_padding = 0;  // bytes of an unknown header field
    // Changes only the type number written; `type` still decides which nested header is written
    // and how the offsets are recorded.
    int header_type = -1;    // the page type the header says, when not `type`
    bool omit_page_header = false;  // a data page without its data page header
};

struct Column_Spec {
    std::vector<std::string> path;
    int type = 1;
    int codec = 0;
    int64_t num_values = -1;  // -1: the sum of the data pages'
    std::vector<Page_Spec> pages;
    int64_t data_page_offset = -1;  // -1: where the first data page lands
    // Two sentinels are needed: -1 forces the field out even when a dictionary page exists, while
    // -2 takes the place recorded by `build`.
    int64_t dictionary_page_offset = -2;  // -2: where the dictionary lands, else -1
};

struct File_Spec {
    std::vector<Element> schema;  // without the root
    int64_t num_rows = 0;
    std::vector<Column_Spec> columns;
    bool write_row_group = true;
    int root_children = -1;  // -1: the top-level elements, counted
};

inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// A version-1 level block: 4-byte length, then one RLE run per value.
inline Bytes levels(const std::vector<int>& values, int width) {
    // Each run is a header byte, 1 << 1 with a clear low bit for RLE, and the value in as many
    // whole bytes as `width` needs. Levels 1, 0, 1 at width 1 give 06 00 00 00 02 01 02 00 02 01.
    Bytes runs;
    for (int v : values) {
        runs.push_back(2);  // RLE, count 1
        for (int k = 0; k < (width + 7) / 8; k++) runs.push_back(uint8_t(v >> (8 * k)));
    }
    Bytes out;
    out.reserve(4 + runs.size());
    for (uint8_t b : le32(uint32_t(runs.size()))) out.push_back(b);
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// Lays out the magic, the pages, the footer, the footer length and the magic again. Pages go first
// because the footer needs their offsets, which `placed` keeps by column index. Nothing is
// compressed or checked here: page bytes and claimed sizes go in as given.
inline Bytes build(const File_Spec& spec) {
    Bytes file = {'P', 'A', 'R', '1'};
    struct Placed {
        int64_t data_offset = -1, dict_offset = -1, values = 0;
    };
    std::vector<Placed> placed;
    for (const Column_Spec& c : spec.columns) {
        Placed p;
        for (const Page_Spec& page : c.pages) {
            // Taken before the header is appended, since page offsets in the footer point at the
            // header and not at the data. The first page lands at 4, right after the magic.
            int64_t at = int64_t(file.size());
            Writer h;
            h.i32(1, page.header_type >= 0 ? page.header_type : page.type);
            h.i32(2, page.uncompressed != Page_Spec::k_data_size ? page.uncompressed : int(page.data.size()));
            h.i32(3, page.compressed != Page_Spec::k_data_size ? page.compressed : int(page.data.size()));
            if (page.type == 0) {
                if (!page.omit_page_header) {
                    h.begin(5);
                    h.i32(1, page.num_values), h.i32(2, page.encoding), h.i32(3, 3), h.i32(4, 3);
                    h.end();
                }
                if (p.data_offset < 0) p.data_offset = at;
                p.values += page.num_values;
            } else if (page.type == 2) {
                h.begin(7);
                h.i32(1, page.num_values), h.i32(2, page.encoding);
                h.end();
                p.dict_offset = at;
            } else if (page.type == 3) {
                h.begin(8);
                // The version 2 header claims no nulls, as many rows as values, and zero bytes of
                // levels.
                h.i32(1, page.num_values), h.i32(2, 0), h.i32(3, page.num_values), h.i32(4, page.encoding);
                h.i32(5, 0), h.i32(6, 0), h.boolean(7, false);
                h.end();
                if (p.data_offset < 0) p.data_offset = at;
                p.values += page.num_values;
            }
            if (page.header_padding > 0) h.bin(15, std::string(size_t(page.header_padding), 'x'));
            h.b.push_back(0);
            file.insert(file.end(), h.b.begin(), h.b.end());
            file.insert(file.end(), page.data.begin(), page.data.end());
        }
        placed.push_back(p);
    }
    Writer f;
    f.i32(1, 1);
    f.list(2, TC_STRUCT, int(spec.schema.size() + 1));
    f.item_begin();
    f.bin(4, "schema");
    int top = 0;
    {
        // Top-level elements: those not inside a group, counted by walking.
        std::vector<int> pending;
        // `pending` holds, for each open group, how many children are still to come; an element
        // met while it is empty is top-level. One leaf can complete several groups, hence the loop
        // that pops them. Five elements nested in one chain count as 1.
        for (const Element& e : spec.schema) {
            if (pending.empty()) top++;
            else pending.back()--;
            if (e.children > 0) pending.push_back(e.children);
            while (!pending.empty() && pending.back() == 0) pending.pop_back();
        }
    }
    f.i32(5, spec.root_children != -1 ? spec.root_children : top);
    f.end();
    for (const Element& e : spec.schema) {
        f.item_begin();
        if (e.type >= 0) f.i32(1, e.type);
        if (e.type_length >= 0) f.i32(2, e.type_length);
        f.i32(3, e.repetition);
        f.bin(4, e.name);
        if (e.children > 0) f.i32(5, e.children);
        if (e.converted >= 0) f.i32(6, e.converted);
        f.end();
    }
    f.i64(3, spec.num_rows);
    f.list(4, TC_STRUCT, spec.write_row_group ? 1 : 0);
    // Without a row group the footer ends after the empty list; pages already written stay in the
    // file, but nothing refers to them.
    if (!spec.write_row_group) {
        f.b.push_back(0);
        file.insert(file.end(), f.b.begin(), f.b.end());
        Bytes len = le32(uint32_t(f.b.size()));
        file.insert(file.end(), len.begin(), len.end());
        for (char ch : std::string("PAR1")) file.push_back(uint8_t(ch));
        return file;
    }
    f.item_begin();
    f.list(1, TC_STRUCT, int(spec.columns.size()));
    for (size_t i = 0; i < spec.columns.size(); i++) {
        const Column_Spec& c = spec.columns[i];
        f.item_begin();
        f.i64(2, 0);
        f.begin(3);
        f.i32(1, c.type);
        f.list(2, TC_I32, 1);
        f.zig(0);
        f.list(3, TC_BINARY, int(c.path.size()));
        for (const std::string& s : c.path) f.varint(s.size()), f.b.insert(f.b.end(), s.begin(), s.end());
        f.i32(4, c.codec);
        f.i64(5, c.num_values >= 0 ? c.num_values : placed[i].values);
        f.i64(6, 0);
        f.i64(7, 0);
        // A column with no data page and no offset of its own gets -1 written here, whereas a
        // dictionary offset of -1 is left out.
        f.i64(9, c.data_page_offset >= 0 ? c.data_page_offset : placed[i].data_offset);
        int64_t dict = c.dictionary_page_offset != -2 ? c.dictionary_page_offset : placed[i].dict_offset;
        if (dict != -1) f.i64(11, dict);
        f.end();
        f.end();
    }
    f.i64(2, 0);
    f.i64(3, spec.num_rows);
    f.end();
    f.b.push_back(0);
    file.insert(file.end(), f.b.begin(), f.b.end());
    // The length covers the footer with its STOP byte, but neither itself nor the closing magic.
    Bytes len = le32(uint32_t(f.b.size()));
    file.insert(file.end(), len.begin(), len.end());
    for (char ch : std::string("PAR1")) file.push_back(uint8_t(ch));
    return file;
}

// The file goes into the working directory, and a second call with the same name replaces the
// first one's content.
inline std::string write_temp(const Bytes& bytes, const std::string& name) {
    std::string path = "tiny_" + name + ".parquet";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

}  // namespace tiny
