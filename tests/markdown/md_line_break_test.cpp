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
