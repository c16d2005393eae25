// The terminal model on a real pseudo-terminal: child set-up, reader thread,
// replies, shell-requested resizes and shutting down.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fast_dump.h"

namespace {

int count_entries(const char* dir) {
    int n = 0;
    DIR* d = opendir(dir);
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

std::string screen_text(Fast_Terminal* t) {
    std::lock_guard<std::mutex> lock(t->mutex);
    return fast_dump_text(t);
}

// Polls until the screen satisfies pred; the bound only keeps a broken build
// from hanging, it is not what the test checks.
bool wait_for_screen(Fast_Terminal* t, const std::function<bool(const std::string&)>& pred) {
    for (int i = 0; i < 2000; i++) {
        if (pred(screen_text(t))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "screen never matched; it shows:\n" << screen_text(t);
    return false;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

Fast_Terminal* run_sh(const std::string& script) {
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    Fast_Terminal_Error e;
    Fast_Terminal* t = fast_terminal_create_argv(24, 80, argv, fast_allocator_default(), &e);
    EXPECT_EQ(e, Fast_Terminal_Error::None);
    return t;
}

pid_t child_of(Fast_Terminal* t) { return t->pty->child_pid; }

bool process_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

std::string write_script(const std::string& body) {
    char path[] = "/tmp/fast_terminal_shellXXXXXX";
    int fd = mkstemp(path);
    std::string text = "#!/bin/sh\n" + body;
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    chmod(path, 0700);
    return path;
}

TEST(Pty, ForkFailureLeavesNothingBehind) {
    int fds = count_entries("/proc/self/fd");
    int threads = count_entries("/proc/self/task");
    Fast_PTY_Hooks failing{[]() -> pid_t {
        errno = EAGAIN;
        return -1;
    }};
    fast_pty_set_hooks(&failing);
    Fast_Terminal_Error e;
    Fast_Terminal* t = fast_terminal_create(24, 80, "/bin/sh", fast_allocator_default(), &e);
    fast_pty_set_hooks(nullptr);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(e, Fast_Terminal_Error::PTY_Fork_Failed);
    EXPECT_STREQ(fast_terminal_error_name(e), "PTY_Fork_Failed");
    EXPECT_EQ(count_entries("/proc/self/fd"), fds);
    EXPECT_EQ(count_entries("/proc/self/task"), threads);
}

TEST(Pty, RecordAllocationFailureIsOutOfMemory) {
    Fast_Allocator failing{[](void*, size_t) -> void* { return nullptr; }, [](void*, void*) {}, nullptr};
    Fast_Terminal_Error e;
    EXPECT_EQ(fast_terminal_create(24, 80, "/bin/sh", failing, &e), nullptr);
    EXPECT_EQ(e, Fast_Terminal_Error::Out_Of_Memory);
}

TEST(Pty, LoginShellGetsEnvironmentSizeAndCleanProcessState) {
    // A descriptor without close-on-exec and an ignored signal in this
    // process must not reach the shell.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    ASSERT_GE(dup2(pipefd[0], 57), 0);
    signal(SIGPIPE, SIG_IGN);
    std::string shell = write_script(
        "echo \"ARGS=$# $1 TERM=$TERM COLORTERM=$COLORTERM\"\n"
        "echo \"SIZE=$(stty size)\"\n"
        "if [ -e /proc/$$/fd/57 ]; then echo FD=LEAKED; else echo FD=CLEAN; fi\n"
        "echo \"IGN=$(grep SigIgn /proc/$$/status | cut -f2)\"\n"
        "echo DONE\n"
        "sleep 30\n");
    Fast_Terminal_Error e;
    Fast_Terminal* t = fast_terminal_create(24, 80, shell.c_str(), fast_allocator_default(), &e);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "DONE"); }));
    std::string s = screen_text(t);
    EXPECT_TRUE(contains(s, "ARGS=1 -l TERM=xterm-256color COLORTERM=truecolor")) << s;
    EXPECT_TRUE(contains(s, "SIZE=24 80")) << s;
    EXPECT_TRUE(contains(s, "FD=CLEAN")) << s;
    EXPECT_TRUE(contains(s, "IGN=0000000000000000")) << s;
    // Output that arrived before any callback was installed is on the screen.
    EXPECT_EQ(t->data_available.load(), 1u);
    fast_terminal_destroy(t);
    signal(SIGPIPE, SIG_DFL);
    close(57);
    close(pipefd[0]);
    close(pipefd[1]);
    unlink(shell.c_str());
}

TEST(Pty, EmptyShellAndNoShellVariableRunBash) {
    const char* old = getenv("SHELL");
    std::string saved = old ? old : "";
    unsetenv("SHELL");
    Fast_Terminal_Error e;
    Fast_Terminal* t = fast_terminal_create(24, 80, "", fast_allocator_default(), &e);
    if (old) setenv("SHELL", saved.c_str(), 1);
    ASSERT_NE(t, nullptr);
    std::string want = std::string("/bin/bash") + '\0' + "-l" + '\0';
    std::string cmdline;
    for (int i = 0; i < 2000 && cmdline != want; i++) {
        std::ifstream f("/proc/" + std::to_string(child_of(t)) + "/cmdline");
        cmdline.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(cmdline, want);
    fast_terminal_destroy(t);
}

TEST(Pty, RepliesReachTheShellAndOutputIsSignalled) {
    Fast_Terminal* t = run_sh(
        "stty -icanon -echo min 1; printf '\\033[5n'; r=$(dd bs=4 count=1 2>/dev/null); "
        "printf 'GOT:%s\\n' \"$r\" | cat -v; sleep 30");
    std::atomic<int> calls{0};
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->callbacks.userdata = &calls;
        t->callbacks.on_output = [](void* u) { static_cast<std::atomic<int>*>(u)->fetch_add(1); };
    }
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "GOT:^[[0n"); }));
    EXPECT_GE(calls.load(), 1);
    fast_terminal_destroy(t);
}

