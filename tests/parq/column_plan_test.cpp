// What a column reads as, wherever its leaf sits: members of groups get the
// mapping of a top-level leaf (or its refusal), and a refusal's text names
// the column and the type it refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrow_view.h"
#include "parquet_column.h"
#include "parquet_column_plan.h"
#include "parquet_reader.h"
#include "tiny_parquet.h"

namespace {

using tiny::Bytes;

// The allocator is built from the address of the neighbouring state, so state must be declared
// first and an object must not be copied or moved; helpers take it by reference. The destructor
// expects a live count of zero, so a read that keeps an allocation fails the test even when its
// values were right.
struct Counted {
    Arrow_Counting_State state{};
    Arrow_Allocator allocator = arrow_counting_allocator(&state);
    Counted() { state.cap = 64 << 20; }
    ~Counted() { EXPECT_EQ(state.live, 0) << "leaked bytes"; }
};

// The bytes are copies, so the results of two reads can be compared after both files are closed.
// The text stays empty on success.
struct Read {
    Error_Code error;
    Arrow_Type type;
    std::vector<Bytes> buffers;  // of the array, when read
    std::string text;            // the failure's text, when not
};

// Reads column 0 of a hand-made file through the whole-column entry.
Read read_first_column(const tiny::File_Spec& spec, Counted& c) {
    std::string path = tiny::write_temp(tiny::build(spec), "plan");
    Read read{};
    Parquet_Reader* r = parquet_reader_open(path.c_str(), c.allocator, &read.error);
    // A file that will not open returns the error alone: there is no reader to close and no
    // metadata from which to make a text.
    if (!r) return read;
    Arrow_Array* a = nullptr;
    read.error = parquet_column_to_arrow_all_row_groups(r, 0, c.allocator, &a, &read.type);
    if (a) {
        for (int64_t i = 0; i < a->n_buffers; i++) {
            Arrow_Bytes b = array_get_buffer(a, i);
            // Copied because the array is freed below. A buffer of size 0 becomes an empty entry
            // and keeps its position, so index i means the same buffer in both sides of a
            // comparison.
            read.buffers.emplace_back(b.data, b.data + b.size);
        }
        array_free(a, c.allocator);
    }
    // The text is made from the reader's metadata, so this must come before the close.
    if (read.error != Error_Code::OK) read.text = parquet_column_failure_text(r->metadata, 0, read.error);
    parquet_reader_close(r);
    return read;
}

// One row, one required value of the leaf, below `groups` required groups.
tiny::File_Spec one_value(tiny::Element leaf, Bytes value, int groups) {
    // The schema is a flat list in depth-first order, where a group's child count of 1 claims the
    // element that follows it. With groups = 3 it becomes g, h, k, v and the path g.h.k.v; with 0
    // it is just v. The names array limits groups to 3.
    tiny::File_Spec spec;
    spec.num_rows = 1;
    tiny::Column_Spec col;
    const char* names[] = {"g", "h", "k"};
    for (int i = 0; i < groups; i++) {
        spec.schema.push_back(tiny::Element{names[i], -1, REQUIRED, -1, 1});
        col.path.push_back(names[i]);
    }
    leaf.name = "v";
    // With every step of the path REQUIRED, the maximum definition and repetition levels are 0, so
    // the page needs no level bytes and its data is the bare value, the same at any depth.
    leaf.repetition = REQUIRED;
    spec.schema.push_back(leaf);
    col.path.push_back("v");
    col.type = leaf.type;
    tiny::Page_Spec page;
    page.num_values = 1;
    page.data = std::move(value);
    col.pages = {page};
    spec.columns = {col};
    return spec;
}

Bytes repeat(uint8_t byte, size_t n) { return Bytes(n, byte); }

TEST(ColumnPlan, MembersOfGroupsReadAsTopLevelLeaves) {
    Counted c;
    // This is above INT32_MAX: the same four bytes read as a signed INT32 give -294967296, so
    // handing out the UINT_32 row as INT32 would change its value.
    const Bytes u32 = tiny::le32(4000000000u);
    Bytes u64 = u32;
    u64.insert(u64.end(), 4, 0);
    // A PLAIN BYTE_ARRAY value is a four-byte little-endian length followed by its bytes, here 3
    // and then "red".
    Bytes text = tiny::le32(3);
    text.insert(text.end(), {'r', 'e', 'd'});
    struct Case {
        int physical, converted, type_length;
        Bytes value;
        Error_Code want;
        Arrow_Type type;
    } cases[] = {
        {BYTE_ARRAY, UTF8, -1, text, Error_Code::OK, Arrow_Type::STRING},
        {BYTE_ARRAY, ENUM, -1, text, Error_Code::OK, Arrow_Type::STRING},
        {BYTE_ARRAY, JSON, -1, text, Error_Code::OK, Arrow_Type::STRING},
        {BYTE_ARRAY, BSON, -1, text, Error_Code::OK, Arrow_Type::BINARY},
        {BYTE_ARRAY, -1, -1, text, Error_Code::OK, Arrow_Type::BINARY},
        {INT32, -1, -1, u32, Error_Code::OK, Arrow_Type::INT32},
        {INT32, INT_32, -1, u32, Error_Code::OK, Arrow_Type::INT32},
        {INT32, DATE, -1, u32, Error_Code::OK, Arrow_Type::DATE32},
        {INT32, TIME_MILLIS, -1, u32, Error_Code::OK, Arrow_Type::TIME32},
        {INT64, TIME_MICROS, -1, u64, Error_Code::OK, Arrow_Type::TIME64},
        {INT64, TIMESTAMP_MILLIS, -1, u64, Error_Code::OK, Arrow_Type::TIMESTAMP},
        {INT96, -1, -1, repeat(7, 12), Error_Code::OK, Arrow_Type::TIMESTAMP},
        {BOOLEAN, -1, -1, {1}, Error_Code::OK, Arrow_Type::BOOL},
        {DOUBLE, -1, -1, u64, Error_Code::OK, Arrow_Type::DOUBLE},
        {FIXED_LEN_BYTE_ARRAY, -1, 16, repeat(9, 16), Error_Code::OK, Arrow_Type::FIXED_SIZE_BINARY},
        {FIXED_LEN_BYTE_ARRAY, INTERVAL, 12, repeat(1, 12), Error_Code::OK, Arrow_Type::INTERVAL_MONTH_DAY_NANO},
        // Refused at the top level, so refused in a group: never the stored
        // bits under another type.
        {INT32, UINT_32, -1, u32, Error_Code::NOT_IMPLEMENTED, Arrow_Type::UNINITIALIZED},
        {INT32, INT_8, -1, u32, Error_Code::NOT_IMPLEMENTED, Arrow_Type::UNINITIALIZED},
        {INT64, UINT_64, -1, u64, Error_Code::NOT_IMPLEMENTED, Arrow_Type::UNINITIALIZED},
        {INT32, DECIMAL, -1, u32, Error_Code::NOT_IMPLEMENTED, Arrow_Type::UNINITIALIZED},
        {FIXED_LEN_BYTE_ARRAY, DECIMAL, 16, repeat(0, 16), Error_Code::NOT_IMPLEMENTED, Arrow_Type::UNINITIALIZED},
        {INT32, TIMESTAMP_MILLIS, -1, u32, Error_Code::TYPE_MISMATCH, Arrow_Type::UNINITIALIZED},
        {BYTE_ARRAY, INT_32, -1, text, Error_Code::TYPE_MISMATCH, Arrow_Type::UNINITIALIZED},
    };
    for (const Case& k : cases) {
        tiny::Element leaf{"v", k.physical, REQUIRED, k.converted, 0, k.type_length};
        std::string what = std::string(parquet_type_name(k.physical)) + " " + converted_type_name(k.converted);
        // The top-level read is held to the table and then serves as the reference for the
        // members, so the table needs no expected buffers.
        Read top = read_first_column(one_value(leaf, k.value, 0), c);
        EXPECT_EQ(top.error, k.want) << what;
        if (k.want == Error_Code::OK) {
            EXPECT_EQ(top.type, k.type) << what;
        }
        for (int groups : {1, 3}) {
            Read member = read_first_column(one_value(leaf, k.value, groups), c);
            EXPECT_EQ(member.error, top.error) << what << " below " << groups;
            EXPECT_EQ(member.type, top.type) << what << " below " << groups;
            EXPECT_EQ(member.buffers, top.buffers) << what << " below " << groups;
        }
    }
    // The refused type is named at the member's own path.
    tiny::Element u{"v", INT32, REQUIRED, UINT_32, 0};
    EXPECT_EQ(read_first_column(one_value(u, u32, 3), c).text,
              "Feature not implemented: column g.h.k.v, type UINT_32 on INT32");
}

// A list column of `depth` lists around a leaf: l.list.element, nested as
// element.list.element below.
std::vector<tiny::Element> list_of(int depth, tiny::Element leaf) {
    // Depth 2 gives l, list, element, list, element: the middle element is at once the outer
    // list's element and the inner LIST group. The leaf comes last, so a caller that passes a
    // group can push its child afterwards.
    std::vector<tiny::Element> schema;
    for (int i = 0; i < depth; i++) {
        schema.push_back(tiny::Element{i == 0 ? "l" : "element", -1, OPTIONAL, LIST, 1});
        schema.push_back(tiny::Element{"list", -1, REPEATED, -1, 1});
    }
    leaf.name = "element";
    schema.push_back(leaf);
    return schema;
}

// Joining all names gives a column path only while the schema is a single chain, each element the
// parent of the next, as in the cases below.
std::vector<std::string> path_of(const std::vector<tiny::Element>& schema) {
    std::vector<std::string> path;
    for (const tiny::Element& e : schema) path.push_back(e.name);
    return path;
}

TEST(ColumnPlan, RefusalsNameTheColumnAndTheType) {
    Counted c;
    struct Case {
        const char* what;
        std::vector<tiny::Element> schema;
        int codec;
        std::string want;
    };
    const tiny::Element group{"g", -1, OPTIONAL, -1, 1};
    const tiny::Element value{"v", INT32, OPTIONAL, -1, 0};
    std::vector<Case> cases = {
        {"top-level annotation",
         {tiny::Element{"v", INT32, OPTIONAL, INT_8, 0}},
         UNCOMPRESSED,
         "Feature not implemented: column v, type INT_8 on INT32"},
        {"member stored unfit",
         {group, tiny::Element{"t", INT32, OPTIONAL, TIMESTAMP_MILLIS, 0}},
         UNCOMPRESSED,
         "Type conversion error: column g.t, type TIMESTAMP_MILLIS on INT32"},
        {"nested list element", list_of(2, tiny::Element{"", INT32, OPTIONAL, UINT_8, 0}), UNCOMPRESSED,
         "Feature not implemented: column l, type LIST of LIST of UINT_8 on INT32"},
        {"list of groups",
         [&] {
             // The element is a group with one child, so value must be pushed right after it to
             // become that child. The path is then l.list.element.v, while the wanted text names
             // the column as l.
             std::vector<tiny::Element> s = list_of(1, tiny::Element{"", -1, OPTIONAL, -1, 1});
             s.push_back(value);
             return s;
         }(),
         UNCOMPRESSED, "Feature not implemented: column l, type LIST of group"},
        // A repeated value or a repeated group of one value outside a LIST
        // is a list (read elsewhere); a repeated group of groups is a list
        // of groups.
        {"repeated group of a group",
         {tiny::Element{"r", -1, REPEATED, -1, 1}, group, value},
         UNCOMPRESSED,
         "Schema validation failed: column r.g.v, type group repeated outside a LIST"},
        {"list without its element",
         {tiny::Element{"l", INT32, OPTIONAL, LIST, 0}},
         UNCOMPRESSED,
         "Invalid format or corrupt file: column l, type LIST without its repeated group and element"},
        {"member codec", {group, value}, ZSTD, "Feature not implemented: column g.v, codec ZSTD"},
        // Nothing refused by type: the type only as context.
        {"member page short of its value",
         {group, value},
         UNCOMPRESSED,
         "Invalid format or corrupt file: column g.v (INT32)"},
    };
    for (const Case& k : cases) {
        tiny::File_Spec spec;
        spec.schema = k.schema;
        spec.num_rows = 1;
        tiny::Column_Spec col;
        col.path = path_of(k.schema);
        // In a chain the last element is the leaf, whose physical type the column chunk has to
        // repeat.
        col.type = k.schema.back().type;
        col.codec = k.codec;
        // One present entry and no value bytes: every plan that is not
        // refused fails on the page.
        tiny::Page_Spec page;
        page.num_values = 1;
        // For an optional leaf in an optional group the maximum definition level is 2, so a level
        // of 2 says the value is present. The last case then lacks the four bytes of its INT32.
        page.data = tiny::levels({2}, 2);
        col.pages = {page};
        spec.columns = {col};
        Read read = read_first_column(spec, c);
        EXPECT_NE(read.error, Error_Code::OK) << k.what;
        // The exact error code is not compared; the opening words of the text stand for it.
        EXPECT_EQ(read.text, k.want) << k.what;
    }
}

}  // namespace
