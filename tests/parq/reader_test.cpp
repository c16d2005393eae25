// Opening files, schema lookups and hand-made files that show one fault
// each: bad offsets, short pages, rows never reached, indices outside the
// dictionary, mismatched annotations, INT96 columns.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parquet_column.h"
#include "parquet_page.h"
#include "parquet_reader.h"
#include "parquet_schema.h"
#include "arrow_view.h"
#include "log.h"
#include "parquet_column_plan.h"
#include "tiny_parquet.h"

namespace {

using tiny::Bytes;

// Gives a test an allocator that counts live bytes and refuses requests past 64 MiB. The state
// must be declared before the allocator, which is built from its address. The object has to
// outlive all that is allocated through it, because its destructor demands that zero bytes are
// left.
struct Counted {
    Arrow_Counting_State state{};
    Arrow_Allocator allocator = arrow_counting_allocator(&state);
    Counted() { state.cap = 64 << 20; }
    ~Counted() { EXPECT_EQ(state.live, 0) << "leaked bytes"; }
};

// The length is passed in because the literals contain zero bytes, at which strlen would stop.
Bytes text(const char* s, size_t n) { return Bytes(s, s + n); }

TEST(ParquetReader, FramingChecks) {
    Counted c;
    Error_Code e;
    // The smallest frame is 12 bytes: magic, a 4-byte little-endian footer length, magic. In the
    // 13-byte cases one byte is left for the footer, so length 1 opens and length 2 does not. A
    // top byte of 0x80 makes the length 2^31, far past the file.
    struct Case {
        const char* what;
        Bytes bytes;
        Error_Code open;
    } cases[] = {
        {"11 bytes", text("PAR1\0\0\0PAR1", 11), Error_Code::INVALID_FORMAT},
        {"wrong tail", text("PAR1\0\0\0\0PARX", 12), Error_Code::INVALID_FORMAT},
        {"wrong head", text("PARX\0\0\0\0PAR1", 12), Error_Code::INVALID_FORMAT},
        {"footer length top bit", text("PAR1\0\0\0\x80PAR1", 12), Error_Code::INVALID_FORMAT},
        {"footer longer than the file", text("PAR1x\x02\0\0\0PAR1", 13), Error_Code::INVALID_FORMAT},
        {"footer exactly the rest", text("PAR1x\x01\0\0\0PAR1", 13), Error_Code::OK},
        {"empty footer", text("PAR1\0\0\0\0PAR1", 12), Error_Code::OK},
    };
    for (const Case& k : cases) {
        std::string path = tiny::write_temp(k.bytes, "framing");
        Parquet_Reader* r = parquet_reader_open(path.c_str(), c.allocator, &e);
        EXPECT_EQ(e, k.open) << k.what;
        // A reader is handed out exactly when the open succeeded.
        EXPECT_EQ(r != nullptr, k.open == Error_Code::OK) << k.what;
        if (r) {
            // Neither footer holds a complete struct.
            EXPECT_EQ(parquet_reader_parse_metadata(r, &e), nullptr);
            EXPECT_EQ(e, Error_Code::INVALID_FORMAT);
            // A failed parse must not mark the metadata as parsed, or a later call could take it
            // for a finished result.
            EXPECT_FALSE(r->metadata_parsed);
        }
        // After a refused open this passes null, which closing has to accept; the last line of the
        // test checks that directly.
        parquet_reader_close(r);
    }
    EXPECT_EQ(parquet_reader_open("no-such-file.parquet", c.allocator, &e), nullptr);
    EXPECT_EQ(e, Error_Code::IO_ERROR);
    parquet_reader_close(nullptr);
}

TEST(ParquetReader, MetadataIsParsedOnce) {
    Counted c;
    tiny::File_Spec spec;
    spec.schema = {{"a", INT32, REQUIRED, -1, 0}};
    // The footer is all this test reads, so the file needs no data pages.
    spec.write_row_group = false;
    std::string path = tiny::write_temp(tiny::build(spec), "once");
    Error_Code e;
    Parquet_Reader* r = parquet_reader_open(path.c_str(), c.allocator, &e);
    ASSERT_NE(r, nullptr);
    File_Meta_Data* first = parquet_reader_parse_metadata(r, &e);
    ASSERT_NE(first, nullptr);
    // The descriptor is put back before closing, so that the reader closes the real one instead of
    // -1.
    int fd = r->fd;
    r->fd = -1;  // any further read would fail
    // The same pointer must come back. The metadata stays with the reader, and the test does not
    // free it.
    EXPECT_EQ(parquet_reader_parse_metadata(r, &e), first);
    EXPECT_EQ(e, Error_Code::OK);
    r->fd = fd;
    parquet_reader_close(r);
}

TEST(ParquetErrors, Texts) {
    // OK and the number 6 both fall through to the default text, so that text alone does not tell
    // success from an unlisted code.
    EXPECT_STREQ(parquet_error_string(Error_Code::OK), "Unknown error");
    EXPECT_STREQ(parquet_error_string(Error_Code(6)), "Unknown error");
    EXPECT_STREQ(parquet_error_string(Error_Code::INVALID_FORMAT), "Invalid format or corrupt file");
    EXPECT_STREQ(parquet_error_string(Error_Code::TYPE_MISMATCH), "Type conversion error");
    // The number itself is pinned, so renumbering the enumeration shows up here.
    EXPECT_EQ(int(Error_Code::NOT_IMPLEMENTED), 38);
}

// The Byte_String points straight at the literal, without a copy. The const_cast serves the
// field's type alone: nothing may write through this pointer.
Byte_String name(const char* s) { return Byte_String{reinterpret_cast<uint8_t*>(const_cast<char*>(s)), int64_t(std::strlen(s))}; }

// Fields not set here stay zero through the empty braces. Groups in these schemas pass type 0 and
// are told apart by their child count.
Schema_Element element(const char* n, int type, int rep, int converted, int children) {
    Schema_Element e{};
    e.name = name(n);
    e.type = type;
    e.repetition_type = rep;
    e.converted_type = converted;
    e.num_children = children;
    e.type_length = -1;
    return e;
}

TEST(SchemaLookups, FollowTheTreeNotTheFirstName) {
    // Two list columns that both name their element "element", and a
    // column named like the root.
    Schema_Element schema[] = {
        element("schema", 0, REQUIRED, -1, 3),
        element("a", 0, OPTIONAL, LIST, 1),
        element("list", 0, REPEATED, -1, 1),
        element("element", INT32, OPTIONAL, -1, 0),
        element("b", 0, OPTIONAL, LIST, 1),
        element("list", 0, REPEATED, -1, 1),
        element("element", BYTE_ARRAY, REQUIRED, UTF8, 0),
        element("schema", INT64, REQUIRED, -1, 0),
    };
    // Paths leave out the root. Both lists contain "list" and "element", so a search by name alone
    // would land in column a and report INT32 in place of BYTE_ARRAY.
    Byte_String b_path[] = {name("b"), name("list"), name("element")};
    int32_t physical, converted;
    ASSERT_TRUE(parquet_list_element_type(schema, 8, b_path, 3, &physical, &converted));
    EXPECT_EQ(physical, BYTE_ARRAY);
    EXPECT_EQ(converted, UTF8);
    int32_t def, rep;
    parquet_column_max_levels(schema, 8, b_path, 3, &def, &rep);
    EXPECT_EQ(def, 2);  // optional b, repeated list; the element is required
    EXPECT_EQ(rep, 1);
    Byte_String root_named[] = {name("schema")};
    // The path "schema" must find the last element, a required top-level leaf with both levels 0,
    // and not the root that has the same name.
    parquet_column_max_levels(schema, 8, root_named, 1, &def, &rep);
    EXPECT_EQ(def, 0);
    EXPECT_EQ(rep, 0);
    EXPECT_EQ(parquet_schema_converted_type(schema, 8, root_named, 1), -1);
    // For a path into a list the answer is the annotation of the list column, LIST, and not the
    // UTF8 of its element.
    EXPECT_EQ(parquet_schema_converted_type(schema, 8, b_path, 3), LIST);
    Byte_String two[] = {name("a"), name("list")};
    // The path stops at the repeated group, one short of an element, so there is no element type
    // to give.
    EXPECT_FALSE(parquet_list_element_type(schema, 8, two, 2, &physical, &converted));
    // With a count of 1 just the root is visible. The column lies outside the schema and the
    // result is -1, the same as for a column without annotation.
    EXPECT_EQ(parquet_schema_converted_type(schema, 1, root_named, 1), -1);
    // The leaves are the two elements named "element" and the INT64 column; groups do not count.
    EXPECT_EQ(parquet_schema_leaf_count(schema, 8), 3);

    Arrow_Type t;
    // The annotation is not needed for every type: INT96 becomes a timestamp by itself. A
    // converted number the mapping does not handle, such as 22, leaves INT64 as it is. Physical
    // type 8 fails on its own, whereas 9 with MAP succeeds, so there the annotation decides.
    struct Map {
        int physical, converted;
        Arrow_Type want;
        bool ok;
    } maps[] = {
        {INT96, -1, Arrow_Type::TIMESTAMP, true},       {BYTE_ARRAY, -1, Arrow_Type::BINARY, true},
        {FIXED_LEN_BYTE_ARRAY, -1, Arrow_Type::FIXED_SIZE_BINARY, true},
        {BYTE_ARRAY, JSON, Arrow_Type::STRING, true},   {BYTE_ARRAY, BSON, Arrow_Type::BINARY, true},
        {INT32, TIME_MILLIS, Arrow_Type::TIME32, true}, {INT64, 22, Arrow_Type::INT64, true},
        {8, -1, Arrow_Type::UNINITIALIZED, false},      {9, MAP, Arrow_Type::MAP, true},
    };
    for (const Map& m : maps) {
        EXPECT_EQ(parquet_type_to_arrow(m.physical, m.converted, &t), m.ok);
        // The output is checked for failures too: it must be UNINITIALIZED then, and not the type
        // of the previous row.
        EXPECT_EQ(t, m.want);
    }
}

// An optional INT32 column "v" over the given pages.
tiny::File_Spec int_column(int64_t rows, std::vector<tiny::Page_Spec> pages, int converted = -1) {
    tiny::File_Spec spec;
    // The column is optional, so its maximum definition level is 1 and its version-1 pages carry
    // levels of one bit.
    tiny::Element v{"v", INT32, OPTIONAL, converted, 0};
    spec.schema = {v};
    spec.num_rows = rows;
    tiny::Column_Spec c;
    c.path = {"v"};
    c.type = INT32;
    c.pages = std::move(pages);
    spec.columns = {c};
    return spec;
}

// A list column "l" of one level, its elements of the given type and
// repetition, over one page.
tiny::File_Spec list_column(int type, int element_repetition, int64_t rows, tiny::Page_Spec page) {
    tiny::File_Spec spec;
    // The three elements follow the standard list layout. Optional list, repeated group and
    // optional element make definition level 3 the maximum; with a required element it is 2. The
    // repetition level is 0 for a new row and 1 for a further element.
    spec.schema = {tiny::Element{"l", -1, OPTIONAL, LIST, 1}, tiny::Element{"list", -1, REPEATED, -1, 1},
                   tiny::Element{"element", type, element_repetition, -1, 0}};
    spec.num_rows = rows;
    tiny::Column_Spec col;
    col.path = {"l", "list", "element"};
    col.type = type;
    col.pages = {std::move(page)};
    spec.columns = {col};
    return spec;
}

// Builds a PLAIN page with one definition level per row, followed by the values. The number of
// values is not checked against the levels: levels {1, 0, 1, 1} take three values, and giving
// fewer is how a test makes a short page.
tiny::Page_Spec plain_ints(const std::vector<int>& defs, const std::vector<int32_t>& values) {
    tiny::Page_Spec p;
    p.num_values = int(defs.size());
    p.data = tiny::levels(defs, 1);
    for (int32_t v : values) {
        Bytes b = tiny::le32(uint32_t(v));
        p.data.insert(p.data.end(), b.begin(), b.end());
    }
    return p;
}

// Reads column 0 of the file across all its row groups. The array is returned after the reader has
// been closed, so it must not depend on it, and the caller frees it with the allocator of c. When
// the open fails, out and type are left untouched, so callers set their pointer to null first.
Error_Code read_column(const Bytes& file, Counted& c, Arrow_Array** out, Arrow_Type* type) {
    std::string path = tiny::write_temp(file, "column");
    Error_Code e;
    Parquet_Reader* r = parquet_reader_open(path.c_str(), c.allocator, &e);
    if (!r) return e;
    e = parquet_column_to_arrow_all_row_groups(r, 0, c.allocator, out, type);
    parquet_reader_close(r);
    return e;
}

TEST(HandMadeFiles, GoodColumnReads) {
    Counted c;
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    ASSERT_EQ(read_column(tiny::build(int_column(4, {plain_ints({1, 0, 1, 1}, {7, -8, 9})})), c, &a, &t),
              Error_Code::OK);
    EXPECT_EQ(t, Arrow_Type::INT32);
    EXPECT_EQ(a->null_count, 1);
    // The levels {1, 0, 1, 1} put 7 in row 0, a null in row 1 and -8 in row 2. Row 2 therefore
    // takes the second stored value, not the third.
    int32_t v;
    EXPECT_TRUE(array_view_get_i32(a, 2, &v));
    EXPECT_EQ(v, -8);
    EXPECT_TRUE(array_is_null(a, 1));
    array_free(a, c.allocator);
}

// Values the format does not have, in page headers and in the schema, and
// child counts the schema cannot hold: refused as corrupt, and where the
// footer still parses the refusal names the column and what was wrong.
TEST(HandMadeFiles, CorruptEnumerationsAndCountsAreRefused) {
    Counted c;
    struct Case {
        const char* what;
        tiny::File_Spec spec;
        const char* text;  // null: the footer itself is refused
    };
    // Each case copies this readable file and changes one thing, so a refusal can be put down to
    // that change. The last lines of the test prove that the unchanged file reads.
    const tiny::File_Spec good = int_column(3, {plain_ints({1, 1, 1}, {0, 1, 2})});
    std::vector<Case> cases;
    {
        Case k{"page type 77", good, "Invalid format or corrupt file: column v (INT32)"};
        k.spec.columns[0].pages[0].header_type = 77;
        cases.push_back(k);
    }
    {
        Case k{"page encoding 42", good, "Invalid format or corrupt file: column v (INT32)"};
        k.spec.columns[0].pages[0].encoding = 42;
        cases.push_back(k);
    }
    {
        Case k{"repetition type 42", good, "Invalid format or corrupt file: column v, repetition type 42"};
        k.spec.schema[0].repetition = 42;
        cases.push_back(k);
    }
    {
        Case k{"converted type 99", good, "Invalid format or corrupt file: column v, converted type 99"};
        k.spec.schema[0].converted = 99;
        cases.push_back(k);
    }
    {
        Case k{"repetition type 42 of a group above", good,
               "Invalid format or corrupt file: column g.v, repetition type 42 of g"};
        // The chunk path gets the extra "g" as well. Otherwise the file would also break the rule
        // that a chunk names its own leaf.
        k.spec.schema = {tiny::Element{"g", -1, 42, -1, 1}, k.spec.schema[0]};
        k.spec.columns[0].path = {"g", "v"};
        cases.push_back(k);
    }
    {
        Case k{"codec 42", good, "Invalid format or corrupt file: column v, codec 42"};
        k.spec.columns[0].codec = 42;
        cases.push_back(k);
    }
    {
        Case k{"root with 2^30 children", good, nullptr};
        k.spec.root_children = 1 << 30;
        cases.push_back(k);
    }
    {
        Case k{"group with more children than elements follow", good, nullptr};
        // The group announces three children but a single element follows it, so the tree runs
        // past the end of the list.
        k.spec.schema = {tiny::Element{"g", -1, OPTIONAL, -1, 3}, k.spec.schema[0]};
        k.spec.columns[0].path = {"g", "v"};
        cases.push_back(k);
    }
    {
        Case k{"negative child count", good, nullptr};
        k.spec.root_children = -5;
        cases.push_back(k);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string path = tiny::write_temp(tiny::build(k.spec), "corrupt");
        Error_Code e;
        Parquet_Reader* r = parquet_reader_open(path.c_str(), c.allocator, &e);
        ASSERT_NE(r, nullptr);
        File_Meta_Data* meta = parquet_reader_parse_metadata(r, &e);
        // A child count that does not fit stops the footer from being parsed. The other faults let
        // the metadata through and come to light when the column is read.
        if (!k.text) {
            EXPECT_EQ(meta, nullptr);
            EXPECT_EQ(e, Error_Code::INVALID_FORMAT);
        } else {
            ASSERT_NE(meta, nullptr);
            Arrow_Array* a = nullptr;
            Arrow_Type t;
            e = parquet_column_to_arrow_all_row_groups(r, 0, c.allocator, &a, &t);
            EXPECT_EQ(e, Error_Code::INVALID_FORMAT);
            EXPECT_EQ(a, nullptr);
            // The text is made from the metadata and from details kept in the reader, so it has to
            // be asked for before the reader is closed.
            EXPECT_EQ(parquet_column_failure_text(meta, 0, e, &r->refusal), k.text);
        }
        parquet_reader_close(r);
    }
    // The file the cases start from reads.
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    ASSERT_EQ(read_column(tiny::build(good), c, &a, &t), Error_Code::OK);
    array_free(a, c.allocator);
}

TEST(HandMadeFiles, FaultsAreErrors) {
    Counted c;
    struct Case {
        const char* what;
        Bytes file;
        Error_Code want;
    };
    std::vector<Case> cases;
    // The footer promises 5 rows and the single page holds 3. The opposite case follows, with 3
    // values for 2 rows; both must be refused instead of giving a short or cut column.
    cases.push_back({"rows never reached", tiny::build(int_column(5, {plain_ints({1, 1, 1}, {1, 2, 3})})),
                     Error_Code::INVALID_FORMAT});
    cases.push_back({"more values than rows", tiny::build(int_column(2, {plain_ints({1, 1, 1}, {1, 2, 3})})),
                     Error_Code::INVALID_FORMAT});
    // Three present rows need 12 bytes of INT32 values, and the page has 8.
    cases.push_back({"short PLAIN section", tiny::build(int_column(3, {plain_ints({1, 1, 1}, {1, 2})})),
                     Error_Code::INVALID_FORMAT});
    {
        // Dictionary of two entries, data page asking for index 2.
        tiny::Page_Spec dict;
        dict.type = DICTIONARY_PAGE;
        dict.num_values = 2;
        dict.data = {1, 0, 0, 0, 2, 0, 0, 0};
        tiny::Page_Spec data;
        data.num_values = 2;
        data.encoding = RLE_DICTIONARY;
        data.data = tiny::levels({1, 1}, 1);
        // The first index, 1, is valid and the second, 2, is one past the last entry, so the bound
        // is tested right at its edge.
        Bytes idx = {2, 0x02, 0x01, 0x02, 0x02};  // width 2; RLE 1 x 1; RLE 1 x 2
        data.data.insert(data.data.end(), idx.begin(), idx.end());
        cases.push_back({"index outside the dictionary", tiny::build(int_column(2, {dict, data})),
                         Error_Code::INVALID_FORMAT});
        // The same page without a dictionary page is not read as PLAIN.
        cases.push_back({"dictionary encoding without dictionary", tiny::build(int_column(2, {data})),
                         Error_Code::UNSUPPORTED_ENCODING});
    }
    {
        tiny::File_Spec spec = int_column(3, {plain_ints({1, 1, 1}, {1, 2, 3})});
        // The footer offsets are replaced while the pages stay intact. The second value, 2, falls
        // within the 4 magic bytes at the start, where no page can begin.
        spec.columns[0].data_page_offset = 100000;
        cases.push_back({"data page offset past the footer", tiny::build(spec), Error_Code::INVALID_FORMAT});
        spec.columns[0].data_page_offset = 2;
        cases.push_back({"data page offset inside the magic", tiny::build(spec), Error_Code::INVALID_FORMAT});
    }
    {
        tiny::Page_Spec p = plain_ints({1, 1, 1}, {1, 2, 3});
        // The size in the page header is replaced while the data stays as it is. Both a size
        // running past the footer and a negative one must be caught before the size is used.
        p.compressed = 1 << 30;
        cases.push_back({"page size past the footer", tiny::build(int_column(3, {p})), Error_Code::INVALID_FORMAT});
        p.compressed = -4;
        cases.push_back({"negative page size", tiny::build(int_column(3, {p})), Error_Code::INVALID_FORMAT});
    }
    // The annotation belongs on INT64. On INT32 it is a type mismatch, unlike the 8-bit annotation
    // in the next case, which fits INT32 and is refused as not implemented.
    cases.push_back({"millisecond timestamps stored as INT32",
                     tiny::build(int_column(3, {plain_ints({1, 1, 1}, {1, 2, 3})}, TIMESTAMP_MILLIS)),
                     Error_Code::TYPE_MISMATCH});
    cases.push_back({"8-bit integers", tiny::build(int_column(3, {plain_ints({1, 1, 1}, {1, 2, 3})}, INT_8)),
                     Error_Code::NOT_IMPLEMENTED});
    {
        tiny::File_Spec spec = int_column(3, {plain_ints({1, 1, 1}, {1, 2, 3})});
        // A repeated value is a list of its values: a page without
        // repetition levels is no such list.
        spec.schema[0].repetition = REPEATED;
        cases.push_back({"repeated leaf without repetition levels", tiny::build(spec), Error_Code::INVALID_FORMAT});
    }
    {
        // A chunk must name its own leaf of the schema.
        tiny::File_Spec spec = int_column(3, {plain_ints({1, 1, 1}, {1, 2, 3})});
        spec.columns[0].path = {"w"};
        cases.push_back({"chunk path not its leaf", tiny::build(spec), Error_Code::SCHEMA_ERROR});
    }
    {
        // A row count no allocation may follow: refused, nothing allocated.
        tiny::File_Spec spec = int_column(int64_t(1) << 40, {plain_ints({1}, {1})});
        cases.push_back({"absurd row count", tiny::build(spec), Error_Code::OUT_OF_MEMORY});
    }
    {
        tiny::File_Spec spec = int_column(3, {plain_ints({1, 1, 1}, {1, 2, 3})});
        spec.columns[0].codec = ZSTD;
        cases.push_back({"zstd chunk", tiny::build(spec), Error_Code::NOT_IMPLEMENTED});
    }
    {
        // A delta block announcing one value for three present rows.
        tiny::Page_Spec p;
        p.num_values = 3;
        p.encoding = DELTA_BINARY_PACKED;
        p.data = tiny::levels({1, 1, 1}, 1);
        // The varint 0x80 0x01 is 128, and 0x0A is 5 in zigzag form. The header is well formed;
        // just its count of 1 disagrees with the three levels.
        Bytes delta = {0x80, 0x01, 0x04, 0x01, 0x0A};  // block 128, 4 miniblocks, 1 value: 5
        p.data.insert(p.data.end(), delta.begin(), delta.end());
        cases.push_back({"delta values short of the present rows", tiny::build(int_column(3, {p})),
                         Error_Code::INVALID_FORMAT});
    }
    {
        // Doubles whose level block claims more bytes than the page holds.
        tiny::File_Spec spec;
        spec.schema = {tiny::Element{"d", DOUBLE, OPTIONAL, -1, 0}};
        spec.num_rows = 2;
        tiny::Column_Spec col;
        col.path = {"d"};
        col.type = DOUBLE;
        tiny::Page_Spec p;
        p.num_values = 2;
        // The length in front of the levels says 100 bytes and 16 follow. Those 16 are enough for
        // two doubles, so the levels are the one thing wrong with the page.
        p.data = tiny::le32(100);
        p.data.resize(p.data.size() + 16, 0x40);
        col.pages = {p};
        spec.columns = {col};
        cases.push_back({"double levels undecodable", tiny::build(spec), Error_Code::INVALID_FORMAT});
    }
    {
        // A list page in BYTE_STREAM_SPLIT is not read as PLAIN.
        tiny::Page_Spec p;
        p.num_values = 1;
        p.encoding = BYTE_STREAM_SPLIT;
        p.data = tiny::levels({0}, 1);
        Bytes def = tiny::levels({3}, 2);
        p.data.insert(p.data.end(), def.begin(), def.end());
        // These four bytes are a valid PLAIN float, 1.0. Reading the page as PLAIN would therefore
        // succeed without a sign of trouble, and the encoding has to be checked by itself.
        p.data.insert(p.data.end(), {0, 0, 0x80, 0x3F});
        cases.push_back({"list in byte stream split", tiny::build(list_column(FLOAT, OPTIONAL, 1, p)),
                         Error_Code::UNSUPPORTED_ENCODING});
    }
    for (const Case& k : cases) {
        Arrow_Array* a = nullptr;
        Arrow_Type t;
        EXPECT_EQ(read_column(k.file, c, &a, &t), k.want) << k.what;
        EXPECT_EQ(a, nullptr) << k.what;
        // Checking after each case ties a leak to the case that caused it; the destructor of c
        // would just report a sum.
        EXPECT_EQ(c.state.live, 0) << k.what;
    }
}

// A column "l" of lists of INT32 elements ("l.list.element") in one page.
tiny::File_Spec int_list_column(int32_t element_repetition, int64_t rows, const tiny::Page_Spec& page) {
    return list_column(INT32, element_repetition, rows, page);
}

TEST(HandMadeFiles, ListDeltaHeadersOutsideTheEncodingAreRefused) {
    // One row [5, 6] of a list of DELTA integers, under headers of each
    // kind: the values after the header (first 5, then one block of
    // minimum delta 1 whose miniblocks are all of width 0) stay the same.
    struct Case {
        const char* what;
        Bytes header;  // block size, miniblocks, value count
        // How many bit-width bytes follow the minimum delta. It repeats the count in the header so
        // that the page stays consistent apart from the fault being tested.
        int miniblocks;
        Error_Code want;
    };
    // A block must be a multiple of 128 values and a miniblock a multiple of 32: 128 / 4 = 32
    // passes, 128 / 8 = 16 does not. A varint may use up to 5 bytes here, even padded ones: 0x80
    // 0x81 0x80 0x80 0x00 still means 128. The same number spread over 6 bytes is refused, for
    // each of the three header fields.
    const Case cases[] = {
        {"block 128 of 4 miniblocks", {0x80, 0x01, 0x04, 0x02}, 4, Error_Code::OK},
        {"block size in 5 bytes", {0x80, 0x81, 0x80, 0x80, 0x00, 0x04, 0x02}, 4, Error_Code::OK},
        {"block 256 of 8 miniblocks", {0x80, 0x02, 0x08, 0x02}, 8, Error_Code::OK},
        {"block not a multiple of 128", {0x40, 0x02, 0x02}, 2, Error_Code::INVALID_FORMAT},
        {"miniblocks of 16 values", {0x80, 0x01, 0x08, 0x02}, 8, Error_Code::INVALID_FORMAT},
        {"block size 0", {0x00, 0x04, 0x02}, 4, Error_Code::INVALID_FORMAT},
        {"no miniblocks", {0x80, 0x01, 0x00, 0x02}, 0, Error_Code::INVALID_FORMAT},
        {"block size in 6 bytes", {0x80, 0x81, 0x80, 0x80, 0x80, 0x00, 0x04, 0x02}, 4, Error_Code::INVALID_FORMAT},
        {"miniblock count in 6 bytes", {0x80, 0x01, 0x84, 0x80, 0x80, 0x80, 0x80, 0x00, 0x02}, 4,
         Error_Code::INVALID_FORMAT},
        {"value count in 6 bytes", {0x80, 0x01, 0x04, 0x82, 0x80, 0x80, 0x80, 0x80, 0x00}, 4,
         Error_Code::INVALID_FORMAT},
    };
    for (const Case& k : cases) {
        Counted c;
        tiny::Page_Spec p;
        p.num_values = 2;
        p.encoding = DELTA_BINARY_PACKED;
        // Repetition level 0 starts the row and 1 continues it, so both entries belong to one
        // list.
        p.data = tiny::levels({0, 1}, 1);
        Bytes def = tiny::levels({3, 3}, 2);
        p.data.insert(p.data.end(), def.begin(), def.end());
        p.data.insert(p.data.end(), k.header.begin(), k.header.end());
        // In zigzag form 0x0A is the first value 5 and 0x02 is the minimum delta 1. With width 0
        // no packed bits follow, and the second value is 5 + 1 + 0 = 6.
        p.data.insert(p.data.end(), {0x0A, 0x02});
        p.data.insert(p.data.end(), size_t(k.miniblocks), 0);
        Arrow_Array* a = nullptr;
        Arrow_Type t;
        ASSERT_EQ(read_column(tiny::build(int_list_column(OPTIONAL, 1, p)), c, &a, &t), k.want) << k.what;
        if (k.want != Error_Code::OK) {
            EXPECT_EQ(a, nullptr) << k.what;
            EXPECT_EQ(c.state.live, 0) << k.what;
            continue;
        }
        ASSERT_EQ(a->n_children, 1);
        int32_t first = 0, second = 0;
        EXPECT_TRUE(array_view_get_i32(a->children[0], 0, &first));
        EXPECT_TRUE(array_view_get_i32(a->children[0], 1, &second));
        EXPECT_EQ(first, 5) << k.what;
        EXPECT_EQ(second, 6) << k.what;
        array_free(a, c.allocator);
    }
}

TEST(HandMadeFiles, ListsOfRequiredElementsKeepEmptyAndNullRows) {
    // Rows [1, 2], [], null, [3] with required elements: definition level 1
    // is an empty list, not a null element, and level 0 a null list.
    Counted c;
    tiny::Page_Spec p;
    // The count covers the entries for the empty and the null list too: two for row 0 and one for
    // each of the other rows, though just three values are stored.
    p.num_values = 5;
    p.data = tiny::levels({0, 1, 0, 0, 0}, 1);
    Bytes def = tiny::levels({2, 2, 1, 0, 2}, 2);
    p.data.insert(p.data.end(), def.begin(), def.end());
    for (int32_t v : {1, 2, 3}) {
        Bytes b = tiny::le32(uint32_t(v));
        p.data.insert(p.data.end(), b.begin(), b.end());
    }
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    ASSERT_EQ(read_column(tiny::build(int_list_column(REQUIRED, 4, p)), c, &a, &t), Error_Code::OK);
    EXPECT_EQ(t, Arrow_Type::LIST);
    ASSERT_EQ(a->length, 4);
    EXPECT_EQ(a->null_count, 1);
    EXPECT_TRUE(array_is_null(a, 2));
    EXPECT_FALSE(array_is_null(a, 1));
    Arrow_Bytes offsets = array_get_buffer(a, 1);
    // Four rows need five 32-bit offsets, one more than the rows, since a row runs from its own
    // offset to the next.
    ASSERT_EQ(offsets.size, 5 * 4);
    std::vector<int32_t> got(5);
    std::memcpy(got.data(), offsets.data, 20);
    // Row 0 covers 0 to 2. The empty and the null row both begin and end at 2, so the null bit is
    // all that separates them. Row 3 covers 2 to 3.
    EXPECT_EQ(got, (std::vector<int32_t>{0, 2, 2, 2, 3}));
    ASSERT_EQ(a->n_children, 1);
    const Arrow_Array* child = a->children[0];
    // The empty and the null row add nothing to the child, whose length is the number of real
    // elements.
    ASSERT_EQ(child->length, 3);
    EXPECT_EQ(child->null_count, 0);
    int32_t v = 0;
    EXPECT_TRUE(array_view_get_i32(child, 2, &v));
    EXPECT_EQ(v, 3);
    array_free(a, c.allocator);
}

TEST(HandMadeFiles, Int96TimestampsPlainAndDictionary) {
    Counted c;
    // An INT96 timestamp is 8 bytes of nanoseconds within the day followed by 4 bytes of Julian
    // day number. Day 2440588 is 1 January 1970, so it converts to 0.
    auto int96 = [](int64_t nanos, int32_t day) {
        Bytes b(12);
        std::memcpy(b.data(), &nanos, 8);
        std::memcpy(b.data() + 8, &day, 4);
        return b;
    };
    tiny::File_Spec spec;
    spec.schema = {tiny::Element{"t", INT96, OPTIONAL, -1, 0}};
    spec.num_rows = 5;
    tiny::Column_Spec col;
    col.path = {"t"};
    col.type = INT96;
    tiny::Page_Spec dict;
    dict.type = DICTIONARY_PAGE;
    dict.num_values = 2;
    dict.data = int96(0, 2440588);
    Bytes second = int96(1, 2440589);
    dict.data.insert(dict.data.end(), second.begin(), second.end());
    tiny::Page_Spec by_index;
    // Three entries but two indices: the middle level is 0, so that row is null and has no index
    // in the page.
    by_index.num_values = 3;
    by_index.encoding = PLAIN_DICTIONARY;
    by_index.data = tiny::levels({1, 0, 1}, 1);
    Bytes idx = {1, 0x02, 0x01, 0x02, 0x00};  // width 1: index 1, then 0
    by_index.data.insert(by_index.data.end(), idx.begin(), idx.end());
    tiny::Page_Spec plain;
    plain.num_values = 2;
    plain.data = tiny::levels({1, 1}, 1);
    Bytes v = int96(7, 2440587);
    plain.data.insert(plain.data.end(), v.begin(), v.end());
    v = int96(0, 2440588);
    plain.data.insert(plain.data.end(), v.begin(), v.end());
    // One chunk mixes a dictionary-encoded page with a PLAIN one. The dictionary comes first, and
    // the reader must choose the decoding page by page.
    col.pages = {dict, by_index, plain};
    spec.columns = {col};

    Arrow_Array* a = nullptr;
    Arrow_Type t;
    ASSERT_EQ(read_column(tiny::build(spec), c, &a, &t), Error_Code::OK);
    EXPECT_EQ(t, Arrow_Type::TIMESTAMP);
    // Row 0 takes dictionary entry 1: one day, 86400000000000 ns, plus 1. Row 1 is null and its 0
    // is not compared. Row 2 is entry 0. Row 3 lies a day before the epoch plus 7 ns, which shows
    // that negative times survive.
    int64_t want[] = {86400000000001, 0, 0, -86400000000000 + 7, 0};
    for (int i = 0; i < 5; i++) {
        int64_t got = -1;
        // The getter returns false for the null row and true for the other four.
        EXPECT_EQ(array_view_get_i64(a, i, &got), i != 1) << i;
        if (i != 1) {
            EXPECT_EQ(got, want[i]) << i;
        }
    }
    EXPECT_EQ(a->null_count, 1);
    array_free(a, c.allocator);
}

}  // namespace