// A file shown with cat can ask for reports; whatever the reports carry is
// typed into the shell's input. Text planted in the file (a title, a
// setting or capability name, a clipboard selection) must never come back.
TEST(Pty, PlantedTextNeverReachesTheShellsInput) {
    char planted[] = "/tmp/fast_terminal_plantedXXXXXX";
    close(mkstemp(planted));
    char input[] = "/tmp/fast_terminal_inputXXXXXX";
    close(mkstemp(input));
    {
        std::ofstream f(planted, std::ios::binary);
        f << "\x1b]0;;touch A;\x07\x1b[21t\x1b[20t"  // title and icon label reports
          << "\x1bP$q;touch B;\x1b\\"                // unknown setting
          << "\x1bP+qtouch C\x1b\\"                  // capability name that is no name
          << "\x1b]52;touch D;?\x07"                   // clipboard selection
          << "\x1b[5n";                                 // an ordinary report, to see replies arrive
    }
    // The child reads its input for a while after the file and keeps it.
    Fast_Terminal* t = run_sh(std::string("stty -icanon -echo min 0 time 20; cat ") + planted + "; head -c 4096 > " + input +
                              "; echo READ-DONE; sleep 30");
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "READ-DONE"); }));
    std::ifstream in(input, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contains(got, "\x1b[0n")) << got;
    EXPECT_FALSE(contains(got, "touch")) << got;
    EXPECT_TRUE(contains(got, "\x1b]l\x1b\\")) << got;
    EXPECT_TRUE(contains(got, "\x1bP0$r\x1b\\")) << got;
    fast_terminal_destroy(t);
    unlink(planted);
    unlink(input);
}

