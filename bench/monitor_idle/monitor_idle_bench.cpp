// Idle cost of the three monitors beside the tool a user would run instead,
// xterm running `top -d 1`:
//  - CPU time (user + system, every thread) of 20 seconds from one second
//    after the first presented frame, as a percentage of one core (the
//    peer too is measured from one second after its start); our programs keep
//    refreshing their data on their own cadence (the process monitor each
//    second, the memory and CPU monitors every two seconds), top each second;
//  - the X server's CPU time over the same seconds, when the benchmark
//    started the server itself;
//  - how many frames our program presented in those seconds (the frame log,
//    QUORIN_FRAME_LOG);
//  - apart from the driver's rasteriser threads (llvmpipe-N, lp-N): the CPU
//    time of the main thread and of every other thread, and how often they
//    were woken (the scheduler's run count of each thread, per second).
// The peer's figure is xterm's CPU plus that of top inside it. Goals: each
// monitor at most 1.5x the peer, and the process monitor at most 15
// wake-ups a second. One run of each, one after the other under the same server.
#include "bench_smoke.h"
#include "window_program.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds and times run of a set of threads.
struct Thread_Use {
    double cpu_seconds = 0;
    long long runs = 0;
};

struct Thread_Split {
    Thread_Use main;             // the process's first thread
    Thread_Use not_rasterising;  // every thread but the driver's rasterisers, main included
};

struct Idle_Figure {
    bool ok = false;
    Thread_Split threads;  // over the span; ours only
    double cpu_seconds = 0;    // the program (with its children for the peer)
    double x_seconds = -1;     // the X server; -1 when not ours to measure
    double seconds = 0;        // the span measured
    long frames = -1;          // presented in the span; -1 when not counted
};

double pid_cpu_seconds(pid_t pid) {
    Window_Program p;
    p.pid = pid;
    return window_program_cpu_seconds(p);
}

// The process and its descendants, so that top inside xterm counts.
double tree_cpu_seconds(pid_t pid) {
    double sum = pid_cpu_seconds(pid);
    if (sum < 0) return -1;
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    while (in >> child) {
        const double c = tree_cpu_seconds(child);
        if (c > 0) sum += c;
    }
    return sum;
}

// /proc/<pid>/task/<tid>/schedstat: time on a CPU (ns), time waiting, and
// how many times the thread was run.
bool thread_use(pid_t pid, const std::string& tid, Thread_Use* out) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + tid;
    std::ifstream in(dir + "/schedstat");
    unsigned long long run_ns = 0, wait_ns = 0, runs = 0;
    if (!(in >> run_ns >> wait_ns >> runs)) return false;
    out->cpu_seconds = double(run_ns) / 1e9;
    out->runs = static_cast<long long>(runs);
    return true;
}

bool rasteriser_thread(pid_t pid, const std::string& tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + tid + "/comm");
    std::string name;
    std::getline(in, name);
    return name.rfind("llvmpipe-", 0) == 0 || name.rfind("lp-", 0) == 0;
}

Thread_Split thread_split(pid_t pid) {
    Thread_Split split;
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!dir) return split;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string tid = e->d_name;
        Thread_Use use;
        if (rasteriser_thread(pid, tid) || !thread_use(pid, tid, &use)) continue;
        split.not_rasterising.cpu_seconds += use.cpu_seconds;
        split.not_rasterising.runs += use.runs;
        if (tid == std::to_string(pid)) split.main = use;
    }
    ::closedir(dir);
    return split;
}

// Threads that ended during the span are not counted: the monitors keep
// theirs for the whole run.
Thread_Use use_between(const Thread_Use& a, const Thread_Use& b) {
    return {b.cpu_seconds - a.cpu_seconds, b.runs - a.runs};
}

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Lines "frame N NS ..." of the log, as their times.
std::vector<int64_t> frame_times(const std::string& path) {
    std::vector<int64_t> times;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long n = 0;
        long long ns = 0;
        if (std::sscanf(line.c_str(), "frame %llu %lld", &n, &ns) == 2) times.push_back(ns);
    }
    return times;
}

