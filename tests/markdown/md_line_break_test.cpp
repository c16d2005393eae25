// Decorated strings and line breaking through the glyph kit.
#include <gtest/gtest.h>

#include <string>

#include "md_font_fixture.h"
#include "md_line_break.h"

namespace {

MD_Span span(MD_Span_Kind kind, int64_t a, int64_t b) {
    MD_Span s;
    s.kind = kind;
    s.start = a;
    s.end = b;
    return s;
}

TEST(MdDecorate, FontChangesBecomeDirectives) {
    using K = MD_Span_Kind;
    struct Case {
        const char* text;
        std::vector<MD_Span> spans;
        const char* decorated;
    } cases[] = {
        {"plain", {}, "plain"},
        {"a b c", {span(K::Emphasis, 2, 3), span(K::Strong, 4, 5)}, "a {#font(2)}b{#font(0)} {#font(1)}c{#font(0)}"},
        // Bold inside italic and italic inside bold take slot 4.
        {"abc", {span(K::Emphasis, 0, 3), span(K::Strong, 1, 2)}, "{#font(2)}a{#font(4)}b{#font(2)}c{#font(0)}"},
        {"abc", {span(K::Strong, 0, 3), span(K::Emphasis, 1, 2)}, "{#font(1)}a{#font(4)}b{#font(1)}c{#font(0)}"},
        // A link keeps the base font.
        {"go on", {span(K::Link, 0, 2)}, "{#font(0)}go{#font(0)} on"},
        // At one offset the end applies first, so the new run's font follows.
        {"ab", {span(K::Strong, 0, 1), span(K::Code, 1, 2)}, "{#font(1)}a{#font(0)}{#font(3)}b{#font(0)}"},
        // Spans that change no font, empty spans and spans past the text.
        {"xy", {span(K::Strikethrough, 0, 1), span(K::Image, 0, 2), span(K::Strong, 1, 1)}, "xy"},
        {"xy", {span(K::Code, 1, 40)}, "x{#font(3)}y{#font(0)}"},
    };
    for (const Case& c : cases) {
        MD_Decorated_Text d;
        md_decorate_text(c.text, c.spans, &d);
        EXPECT_EQ(d.text, c.decorated) << c.text;
        ASSERT_EQ(d.offsets.size(), d.text.size());
    }
}

TEST(MdDecorate, EveryByteMapsBackToItsTextOffset) {
    MD_Decorated_Text d;
    md_decorate_text("ab cd", {span(MD_Span_Kind::Code, 3, 5)}, &d);
    ASSERT_EQ(d.text, "ab {#font(3)}cd{#font(0)}");
    for (size_t i = 0; i < d.text.size(); ++i) {
        if (d.is_directive[i]) {
            EXPECT_EQ(d.offsets[i], i < 13 ? 3 : 5) << i;
        } else {
            EXPECT_EQ(d.text[i], std::string("ab cd")[static_cast<size_t>(d.offsets[i])]) << i;
        }
    }
    md_decorate_text("identity", {}, &d);
    for (size_t i = 0; i < d.offsets.size(); ++i) EXPECT_EQ(d.offsets[i], static_cast<int64_t>(i));
}

using MdLineBreak = Md_Fonts;

std::string line_text(const MD_Block& b, size_t i) {
    return b.text.substr(static_cast<size_t>(b.wrap_line_starts[i]),
                         static_cast<size_t>(b.wrap_line_ends[i] - b.wrap_line_starts[i]));
}

TEST_F(MdLineBreak, LinesCoverTheTextInOrderWithinTheWidth) {
    MD_Block b;
    b.text = "The quick brown fox jumps over the lazy dog and keeps running far into the night.";
    b.spans = {span(MD_Span_Kind::Strong, 4, 9), span(MD_Span_Kind::Code, 20, 25)};
    const float max_width = 120;
    const MD_Wrap_Result r =
        md_build_decorated_string(&b, b.text, b.spans, MD_Text_Style::Body, max_width, 16, 0, 24);
    ASSERT_GT(r.lines, 3);
    EXPECT_EQ(r.height, 24.0f * static_cast<float>(r.lines));
    ASSERT_EQ(b.wrap_line_starts.size(), static_cast<size_t>(r.lines));
    std::string joined;
    for (size_t i = 0; i < b.wrap_line_starts.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(b.wrap_line_starts[i], b.wrap_line_ends[i - 1]);
        }
        EXPECT_LE(b.wrap_line_widths[i], max_width + 5);
        EXPECT_GT(b.wrap_line_widths[i], 0);
        joined += (i ? " " : "") + line_text(b, i);
    }
    EXPECT_EQ(joined, b.text) << "only the spaces at the breaks are left out";
}

