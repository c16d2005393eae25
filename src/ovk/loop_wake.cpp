// Frame-loop wake-ups: see the header.
#include "loop_wake.h"

#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace ovk {

namespace {

std::once_flag g_register_once;
uint32_t g_wake_type = 0;  // (uint32_t)-1 when SDL had no event type left
std::atomic<bool> g_wake_posted{false};
// Set while the loop sleeps in its own poll: wake-ups then go to the
// descriptor instead of SDL's queue.
std::atomic<int> g_wake_fd{-1};

uint32_t wake_event_type() {
    std::call_once(g_register_once, [] { g_wake_type = SDL_RegisterEvents(1); });
    return g_wake_type;
}

// The X connection's descriptor of the window, or -1 (not X11, no window).
int x11_connection_fd(SDL_Window* window) {
    if (window == nullptr) return -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

struct Poll_Wait {
    SDL_Window* window = nullptr;  // the window the descriptors were found for
    int x_fd = -1;
    int wake_fd = -1;
};
Poll_Wait g_poll;

bool poll_wait_ready(App& app) {
    if (app.window != g_poll.window) {
        g_poll.window = app.window;
        g_poll.x_fd = x11_connection_fd(app.window);
        if (g_poll.x_fd >= 0 && g_poll.wake_fd < 0) g_poll.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    return g_poll.x_fd >= 0 && g_poll.wake_fd >= 0;
}

void drain(int fd) {
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace

double loop_clock_seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void request_pass_at(App& app, double t) {
    if (app.pass_deadline <= 0.0 || t < app.pass_deadline) app.pass_deadline = t;
}

void request_pass_in(App& app, double seconds) { request_pass_at(app, loop_clock_seconds() + seconds); }

void wake_frame_loop() {
    // One wake-up in flight is enough; a flood of output must not fill the
    // queue.
    if (g_wake_posted.exchange(true)) return;
    if (const int fd = g_wake_fd.load(); fd >= 0) {
        const uint64_t one = 1;
        if (write(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one) || errno == EAGAIN) return;
    }
    const uint32_t type = wake_event_type();
    SDL_Event e{};
    e.type = type;
    if (type == static_cast<uint32_t>(-1) || SDL_PushEvent(&e) != 1) g_wake_posted.store(false);
}

bool take_wake_event(const SDL_Event& e) {
    const uint32_t type = wake_event_type();
    if (type == static_cast<uint32_t>(-1) || e.type != type) return false;
    g_wake_posted.store(false);
    return true;
}

bool wait_event(App& app, SDL_Event* event, int timeout_ms) {
    // Reads what the connection has buffered into SDL's queue first: poll
    // only sees what is still unread on the socket.
    if (SDL_PollEvent(event) != 0) return true;
    if (timeout_ms <= 0) return false;
    if (!poll_wait_ready(app)) return SDL_WaitEventTimeout(event, timeout_ms) != 0;
    // From here a wake-up writes the descriptor; one posted before is
    // pending already and the loop does not sleep.
    g_wake_fd.store(g_poll.wake_fd);
    if (!g_wake_posted.load()) {
        pollfd fds[2] = {{g_poll.x_fd, POLLIN, 0}, {g_poll.wake_fd, POLLIN, 0}};
        poll(fds, 2, timeout_ms);
    }
    g_wake_fd.store(-1);
    drain(g_poll.wake_fd);
    // The pass that follows shows whatever the wakers did before waking.
    g_wake_posted.store(false);
    return SDL_PollEvent(event) != 0;
}

}  // namespace ovk
