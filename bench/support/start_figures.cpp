// First and second start against xterm: see the header.
#include "start_figures.h"

#include "bench_smoke.h"
#include "window_program.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Inside xterm the shell's standard output is the terminal itself, so its echo would never reach
// the pipe. Descriptor 3, opened on the pipe by the outer shell, carries the line past the
// terminal to the reader.
constexpr const char* XTERM_READY = "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3' 3>&1";
constexpr int READY_TIMEOUT_MS = 60000;
constexpr int EXIT_TIMEOUT_MS = 30000;

// Sorts its own copy, so the caller's runs keep their order. An even count gives the upper of the
// two middle values, without averaging: 10, 20, 30, 40 gives 30.
double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Waits for the program to end by itself, draining its output; stops it
// when it takes too long. True when it ended by itself with status 0.
bool wait_for_exit(Window_Program* p) {
    const auto start = Clock::now();
    // Turns false at end of output. From then on poll() would report the hangup at once, and the
    // loop would spin until the program is reaped.
    bool open = true;
    while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < EXIT_TIMEOUT_MS) {
        int status = 0;
        // WNOHANG keeps the loop going, so the pipe is still drained while the program shuts down;
        // a full pipe would block it. Once reaped, the pid may be reused, hence the reset of `*p`.
        if (::waitpid(p->pid, &status, WNOHANG) == p->pid) {
            ::close(p->output_fd);
            *p = {};
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        pollfd fd{p->output_fd, POLLIN, 0};
        if (open && ::poll(&fd, 1, 5) > 0) {
            char buf[4096];
            open = ::read(p->output_fd, buf, sizeof buf) > 0;
        } else if (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    window_program_stop(p);
    return false;
}

// One start inside `folder`; milliseconds to `ready`, or -1.
double start_in(const std::string& command, const std::string& ready, const std::string& folder) {
    // The cache folders are the child's: the working folder for the
    // pipeline cache, XDG_CACHE_HOME for the driver's (a cache folder of
    // the driver's own naming would override it, so it goes).
    const std::string wrapped = "env -u MESA_SHADER_CACHE_DIR XDG_CACHE_HOME='" + folder + "/cache' sh -c 'cd \"$0\" && exec \"$@\"' '" +
                                folder + "' " + command;
    Window_Program p;
    const auto start = Clock::now();
    // The shell, env and the inner sh each exec the next command, so `p.pid` ends up as the
    // measured program, and its exit status is the one wait_for_exit sees.
    if (!window_program_start(&p, wrapped)) return -1;
    const bool ok = window_program_read_until(&p, ready, READY_TIMEOUT_MS);
    // Taken before the wait for the exit, so the time spent saving caches is not part of the
    // figure.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!ok) {
        window_program_stop(&p);
        return -1;
    }
    // The caches are written as the program ends.
    return wait_for_exit(&p) ? ms : -1;
}

}  // namespace

std::vector<Start_Figures> start_figures_measure_interleaved(const std::vector<std::string>& commands,
                                                           const std::string& ready, int rounds) {
    // One failed start gives up the whole measurement: the result is then `n` default entries,
    // whose `rounds` of 0 makes start_figures_print say "not measured".
    const size_t n = commands.size();
    std::vector<std::vector<double>> first(n), second(n);
    std::vector<double> xterm;
    for (int i = 0; i < rounds; ++i) {
        for (size_t c = 0; c < n; ++c) {
            // A new folder per program and round makes the first start cold; the second reuses it.
            // mkdtemp writes the name into the array, so it cannot be a literal.
            char pattern[] = "/tmp/vx-start.XXXXXX";
            if (!::mkdtemp(pattern)) return std::vector<Start_Figures>(n);
            const std::string folder = pattern;
            const double a = start_in(commands[c], ready, folder);
            const double b = a < 0 ? -1 : start_in(commands[c], ready, folder);
            // Removed before the results are checked, so a failed start leaves no folder behind
            // either; the error code keeps a failed removal from throwing.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            if (a < 0 || b < 0) return std::vector<Start_Figures>(n);
            first[c].push_back(a);
            second[c].push_back(b);
        }
        // The 0 of a smoke run passes the failure check below; the figure itself is set to -1
        // further down.
        const double x = bench_smoke() ? 0 : window_program_first_line_ms(XTERM_READY, "xterm-ready");
        if (x < 0) return std::vector<Start_Figures>(n);
        xterm.push_back(x);
    }
    std::vector<Start_Figures> figures(n);
    for (size_t c = 0; c < n; ++c) {
        figures[c].rounds = rounds;
        figures[c].first_ms = median(first[c]);
        figures[c].second_ms = median(second[c]);
        figures[c].xterm_ms = bench_smoke() ? -1 : median(xterm);
    }
    return figures;
}

Start_Figures start_figures_measure(const std::string& command, const std::string& ready, int rounds) {
    // Entry 0 exists even after a failure, as the result has one entry per command.
    return start_figures_measure_interleaved({command}, ready, rounds)[0];
}

void start_figures_print(const std::string& name, const Start_Figures& f, double first_goal, double second_goal) {
    if (f.rounds == 0) {
        std::printf("start to first frame, %s: not measured (a start failed or did not end by itself)\n", name.c_str());
        return;
    }
    std::printf("start to first frame, %s (medians of %d interleaved rounds):\n", name.c_str(), f.rounds);
    // Also keeps the ratios below from dividing by zero. With 300 ms against xterm's 200 ms they
    // print 1.50.
    if (f.xterm_ms <= 0) {
        std::printf("  first start (empty caches) %.0f ms, second start (saved caches) %.0f ms; no peer in a smoke run\n",
                    f.first_ms, f.second_ms);
        return;
    }
    std::printf("  first start (empty caches):  %.0f ms, xterm %.0f ms, ratio %.2f (goal <= %.1f)\n", f.first_ms,
                f.xterm_ms, f.first_ms / f.xterm_ms, first_goal);
    std::printf("  second start (saved caches): %.0f ms, xterm %.0f ms, ratio %.2f (goal <= %.1f)\n", f.second_ms,
                f.xterm_ms, f.second_ms / f.xterm_ms, second_goal);
}
