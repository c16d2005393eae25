// JSON output pieces: see the header.
#include "json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
size_t utf8_sequence_length(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const size_t left = s.size() - i;
    const auto cont = [&](size_t k) { return (b(i + k) & 0xC0) == 0x80; };
    if (c < 0x80) return 1;
    // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII. The
    // length is tested before cont() so that nothing past the end of the text is read.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

void json_append_string(std::string* out, std::string_view s) {
    out->push_back('"');
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = utf8_sequence_length(s, i);
        if (n == 0) {
            // One U+FFFD for each rejected byte, and only that byte is skipped, so the next one is
            // tried as a new start. A text ending in E2 82 thus ends in two of them.
            out->append("\xEF\xBF\xBD");
            ++i;
            continue;
        }
        if (n > 1) {
            out->append(s.substr(i, n));
            i += n;
            continue;
        }
        // Only ASCII gets here, since longer sequences were copied whole above.
        const char c = s[i++];
        switch (c) {
            case '"': out->append("\\\""); break;
            case '\\': out->append("\\\\"); break;
            case '\n': out->append("\\n"); break;
            case '\r': out->append("\\r"); break;
            case '\t': out->append("\\t"); break;
            case '\b': out->append("\\b"); break;
            case '\f': out->append("\\f"); break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    out->append(buf);
                } else {
                    out->push_back(c);
                }
        }
    }
    out->push_back('"');
}

void json_append_fixed(std::string* out, double v, int digits) {
    if (!std::isfinite(v)) v = 0;
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    // snprintf returns the length it wanted, not what it stored, so the count is limited to the
    // 399 characters that fit. The largest double has 309 digits before the point, so up to 88
    // decimals are kept whole even with a sign.
    if (n > 0) out->append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

void json_append_number(std::string* out, double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    // to_chars ignores the locale, so the point never turns into a comma. The longest shortest
    // form of a double has 24 characters, so 64 bytes suffice and the error code needs no check.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out->append(buf, static_cast<size_t>(r.ptr - buf));
}

void json_append_int(std::string* out, int64_t v) { out->append(std::to_string(v)); }
void json_append_uint(std::string* out, uint64_t v) { out->append(std::to_string(v)); }
