// Small pieces of JSON output shared by the writers of diagnostic files:
// strings escaped so that any byte sequence yields valid JSON text, and
// numbers in the fixed forms those files use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends `s` as a quoted JSON string. Bytes that are not well-formed
// UTF-8 (a text cut inside a sequence, stray continuation bytes, overlong
// forms, surrogates) become U+FFFD; control characters are escaped.
void json_append_string(std::string* out, std::string_view s);

// Plain decimal with `digits` digits after the point ("1.5000"). Values
// that JSON cannot carry (NaN, infinities) are written as 0.
void json_append_fixed(std::string* out, double v, int digits);

// Shortest decimal that reads back to the same double; NaN and infinities
// are written as 0.
void json_append_number(std::string* out, double v);

void json_append_int(std::string* out, int64_t v);
void json_append_uint(std::string* out, uint64_t v);
