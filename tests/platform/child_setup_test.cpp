// The set-up every started child gets: a child that inherits an ignored
// SIGCHLD, a blocked signal mask and stray descriptors comes out with
// default dispositions, an empty mask, only its standard streams and the one
// descriptor it was told to keep, and its own session when asked.
#include "child_setup.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Child_Report {
    std::string sig_ign, sig_blk, fds;
    bool session_leader = false;
    bool applied = false;
};

std::string status_line(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    std::string value;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) value = std::string(line + std::strlen(key));
    if (f) std::fclose(f);
    while (!value.empty() && (value.back() == '\n' || value.front() == '\t')) {
        if (value.back() == '\n') value.pop_back();
        else value.erase(0, 1);
    }
    return value;
}

std::string open_fds() {
    std::string out;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return "?";
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        out += std::string(e->d_name) + " ";
    }
    closedir(d);
    return out;
}

// Forks a child that first spoils its state the way a starter may, then
// applies the set-up and reports through the kept pipe (fd 40).
Child_Report run_child(bool new_session, bool keep_pipe) {
    int report[2];
    if (pipe(report) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        dup2(report[1], 40);
        close(report[1]);
        signal(SIGCHLD, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGTERM);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        open("/dev/null", O_RDONLY);  // stray descriptors, not close-on-exec
        dup2(open("/dev/null", O_RDONLY), 57);
        Child_Setup setup;
        setup.new_session = new_session;
        setup.keep_fd = keep_pipe ? 40 : -1;
        const bool ok = child_setup_apply(setup);
        std::string text = std::string(ok ? "1" : "0") + "\n" + status_line("SigIgn:") + "\n" +
                           status_line("SigBlk:") + "\n" + open_fds() + "\n" + (getsid(0) == getpid() ? "1" : "0");
        // Without the kept pipe the report cannot be sent: the exit status says
        // whether fd 40 is gone.
        if (!keep_pipe) _exit(fcntl(40, F_GETFD) == -1 ? 0 : 3);
        ssize_t n = write(40, text.data(), text.size());
        _exit(n == ssize_t(text.size()) ? 0 : 2);
    }
    close(report[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(report[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Child_Report r;
    if (!keep_pipe) return r;
    size_t at = 0;
    auto next = [&] {
        size_t end = text.find('\n', at);
        std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        return part;
    };
    r.applied = next() == "1";
    r.sig_ign = next();
    r.sig_blk = next();
    r.fds = next();
    r.session_leader = next() == "1";
    return r;
}

TEST(Child_Setup, ClearsInheritedSignalsAndDescriptorsAndKeepsTheOneAskedFor) {
    struct Case {
        bool new_session;
        bool leader;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        const Child_Report r = run_child(c.new_session, true);
        EXPECT_TRUE(r.applied);
        EXPECT_EQ(r.sig_ign, "0000000000000000") << c.new_session;
        EXPECT_EQ(r.sig_blk, "0000000000000000") << c.new_session;
        EXPECT_EQ(r.fds, "0 1 2 40 ") << c.new_session;
        EXPECT_EQ(r.session_leader, c.leader) << c.new_session;
    }
}

TEST(Child_Setup, WithoutAKeptDescriptorEverythingAboveTwoCloses) { run_child(true, false); }

}  // namespace
