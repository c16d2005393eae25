// How quickly the terminal program answers, under a private Xvfb, over
// /bin/sh:
//  - keystroke to presented frame: a key pressed through the X server's test
//    extension (from a connection the benchmark keeps open, so no helper
//    process starts per key; xdotool when the extension cannot be loaded)
//    into the focused window, then the first presented frame that shows the
//    shell's echo of it, read from the program's frame log
//    (QUORIN_TERMINAL_FRAME_LOG: the present time of each frame and how many
//    chunks of output it shows at least). Measured on the machine as it is
//    and again with busy loops on half the cores. Goal: at most 10 ms with
//    the machine loaded. The figures from the key's arrival in the window
//    are printed too.
//  - `--run exit --exit-on-pty-exit` from start to the program's exit.
#include "bench_smoke.h"
#include "window_program.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const int SAMPLES = bench_size(60, 5);
const int EXIT_RUNS = bench_size(5, 1);

int64_t now_ns() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Runs a command line through /bin/sh and waits for it; its output.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

// xdotool started directly (no shell in between) and waited for.
bool xdotool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp("xdotool", argv.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Key presses through the test extension, loaded at run time (only its
// library is installed, not its header).
struct Key_Sender {
    Display* display = nullptr;
    int (*fake_key)(Display*, unsigned int, int, unsigned long) = nullptr;
};

bool key_sender_open(Key_Sender* k) {
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    if (xtst == nullptr) return false;
    k->fake_key = reinterpret_cast<int (*)(Display*, unsigned int, int, unsigned long)>(::dlsym(xtst, "XTestFakeKeyEvent"));
    k->display = k->fake_key ? XOpenDisplay(nullptr) : nullptr;
    return k->display != nullptr;
}

void key_sender_close(Key_Sender* k) {
    if (k->display) XCloseDisplay(k->display);
    k->display = nullptr;
}

// Presses and releases the key named `keysym` ("a", "Return"); the time
// returned is when the request left for the server.
int64_t key_sender_tap(Key_Sender* k, const char* keysym) {
    if (k->display == nullptr) {
        const int64_t sent = now_ns();
        xdotool({"key", keysym});
        return sent;
    }
    const unsigned int code = XKeysymToKeycode(k->display, XStringToKeysym(keysym));
    const int64_t sent = now_ns();
    k->fake_key(k->display, code, True, 0);
    k->fake_key(k->display, code, False, 0);
    XFlush(k->display);
    return sent;
}

// Busy loops in child processes, one per core given, until stopped.
std::vector<pid_t> load_start(int cores) {
    std::vector<pid_t> pids;
    for (int i = 0; i < cores; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
            volatile uint64_t x = 0;
            for (;;) x = x + 1;
        }
        if (pid > 0) pids.push_back(pid);
    }
    return pids;
}

void load_stop(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
}

double load_average() {
    double one = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1) one = -1;
        std::fclose(f);
    }
    return one;
}

// The frame log as it grows.
struct Frame_Log {
    std::string path;
    size_t offset = 0;
    std::vector<std::string> take_lines() {
        std::ifstream in(path);
        in.seekg(static_cast<std::streamoff>(offset));
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // a line still being written
            offset += line.size() + 1;
            lines.push_back(line);
        }
        return lines;
    }
};

struct Frame_Line {
    bool is_frame = false, is_key = false;
    int64_t ns = 0;
    uint64_t chunks = 0;
};

