#include "render_fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void render_assert_fail(const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "runtime assertion: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

void render_panic(const char* fmt, ...) {
    std::fflush(stdout);
    std::fputs("PANIC: ", stderr);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void render_bounds_fail(int64_t index, int64_t len) {
    std::fflush(stdout);
    std::fprintf(stderr, "PANIC: index %lld is out of range 0..<%lld\n", static_cast<long long>(index),
                 static_cast<long long>(len));
    std::fflush(stderr);
    std::abort();
}
