// Text fitting: see the header.
#include "vxui_text_fit.h"

#include "vxui_text_measure.h"

namespace {

// Start of the code point that holds byte `p`.
size_t code_point_start(std::string_view s, size_t p) {
    while (p > 0 && p < s.size() && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    return p;
}

}  // namespace

std::string_view vxui_fit_text(std::string_view text, VXUI_Font_Type font, float font_size, float width,
                               std::string* scratch) {
    // A little slack: a text measured exactly as wide as its box fits.
    constexpr float SLACK = 0.01f;
    if (text.empty() || vxui_measure_text(text, font, font_size, 0).width <= width + SLACK) return text;
    auto with_ellipsis = [&](size_t p) {
        scratch->assign(text.substr(0, p));
        while (!scratch->empty() && (scratch->back() == ' ' || scratch->back() == '\t')) scratch->pop_back();
        scratch->append(VXUI_ELLIPSIS);
        return vxui_measure_text(*scratch, font, font_size, 0).width <= width + SLACK;
    };
    // Widths grow with the start's length: the longest fitting start by
    // bisection over byte positions, each moved to a code point start.
    size_t lo = 0, hi = text.size();  // start lo fits (or is 0), start hi does not
    while (hi - lo > 1) {
        const size_t mid = code_point_start(text, lo + (hi - lo) / 2);
        if (mid <= lo) break;
        if (with_ellipsis(mid)) lo = mid;
        else hi = mid;
    }
    // Between lo and hi there may be one more code point when the
    // bisection stopped at a multi-byte sequence.
    size_t best = lo;
    for (size_t p = lo + 1; p < hi; ++p) {
        if (code_point_start(text, p) != p) continue;
        if (!with_ellipsis(p)) break;
        best = p;
    }
    with_ellipsis(best);
    return *scratch;
}