Frame_Line parse(const std::string& line) {
    Frame_Line f;
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "frame") {
        uint64_t index = 0;
        f.is_frame = static_cast<bool>(in >> index >> f.ns >> f.chunks);
    } else if (kind == "key") {
        f.is_key = static_cast<bool>(in >> f.ns);
    }
    return f;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void keystroke_latency(const std::string& dir, const char* label, int busy_cores) {
    Frame_Log log{dir + "/frames-" + std::to_string(busy_cores) + ".log"};
    ::setenv("QUORIN_TERMINAL_FRAME_LOG", log.path.c_str(), 1);
    Window_Program p;
    if (!window_program_start(&p, std::string(QUORIN_TERMINAL_PATH) + " --exit-on-pty-exit") ||
        !window_program_read_until(&p, "Terminal ready.", 60000)) {
        std::puts("keystroke to presented frame: the program did not start");
        window_program_stop(&p);
        bench_note_failure();
        return;
    }
    ::unsetenv("QUORIN_TERMINAL_FRAME_LOG");
    std::string window = run("xdotool search --sync --onlyvisible --name '^Terminal$' | head -n 1");
    window.erase(window.find_last_not_of(" \n") + 1);
    xdotool({"mousemove", "--window", window, "5", "5"});
    xdotool({"windowfocus", "--sync", window});
    Key_Sender keys;
    const bool extension = key_sender_open(&keys);
    const std::vector<pid_t> busy = load_start(busy_cores);
    // The load average follows a busy machine within seconds.
    if (busy_cores > 0) std::this_thread::sleep_for(bench_smoke() ? 200ms : 10s);

    uint64_t chunks = 0;
    std::vector<double> from_spawn, from_key;
    int lost = 0;
    for (int i = 0; i < SAMPLES + 3; ++i) {
        // Quiet first: no frame for 150 ms, so the last one shows all output.
        auto quiet_since = Clock::now();
        while (Clock::now() - quiet_since < 150ms) {
            for (const std::string& l : log.take_lines()) {
                const Frame_Line f = parse(l);
                if (f.is_frame) chunks = std::max(chunks, f.chunks), quiet_since = Clock::now();
            }
            std::this_thread::sleep_for(5ms);
        }
        const bool new_line = i % 30 == 29;
        const int64_t sent = key_sender_tap(&keys, new_line ? "Return" : "a");
        int64_t key_ns = 0, shown_ns = 0;
        const auto give_up = Clock::now() + 5s;
        while (shown_ns == 0 && Clock::now() < give_up) {
            for (const std::string& l : log.take_lines()) {
                const Frame_Line f = parse(l);
                if (f.is_key && key_ns == 0) key_ns = f.ns;
                if (f.is_frame && f.chunks > chunks && shown_ns == 0) shown_ns = f.ns, chunks = f.chunks;
            }
            if (shown_ns == 0) std::this_thread::sleep_for(200us);
        }
        if (shown_ns == 0 || key_ns == 0) {
            ++lost;
            continue;
        }
        if (i < 3 || new_line) continue;  // warm-up, and the prompt after a Return
        from_spawn.push_back(static_cast<double>(shown_ns - sent) / 1e6);
        from_key.push_back(static_cast<double>(shown_ns - key_ns) / 1e6);
    }
    const double load = load_average();
    load_stop(busy);
    key_sender_close(&keys);
    window_program_stop(&p);
    if (from_spawn.empty()) bench_note_failure();
    std::printf("keystroke to presented frame, %s (load %.1f, %s, %zu keys): median %.2f ms, p90 %.2f ms "
                "(goal <= 10 ms loaded)%s\n",
                label, load, extension ? "test extension" : "xdotool", from_spawn.size(), median(from_spawn),
                quantile(from_spawn, 0.9), lost ? (", " + std::to_string(lost) + " keys never shown").c_str() : "");
    std::printf("  of which from the key's arrival in the window: median %.2f ms, p90 %.2f ms\n", median(from_key),
                quantile(from_key, 0.9));
}

void start_to_exit() {
    std::vector<double> ms;
    for (int i = 0; i < EXIT_RUNS + 1; ++i) {
        const auto start = Clock::now();
        Window_Program p;
        if (!window_program_start(&p, std::string(QUORIN_TERMINAL_PATH) + " --run exit --exit-on-pty-exit")) break;
        char buf[4096];
        while (::read(p.output_fd, buf, sizeof buf) > 0) {
        }
        int status = 0;
        ::waitpid(p.pid, &status, 0);
        ::close(p.output_fd);
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("--run exit: the program ended with status %d\n", status);
            bench_note_failure();
            return;
        }
        if (i > 0) ms.push_back(t);  // the first run fills the file caches
    }
    std::printf("--run exit --exit-on-pty-exit, start to exit (%zu runs): median %.0f ms, min %.0f ms\n", ms.size(),
                median(ms), ms.empty() ? -1.0 : *std::min_element(ms.begin(), ms.end()));
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    char dir[] = "/tmp/quorin-terminal-response.XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("PS1", "$ ", 1);
    keystroke_latency(dir, "machine as it is", 0);
    const int half = std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)) / 2);
    keystroke_latency(dir, ("busy loops on " + std::to_string(half) + " cores").c_str(), bench_smoke() ? 1 : half);
    start_to_exit();
    std::filesystem::remove_all(dir);
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
