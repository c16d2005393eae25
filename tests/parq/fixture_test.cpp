// Reads every Parquet file written by the fixture script with parq_dump and
// compares the cells with what DuckDB read from the same file; refused files
// must give exactly the refusal's text on standard error and status 1.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string build_dir() {
    const char* dir = std::getenv("VX_BUILD_DIR");
    return dir ? dir : "../..";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Dump_Run {
    int status;
    std::string out;
    std::string err;
};

Dump_Run run_dump(const std::string& args) {
    std::string err_path = "parq_dump_stderr.txt";
    std::string cmd = build_dir() + "/bin/parq_dump " + args + " 2>" + err_path;
    Dump_Run run{};
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return Dump_Run{-1, "", "popen failed"};
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    int rc = pclose(pipe);
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.err = read_file(err_path);
    return run;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// Floating-point cells are equal when they denote the same value of the
// column's width; writers differ in how they spell it.
bool same_number(const std::string& want, const std::string& got, const std::string& kind) {
    if (want == "NULL" || got == "NULL") return want == got;
    if (kind == "FLOAT") {
        float a = std::strtof(want.c_str(), nullptr), b = std::strtof(got.c_str(), nullptr);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    double a = std::strtod(want.c_str(), nullptr), b = std::strtod(got.c_str(), nullptr);
    return a == b || (std::isnan(a) && std::isnan(b));
}

nlohmann::json manifest() {
    std::string text = read_file("fixtures/manifest.json");
    if (text.empty()) return nlohmann::json::array();
    return nlohmann::json::parse(text);
}

TEST(ParquetFixtures, EveryFileReadsAsDuckDBReadsIt) {
    nlohmann::json files = manifest();
    ASSERT_GT(files.size(), 10u) << "fixtures missing: the build writes them with node";
    int compared = 0;
    for (const auto& entry : files) {
        std::string file = entry["file"];
        SCOPED_TRACE(file);
        Dump_Run run = run_dump("--cells fixtures/" + file);
        if (entry["expect"] == "error") {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, std::string(entry["error"]) + "\n");
            EXPECT_EQ(run.out, "");
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> want = split(read_file("fixtures/" + std::string(entry["expected"])), '\n');
        std::vector<std::string> got = split(run.out, '\n');
        ASSERT_EQ(got.size(), want.size());
        std::vector<std::string> header = split(want[0], '\t');
        EXPECT_EQ(got[0], want[0]);
        int bad = 0;
        for (size_t line = 1; line < want.size() && bad < 5; line++) {
            if (got[line] == want[line]) continue;
            std::vector<std::string> w = split(want[line], '\t'), g = split(got[line], '\t');
            ASSERT_EQ(g.size(), w.size()) << "line " << line;
            for (size_t c = 0; c < w.size(); c++) {
                if (w[c] == g[c]) continue;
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
    Dump_Run run = run_dump("--meta fixtures/duck_v1_snappy_groups.parquet");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* line : {"rows 3000\n", "row_groups 2\n", "    s BYTE_ARRAY OPTIONAL converted=UTF8\n",
                             "    li group OPTIONAL converted=LIST children=1\n",
                             "      list group REPEATED children=1\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    EXPECT_NE(run.out.find(" s type=BYTE_ARRAY codec=SNAPPY encodings="), std::string::npos);
    EXPECT_NE(run.out.find("li.list.element type=INT32"), std::string::npos);

    // Tracing the reader changes nothing on standard output.
    Dump_Run quiet = run_dump("--cells fixtures/duck_v1_dict_snappy.parquet");
    Dump_Run traced = run_dump("--log-mod parquet --cells fixtures/duck_v1_dict_snappy.parquet");
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.out, quiet.out);
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(traced.err.find(">>> parquet_column_to_arrow START"), std::string::npos);

    Dump_Run help = run_dump("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--cells FILE"), std::string::npos);

    Dump_Run missing = run_dump("--cells fixtures/does-not-exist.parquet");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "I/O error\n");
}

}  // namespace
