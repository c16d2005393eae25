// Finding and starting programs from the desktop shell, and the restart into
// the launcher: the lookup order, what a started child inherits (nothing but
// its standard output and error), double-clicks, and a restart that must not
// end the shell when there is no launcher to follow it.
#include "desktop.h"
#include "desktop_test_support.h"
#include "dist.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace desktop_test;

namespace {

// Without VX_BUILD_DIR the folder is ".", so the stub program copied below is then looked up
// relative to the working folder.
const char* build_dir() {
    const char* dir = std::getenv("VX_BUILD_DIR");
    return dir ? dir : ".";
}

// A program that records its arguments, standard input and descriptors, and
// writes one line to each of its standard streams.
const char* k_probe_script =
    "#!/bin/sh\n"
    "if read line; then input=data; else input=eof; fi\n"
    "echo \"stdin=$input args=$#\"\n"
    "echo \"to-stderr\" >&2\n";

// Counts newline characters, so a last line still being written does not count: "a\nb" gives 1.
// The script that appends to the marker file ends each run with one newline, which makes this the
// number of finished runs.
int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Keeps the process-wide pieces these tests change, the SIGCHLD action and the folders in
// desktop_state(), from leaking out of one test into the next.
class Desktop_Launch : public ::testing::Test {
protected:
    void SetUp() override {
        // As in the shell: children are never waited for.
        old_sigchld_ = std::signal(SIGCHLD, SIG_IGN);
    }
    // desktop_state() is one object shared by the whole process. Left set, its folders would point
    // later tests at a scratch folder that has already been removed.
    void TearDown() override {
        std::signal(SIGCHLD, old_sigchld_);
        desktop_state().exe_dir.clear();
        desktop_state().data_bin_dir.clear();
    }
    void (*old_sigchld_)(int) = nullptr;
};

// Puts the same file name into several folders and checks which copy wins. in_both exists in the
// own and the data folder, so finding it in the first proves the order, and leaving exe_dir empty
// must make the second one win.
TEST_F(Desktop_Launch, LookupOrderIsOwnFolderThenDataBinThenWorkingFolder) {
    Scratch s("lookup");
    const std::string own = s.path("own"), data = s.path("data"), cwd = s.path("cwd");
    std::filesystem::create_directories(cwd);
    write_file(own + "/in_own", "x", 0755);
    write_file(own + "/in_both", "x", 0755);
    write_file(data + "/in_both", "x", 0755);
    write_file(data + "/in_data", "x", 0755);
    write_file(cwd + "/in_cwd", "x", 0755);
    // The working folder belongs to the whole process, and later Scratch folders are made below
    // it, so it is put back at the end. The scratch paths here are absolute and stay valid after
    // the change.
    const std::string old_cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(cwd);

    // An empty `found` means the program is missing, and only then is `checked` compared. A hit in
    // the working folder comes back as the bare name, "in_cwd", not as a full path.
    struct Case {
        const char* file;
        std::string exe_dir, data_bin_dir;
        std::string found;
        std::vector<std::string> checked;
    } cases[] = {
        {"in_both", own, data, own + "/in_both", {}},
        {"in_data", own, data, data + "/in_data", {}},
        {"in_both", "", data, data + "/in_both", {}},  // no own folder known
        {"in_cwd", own, data, "in_cwd", {}},
        {"in_cwd", "", "", "in_cwd", {}},
        // Missing: only the two folder candidates are named.
        {"nowhere", own, data, "", {own + "/nowhere", data + "/nowhere"}},
        {"nowhere", "", data, "", {data + "/nowhere"}},
        {"nowhere", "", "", "", {}},
    };
    for (const Case& c : cases) {
        const Desktop_Program_Lookup got = desktop_find_program(c.file, c.exe_dir, c.data_bin_dir);
        EXPECT_EQ(got.found, c.found) << c.file << " exe_dir=" << c.exe_dir;
        if (c.found.empty()) {
            // Has to be an ASSERT: the loop below indexes got.checked up to the expected count,
            // which is only meaningful once both counts agree.
            ASSERT_EQ(got.checked_count, int(c.checked.size())) << c.file;
            for (size_t i = 0; i < c.checked.size(); ++i) EXPECT_EQ(got.checked[i], c.checked[i]);
        }
    }
    std::filesystem::current_path(old_cwd);
}

// Gives this process everything a child could wrongly inherit, starts a stub that writes down its
// own state, and then checks that report. The checks are made on the child's side because
// launch_detached only tells whether the start was made.
TEST_F(Desktop_Launch, DetachedChildGetsCleanSignalsNoDescriptorsOwnSessionAndNullInput) {
    Scratch s("detached");
    const std::string probe = s.path("probe");
    std::filesystem::copy_file(std::string(build_dir()) + "/tests/update/update_stub_child", probe);
    chmod(probe.c_str(), 0755);
    Env_Guard env;
    // Reaches the stub through the environment, the one channel left open to it, since it is
    // started without arguments.
    env.set("STUB_REPORT_DIR", s.dir.c_str());

    // What the shell's child could inherit: a blocked signal, an ignored
    // SIGPIPE and SIGCHLD (set up by the fixture) and an open descriptor.
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    // Opened without O_CLOEXEC on purpose: the descriptor would survive an exec, so it is missing
    // from the child's list only if the launch closes it.
    const int stray = open("/dev/null", O_RDONLY);

    EXPECT_TRUE(launch_detached(probe, "Probe"));

    // The process gets its own state back before the first ASSERT, so a failed wait cannot leave
    // SIGUSR2 blocked or SIGPIPE ignored for later tests.
    close(stray);
    std::signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    const std::string report_path = s.path("probe.txt");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(report_path); }));
    const std::string report = read_file(report_path);
    EXPECT_NE(report.find("args:\n"), std::string::npos) << report;
    EXPECT_NE(report.find("session_leader: yes"), std::string::npos) << report;
    EXPECT_NE(report.find("fds: 0 1 2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stdin_null: yes"), std::string::npos) << report;
    // An exec resets caught signals to their default but keeps ignored ones ignored and blocked
    // ones blocked. Both masks are therefore zero only if the launch clears them itself before the
    // exec.
    EXPECT_NE(report.find("SigIgn:\t0000000000000000"), std::string::npos) << report;
    EXPECT_NE(report.find("SigBlk:\t0000000000000000"), std::string::npos) << report;
}