bool wait_first_frame(const std::string& log, int timeout_ms) {
    const auto start = Clock::now();
    while (frame_times(log).empty()) {
        if (Clock::now() - start > std::chrono::milliseconds(timeout_ms)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

double x_cpu(pid_t xvfb) { return xvfb > 0 ? pid_cpu_seconds(xvfb) : -1; }

// Our monitor, from its first presented frame.
Idle_Figure measure_ours(const std::string& path, pid_t xvfb, int seconds) {
    Idle_Figure f;
    char dir[] = "/tmp/vx-monitor-idle.XXXXXX";
    if (!::mkdtemp(dir)) return f;
    const std::string log = std::string(dir) + "/frames";
    ::setenv("QUORIN_FRAME_LOG", log.c_str(), 1);
    Window_Program p;
    const bool started = window_program_start(&p, path);
    ::unsetenv("QUORIN_FRAME_LOG");
    if (started && wait_first_frame(log, 60000)) {
        // As for the peer, start-up is not idling: the driver is still
        // rasterising the first screen when its frame is logged as presented.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int64_t t0 = monotonic_ns();
        const double cpu0 = pid_cpu_seconds(p.pid), x0 = x_cpu(xvfb);
        const Thread_Split threads0 = thread_split(p.pid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double cpu1 = pid_cpu_seconds(p.pid), x1 = x_cpu(xvfb);
        const Thread_Split threads1 = thread_split(p.pid);
        const int64_t t1 = monotonic_ns();
        f.threads.main = use_between(threads0.main, threads1.main);
        f.threads.not_rasterising = use_between(threads0.not_rasterising, threads1.not_rasterising);
        f.ok = cpu0 >= 0 && cpu1 >= 0;
        f.cpu_seconds = cpu1 - cpu0;
        f.x_seconds = x0 >= 0 && x1 >= 0 ? x1 - x0 : -1;
        f.seconds = double(t1 - t0) / 1e9;
        f.frames = 0;
        for (int64_t t : frame_times(log))
            if (t > t0 && t <= t1) ++f.frames;
    }
    window_program_stop(&p);
    ::unlink(log.c_str());
    ::rmdir(dir);
    return f;
}

// xterm running top, from the moment the shell in its window started top.
Idle_Figure measure_peer(pid_t xvfb, int seconds) {
    Idle_Figure f;
    Window_Program p;
    if (window_program_start(&p, "xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3; exec top -d 1' 3>&1") &&
        window_program_read_until(&p, "xterm-ready", 60000)) {
        // top's own start-up (its first screen) is not idling.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto t0 = Clock::now();
        const double cpu0 = tree_cpu_seconds(p.pid), x0 = x_cpu(xvfb);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double cpu1 = tree_cpu_seconds(p.pid), x1 = x_cpu(xvfb);
        f.ok = cpu0 >= 0 && cpu1 >= 0;
        f.cpu_seconds = cpu1 - cpu0;
        f.x_seconds = x0 >= 0 && x1 >= 0 ? x1 - x0 : -1;
        f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    window_program_stop(&p);
    return f;
}

double percent(double cpu, double seconds) { return seconds > 0 ? 100.0 * cpu / seconds : 0; }

std::string x_text(const Idle_Figure& f) {
    if (f.x_seconds < 0) return "X server not counted (not started by the benchmark)";
    char buf[64];
    std::snprintf(buf, sizeof buf, "X server %.2f%%", percent(f.x_seconds, f.seconds));
    return buf;
}

// `wake_goal` > 0: the most wake-ups a second of the threads but the
// driver's rasterisers.
void report(const char* name, const Idle_Figure& ours, const Idle_Figure& peer, double goal, double wake_goal) {
    if (!ours.ok) {
        std::printf("idle %s: not measured (no first frame)\n", name);
        bench_note_failure();
        return;
    }
    std::printf("idle %s: %.2f%% of a core (%.3f s over %.1f s; %s), %ld frames presented (%.2f per second)\n", name,
                percent(ours.cpu_seconds, ours.seconds), ours.cpu_seconds, ours.seconds, x_text(ours).c_str(),
                ours.frames, ours.seconds > 0 ? double(ours.frames) / ours.seconds : 0.0);
    const double span = ours.seconds > 0 ? ours.seconds : 1.0;
    char wake_text[48] = "";
    if (wake_goal > 0) std::snprintf(wake_text, sizeof wake_text, " (goal <= %.0f)", wake_goal);
    std::printf("  without the driver's rasterisers: %.2f%% of a core, %.1f wake-ups per second%s; main thread %.2f%%, "
                "%.1f wake-ups per second\n",
                percent(ours.threads.not_rasterising.cpu_seconds, span),
                double(ours.threads.not_rasterising.runs) / span, wake_text, percent(ours.threads.main.cpu_seconds, span),
                double(ours.threads.main.runs) / span);
    if (!peer.ok || peer.cpu_seconds <= 0) {
        std::printf("  over xterm + top -d 1: none (peer %s); goal <= %.1f\n",
                    bench_smoke() ? "not run in a smoke run" : "idle figure is zero", goal);
        return;
    }
    const double ours_pct = percent(ours.cpu_seconds, ours.seconds), peer_pct = percent(peer.cpu_seconds, peer.seconds);
    std::printf("  over xterm + top -d 1 (%.2f%%): %.2f; goal <= %.1f", peer_pct, ours_pct / peer_pct, goal);
    if (ours.x_seconds >= 0 && peer.x_seconds >= 0) {
        const double ours_all = percent(ours.cpu_seconds + ours.x_seconds, ours.seconds);
        const double peer_all = percent(peer.cpu_seconds + peer.x_seconds, peer.seconds);
        std::printf("; with the X server on both sides %.2f%% over %.2f%%: %.2f", ours_all, peer_all,
                    peer_all > 0 ? ours_all / peer_all : 0.0);
    }
    std::printf("\n");
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    const int seconds = bench_size(20, 1);
    const Idle_Figure peer = bench_smoke() ? Idle_Figure{} : measure_peer(xvfb, seconds);
    if (!bench_smoke()) {
        if (peer.ok)
            std::printf("idle xterm + top -d 1: %.2f%% of a core (%.3f s over %.1f s; %s)\n",
                        percent(peer.cpu_seconds, peer.seconds), peer.cpu_seconds, peer.seconds, x_text(peer).c_str());
        else {
            std::printf("idle xterm + top -d 1: not measured (did xterm start?)\n");
            bench_note_failure();
        }
    }
    struct Monitor {
        const char* name;
        const char* path;
        double goal;
        double wake_goal;
    };
    const Monitor monitors[] = {{"process monitor (quorin_top)", TOP_PATH, 1.5, 15},
                                {"memory monitor (quorin_ram_usage)", RAM_USAGE_PATH, 1.5, 0},
                                {"CPU monitor (quorin_cpu_usage)", CPU_USAGE_PATH, 1.5, 0}};
    for (const Monitor& m : monitors)
        report(m.name, measure_ours(m.path, xvfb, seconds), peer, m.goal, m.wake_goal);
    std::fflush(stdout);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