TEST(Pty, ShellRequestedResizeChangesModelAndKernelSize) {
    Fast_Terminal* t = run_sh("printf '\\033[8;30;100t'; i=0; "
                              "while [ \"$(stty size)\" != '30 100' ] && [ $i -lt 2000 ]; do sleep 0.005; i=$((i+1)); done; "
                              "echo \"SIZE=$(stty size)\"; "
                              "printf '\\033[8;30;100t\\033[8;0;0t'; echo AGAIN; sleep 30");
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "AGAIN"); }));
    EXPECT_TRUE(contains(screen_text(t), "SIZE=30 100"));
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        EXPECT_EQ(t->rows, 30);
        EXPECT_EQ(t->cols, 100);
        EXPECT_EQ(t->screen.rows, 30);
        EXPECT_EQ(t->screen.cols, 100);
        EXPECT_EQ(t->parser.alt_screen_cells_len, 3000);
    }
    EXPECT_EQ(t->external_resize_pending.exchange(0), 1u);
    fast_terminal_destroy(t);
}

// An editor's region for 24 rows does not outlive a taller window: after
// the size change the shell's output scrolls the whole 32-row screen, so
// the last of 100 lines is on the last row and the first rows scrolled off.
TEST(Pty, GrownScreenScrollsAsAWholeAfterAnOldRegion) {
    Fast_Terminal* t = run_sh("printf '\\033[1;24r\\033[8;32;80t'; i=0; "
                              "while [ \"$(stty size)\" != '32 80' ] && [ $i -lt 2000 ]; do sleep 0.005; i=$((i+1)); done; "
                              "i=1; while [ $i -le 100 ]; do echo $i; i=$((i+1)); done; printf END; sleep 30");
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "END"); }));
    std::string s = screen_text(t);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < s.size();) {
        size_t nl = s.find('\n', pos);
        if (nl == std::string::npos) nl = s.size();
        lines.push_back(s.substr(pos, nl - pos));
        pos = nl + 1;
    }
    ASSERT_GE(lines.size(), 32u) << s;
    EXPECT_EQ(lines[0], "70") << s;
    EXPECT_EQ(lines[30], "100") << s;
    EXPECT_EQ(lines[31], "END") << s;
    fast_terminal_destroy(t);
}

TEST(Pty, ShutdownEndsShellsThatIgnoreHangupAndTerminate) {
    for (const char* traps : {"trap '' HUP", "trap '' HUP TERM"}) {
        Fast_Terminal* t = run_sh(std::string(traps) + "; echo READY; while :; do sleep 0.05; done");
        ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "READY"); }));
        pid_t pid = child_of(t);
        fast_terminal_destroy(t);  // must return; the child is reaped
        EXPECT_TRUE(process_gone(pid)) << traps;
    }
}

static double process_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TEST(Pty, ReaderIdlesAfterTheShellExits) {
    Fast_Terminal* t = run_sh("echo bye");
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "bye"); }));
    pid_t pid = child_of(t);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    pty_mark_reaped(t->pty);
    // A reader that retried failing reads without pausing would burn a whole
    // core here; compare CPU time used against the time slept.
    double before = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double used = process_cpu_seconds() - before;
    EXPECT_LT(used, 0.15);
    EXPECT_TRUE(t->pty_running.load());
    fast_terminal_destroy(t);
}

TEST(Pty, WritesGiveUpWhenTheShellNeverReads) {
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
    Fast_Terminal_Error e;
    Fast_PTY* pty = pty_open_argv(24, 80, argv, fast_allocator_default(), &e);
    ASSERT_NE(pty, nullptr);
    pty_write(pty, nullptr, 0);
    std::string big(1 << 20, 'x');
    pty_write(pty, reinterpret_cast<const uint8_t*>(big.data()), big.size());  // returns at once: queued or dropped
    pid_t pid = pty->child_pid;
    pty_close(pty);
    EXPECT_TRUE(process_gone(pid));
}

// Voluntary context switches of every thread of this process but the
// calling one: how often the others woke up.
static long other_threads_wakeups() {
    long total = 0;
    const std::string self = std::to_string(gettid());
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    closedir(d);
    return total;
}

