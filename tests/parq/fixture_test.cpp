// Reads every Parquet file written by the fixture script with parq_dump and
// compares the cells with what DuckDB read from the same file; refused files
// must give exactly the refusal's text on standard error and status 1.

#include <gtest/gtest.h>

#include "text_split.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "parquet_column.h"
#include "parquet_metadata.h"
#include "parquet_reader.h"
#include "tiny_parquet.h"

namespace {

// An unset VX_BUILD_DIR gives a path relative to the working directory of the test. The null from
// getenv has to be caught here, because building a std::string from a null pointer is undefined.
std::string build_dir() {
    const char* dir = std::getenv("VX_BUILD_DIR");
    return dir ? dir : "../..";
}

// A file that cannot be opened reads as an empty string, with no error raised; manifest() relies
// on this to notice a missing manifest.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// status is the exit code of the program, or -1 when the pipe could not be opened or the child did
// not exit normally, so -1 matches neither of the codes 0 and 1 the tests expect.
struct Dump_Run {
    int status;
    std::string out;
    std::string err;
};

// The command goes through the shell, with args pasted in unquoted: options and file names are
// split at spaces, so a path must not contain any. Standard output comes back through the pipe,
// standard error through a file.
Dump_Run run_dump(const std::string& args) {
    // All runs write to this one file in the working directory, so one run must have been read
    // back before the next starts.
    std::string err_path = "parq_dump_stderr.txt";
    std::string cmd = build_dir() + "/bin/parq_dump " + args + " 2>" + err_path;
    Dump_Run run{};
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return Dump_Run{-1, "", "popen failed"};
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    // pclose waits for the child to end. The error file is read after it, when nothing more can be
    // written there.
    int rc = pclose(pipe);
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.err = read_file(err_path);
    return run;
}

std::vector<std::string> split(const std::string& s, char sep) { return text_split(s, sep); }

// Floating-point cells are equal when they denote the same value of the
// column's width; writers differ in how they spell it.
bool same_number(const std::string& want, const std::string& got, const std::string& kind) {
    // strtod finds no number in "NULL" and returns 0, so without this line a null would compare
    // equal to a cell holding 0.
    if (want == "NULL" || got == "NULL") return want == got;
    if (kind == "FLOAT") {
        // Parsing at the column's width makes different spellings meet: "0.1" and "0.100000001"
        // are the same float, yet two different doubles.
        float a = std::strtof(want.c_str(), nullptr), b = std::strtof(got.c_str(), nullptr);
        // NaN is unequal to itself, so two NaN cells need their own test.
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    double a = std::strtod(want.c_str(), nullptr), b = std::strtod(got.c_str(), nullptr);
    return a == b || (std::isnan(a) && std::isnan(b));
}

nlohmann::json manifest() {
    std::string text = read_file(PARQ_FIXTURES "/manifest.json");
    // An empty text would make the parser throw. An empty array instead lets the size check in the
    // test fail with its hint about the missing fixtures.
    if (text.empty()) return nlohmann::json::array();
    return nlohmann::json::parse(text);
}

// Bytes of memory the system can still give, from /proc/meminfo.
int64_t memory_available() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    int64_t kib = 0;
    std::string unit;
    // The loop takes the file as triples of key, number and unit, and stops at the first text that
    // does not fit. If the key is not found the result is 0, which makes the caller skip its test.
    while (in >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024;
    return 0;
}

TEST(ParquetFixtures, StringsPastTwoGibibytesAreRefusedByName) {
    // Reading goes up to the 2 GiB before it can tell; with the sanitizer's
    // shadow that needs some 3.5 GiB.
    if (memory_available() < (int64_t(6) << 30)) GTEST_SKIP() << "less than 6 GiB of memory available";
    Dump_Run run = run_dump("--cells " PARQ_FIXTURES "/large/strings_over_2gib.parquet");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Column exceeds the 2 GiB a column can hold: column s (UTF8 on BYTE_ARRAY)\n");
    // The refusal must come before anything is printed: not even the header line may appear.
    EXPECT_EQ(run.out, "");
}

// Entries marked "error" are compared by status and error text; the others are compared cell by
// cell with the tab-separated file named under "expected". An ASSERT that fails ends the whole
// test, so the entries after it are not looked at.
TEST(ParquetFixtures, EveryFileReadsAsDuckDBReadsIt) {
    nlohmann::json files = manifest();
    // With an empty manifest the loop below would run zero times and find nothing wrong.
    ASSERT_GT(files.size(), 10u) << "fixtures missing: the build writes them with node";
    int compared = 0;
    for (const auto& entry : files) {
        std::string file = entry["file"];
        SCOPED_TRACE(file);
        Dump_Run run = run_dump("--cells " PARQ_FIXTURES "/" + file);
        if (entry["expect"] == "error") {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, std::string(entry["error"]) + "\n");
            EXPECT_EQ(run.out, "");
            // Refused files skip the counter, so the bound at the end speaks of files whose cells
            // were really compared.
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> want = split(read_file(PARQ_FIXTURES "/" + std::string(entry["expected"])), '\n');
        std::vector<std::string> got = split(run.out, '\n');
        // Equal line counts are needed before the loop below may index got with positions taken
        // from want.
        ASSERT_EQ(got.size(), want.size());
        std::vector<std::string> header = split(want[0], '\t');
        EXPECT_EQ(got[0], want[0]);
        // Reporting stops after about five bad cells per file. The limit is tested between rows,
        // so a single row with eight wrong cells still reports all eight.
        int bad = 0;
        for (size_t line = 1; line < want.size() && bad < 5; line++) {
            // Equal lines are passed over whole; splitting into cells is done just for lines that
            // differ.
            if (got[line] == want[line]) continue;
            std::vector<std::string> w = split(want[line], '\t'), g = split(got[line], '\t');
            ASSERT_EQ(g.size(), w.size()) << "line " << line;
            for (size_t c = 0; c < w.size(); c++) {
                if (w[c] == g[c]) continue;
                // "numeric" maps a column name to its floating-point kind, such as FLOAT. Columns
                // absent from it must match as text. The entry is const, and looking up a missing
                // key in const json is undefined, so the object must be there even when it is
                // empty.
                auto kind = entry["numeric"].find(header[c]);
                if (kind != entry["numeric"].end() && same_number(w[c], g[c], *kind)) continue;
                ADD_FAILURE() << "row " << line << " column " << header[c] << ": want '" << w[c] << "' got '" << g[c]
                              << "'";
                bad++;
            }
        }
        compared++;
    }
    EXPECT_GT(compared, 5);
}

TEST(ParquetFixtures, MetaListsSchemaGroupsAndChunks) {
    Dump_Run run = run_dump("--meta " PARQ_FIXTURES "/duck_v1_snappy_groups.parquet");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Indentation shows the depth: a child of the root starts after 4 spaces, its child after 6,
    // which is how "list" is seen to sit inside "li".
    for (const char* line : {"rows 3000\n", "row_groups 2\n", "    s BYTE_ARRAY OPTIONAL converted=UTF8\n",
                             "    li group OPTIONAL converted=LIST children=1\n",
                             "      list group REPEATED children=1\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    EXPECT_NE(run.out.find(" s type=BYTE_ARRAY codec=SNAPPY encodings="), std::string::npos);
    EXPECT_NE(run.out.find("li.list.element type=INT32"), std::string::npos);

    // Tracing the reader changes nothing on standard output.
    Dump_Run quiet = run_dump("--cells " PARQ_FIXTURES "/duck_v1_dict_snappy.parquet");
    Dump_Run traced = run_dump("--log-mod parquet --cells " PARQ_FIXTURES "/duck_v1_dict_snappy.parquet");
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.out, quiet.out);
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(traced.err.find(">>> parquet_column_to_arrow START"), std::string::npos);

    Dump_Run help = run_dump("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--cells FILE"), std::string::npos);

    Dump_Run missing = run_dump("--cells " PARQ_FIXTURES "/does-not-exist.parquet");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "I/O error\n");
}

TEST(ParquetFixtures, EachColumnSaysWhetherItWasReadAndWhyNot) {
    Arrow_Allocator allocator = arrow_heap_allocator();
    Error_Code error;
    Parquet_Reader* reader =
        parquet_reader_open(PARQ_FIXTURES "/refuse_one_of_two_columns.parquet", allocator, &error);
    ASSERT_NE(reader, nullptr);
    Parquet_Column_Read i32 = parquet_read_column(reader, 0, allocator);
    EXPECT_EQ(i32.error, Error_Code::OK);
    ASSERT_NE(i32.array, nullptr);
    EXPECT_EQ(i32.array->length, 3000);
    EXPECT_EQ(i32.type, Arrow_Type::INT32);
    EXPECT_EQ(i32.refusal, "");
    Parquet_Column_Read s = parquet_read_column(reader, 1, allocator);
    EXPECT_EQ(s.error, Error_Code::UNSUPPORTED_ENCODING);
    EXPECT_EQ(s.array, nullptr);
    EXPECT_EQ(s.refusal,
              "Encoding not supported: column s, DELTA_LENGTH_BYTE_ARRAY in a V1 data page (UTF8 on BYTE_ARRAY)");
    // Reading the refused column again, after another, says the same.
    array_free(i32.array, allocator);
    i32 = parquet_read_column(reader, 0, allocator);
    EXPECT_EQ(parquet_read_column(reader, 1, allocator).refusal, s.refusal);
    array_free(i32.array, allocator);
    parquet_reader_close(reader);

    // A file refused whole says why in the same way.
    reader = parquet_reader_open(PARQ_FIXTURES "/damaged_row_group_without_column.parquet", allocator, &error);
    ASSERT_NE(reader, nullptr);
    // Column a is asked for while the text names column b: the missing chunk condemns the file,
    // whichever column is read.
    Parquet_Column_Read a = parquet_read_column(reader, 0, allocator);
    EXPECT_EQ(a.error, Error_Code::INVALID_FORMAT);
    EXPECT_EQ(a.refusal, "Invalid format or corrupt file: row group 0 lacks column b");
    parquet_reader_close(reader);
}

// One optional INT32 value 42 below `groups` optional groups named "g".
tiny::File_Spec nested_value(int groups, bool row_group) {
    tiny::File_Spec spec;
    tiny::Column_Spec col;
    for (int i = 0; i < groups; i++) {
        // Every group has exactly one child, the element that follows, so the flat list describes
        // a chain. The path grows by one "g" in step with it.
        spec.schema.push_back(tiny::Element{"g", -1, OPTIONAL, -1, 1});
        col.path.push_back("g");
    }
    spec.schema.push_back(tiny::Element{"v", INT32, OPTIONAL, -1, 0});
    col.path.push_back("v");
    col.type = INT32;
    // Without a row group the footer holds no rows.
    spec.num_rows = row_group ? 1 : 0;
    // The largest definition level is groups + 1, one for each optional group and one for the
    // value. Its bit width follows: 62 groups give level 63 and 6 bits, no groups give level 1 and
    // 1 bit.
    int width = 0;
    while ((groups + 1) >> width) width++;
    tiny::Page_Spec page;
    page.num_values = 1;
    // The maximum level says that all ancestors and the value itself are present. The four value
    // bytes follow the levels in the page.
    page.data = tiny::levels({groups + 1}, width);
    tiny::Bytes value = tiny::le32(42);
    page.data.insert(page.data.end(), value.begin(), value.end());
    col.pages = {page};
    spec.columns = {col};
    spec.write_row_group = row_group;
    return spec;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ParquetDump, SchemasDeeperThanAColumnAreRefusedAlike) {
    // The deepest readable leaf sits 63 elements below the root, and reads.
    std::string readable = tiny::write_temp(tiny::build(nested_value(62, true)), "depth63");
    Dump_Run cells = run_dump("--cells " + readable);
    ASSERT_EQ(cells.status, 0) << cells.err;
    std::string name;
    for (int i = 0; i < 62; i++) name += "g.";
    EXPECT_EQ(cells.out, name + "v\n42\n");
    Dump_Run meta = run_dump("--meta " + readable);
    ASSERT_EQ(meta.status, 0) << meta.err;
    // The printed indent is 2 plus 2 for each level, so the leaf at depth 63 stands after 128
    // spaces.
    EXPECT_NE(meta.out.find("\n" + std::string(2 + 2 * 63, ' ') + "v INT32 OPTIONAL\n"), std::string::npos);

    // One more level, or a hundred thousand (1.3 MB of footer, which once
    // cost minutes and gigabytes to print): refused at once, by either mode,
    // with the same bounded text.
    struct Case {
        // The depth counts the leaf too: 63 groups make 64 levels. The case without a row group
        // shows that the refusal comes from the schema, since there is no chunk to read.
        int groups;
        bool row_group;
        const char* depth;
    } cases[] = {{63, true, "64"}, {100000, true, "100001"}, {100000, false, "100001"}};
    for (const Case& k : cases) {
        std::string file = tiny::write_temp(tiny::build(nested_value(k.groups, k.row_group)), "deep");
        std::string tail = std::string(", nested ") + k.depth + " levels deep, more than 63\n";
        for (const char* mode : {"--meta ", "--cells "}) {
            SCOPED_TRACE(std::string(mode) + k.depth);
            Dump_Run run = run_dump(mode + file);
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.out.empty()) << run.out.substr(0, 200);
            // rfind with start position 0 can match at the beginning alone, which makes this a
            // prefix test.
            EXPECT_EQ(run.err.rfind("Schema validation failed: column g.g.g.", 0), 0u) << run.err.substr(0, 200);
            EXPECT_TRUE(ends_with(run.err, tail)) << run.err.substr(0, 200);
            // The full dotted path of the deepest case would be 200001 characters, so a text this
            // short must have cut it.
            EXPECT_LT(run.err.size(), 300u);
        }
    }

    // Elements past the root's children nest nothing: a chain of them prints
    // one short line each, and the columns read as ever.
    tiny::File_Spec tail = nested_value(0, true);
    const int chain = 100000;
    for (int i = 0; i < chain; i++) tail.schema.push_back(tiny::Element{"g", -1, OPTIONAL, -1, 1});
    tail.schema.push_back(tiny::Element{"w", INT32, OPTIONAL, -1, 0});
    // The root claims one child, which is v. The 100000 groups and w that follow belong to no
    // parent.
    tail.root_children = 1;
    std::string file = tiny::write_temp(tiny::build(tail), "unreached");
    Dump_Run listed = run_dump("--meta " + file);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\n    v INT32 OPTIONAL\n  g group OPTIONAL children=1\n  g group"), std::string::npos);
    // A line such as "  g group OPTIONAL children=1" takes 30 bytes with its newline, under the 40
    // allowed. If the chain were indented level by level, the spaces alone would come to about
    // 10^10 bytes.
    EXPECT_LT(listed.out.size(), size_t(chain) * 40);
    Dump_Run read = run_dump("--cells " + file);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "v\n42\n");
}

}  // namespace
