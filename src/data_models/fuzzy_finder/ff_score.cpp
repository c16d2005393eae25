// The fuzzy scorer: the best alignment of the query's bytes, in order, in
// the path (ASCII letters without case). Each matched byte earns a base
// score plus a bonus for where it falls: the start of the path or of a path
// component, after a word delimiter, a lower-to-upper case step, or right
// after the previous matched byte. Gaps between matched bytes cost a start
// and a per-byte penalty; matches in the last path component and a match
// that ends a word earn a little more, so "main" ranks "src/main.cpp" above "src/domain/info.c".
#include "ff_grid_model.h"

#include <algorithm>
#include <climits>

namespace fuzzy_finder {

namespace {

constexpr int32_t kMatch = 16;
constexpr int32_t kGapStart = 3;
constexpr int32_t kGapExtend = 1;
constexpr int32_t kBonusStart = 10;      // first byte of the path or after "/"
constexpr int32_t kBonusDelimiter = 8;   // after "_", "-", ".", " "
constexpr int32_t kBonusCamel = 7;       // an upper-case letter after a lower-case one
constexpr int32_t kBonusConsecutive = 5;
constexpr int32_t kBonusLastComponent = 2;
constexpr int32_t kBonusWordEnd = 4;     // the last query byte ends a word
constexpr int32_t kNone = INT32_MIN / 4;

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

FF_Char_Class char_class(unsigned char c) {
    if (c >= 'a' && c <= 'z') return FF_Char_Class::Lower;
    if (c >= 'A' && c <= 'Z') return FF_Char_Class::Upper;
    if (c >= '0' && c <= '9') return FF_Char_Class::Digit;
    if (c >= 0x80) return FF_Char_Class::Non_Ascii;
    return FF_Char_Class::Delimiter;
}

int32_t position_bonus(std::string_view p, size_t j, size_t last_slash_end) {
    int32_t b = j >= last_slash_end ? kBonusLastComponent : 0;
    if (j == 0) return b + kBonusStart;
    const unsigned char prev = uint8_t(p[j - 1]);
    if (prev == '/') return b + kBonusStart;
    const FF_Char_Class pc = char_class(prev), cc = char_class(uint8_t(p[j]));
    if (pc == FF_Char_Class::Delimiter && cc != FF_Char_Class::Delimiter) return b + kBonusDelimiter;
    if (pc == FF_Char_Class::Lower && cc == FF_Char_Class::Upper) return b + kBonusCamel;
    if (pc != FF_Char_Class::Digit && cc == FF_Char_Class::Digit) return b + kBonusCamel;
    return b;
}

}  // namespace

bool fuzzy_is_subsequence(std::string_view query, std::string_view path) {
    size_t i = 0;
    for (size_t j = 0; j < path.size() && i < query.size(); ++j)
        if (fold(uint8_t(path[j])) == fold(uint8_t(query[i]))) ++i;
    return i == query.size();
}

int32_t fuzzy_match_score(std::string_view query, std::string_view path) {
    const size_t m = query.size(), n = path.size();
    if (m == 0 || m > kFuzzyMaxQuery || n == 0 || n > kFuzzyMaxPath) return kFuzzyNoMatch;
    const size_t slash = path.rfind('/');
    const size_t last_component = slash == std::string_view::npos ? 0 : slash + 1;
    int32_t bonus[kFuzzyMaxPath];
    unsigned char folded[kFuzzyMaxPath];
    for (size_t j = 0; j < n; ++j) {
        bonus[j] = position_bonus(path, j, last_component);
        folded[j] = fold(uint8_t(path[j]));
    }
    // prev[j]: best score with query byte i-1 matched at path byte j.
    int32_t rows[2][kFuzzyMaxPath];
    int32_t* prev = rows[0];
    int32_t* cur = rows[1];
    const unsigned char q0 = fold(uint8_t(query[0]));
    for (size_t j = 0; j < n; ++j) prev[j] = folded[j] == q0 ? kMatch + bonus[j] : kNone;
    for (size_t i = 1; i < m; ++i) {
        const unsigned char qi = fold(uint8_t(query[i]));
        int32_t gapped = kNone;  // best prev[k] for k < j-1, less the gap up to j
        cur[0] = kNone;
        for (size_t j = 1; j < n; ++j) {
            if (j >= 2) gapped = std::max(gapped - kGapExtend, prev[j - 2] - kGapStart);
            int32_t best = kNone;
            if (folded[j] == qi) {
                const int32_t run = prev[j - 1] > kNone ? prev[j - 1] + kBonusConsecutive : kNone;
                best = std::max(run, gapped);
                if (best > kNone) best += kMatch + bonus[j];
            }
            cur[j] = best;
        }
        std::swap(prev, cur);
    }
    int32_t best = kNone;
    for (size_t j = 0; j < n; ++j) {
        if (prev[j] <= kNone) continue;
        const bool word_end = j + 1 == n || char_class(uint8_t(path[j + 1])) == FF_Char_Class::Delimiter ||
                              (char_class(uint8_t(path[j])) == FF_Char_Class::Lower &&
                               char_class(uint8_t(path[j + 1])) == FF_Char_Class::Upper);
        best = std::max(best, prev[j] + (word_end ? kBonusWordEnd : 0));
    }
    return best > kFuzzyNoMatch ? best : kFuzzyNoMatch;
}

}  // namespace fuzzy_finder
