// The pseudo-terminal and the shell process on its slave side.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "fast_alloc.h"

enum class Fast_Terminal_Error : int64_t {
    None = 0,
    PTY_Open_Failed = 1,
    PTY_Fork_Failed = 2,
    PTY_Exec_Failed = 3,
    Invalid_Size = 4,
    Out_Of_Memory = 5,
    Already_Running = 6,
    Not_Running = 7,
};

const char* fast_terminal_error_name(Fast_Terminal_Error e);

// Input the shell has not taken yet waits in a queue of at most this many
// bytes; what does not fit is dropped at once.
constexpr size_t FAST_PTY_QUEUE_MAX = size_t(1) << 20;

struct Fast_PTY {
    int32_t master_fd;  // -1 when closed
    int32_t child_pid;  // <= 0 when there is none
    char slave_name[64];
    Fast_Allocator allocator;
    // Keyboard bytes (user-interface thread) and reply bytes (reader thread)
    // go to the same descriptor; the lock keeps one write sequence whole and
    // guards the queue.
    std::mutex write_mutex;
    bool child_reaped;
    // Bytes waiting for the master to become writable, oldest first from
    // queue_head; the reader thread writes them when poll says it can.
    std::vector<uint8_t> queue;
    size_t queue_head;
    bool queue_overflow_logged;  // one log line per spell of dropped input
    // Wakes the reader from its poll: input was queued, or it is to stop.
    int32_t wake_read_fd, wake_write_fd;
    // The slave side, held open so that the master never reads as hung up
    // (before the child has opened it, or after the shell is gone).
    int32_t slave_hold_fd;
};

struct Winsize_Record {
    uint16_t ws_row, ws_col, ws_xpixel, ws_ypixel;
};

// Process-creation hooks, replaceable by tests to make fork fail.
struct Fast_PTY_Hooks {
    pid_t (*fork_fn)();
};
void fast_pty_set_hooks(const Fast_PTY_Hooks* hooks);

Fast_PTY* pty_open(int64_t rows, int64_t cols, const char* shell, Fast_Allocator allocator, Fast_Terminal_Error* error);
// Runs in the child after fork; never returns. When report_fd is not -1 the
// errno of a failed exec (or of opening the slave side) is written to it; it
// is closed on exec, so the parent reads end of file when the program started.
[[noreturn]] void pty_child_setup(const char* slave_name, int master_fd, const char* shell, char* const* argv_override,
                                  int report_fd = -1);
// Never blocks: writes what the master takes now and queues the rest for
// the reader thread (pty_flush_queue); input beyond the queue's bound is
// dropped, with one log line until the queue has drained again.
void pty_write(Fast_PTY* pty, const uint8_t* bytes, size_t length);
// Writes queued bytes while the master takes them; true while some wait.
bool pty_flush_queue(Fast_PTY* pty);
bool pty_has_queued(Fast_PTY* pty);
// Ends the reader's current poll.
void pty_wake(Fast_PTY* pty);
void pty_set_size(Fast_PTY* pty, int64_t rows, int64_t cols);
// Notes that the owner reaped the child itself, so close sends no signal.
void pty_mark_reaped(Fast_PTY* pty);
void pty_close(Fast_PTY* pty);

// Like pty_open but runs argv (argv[0] looked up on PATH) instead of a login
// shell. A program that cannot be started is reported as PTY_Exec_Failed,
// with the reason in *exec_errno when that is given.
Fast_PTY* pty_open_argv(int64_t rows, int64_t cols, char* const* argv, Fast_Allocator allocator, Fast_Terminal_Error* error,
                        int* exec_errno = nullptr);
