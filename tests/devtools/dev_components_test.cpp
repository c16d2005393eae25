/*
 * Checks the component runner inside the test process and the mode pre-scan of vx from outside.
 * The runner tests go through run, which clears the shared call log and failure record, captures
 * standard output and returns it with the status, so that one run cannot colour the next. The vx
 * tests start the built program and compare its output with the component tables linked into the
 * test itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dev_components.h"
#include "devtools_test_support.h"

namespace {

// Rows append their names here, so a test can check which rows ran, and in what order, apart from
// what was printed.
std::string g_calls;
void proc_alpha() { g_calls += "alpha;"; std::printf("alpha ran\n"); }
void proc_beta() { g_calls += "beta;"; std::printf("beta ran\n"); }
void proc_failing() {
    g_calls += "failing;";
    // A row returns nothing, so a failure travels through this record, which the runner turns into
    // status 1.
    dev_component_record_failure();
}

const Dev_Component k_rows[] = {{"alpha", proc_alpha}, {"failing", proc_failing}, {"beta", proc_beta}};
const Dev_Component k_good_rows[] = {{"alpha", proc_alpha}, {"beta", proc_beta}};

struct Runner_Result {
    int status;
    std::string out;
};

Runner_Result run(const char* title, const char* name, std::span<const Dev_Component> table) {
    g_calls.clear();
    dev_component_clear_failure();
    Runner_Result r{};
    // The status leaves through the captured reference, since capture_stdout hands back only the
    // text.
    r.out = capture_stdout([&] { r.status = run_dev_components(title, name, table); });
    return r;
}

// The line the runner prints for an unknown name, built from a table.
std::string available_line(std::span<const Dev_Component> table) {
    std::string s = "Available components:";
    // For k_good_rows this gives "Available components: alpha, beta"; an empty table leaves
    // nothing after the colon, not even a space.
    for (size_t i = 0; i < table.size(); ++i) s += std::string(i ? ", " : " ") + table[i].name;
    return s + "\n";
}

}  // namespace

TEST(DevComponentRunner, NamedRowRunsAloneWithExactNameMatch) {
    Runner_Result r = run("benchmarks", "beta", k_good_rows);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(g_calls, "beta;");
    EXPECT_EQ(r.out, "beta ran\n");

    // Names match by case and length only exactly.
    for (const char* name : {"Beta", "bet", "beta ", "betaa"}) {
        // "bet" and "betaa" catch a prefix comparison in either direction. The log must stay
        // empty, as an unknown name runs no row.
        r = run("benchmarks", name, k_good_rows);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(g_calls, "") << name;
        EXPECT_EQ(r.out, std::string("Unknown component: ") + name + "\n" + available_line(k_good_rows)) << name;
    }
}

TEST(DevComponentRunner, EmptyNameRunsEveryRowInOrderBetweenTheTitleLines) {
    Runner_Result r = run("usage examples", "", k_good_rows);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(g_calls, "alpha;beta;");
    EXPECT_EQ(r.out, "--- Running all usage examples ---\nalpha ran\nbeta ran\n--- All usage examples complete ---\n");
}

TEST(DevComponentRunner, RecordedFailureGivesStatusOneAfterEveryRowRan) {
    Runner_Result r = run("fuzz tests", "", k_rows);
    EXPECT_EQ(r.status, 1);
    // beta stands after failing in the table, so its entry here shows that a recorded failure does
    // not stop the rows that follow.
    EXPECT_EQ(g_calls, "alpha;failing;beta;");
    EXPECT_NE(r.out.find("--- All fuzz tests complete ---\n"), std::string::npos);

    r = run("fuzz tests", "failing", k_rows);
    EXPECT_EQ(r.status, 1);
    r = run("fuzz tests", "alpha", k_rows);
    EXPECT_EQ(r.status, 0);
}

TEST(DevComponentRunner, EmptyTableListsNoNames) {
    Runner_Result r = run("tests", "vxt", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unknown component: vxt\nAvailable components:\n");
    r = run("tests", "", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "--- Running all tests ---\n--- All tests complete ---\n");
}

// The program's pre-scan: the first early-mode word decides, and the word
// after a mode word is the component name whatever it looks like.
TEST(VxDeveloperModes, PrescanPicksTheFirstModeWordAndItsName) {
    const std::string vx = build_bin_dir() + "/vx";
    struct Case {
        std::vector<std::string> args;
        Dev_Mode mode;
        std::string name;
    };
    // The names are unknown on purpose: vx then exits with 1 and lists the table of the mode it
    // picked. In the third case -usage comes first, so "-bench" is read as its component name and
    // not as a second mode.
    const Case cases[] = {
        {{"-fuzz", "nope"}, Dev_Mode::Fuzz, "nope"},
        {{"-bench", "--windowed"}, Dev_Mode::Bench, "--windowed"},
        {{"--windowed", "-usage", "-bench"}, Dev_Mode::Usage, "-bench"},
        {{"-ui-scale", "2", "-test", "no_such_test"}, Dev_Mode::Test, "no_such_test"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{vx};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Captured_Run r = run_program(argv);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "Unknown component: " + c.name + "\n" + available_line(dev_component_table(c.mode)))
            << c.args[0];
    }
}

TEST(VxDeveloperModes, AnEarlierHelpWordDecidesBeforeALaterMode) {
    const std::string vx = build_bin_dir() + "/vx";
    Captured_Run r = run_program({vx, "--windowed", "-h", "-bench", "x"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the very start of the output, so this is a prefix
    // check.
    EXPECT_EQ(r.out.rfind("Halcyra - ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Unknown component"), std::string::npos);
}
