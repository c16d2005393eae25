// The reader's diagnostic lines for double pages, damaged int32 dictionary
// pages and nested lists: with the "parquet" module on they come out step by
// step, in the order the reading happens, and stop where it fails; with the
// module off there are none.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "parquet_column.h"
#include "parquet_page.h"
#include "parquet_reader.h"
#include "log.h"
#include "tiny_parquet.h"

namespace {

using tiny::Bytes;

// The sink passed to `log_set_sink`; `user` is the vector to fill. The text is copied into a
// string, so it stays valid after the logger's view has gone.
void collect(Log_Level, std::string_view line, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(line);
}

// The message of a logged line: what follows the level tag and the
// "[file:line:func]" position.
std::string message_of(const std::string& line) {
    // Only the first two "] " are cut at, so a message that itself starts with a bracketed name,
    // such as "[decode_levels]", keeps it. A line without both parts is returned whole.
    size_t tag = line.find("] ");
    size_t pos = tag == std::string::npos ? tag : line.find("] ", tag + 2);
    return pos == std::string::npos ? line : line.substr(pos + 2);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the host's own byte order. On a little-endian machine 1.5 becomes 00 00 00 00 00 00 f8
// 3f, which is what the expected dumps show.
Bytes doubles(std::initializer_list<double> values) {
    Bytes out;
    for (double v : values) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        out.insert(out.end(), b, b + 8);
    }
    return out;
}

Bytes ints(std::initializer_list<int32_t> values) {
    Bytes out;
    for (int32_t v : values) {
        Bytes b = tiny::le32(uint32_t(v));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Raw Snappy of a short block: its length, then one literal.
Bytes snappy_literal(const Bytes& plain) {
    // Both header bytes hold only for 1 to 60 bytes of input: the tag stores the length minus one
    // in six bits, and higher values there mean extra length bytes. 26 bytes give 1A 64 and the
    // data, 28 in all.
    Bytes out = {uint8_t(plain.size()), uint8_t((plain.size() - 1) << 2)};
    out.insert(out.end(), plain.begin(), plain.end());
    return out;
}

// The type stays at its default, a version 1 data page; cases that need another kind change it
// afterwards.
tiny::Page_Spec data_page(int num_values, int encoding, Bytes data) {
    tiny::Page_Spec p;
    p.num_values = num_values;
    p.encoding = encoding;
    p.data = std::move(data);
    return p;
}

tiny::File_Spec flat_column(int type, int64_t rows, int codec, std::vector<tiny::Page_Spec> pages) {
    tiny::File_Spec spec;
    // One optional top-level leaf means a maximum definition level of 1 and no repetition levels,
    // so a data page for it starts with a single level block of width 1. Dictionary pages carry no
    // levels.
    spec.schema = {tiny::Element{"v", type, OPTIONAL, -1, 0}};
    spec.num_rows = rows;
    tiny::Column_Spec c;
    c.path = {"v"};
    c.type = type;
    c.codec = codec;
    c.pages = std::move(pages);
    spec.columns = {c};
    return spec;
}

// An optional list of optional lists of optional leaves:
// max repetition level 2, max definition level 5.
tiny::File_Spec nested_list(int type, int converted, std::vector<tiny::Page_Spec> pages) {
    tiny::File_Spec spec;
    // Each optional or repeated step adds one definition level, 1 to 5 down the chain, and the two
    // repeated groups give the two repetition levels. Each group has exactly one child, so the
    // list order is also the nesting order.
    spec.schema = {tiny::Element{"a", -1, OPTIONAL, LIST, 1}, tiny::Element{"list", -1, REPEATED, -1, 1},
                   tiny::Element{"element", -1, OPTIONAL, LIST, 1}, tiny::Element{"list", -1, REPEATED, -1, 1},
                   tiny::Element{"element", type, OPTIONAL, converted, 0}};
    // Matches the two rows of `nested_levels`; a case that adds a page must raise it.
    spec.num_rows = 2;
    tiny::Column_Spec c;
    c.path = {"a", "list", "element", "list", "element"};
    c.type = type;
    c.pages = std::move(pages);
    spec.columns = {c};
    return spec;
}

// Rows [[x, y], [z]] and [[]]: four level entries, three leaf values.
Bytes nested_levels() { return cat({tiny::levels({0, 2, 1, 0}, 2), tiny::levels({5, 5, 5, 3}, 3)}); }

// Writes the file, opens it and reads column 0 across its row groups, returning the first error
// met, be it from opening or from reading. The array and the reader are released before returning,
// so that the caller's count of live bytes can reach zero.
Error_Code read(const Bytes& file, Arrow_Allocator allocator) {
    // All cases share this one file name, each overwriting the last, so reads must not overlap.
    std::string path = tiny::write_temp(file, "trace");
    Error_Code e;
    Parquet_Reader* r = parquet_reader_open(path.c_str(), allocator, &e);
    if (!r) return e;
    Arrow_Array* a = nullptr;
    Arrow_Type t;
    e = parquet_column_to_arrow_all_row_groups(r, 0, allocator, &a, &t);
    if (a) array_free(a, allocator);
    parquet_reader_close(r);
    return e;
}

// Prefixes that pick out the lines to compare; "[read_double" also takes in
// "[read_double_plain_page]". Lines that match none are ignored in the comparison.
const std::vector<std::string> k_flat_marks = {"[convert_double_column]", "[read_double", ">>> ", "[read_int32",
                                               "[decode_levels]"};
// A single prefix covers both "DEBUG:" and "DEBUG build_recursive:". The test also compares the
// address of this vector to recognise the nested list cases.
const std::vector<std::string> k_list_marks = {"DEBUG"};

// One file, the result its read must give, and a run of consecutive marked lines that must appear
// in the trace. The run may start in the middle of the trace, so a case can list just the part it
// is about.
struct Trace_Case {
    const char* what;
    Bytes file;
    Error_Code want;
    // Points at one of the two constant vectors above, which outlive the cases.
    const std::vector<std::string>* marks;
    std::vector<std::string> lines;  // in order, from the first of them on
};

std::vector<Trace_Case> trace_cases() {
    const std::string invalid = parquet_error_string(Error_Code::INVALID_FORMAT);
    const std::string not_implemented = parquet_error_string(Error_Code::NOT_IMPLEMENTED);
    const std::string dp = "[read_double_plain_page] ";
    std::vector<Trace_Case> cases;

    // Rows 1.5, null, -2.0.
    Bytes opt_doubles = cat({tiny::levels({1, 0, 1}, 1), doubles({1.5, -2.0})});
    // The page is 10 bytes of levels (a 4-byte length and three 2-byte runs, hence length=6) and
    // two doubles, 26 bytes in all. The null takes a level but no value, which leaves 16 value
    // bytes for 2 non-null entries. The 20-byte dump ends two bytes into -2.0.
    cases.push_back({"double page",
                     tiny::build(flat_column(DOUBLE, 3, UNCOMPRESSED, {data_page(3, PLAIN, opt_doubles)})),
                     Error_Code::OK, &k_flat_marks,
                     {"[convert_double_column] Page type: DATA_PAGE",
                      dp + "ENTRY: page.data.data len=26, page type=DATA_PAGE",
                      dp + "Uncompressed page, 26 bytes",
                      dp + "Before data_header (ptr=P), first 4 bytes: 06 00 00 00",
                      dp + "After data_header, first 4 bytes: 06 00 00 00",
                      dp + "max_definition_level=1, values_offset=0, num_values=3",
                      dp + "Before def_levels alloc, first 4 bytes: 06 00 00 00",
                      dp + "def_bit_width=1, data available=26 bytes, first 20 bytes: "
                           "06 00 00 00 02 01 02 00 02 01 00 00 00 00 00 00 f8 3f 00 00 ",
                      "[decode_levels] bit_width=1, num_values=3, length=6, data_len=26",
                      dp + "Decoded 3 def levels, def_bytes=10, def_ok=true, first 10: 1 0 1 ",
                      dp + "Found 1 nulls in this page",
                      dp + "num_values=3, page_null_count=1, non_null_count=2, value_data_len=16, encoding=PLAIN"}});
    // The two Snappy header bytes make 28 of the 26. Past decompression the steps are those of the
    // plain page, so the list stops at the first shared one.
    cases.push_back(
        {"compressed double page",
         tiny::build(flat_column(DOUBLE, 3, SNAPPY, {data_page(3, PLAIN, snappy_literal(opt_doubles))})),
         Error_Code::OK, &k_flat_marks,
         {dp + "ENTRY: page.data.data len=28, page type=DATA_PAGE",
          dp + "Decompressed to 26 bytes (ptr=P), first 20: "
               "06 00 00 00 02 01 02 00 02 01 00 00 00 00 00 00 f8 3f 00 00 ",
          dp + "Before data_header (ptr=P), first 4 bytes: 06 00 00 00"}});
    // The level block holds two entries while the page header says three. The failed decoding
    // still reports the 2 it got, but def_bytes stays 0.
    cases.push_back({"double levels short of the page's values",
                     tiny::build(flat_column(DOUBLE, 3, UNCOMPRESSED,
                                             {data_page(3, PLAIN, cat({tiny::levels({1, 0}, 1), doubles({1.5})}))})),
                     Error_Code::INVALID_FORMAT, &k_flat_marks,
                     {dp + "Decoded 2 def levels, def_bytes=0, def_ok=false, first 10: 1 0 ",
                      dp + "ERROR: decoded_count (2) != num_values (3)",
                      "[convert_double_column] failed: " + invalid}});
    // Two non-null doubles need 16 bytes and only 8 follow the levels. The levels themselves are
    // complete, so the failure comes at the values.
    cases.push_back(
        {"double byte stream split short of values",
         tiny::build(flat_column(DOUBLE, 2, UNCOMPRESSED,
                                 {data_page(2, BYTE_STREAM_SPLIT, cat({tiny::levels({1, 1}, 1), doubles({1.5})}))})),
         Error_Code::INVALID_FORMAT, &k_flat_marks,
         {dp + "Found 0 nulls in this page",
          dp + "num_values=2, page_null_count=0, non_null_count=2, value_data_len=8, encoding=BYTE_STREAM_SPLIT",
          dp + "ERROR: BYTE_STREAM_SPLIT not enough data", "[convert_double_column] failed: " + invalid}});

    // Int32 pages read through a dictionary of 10, 20, 30.
    tiny::Page_Spec dict = data_page(3, PLAIN, ints({10, 20, 30}));
    // Makes `build` write a dictionary page header and record the offset as the dictionary's; the
    // 12 data bytes are the bare values.
    dict.type = DICTIONARY_PAGE;
    // Two rows, both index 1 (an RLE run of two in a width of 2).
    Bytes indexed = cat({tiny::levels({1, 1}, 1), {2, 0x04, 0x01}});
    // What the int32 cases print up to the decoded dictionary. The dictionary is intact in each of
    // them, so differences begin only after these lines.
    const std::vector<std::string> dict_start = {
        ">>> DATA_PAGE branch", ">>> has_dict=true", ">>> Calling read_int32_dictionary_page...",
        ">>> read_int32_dictionary_page START", ">>> Dictionary decoded, num_values=3"};
    auto with_start = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = dict_start;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // The data page is 11 bytes: 8 of levels, the bit width 2, the run header 4 (a count of 2
    // shifted left once) and the index 1. Both rows therefore pick 20 from the dictionary.
    cases.push_back({"int32 dictionary page",
                     tiny::build(flat_column(INT32, 2, UNCOMPRESSED, {dict, data_page(2, RLE_DICTIONARY, indexed)})),
                     Error_Code::OK, &k_flat_marks,
                     with_start({">>> About to decompress, codec=UNCOMPRESSED", ">>> Decompression done",
                                 ">>> Trying to get data_page_header...", ">>> Got data_page_header, num_values=2",
                                 "[decode_levels] bit_width=1, num_values=2, length=4, data_len=11",
                                 ">>> About to decode RLE indices: non_null_count=2 bit_width=2",
                                 ">>> RLE decode result: decoded=2 idx_ok=true",
                                 ">>> read_int32_dictionary_page SUCCESS, returning num_values=2",
                                 ">>> read_int32_dictionary_page succeeded, read=2 values"})});
    {
        // The dictionary is properly packed, 14 bytes for 12, so that reading gets past it and the
        // failure belongs to the data page.
        tiny::Page_Spec packed_dict = dict;
        packed_dict.data = snappy_literal(dict.data);
        packed_dict.uncompressed = int(dict.data.size());
        // The leading 0x0b announces 11 bytes, the same as the uncompressed size set below, so the
        // two lengths agree and it is the body that cannot be expanded.
        tiny::Page_Spec broken = data_page(2, RLE_DICTIONARY, {0x0b, 0xff, 0xff});
        broken.uncompressed = int(indexed.size());
        cases.push_back({"int32 dictionary page that does not inflate",
                         tiny::build(flat_column(INT32, 2, SNAPPY, {packed_dict, broken})),
                         Error_Code::INVALID_FORMAT, &k_flat_marks,
                         with_start({">>> About to decompress, codec=SNAPPY",
                                     ">>> ERROR: decompress_page failed: " + invalid,
                                     ">>> read_int32_dictionary_page returned error: " + invalid})});
    }
    {
        tiny::Page_Spec headless = data_page(2, RLE_DICTIONARY, indexed);
        // Only the nested header is left out: the page still says DATA_PAGE, and its two values
        // still count towards the column's total. The reader therefore reaches the page,
        // decompresses it and finds the gap only when it asks for that header.
        headless.omit_page_header = true;
        cases.push_back(
            {"int32 data page without its header",
             tiny::build(flat_column(INT32, 2, UNCOMPRESSED, {dict, headless})), Error_Code::INVALID_FORMAT,
             &k_flat_marks,
             with_start({">>> About to decompress, codec=UNCOMPRESSED", ">>> Decompression done",
                         ">>> Trying to get data_page_header...",
                         ">>> ERROR: page.header.data_page_header is nil! page.header.type=DATA_PAGE",
                         ">>> read_int32_dictionary_page returned error: " + invalid})});
    }
    {
        // The level section claims more bytes than the page has.
        Bytes bad_levels = {0x40, 0, 0, 0, 0x04, 0x01, 2, 0x04, 0x01};
        // The length 0x40 claims 64 bytes where the page has 9 altogether. The expected run starts
        // at the page header, as the steps before it are covered by the cases above.
        tiny::Page_Spec page = data_page(2, RLE_DICTIONARY, bad_levels);
        cases.push_back({"int32 dictionary page with broken levels",
                         tiny::build(flat_column(INT32, 2, UNCOMPRESSED, {dict, page})),
                         Error_Code::INVALID_FORMAT, &k_flat_marks,
                         {">>> Got data_page_header, num_values=2",
                          "[decode_levels] bit_width=1, num_values=2, length=64, data_len=9",
                          "[decode_levels] ERROR: Invalid length (length=64, data_len=9)",
                          "[read_int32_dictionary_page] decode_levels failed",
                          ">>> read_int32_dictionary_page returned error: " + invalid}});
    }

    // Nested lists.
    const std::vector<std::string> structure = {
        "DEBUG convert_list_nested: max_rep=2, max_def=5",
        "DEBUG: read 4 values",
        "DEBUG: Starting recursive structure build",
        "DEBUG build_recursive: current_rep=0, max_rep=2",
        "DEBUG: num_elements_at_level = 2",
        "DEBUG: At middle level, recursing deeper",
        "DEBUG build_recursive: current_rep=1, max_rep=2",
        "DEBUG: num_elements_at_level = 3",
        "DEBUG: At innermost level, creating leaf value array"};
    // Builds the expected trace from the shared structure steps on. The repetition levels 0, 2, 1,
    // 0 hold two zeros, so 2 rows, and three entries of at most 1, so 3 inner lists. Three
    // definition levels equal 5, so 3 leaf values; the 3 marks the empty inner list. `rest`
    // follows the reset to offset 4, where the first page begins.
    auto leaf = [&](const char* physical, std::vector<std::string> rest) {
        std::vector<std::string> all = structure;
        all.push_back(std::string("DEBUG: physical_type = ") + physical);
        all.push_back("DEBUG: Reading 3 leaf values");
        all.push_back(std::string("DEBUG read_nested_leaf_values: num_leaf_values=3, physical_type=") + physical);
        all.push_back("DEBUG: Reset reader to offset 4");
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // The page's count is 4, the number of level entries, not the 3 integers stored: the empty
    // inner list takes an entry too.
    tiny::Page_Spec three_ints = data_page(4, PLAIN, cat({nested_levels(), ints({1, 2, 3})}));
    cases.push_back({"nested int32 list", tiny::build(nested_list(INT32, -1, {three_ints})),
                     Error_Code::OK, &k_list_marks, leaf("INT32", {})});
    // Plain byte arrays are each a 4-byte little-endian length and then the characters, so "ab" is
    // 02 00 00 00 61 62.
    Bytes strings;
    for (const char* s : {"ab", "c", "def"}) {
        Bytes b = tiny::le32(uint32_t(std::strlen(s)));
        strings.insert(strings.end(), b.begin(), b.end());
        strings.insert(strings.end(), s, s + std::strlen(s));
    }
    cases.push_back({"nested string list",
                     tiny::build(nested_list(BYTE_ARRAY, UTF8, {data_page(4, PLAIN, cat({nested_levels(), strings}))})),
                     Error_Code::OK, &k_list_marks, leaf("BYTE_ARRAY", {"DEBUG: Processing BYTE_ARRAY"})});
    // The levels call for three leaf values and the page stores two. The structure is built in
    // full before the leaf read fails, and the error is then reported once more by the caller on
    // the way out.
    cases.push_back({"nested list with short values",
                     tiny::build(nested_list(INT32, -1, {data_page(4, PLAIN, cat({nested_levels(), ints({1, 2})}))})),
                     Error_Code::INVALID_FORMAT, &k_list_marks,
                     leaf("INT32", {"DEBUG: read_nested_leaf_values failed with error " + invalid,
                                    "DEBUG: build_recursive_nested_structure failed with error " + invalid})});
    {
        // The values of the first page are short, the second page cannot be
        // read at all: the levels are read first, so that is what fails.
        tiny::Page_Spec v2 = data_page(1, PLAIN, ints({4}));
        // The type alone makes `build` write the version 2 header.
        v2.type = DATA_PAGE_V2;
        tiny::File_Spec spec = nested_list(INT32, -1, {data_page(4, PLAIN, cat({nested_levels(), ints({1})})), v2});
        // The second page adds one row to the two of the first.
        spec.num_rows = 3;
        // The two faults give different errors, so the result tells which was met first: short
        // values would give INVALID_FORMAT. That no structure step is printed shows the same.
        cases.push_back({"nested list whose later page is refused", tiny::build(spec), Error_Code::NOT_IMPLEMENTED,
                         &k_list_marks,
                         {"DEBUG convert_list_nested: max_rep=2, max_def=5",
                          "DEBUG: read_list_levels failed with error " + not_implemented}});
    }
    return cases;
}

// The marked lines of the log, pointers ("ptr=...)") masked.
std::vector<std::string> marked(const std::vector<std::string>& lines, const std::vector<std::string>& marks) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string m = message_of(line);
        for (const std::string& mark : marks) {
            // `rfind` from position 0 can match only at the very start, so a mark further inside a
            // message does not count.
            if (m.rfind(mark, 0) != 0) continue;
            size_t at = m.find("ptr=");
            // Addresses change from run to run, so "(ptr=0x...)" becomes "(ptr=P)". Without "ptr="
            // or a closing bracket after it, `end` is npos and the message is left alone.
            size_t end = at == std::string::npos ? at : m.find(')', at);
            if (end != std::string::npos) m.replace(at + 4, end - at - 4, "P");
            out.push_back(m);
            // Stops at the first matching mark, so a line that fits several is taken once.
            break;
        }
    }
    return out;
}

// Joining turns the comparison into one of two texts, so a failure shows all the lines together.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// Reads each file twice, first with the module off and then on, and expects the same result both
// times: tracing must not change what the reader returns.
TEST(ParquetTrace, PageStepsInTheOrderTheyHappen) {
    Arrow_Counting_State state{};
    state.cap = 64 << 20;
    Arrow_Allocator allocator = arrow_counting_allocator(&state);
    std::vector<std::string> lines;
    log_set_sink(collect, &lines);
    // With the level this low, the module setting alone decides whether the reader's debug lines
    // come through.
    log_set_min_level(Log_Level::Debug);
    for (const Trace_Case& c : trace_cases()) {
        lines.clear();
        log_set_modules("");
        EXPECT_EQ(read(c.file, allocator), c.want) << c.what;
        // Checks the raw lines, not the marked ones, so output of any kind fails the silent pass.
        EXPECT_TRUE(lines.empty()) << c.what << ": traced while off:\n" << joined(lines);

        lines.clear();
        log_set_modules("parquet");
        EXPECT_EQ(read(c.file, allocator), c.want) << c.what;
        std::vector<std::string> got = marked(lines, *c.marks);
        // Looks for the first expected line. If it never appears, `at` ends at `got.size()`, the
        // window is empty and the comparison below fails with the full trace printed.
        size_t at = 0;
        while (at < got.size() && got[at] != c.lines.front()) at++;
        // The upper end is clamped, so a trace that breaks off early gives a shorter window
        // instead of reading past the end.
        std::vector<std::string> window(got.begin() + long(at),
                                        got.begin() + long(std::min(got.size(), at + c.lines.size())));
        EXPECT_EQ(joined(window), joined(c.lines)) << c.what << "; every marked line:\n" << joined(got);
        // A nested list prints nothing of its own past its last step.
        if (c.marks == &k_list_marks) {
            // Flat cases are exempt because some list only part of their trace.
            EXPECT_EQ(at + c.lines.size(), got.size()) << c.what << "\n" << joined(got);
        }
    }
    // One allocator serves both passes of all cases, so this also covers the reads that failed
    // halfway.
    EXPECT_EQ(state.live, 0) << "leaked bytes";
    log_set_modules("");
    // The log settings are global, and the sink still points at the local `lines`; it must be
    // removed before this function returns. The checks above are EXPECT ones, which do not leave
    // the test early, so these lines are reached after a mismatch too.
    log_set_sink(nullptr, nullptr);
    log_set_min_level(Log_Level::Error);
}

}  // namespace
