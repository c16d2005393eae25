/*
 * Routes the renderer's three fatal stops to the shared fatal-error functions, prefixing the
 * assertion and panic messages.
 */
#include "render_fatal.h"

#include "fatal.h"

void render_assert_fail(const char* message) { vx_fatal("runtime assertion: ", "%s", message); }

void render_panic(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vx_fatal_v("PANIC: ", fmt, args);
}

void render_bounds_fail(int64_t index, int64_t len) { vx_bounds_fail(index, len); }
