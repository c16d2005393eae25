// Numeric X11 colour texts (#rgb forms, rgb:, rgbi: and the
// device-independent CIE and TekHVC spaces) to 16-bit RGB.
#pragma once

#include <cstddef>
#include <cstdint>

struct Xcms_RGB16 {
    uint16_t r, g, b;
};

inline bool operator==(const Xcms_RGB16& a, const Xcms_RGB16& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// False (and black) when the text is not one of the numeric colour forms.
bool xcms_parse_color(const char* text, size_t length, Xcms_RGB16* out);