// The script's `read` fails at once on end of file and so reports "eof". If the child shared the
// shell's standard input, it could take data meant for the shell or wait for it.
TEST_F(Desktop_Launch, ChildReadsEndOfFileAndWritesWhereTheShellDoes) {
    Scratch s("streams");
    const std::string script = s.path("probe.sh");
    write_file(script, k_probe_script, 0755);
    {
        // Redirected only around the start. The child holds its own copies of the descriptors, so
        // it goes on writing to these files after the guards have put the test's streams back.
        Fd_To_File out(STDOUT_FILENO, s.path("out.txt"));
        Fd_To_File err(STDERR_FILENO, s.path("err.txt"));
        EXPECT_TRUE(launch_detached(script, "Probe"));
    }
    EXPECT_TRUE(wait_until([&] { return read_file(s.path("out.txt")) == "stdin=eof args=0\n"; }))
        << read_file(s.path("out.txt"));
    EXPECT_TRUE(wait_until([&] { return read_file(s.path("err.txt")) == "to-stderr\n"; }))
        << read_file(s.path("err.txt"));
}

// The missing execute permission only shows when the child tries the exec, after launch_detached
// has already answered true. The child's message on the inherited standard error is thus the only
// trace of the failure.
TEST_F(Desktop_Launch, ExecFailureIsReportedByTheChildWhileTheStartCountsAsDone) {
    Scratch s("exec_fail");
    const std::string not_runnable = s.path("plain_file");
    write_file(not_runnable, "not a program", 0644);
    {
        Fd_To_File err(STDERR_FILENO, s.path("err.txt"));
        EXPECT_TRUE(launch_detached(not_runnable, "Plain"));
    }
    // On Linux errno 13 is EACCES, the answer to running a file without any execute bit.
    const std::string want = "Failed to exec '" + not_runnable + "': errno=13\n";
    EXPECT_TRUE(wait_until([&] { return read_file(s.path("err.txt")) == want; })) << read_file(s.path("err.txt"));
}

