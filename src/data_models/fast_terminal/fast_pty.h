// The pseudo-terminal and the shell process on its slave side.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>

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

struct Fast_PTY {
    int32_t master_fd;  // -1 when closed
    int32_t child_pid;  // <= 0 when there is none
    char slave_name[64];
    Fast_Allocator allocator;
    // Keyboard bytes (user-interface thread) and reply bytes (reader thread)
    // go to the same descriptor; the lock keeps one write sequence whole.
    std::mutex write_mutex;
    bool child_reaped;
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
void pty_write(Fast_PTY* pty, const uint8_t* bytes, size_t length);
void pty_set_size(Fast_PTY* pty, int64_t rows, int64_t cols);
// Notes that the owner reaped the child itself, so close sends no signal.
void pty_mark_reaped(Fast_PTY* pty);
void pty_close(Fast_PTY* pty);

// Like pty_open but runs argv (argv[0] looked up on PATH) instead of a login
// shell. A program that cannot be started is reported as PTY_Exec_Failed,
// with the reason in *exec_errno when that is given.
Fast_PTY* pty_open_argv(int64_t rows, int64_t cols, char* const* argv, Fast_Allocator allocator, Fast_Terminal_Error* error,
                        int* exec_errno = nullptr);
