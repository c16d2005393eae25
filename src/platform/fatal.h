// The one way the programs stop on a broken invariant: whatever standard
// output holds is flushed first (so lines printed before the stop stay
// before it), then one line on standard error, then abort.
#pragma once

#include <cstdarg>
#include <cstdint>

// "<prefix><formatted message>\n" on standard error, then abort.
[[noreturn]] void vx_fatal_v(const char* prefix, const char* fmt, va_list args);
[[noreturn]] void vx_fatal(const char* prefix, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// "PANIC: index N is out of range 0..<LEN", the run-time bounds error.
[[noreturn]] void vx_bounds_fail(int64_t index, int64_t len);
