// The stop of a running script from outside its reach: see the header.
#include "chez_script_watch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ---- The application's close request ------------------------------------------

// Held while the window system is asked, from whichever thread asks.
std::mutex g_hook_mutex;
bool (*g_close_hook)(void*) = nullptr;
void* g_close_hook_app = nullptr;

// Asking costs a system call or more, so the timer asks every few
// milliseconds at most.
constexpr int64_t k_poll_interval_ns = 4'000'000;
std::atomic<int64_t> g_last_ask_ns{0};

bool ask_close_hook() {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_last_ask_ns.store(monotonic_ns());
    return g_close_hook && g_close_hook(g_close_hook_app);
}

// ---- The outermost script run --------------------------------------------------

// Guards the run record; the watchdog holds it while it looks, so a run
// cannot end (and the frame loop take the window system back) meanwhile.
std::mutex g_run_mutex;
int g_depth = 0;  // main thread only
uint64_t g_next_seq = 1;
std::atomic<uint64_t> g_active_seq{0};  // 0: no script runs
char g_run_name[512] = "";
// When a close request was first seen during the run `g_close_seq`.
std::atomic<uint64_t> g_close_seq{0};
std::atomic<int64_t> g_close_seen_ns{0};

void note_close_seen() {
    const uint64_t seq = g_active_seq.load();
    if (seq == 0 || g_close_seq.load() == seq) return;
    g_close_seen_ns.store(monotonic_ns());
    g_close_seq.store(seq);
}

bool close_seen_in_this_run() {
    const uint64_t seq = g_active_seq.load();
    return seq != 0 && g_close_seq.load() == seq;
}

// ---- The watchdog --------------------------------------------------------------

// A close must end a script within a few seconds; the script's own stop
// needs milliseconds, so this only ever ends a script that turned it off.
std::atomic<int64_t> g_close_deadline_ns{5'000'000'000};
// Without the timer's questions for this long, the watchdog asks itself:
// the script has switched the timer off or disabled interrupts.
constexpr int64_t k_silent_ns = 500'000'000;
constexpr auto k_watch_period = std::chrono::milliseconds(50);

// Never destroyed: the watchdog still waits on it while the program exits.
struct Watch_Sync {
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
};
Watch_Sync& watch_sync() {
    static Watch_Sync* sync = new Watch_Sync;
    return *sync;
}

// The last resort, for a script whose own stop did not hold.
[[noreturn]] void end_program(const char* why) {
    std::fprintf(stderr, "Scheme script %s stopped: %s and the script would not stop; the program ends\n",
                 g_run_name[0] ? g_run_name : "<start-up>", why);
    std::fflush(stderr);
    _exit(1);
}

void watch_once() {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    const uint64_t seq = g_active_seq.load();
    if (seq == 0) return;
    const int64_t now = monotonic_ns();
    if (now - g_last_ask_ns.load() > k_silent_ns && ask_close_hook()) note_close_seen();
    if (g_close_seq.load() == seq && now - g_close_seen_ns.load() > g_close_deadline_ns.load())
        end_program("the window was asked to close");
}

// Sleeps while no script runs, so an idle program is not woken.
void watch_loop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(watch_sync().mutex);
            watch_sync().wake.wait(lock, [] { return g_active_seq.load() != 0; });
        }
        std::this_thread::sleep_for(k_watch_period);
        watch_once();
    }
}

void start_watchdog() {
    std::lock_guard<std::mutex> lock(watch_sync().mutex);
    if (watch_sync().started) return;
    watch_sync().started = true;
    std::thread(watch_loop).detach();
}

// ---- The heap's mapped memory --------------------------------------------------

std::atomic<uint64_t> g_heap_limit{uint64_t(1) << 30};
std::atomic<uint64_t> g_mapped{0};

// The collector copies what lives into fresh memory and keeps as much again
// in reserve, so a heap held at its limit maps about twice that.
uint64_t mapped_ceiling(uint64_t limit) { return 2 * limit + (uint64_t(512) << 20); }

}  // namespace

// The run time's only calls of mmap and munmap, renamed to these in its
// kernel object: they are its heap's segments.
extern "C" void* quorin_chez_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    const uint64_t limit = g_heap_limit.load();
    if (limit > 0 && g_mapped.load() + length > mapped_ceiling(limit)) {
        char why[128];
        std::snprintf(why, sizeof why, "the Scheme heap passed its limit of %llu MiB",
                      static_cast<unsigned long long>(limit >> 20));
        end_program(why);
    }
    void* p = mmap(addr, length, prot, flags, fd, offset);
    if (p != MAP_FAILED) g_mapped.fetch_add(length);
    return p;
}

extern "C" int quorin_chez_munmap(void* addr, size_t length) {
    const int r = munmap(addr, length);
    if (r == 0) {
        uint64_t have = g_mapped.load();
        while (!g_mapped.compare_exchange_weak(have, have > length ? have - length : 0)) {
        }
    }
    return r;
}

Script_Run_Scope::Script_Run_Scope(std::string_view name) {
    if (g_depth++ > 0) return;
    start_watchdog();
    std::lock_guard<std::mutex> lock(g_run_mutex);
    const size_t n = std::min(name.size(), sizeof g_run_name - 1);
    name.copy(g_run_name, n);
    g_run_name[n] = '\0';
    {
        std::lock_guard<std::mutex> wake(watch_sync().mutex);
        g_active_seq.store(g_next_seq++);
    }
    watch_sync().wake.notify_one();
}

Script_Run_Scope::~Script_Run_Scope() {
    if (--g_depth > 0) return;
    std::lock_guard<std::mutex> lock(g_run_mutex);
    g_active_seq.store(0);
}

void script_watch_set_close_hook(bool (*close_requested)(void* app), void* app) {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    g_close_hook = close_requested;
    g_close_hook_app = app;
}

bool script_watch_close_pending() {
    if (!ask_close_hook()) return false;
    note_close_seen();
    return true;
}

bool script_watch_sleep(int64_t ns) {
    constexpr int64_t slice_ns = 10'000'000;
    const int64_t end_ns = monotonic_ns() + ns;
    for (;;) {
        if (script_watch_close_pending()) return false;
        const int64_t now_ns = monotonic_ns();
        if (now_ns >= end_ns) return true;
        const int64_t until_ns = std::min(end_ns, now_ns + slice_ns);
        const timespec until{static_cast<time_t>(until_ns / 1'000'000'000), static_cast<long>(until_ns % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
}

int script_watch_poll_stop() {
    if (close_seen_in_this_run()) return 1;
    if (monotonic_ns() - g_last_ask_ns.load() < k_poll_interval_ns) return 0;
    return script_watch_close_pending() ? 1 : 0;
}

void script_watch_set_heap_limit(uint64_t bytes) { g_heap_limit.store(bytes); }
uint64_t script_watch_heap_limit() { return g_heap_limit.load(); }
uint64_t script_watch_mapped_bytes() { return g_mapped.load(); }

void script_watch_set_close_deadline(double seconds) {
    g_close_deadline_ns.store(static_cast<int64_t>(seconds * 1e9));
}
