// `vx -bench diff`: parse timings of generated diffs, a pass over every line
// of a document, and what a document's texts add up to.
#include <cstdio>
#include <ctime>

#include "diff_dev.h"

namespace {

int64_t now_ns() {
    struct timespec ts {};
    // The monotonic clock ignores changes to the wall clock, so the difference of two readings is
    // an elapsed time; one reading alone means nothing.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Parses and destroys the text n times; the elapsed nanoseconds.
int64_t time_parses(const std::string& text, int n) {
    int64_t t0 = now_ns();
    for (int i = 0; i < n; ++i) {
        Diff_Parse_Result r = diff_parse_unified(text);
        // Destroying inside the timed loop puts the cost of freeing into the figures and keeps one
        // document alive at a time.
        diff_document_destroy(&r.doc);
    }
    return now_ns() - t0;
}

}  // namespace

void diff_bench() {
    std::printf("=== Diff Parser Benchmarks ===\n\n");

    std::printf("--- Benchmark 1: Small Diff (100 lines) ---\n");
    std::string small = diff_test_generate(100, 10);
    int64_t ns = time_parses(small, 1000);
    // Total nanoseconds over 1000 runs, then over 1000 ns per microsecond: a total of 5000000 ns
    // prints 5.00 us/iter.
    std::printf("  Parse 100 lines x%d: %.2f us/iter\n", 1000, static_cast<double>(ns) / 1000.0 / 1000.0);

    std::printf("--- Benchmark 2: Medium Diff (1000 lines) ---\n");
    std::string medium = diff_test_generate(1000, 50);
    ns = time_parses(medium, 100);
    std::printf("  Parse 1000 lines x%d: %.2f ms/iter\n", 100, static_cast<double>(ns) / 100.0 / 1e6);

    std::printf("--- Benchmark 3: Large Diff (10000 lines) ---\n");
    // This text must stay around after its own timing, because Benchmarks 4 and 5 parse it again.
    std::string large = diff_test_generate(10000, 200);
    ns = time_parses(large, 10);
    double per = static_cast<double>(ns) / 10.0 / 1e6;
    std::printf("  Parse 10000 lines x%d: %.2f ms/iter (total: %.2f ms)\n", 10, per, static_cast<double>(ns) / 1e6);
    // The verdict is printed and changes nothing else; a figure of exactly 50.0 gets the warning.
    std::printf(per < 50.0 ? "  [PASS] Under 50ms target\n" : "  [WARN] Over 50ms target\n");

    std::printf("--- Benchmark 3.5: Very Large Diff (100000 lines) ---\n");
    std::string huge = diff_test_generate(100000, 500);
    ns = time_parses(huge, 3);
    per = static_cast<double>(ns) / 3.0 / 1e6;
    std::printf("  Parse 100K lines x%d: %.2f ms/iter (total: %.2f ms)\n", 3, per, static_cast<double>(ns) / 1e6);
    std::printf("  Input size: %.2f MB\n", static_cast<double>(huge.size()) / 1e6);
    std::printf(per < 500.0 ? "  [PASS] Under 500ms target\n" : "  [WARN] Over 500ms target\n");

    std::printf("--- Benchmark 4: Document Operations ---\n");
    Diff_Parse_Result r = diff_parse_unified(large);
    // Read after the parse, so the figure covers the walk over the lines alone.
    int64_t t0 = now_ns();
    // One volatile write per pass keeps the compiler from dropping loops whose sum is not used
    // otherwise.
    volatile int64_t sink = 0;
    for (int pass = 0; pass < 10000; ++pass) {
        int64_t visited = 0;
        for (const Diff_Hunk& h : r.doc.hunks)
            for (const Diff_Line& l : h.lines) visited += l.new_line_num;
        sink = sink + visited;
    }
    ns = now_ns() - t0;
    diff_document_destroy(&r.doc);
    std::printf("  Iterate all lines x%d: %.2f us/iter\n", 10000, static_cast<double>(ns) / 1e4 / 1000.0);

    std::printf("--- Benchmark 5: Memory Usage ---\n");
    Diff_Parse_Result m = diff_parse_unified(large);
    // Adds up string lengths alone: hunk and line structures and spare capacity are not counted,
    // so the ratio below compares text with text.
    int64_t bytes = static_cast<int64_t>(m.doc.old_file.size() + m.doc.new_file.size());
    for (const Diff_Hunk& h : m.doc.hunks) {
        bytes += static_cast<int64_t>(h.header.size() + h.func_context.size());
        for (const Diff_Line& l : h.lines) bytes += static_cast<int64_t>(l.content.size());
    }
    diff_document_destroy(&m.doc);
    // Integer division drops the remainder, so 2047 bytes print as 1 KB.
    std::printf("  Document string bytes: %lld KB\n", static_cast<long long>(bytes / 1024));
    std::printf("  Input size: %lld KB\n", static_cast<long long>(large.size() / 1024));
    std::printf("  Overhead ratio: %.2fx\n", static_cast<double>(bytes) / static_cast<double>(large.size()));

    std::printf("\n=== Diff Benchmarks Complete ===\n");
    std::fflush(stdout);
}
