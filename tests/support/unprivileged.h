// Runs a piece of a test as a user whom file permissions stop. Root reads
// and writes whatever it likes, so a test of what an unreadable folder or an
// unwritable one does would never see the refusal where the suite runs as
// root (CI does). The body runs in a child process; under root the child
// first drops to the user "nobody" (its group, no supplementary groups).
//
// The body returns "" when all it checked held, else what went wrong; the
// child's own failure (a crash, a failed drop) comes back the same way.
// GoogleTest's assertions do not cross the fork: check with plain code in
// the body and EXPECT_EQ(run_unprivileged(...), "") in the test.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

inline std::string run_unprivileged(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string said;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr)
                said = "no user \"nobody\" to drop to";
            else if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                said = std::string("could not drop to \"nobody\": ") + std::strerror(errno);
            else if (::geteuid() == 0)
                said = "still root after dropping";
        }
        if (said.empty()) said = body();
        const char* p = said.data();
        size_t left = said.size();
        while (left > 0) {
            const ssize_t n = ::write(pipe_fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= size_t(n);
        }
        // No exit handlers, no leak check: the parent's objects were copied,
        // not made, here.
        ::_exit(said.empty() ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) said.append(buf, size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return std::string("waitpid: ") + std::strerror(errno);
    if (WIFSIGNALED(status)) return said + "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status)) return said + "the child did not end normally";
    if (WEXITSTATUS(status) != 0 && said.empty()) return "the child exited with " + std::to_string(WEXITSTATUS(status));
    return said;
}
