// The trace tests of `vx -test vxt`, run as a whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "log.h"
#include "vxt_test.h"

namespace {

struct Env_Guard {
    std::string saved[3];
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
    std::string dir = mkdtemp(pattern.data());
    unsetenv("TMPDIR");
    setenv("TEMP", dir.c_str(), 1);
    setenv("TMP", "/nonexistent", 1);
    EXPECT_EQ(vxt_test_temp_folder(), dir);
    std::string logged;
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
    for (const Case& c : cases) {
        const char* values[3] = {c.tmpdir, c.temp, c.tmp};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(env.names[i], values[i], 1);
            else unsetenv(env.names[i]);
        }
        EXPECT_EQ(vxt_test_temp_folder(), c.expect);
    }
}

// The component ends the process with status 1 when a check fails: here
// every file lands in a folder that cannot be made.
TEST(VxtDevTests, FailedChecksEndTheProcessWithStatusOne) {
    Env_Guard env;
    setenv("TMPDIR", "/nonexistent/deeper", 1);
    EXPECT_EXIT(vxt_tests(), testing::ExitedWithCode(1), "");
}

}  // namespace
