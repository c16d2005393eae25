// Character widths agree with the C library's wcwidth in a UTF-8 locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "fast_parser.h"

namespace {

// Checks fast_char_width against wcwidth for each Unicode code point except the surrogates, then
// pins a few widths of zero, one and two that need no locale.
TEST(Width, AgreesWithWcwidthForEveryCodePoint) {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // Copied because the next setlocale call may overwrite the text it returned.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    int mismatches = 0;
    for (uint32_t cp = 0; cp < 0x110000; cp++) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        int w = wcwidth(wchar_t(cp));
        // wcwidth gives -1 for unprintable characters such as U+0007; these must count as one
        // column.
        uint32_t want = w < 0 ? 1 : uint32_t(w);
        if (fast_char_width(cp) != want && ++mismatches < 10) ADD_FAILURE() << std::hex << "U+" << cp << " want " << want;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(mismatches, 0);
}

TEST(Width, KnownWidths) {
    EXPECT_EQ(fast_char_width(0), 0u);
    EXPECT_EQ(fast_char_width('a'), 1u);
    EXPECT_EQ(fast_char_width(0x301), 0u);
    EXPECT_EQ(fast_char_width(0x4E2D), 2u);
    EXPECT_EQ(fast_char_width(0x1F600), 2u);  // emoji are wide, as shells expect
    EXPECT_EQ(fast_char_width(0x200D), 0u);
}

}  // namespace
