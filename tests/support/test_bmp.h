// A solid 24-bit BMP in memory, for tests that need a picture file the
// image loader decodes.
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <string>

inline std::string test_bmp_solid(int w, int h, VXUI_Color c) {
    const int row = (w * 3 + 3) & ~3;
    const uint32_t size = 54 + uint32_t(row * h);
    std::string b(size, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, uint32_t(w), 4), put(22, uint32_t(h), 4);
    put(26, 1, 2), put(28, 24, 2), put(34, uint32_t(row * h), 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + size_t(y) * row + size_t(x) * 3;
            b[at] = char(c.blue), b[at + 1] = char(c.green), b[at + 2] = char(c.red);
        }
    return b;
}
