// Control characters and stray bytes of system names shown as "?".
#include "shown_text.h"

#include <cstdint>

namespace {

// Length of the well-formed UTF-8 sequence at `at` (1 to 4) with its code
// point, or 0 for a byte that starts none: overlong forms, surrogates and
// code points above U+10FFFF are not well-formed.
size_t decode(std::string_view s, size_t at, uint32_t* cp) {
    const auto b = [&](size_t i) { return uint8_t(s[i]); };
    const uint8_t c = b(at);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t n;
    uint32_t v, min;
    if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07, min = 0x10000;
    else return 0;
    if (at + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(at + k) & 0xC0) != 0x80) return 0;
        v = v << 6 | (b(at + k) & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return n;
}

bool is_control(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

bool shown_text_needs_marks(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = decode(text, i, &cp);
        if (n == 0 || is_control(cp)) return true;
        i += n;
    }
    return false;
}

std::string shown_text_marked(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = decode(text, i, &cp);
        if (n == 0 || is_control(cp)) {
            out.push_back('?');
            i += n == 0 ? 1 : n;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}
