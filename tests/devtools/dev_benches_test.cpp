// The benchmark rows of vx run alone by name: each prints its own report,
// none of the whole-table lines, and ends with status 0 on a machine whose
// /proc is readable.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "devtools_test_support.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line with every run of digits and points shown as one "#".
std::string shape(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        if (std::isdigit(static_cast<unsigned char>(line[i]))) {
            while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.')) i++;
            out += '#';
        } else {
            out += line[i++];
        }
    }
    return out;
}

Captured_Run bench(const char* name) { return run_program({build_bin_dir() + "/vx", "-bench", name}); }

TEST(VxBenchRows, ProcessBenchmarksPassAndPrintTheirCounts) {
    struct Case {
        const char* name;
        const char* first;
        const char* counts;  // the figures line, numbers shown as #
        const char* last;
    };
    const Case cases[] = {
        {"process_info", "=== process_info benchmark ===", "target_pid=# success=#/# total=# ms",
         "[PASS] process_info reached 500 consecutive reads"},
        {"process_info_arrow", "=== process_info_arrow benchmark ===", "success=#/# total=# ms",
         "[PASS] process_info_arrow reached 500 consecutive refreshes"},
    };
    for (const Case& c : cases) {
        Captured_Run r = bench(c.name);
        EXPECT_EQ(r.status, 0) << c.name;
        std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 3u) << r.out;
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(shape(lines[1]), c.counts);
        EXPECT_NE(lines[1].find("success=500/500 "), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], c.last);
    }
}

// Sections in order, each size once in its order, right-aligned in five
// columns, the pipeline lines marked against their limit, then the targets.
TEST(VxBenchRows, GeometryStorePrintsItsSectionsInOrder) {
    Captured_Run r = bench("geometry_store");
    EXPECT_EQ(r.status, 0);
    // Each expected line: its fixed start, then the shape of the rest.
    struct Line {
        std::string head;
        std::string rest;
    };
    std::vector<Line> want = {{"=== Geometry Store Benchmarks ===", ""}, {"", ""}, {"--- Declaration Phase ---", ""}};
    auto sizes = [&](std::vector<int> ns, const char* rest) {
        for (int n : ns) {
            char head[32];
            std::snprintf(head, sizeof head, "  %5d widgets: ", n);
            want.push_back({head, rest});
        }
        want.push_back({"", ""});
    };
    sizes({100, 1000, 10000}, "# us/frame (# ns/widget)");
    want.push_back({"--- Prefix-Sum Computation ---", ""});
    sizes({100, 1000, 10000}, "# us (# ns/widget)");
    want.push_back({"--- Validation + Assign ---", ""});
    sizes({100, 1000, 5000}, "# us/frame");
    want.push_back({"--- Full Pipeline (declare + compute + validate) ---", ""});
    sizes({100, 500, 1000, 2000}, "# us/frame (# ns/widget) ");
    for (const char* t : {"Performance targets:", "  - Declaration: <100 ns/widget", "  - Prefix-sum: <50 ns/widget",
                          "  - Full pipeline (1000 widgets): <500 us"})
        want.push_back({t, ""});

    std::vector<std::string> got = lines_of(r.out);
    ASSERT_EQ(got.size(), want.size()) << r.out;
    for (size_t i = 0; i < want.size(); i++) {
        const std::string& line = got[i];
        ASSERT_EQ(line.substr(0, want[i].head.size()), want[i].head) << "line " << i;
        std::string rest = shape(line.substr(want[i].head.size()));
        if (want[i].rest.empty() || want[i].rest.back() != ' ') {
            EXPECT_EQ(rest, want[i].rest) << "line " << i << ": " << line;
            continue;
        }
        // A full-pipeline frame at or above 500 microseconds is marked "!",
        // one below it with a check mark.
        ASSERT_EQ(rest.substr(0, want[i].rest.size()), want[i].rest) << line;
        double us = std::stod(line.substr(want[i].head.size()));
        EXPECT_EQ(rest.substr(want[i].rest.size()), us < 500.0 ? "\u2713" : "!") << line;
    }
}

}  // namespace
