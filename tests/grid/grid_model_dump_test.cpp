// build/bin/grid_model_dump over a trace written by the trace writer: the
// table as TSV, header clicks applied in order, and the exit codes.
#include "vxt_writer.h"

#include <gtest/gtest.h>

#include "text_split.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Tool_Run {
    int status;
    std::string out;
};

Tool_Run run_tool(const std::string& tool, const std::string& args) {
    std::string cmd = std::string(std::getenv("VX_BUILD_DIR")) + "/bin/" + tool + " " + args + " 2>/dev/null";
    Tool_Run r{0, ""};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Tool_Run run(const std::string& args) { return run_tool("grid_model_dump", args); }

std::vector<std::string> split(const std::string& s, char sep) { return text_split(s, sep); }

// Column `name` of a tab-separated table, top to bottom.
std::vector<std::string> table_column(const std::string& table, const std::string& name) {
    std::vector<std::string> lines = split(table, '\n');
    std::vector<std::string> header = split(lines[0], '\t');
    size_t at = 0;
    while (at < header.size() && header[at] != name) at++;
    std::vector<std::string> cells;
    if (at == header.size()) return cells;
    // The output ends with a line break; a row of one empty cell is a line.
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        std::vector<std::string> row = split(lines[i], '\t');
        cells.push_back(at < row.size() ? row[at] : "<missing>");
    }
    return cells;
}

}  // namespace

TEST(Grid_Model_Dump, PrintsTheSortedTableAfterClicks) {
    std::string path = std::filesystem::temp_directory_path() / ("dump_" + std::to_string(::getpid()) + ".vxt");
    VXT_Writer w;
    ASSERT_TRUE(vxt_writer_create(&w, path));
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, 0);
    uint32_t f = vxt_writer_intern(&w, "f"), g = vxt_writer_intern(&w, "g\tx");
    vxt_writer_enter(&w, 0, f, 100);
    vxt_writer_enter(&w, 0, g, 150);
    vxt_writer_exit(&w, 0, 180);
    vxt_writer_exit(&w, 0, 300);
    ASSERT_TRUE(vxt_writer_close(&w));

    Tool_Run r = run("--model hot_functions --param trace_file=" + path);
    EXPECT_EQ(r.status, 0);
    // The grid shows the tab in "g\tx" as a mark, and so does the dump.
    EXPECT_EQ(r.out, "Function\tCalls\tSelf Time\t%\n"
                     "f\t1\t170\t85.00\n"
                     "g?x\t1\t30\t15.00\n");
    // Self Time clears the sort, then Function ascending, then descending.
    r = run("--model hot_functions --param trace_file=" + path + " --click 2 --click 0 --click 0");
    EXPECT_EQ(r.out, "Function\tCalls\tSelf Time\t%\n"
                     "g?x\t1\t30\t15.00\n"
                     "f\t1\t170\t85.00\n");
    std::filesystem::remove(path);

    EXPECT_EQ(run("--model no_such_model").status, 1);
    EXPECT_EQ(run("--model").status, 2);
    EXPECT_EQ(run("--click 1").status, 2);
}

// Intervals, UUIDs and binary in the grid read as parq_dump prints them,
// which the Parquet fixture test holds to DuckDB's reading; nulls are empty
// cells in the grid.
TEST(Grid_Model_Dump, ParquetCellsWithoutANumberReadAsTheDumpPrintsThem) {
    for (const char* name : {"duck_v1_plain_none", "duck_intervals", "duck_v1_dict_snappy", "wasm_v2_fixed_dict"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(PARQ_FIXTURES) + "/" + name + ".parquet";
        Tool_Run grid = run("--model parquet --param path=" + file);
        Tool_Run dump = run_tool("parq_dump", "--cells " + file);
        ASSERT_EQ(grid.status, 0);
        ASSERT_EQ(dump.status, 0);
        int compared = 0;
        for (const char* column : {"iv", "id", "bin"}) {
            std::vector<std::string> want = table_column(dump.out, column);
            if (want.empty()) continue;
            for (std::string& cell : want)
                if (cell == "NULL") cell.clear();
            EXPECT_EQ(table_column(grid.out, column), want) << column;
            compared++;
        }
        EXPECT_GT(compared, 0);
    }
}

// A valid file without rows is a grid of its columns and no rows.
TEST(Grid_Model_Dump, ParquetFileOfNoRowsShowsItsColumns) {
    Tool_Run grid = run("--model parquet --param path=" + std::string(PARQ_FIXTURES) + "/duck_no_rows.parquet");
    EXPECT_EQ(grid.status, 0);
    std::vector<std::string> lines = split(grid.out, '\n');
    ASSERT_EQ(lines.size(), 2u) << grid.out;  // the header, then the end of the output
    EXPECT_EQ(lines[1], "");
    std::vector<std::string> header = split(lines[0], '\t');
    ASSERT_EQ(header.size(), 5u);
    EXPECT_EQ(header[0], "bo");
    EXPECT_EQ(header[1], "i64");
    EXPECT_EQ(header[2], "s");
}
