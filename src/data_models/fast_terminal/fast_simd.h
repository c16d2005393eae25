// Lengths of the runs of printable ASCII (0x20..0x7E) and of decimal digits
// at the start of a buffer, 16 bytes per vector comparison.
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

// Number of decimal digits at the start of the buffer, counting no further
// than 16.
inline size_t fast_digit_run16(const uint8_t* bytes, size_t length) {
#if defined(__SSE2__)
    if (length >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
        return size_t(__builtin_ctz(~unsigned(_mm_movemask_epi8(ok))));
    }
#endif
    size_t i = 0;
    while (i < length && i < 16 && uint32_t(bytes[i]) - '0' <= 9) i++;
    return i;
}
