// One terminal: screen, parser, row cache, scrollback, pseudo-terminal and
// reader thread, guarded by one mutex with a few atomic hand-shake flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fast_parser.h"
#include "fast_pty.h"
#include "fast_row_cache.h"
#include "fast_scrollback.h"
#include "fast_screen.h"

struct Fast_Terminal_Callbacks {
    void (*on_title)(const char* title, void* userdata);
    void (*on_icon)(const char* icon, void* userdata);
    void (*on_bell)(void* userdata);
    void (*on_resize)(int64_t rows, int64_t cols, void* userdata);
    void (*on_output)(void* userdata);
    void* userdata;
};

struct Fast_Terminal {
    Fast_Screen screen;  // first field: a screen pointer is a terminal pointer
    Fast_Parser parser;
    Screen_Cache cache;
    Scrollback_Buffer scrollback;
    Fast_PTY* pty;
    std::thread* pty_thread;
    std::atomic<bool> pty_running;
    std::atomic<bool> pty_shutdown;
    std::atomic<uint32_t> data_available;
    std::atomic<uint32_t> external_resize_pending;
    std::atomic<uint32_t> cache_stale;
    std::mutex mutex;
    std::atomic<int32_t> viewport_hint_start_row;
    std::atomic<int32_t> viewport_hint_count;
    std::atomic<uint32_t> viewport_hint_dirty;
    std::atomic<uint64_t> viewport_hint_gen;
    uint8_t read_buffer[16384];
    int64_t rows;
    int64_t cols;
    // Set (under the mutex) while a view fits the model to its window. The
    // window cannot grow or shrink to a size the application asks for, so
    // such requests are declined instead of leaving rows or columns the
    // window does not show.
    bool size_set_by_view;
    Fast_Terminal_Callbacks callbacks;
    std::string title_cached;
    std::string icon_cached;
    Fast_Allocator allocator;
};

constexpr int64_t FAST_TERMINAL_SCROLLBACK_LINES = 10000;
// Largest row or column count a size request from the shell can set.
constexpr int64_t FAST_TERMINAL_MAX_DIMENSION = 1024;

// Starts `shell -l` (or $SHELL, or /bin/bash) on a new pseudo-terminal.
Fast_Terminal* fast_terminal_create(int64_t rows, int64_t cols, const char* shell, Fast_Allocator allocator,
                                    Fast_Terminal_Error* error);
// Runs argv instead of a login shell (test tools). A program that cannot be
// started gives PTY_Exec_Failed, with its errno in *exec_errno when given.
Fast_Terminal* fast_terminal_create_argv(int64_t rows, int64_t cols, char* const* argv, Fast_Allocator allocator,
                                         Fast_Terminal_Error* error, int* exec_errno = nullptr);
// A terminal model without a pseudo-terminal or reader: the caller feeds it.
Fast_Terminal* fast_terminal_create_detached(int64_t rows, int64_t cols, Fast_Allocator allocator, Fast_Terminal_Error* error);
void fast_terminal_destroy(Fast_Terminal* term);
// Asks the reader thread to stop, wakes it from its poll and waits for it;
// it finishes the chunk it is feeding first. Nothing when none runs.
void fast_terminal_stop_reader(Fast_Terminal* term);

std::vector<uint8_t> fast_terminal_take_responses_locked(Fast_Terminal* term);
void fast_terminal_write_responses(Fast_Terminal* term, std::vector<uint8_t>& bytes);
// Applies a size change the parser asked for, or declines it while a view
// sets the size (the parser's window then reports the real size again);
// call with the mutex held.
void fast_terminal_apply_pending_resize_locked(Fast_Terminal* term);
// Feeds one chunk of output to the parser, making each size change it asks
// for where it stands, so the bytes after it are laid out at the new size
// (or at the kept one when declined). Mutex held.
void fast_terminal_feed_locked(Fast_Terminal* term, const uint8_t* bytes, size_t length);
// After the screen changed from old_rows x old_cols to its current size:
// keeps the scrolling region (cut at the new bottom), clamps the cursor and
// the margins, and resizes the alternate-screen buffers. Mutex held.
void fast_terminal_fit_parser_locked(Fast_Terminal* term, int64_t old_rows, int64_t old_cols);
void pty_reader_proc(Fast_Terminal* term);
