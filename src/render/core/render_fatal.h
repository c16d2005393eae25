// Stops for broken renderer bookkeeping: phase violations, ranges outside
// their buffers, slot indices past 16. User input never reaches these.
#pragma once

#include <cstdint>

// "runtime assertion: <message>" on standard error, then abort.
[[noreturn]] void render_assert_fail(const char* message);

inline void render_assert(bool condition, const char* message) {
    if (!condition) render_assert_fail(message);
}

// "PANIC: <message>" on standard error, then abort.
[[noreturn]] void render_panic(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The run-time bounds error for an index outside 0..<len.
[[noreturn]] void render_bounds_fail(int64_t index, int64_t len);

inline void render_bounds_check(int64_t index, int64_t len) {
    if (index < 0 || index >= len) render_bounds_fail(index, len);
}