namespace {

// A dictionary page of the one INT32 value 9.
tiny::Page_Spec dictionary_of_nine() {
    // The value 9 appears in none of the data pages used with it, so a reader that took the
    // dictionary page for data would be noticed.
    tiny::Page_Spec dict;
    dict.type = DICTIONARY_PAGE;
    dict.num_values = 1;
    dict.data = {9, 0, 0, 0};
    return dict;
}

TEST(HandMadeFiles, PageReaderHandsOutPagesByValueCount) {
    Counted c;
    const tiny::Page_Spec dict = dictionary_of_nine();
    tiny::Page_Spec data = plain_ints({1, 1}, {4, 5});
    tiny::File_Spec spec = int_column(2, {dict, data});
    std::string path = tiny::write_temp(tiny::build(spec), "pages");
    Error_Code e;
    Parquet_Reader* r = parquet_reader_open(path.c_str(), c.allocator, &e);
    ASSERT_NE(r, nullptr);
    File_Meta_Data* meta = parquet_reader_parse_metadata(r, &e);
    ASSERT_NE(meta, nullptr);
    Column_Reader reader;
    ASSERT_EQ(column_reader_init(r, meta->row_groups[0].columns[0].meta_data, c.allocator, &reader), Error_Code::OK);
    Page page;
    bool present;
    // The dictionary page is kept aside; the data page comes out; then the
    // kept dictionary, once.
    int want_types[] = {DATA_PAGE, DICTIONARY_PAGE};
    for (int want : want_types) {
        // The end of the chunk is not an error: the call returns OK and clears present. Both have
        // to be looked at before the page is used.
        ASSERT_EQ(column_reader_read_page(&reader, &page, &present), Error_Code::OK);
        ASSERT_TRUE(present);
        EXPECT_EQ(page.header.type, want);
        if (want == DATA_PAGE) {
            EXPECT_TRUE(reader.has_dictionary_page);
        }
        // The caller owns the bytes of a page and frees them before reading the next one into the
        // same variable.
        page_data_free(&page.data);
    }
    ASSERT_EQ(column_reader_read_page(&reader, &page, &present), Error_Code::OK);
    EXPECT_FALSE(present);
    // The column reader was made from r and its metadata, so it is taken down while r is still
    // open.
    column_reader_destroy(&reader);

    Arrow_Array* a = nullptr;
    Arrow_Type t;
    EXPECT_EQ(parquet_column_to_arrow_all_row_groups(r, 0, c.allocator, &a, &t), Error_Code::OK);
    array_free(a, c.allocator);
    // The file has one row group and one column, so index 1 is just past the end for either
    // argument. Negative and too large indices are both refused as bad arguments, not as a corrupt
    // file.
    EXPECT_EQ(parquet_column_to_arrow(r, 1, 0, c.allocator, &a), Error_Code::INVALID_ARGUMENT);
    EXPECT_EQ(parquet_column_to_arrow(r, 0, 1, c.allocator, &a), Error_Code::INVALID_ARGUMENT);
    EXPECT_EQ(parquet_column_to_arrow(r, 0, -1, c.allocator, &a), Error_Code::INVALID_ARGUMENT);
    EXPECT_EQ(parquet_column_to_arrow_all_row_groups(r, 1, c.allocator, &a, &t), Error_Code::INVALID_ARGUMENT);
    // The earlier array has been freed already; the failed calls must leave null in the output and
    // no stale pointer.
    EXPECT_EQ(a, nullptr);
    parquet_reader_close(r);

    // Headers longer than the first read block (long statistics) are read
    // whole, up to the bound no valid header reaches; past it they are
    // refused as corrupt.
    tiny::Page_Spec padded = plain_ints({1, 1}, {4, 5});
    for (int padding : {900, 1100, 5000, 300000}) {
        padded.header_padding = padding;
        Arrow_Array* b = nullptr;
        EXPECT_EQ(read_column(tiny::build(int_column(2, {padded})), c, &b, &t), Error_Code::OK) << padding;
        array_free(b, c.allocator);
    }
    // The padding alone reaches the bound, so the header together with its other fields goes past
    // it.
    padded.header_padding = int(k_max_page_header);
    Arrow_Array* b = nullptr;
    EXPECT_EQ(read_column(tiny::build(int_column(2, {padded})), c, &b, &t), Error_Code::INVALID_FORMAT);
    EXPECT_EQ(b, nullptr);
}

// A chunk holds at most one dictionary page, first, with its dictionary
// header, then data pages. Any other page, wherever it stands, is refused and
// named: read on, it was taken for values or ran into the next chunk.
TEST(HandMadeFiles, PagesOfAKindNotValidWhereTheyStandAreRefused) {
    Counted c;
    const tiny::Page_Spec dict = dictionary_of_nine();
    const tiny::Page_Spec data = plain_ints({1, 1}, {4, 5});
    // Takes the page by value and changes the copy, so the shared const pages stay as they are for
    // the other cases.
    auto typed = [](tiny::Page_Spec p, int header_type) {
        p.header_type = header_type;
        return p;
    };
    // The case with a dictionary after data needs two data pages of one value each, so that the
    // first page does not complete the two rows and reading goes on to the dictionary.
    const tiny::Page_Spec one = plain_ints({1}, {4});
    struct Case {
        const char* what;
        std::vector<tiny::Page_Spec> pages;
        const char* text;
    } cases[] = {
        {"index page first", {typed(data, INDEX_PAGE), data}, "INDEX_PAGE where a data page must be"},
        {"index page after the dictionary", {dict, typed(data, INDEX_PAGE), data},
         "INDEX_PAGE where a data page must be"},
        {"second dictionary page", {dict, dict, data}, "DICTIONARY_PAGE where a data page must be"},
        {"dictionary page after data", {one, dict, one}, "DICTIONARY_PAGE where a data page must be"},
        {"data page typed as a dictionary", {typed(data, DICTIONARY_PAGE), data},
         "DICTIONARY_PAGE without its dictionary page header"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tiny::File_Spec spec = int_column(2, k.pages);
        // The chunk starts at its first page, wherever a dictionary page is.
        spec.columns[0].dictionary_page_offset = -1;
        // The first page begins right after the 4 magic bytes. With the offset fixed there, the
        // reader meets the pages in the order the case lists them.
        spec.columns[0].data_page_offset = 4;
        std::string path = tiny::write_temp(tiny::build(spec), "misplaced");
        Error_Code e;
        Parquet_Reader* r = parquet_reader_open(path.c_str(), c.allocator, &e);
        ASSERT_NE(r, nullptr);
        Parquet_Column_Read read = parquet_read_column(r, 0, c.allocator);
        EXPECT_EQ(read.error, Error_Code::INVALID_FORMAT);
        EXPECT_EQ(read.array, nullptr);
        EXPECT_EQ(read.refusal, std::string("Invalid format or corrupt file: column v, ") + k.text + " (INT32)");
        parquet_reader_close(r);
        EXPECT_EQ(c.state.live, 0);
    }
    // Lists read their pages through the same reader.
    tiny::Page_Spec list_page;
    // This page is a sound list [7], read once as it is. The second read differs in the page type
    // alone, so the refusal cannot come from the levels or the value.
    list_page.num_values = 1;
    list_page.data = tiny::levels({0}, 1);
    Bytes def = tiny::levels({3}, 2);
    list_page.data.insert(list_page.data.end(), def.begin(), def.end());
    list_page.data.insert(list_page.data.end(), {7, 0, 0, 0});
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    ASSERT_EQ(read_column(tiny::build(list_column(INT32, OPTIONAL, 1, list_page)), c, &a, &t), Error_Code::OK);
    array_free(a, c.allocator);
    EXPECT_EQ(read_column(tiny::build(list_column(INT32, OPTIONAL, 1, typed(list_page, INDEX_PAGE))), c, &a, &t),
              Error_Code::INVALID_FORMAT);
    EXPECT_EQ(a, nullptr);
}

TEST(HandMadeFiles, ZeroRowGroupsAndHugePageCounts) {
    Counted c;
    tiny::File_Spec spec = int_column(2, {plain_ints({1, 1}, {4, 5})});
    // The footer still claims 2 rows with no row group to hold them, so the file is refused and
    // not read as an empty column.
    spec.write_row_group = false;
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    EXPECT_EQ(read_column(tiny::build(spec), c, &a, &t), Error_Code::INVALID_FORMAT);

    // A page announcing a billion entries in a few bytes of runs: refused
    // before its levels get room.
    tiny::Page_Spec liar;
    // The count of 2^30 comes from the page header and nothing in the page backs it with real
    // data. Even one byte per level would be 1 GiB, so the peak checked below shows that the count
    // was refused before room was made for it.
    liar.num_values = 1 << 30;
    liar.data = {5, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x08, 0x01};
    tiny::File_Spec lists;
    lists.schema = {tiny::Element{"l", -1, OPTIONAL, LIST, 1}, tiny::Element{"list", -1, REPEATED, -1, 1},
                    tiny::Element{"element", INT32, OPTIONAL, -1, 0}};
    lists.num_rows = 1;
    tiny::Column_Spec col;
    col.path = {"l", "list", "element"};
    col.pages = {liar};
    lists.columns = {col};
    EXPECT_EQ(read_column(tiny::build(lists), c, &a, &t), Error_Code::OUT_OF_MEMORY);
    EXPECT_LT(c.state.peak, 16 << 20);
}

}  // namespace

namespace {

// The line is a view that need not outlive the call, so its text is copied into the vector passed
// as user.
void collect(Log_Level, std::string_view line, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(line);
}

TEST(ParquetTrace, DiagnosticsAreAModuleTraceOffByDefault) {
    Counted c;
    std::vector<std::string> lines;
    // The sink, the level and the modules are settings of the whole process, and the sink points
    // at a local vector. They are reset at the end of the test, before the vector goes away.
    log_set_sink(collect, &lines);
    log_set_min_level(Log_Level::Debug);
    // Even at Debug level, no module named means no trace; the level alone does not turn it on.
    log_set_modules("");
    Bytes file = tiny::build(int_column(2, {plain_ints({1, 1}, {4, 5})}));
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    ASSERT_EQ(read_column(file, c, &a, &t), Error_Code::OK);
    array_free(a, c.allocator);
    EXPECT_TRUE(lines.empty()) << lines.front();

    // The name is found as the second item of a list, after a space and with a capital letter.
    log_set_modules("vxui, Parquet");
    ASSERT_EQ(read_column(file, c, &a, &t), Error_Code::OK);
    array_free(a, c.allocator);
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_NE(all.find(">>> parquet_column_to_arrow START: row_group=0 col=0"), std::string::npos) << all;
    EXPECT_NE(all.find("[parquet_column_to_arrow] col 0, arrow_type=INT32"), std::string::npos) << all;
    EXPECT_NE(all.find(">>> convert_int32_column START"), std::string::npos) << all;

    // A dictionary of three entries in eight bytes.
    tiny::Page_Spec dict;
    dict.type = DICTIONARY_PAGE;
    // Three INT32 entries need 12 bytes. The data page asks for index 0, which would be valid, so
    // the fault lies in the dictionary alone.
    dict.num_values = 3;
    dict.data = {1, 0, 0, 0, 2, 0, 0, 0};
    tiny::Page_Spec data;
    data.num_values = 1;
    data.encoding = RLE_DICTIONARY;
    data.data = tiny::levels({1}, 1);
    data.data.insert(data.data.end(), {1, 0x02, 0x00});
    // Lines from the successful read must go first, so that the search below sees just the failing
    // one.
    lines.clear();
    EXPECT_EQ(read_column(tiny::build(int_column(1, {dict, data})), c, &a, &t), Error_Code::INVALID_FORMAT);
    all.clear();
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_NE(all.find("[read_int32_dictionary_page] dictionary_decode_page failed: Invalid format or corrupt file"),
              std::string::npos)
        << all;

    log_set_modules("");
    log_set_sink(nullptr, nullptr);
    log_set_min_level(Log_Level::Error);
}

}  // namespace

namespace {

TEST(HandMadeFiles, VersionTwoPagesAndBooleanPages) {
    Counted c;
    // A version-2 page whose values are stored uncompressed in a SNAPPY
    // chunk, with no definition-level section: read as is, nothing null.
    tiny::Page_Spec v2;
    v2.type = DATA_PAGE_V2;
    v2.num_values = 3;
    for (int32_t v : {11, 22, 33}) {
        Bytes b = tiny::le32(uint32_t(v));
        v2.data.insert(v2.data.end(), b.begin(), b.end());
    }
    tiny::File_Spec spec = int_column(3, {v2});
    // A version-2 page says for itself whether its values are compressed. Applying the chunk's
    // codec without asking would run Snappy over the raw integers.
    spec.columns[0].codec = SNAPPY;
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    ASSERT_EQ(read_column(tiny::build(spec), c, &a, &t), Error_Code::OK);
    EXPECT_EQ(a->null_count, 0);
    int32_t v = 0;
    EXPECT_TRUE(array_view_get_i32(a, 2, &v));
    EXPECT_EQ(v, 33);
    array_free(a, c.allocator);

    // Booleans: PLAIN bits read, from pages of either version; an index
    // page among them is refused.
    tiny::File_Spec bools;
    bools.schema = {tiny::Element{"b", BOOLEAN, REQUIRED, -1, 0}};
    bools.num_rows = 9;
    tiny::Column_Spec col;
    col.path = {"b"};
    col.type = BOOLEAN;
    tiny::Page_Spec bits;
    bits.num_values = 9;
    // PLAIN booleans are packed from the lowest bit up. The first byte gives 1,0,0,0,1,1,0,1 and
    // the second adds the ninth value, hence "100011011".
    bits.data = {0b10110001, 0b1};
    col.pages = {bits};
    bools.columns = {col};
    ASSERT_EQ(read_column(tiny::build(bools), c, &a, &t), Error_Code::OK);
    // Spells the first nine values as digits, lowest row first. b is reset for each value, so a
    // digit cannot carry over from the row before.
    auto bits_of = [](const Arrow_Array* array) {
        std::string got;
        for (int i = 0; i < 9; i++) {
            bool b = false;
            array_view_get_bool(array, i, &b);
            got += b ? '1' : '0';
        }
        return got;
    };
    EXPECT_EQ(bits_of(a), "100011011");
    array_free(a, c.allocator);
    tiny::Page_Spec index;
    index.type = INDEX_PAGE;
    index.data = {0};
    // Both pages are copies with the same two bytes; 5 and 4 values add up to the 9 rows. The bits
    // of the second page start again from its first byte, so the result is not the earlier string
    // and just success is checked.
    tiny::Page_Spec first = bits, rest = bits;
    first.num_values = 5;
    rest.num_values = 4;
    bools.columns[0].pages = {first, rest};
    ASSERT_EQ(read_column(tiny::build(bools), c, &a, &t), Error_Code::OK);
    array_free(a, c.allocator);
    bools.columns[0].pages = {first, index, rest};
    EXPECT_EQ(read_column(tiny::build(bools), c, &a, &t), Error_Code::INVALID_FORMAT);
    bits.type = DATA_PAGE_V2;
    bools.columns[0].pages = {bits};
    ASSERT_EQ(read_column(tiny::build(bools), c, &a, &t), Error_Code::OK);
    EXPECT_EQ(bits_of(a), "100011011");
    array_free(a, c.allocator);
    // The run-length form: a 4-byte length, then runs of bit width 1 (here
    // a run of one 1, then two bit-packed groups), in pages of either
    // version; runs that end before the values do are refused.
    tiny::Page_Spec runs;
    runs.num_values = 9;
    runs.encoding = RLE;
    // The length 5 covers the runs. 0x02 is a run of one value, 0x01, and 0x03 opens a bit-packed
    // group of eight, read from the lowest bit: 0,1,0,0,0,1,1,0. Together they are the nine values
    // "101000110".
    runs.data = {5, 0, 0, 0, 0x02, 0x01, 0x03, 0b01100010, 0b1};
    for (int type : {DATA_PAGE, DATA_PAGE_V2}) {
        runs.type = type;
        bools.columns[0].pages = {runs};
        ASSERT_EQ(read_column(tiny::build(bools), c, &a, &t), Error_Code::OK) << type;
        EXPECT_EQ(bits_of(a), "101000110");
        array_free(a, c.allocator);
    }
    // The bit-packed group is announced, but the section ends before its bits. One value is there
    // for nine rows.
    runs.data = {3, 0, 0, 0, 0x02, 0x01, 0x03};
    bools.columns[0].pages = {runs};
    EXPECT_EQ(read_column(tiny::build(bools), c, &a, &t), Error_Code::INVALID_FORMAT);

    // The same form for list elements: [true, false, true], [], [false].
    tiny::Page_Spec list_page;
    list_page.num_values = 5;
    list_page.encoding = RLE;
    // Row 0 has three entries, the others one each. Definition level 2 is a present element and 1
    // the empty list, so five entries carry four values, taken from the bits 1,0,1,0.
    list_page.data = tiny::levels({0, 1, 1, 0, 0}, 1);
    Bytes defs = tiny::levels({2, 2, 2, 1, 2}, 2), values = {2, 0, 0, 0, 0x03, 0b0101};
    list_page.data.insert(list_page.data.end(), defs.begin(), defs.end());
    list_page.data.insert(list_page.data.end(), values.begin(), values.end());
    ASSERT_EQ(read_column(tiny::build(list_column(BOOLEAN, REQUIRED, 3, list_page)), c, &a, &t), Error_Code::OK);
    ASSERT_EQ(a->n_children, 1);
    // The helper spells nine digits, but the child holds four elements, so the rest is cut off.
    EXPECT_EQ(bits_of(a->children[0]).substr(0, 4), "1010");
    int32_t ends[4];
    std::memcpy(ends, array_get_buffer(a, 1).data, sizeof ends);
    // Lists end at 3, 3 and 4: the empty row repeats the end of the one before it.
    EXPECT_EQ(ends[1], 3);
    EXPECT_EQ(ends[2], 3);
    EXPECT_EQ(ends[3], 4);
    array_free(a, c.allocator);
    bits.type = DATA_PAGE;
    // Delta packing is defined for integers. For booleans the encoding must be refused by name,
    // not have its bytes read as PLAIN bits, which these are.
    bits.encoding = DELTA_BINARY_PACKED;
    bools.columns[0].pages = {bits};
    EXPECT_EQ(read_column(tiny::build(bools), c, &a, &t), Error_Code::UNSUPPORTED_ENCODING);
}

}  // namespace
