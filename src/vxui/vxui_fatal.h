// Conditions that mean the widget tree or the kind table is broken: they stop
// the program at once with a message that names what went wrong. User input
// never reaches these; markup errors are recorded and reported instead.
#pragma once

#include <cstdint>

// "PANIC: <message>" on standard error, then abort.
[[noreturn]] void vxui_panic(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "ASSERTION FAILED: <message>" on standard error, then abort.
[[noreturn]] void vxui_assert_fail(const char* message);

// The run-time bounds error: an index taken as an array position was outside
// 0..<len.
[[noreturn]] void vxui_bounds_fail(int64_t index, int64_t len);

inline void vxui_bounds_check(int64_t index, int64_t len) {
    if (index < 0 || index >= len) vxui_bounds_fail(index, len);
}
