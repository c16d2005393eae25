// Runs a program on a real pseudo-terminal through the terminal model (its
// reader thread included), waits for it to exit and prints the final screen.
#include <errno.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fast_dump.h"

// Shows the final screen of a program run under a pseudo-terminal. main starts the program
// together with the model and then keeps a fixed order: reap the child, let the reader drain the
// master side, stop the reader, dump the screen, destroy the terminal. Stopping earlier could lose
// the program's last output. Exit code 2 marks bad arguments and 1 a program that could not be
// started.
static void sleep_ms(long ms) {
    // nanosleep wants the nanosecond part below one second, so 1500 ms becomes 1 s and 500000000
    // ns.
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

int main(int argc, char** argv) {
    long rows = 24, cols = 80;
    int i = 1;
    for (; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            // Steps past the separator so that i is the index of the program; its own options are
            // then left unparsed.
            i++;
            break;
        }
        if (a == "--help" || a == "-h") {
            std::printf("usage: term_run [--rows R --cols C] -- PROGRAM ARGS...\n"
                        "Runs PROGRAM on a pseudo-terminal through the terminal model, waits until it\n"
                        "exits and prints the final screen as term_replay --dump text does.\n");
            return 0;
        }
        if ((a == "--rows" || a == "--cols") && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 10000) {
                std::fprintf(stderr, "term_run: invalid %s value\n", a.c_str());
                return 2;
            }
            (a == "--rows" ? rows : cols) = n;
            continue;
        }
        std::fprintf(stderr, "term_run: unknown argument: %s\n", a.c_str());
        return 2;
    }
    if (i >= argc) {
        std::fprintf(stderr, "term_run: no program given\n");
        return 2;
    }
    std::vector<char*> args(argv + i, argv + argc);
    // exec takes an argument array that ends in a null pointer.
    args.push_back(nullptr);
    Fast_Terminal_Error err;
    int exec_errno = 0;
    Fast_Terminal* t = fast_terminal_create_argv(rows, cols, args.data(), fast_allocator_default(), &err, &exec_errno);
    if (!t) {
        if (err == Fast_Terminal_Error::PTY_Exec_Failed && exec_errno)
            std::fprintf(stderr, "term_run: cannot start %s: %s\n", args[0], std::strerror(exec_errno));
        else
            std::fprintf(stderr, "term_run: cannot start %s: %s\n", args[0], fast_terminal_error_name(err));
        return 1;
    }
    int status = 0;
    pid_t pid = t->pty->child_pid;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // After waitpid the kernel may give the pid to another process, so the pty has to know that it
    // no longer names this child.
    pty_mark_reaped(t->pty);
    // The kernel keeps output the reader has not read yet; wait until it has
    // taken everything, then stop the reader, which finishes its chunk first.
    for (int k = 0; k < 5000; k++) {
        pollfd pfd{t->pty->master_fd, POLLIN, 0};
        // A zero timeout only asks whether output is waiting. The limit of 5000 rounds, each
        // sleeping about 1 ms, keeps a background process that goes on writing from holding this
        // up forever.
        if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) break;
        sleep_ms(1);
    }
    fast_terminal_stop_reader(t);
    std::string out;
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        out = fast_dump_text(t);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    fast_terminal_destroy(t);
    return 0;
}
