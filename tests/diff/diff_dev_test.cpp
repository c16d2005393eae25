// The diff developer components: the texts they generate, their printed
// output and the fuzz seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "diff_dev.h"

namespace {

// Stdout is redirected for the whole process until GetCapturedStdout ends the capture, and
// GoogleTest allows one capture at a time, so a component run through here must not start its own.
std::string captured(void (*component)()) {
    testing::internal::CaptureStdout();
    component();
    return testing::internal::GetCapturedStdout();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(DiffDev, GeneratedBenchmarkTextHasTheStatedShape) {
    Diff_Parse_Result r = diff_parse_unified(diff_test_generate(100, 10));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.doc.hunks.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        const Diff_Hunk& h = r.doc.hunks[k];
        // The start moves by the old count plus 10: 7 + 10 = 17, so hunk 0 starts at 1 and hunk 9
        // at 154.
        EXPECT_EQ(h.old_start, 1 + 17 * static_cast<int64_t>(k));
        EXPECT_EQ(h.old_count, 7);
        EXPECT_EQ(h.new_count, 6);
        // Each hunk has 3 context, 4 deleted and 3 added lines: 3 + 4 gives the old count 7, 3 + 3
        // the new count 6, and all three the 10 lines here. Fatal, because lines[0] is read next.
        ASSERT_EQ(h.lines.size(), 10);
        EXPECT_EQ(h.lines[0].content, "context_line_" + std::to_string(k) + "_0_content_here_for_realistic_length");
    }
    // Ten hunks with 3 added and 4 deleted lines each.
    EXPECT_EQ(r.doc.additions, 30);
    EXPECT_EQ(r.doc.deletions, 40);
    diff_document_destroy(&r.doc);

    // Fewer than three lines per hunk: deleted lines only.
    Diff_Parse_Result small = diff_parse_unified(diff_test_generate(4, 2));
    ASSERT_TRUE(small.ok);
    ASSERT_EQ(small.doc.hunks.size(), 2u);
    // Four lines over two hunks leave two per hunk. The start again moves by the old count plus
    // 10, so the second hunk is at 1 + 12 = 13, and its new count is 0 because nothing is kept or
    // added.
    EXPECT_EQ(small.doc.hunks[1].header, "@@ -13,2 +13,0 @@");
    EXPECT_EQ(small.doc.deletions, 4);
    EXPECT_EQ(small.doc.additions, 0);
    diff_document_destroy(&small.doc);

    // With no hunks only the two file header lines remain, whatever line count is asked for.
    EXPECT_EQ(diff_test_generate(10, 0), "--- a/benchmark.txt\n+++ b/benchmark.txt\n");
}

TEST(DiffDev, RandomTextsRepeatForASeedAndValidOnesParse) {
    diff_dev_random_reset(99);
    std::string a = generate_random_valid_diff() + generate_random_garbage() + generate_diff_with_special_chars();
    // The generators share one random state, so it has to be reset before the second round;
    // otherwise that round would carry on where the first stopped.
    diff_dev_random_reset(99);
    std::string b = generate_random_valid_diff() + generate_random_garbage() + generate_diff_with_special_chars();
    EXPECT_EQ(a, b);
    // The loop goes on from the state left by seed 99, so a failure comes back on the next run
    // with the same text.
    for (int i = 0; i < 200; ++i) {
        std::string text = generate_random_valid_diff();
        Diff_Parse_Result r = diff_parse_unified(text);
        EXPECT_TRUE(r.ok) << text;
        diff_document_destroy(&r.doc);
        std::string special = generate_diff_with_special_chars();
        Diff_Parse_Result s = diff_parse_unified(special);
        EXPECT_TRUE(s.ok) << special;
        EXPECT_EQ(s.doc.total_lines, 3);
        diff_document_destroy(&s.doc);
    }
}

TEST(DiffDev, FuzzSeedForms) {
    struct Case {
        // Null stands for a variable that is not set.
        const char* value;
        // 12345 is the default and answers everything that is not a whole valid number. Prefixes
        // choose the base: 0x1F is 16 + 15 = 31, 0b101 is 4 + 1 = 5, 0o17 is 8 + 7 = 15. One
        // underscore may stand between digits, but not first, last or doubled. UINT64_MAX is still
        // accepted, while one more gives the default instead of wrapping to 0.
        uint64_t seed;
    } cases[] = {{nullptr, 12345}, {"", 12345},        {"abc", 12345},   {"42", 42},
                 {"+42", 42},      {"0x1F", 31},       {"0b101", 5},     {"0o17", 15},
                 {"1_000", 1000},  {"1__0", 12345},    {"_1", 12345},    {"1_", 12345},
                 {"12x", 12345},   {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 12345}};
    for (const Case& c : cases) EXPECT_EQ(diff_fuzz_seed(c.value), c.seed) << (c.value ? c.value : "(unset)");
    // A random seed has no fixed value to compare with, so the test only asks that it is not the
    // default.
    EXPECT_NE(diff_fuzz_seed("random"), 12345u);
}

TEST(DiffDev, UsageExamplesPrintTheDocuments) {
    std::string out = captured(diff_usage);
    // Each part is searched for on its own, so line breaks inside a part are checked but not the
    // order of the parts. In the multi-hunk part a range ends at start + count - 1, and the second
    // hunk's new side starts at 21, not 20, because the first hunk added one line.
    const char* expected[] = {
        "=== Diff Parser Usage Examples ===\n\n--- Example 1: Basic Diff Parsing ---\n",
        "Old file: a/hello.txt\nNew file: b/hello.txt\nHunks: 1\nStatistics: +1/-0 lines\n\n",
        "Hunk 0: @@ -1,3 +1,4 @@\n  [1|1]  Hello\n  [ |2] +World\n  [2|3]  This is a test\n  [3|4]  Goodbye\n\n",
        "Parsed git diff: Diff: a/src/main.c -> b/src/main.c, 1 hunks, 3 lines (+1/-0)\n  Old hash: abc1234\n"
        "  New hash: def5678\n\n",
        "Parse failed (expected):\n  Line 1, Col 1: syntax error\n\n",
        "Multi-hunk diff: 2 hunks\n  Hunk 0: lines 1-3 (old) -> 1-4 (new)\n  Hunk 1: lines 20-22 (old) -> 21-24 (new)\n\n",
        "=== Diff Document ===\nOld: a/debug.txt\nNew: b/debug.txt\nHunks: 1\nTotal lines: 3 (+1/-0)\n\n--- Hunk 0 ---\n"
        "@@ -1,2 +1,3 @@\n line1\n+inserted\n line2\n",
        "\n=== Diff Usage Examples Complete ===\n",
    };
    for (const char* part : expected) EXPECT_TRUE(contains(out, part)) << "missing:\n" << part << "\nin:\n" << out;
}

TEST(DiffDev, SummaryAndDebugPrintOfAFailedDocument) {
    // A failed parse still returns a document that can be printed and must be destroyed; its
    // missing file names show as (unknown) and its counts as 0.
    Diff_Parse_Result r = diff_parse_unified("garbage\n");
    EXPECT_EQ(diff_document_summary(r.doc), "Diff: (unknown) -> (unknown), 0 hunks, 0 lines (+0/-0)");
    // Captured by hand because captured() takes only functions without parameters.
    testing::internal::CaptureStdout();
    diff_document_debug_print(r.doc);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "\n--- Errors ---\n1:1: syntax error\n")) << out;
    diff_document_destroy(&r.doc);
    // No named line type is meant by 9; the marker function must answer such a value with a
    // printable string.
    EXPECT_STREQ(diff_line_marker(static_cast<Diff_Line_Type>(9)), "?");
}

