// Length of the run of printable ASCII (0x20..0x7E) at the start of a buffer,
// 16 bytes per vector comparison.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline size_t fast_printable_run(const uint8_t* bytes, size_t length) {
    size_t i = 0;
#if defined(__SSE2__)
    // Signed compare trick: b - 0x20 as signed is in 0..0x5E for printable bytes.
    const __m128i lo = _mm_set1_epi8(0x1F);
    const __m128i hi = _mm_set1_epi8(0x7F);
    while (i + 16 <= length) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, lo), _mm_cmplt_epi8(v, hi));
        unsigned mask = unsigned(_mm_movemask_epi8(ok));
        if (mask != 0xFFFF) return i + size_t(__builtin_ctz(~mask));
        i += 16;
    }
#endif
    while (i < length && bytes[i] >= 0x20 && bytes[i] <= 0x7E) i++;
    return i;
}