TEST_F(Desktop_Launch, DoubleClickedRowsStartTheirProgramEachTime) {
    Scratch s("rows");
    const std::string marker = s.path("started.txt");
    // Row 4 is "Terminal": its program file is quorin_terminal.
    write_file(s.path("own/quorin_terminal"), "#!/bin/sh\necho started >> '" + marker + "'\n", 0755);
    desktop_state().exe_dir = s.path("own");
    desktop_state().data_bin_dir = s.path("data");
    {
        Fd_To_File out(STDOUT_FILENO, s.path("out.txt"));
        Fd_To_File err(STDERR_FILENO, s.path("err.txt"));
        // The second argument is the row and the third the column. Both columns of row 4 must
        // start the program, and a start must not stop the next one from happening.
        launch_userspace_app("app_grid", 4, 0, nullptr);
        launch_userspace_app("app_grid", 4, 1, nullptr);
        launch_userspace_app("app_grid", 6, 0, nullptr);   // past the table
        launch_userspace_app("app_grid", -1, 0, nullptr);  // no row
        launch_userspace_app("app_grid", 5, 0, nullptr);   // "Top": nowhere to be found
    }
    // The script appends, so two runs leave two lines in whichever order they finish. The wait is
    // needed because nothing here is told when the children end.
    EXPECT_TRUE(wait_until([&] { return count_lines(read_file(marker)) == 2; })) << read_file(marker);
    const std::string launching = "Launching: " + s.path("own/quorin_terminal") + "\n";
    // Written by this process before launch_userspace_app returns, so no wait is needed. Exactly
    // two lines also show that rows 6, -1 and 5 announced no start.
    EXPECT_EQ(read_file(s.path("out.txt")), launching + launching);
    // Only row 5 is reported. Rows 6 and -1 name no program and must stay silent, while the data
    // folder is listed although it was never created.
    EXPECT_EQ(read_file(s.path("err.txt")), "Userspace app binary not found: quorin_top\n"
                                            "  checked: " + s.path("own/quorin_top") + "\n" +
                                            "  checked: " + s.path("data/quorin_top") + "\n");
}

// Status 0 means a launcher was started and the shell may end, 1 that none was found. Each case
// builds its own data folder, and the marker file tells whether the launcher really ran.
TEST_F(Desktop_Launch, RestartRunsTheLauncherOnlyWhenOneIsThere) {
    Scratch s("restart");
    const std::string bin = s.path("quorin/bin");
    const std::string marker = s.path("launcher_ran.txt");
    const std::string message = "Error: Cannot find quorin_launcher, exiting without restart\n";
    struct Case {
        const char* what;
        bool data_folder;
        void (*make)(const std::string& bin, const std::string& marker);
        int status;
    } cases[] = {
        {"no data folder", false, [](const std::string&, const std::string&) {}, 1},
        {"no launcher", true, [](const std::string& b, const std::string&) { std::filesystem::create_directories(b); },
         1},
        {"launcher not executable", true,
         [](const std::string& b, const std::string&) { write_file(b + "/quorin_launcher", "#!/bin/sh\n", 0644); }, 1},
        {"launcher is a folder", true,
         [](const std::string& b, const std::string&) {
             // A folder with mode 0755 passes a plain check for execute permission, so this case
             // fails unless the lookup also asks for a regular file.
             std::filesystem::create_directories(b + "/quorin_launcher");
             chmod((b + "/quorin_launcher").c_str(), 0755);
         },
         1},
        {"launcher present", true,
         [](const std::string& b, const std::string& m) {
             write_file(b + "/quorin_launcher", "#!/bin/sh\necho \"args=$#\" > '" + m + "'\n", 0755);
         },
         0},
    };
    for (const Case& c : cases) {
        // Without this the launcher planted by one case would still be there for the next, and a
        // marker from an earlier run would pass for a new one.
        std::filesystem::remove_all(s.path("quorin"));
        std::filesystem::remove(marker);
        c.make(bin, marker);
        Env_Guard env;
        env.set("XDG_DATA_HOME", c.data_folder ? s.dir.c_str() : nullptr);
        // HOME and USERPROFILE are cleared in every case, so that the data folder can come from
        // XDG_DATA_HOME alone and the first case truly has none.
        env.set("HOME", nullptr);
        env.set("USERPROFILE", nullptr);
        // Must come after the environment is changed and before the restart, or a folder worked
        // out for the previous case could answer for this one.
        dist_data_dir_reset_for_tests();
        int status;
        {
            Fd_To_File err(STDERR_FILENO, s.path("err.txt"));
            status = desktop_restart_launch();
        }
        EXPECT_EQ(status, c.status) << c.what;
        if (c.status == 0) {
            EXPECT_TRUE(wait_until([&] { return read_file(marker) == "args=0\n"; })) << c.what;
            EXPECT_EQ(read_file(s.path("err.txt")), "") << c.what;
        } else {
            EXPECT_EQ(read_file(s.path("err.txt")), message) << c.what;
            EXPECT_FALSE(std::filesystem::exists(marker)) << c.what;
        }
    }
    // The guard of the last case has restored the environment by now, so whatever asks for the
    // data folder next works it out from the real variables.
    dist_data_dir_reset_for_tests();
}

}  // namespace
