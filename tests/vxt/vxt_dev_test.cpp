// The trace tests of `vx -test vxt`, run as a whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "log.h"
#include "vxt_test.h"
#include "vxt_test_check.h"

namespace {

// Saves TMPDIR, TEMP and TMP when built and puts them back when destroyed, so a test may change
// them freely and the next test still sees the original environment, even after an early return.
struct Env_Guard {
    std::string saved[3];
    // Keeps a variable that was unset apart from one that was set to an empty text; saved is empty
    // in both cases.
    bool had[3] = {};
    const char* names[3] = {"TMPDIR", "TEMP", "TMP"};
    Env_Guard() {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(names[i])) had[i] = true, saved[i] = v;
    }
    ~Env_Guard() {
        for (int i = 0; i < 3; ++i) {
            if (had[i]) setenv(names[i], saved[i].c_str(), 1);
            else unsetenv(names[i]);
        }
    }
};

// Counts the names in a folder, hidden ones included, without "." and "..". A folder that cannot
// be opened also gives 0.
int entries(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

TEST(VxtDevTests, AllChecksPassAndLeaveNothingBehind) {
    Env_Guard env;
    std::string pattern = "/tmp/vxt_dev_test.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the writable buffer of a named
    // string and not a literal.
    std::string dir = mkdtemp(pattern.data());
    // With TMPDIR gone, TEMP is next in line. TMP names a folder that does not exist, so a wrong
    // choice would show in the comparison below.
    unsetenv("TMPDIR");
    setenv("TEMP", dir.c_str(), 1);
    setenv("TMP", "/nonexistent", 1);
    EXPECT_EQ(vxt_test_temp_folder(), dir);
    std::string logged;
    // The lambda captures nothing, so the target string reaches it through the user pointer. The
    // sink must be taken off again before logged goes out of scope.
    log_set_sink([](Log_Level, std::string_view line, void* user) { *static_cast<std::string*>(user) += line; },
                 &logged);
    testing::internal::CaptureStdout();
    int64_t errors = vxt_tests_run();
    std::string out = testing::internal::GetCapturedStdout();
    log_set_sink(nullptr, nullptr);
    EXPECT_EQ(errors, 0) << logged;
    EXPECT_EQ(out, "Running vxt tests...\nvxt tests complete. Errors: 0\n");
    EXPECT_EQ(entries(dir), 0);
    rmdir(dir.c_str());
}

TEST(VxtDevTests, TemporaryFolderChoice) {
    Env_Guard env;
    struct Case {
        const char *tmpdir, *temp, *tmp, *expect;
    } cases[] = {{"/a", "/b", "/c", "/a"},
                 {"", "/b", "/c", "/b"},
                 {nullptr, nullptr, "/c", "/c"},
                 {nullptr, "", "", "/tmp"}};
    // An empty value counts as unset: with TMPDIR "" and TEMP "/b" the choice is "/b". When no
    // variable has text, it falls back to "/tmp".
    for (const Case& c : cases) {
        const char* values[3] = {c.tmpdir, c.temp, c.tmp};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(env.names[i], values[i], 1);
            else unsetenv(env.names[i]);
        }
        EXPECT_EQ(vxt_test_temp_folder(), c.expect);
    }
}

// What a failed check logs, for each kind of check; a passing check logs
// nothing and counts nothing.
TEST(VxtDevTests, FailedChecksLogOneLineEach) {
    std::string logged;
    log_set_sink([](Log_Level level, std::string_view line, void* user) {
        if (level == Log_Level::Error) *static_cast<std::string*>(user) += std::string(line) + "\n";
    }, &logged);
    // Five checks below fail and two pass, so the context must end with 5 errors.
    VXT_Test_Context t;
    vxt_check_eq(&t, int64_t(3), int64_t(4), "len(reader.events)", VXT_HERE);
    vxt_check_eq(&t, VXT_Event_Type::Trace_Exit, VXT_Event_Type::Trace_Enter, "reader.events[0].event_type", VXT_HERE);
    vxt_check_eq(&t, std::string("mian"), std::string("main"), "reader.strings[0]", VXT_HERE);
    vxt_check(&t, false, "r_ok", VXT_HERE);
    vxt_check_msg(&t, false, "Complete flag should be set", VXT_HERE);
    vxt_check_eq(&t, 7u, 7u, "same", VXT_HERE);
    vxt_check(&t, true, "fine", VXT_HERE);
    log_set_sink(nullptr, nullptr);
    EXPECT_EQ(t.errors, 5);
    for (const char* line : {"expected len(reader.events) to be 4, got 3\n",
                             "expected reader.events[0].event_type to be Trace_Enter, got Trace_Exit\n",
                             "expected reader.strings[0] to be main, got mian\n", "expected r_ok to be true\n",
                             "Complete flag should be set\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << "\nin:\n" << logged;
    EXPECT_EQ(logged.find("same"), std::string::npos);
    // Each line names the place of its check.
    EXPECT_NE(logged.find("vxt_dev_test.cpp"), std::string::npos) << logged;
}

// The component ends the process with status 1 when a check fails: here
// every file lands in a folder that cannot be made.
TEST(VxtDevTests, FailedChecksEndTheProcessWithStatusOne) {
    Env_Guard env;
    setenv("TMPDIR", "/nonexistent/deeper", 1);
    // The call runs in a child process, so its exit does not end the test program.
    EXPECT_EXIT(vxt_tests(), testing::ExitedWithCode(1), "");
}

}  // namespace
