// The Thrift compact primitives and the FileMetaData parse.

#include <gtest/gtest.h>

#include <vector>

#include "parquet_footer_check.h"
#include "parquet_metadata.h"
#include "thrift_compact.h"
#include "tiny_parquet.h"

namespace {

using Bytes = std::vector<uint8_t>;

Compact_Reader over(const Bytes& b) { return compact_reader(b.data(), int64_t(b.size())); }

TEST(ThriftCompact, Varints) {
    Bytes max32 = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    Compact_Reader r = over(max32);
    uint32_t v;
    ASSERT_TRUE(read_varint32(&r, &v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    Bytes too_long = {0x80, 0x80, 0x80, 0x80, 0x80};
    r = over(too_long);
    EXPECT_FALSE(read_varint32(&r, &v));

    Bytes top = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    r = over(top);
    int64_t i64;
    ASSERT_TRUE(read_i64(&r, &i64));
    EXPECT_EQ(i64, int64_t(0x4000000000000000));  // bit 63 set, then zigzag halves it
    Bytes top_bad = top;
    top_bad[9] = 0x81;
    r = over(top_bad);
    EXPECT_FALSE(read_i64(&r, &i64));
}

TEST(ThriftCompact, FieldHeadersAndNestedIds) {
    // 0x15: delta 1 after id 4 gives id 5, type i32; 0x05 0x0A: long form id 5.
    Bytes shortform = {0x15};
    Compact_Reader r = over(shortform);
    r.last_field_id = 4;
    uint8_t type;
    int16_t id;
    ASSERT_TRUE(read_field_header(&r, &type, &id));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(type, TC_I32);
    Bytes longform = {0x05, 0x0A};
    r = over(longform);
    ASSERT_TRUE(read_field_header(&r, &type, &id));
    EXPECT_EQ(id, 5);

    // A struct skipped inside another keeps the outer field id.
    Bytes outer = {0x1C, 0x15, 0x02, 0x00, 0x15, 0x04};
    r = over(outer);
    ASSERT_TRUE(read_field_header(&r, &type, &id));
    ASSERT_TRUE(skip_value(&r, type));
    ASSERT_TRUE(read_field_header(&r, &type, &id));
    EXPECT_EQ(id, 2);
}

TEST(ThriftCompact, SkipRulesAndLimits) {
    Bytes map0 = {0x00};
    Compact_Reader r = over(map0);
    EXPECT_TRUE(skip_value(&r, TC_MAP));
    EXPECT_EQ(r.pos, 1);
    Bytes list0 = {0x0C};
    r = over(list0);
    EXPECT_TRUE(skip_value(&r, TC_LIST));
    EXPECT_EQ(r.pos, 1);
    r = over(list0);
    EXPECT_FALSE(skip_value(&r, 13));
    Bytes short_string = {0x05, 'a', 'b', 'c', 'd'};
    r = over(short_string);
    Byte_String s;
    EXPECT_FALSE(read_string(&r, arrow_heap_allocator(), &s));
    EXPECT_EQ(s.data, nullptr);
    // A list claiming far more elements than bytes ends quickly.
    Bytes liar = {0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x05};
    r = over(liar);
    EXPECT_FALSE(skip_value(&r, TC_LIST));
    // Nesting past the depth bound is malformed, not a stack overflow.
    Bytes deep(100000, 0x1C);  // struct field inside struct field ...
    r = over(deep);
    EXPECT_FALSE(skip_value(&r, TC_STRUCT));
}

struct Counted {
    Arrow_Counting_State state{};
    Arrow_Allocator allocator = arrow_counting_allocator(&state);
};

File_Meta_Data* parse(const Bytes& b, Arrow_Allocator a) {
    Compact_Reader r = over(b);
    return parse_file_metadata(&r, a);
}

TEST(FileMetadata, DefaultsAndFields) {
    Counted c;
    File_Meta_Data* m = parse({0x00}, c.allocator);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->version, 0);
    EXPECT_EQ(m->schema_count, 0);
    file_metadata_free(m, c.allocator);

    // version 2; schema of one element (name "r", no type, no converted
    // type); one row group whose sorting list (id 4) comes before
    // file_offset (5), total_compressed_size (6) and ordinal (7); its chunk
    // has no metadata; unknown FileMetaData ids 7, 8 and 9 are skipped.
    Bytes footer = {
        0x15, 0x04,                          // 1: version 2
        0x19, 0x1C,                          // 2: list of 1 struct
        0x48, 0x01, 'r', 0x00,               //    4: name "r", STOP
        0x29, 0x1C,                          // 4: row groups, 1 struct
        0x19, 0x1C, 0x00,                    //    1: columns: 1 chunk, empty
        0x39, 0x00,                          //    4: sorting columns: empty list
        0x16, 0x0A,                          //    5: file_offset 5
        0x16, 0x0C,                          //    6: total_compressed_size 6
        0x15, 0x0E,                          //    7: ordinal 7
        0x00,                                //    STOP
        0x38, 0x01, 'x',                     // 7: skipped binary
        0x16, 0x02,                          // 8: skipped i64
        0x12,                                // 9: skipped bool
        0x00,
    };
    m = parse(footer, c.allocator);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->version, 2);
    ASSERT_EQ(m->schema_count, 1);
    EXPECT_EQ(m->schema[0].type, 0);
    EXPECT_EQ(m->schema[0].converted_type, -1);
    EXPECT_EQ(byte_string_view(m->schema[0].name), "r");
    ASSERT_EQ(m->row_group_count, 1);
    EXPECT_EQ(m->row_groups[0].file_offset, 5);
    EXPECT_EQ(m->row_groups[0].total_compressed_size, 6);
    EXPECT_EQ(m->row_groups[0].ordinal, 7);
    ASSERT_EQ(m->row_groups[0].column_count, 1);
    EXPECT_EQ(m->row_groups[0].columns[0].meta_data, nullptr);
    file_metadata_free(m, c.allocator);
    EXPECT_EQ(c.state.live, 0);
}

TEST(FileMetadata, FailuresLeaveNothingBehind) {
    Counted c;
    struct Case {
        const char* what;
        Bytes footer;
    } cases[] = {
        {"empty footer", {}},
        {"schema list of binaries", {0x29, 0x18, 0x01, 'a', 0x00}},
        {"three row groups, data for two", {0x49, 0x3C, 0x00, 0x00}},
        {"string past the end", {0x68, 0x05, 'a'}},
        {"struct without STOP", {0x29, 0x1C, 0x48, 0x01, 'r'}},
        {"negative list count", {0x29, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"count beyond the bytes", {0x29, 0xFC, 0xFF, 0xFF, 0xFF, 0x07, 0x00}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(parse(k.footer, c.allocator), nullptr) << k.what;
        EXPECT_EQ(c.state.live, 0) << k.what;
    }
    // A known field that arrives with another wire type is skipped, not
    // misread: version (i32) sent as a binary.
    File_Meta_Data* m = parse({0x18, 0x02, 'x', 'y', 0x00}, c.allocator);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->version, 0);
    file_metadata_free(m, c.allocator);
    EXPECT_EQ(c.state.live, 0);
}

// A footer of one INT32 column "a" and one row group of `rows` rows; the
// field named by `skip` ("Record.field") is left out.
Bytes footer_without(const std::string& skip, int64_t rows = 3) {
    tiny::Writer w;
    auto keep = [&](const char* name) { return skip != name; };
    if (keep("FileMetaData.version")) w.i32(1, 1);
    if (keep("FileMetaData.schema")) {
        w.list(2, TC_STRUCT, 2);
        w.item_begin();
        w.bin(4, "schema");
        w.i32(5, 1);
        w.end();
        w.item_begin();
        w.i32(1, 1);
        if (keep("SchemaElement.name")) w.bin(4, "a");
        w.end();
    }
    if (keep("FileMetaData.num_rows")) w.i64(3, rows);
    if (keep("FileMetaData.row_groups")) {
        w.list(4, TC_STRUCT, 1);
        w.item_begin();
        if (keep("RowGroup.columns")) {
            w.list(1, TC_STRUCT, 1);
            w.item_begin();
            if (keep("ColumnChunk.file_offset")) w.i64(2, 4);
            w.begin(3);
            if (keep("ColumnMetaData.type")) w.i32(1, 1);
            if (keep("ColumnMetaData.encodings")) w.list(2, TC_I32, 1), w.zig(0);
            if (keep("ColumnMetaData.path_in_schema")) w.list(3, TC_BINARY, 1), w.varint(1), w.b.push_back('a');
            if (keep("ColumnMetaData.codec")) w.i32(4, 0);
            if (keep("ColumnMetaData.num_values")) w.i64(5, 3);
            if (keep("ColumnMetaData.total_uncompressed_size")) w.i64(6, 10);
            if (keep("ColumnMetaData.total_compressed_size")) w.i64(7, 10);
            if (keep("ColumnMetaData.data_page_offset")) w.i64(9, 4);
            w.end();
            w.end();
        }
        if (keep("RowGroup.total_byte_size")) w.i64(2, 10);
        if (keep("RowGroup.num_rows")) w.i64(3, 3);
        w.end();
    }
    w.b.push_back(0);
    return w.b;
}

TEST(FileMetadata, FootersLackingWhatTheFormatRequiresAreNamed) {
    Counted c;
    std::string fault;
    File_Meta_Data* whole = parse(footer_without(""), c.allocator);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(parquet_footer_sound(whole, &fault)) << fault;
    file_metadata_free(whole, c.allocator);
    struct Case {
        const char* skip;
        const char* where;
    } cases[] = {
        {"FileMetaData.version", ""},
        {"FileMetaData.schema", ""},
        {"FileMetaData.num_rows", ""},
        {"FileMetaData.row_groups", ""},
        {"SchemaElement.name", " (schema element 1)"},
        {"RowGroup.columns", " (row group 0)"},
        {"RowGroup.total_byte_size", " (row group 0)"},
        {"RowGroup.num_rows", " (row group 0)"},
        {"ColumnChunk.file_offset", " (row group 0, column 0)"},
        {"ColumnMetaData.type", " (row group 0, column 0)"},
        {"ColumnMetaData.encodings", " (row group 0, column 0)"},
        {"ColumnMetaData.path_in_schema", " (row group 0, column 0)"},
        {"ColumnMetaData.codec", " (row group 0, column 0)"},
        {"ColumnMetaData.num_values", " (row group 0, column 0)"},
        {"ColumnMetaData.total_uncompressed_size", " (row group 0, column 0)"},
        {"ColumnMetaData.total_compressed_size", " (row group 0, column 0)"},
        {"ColumnMetaData.data_page_offset", " (row group 0, column 0)"},
    };
    for (const Case& k : cases) {
        // The decoding reads what is there; the check names what is not.
        File_Meta_Data* m = parse(footer_without(k.skip), c.allocator);
        ASSERT_NE(m, nullptr) << k.skip;
        EXPECT_FALSE(parquet_footer_sound(m, &fault)) << k.skip;
        EXPECT_EQ(fault, std::string("footer lacks ") + k.skip + k.where);
        file_metadata_free(m, c.allocator);
    }
    File_Meta_Data* m = parse(footer_without("", 2), c.allocator);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(parquet_footer_sound(m, &fault));
    EXPECT_EQ(fault, "footer gives num_rows 2, its row groups hold 3");
    file_metadata_free(m, c.allocator);
    EXPECT_EQ(c.state.live, 0);
}

}  // namespace
