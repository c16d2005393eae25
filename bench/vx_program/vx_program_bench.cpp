// Start-up and idle cost of vx on its built-in markup, beside xterm:
//  - start to first presented frame: from fork to vx's line after its
//    first frame ("Exiting after 1 frames as requested"); for xterm, from
//    fork to the command it runs in its window, which it starts once the
//    window exists;
//  - CPU time (user + system) of 10 idle seconds after start-up, with
//    nothing changing on screen.
// Runs under a private Xvfb unless DISPLAY is set. Medians of interleaved
// runs.
#include "bench_smoke.h"
#include "window_program.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string vx_command(const char* extra) {
    return std::string(VX_PATH) + " --windowed -size 900x600 -log-level info " + extra;
}

double vx_first_frame_ms() {
    return window_program_first_line_ms(vx_command("-run-for-frames 1"), "Exiting after 1 frames as requested");
}

// The marker goes to xterm's own standard output through a descriptor the
// shell inside it inherits.
double xterm_first_frame_ms() {
    return window_program_first_line_ms("xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3' 3>&1", "xterm-ready");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    std::vector<double> vx_start, xterm_start;
    for (int i = 0; i < bench_size(5, 1); ++i) {
        vx_start.push_back(vx_first_frame_ms());
        if (!bench_smoke()) xterm_start.push_back(xterm_first_frame_ms());
    }
    std::printf("start to first frame: vx %.0f ms, xterm %.0f ms (medians of 5, interleaved)\n", median(vx_start),
                median(xterm_start));
    // vx's start-up line comes before its window: a few seconds more cover
    // the device and the first frame (about a second here, see above).
    const int seconds = bench_size(10, 1);
    const double vx_idle =
        window_program_idle_cpu(vx_command(""), "No --debug-shm argument found", bench_size(5, 1), seconds);
    const double xterm_idle =
        bench_smoke() ? 0
                      : window_program_idle_cpu(
                            "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3; sleep 100' 3>&1", "xterm-ready",
                            1, seconds);
    if (median(vx_start) < 0 || vx_idle < 0) bench_note_failure();
    std::printf("CPU time of %d idle seconds: vx %.3f s, xterm %.3f s\n", seconds, vx_idle, xterm_idle);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
