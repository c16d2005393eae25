// `vx -fuzz diff`: generated valid, garbage, boundary, special-character and
// Unicode inputs through the parser. The run repeats exactly for a seed.
#include <cstdio>
#include <cstdlib>

#include "diff_dev.h"

namespace {

// Parses, destroys, and says whether the parse was ok without errors.
bool parse_ok(std::string_view text) {
    Diff_Parse_Result r = diff_parse_unified(text);
    // Read before the document is destroyed. A parse that returns ok but recorded errors counts as
    // failed.
    bool ok = r.ok && !r.doc.has_errors;
    diff_document_destroy(&r.doc);
    return ok;
}

}  // namespace

void diff_fuzz() {
    std::printf("=== Diff Parser Fuzz Tests ===\n\n");
    // An unset variable arrives as nullptr and gives the fixed default, so plain runs repeat the
    // same inputs. Printing the resolved number lets a "random" run be repeated by setting
    // FUZZ_SEED to it.
    uint64_t seed = diff_fuzz_seed(std::getenv("FUZZ_SEED"));
    std::printf("Using seed: %llu (set FUZZ_SEED=random for random seed)\n\n", static_cast<unsigned long long>(seed));
    // Must precede the first generated text. The sections draw from one sequence, so adding,
    // removing or reordering draws in one section changes the inputs of those after it.
    diff_dev_random_reset(seed);

    std::printf("--- Fuzz 1: Random Valid-ish Diffs ---\n");
    int ok = 0;
    for (int i = 0; i < 1000; ++i) ok += parse_ok(generate_random_valid_diff()) ? 1 : 0;
    std::printf("  Generated %d random valid diffs: %d parsed OK (%.1f%%)\n", 1000, ok, ok / 1000.0 * 100.0);

    std::printf("--- Fuzz 2: Malformed Input (should not crash) ---\n");
    int invalid = 0;
    // Counts the other way round from Fuzz 1: here a refused parse adds one.
    for (int i = 0; i < 1000; ++i) invalid += parse_ok(generate_random_garbage()) ? 0 : 1;
    std::printf("  Tested %d garbage inputs: %d detected as invalid (%.1f%%)\n", 1000, invalid,
                invalid / 1000.0 * 100.0);
    // Getting this far is the check, since a crash would have ended the process; the percentage
    // above does not decide it.
    std::printf("  [PASS] No crashes on malformed input\n");

    std::printf("--- Fuzz 3: Boundary Conditions ---\n");
    // Long bodies without any file or hunk header: 10000 lines of 6 bytes, 60000 bytes each.
    std::string plus_lines, minus_lines, context_lines;
    for (int i = 0; i < 10000; ++i) {
        plus_lines += "+line\n";
        minus_lines += "-line\n";
        context_lines += " line\n";
    }
    // Headers cut off at successive points, hunks with zero counts, and hunks that announce lines
    // but end at once. The size 15 is repeated in the message below, so both change together.
    const std::string boundary[15] = {
        "",
        "\n",
        "---",
        "--- a/f\n",
        "--- a/f\n+++",
        "--- a/f\n+++ b/f\n",
        "@@ -1 +1 @@",
        "@@",
        "@@ -1,0 +1,0 @@\n",
        "@@ -0,0 +0,0 @@\n",
        "@@ -99999,99999 +99999,99999 @@\n",
        "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n",
        plus_lines,
        minus_lines,
        context_lines,
    };
    for (const std::string& text : boundary) parse_ok(text);
    std::printf("  Tested %d boundary cases: %d handled without crash\n", 15, 15);
    std::printf("  [PASS] All boundary conditions handled\n");

    std::printf("--- Fuzz 4: Special Characters ---\n");
    for (int i = 0; i < 500; ++i) parse_ok(generate_diff_with_special_chars());
    std::printf("  Tested %d diffs with special chars: %d handled\n", 500, 500);
    std::printf("  [PASS] Special characters handled\n");

    std::printf("--- Fuzz 5: Unicode Content ---\n");
    // The four share one header announcing one line per side. The tab line is context and counts
    // for both sides; the other three are additions and count for the new side.
    const char* unicode[4] = {"+Hello \u4e16\u754c\n", "+\u0421\u043f\u0430\u0441\u0438\u0431\u043e\n",
                              "+\U0001F600\U0001F601\U0001F602\n", " \t\t\t\n"};
    int unicode_ok = 0;
    for (const char* line : unicode)
        unicode_ok += parse_ok(std::string("--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n") + line) ? 1 : 0;
    std::printf("  Tested %d unicode cases: %d parsed OK\n", 4, unicode_ok);

    std::printf("--- Fuzz 6: Memory Stress Test ---\n");
    // 100 rounds of 10 make the 1000 printed below.
    for (int round = 0; round < 100; ++round)
        for (int i = 0; i < 10; ++i) parse_ok(generate_random_valid_diff());
    std::printf("  Created/destroyed %d documents without crash\n", 1000);
    std::printf("  [PASS] Memory stress test passed\n");

    std::printf("\n=== Diff Fuzz Tests Complete ===\n");
    std::fflush(stdout);
}
