/*
 * Captures output by pointing descriptors 1 and 2 at temporary files and reading them back whole.
 * A child can write any amount to a file without a reader, so the parent may wait for its exit
 * first and read afterwards, where a full pipe would block both.
 */
#include "devtools_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string read_all(int fd) {
    std::string s;
    char buf[65536];
    // The writer shared this file offset, which now stands at the end of its output.
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

}  // namespace

Captured_Run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Captured_Run r;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        // putenv keeps the pointer itself; the strings in env last until execv. This runs in the
        // child, so the parent's environment stays as it was.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips flushing the stdio buffers copied from the
        // parent, which would print their text twice.
        _exit(127);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    r.out = read_all(fileno(out));
    r.err = read_all(fileno(err));
    std::fclose(out);
    std::fclose(err);
    return r;
}

std::string capture_stdout(const std::function<void()>& fn) {
    // Text buffered earlier must go to the real output; the flush after fn likewise empties the
    // buffer while descriptor 1 still names the file.
    std::fflush(stdout);
    FILE* f = std::tmpfile();
    int saved = dup(1);
    dup2(fileno(f), 1);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string s = read_all(fileno(f));
    std::fclose(f);
    return s;
}

std::string build_bin_dir() {
    const char* b = std::getenv("VX_BUILD_DIR");
    return std::string(b ? b : ".") + "/bin";
}
