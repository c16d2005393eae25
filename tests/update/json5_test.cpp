/*
 * Checks the JSON5 reader that json5_parse provides, from accepted syntax down to single values.
 * One table-driven test compares only the parser's yes or no with the expected answer. The other
 * tests parse fixed texts and look into the resulting Json5_Value tree through json5_member, or
 * vary the mode for repeated names and the nesting depth. No state is shared between tests, so
 * they can run in any order.
 */
#include "json5.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Json5_Case {
    // Converted as a C string, so a case ends at its first NUL byte and cannot contain one.
    const char* text;
    bool ok;
    const char* note;
};

// Documents that must parse, and documents that must not, in the dialect
// the update files are read with.
const Json5_Case k_cases[] = {
    {"{}", true, "empty object"},
    {"[]", true, "empty array"},
    {"\xEF\xBB\xBF{\"a\": 1}", true, "byte-order mark skipped"},
    {"// head\n{a: 1, /* mid */ b: [1, 2,],}\n", true, "comments, unquoted names, trailing commas"},
    {"{'single': 'quoted'}", true, "single quotes"},
    {"{$x_1: 1, _y: 2, \\u0061b: 3}", true, "identifier names with $, _ and escapes"},
    {"{a: 0x1F, b: .5, c: 5., d: +1, e: -Infinity, f: NaN, g: 1e3}", true, "JSON5 numbers"},
    {"\"line\\\ncontinued\"", true, "escaped line break continues the string"},
    {" \t\v\f\xC2\xA0{}\xE2\x80\xA8", true, "JSON5 white space"},
    {"{\"a\": 1 \"b\": 2}", false, "missing comma"},
    {"{a: 1,,}", false, "double comma"},
    {"[1,,2]", false, "elision"},
    {"{a: 01}", false, "leading zero"},
    {"{a: 1.e}", false, "exponent without digits"},
    {"{a: 0x}", false, "hex without digits"},
    {"\"abc", false, "unterminated string"},
    {"\"a\nb\"", false, "raw line break in string"},
    {"'\\1'", false, "digit escape"},
    {"/* open", false, "unterminated comment"},
    {"{a: 1} x", false, "text after the value"},
    {"", false, "nothing"},
    {"   ", false, "only white space"},
    {"{1a: 2}", false, "name starting with a digit"},
    {"tru", false, "cut literal"},
    {"{a: undefined}", false, "undefined is not JSON5"},
};

TEST(Json5, AcceptsAndRefusesTheDialect) {
    for (const Json5_Case& c : k_cases) {
        // Fresh for each case, so neither a value nor a message carries over from the document
        // before.
        Json5_Value v;
        std::string error;
        EXPECT_EQ(json5_parse(c.text, Json5_Duplicates::Last_Wins, &v, &error), c.ok) << c.note << ": " << error;
    }
}

TEST(Json5, ReadsValuesAsWritten) {
    Json5_Value v;
    // Backslashes are doubled so that the parser, not the C++ compiler, resolves the escapes. The
    // pair D83D DE00 must join into one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600,
    // which is F0 9F 98 80 in UTF-8.
    ASSERT_TRUE(json5_parse("{a: 0x1F, b: .5, c: -Infinity, d: 'it\\'s \\x41\\u00e9\\uD83D\\uDE00', e: [true, null],"
                            " f: 12.9, g: 9223372036854775807, h: 1e400}",
                            Json5_Duplicates::Last_Wins, &v));
    EXPECT_EQ(json5_member(v, "a")->integer, 31);
    EXPECT_TRUE(json5_member(v, "a")->is_integer);
    EXPECT_DOUBLE_EQ(json5_member(v, "b")->number, 0.5);
    EXPECT_TRUE(std::isinf(json5_member(v, "c")->number));
    EXPECT_EQ(json5_member(v, "d")->string, "it's A\xC3\xA9\xF0\x9F\x98\x80");
    // Fatal on a mismatch, because the next line indexes items[1].
    ASSERT_EQ(json5_member(v, "e")->items.size(), 2u);
    EXPECT_EQ(json5_member(v, "e")->items[1].kind, Json5_Kind::Null);
    EXPECT_EQ(json5_truncate_i64(*json5_member(v, "f")), 12);
    // A double would round this to 2^63, one past INT64_MAX.
    EXPECT_EQ(json5_truncate_i64(*json5_member(v, "g")), INT64_MAX);
    EXPECT_EQ(json5_truncate_i64(*json5_member(v, "h")), INT64_MAX);  // saturates, no overflow
    Json5_Value nan;
    ASSERT_TRUE(json5_parse("NaN", Json5_Duplicates::Last_Wins, &nan));
    // NaN has no integer part to keep; the expected result is 0.
    EXPECT_EQ(json5_truncate_i64(nan), 0);
}

TEST(Json5, RepeatedNamesFollowTheMode) {
    const char* text = "{a: 1, b: {c: 1, c: 2}, a: 3}";
    Json5_Value v;
    ASSERT_TRUE(json5_parse(text, Json5_Duplicates::Last_Wins, &v));
    // Three names are written at the top level, but the second a replaces the first, leaving a and
    // b.
    EXPECT_EQ(v.members.size(), 2u);
    EXPECT_EQ(json5_member(v, "a")->integer, 3);
    EXPECT_EQ(json5_member(*json5_member(v, "b"), "c")->integer, 2);
    EXPECT_FALSE(json5_parse(text, Json5_Duplicates::Reject, &v));
    // The same name in sibling objects is no repetition.
    EXPECT_TRUE(json5_parse("[{a: 1}, {a: 2}]", Json5_Duplicates::Reject, &v));
    // A quoted and an unquoted spelling name the same member.
    EXPECT_FALSE(json5_parse("{a: 1, 'a': 2}", Json5_Duplicates::Reject, &v));
}

TEST(Json5, DeepNestingIsRefusedNotFollowed) {
    std::string deep(100000, '[');
    Json5_Value v;
    EXPECT_FALSE(json5_parse(deep, Json5_Duplicates::Last_Wins, &v));
    // A hundred closed levels must still parse, so any depth limit has to lie at 100 or above.
    std::string ok = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(json5_parse(ok, Json5_Duplicates::Last_Wins, &v));
}

}  // namespace
