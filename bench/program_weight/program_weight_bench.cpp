// Resident memory of every graphical program, idle after its first frame,
// beside xterm's. Each program starts under the bench's Xvfb; once it has
// told its first frame (the frame program prints a line) or mapped its
// window (the others), it idles for a settle time and its /proc/PID/smaps is
// read:
//  - RSS: VmRSS of the process;
//  - driver files: resident pages of the Vulkan driver's own file mappings
//    (its compiler and the libraries only it loads); shared with every other
//    process on the driver, and not ours to shrink;
//  - device memory: the driver's memory-file mappings, which on a software
//    driver hold every buffer and texture we allocated;
//  - heap: anonymous memory, ours and the driver's (the driver's compiled
//    pipelines and per-thread rasteriser state live here too);
//  - ours: RSS minus the driver's files.
// The goals are RSS <= 90 MiB and ours <= 40 MiB for every program; the
// ratio column is RSS / 90.
// The driver's floor is start_floor, the least SDL + Vulkan window program
// (one pipeline, one frame), measured the same way: its ours is what the
// driver alone takes beyond its files, a part of every program's that no
// program of ours can shed. It has no goal of its own.
// xterm (running `sleep`) is measured the same way for scale. In a smoke run
// only the frame program is measured, after a short settle, without xterm or
// the floor.
#include "bench_smoke.h"
#include "window_program.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double GOAL_MIB = 90.0;
constexpr double OURS_GOAL_MIB = 40.0;
constexpr double KIB_PER_MIB = 1024.0;

struct Program {
    const char* name;
    std::string command;
    const char* ready_line;  // nullptr: ready once its window is mapped
    bool driver_floor = false;  // not one of our programs: no goal
};

std::vector<Program> programs() {
    std::vector<Program> all = {
        {"vx", std::string(VX_PATH) + " --windowed -size 1200x800", nullptr},
        {"quorin_terminal", QUORIN_TERMINAL_PATH, nullptr},
        {"quorin_pdf_viewer", QUORIN_PDF_VIEWER_PATH, nullptr},
        {"quorin_markdown", QUORIN_MARKDOWN_PATH, nullptr},
        {"quorin_top", QUORIN_TOP_PATH, nullptr},
        {"quorin_ram_usage", QUORIN_RAM_USAGE_PATH, nullptr},
        {"quorin_cpu_usage", QUORIN_CPU_USAGE_PATH, nullptr},
        {"quorin_desktop", QUORIN_DESKTOP_PATH, nullptr},
        {"frame_minimal", FRAME_MINIMAL_PATH, "first frame presented"},
    };
    if (bench_smoke()) return {all.back()};
    // Idles far past the settle; stopped once measured.
    all.push_back({"driver floor", std::string(START_FLOOR_PATH) + " -idle-seconds 600", "first frame presented", true});
    return all;
}

// File mappings that belong to the driver: its compiler, the drivers the
// loader opens, and what only they pull in.
bool is_driver_file(const std::string& path) {
    static const char* const parts[] = {"libLLVM", "libvulkan_", "libz3", "libicu", "libxml2",
                                        "libsensors", "libdrm", "libelf", "libedit", "libffi"};
    for (const char* p : parts)
        if (path.find(p) != std::string::npos) return true;
    return false;
}

struct Weight {
    double rss = -1;  // KiB, from VmRSS; -1 when unreadable
    double driver_files = 0, device_memory = 0, heap = 0, other_files = 0;  // KiB of Rss
};

double status_kib(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::strtod(line.c_str() + key.size(), nullptr);
    return -1;
}

