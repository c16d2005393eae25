// The Parquet print mode run through vx in a working folder of the test's
// own, on a hand-made file small enough that every line can be checked.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devtools_test_support.h"
#include "parquet_metadata.h"
#include "tiny_parquet.h"

namespace {

namespace fs = std::filesystem;
using tiny::Bytes;

// Runs `vx <word>` with the folder as its working folder.
Captured_Run run_in(const fs::path& folder, const char* word) {
    // current_path belongs to the whole process, and the child started by run_program inherits it.
    // That is how the relative name data/flights-1m.parquet in the expected output comes to mean a
    // file in this test's folder.
    const std::string vx = build_bin_dir() + "/vx";
    fs::path here = fs::current_path();
    fs::current_path(folder);
    Captured_Run r = run_program({vx, word});
    // Going back matters to the tests that follow, because fresh_folder builds its path from the
    // working folder and would otherwise nest one test's folder inside another's.
    fs::current_path(here);
    return r;
}

// Gives an absolute path to an empty folder, so it still holds while run_in has changed the
// working folder. Whatever an earlier run left is deleted first; remove_all takes a missing folder
// as nothing to do.
fs::path fresh_folder(const char* name) {
    fs::path folder = fs::current_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Puts the file where the print mode looks for it.
void write_example(const fs::path& folder, const Bytes& file) {
    // The data folder is made here because fresh_folder leaves the folder empty, and fopen creates
    // a file but not its parents.
    fs::create_directories(folder / "data");
    FILE* f = std::fopen((folder / "data/flights-1m.parquet").c_str(), "wb");
    // ASSERT_NE needs a function that returns void, and on failure it leaves only this helper, not
    // the test that called it.
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

// Builds the body of a page for an optional INT32 column: definition levels first, then four
// little-endian bytes for each value present. A level of 0 is a null and has no entry in values,
// so defs {1, 0, 1} with values {7, 9} reads as 7, null, 9. The number of ones in defs has to
// equal the size of values.
tiny::Page_Spec ints_page(const std::vector<int>& defs, const std::vector<int32_t>& values) {
    tiny::Page_Spec p;
    // Counts the nulls too, so it comes from the levels and not from the stored values.
    p.num_values = int(defs.size());
    p.data = tiny::levels(defs, 1);
    for (int32_t v : values) {
        Bytes b = tiny::le32(uint32_t(v));
        p.data.insert(p.data.end(), b.begin(), b.end());
    }
    return p;
}

// Lays out levels as ints_page does, but each text is stored as a four-byte little-endian length
// followed by its bytes without a terminator: "short" becomes 5, 0, 0, 0 and then five letters.
tiny::Page_Spec strings_page(const std::vector<int>& defs, const std::vector<std::string>& values) {
    tiny::Page_Spec p;
    p.num_values = int(defs.size());
    p.data = tiny::levels(defs, 1);
    for (const std::string& v : values) {
        Bytes b = tiny::le32(uint32_t(v.size()));
        p.data.insert(p.data.end(), b.begin(), b.end());
        p.data.insert(p.data.end(), v.begin(), v.end());
    }
    return p;
}

// Wraps one page as a whole column chunk. The path has a single part, as the schemas here are
// flat, and name and type have to agree with the schema entry at the same position.
tiny::Column_Spec column(const char* name, int type, tiny::Page_Spec page) {
    tiny::Column_Spec c;
    c.path = {name};
    c.type = type;
    c.pages = {std::move(page)};
    return c;
}

// Three rows: an INT32 column with a null, a text column with a short, a
// 30-character and a null value, and a 16-bit column the reader refuses.
Bytes three_row_file() {
    tiny::File_Spec spec;
    // The fourth value is the annotation on the physical type, with -1 where there is none. It is
    // what sets "small" apart from "id": both are stored as INT32, but INT_16 makes the reader
    // refuse the column.
    spec.schema = {{"id", INT32, OPTIONAL, -1, 0}, {"note", BYTE_ARRAY, OPTIONAL, UTF8, 0},
                   {"small", INT32, OPTIONAL, INT_16, 0}};
    // Has to match the three definition levels given to each column below.
    spec.num_rows = 3;
    spec.columns = {column("id", INT32, ints_page({1, 0, 1}, {7, 9})),
                    column("note", BYTE_ARRAY, strings_page({1, 1, 0}, {"short", "abcdefghijklmnopqrstuvwxyz0123"})),
                    column("small", INT32, ints_page({1, 1, 1}, {1, 2, 3}))};
    return tiny::build(spec);
}

// Builds one table line as the print mode lays it out: each text padded on the right to 20
// characters plus a space, so 21 per column, with the trailing space kept before the newline. The
// buffer of 64 is ample for the short texts used here.
std::string cells(const std::vector<std::string>& texts) {
    std::string line;
    char cell[64];
    for (const std::string& t : texts) {
        std::snprintf(cell, sizeof cell, "%-20s ", t.c_str());
        line += cell;
    }
    return line + "\n";
}

TEST(ParqPrint, WithoutTheFileOnlyTheOpenErrorIsPrinted) {
    // The folder has no data subfolder at all, so the open fails before anything is read. Standard
    // output keeps the two opening lines and a general error, while standard error names the file.
    fs::path folder = fresh_folder("parq_print_empty");
    Captured_Run r = run_in(folder, "-parq-print");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "=== Parquet Print Example ===\n"
              "Opening parquet file: data/flights-1m.parquet\n"
              "ERROR: Failed to open parquet file: I/O error\n");
    EXPECT_EQ(r.err, "vx: data/flights-1m.parquet: I/O error\n");
}

TEST(ParqPrint, SmallFilePrintsEveryRowWithRefusedColumnsAsQuestionMarks) {
    fs::path folder = fresh_folder("parq_print_small");
    write_example(folder, three_row_file());

    // Two dashes here and one in the other tests, so both spellings of the option are covered.
    Captured_Run r = run_in(folder, "--parq-print");
    // A column left out makes the run a failure, after the table of the rest.
    EXPECT_EQ(r.status, 1);
    // Standard error carries the detail of the refusal, naming the column and both of its types,
    // while the table output below only says "Feature not implemented".
    EXPECT_EQ(r.err, "vx: Feature not implemented: column small, type INT_16 on INT32\n");
    const std::string equals(80, '='), dashes(80, '-');
    // Three things in the table are easy to miss. The heading names only the two loaded columns,
    // yet each row has a third cell with "?" for the refused one. In the first row a DEBUG note
    // precedes the first cell of each loaded column, so substr(0, 21) keeps the cell "7" and drops
    // its newline to let the row go on. The 30-character text is cut to 16 characters and two
    // dots, 18 in all, which fits the 20-wide cell.
    std::string want =
        "=== Parquet Print Example ===\n"
        "Opening parquet file: data/flights-1m.parquet\n"
        "Number of rows: 3\n"
        "Number of row groups: 1\n"
        "Number of columns: 3\n\n"
        "Columns:\n"
        "  [0] id                        type=INT32           codec=UNCOMPRESSED encodings=[PLAIN]\n"
        "  [1] note                      type=BYTE_ARRAY      codec=UNCOMPRESSED encodings=[PLAIN]\n"
        "  [2] small                     type=INT32           codec=UNCOMPRESSED encodings=[PLAIN]\n"
        "\n"
        "Reading column data...\n"
        "Reading column 0 (id)...\n"
        "  Successfully read 3 values (type: INT32), first 100 values: 1 nulls\n"
        "Reading column 1 (note)...\n"
        "  Successfully read 3 values (type: STRING), first 100 values: 1 nulls\n"
        "Reading column 2 (small)...\n"
        "  ERROR: Failed to read column: Feature not implemented\n"
        "\n"
        "Successfully loaded 2/3 columns\n\n"
        "First 3 rows:\n" +
        equals + "\n" + cells({"id", "note"}) + dashes + "\n" +
        "[DEBUG col=0 type=INT32] " + cells({"7"}).substr(0, 21) + "[DEBUG col=1 type=STRING] " +
        cells({"short", "?"}) + cells({"NULL", "abcdefghijklmnop..", "?"}) + cells({"9", "NULL", "?"}) + equals +
        "\n\nERROR: 1 of 3 columns could not be read\n";
    // The whole text is compared, so a change to any spacing or wording in the print mode fails
    // here.
    EXPECT_EQ(r.out, want);
}

TEST(ParqPrint, ReadableFileSucceedsAndUnreadCodecFails) {
    // The same file without the refused column completes.
    fs::path folder = fresh_folder("parq_print_readable");
    tiny::File_Spec spec;
    spec.schema = {{"id", INT32, OPTIONAL, -1, 0}};
    spec.num_rows = 3;
    spec.columns = {column("id", INT32, ints_page({1, 0, 1}, {7, 9}))};
    write_example(folder, tiny::build(spec));
    Captured_Run r = run_in(folder, "-parq-print");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nExample completed successfully!\n"), std::string::npos);
    EXPECT_EQ(r.err, "");

    // A file DuckDB wrote with ZSTD pages: no column loads.
    fs::copy_file(std::string(PARQ_FIXTURES) + "/refuse_zstd.parquet", folder / "data/flights-1m.parquet",
                  fs::copy_options::overwrite_existing);
    // The ZSTD file has taken the place of the readable one, so the same command in the same
    // folder now has to fail.
    r = run_in(folder, "-parq-print");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: No columns could be read\n"), std::string::npos);
    // The closing success line must be absent as well, since a script might look for it instead of
    // the exit status.
    EXPECT_EQ(r.out.find("successfully!"), std::string::npos);
    EXPECT_EQ(r.err, "vx: Feature not implemented: column a, codec ZSTD\n");
}

TEST(ParqPrint, FilesWithoutRowsPrintTheirColumnsAndSucceed) {
    // Files of no rows from two writers: DuckDB's has no row group, and so
    // has hyparquet-writer's, whose empty row-group list has element type 0.
    for (const char* name : {"duck_no_rows", "hyparquet_no_rows"}) {
        // Adds the fixture's name to any failure inside the loop, where the checks are otherwise
        // the same for both files.
        SCOPED_TRACE(name);
        // The same folder is emptied on each pass. copy_file without overwrite_existing fails if
        // the target is there, so the second fixture depends on this.
        fs::path folder = fresh_folder("parq_print_no_rows");
        fs::create_directories(folder / "data");
        fs::copy_file(std::string(PARQ_FIXTURES) + "/" + name + ".parquet", folder / "data/flights-1m.parquet");
        Captured_Run r = run_in(folder, "-parq-print");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Number of rows: 0\nNumber of row groups: 0\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("First 0 rows:\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nExample completed successfully!\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    }
    // The loop checked what both files share; this run pins the column part for the one with
    // columns "name" and "age".
    fs::path folder = fresh_folder("parq_print_no_rows_columns");
    fs::create_directories(folder / "data");
    fs::copy_file(std::string(PARQ_FIXTURES) + "/hyparquet_no_rows.parquet", folder / "data/flights-1m.parquet");
    Captured_Run r = run_in(folder, "-parq-print");
    const std::string equals(80, '='), dashes(80, '-');
    // With no row group there is no column chunk to describe, so the lines end after the type,
    // without codec or encodings. Each column still counts as loaded with 0 values, giving 2/2,
    // and the table is a heading between its rules with no rows.
    EXPECT_NE(r.out.find("Number of columns: 2\n\nColumns:\n"
                         "  [0] name                      type=BYTE_ARRAY\n"
                         "  [1] age                       type=INT32\n\n"
                         "Reading column data...\n"
                         "Reading column 0 (name)...\n"
                         "  Successfully read 0 values (type: STRING), first 100 values: 0 nulls\n"
                         "Reading column 1 (age)...\n"
                         "  Successfully read 0 values (type: INT32), first 100 values: 0 nulls\n\n"
                         "Successfully loaded 2/2 columns\n\n"
                         "First 0 rows:\n" +
                         equals + "\n" + cells({"name", "age"}) + dashes + "\n" + equals + "\n"),
              std::string::npos)
        << r.out;
}

TEST(ParqPrint, DamagedFootersAreSaidOnStandardError) {
    fs::path folder = fresh_folder("parq_print_damaged");
    fs::create_directories(folder / "data");
    // The footer of this file claims two rows but lists no row group that could hold them.
    fs::copy_file(std::string(PARQ_FIXTURES) + "/damaged_rows_without_row_groups.parquet",
                  folder / "data/flights-1m.parquet");
    Captured_Run r = run_in(folder, "-parq-print");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: Failed to get metadata\n"), std::string::npos) << r.out;
    // The numbers that disagree appear on standard error only; standard output has just the
    // general line checked above.
    EXPECT_EQ(r.err,
              "vx: data/flights-1m.parquet: Invalid format or corrupt file: footer gives num_rows 2, its row groups "
              "hold 0\n");
}

}  // namespace
