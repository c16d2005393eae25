// Measures of how far a page drawn by the viewer is from the engine's own
// rendering of it at the same pixel size: ink the reference has that ours
// lacks (within a pixel), ink ours has where the reference has none, colours
// where the reference is coloured, and the root-mean-square difference.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

struct Page_Compare {
    int64_t ref_ink = 0;        // reference pixels that are not white
    double ink_found = 1;       // ... of them with ink in ours within 1 px
    int64_t our_ink = 0;        // our pixels that are not white
    double ink_placed = 1;      // ... of them with reference ink within 1 px
    int64_t ref_colour = 0;     // reference pixels with a marked colour
    double colour_matched = 1;  // ... of them with the same colour in ours within 1 px
    double rms = 0;             // over every channel, 0 to 1
};

inline std::ostream& operator<<(std::ostream& os, const Page_Compare& c) {
    return os << "ink found " << c.ink_found << " of " << c.ref_ink << ", ink placed " << c.ink_placed << " of "
              << c.our_ink << ", colours " << c.colour_matched << " of " << c.ref_colour << ", rms " << c.rms;
}

// `ours` is RGBA, `ref` RGB, both width x height packed rows.
inline Page_Compare compare_pages(const uint8_t* ours, const uint8_t* ref, int width, int height) {
    auto o = [&](int x, int y) { return ours + (size_t(y) * size_t(width) + size_t(x)) * 4; };
    auto r = [&](int x, int y) { return ref + (size_t(y) * size_t(width) + size_t(x)) * 3; };
    // Antialiasing leaves faint pixels at edges; ink is a clear mark.
    auto inked = [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) < 235; };
    auto coloured = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) >= 48; };
    auto same = [](const uint8_t* a, const uint8_t* b) {
        return std::abs(a[0] - b[0]) <= 40 && std::abs(a[1] - b[1]) <= 40 && std::abs(a[2] - b[2]) <= 40;
    };
    // Whether `test` holds for some pixel of `img` within one pixel of (x, y).
    auto near = [&](int x, int y, auto&& test) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height && test(nx, ny)) return true;
            }
        return false;
    };
    Page_Compare c;
    int64_t found = 0, placed = 0, matched = 0;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t *a = o(x, y), *b = r(x, y);
            for (int k = 0; k < 3; ++k) {
                const double d = (double(a[k]) - double(b[k])) / 255.0;
                sum += d * d;
            }
            if (inked(b)) {
                c.ref_ink += 1;
                found += near(x, y, [&](int nx, int ny) { return inked(o(nx, ny)); });
            }
            if (inked(a)) {
                c.our_ink += 1;
                placed += near(x, y, [&](int nx, int ny) { return inked(r(nx, ny)); });
            }
            if (coloured(b)) {
                c.ref_colour += 1;
                matched += near(x, y, [&](int nx, int ny) { return same(o(nx, ny), b); });
            }
        }
    }
    if (c.ref_ink > 0) c.ink_found = double(found) / double(c.ref_ink);
    if (c.our_ink > 0) c.ink_placed = double(placed) / double(c.our_ink);
    if (c.ref_colour > 0) c.colour_matched = double(matched) / double(c.ref_colour);
    c.rms = std::sqrt(sum / (double(width) * double(height) * 3.0));
    return c;
}
