/*
 * Appends text forms of raw Arrow bytes to a caller's string, keeping what it already holds;
 * append_int and append_byte do the number and hex output for the public functions.
 */
#include "arrow_text.h"

#include <charconv>
#include <cstring>

namespace {

const char k_digits[] = "0123456789abcdef";

void append_int(int64_t v, std::string* out) {
    // The longest 64-bit value has 20 characters with its sign, so to_chars cannot run out of
    // room.
    char text[24];
    auto end = std::to_chars(text, text + sizeof text, v).ptr;
    out->append(text, end);
}

void append_byte(uint8_t b, std::string* out) {
    out->push_back(k_digits[b >> 4]);
    out->push_back(k_digits[b & 15]);
}

}  // namespace

void arrow_append_interval(const uint8_t* value, std::string* out) {
    int32_t months, days;
    int64_t nanos;
    std::memcpy(&months, value, 4);
    std::memcpy(&days, value + 4, 4);
    std::memcpy(&nanos, value + 8, 8);
    append_int(months, out);
    out->append("mo ");
    append_int(days, out);
    out->append("d ");
    append_int(nanos, out);
    out->append("ns");
}

void arrow_append_uuid(const uint8_t* bytes, std::string* out) {
    for (int i = 0; i < 16; i++) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out->push_back('-');
        append_byte(bytes[i], out);
    }
}

// A negative max_bytes means no limit. Five bytes with a limit of 2 give 0x, four digits and the
// ellipsis.
void arrow_append_hex(const uint8_t* bytes, int64_t n, int64_t max_bytes, std::string* out) {
    const bool cut = max_bytes >= 0 && n > max_bytes;
    const int64_t shown = cut ? max_bytes : n;
    out->append("0x");
    for (int64_t i = 0; i < shown; i++) append_byte(bytes[i], out);
    if (cut) out->append("\xE2\x80\xA6");
}
