// JSON strings and numbers of the diagnostic writers: whatever bytes come
// in, the output parses as JSON and keeps the well-formed characters.
#include "json_text.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Feeds plain, broken and random input to the JSON string and number writers and lets a separate
// parser judge the output. as_json returns one string with its quotes, which is a whole JSON
// document to the parser. The number checks share one output string and clear it before each new
// value, because they compare all of it.
std::string as_json(std::string_view s) {
    std::string out;
    json_append_string(&out, s);
    return out;
}

// Each byte of a malformed sequence gives its own U+FFFD: the three bytes of a surrogate become
// three, the two of a cut character two.
TEST(JsonText, StringsAreEscapedAndBadUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string in;
        std::string decoded;
    } cases[] = {
        {"plain", "plain"},
        {"quote \" and \\ slash", "quote \" and \\ slash"},
        {std::string("nul\0tab\tline\n", 13), std::string("nul\0tab\tline\n", 13)},
        {"\x01\x1f", "\x01\x1f"},
        {"caf\xC3\xA9 \xE2\x94\x81 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x94\x81 \xF0\x9F\x98\x80"},
        // A text cut inside a three-byte sequence.
        {"ab\xE2\x94", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x80x", "\xEF\xBF\xBDx"},                              // stray continuation byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"\xFF", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const std::string text = as_json(c.in);
        // With exceptions off, bad text gives a discarded value, and the ASSERT stops before get
        // would throw on it.
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << text;
        EXPECT_EQ(parsed.get<std::string>(), c.decoded) << text;
    }
}

TEST(JsonText, RandomBytesAlwaysGiveAValidString) {
    // The fixed seed repeats the same 2,000 strings on every run, 0 to 39 bytes long, so a failing
    // index can be reproduced.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 40, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        const std::string text = as_json(s);
        EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << i;
    }
}

TEST(JsonText, NumbersReadBackAndNonFiniteValuesBecomeZero) {
    std::string out;
    json_append_fixed(&out, 0.25, 16);
    EXPECT_EQ(out, "0.2500000000000000");
    out.clear();
    json_append_fixed(&out, std::nan(""), 4);
    EXPECT_EQ(out, "0.0000");
    // The comparison is exact, so enough digits must be written: 0.1f widened to double is not
    // 0.1, and a short "0.1" would read back as another value.
    for (double v : {0.1f * 1.0, 1e-7, 123456.789, -3.0, 1e300}) {
        out.clear();
        json_append_number(&out, v);
        EXPECT_EQ(nlohmann::json::parse(out).get<double>(), v) << out;
    }
    out.clear();
    json_append_number(&out, std::numeric_limits<double>::infinity());
    EXPECT_EQ(out, "0");
}

}  // namespace