TEST_F(MdLineBreak, AHeadingIsBrokenInItsOwnFaceAndSize) {
    MD_Block body, heading;
    body.text = heading.text = "Wide heading words";
    md_build_decorated_string(&body, body.text, {}, MD_Text_Style::Body, 1000, 16, 0, 24);
    md_build_decorated_string(&heading, heading.text, {}, MD_Text_Style::Heading1, 1000, 39, -0.02f, 48);
    ASSERT_EQ(body.wrap_line_widths.size(), 1u);
    ASSERT_EQ(heading.wrap_line_widths.size(), 1u);
    EXPECT_GT(heading.wrap_line_widths[0], 2 * body.wrap_line_widths[0]);
}

TEST_F(MdLineBreak, HardBreaksPastOneChunkOfSixtyFourLines) {
    for (int count : {63, 64, 65, 130}) {
        MD_Block b;
        for (int i = 0; i < count; ++i) b.text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
        const MD_Wrap_Result r = md_build_decorated_string(&b, b.text, {}, MD_Text_Style::Body, 500, 16, 0, 20);
        ASSERT_EQ(r.lines, count);
        for (int i = 0; i < count; ++i) EXPECT_EQ(line_text(b, static_cast<size_t>(i)), "line " + std::to_string(i));
    }
}

// What the layout asked of the glyph kit: the bytes it had to walk, from
// the start of the text it was handed to the end of the last row it
// returned, summed over every call.
int64_t g_kit_walked = 0;

int32_t counting_breaker(Slug_Glyph_Memo* memo, int32_t font_count, const Slug_Font_Desc* descs,
                         const Slug_FontMap* map, const Slug_Layout_Data* layout, const char* text,
                         int32_t text_byte_count, float max_width, int32_t break_count, const Slug_Break_Char* breaks,
                         int32_t trim_count, const uint32_t* trims, const Slug_LineData* previous, int32_t capacity,
                         Slug_LineData* rows) {
    const int32_t got = slug_break_text_lines_memo(memo, font_count, descs, map, layout, text, text_byte_count,
                                                   max_width, break_count, breaks, trim_count, trims, previous,
                                                   capacity, rows);
    if (got > 0) g_kit_walked += rows[got - 1].fullTextLength;
    return got;
}

// One long paragraph is broken in one pass over its text: each call of the
// kit starts where the last one stopped instead of walking the text from
// its start again, which made a long paragraph quadratic. The font in
// effect where a call starts carries over, so every line is still
// measured in the face of the span it lies in.
TEST_F(MdLineBreak, ALongParagraphIsBrokenInOnePassInTheRightFaces) {
    struct Case {
        const char* what;
        bool bold;  // the whole paragraph in one strong span
    } cases[] = {{"plain", false}, {"bold", true}};
    std::string words;
    for (int i = 0; i < 3000; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i % 97);
    md_line_break_set_row_breaker(counting_breaker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MD_Block b;
        b.text = words;
        if (c.bold) b.spans = {span(MD_Span_Kind::Strong, 0, int64_t(words.size()))};
        g_kit_walked = 0;
        const MD_Wrap_Result r = md_build_decorated_string(&b, b.text, b.spans, MD_Text_Style::Body, 300, 16, 0, 24);
        ASSERT_GT(r.lines, 4 * 64) << "several chunks of rows";
        EXPECT_LE(g_kit_walked, 2 * int64_t(words.size() + 20));
        const MD_Text_Style face = c.bold ? MD_Text_Style::Body_Bold : MD_Text_Style::Body;
        std::string joined;
        for (size_t i = 0; i < b.wrap_line_starts.size(); ++i) {
            joined += (i ? " " : "") + line_text(b, i);
            EXPECT_NEAR(b.wrap_line_widths[i], md_text_measure(line_text(b, i), face, 16, 0), 0.5) << i;
        }
        EXPECT_EQ(joined, words);
    }
    md_line_break_set_row_breaker(nullptr);
}

TEST_F(MdLineBreak, ALineEndingInADirectiveEndsAtItsLastTextByte) {
    MD_Block b;
    b.text = "bold\nnext";
    b.spans = {span(MD_Span_Kind::Strong, 0, 4)};
    ASSERT_EQ(md_build_decorated_string(&b, b.text, b.spans, MD_Text_Style::Body, 500, 16, 0, 24).lines, 2);
    EXPECT_EQ(line_text(b, 0), "bold");
    EXPECT_EQ(line_text(b, 1), "next");
}

TEST_F(MdLineBreak, AMissingFaceLeavesTheBlockUntouched) {
    // The table knows the bold face but its record is missing.
    const Font_Asset bold = table.styles[0];
    map.erase(bold);
    map[bold] = nullptr;
    MD_Block b;
    b.text = "some text";
    b.wrap_line_starts = {7};
    const MD_Wrap_Result r = md_build_decorated_string(&b, b.text, {}, MD_Text_Style::Body, 500, 16, 0, 24);
    EXPECT_EQ(r.lines, 0);
    EXPECT_EQ(r.height, 0.0f);
    EXPECT_EQ(b.wrap_line_starts, std::vector<int64_t>{7});
    map.erase(bold);
}

}  // namespace
