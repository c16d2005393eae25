// Texts for the diff developer components, and their random generator.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "diff_dev.h"

namespace {

// splitmix64: small, seedable, and every 64-bit draw is well mixed.
thread_local uint64_t t_state = 12345;

// Keeps the low 32 bits but uses up a full 64-bit draw.
uint32_t r32() { return static_cast<uint32_t>(diff_dev_random_u64()); }

// Formats may use %lld alone, since the arguments are passed as long long; those a format does not
// name are ignored. snprintf returns the length it wanted, so a result of 200 appends the 159
// characters that fit, and a negative one appends nothing.
void appendf(std::string* out, const char* fmt, long long a, long long b = 0, long long c = 0, long long d = 0) {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    if (n > 0) out->append(buf, static_cast<size_t>(n < static_cast<int>(sizeof buf) ? n : sizeof buf - 1));
}

}  // namespace

// Sets the calling thread's state; generators in other threads keep theirs.
void diff_dev_random_reset(uint64_t seed) { t_state = seed; }

uint64_t diff_dev_random_u64() {
    // The state itself just steps by an odd constant, wrapping at 64 bits, so it passes through
    // all 2^64 values before repeating; the mixing below works on a copy.
    uint64_t z = (t_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t diff_fuzz_seed(const char* value) {
    const uint64_t fallback = 12345;
    if (!value) return fallback;
    if (std::strcmp(value, "random") == 0) {
        struct timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    }
    const char* p = value;
    if (*p == '+') ++p;
    int base = 10;
    // Tested after the sign, so "+0x10" gives 16. A leading zero without a letter stays decimal:
    // "010" gives 10.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p += 2;
    else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) base = 8, p += 2;
    else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) base = 2, p += 2;
    auto digit = [base](char c) -> int {
        // Letters map to 10 to 35 and other characters to 99, so one comparison with the base
        // rejects whatever does not belong, such as 'g' in base 16.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
        return d < base ? d : -1;
    };
    // Catches "", a lone "+" and a bare prefix such as "0x".
    if (!*p) return fallback;
    uint64_t v = 0;
    for (const char* q = p; *q; ++q) {
        if (*q == '_') {
            // Only between two digits.
            if (q == p || digit(q[-1]) < 0 || digit(q[1]) < 0) return fallback;
            continue;
        }
        int d = digit(*q);
        if (d < 0) return fallback;
        // Tested before multiplying, because the product could wrap unnoticed:
        // 18446744073709551615 is accepted, and one more gives the fallback.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return fallback;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    return v;
}

std::string diff_test_generate(int64_t lines, int64_t hunks) {
    std::string out = "--- a/benchmark.txt\n+++ b/benchmark.txt\n";
    if (hunks <= 0) return out;
    // For 50 lines per hunk, third is 16: 16 context, 16 added and 18 deleted lines, hence counts
    // of 34 old and 32 new. Division drops remainders, so 100 lines in 30 hunks yield 90.
    int64_t per = lines / hunks;
    int64_t third = per / 3;
    int64_t old_count = per - third;
    int64_t new_count = 2 * third;
    int64_t start = 1;
    out.reserve(static_cast<size_t>(lines) * 64 + static_cast<size_t>(hunks) * 32 + 64);
    for (int64_t k = 0; k < hunks; ++k) {
        appendf(&out, "@@ -%lld,%lld +%lld,%lld @@\n", start, old_count, start, new_count);
        if (per > 2) {
            for (int64_t i = 0; i < third; ++i)
                appendf(&out, " context_line_%lld_%lld_content_here_for_realistic_length\n", k, i);
            for (int64_t i = 0; i < third; ++i)
                appendf(&out, "+addition_line_%lld_%lld_content_here_for_realistic_length\n", k, i);
        }
        for (int64_t i = 0; i < per - 2 * third; ++i)
            appendf(&out, "-deletion_line_%lld_%lld_content_here_for_realistic_length\n", k, i);
        // Skips ten old lines between hunks: a hunk at 1 with 34 old lines puts the next at 45.
        start += old_count + 10;
    }
    return out;
}

std::string generate_random_valid_diff() {
    std::string out = "--- a/file.txt\n+++ b/file.txt\n";
    uint32_t hunks = r32() % 5 + 1;
    long long start = 1;
    for (uint32_t h = 0; h < hunks; ++h) {
        // Context, added, deleted, drawn in that order; the order is part of what a seed
        // reproduces. With 2, 1 and 3 the header says 5 old and 3 new lines.
        long long c = r32() % 10, a = r32() % 10, d = r32() % 10;
        long long old_count = c + d, new_count = c + a;
        // Both counts are zero just when all three draws are; one context line then keeps the hunk
        // from being empty.
        if (old_count == 0 && new_count == 0) c = 1, old_count = 1, new_count = 1;
        appendf(&out, "@@ -%lld,%lld +%lld,%lld @@\n", start, old_count, start, new_count);
        for (long long i = 0; i < c; ++i) appendf(&out, " context%lld\n", r32() % 1000);
        for (long long i = 0; i < a; ++i) appendf(&out, "+added%lld\n", r32() % 1000);
        for (long long i = 0; i < d; ++i) appendf(&out, "-removed%lld\n", r32() % 1000);
        start += old_count + r32() % 20 + 1;
    }
    return out;
}

std::string generate_random_garbage() {
    // Between 1 and 1000 bytes, zero bytes and newlines included; the string carries its length,
    // so a zero byte does not end it.
    uint32_t n = r32() % 1000 + 1;
    std::string out(n, '\0');
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<char>(diff_dev_random_u64() & 0xFF);
    return out;
}

std::string generate_diff_with_special_chars() {
    static const char* const texts[18] = {
        "\\backslash", "\"quotes\"", "'single'", "`backtick`", "$dollar", "a\tb\tc", "100%", "foo*bar", "foo?bar",
        "[brackets]",  "(parens)",   "a=b",      "a&b",        "a|b",     "<less>", "#comment", "//slashes",
        "@@not_a_hunk@@",
    };
    static const char markers[3] = {' ', '+', '-'};
    std::string out = "--- a/special.txt\n+++ b/special.txt\n@@ -1,3 +1,3 @@\n";
    for (int i = 0; i < 3; ++i) {
        const char* text = texts[r32() % 18];
        out += markers[r32() % 3];
        out += text;
        out += '\n';
    }
    return out;
}
