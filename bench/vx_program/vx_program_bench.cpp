// Start-up and idle cost of vx on its built-in markup, beside xterm:
//  - start to first presented frame: from fork to vx's line after its
//    first frame ("Exiting after 1 frames as requested"), the first start
//    with empty caches, the second with the caches the first saved; for
//    xterm, from fork to the command it runs in its window, which it starts
//    once the window exists (goals: 2.5x and 2x xterm's);
//  - CPU time (user + system) of 10 idle seconds after start-up, with
//    nothing changing on screen.
// Runs under a private Xvfb unless DISPLAY is set. Medians of interleaved
// runs.
#include "bench_smoke.h"
#include "start_figures.h"
#include "window_program.h"

#include <cstdio>
#include <string>

namespace {

std::string vx_command(const char* extra) {
    return std::string(VX_PATH) + " --windowed -size 900x600 -log-level info " + extra;
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    const Start_Figures start = start_figures_measure(vx_command("-run-for-frames 1"),
                                                      "Exiting after 1 frames as requested", bench_size(5, 1));
    start_figures_print("vx", start, 2.5, 2.0);
    // vx's start-up line comes before its window: a few seconds more cover
    // the device and the first frame (about a second here, see above). The
    // debug client says it only at the debug log level.
    const int seconds = bench_size(10, 1);
    const double vx_idle = window_program_idle_cpu(vx_command("-log-level debug"), "No --debug-shm argument found",
                                                   bench_size(5, 1), seconds);
    const double xterm_idle =
        bench_smoke() ? 0
                      : window_program_idle_cpu(
                            "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3; sleep 100' 3>&1", "xterm-ready",
                            1, seconds);
    if (start.rounds == 0 || vx_idle < 0) bench_note_failure();
    std::printf("CPU time of %d idle seconds: vx %.3f s, xterm %.3f s\n", seconds, vx_idle, xterm_idle);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