// A quiet shell leaves the reader asleep in poll: no wake-ups until output,
// input to queue, or the shutdown.
TEST(Pty, IdleReaderDoesNotWakeUp) {
    Fast_Terminal* t = run_sh("echo READY; exec sleep 30");
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "READY"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long before = other_threads_wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long woke = other_threads_wakeups() - before;
    // A reader sleeping 1 ms between reads would wake about 500 times.
    EXPECT_LT(woke, 10);
    fast_terminal_destroy(t);  // the wake-up pipe ends the poll
}

// A program that never reads its input must not stall the keyboard's
// writer: keys wait in the bounded queue, the rest are dropped at once with
// one log line, and the program later gets the queued keys in order.
TEST(Pty, InputToAShellThatDoesNotReadIsQueuedThenDropped) {
    char go[] = "/tmp/fast_terminal_goXXXXXX";
    close(mkstemp(go));
    unlink(go);
    char out[] = "/tmp/fast_terminal_keysXXXXXX";
    close(mkstemp(out));
    Fast_Terminal* t = run_sh(std::string("stty raw -echo; echo RAW; while [ ! -e ") + go +
                              " ]; do sleep 0.05; done; exec cat > " + out);
    ASSERT_TRUE(wait_for_screen(t, [](const std::string& s) { return contains(s, "RAW"); }));
    // 80,000 keys of 32 bytes: twice what the queue and the kernel hold.
    std::string sent;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 80000; i++) {
        char key[33];
        std::snprintf(key, sizeof key, "key %027d", i);
        pty_write(t->pty, reinterpret_cast<const uint8_t*>(key), 32);
        sent.append(key, 32);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = log.find("not reading its input"); at != std::string::npos; at = log.find("not reading its input", at + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << log;
    ASSERT_TRUE(pty_has_queued(t->pty));
    close(open(go, O_CREAT | O_WRONLY, 0600));
    // The queue drains into the program once it reads.
    std::string got;
    for (int i = 0; i < 2000; i++) {
        std::ifstream f(out, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (got.size() >= FAST_PTY_QUEUE_MAX && !pty_has_queued(t->pty)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ifstream f(out, std::ios::binary);
    got.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    EXPECT_GE(got.size(), FAST_PTY_QUEUE_MAX);
    EXPECT_LT(got.size(), sent.size());
    EXPECT_EQ(got.size() % 32, 0u);
    EXPECT_EQ(got, sent.substr(0, got.size()));  // whole keys, in order, none lost before the drop
    fast_terminal_destroy(t);
    unlink(go);
    unlink(out);
}

TEST(Pty, KeyboardAndReplyWritesFromTwoThreadsStayWhole) {
    // Two threads write long lines at once while the child copies its input
    // to a file; with partial writes under buffer pressure, lines must still
    // arrive unmixed.
    char path[] = "/tmp/fast_terminal_linesXXXXXX";
    close(mkstemp(path));
    Fast_Terminal* t = run_sh(std::string("stty -echo; exec cat > ") + path);
    std::string a = std::string(1000, 'A') + "\n";
    std::string b = std::string(1000, 'B') + "\n";
    std::thread other([&] {
        for (int i = 0; i < 100; i++) pty_write(t->pty, reinterpret_cast<const uint8_t*>(b.data()), b.size());
    });
    for (int i = 0; i < 100; i++) pty_write(t->pty, reinterpret_cast<const uint8_t*>(a.data()), a.size());
    other.join();
    std::string content;
    for (int i = 0; i < 2000 && content.size() < 200 * 1001; i++) {
        std::ifstream f(path);
        content.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(content.size(), 200u * 1001u);
    size_t pos = 0, lines = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        std::string line = content.substr(pos, end - pos);
        EXPECT_TRUE(line == a.substr(0, 1000) || line == b.substr(0, 1000)) << "line " << lines << " is mixed";
        if (end == std::string::npos) break;
        pos = end + 1;
        lines++;
    }
    fast_terminal_destroy(t);
    unlink(path);
}

}  // namespace
