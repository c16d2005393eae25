// Start-up and idle cost of vx on its built-in markup, beside xterm:
//  - start to first presented frame: from fork to vx's line after its
//    first frame ("Exiting after 1 frames as requested"); for xterm, from
//    fork to the command it runs in its window, which it starts once the
//    window exists;
//  - CPU time (user + system) of 10 idle seconds after start-up, with
//    nothing changing on screen.
// Runs under a private Xvfb unless DISPLAY is set. Medians of interleaved
// runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

pid_t spawn(const std::string& command, int* out_fd) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    *out_fd = fds[0];
    return pid;
}

bool read_until(int fd, const std::string& text, int timeout_ms) {
    std::string seen;
    const auto start = Clock::now();
    while (seen.find(text) == std::string::npos) {
        const int left = timeout_ms - static_cast<int>(ms_since(start));
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<size_t>(n));
    }
    return true;
}

void stop(pid_t pid, int fd) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(fd);
}

// User + system CPU seconds of a running process.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string vx_command(const char* extra) {
    return std::string(VX_PATH) + " --windowed -size 900x600 -log-level info " + extra;
}

double vx_first_frame_ms() {
    int fd = -1;
    const auto start = Clock::now();
    const pid_t pid = spawn(vx_command("-run-for-frames 1"), &fd);
    const bool ok = read_until(fd, "Exiting after 1 frames as requested", 60000);
    const double ms = ms_since(start);
    stop(pid, fd);
    return ok ? ms : -1;
}

double xterm_first_frame_ms() {
    int fd = -1;
    const auto start = Clock::now();
    // The marker goes to xterm's own standard output through a descriptor
    // the shell inside it inherits.
    const pid_t pid = spawn("xterm -geometry 100x30 -e sh -c 'echo xterm-ready >&3' 3>&1", &fd);
    const bool ok = read_until(fd, "xterm-ready", 60000);
    const double ms = ms_since(start);
    stop(pid, fd);
    return ok ? ms : -1;
}

// CPU seconds over `seconds` of idling, once `ready` was printed and
// `settle` more seconds have passed.
double idle_cpu(const std::string& command, const std::string& ready, int settle, int seconds) {
    int fd = -1;
    const pid_t pid = spawn(command, &fd);
    if (!read_until(fd, ready, 60000)) {
        stop(pid, fd);
        return -1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double after = cpu_seconds(pid);
    stop(pid, fd);
    return after - before;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

pid_t start_xvfb() {
    if (std::getenv("DISPLAY")) return -1;
    char dir[] = "/tmp/vx-bench.XXXXXX";
    if (!::mkdtemp(dir)) return -1;
    const std::string runtime = std::string(dir) + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int fd = -1;
    const pid_t pid = spawn("Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset", &fd);
    char buf[32] = {};
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) > 0 && ::read(fd, buf, sizeof buf - 1) > 0) {
        std::string display = ":" + std::string(buf);
        display.erase(display.find_last_not_of(" \n") + 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    return pid;
}

}  // namespace

int main() {
    const pid_t xvfb = start_xvfb();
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
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
