/*
 * Runs the built vx program as a child process in its -usage, -fuzz and -bench modes for
 * time_wheel and judges it by exit status and printed text alone. The fixture gives each test its
 * own temporary directory and hands it to the child as TMPDIR, so a test can look there afterwards
 * for files left behind. Output is cut into lines, and a cursor that moves only forward looks for
 * the expected ones, which checks their order while letting other lines stand between them.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sstream>
#include <string>
#include <vector>

#include "dev_temp_dir.h"
#include "devtools_test_support.h"

namespace {

struct Modes_Fixture : ::testing::Test {
    Dev_Temp_Dir tmp;
    void SetUp() override {
        tmp = dev_temp_dir_create("modes-test");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so vx is not started
        // without a directory of its own.
        ASSERT_FALSE(tmp.path.empty());
    }
    void TearDown() override { dev_temp_dir_remove(&tmp); }
    // The arguments are taken by value because the program path is put in front of them: {"-fuzz",
    // "time_wheel"} becomes the path of vx followed by those two.
    Captured_Run vx(std::vector<std::string> args) {
        args.insert(args.begin(), build_bin_dir() + "/vx");
        return run_program(args, {"TMPDIR=" + tmp.path});
    }
    // The modes remove their private folder before they return.
    size_t files_left() {
        // Every directory lists "." and "..", so both are left out of the count and an empty
        // directory gives 0.
        size_t n = 0;
        if (DIR* d = opendir(tmp.path.c_str())) {
            while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
            closedir(d);
        }
        return n;
    }
};

// getline drops the line feed, and a final one adds no extra element: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// compare clamps the length to the end of s, so a string shorter than the prefix compares unequal
// instead of throwing.
bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

TEST_F(Modes_Fixture, UsagePrintsTheResultsOfEveryPhase) {
    Captured_Run r = vx({"-usage", "time_wheel"});
    EXPECT_EQ(r.status, 0);
    const char* expected[] = {
        "=== Time Wheel Usage Examples ===",
        "   ohlc_init(100.0) -> O=100.0 H=100.0 L=100.0 C=100.0",
        "   ohlc_update(102.0) -> O=100.0 H=105.0 L=95.0 C=102.0",
        "   ohlc_merge(A, B) -> O=100.0 H=115.0 L=90.0 C=110.0",
        "   (4 entries per cache line for f32, 2 for f64)",
        "   time_ring_create(f32, 1, 60) -> granularity=1, capacity=60",
        "   time_ring_get(1001) -> O=101.0 C=101.0",
        "   time_ring_range(1000, 1002) -> 3 entries",
        "   time_ring_latest() -> C=102.0",
        "   time_wheel_create(f32) -> 9 tiers",
        "   Tier 3: 2880 entries @ 900 sec/slot",
        "   time_wheel_create_minimal(f32) -> 3 tiers",
        "   time_wheel_get(50, tier=0) -> C=500.0",
        "   find_best_tier(50) -> tier 0",
        "   tier 1 at timestamp 0 -> O=100.0 H=109.0 L=100.0 C=109.0",
        "   aggregate_range(tier=0, 0-5) -> O=100.0 C=105.0",
        "   time_wheel_range(0, 4, tier=0) -> 5 entries",
        "   time_wheel_export(5, None) -> 3 valid",
        "   time_wheel_export(5, Previous) -> 5 valid",
        "   time_wheel_export(5, Linear) -> 5 valid",
        "   Loaded successfully: 9 tiers, current_time=49",
        "   time_wheel_load(\"/nonexistent/path.twhl\") -> File_Open_Failed",
        "   time_wheel_load(f64, saved f32 file) -> Type_Mismatch",
        "   Loaded ring: capacity=60, current_time=29",
        "   rollup_entries(60) -> O=100.0 H=169.0 L=90.0 C=164.0",
        "   interpolate_entries(O=100 C=120, 10) -> first close=102.0, last close=120.0",
        "=== Time Wheel Usage Complete ===",
    };
    std::vector<std::string> lines = lines_of(r.out);
    // The cursor is shared by all expected lines and never goes back. Once a line is missing it
    // stands at the end and every later one is reported too, so the first message is the one to
    // read.
    size_t at = 0;
    for (const char* want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << want;
    }
    // The pending flag of the roll-up phase, in order: false, true, false.
    std::string flags;
    // The prefix is 30 characters long, so substr(30) keeps just the word after it. Changing the
    // prefix means changing that number.
    for (const std::string& l : lines)
        if (starts_with(l, "   pending roll-up of tier 0: ")) flags += l.substr(30) + ",";
    EXPECT_EQ(flags, "false,true,false,");
    std::string linear;
    for (const std::string& l : lines)
        if (starts_with(l, "   [")) linear += l + "\n";
    // Slots 1 and 3 are the filled gaps. A filled entry closes at the next real value when the gap
    // is one slot wide, hence 120 before the 120 and 140 before the 140, as ExportModes also
    // expects.
    EXPECT_EQ(linear, "   [0] close=100.0\n   [1] close=120.0\n   [2] close=120.0\n   [3] close=140.0\n   [4] close=140.0\n");
    // Shows that the mode saved under the given TMPDIR; without this, the count of zero files
    // below would prove little.
    EXPECT_NE(r.out.find("   Saved to " + tmp.path + "/vx-time-wheel-"), std::string::npos);
    EXPECT_EQ(files_left(), 0u);
}

TEST_F(Modes_Fixture, FuzzPassesAndRepeatsExactly) {
    Captured_Run a = vx({"-fuzz", "time_wheel"});
    Captured_Run b = vx({"-fuzz", "time_wheel"});
    EXPECT_EQ(a.status, 0);
    // The whole output is compared, so the mode may print nothing that changes between runs, such
    // as a time or a varying seed.
    EXPECT_EQ(a.out, b.out);
    std::vector<std::string> lines = lines_of(a.out);
    // Must stop the test here, since front() and back() on an empty vector are undefined.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "=== Time Wheel Fuzz Tests ===");
    EXPECT_EQ(lines.back(), "=== Time Wheel Fuzz Tests Complete ===");
    int pass = 0;
    for (const std::string& l : lines) {
        // A line counts at most once however often it holds the word, so the total is the number
        // of passing lines. Adding or removing a fuzz step that prints one changes the 14 below.
        pass += l.find(" PASS") != std::string::npos;
        EXPECT_EQ(l.find("FAIL"), std::string::npos) << l;
    }
    EXPECT_EQ(pass, 14);
    EXPECT_NE(a.out.find("fuzz_persistence_corruption: PASS (100 iterations)\n"), std::string::npos);
    EXPECT_EQ(files_left(), 0u);
}

// Timings are not checked: only that every row is there, in order, and
// that a row with a target is judged.
TEST_F(Modes_Fixture, BenchmarkPrintsEveryRow) {
    Captured_Run r = vx({"-bench", "time_wheel"});
    EXPECT_EQ(r.status, 0);
    const char* rows[] = {"=== Time Wheel Benchmarks ===", "--- OHLC Entry ---", "ohlc_init:", "ohlc_update:",
                          "ohlc_merge:", "ohlc_is_valid:", "--- Insert Operations ---", "insert (hot):", "batch 1K:",
                          "batch SIMD:", "--- Query Operations ---", "point query:", "range query 100:",
                          "--- Roll-Up Operations ---", "rollup scalar:", "rollup SIMD:", "--- Export Operations ---",
                          "export direct:", "export interp:", "--- SIMD Validation ---", "validate 10K:",
                          "=== Time Wheel Benchmarks Complete ==="};
    std::vector<std::string> lines = lines_of(r.out);
    // Rows are matched by prefix because the rest of a line holds timings that differ from run to
    // run.
    size_t at = 0;
    int judged = 0;
    for (const char* row : rows) {
        while (at < lines.size() && !starts_with(lines[at], row)) ++at;
        // Fatal, because lines[at] is read next and would lie past the end.
        ASSERT_LT(at, lines.size()) << row;
        // A target is recognised by " <" in the row. Either mark is accepted, so a slow machine
        // does not fail the test.
        bool has_target = lines[at].find(" <") != std::string::npos;
        if (has_target) {
            EXPECT_TRUE(lines[at].find("✓") != std::string::npos || lines[at].find("✗") != std::string::npos)
                << lines[at];
            ++judged;
        }
    }
    // Only the rows listed above are counted; a new row with a target has to be added there before
    // this number changes.
    EXPECT_EQ(judged, 8);
    // Unlike the timings, the valid counts are the same on every run and can be compared exactly.
    EXPECT_NE(r.out.find("(valid count: 3000000)"), std::string::npos);
    EXPECT_NE(r.out.find("(valid count: 10000)"), std::string::npos);
}
