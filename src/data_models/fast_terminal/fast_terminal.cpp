// Creation and destruction of the terminal model, and the reader thread that
// feeds shell output to the parser chunk by chunk.
#include "fast_terminal.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <new>

static Fast_Terminal* fast_terminal_alloc(int64_t rows, int64_t cols, Fast_Allocator allocator) {
    void* mem = fast_alloc(allocator, sizeof(Fast_Terminal));
    if (!mem) return nullptr;
    Fast_Terminal* t = new (mem) Fast_Terminal();
    t->allocator = allocator;
    t->rows = rows;
    t->cols = cols;
    screen_init(&t->screen, rows, cols, allocator);
    parser_init(&t->parser, &t->screen, nullptr, allocator);
    screen_cache_init(&t->cache, rows, cols, allocator);
    scrollback_init(&t->scrollback, FAST_TERMINAL_SCROLLBACK_LINES, allocator);
    t->parser.scrollback = &t->scrollback;
    t->scrollback.combining_pool = &t->screen.combining_pool;
    return t;
}

static bool fast_terminal_start_reader(Fast_Terminal* t) {
    t->pty_running = true;
    t->pty_shutdown = false;
    try {
        t->pty_thread = new std::thread(pty_reader_proc, t);
    } catch (...) {
        t->pty_thread = nullptr;
        t->pty_running = false;
        return false;
    }
    return true;
}

static Fast_Terminal* fast_terminal_create_common(int64_t rows, int64_t cols, const char* shell, char* const* argv,
                                                  Fast_Allocator allocator, Fast_Terminal_Error* error, int* exec_errno) {
    Fast_Terminal* t = fast_terminal_alloc(rows, cols, allocator);
    if (!t) {
        *error = Fast_Terminal_Error::Out_Of_Memory;
        return nullptr;
    }
    Fast_Terminal_Error e = Fast_Terminal_Error::None;
    t->pty = argv ? pty_open_argv(rows, cols, argv, allocator, &e, exec_errno) : pty_open(rows, cols, shell, allocator, &e);
    if (!t->pty) {
        fast_terminal_destroy(t);
        *error = e == Fast_Terminal_Error::Out_Of_Memory ? Fast_Terminal_Error::Out_Of_Memory : e;
        return nullptr;
    }
    if (!fast_terminal_start_reader(t)) {
        pty_close(t->pty);
        t->pty = nullptr;
        fast_terminal_destroy(t);
        *error = Fast_Terminal_Error::Out_Of_Memory;
        return nullptr;
    }
    *error = Fast_Terminal_Error::None;
    return t;
}

Fast_Terminal* fast_terminal_create(int64_t rows, int64_t cols, const char* shell, Fast_Allocator allocator,
                                    Fast_Terminal_Error* error) {
    return fast_terminal_create_common(rows, cols, shell, nullptr, allocator, error, nullptr);
}

Fast_Terminal* fast_terminal_create_argv(int64_t rows, int64_t cols, char* const* argv, Fast_Allocator allocator,
                                         Fast_Terminal_Error* error, int* exec_errno) {
    return fast_terminal_create_common(rows, cols, nullptr, argv, allocator, error, exec_errno);
}

Fast_Terminal* fast_terminal_create_detached(int64_t rows, int64_t cols, Fast_Allocator allocator, Fast_Terminal_Error* error) {
    Fast_Terminal* t = fast_terminal_alloc(rows, cols, allocator);
    *error = t ? Fast_Terminal_Error::None : Fast_Terminal_Error::Out_Of_Memory;
    return t;
}

void fast_terminal_stop_reader(Fast_Terminal* t) {
    if (!t->pty_thread) return;
    t->pty_shutdown = true;
    pty_wake(t->pty);
    t->pty_thread->join();
    delete t->pty_thread;
    t->pty_thread = nullptr;
}

void fast_terminal_destroy(Fast_Terminal* t) {
    if (!t) return;
    fast_terminal_stop_reader(t);
    if (t->pty) {
        pty_close(t->pty);
        t->pty = nullptr;
    }
    scrollback_destroy(&t->scrollback);
    screen_cache_destroy(&t->cache);
    parser_destroy(&t->parser);
    screen_destroy(&t->screen);
    Fast_Allocator a = t->allocator;
    t->~Fast_Terminal();
    fast_free(a, t);
}

std::vector<uint8_t> fast_terminal_take_responses_locked(Fast_Terminal* t) {
    std::vector<uint8_t> out;
    out.swap(t->parser.response_bytes);
    t->parser.response_ends.clear();
    return out;
}

void fast_terminal_write_responses(Fast_Terminal* t, std::vector<uint8_t>& bytes) {
    if (t->pty && !bytes.empty()) pty_write(t->pty, bytes.data(), bytes.size());
    std::vector<uint8_t>().swap(bytes);
}

// The request already moved the parser's simulated window and, for a column
// mode switch, its right margin to the asked-for size; both go back to the
// size the screen keeps.
static void decline_resize_locked(Fast_Terminal* t) {
    Fast_Parser& p = t->parser;
    p.winops_rows = p.winops_display_rows = t->rows;
    p.winops_cols = p.winops_display_cols = t->cols;
    p.winops_window_px_h = p.winops_screen_px_h = parser_winops_px_h(&p, t->rows);
    p.winops_window_px_w = p.winops_screen_px_w = parser_winops_px_w(&p, t->cols);
    p.cursor_row = std::min(p.cursor_row, t->rows - 1);
    p.cursor_col = std::min(p.cursor_col, t->cols - 1);
    if (p.modes.left_right_margins) {
        p.margin_left = std::clamp<int64_t>(p.margin_left, 0, t->cols - 1);
        p.margin_right = std::min(std::max(p.margin_right, p.margin_left), t->cols - 1);
    } else {
        p.margin_left = 0;
        p.margin_right = t->cols - 1;
    }
}

