#include "vxui_fatal.h"

#include "fatal.h"

// Whatever the program printed on standard output so far belongs before the
// panic line (the FATAL ERROR lines of the typed getters go there); the
// shared stop flushes it first.
void vxui_panic(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vx_fatal_v("PANIC: ", fmt, args);
}

void vxui_assert_fail(const char* message) { vx_fatal("ASSERTION FAILED: ", "%s", message); }

void vxui_bounds_fail(int64_t index, int64_t len) { vx_bounds_fail(index, len); }
