// Character widths, in agreement with the C library's wcwidth in a UTF-8
// locale so that the cursor stays where shells and line editors expect it.
#include <cstdint>

#include "fast_parser.h"

namespace {
struct Width_Range {
    uint32_t first;
    uint32_t last;
    uint8_t width;
};
const Width_Range WIDTH_RANGES[] = {
#include "fast_width_table.inc"
};
}  // namespace

uint32_t fast_char_width(uint32_t cp) {
    if (cp < 0x300) return cp == 0 ? 0 : 1;
    size_t lo = 0, hi = sizeof(WIDTH_RANGES) / sizeof(WIDTH_RANGES[0]);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (cp < WIDTH_RANGES[mid].first)
            hi = mid;
        else if (cp > WIDTH_RANGES[mid].last)
            lo = mid + 1;
        else
            return WIDTH_RANGES[mid].width;
    }
    return 1;
}
