// Start-up and idle cost of the smallest program on the program frame,
// beside xterm (every graphical program other than vx starts through the
// same frame, so this figure stands for them):
//  - start to first presented frame: from fork to the program's line
//    "first frame presented", printed in the pass after its first present;
//    the first start with empty caches, the second with the caches the
//    first saved; for xterm, from fork to the command it runs in its
//    window, which it starts once the window exists;
//  - CPU time (user + system) of 10 idle seconds after start-up, with
//    nothing changing on screen.
// Goals: first start at most 2.5x xterm's, second start at most 2x, at most
// 2% of one core idle. Beside them, the same two starts of start_floor, the
// least Vulkan window program (an SDL window, instance, device, swapchain,
// one pipeline with a saved pipeline cache, one present): the floor the
// driver sets under any program on it, with goals of its own: the first
// start at most 3x the floor's, the second at most 1.5x. Runs under a private Xvfb unless
// DISPLAY is set.
#include "bench_smoke.h"
#include "start_figures.h"
#include "window_program.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* FRAME_READY = "first frame presented";
// What the frame adds to the driver's own start may be at most this much.
constexpr double FLOOR_FIRST_GOAL = 3.0;
constexpr double FLOOR_SECOND_GOAL = 1.5;
constexpr const char* XTERM_IDLE = "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3; sleep 100' 3>&1";

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    const std::string ours = FRAME_MINIMAL_PATH;
    // Two frames: the line comes in the pass after the first present, and
    // the program then ends by itself, saving its caches.
    // The floor's rounds interleave with ours: the ratio between them is
    // the figure with a goal.
    const std::vector<Start_Figures> both = start_figures_measure_interleaved(
        {ours + " -run-for-frames 2", START_FLOOR_PATH}, FRAME_READY, bench_size(7, 1));
    const Start_Figures& start = both[0];
    const Start_Figures& floor = both[1];
    start_figures_print("frame program", start, 2.5, 2.0);
    start_figures_print("driver floor (start_floor)", floor, 2.5, 2.0);
    if (start.rounds > 0 && floor.rounds > 0)
        std::printf("frame program over the driver floor: first start %.2f (goal <= %.1f), second start %.2f "
                    "(goal <= %.1f)\n",
                    start.first_ms / floor.first_ms, FLOOR_FIRST_GOAL, start.second_ms / floor.second_ms,
                    FLOOR_SECOND_GOAL);
    const int seconds = bench_size(10, 1);
    const double ours_idle = window_program_idle_cpu(ours, FRAME_READY, bench_size(2, 0), seconds);
    const double xterm_idle = bench_smoke() ? 0 : window_program_idle_cpu(XTERM_IDLE, "xterm-ready", 2, seconds);
    if (start.rounds == 0 || floor.rounds == 0 || ours_idle < 0) bench_note_failure();
    std::printf("CPU time of %d idle seconds: frame program %.3f s (%.2f%% of one core), xterm %.3f s (%.2f%%); "
                "goal <= 2%%\n",
                seconds, ours_idle, 100.0 * ours_idle / seconds, xterm_idle, 100.0 * xterm_idle / seconds);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
