/*
 * Each stop ends in vx_fatal_v, which prints the pieces straight to standard error without a
 * buffer of its own, so no message is cut to a fixed length.
 */
#include "fatal.h"

#include <cstdio>
#include <cstdlib>

void vx_fatal_v(const char* prefix, const char* fmt, va_list args) {
    std::fflush(stdout);
    std::fputs(prefix, stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void vx_fatal(const char* prefix, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vx_fatal_v(prefix, fmt, args);
}

void vx_bounds_fail(int64_t index, int64_t len) {
    vx_fatal("PANIC: ", "index %lld is out of range 0..<%lld", static_cast<long long>(index),
             static_cast<long long>(len));
}
