// The diff and trace components, run through vx as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dev_components.h"
#include "devtools_test_support.h"

namespace {

Captured_Run vx(std::vector<std::string> args) {
    args.insert(args.begin(), build_bin_dir() + "/vx");
    return run_program(args);
}

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
// The size test must come first: the subtraction is unsigned and would wrap when s is shorter than
// p.
bool ends_with(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

TEST(VxDiffVxt, TestModeRunsTheTraceTests) {
    // With no name the same body is wrapped in the title lines. The exact comparison holds only
    // while vxt is the sole row of the test table that prints.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-test"}, {"-test", "vxt"}}) {
        Captured_Run r = vx(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string body = "Running vxt tests...\nvxt tests complete. Errors: 0\n";
        if (args.size() == 1) body = "--- Running all tests ---\n" + body + "--- All tests complete ---\n";
        EXPECT_EQ(r.out, body);
    }
    // A temporary folder that cannot hold the files: the checks fail, their
    // lines are logged, and the status says so.
    const char* saved = std::getenv("TMPDIR");
    // The value is copied before setenv, because a pointer from getenv may not survive a change to
    // the environment.
    std::string keep = saved ? saved : "";
    // The child inherits the environment of this process, so the variable is changed here and put
    // back right after the run, before any check, to leave later tests unaffected. A variable that
    // was unset is removed again and not left empty.
    setenv("TMPDIR", "/nonexistent/deeper", 1);
    Captured_Run r = vx({"-test", "vxt"});
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(starts_with(r.out, "Running vxt tests...\nvxt tests complete. Errors: ")) << r.out;
    EXPECT_EQ(r.out.find("Errors: 0"), std::string::npos);
    EXPECT_NE(r.err.find("Failed to create writer"), std::string::npos) << r.err;
}

TEST(VxDiffVxt, DiffComponentsRunByName) {
    struct Case {
        std::vector<std::string> args;
        const char* first;
        const char* last;
    } cases[] = {
        {{"--windowed", "-usage", "diff"}, "=== Diff Parser Usage Examples ===\n\n", "\n=== Diff Usage Examples Complete ===\n"},
        {{"-fuzz", "diff"}, "=== Diff Parser Fuzz Tests ===\n\nUsing seed: 12345 ", "\n=== Diff Fuzz Tests Complete ===\n"},
    };
    // "abc" is not a number, and the fuzz row is still expected to report seed 12345, so an
    // unreadable seed must fall back to that value.
    setenv("FUZZ_SEED", "abc", 1);
    for (const Case& c : cases) {
        Captured_Run r = vx(c.args);
        EXPECT_EQ(r.status, 0) << c.args[1];
        EXPECT_TRUE(starts_with(r.out, c.first)) << r.out;
        EXPECT_TRUE(ends_with(r.out, c.last)) << r.out;
    }
    unsetenv("FUZZ_SEED");
}

TEST(VxDiffVxt, RowsAreListedUnderTheirNames) {
    for (Dev_Mode mode : {Dev_Mode::Bench, Dev_Mode::Usage, Dev_Mode::Fuzz}) {
        bool found = false;
        // Making a std::string compares the text; == on two char pointers would compare addresses.
        for (const Dev_Component& c : dev_component_table(mode)) found |= std::string(c.name) == "diff";
        EXPECT_TRUE(found);
    }
    // The assertion stops the test before row 0 of an empty table is read.
    ASSERT_FALSE(dev_component_table(Dev_Mode::Test).empty());
    EXPECT_STREQ(dev_component_table(Dev_Mode::Test)[0].name, "vxt");
}

}  // namespace