void fast_terminal_fit_parser_locked(Fast_Terminal* t, int64_t old_rows, int64_t old_cols) {
    Fast_Parser& p = t->parser;
    const int64_t r = t->screen.rows, c = t->screen.cols;
    // A region or margins set for the old size would leave the rows or
    // columns a taller or wider window adds outside every scroll (a shell
    // after an editor that set 1;24 scrolls only those 24 rows), so every
    // size change returns both to the whole screen; the margin mode stays.
    p.scroll_top = 0;
    p.scroll_bottom = 0;
    p.margin_left = 0;
    p.margin_right = c - 1;
    p.cursor_row = std::clamp<int64_t>(p.cursor_row, 0, std::max<int64_t>(r - 1, 0));
    p.cursor_col = std::clamp<int64_t>(p.cursor_col, 0, std::max<int64_t>(c - 1, 0));
    parser_resize_alt_buffers(&p, old_rows, old_cols, r, c);
}

void fast_terminal_apply_pending_resize_locked(Fast_Terminal* t) {
    Fast_Parser& p = t->parser;
    if (!p.resize_pending) return;
    p.resize_pending = false;
    // The request comes from whatever runs in the terminal; a size no window
    // could show would only exhaust memory, so it is capped.
    int64_t r = std::min(p.resize_rows, FAST_TERMINAL_MAX_DIMENSION);
    int64_t c = std::min(p.resize_cols, FAST_TERMINAL_MAX_DIMENSION);
    if (r < 1 || c < 1 || (r == t->rows && c == t->cols)) return;
    if (t->size_set_by_view) {
        decline_resize_locked(t);
        return;
    }
    int64_t old_rows = t->screen.rows, old_cols = t->screen.cols;
    t->rows = r;
    t->cols = c;
    screen_resize(&t->screen, r, c, t->allocator);
    fast_terminal_fit_parser_locked(t, old_rows, old_cols);
    pty_set_size(t->pty, r, c);
    t->external_resize_pending.exchange(1);
}

void fast_terminal_feed_locked(Fast_Terminal* t, const uint8_t* bytes, size_t length) {
    fast_terminal_apply_pending_resize_locked(t);
    size_t done = 0;
    while (done < length) {
        done += parser_feed_until_resize(&t->parser, bytes + done, length - done);
        fast_terminal_apply_pending_resize_locked(t);
    }
}

// Feeds one chunk to the parser under the mutex, then writes the replies
// and signals the output outside it.
static void reader_take_chunk(Fast_Terminal* t, const uint8_t* buf, size_t n) {
    std::vector<uint8_t> replies;
    void (*on_output)(void*) = nullptr;
    void* userdata = nullptr;
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        if (t->parser.screen) fast_terminal_feed_locked(t, buf, n);
        t->cache_stale.exchange(1);
        replies = fast_terminal_take_responses_locked(t);
        t->data_available.exchange(1);
        on_output = t->callbacks.on_output;
        userdata = t->callbacks.userdata;
    }
    if (!replies.empty()) fast_terminal_write_responses(t, replies);
    if (on_output) on_output(userdata);
}

static void drain_wake_pipe(int fd) {
    uint8_t sink[64];
    while (read(fd, sink, sizeof(sink)) > 0) {
    }
}

// The reader sleeps in poll until the shell writes, the master can take
// queued input, or the wake-up pipe says there is input to queue or the
// terminal is shutting down; an idle terminal costs no wake-ups at all.
void pty_reader_proc(Fast_Terminal* t) {
    if (t->pty_shutdown) {
        t->pty_running = false;
        return;
    }
    uint8_t buf[4096];
    // The pseudo-terminal keeps its slave side open itself, so the master
    // never reports a hang-up while the terminal lives. Should a read fail
    // all the same (end of file, an error), reads would fail at once again:
    // the next pass then waits on the wake-up pipe alone, for up to 10 ms.
    bool hung_up = false;
    while (!t->pty_shutdown) {
        Fast_PTY* pty = t->pty;
        if (!pty) {
            poll(nullptr, 0, 10);
            continue;
        }
        pollfd fds[2] = {};
        fds[0].fd = hung_up ? -1 : pty->master_fd;
        fds[0].events = short(POLLIN | (pty_has_queued(pty) ? POLLOUT : 0));
        fds[1].fd = pty->wake_read_fd;
        fds[1].events = POLLIN;
        // Without a wake-up pipe the flag is still seen within 10 ms.
        const int timeout = hung_up || pty->wake_read_fd < 0 ? 10 : -1;
        hung_up = false;
        if (poll(fds, 2, timeout) < 0) continue;
        if (fds[1].revents & POLLIN) drain_wake_pipe(pty->wake_read_fd);
        if (fds[0].revents & POLLOUT) pty_flush_queue(pty);
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(pty->master_fd, buf, sizeof(buf));
        if (n > 0) reader_take_chunk(t, buf, size_t(n));
        else if (!(n < 0 && (errno == EAGAIN || errno == EINTR))) hung_up = true;
    }
    t->pty_running = false;
}