// A bounded fuzz run under the sanitizers: the same output twice for the
// default seed, and every step reached.
TEST(DiffDev, FuzzRunRepeatsForTheDefaultSeed) {
    // A FUZZ_SEED from the caller's environment would replace the default seed and break the text
    // expected below.
    unsetenv("FUZZ_SEED");
    std::string first = captured(diff_fuzz);
    std::string second = captured(diff_fuzz);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(contains(first, "Using seed: 12345 (set FUZZ_SEED=random for random seed)\n\n"));
    EXPECT_TRUE(contains(first, "  Generated 1000 random valid diffs: 1000 parsed OK (100.0%)\n")) << first;
    EXPECT_TRUE(contains(first, "  Tested 15 boundary cases: 15 handled without crash\n"));
    EXPECT_TRUE(contains(first, "  Tested 4 unicode cases: 4 parsed OK\n"));
    EXPECT_TRUE(contains(first, "\n=== Diff Fuzz Tests Complete ===\n"));
    setenv("FUZZ_SEED", "0x10", 1);
    std::string other = captured(diff_fuzz);
    // The environment belongs to the whole process, so the variable is removed before later tests
    // can see it.
    unsetenv("FUZZ_SEED");
    // 0x10 is 16; the blank after it keeps a longer number such as 160 from matching.
    EXPECT_TRUE(contains(other, "Using seed: 16 "));
}

TEST(DiffDev, BenchmarkRunsEveryStep) {
    std::string out = captured(diff_bench);
    // Each part stops before the first measured figure, so the test does not depend on speed.
    for (const char* part : {"=== Diff Parser Benchmarks ===\n\n", "  Parse 100 lines x1000: ",
                             "  Parse 100K lines x3: ", "  Input size: ", "  Iterate all lines x10000: ",
                             "  Overhead ratio: ", "\n=== Diff Benchmarks Complete ===\n"})
        EXPECT_TRUE(contains(out, part)) << part;
}

}  // namespace
