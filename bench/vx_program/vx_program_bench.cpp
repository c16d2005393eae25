// Start-up and idle cost of vx on its built-in markup, beside xterm:
//  - start to first presented frame: from fork to vx's line after its
//    first frame ("Exiting after 1 frames as requested"); for xterm, from
//    fork to the command it runs in its window, which it starts once the
//    window exists;
//  - CPU time (user + system) of 10 idle seconds after start-up, with
//    nothing changing on screen.
// Runs under a private Xvfb unless DISPLAY is set. Medians of interleaved
// runs.
#include "window_program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string vx_command(const char* extra) {
    return std::string(VX_PATH) + " --windowed -size 900x600 -log-level info " + extra;
}

double vx_first_frame_ms() {
    Window_Program p;
    const auto start = Clock::now();
    if (!window_program_start(&p, vx_command("-run-for-frames 1"))) return -1;
    const bool ok = window_program_read_until(&p, "Exiting after 1 frames as requested", 60000);
    const double ms = ms_since(start);
    window_program_stop(&p);
    return ok ? ms : -1;
}

double xterm_first_frame_ms() {
    Window_Program p;
    const auto start = Clock::now();
    // The marker goes to xterm's own standard output through a descriptor
    // the shell inside it inherits.
    if (!window_program_start(&p, "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3' 3>&1")) return -1;
    const bool ok = window_program_read_until(&p, "xterm-ready", 60000);
    const double ms = ms_since(start);
    window_program_stop(&p);
    return ok ? ms : -1;
}

// CPU seconds over `seconds` of idling, once `ready` was printed and
// `settle` more seconds have passed.
double idle_cpu(const std::string& command, const std::string& ready, int settle, int seconds) {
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
    return after - before;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    std::vector<double> vx_start, xterm_start;
    for (int i = 0; i < 5; ++i) {
        vx_start.push_back(vx_first_frame_ms());
        xterm_start.push_back(xterm_first_frame_ms());
    }
    std::printf("start to first frame: vx %.0f ms, xterm %.0f ms (medians of 5, interleaved)\n", median(vx_start),
                median(xterm_start));
    // vx's start-up line comes before its window: a few seconds more cover
    // the device and the first frame (about a second here, see above).
    const double vx_idle = idle_cpu(vx_command(""), "No --debug-shm argument found", 5, 10);
    const double xterm_idle = idle_cpu("xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3; sleep 100' 3>&1",
                                       "xterm-ready", 1, 10);
    std::printf("CPU time of 10 idle seconds: vx %.3f s, xterm %.3f s\n", vx_idle, xterm_idle);
    bench_xvfb_stop(xvfb);
    return 0;
}
