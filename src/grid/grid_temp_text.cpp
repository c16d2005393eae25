/*
 * Keeps every text in one static deque and hands out views into it, which end at the reset.
 * Nothing locks the deque, so all callers must be on one thread.
 */
#include "grid_temp_text.h"

#include <cstdarg>
#include <cstdio>
#include <deque>

namespace {

// A deque never moves its elements on push_back, so views stay valid.
std::deque<std::string>& texts() {
    static std::deque<std::string> d;
    return d;
}

}  // namespace

std::string_view grid_temp_text(std::string text) {
    texts().push_back(std::move(text));
    return texts().back();
}

std::string_view grid_temp_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes a va_list, so it runs on a copy and `args` is left for the writing pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string s;
    if (n > 0) {
        s.resize(size_t(n));
        std::vsnprintf(s.data(), size_t(n) + 1, format, args);
    }
    va_end(args);
    return grid_temp_text(std::move(s));
}

void grid_temp_text_reset() { texts().clear(); }