Weight measure(int pid) {
    Weight w;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, path;
    while (std::getline(in, line)) {
        // A mapping's header: "start-end perms offset dev inode [path]".
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode;
            fields >> range >> perms >> offset >> dev >> inode;
            path.clear();  // an anonymous mapping has none, and getline would keep the last
            std::getline(fields >> std::ws, path);
            continue;
        }
        if (line.compare(0, 4, "Rss:") != 0) continue;
        const double kib = std::strtod(line.c_str() + 4, nullptr);
        if (path.empty() || path[0] == '[') w.heap += kib;
        else if (path.compare(0, 7, "/memfd:") == 0) w.device_memory += kib;
        else if (is_driver_file(path)) w.driver_files += kib;
        else w.other_files += kib;
    }
    w.rss = status_kib(pid, "VmRSS:");
    return w;
}

// Reads and drops the program's output for `ms`, so that a chatty program
// never blocks on a full pipe while it idles.
void drain_for(Window_Program* p, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        pollfd fd{p->output_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        if (::read(p->output_fd, buf, sizeof buf) <= 0) {
            ::usleep(static_cast<useconds_t>(left) * 1000);  // closed: nothing more to drain
            return;
        }
    }
}

bool window_mapped(pid_t pid, int timeout_s) {
    const std::string command = "timeout " + std::to_string(timeout_s) +
                                " xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts `command`, waits until it is ready, idles `settle_ms`, measures.
Weight weigh(const std::string& command, const char* ready_line, int settle_ms) {
    Window_Program p;
    Weight w;
    if (!window_program_start(&p, command)) return w;
    const bool ready =
        ready_line ? window_program_read_until(&p, ready_line, 60000) : window_mapped(p.pid, 60);
    if (ready) {
        drain_for(&p, settle_ms);
        w = measure(p.pid);
    }
    window_program_stop(&p);
    return w;
}

double mib(double kib) { return kib / KIB_PER_MIB; }

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    const int settle_ms = bench_size(5000, 1000);
    double xterm_mib = -1;
    if (!bench_smoke()) {
        const Weight x =
            weigh("xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3; exec sleep 100' 3>&1", "xterm-ready", 1000);
        if (x.rss < 0) {
            std::printf("xterm: not measured\n");
            bench_note_failure();
        }
        xterm_mib = mib(x.rss);
    }
    std::printf("resident memory %d s after the first frame (MiB; goal RSS <= %.0f):\n", settle_ms / 1000, GOAL_MIB);
    std::printf("%-18s %7s %13s %14s %7s %12s %7s %10s %9s\n", "program", "RSS", "driver files", "device memory",
                "heap", "other files", "ours", "RSS/goal", "RSS/xterm");
    std::string over_ours_goal;
    double floor_ours = -1;
    for (const Program& program : programs()) {
        const Weight w = weigh(program.command, program.ready_line, settle_ms);
        if (w.rss < 0) {
            std::printf("%s: not measured (no first frame, or it exited)\n", program.name);
            bench_note_failure();
            continue;
        }
        const double rss = mib(w.rss);
        const double ours = rss - mib(w.driver_files);
        if (program.driver_floor) floor_ours = ours;
        else if (ours > OURS_GOAL_MIB) {
            char entry[64];
            std::snprintf(entry, sizeof entry, "%s%s %.1f", over_ours_goal.empty() ? "" : ", ", program.name, ours);
            over_ours_goal += entry;
        }
        std::printf("%-18s %7.1f %13.1f %14.1f %7.1f %12.1f %7.1f %10.2f", program.name, rss, mib(w.driver_files),
                    mib(w.device_memory), mib(w.heap), mib(w.other_files), ours, rss / GOAL_MIB);
        if (xterm_mib > 0) std::printf(" %9.1f", rss / xterm_mib);
        std::printf("\n");
    }
    std::printf("ours (RSS beyond the driver's files), goal <= %.0f MiB each: %s%s\n", OURS_GOAL_MIB,
                over_ours_goal.empty() ? "every program meets it" : "over it: ", over_ours_goal.c_str());
    if (floor_ours >= 0)
        std::printf("driver floor (start_floor, the least SDL + Vulkan window): ours %.1f MiB, the driver's alone\n",
                    floor_ours);
    if (xterm_mib > 0) std::printf("xterm -e sleep: RSS %.1f MiB\n", xterm_mib);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
