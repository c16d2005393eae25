// Windowed programs for the benchmarks: see the header.
#include "window_program.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

// True means only that the fork worked. A command that cannot be executed shows up later, as end
// of output and a nonzero exit status. On false, `*p` is untouched.
bool window_program_start(Window_Program* p, const std::string& command) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    // The exec put before the command replaces the shell, so the pid belongs to the program
    // itself, and signals and CPU readings reach it, not a shell around it.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's copy of the write end is closed by now; while it stayed open, read() would
    // never report the end of output.
    p->pid = pid;
    p->output_fd = fds[0];
    return true;
}

bool window_program_read_until(Window_Program* p, const std::string& text, int timeout_ms) {
    // Keeps everything read so far, so a text split over two reads, "xterm-re" and "ady", is still
    // found. It is local: output that arrived in the same read after the text is gone for later
    // calls.
    std::string seen;
    const auto start = Clock::now();
    while (seen.find(text) == std::string::npos) {
        // Computed anew in every pass, so a program that keeps printing other things cannot
        // stretch the timeout.
        const int left = timeout_ms - static_cast<int>(ms_since(start));
        pollfd fd{p->output_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&fd, 1, left) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(p->output_fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<size_t>(n));
    }
    return true;
}

void window_program_stop(Window_Program* p) {
    // A start that failed leaves pid at -1, and kill(-1) would signal every process the user may
    // signal. The wait has no time limit, so this returns only when the program has ended.
    if (p->pid > 0) {
        ::kill(p->pid, SIGTERM);
        ::waitpid(p->pid, nullptr, 0);
    }
    if (p->output_fd >= 0) ::close(p->output_fd);
    *p = {};
}

double window_program_cpu_seconds(const Window_Program& p) {
    std::ifstream in("/proc/" + std::to_string(p.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the command name in parentheses, which may itself hold spaces or ')'.
    // Counting fields is reliable only after the last ')'; skipping two characters lands on field
    // 3.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 14 and 15 are user and system time in clock ticks, without the children's. At 100
    // ticks a second, 150 and 50 give 2.0 seconds.
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

namespace {

// With `own_runtime`, the programs get a runtime directory of their own too.
pid_t start_xvfb(bool own_runtime) {
    // Set in this process's own environment, as DISPLAY is below, so that programs started later
    // inherit it.
    if (own_runtime) {
        char dir[] = "/tmp/vx-bench.XXXXXX";
        if (!::mkdtemp(dir)) return -1;
        const std::string runtime = std::string(dir) + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    Window_Program xvfb;
    if (!window_program_start(&xvfb, "Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset")) return -1;
    // Xvfb's messages share the pipe (a display number it found taken is
    // reported there): the number is the first line made of digits alone.
    std::string seen, number;
    const auto start = Clock::now();
    while (number.empty() && ms_since(start) < 10000) {
        pollfd p{xvfb.output_fd, POLLIN, 0};
        char buf[256];
        if (::poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = ::read(xvfb.output_fd, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<size_t>(n));
        // Only lines ended by a newline count: a read that stops after the "1" of "12" must not
        // yield display 1.
        for (size_t from = 0, end; (end = seen.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string line = seen.substr(from, end - from);
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                number = line;
                break;
            }
        }
    }
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb gave no display number\n");
        window_program_stop(&xvfb);
        return -1;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    return xvfb.pid;
}

}  // namespace

pid_t bench_xvfb_start() {
    // This -1 does not mean failure; bench_xvfb_stop ignores it, so callers can pass the result on
    // unchecked.
    if (std::getenv("DISPLAY")) return -1;
    return start_xvfb(true);
}

// Under a display someone else started, the runtime directory they gave
// stays the programs'.
pid_t bench_private_xvfb_start() { return start_xvfb(std::getenv("XDG_RUNTIME_DIR") == nullptr); }

void bench_xvfb_stop(pid_t xvfb) {
    if (xvfb <= 0) return;
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
}

double window_program_first_line_ms(const std::string& command, const std::string& line) {
    Window_Program p;
    // Started before the fork, so the cost of creating the process and of the shell counts. The
    // clock is read again before the stop, so shutdown does not.
    const auto start = Clock::now();
    if (!window_program_start(&p, command)) return -1;
    const bool ok = window_program_read_until(&p, line, 60000);
    const double ms = ms_since(start);
    window_program_stop(&p);
    return ok ? ms : -1;
}

double window_program_idle_cpu(const std::string& command, const std::string& ready, int settle, int seconds) {
    Window_Program p;
    if (!window_program_start(&p, command)) return -1;
    if (!window_program_read_until(&p, ready, 60000)) {
        window_program_stop(&p);
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const double before = window_program_cpu_seconds(p);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double after = window_program_cpu_seconds(p);
    window_program_stop(&p);
    // CPU seconds, not a share: readings of 1.20 and 1.25 give 0.05, whatever the length of the
    // interval.
    return after - before;
}
