// Start-up and idle cost of the smallest program on the program frame,
// beside xterm:
//  - start to first presented frame: from fork to the program's line
//    "first frame presented", printed in the pass after its first present;
//    for xterm, from fork to the command it runs in its window, which it
//    starts once the window exists;
//  - CPU time (user + system) of 10 idle seconds after start-up, with
//    nothing changing on screen.
// Goals: at most 0.5 s to the first frame, at most 2% of one core idle.
// Runs under a private Xvfb unless DISPLAY is set. Medians of interleaved
// runs.
#include "bench_smoke.h"
#include "window_program.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* FRAME_READY = "first frame presented";
constexpr const char* XTERM_IDLE = "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3; sleep 100' 3>&1";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    const std::string ours = FRAME_MINIMAL_PATH;
    std::vector<double> ours_start, xterm_start;
    for (int i = 0; i < bench_size(5, 1); ++i) {
        ours_start.push_back(window_program_first_line_ms(ours, FRAME_READY));
        if (!bench_smoke())
            xterm_start.push_back(window_program_first_line_ms(
                "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3' 3>&1", "xterm-ready"));
    }
    std::printf("start to first frame: frame program %.0f ms, xterm %.0f ms (medians of 5, interleaved; goal <= 500 ms)\n",
                median(ours_start), median(xterm_start));
    const int seconds = bench_size(10, 1);
    const double ours_idle = window_program_idle_cpu(ours, FRAME_READY, bench_size(2, 0), seconds);
    const double xterm_idle = bench_smoke() ? 0 : window_program_idle_cpu(XTERM_IDLE, "xterm-ready", 2, seconds);
    if (median(ours_start) < 0 || ours_idle < 0) bench_note_failure();
    std::printf("CPU time of %d idle seconds: frame program %.3f s (%.2f%% of one core), xterm %.3f s (%.2f%%); "
                "goal <= 2%%\n",
                seconds, ours_idle, 100.0 * ours_idle / seconds, xterm_idle, 100.0 * xterm_idle / seconds);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
