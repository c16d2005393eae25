// Markdown layout with a measurer of fixed advances: 10 px a byte, 12 px in
// bold body text. No fonts are needed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "md_layout.h"
#include "vxui_pool.h"
#include "vxui_theme.h"

namespace {

// The two sizes are ignored, so a heading in any font size also measures 10 px a byte. Expected
// widths can then be worked out by counting bytes.
float fixed_measure(std::string_view text, MD_Text_Style style, float, float) {
    return static_cast<float>(text.size()) * (style == MD_Text_Style::Body_Bold ? 12.0f : 10.0f);
}

// Lets unique_ptr free a document through document_destroy, also when a failed ASSERT ends the
// test early.
struct Doc_Deleter {
    void operator()(MD_Document* d) const { document_destroy(d); }
};
using Doc = std::unique_ptr<MD_Document, Doc_Deleter>;

// Takes the theme from a freshly pushed markdown widget, so the tests run with the values such a
// widget starts with. It is returned by value and outlives the local pool.
MD_Theme stored_defaults() {
    VXUI_WidgetPool pool{};
    vxui_pool_push_markdown(&pool, "md");
    return pool.markdowns[0].theme;
}

// The framework builds a new fixture for each test, so a change to theme in one test does not
// reach the next.
class MdLayout : public ::testing::Test {
protected:
    MD_Theme theme = stored_defaults();
    // Parses, then lays out at the given width. Without a wrap procedure the lines come from
    // fixed_measure; a test passes its own to see what the layout asks for.
    Doc lay_out(std::string_view markdown, float width, MD_Wrap_Proc wrap = nullptr) {
        Doc d(parse_document(markdown));
        layout_document_with(d.get(), &theme, width, fixed_measure, wrap);
        return d;
    }
    // For calling a single layout step directly. The context points at the fixture's theme and
    // must not outlive the test.
    MD_Layout_Context context(float width) { return {width, &theme, 0.0f, fixed_measure, nullptr}; }
};

// A block without text or children, enough for the spacing rules, which are tested by kind and
// heading level.
MD_Block block(MD_Block_Kind kind, uint8_t level = 0) {
    MD_Block b;
    b.kind = kind;
    b.level = level;
    return b;
}

// The range is in bytes and half-open: a is the first byte inside and b the first one after.
MD_Span span(MD_Span_Kind kind, int64_t a, int64_t b) {
    MD_Span s;
    s.kind = kind;
    s.start = a;
    s.end = b;
    return s;
}

TEST_F(MdLayout, ReadingColumnIsCentredAndSnappedToTheGrid) {
    // In the rows with a positive width the two margins and the content add up to it: 120 + 960 +
    // 120 = 1200, and 16 + 68 + 16 = 100. The content stops growing at 960 and the rest goes to
    // the margins. A width of zero or less gets no margin and is passed through.
    struct Case {
        float available, margin, content;
    } cases[] = {{1200, 120, 960}, {2000, 520, 960}, {100, 16, 68}, {0, 0, 0}, {-5, 0, -5}, {1000, 100, 800}};
    for (const Case& c : cases) {
        // A value that no row expects, so an output that was never written is noticed.
        float content = -1;
        EXPECT_EQ(compute_reading_column(&theme, &content, c.available), c.margin) << c.available;
        EXPECT_EQ(content, c.content) << c.available;
    }
    float content = 0;
    EXPECT_EQ(compute_reading_column(nullptr, &content, 1200), 120) << "no typography: body 16, spacing 24";
}

TEST_F(MdLayout, SpacingBetweenBlocksFollowsTheirKinds) {
    using K = MD_Block_Kind;
    const MD_Block p = block(K::Paragraph), h1 = block(K::Heading, 1), h2 = block(K::Heading, 2),
                   h3 = block(K::Heading, 3), h4 = block(K::Heading, 4), list = block(K::List),
                   code = block(K::Code_Block), rule = block(K::Horizontal_Rule), table = block(K::Table),
                   item = block(K::List_Item);
    // A heading's large gap applies after ordinary text only: a paragraph before an h1 gives 96,
    // but an h1 before an h2 gives 24. Null stands for no neighbour: nothing is added above the
    // first block, while the normal 24 follows the last.
    struct Case {
        const MD_Block* previous;
        const MD_Block* next;
        float gap;
    } cases[] = {
        {&p, &h1, 96},   {&h1, &p, 24},    {&h2, &h3, 24},   {&h3, &h4, 12},  {&p, &list, 32},
        {&item, &list, 32}, {&code, &p, 24}, {&rule, &p, 48}, {&table, &p, 24}, {&p, nullptr, 24},
        {nullptr, &p, 0}, {&p, &code, 24},  {&h1, &h2, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(block_spacing_between(&theme, c.previous, c.next), c.gap)
            << (c.previous ? md_block_kind_name(c.previous->kind) : "none") << " -> "
            << (c.next ? md_block_kind_name(c.next->kind) : "none");
}

TEST_F(MdLayout, BlocksStackWithTheirSpacing) {
    Doc d = lay_out("# Title\n\nsome text\n\n```\na\n```\n\n---\n", 960);
    const std::vector<MD_Block*>& top = d->root->children;
    // Each y is the bottom of the block above plus the gap between them: the paragraph ends at 72
    // + 24 = 96, so the code starts at 120 and ends at 192, and the rule starts at 240.
    struct Want {
        float y, h;
    } want[] = {
        {0, 48},             // heading: one 48-px line
        {48 + 24, 24},       // paragraph: one body line (16 x 1.5)
        {96 + 24, 32 + 40},  // code "a\n": padding and two 20-px lines
        {192 + 48, 24},      // rule, twice the spacing above it: the block spacing
    };
    // Has to stop the test on a mismatch, because the loop indexes want by the number of parsed
    // blocks.
    ASSERT_EQ(top.size(), std::size(want));
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(top[i]->computed_y, want[i].y) << i;
        EXPECT_EQ(top[i]->computed_h, want[i].h) << i;
    }
    // The rule's bottom, 240 + 24; no gap is added after the last block.
    EXPECT_EQ(d->total_height, 264);
}

TEST_F(MdLayout, CodeBlocksCountLinesAtLineFeedsAndHeadingsAtLeastOne) {
    // Three blocks: code with one line feed, code with nothing in it, and a heading with no text.
    Doc d = lay_out("```\na\n```\n\n```\n```\n\n#\n", 960);
    const std::vector<MD_Block*>& top = d->root->children;
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->text, "a\n");
    EXPECT_EQ(top[0]->computed_lines, 2) << "the line after the last line feed counts";
    EXPECT_EQ(top[0]->computed_h, 2 * 16 + 2 * 20);
    // Line ranges are half-open and leave the line feed out: the first line of "a\n" is [0,1) and
    // the second is the empty range [2,2).
    EXPECT_EQ(top[0]->wrap_line_starts, (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(top[0]->wrap_line_ends, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(top[1]->computed_h, 2 * 16) << "empty code block: the padding";
    EXPECT_EQ(top[2]->computed_lines, 1) << "an empty heading still has a line";
    EXPECT_EQ(top[2]->computed_h, 48);
}

TEST_F(MdLayout, MeasuredWrapSplitsOnlyAWordThatStartsALine) {
    // At 10 px a byte, a width of 50 holds five bytes. A line may fill the width exactly, so "aa
    // bb" stays together. The space at a break belongs to neither line: the first line ends at 5
    // and the next starts at 6.
    struct Case {
        const char* text;
        float width;
        std::vector<int64_t> starts, ends;
    } cases[] = {
        {"abcdefghijkl", 50, {0, 5, 10}, {5, 10, 12}},
        {"ab abcdefghijkl", 50, {0, 3}, {2, 15}},  // moves whole and overflows
        {"aa bb cc", 50, {0, 6}, {5, 8}},
        {"aa\n\nbb", 500, {0, 3, 4}, {2, 3, 6}},   // the empty line stays
        {"anything", 0, {0}, {8}},                 // no width: one line
    };
    for (const Case& c : cases) {
        MD_Block b;
        const int64_t lines = wrap_block_lines_measured(&b, c.text, {}, MD_Text_Style::Body, c.width, 16, 0, 4,
                                                        fixed_measure);
        // The returned count must agree with the start and end vectors, which are parallel and
        // hold one entry a line.
        EXPECT_EQ(lines, static_cast<int64_t>(c.starts.size())) << c.text;
        EXPECT_EQ(b.wrap_line_starts, c.starts) << c.text;
        EXPECT_EQ(b.wrap_line_ends, c.ends) << c.text;
    }
    MD_Block b;
    wrap_block_lines_measured(&b, "abcdefghijkl", {}, MD_Text_Style::Body, 50, 16, 0, 4, fixed_measure);
    // The widths belong to the split pieces: two full lines of five bytes and the two bytes left
    // over.
    EXPECT_EQ(b.wrap_line_widths, (std::vector<float>{50, 50, 20}));
}

TEST_F(MdLayout, WithoutAMeasurerLinesHoldAFixedNumberOfBytes) {
    MD_Block b;
    // 40 / (0.5 x 16) = 5 bytes a line.
    EXPECT_EQ(wrap_block_lines_measured(&b, "abcdefghij\nxy", {}, MD_Text_Style::Body, 40, 16, 0, 4, nullptr), 3);
    // Byte 10 is the line feed. It ends the second line, belongs to no line itself, and the third
    // starts at 11.
    EXPECT_EQ(b.wrap_line_starts, (std::vector<int64_t>{0, 5, 11}));
    EXPECT_EQ(b.wrap_line_ends, (std::vector<int64_t>{5, 10, 13}));
    // The estimated 8 px a byte also gives the widths, so the two bytes of "xy" measure 16.
    EXPECT_EQ(b.wrap_line_widths, (std::vector<float>{40, 40, 16}));
}

TEST_F(MdLayout, InlineCodeIsPaddedExceptOnTheLeftAfterASpace) {
    // Each code span has 4 px on both sides, so two adjacent spans in "ab" add four paddings.
    // After a space the left one is dropped, as in "x code". The strong span in "x**b**" covers
    // its markers, so five bytes are measured at 12 px.
    struct Case {
        const char* text;
        std::vector<MD_Span> spans;
        float width;
    } cases[] = {
        {"code", {span(MD_Span_Kind::Code, 0, 4)}, 40 + 4 + 4},
        {"x code", {span(MD_Span_Kind::Code, 2, 6)}, 20 + 40 + 4},
        {"x**b**", {span(MD_Span_Kind::Strong, 1, 6)}, 10 + 12 * 5},
        {"ab", {span(MD_Span_Kind::Code, 0, 1), span(MD_Span_Kind::Code, 1, 2)}, 10 + 10 + 4 * 4},
    };
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        EXPECT_EQ(measure_rich_line_width(text, c.spans, 0, static_cast<int64_t>(text.size()), 16, 4, 0,
                                          MD_Text_Style::Body, fixed_measure),
                  c.width)
            << c.text;
    }
}

TEST_F(MdLayout, StyleOfARangeLetsCodeAndStrongWin) {
    using S = MD_Text_Style;
    // The spans overlap on purpose: bytes 0 to 5 are emphasis only, 5 to 8 are emphasis and
    // strong, and 8 to 10 are all three.
    const std::vector<MD_Span> spans{span(MD_Span_Kind::Emphasis, 0, 10), span(MD_Span_Kind::Strong, 5, 10),
                                     span(MD_Span_Kind::Code, 8, 10)};
    EXPECT_EQ(span_style_for_range(spans, 0, 2, S::Body), S::Body_Italic);
    // Strong replaces emphasis instead of combining with it. In the next check code and strong do
    // combine, and emphasis is dropped again.
    EXPECT_EQ(span_style_for_range(spans, 5, 6, S::Body), S::Body_Bold);
    EXPECT_EQ(span_style_for_range(spans, 8, 9, S::Body), S::Code_Bold);
    // Emphasis changes body text only; a heading keeps its own style.
    EXPECT_EQ(span_style_for_range(spans, 0, 2, S::Heading2), S::Heading2);
    // All spans end at 10, which is exclusive, so a range that starts there has the base style.
    EXPECT_EQ(span_style_for_range(spans, 10, 12, S::Body), S::Body);
}

TEST_F(MdLayout, TableColumnsStretchShrinkOrTakeTheirMinimum) {
    // A table has one border more than it has columns, so two columns share the available width
    // less 3 px. In the third case that leaves 197: "bb" needs 2 x 12 + 32 = 56 and the first
    // column gets the other 141. In the last case 80 + 80 is more than 147, so the table is wider
    // than asked.
    struct Case {
        const char* markdown;
        float available;
        std::vector<float> widths;
    } cases[] = {
        // Narrow natural widths are stretched to the column (397 = 400 - 3
        // borders); the bold header "a" is 44 wide, "b" too.
        {"| a | b |\n|---|---|\n| c | d |\n", 400, {198.5f, 198.5f}},
        // Too wide: every column, the first one too, shrinks toward its
        // widest word (80 = 4 bold letters + padding) in proportion to its
        // slack, so the table fits the column (347 = 350 - 3 borders).
        {"| aaaa aaaa aaaa aaaa | bbbb bbbb bbbb bbbb |\n|---|---|\n| x | y |\n", 350, {173.5f, 173.5f}},
        // A wide first column gives up its slack; a column of one word
        // has none to give.
        {"| aaaa aaaa aaaa aaaa aaaa aaaa | bb |\n|---|---|\n| x | y |\n", 200, {141, 56}},
        // Even the minimum widths do not fit: every column takes its minimum.
        {"| aaaa aaaa aaaa aaaa | bbbb bbbb bbbb bbbb |\n|---|---|\n| x | y |\n", 150, {80, 80}},
    };
    for (const Case& c : cases) {
        Doc d(parse_document(c.markdown));
        MD_Layout_Context ctx = context(c.available);
        int64_t lines = 0;
        // Called on the table itself, so the widths depend only on the available width passed
        // here.
        layout_table(&ctx, d->root->children[0], c.available, &lines);
        EXPECT_EQ(d->root->children[0]->table_column_widths, c.widths) << c.markdown << " at " << c.available;
    }
}

// A README's option table, four columns of prose far wider than the
// column: it is laid out inside the column, and every cell's lines hold all
// of its words and fit the cell.
TEST_F(MdLayout, AWideTableOfProseWrapsInsideTheColumn) {
    const char* markdown =
        "| Platform and the way it is named in the build matrix | Default | What it does | Notes |\n"
        "|---|---|---|---|\n"
        "| Linux on x86-64 with the system compiler and its default standard library | on | Builds every "
        "program and runs the whole test suite under the sanitizers | The reference platform for every release |\n"
        "| Linux on arm64 cross-compiled from an x86-64 host machine | off | Builds the programs only, since "
        "the tests need the target's own graphics driver | Needs the cross toolchain and a sysroot of the target |\n"
        "| Any other system | off | Nothing at all | Patches are welcome but not tested |\n";
    const float width = 600;
    Doc d = lay_out(markdown, width);
    const MD_Block* table = d->root->children[0];
    ASSERT_EQ(table->kind, MD_Block_Kind::Table);
    const std::vector<float>& widths = table->table_column_widths;
    ASSERT_EQ(widths.size(), 4u);
    // Four columns have five borders, the two outer ones included.
    float total = 5 * 1.0f;  // borders
    for (float w : widths) total += w;
    EXPECT_LE(total, width);
    // The cell's text has the column width less the padding on both sides.
    const float padding = 2 * theme.table_cell_padding_x;
    for (const MD_Block* row : table->children) {
        for (size_t col = 0; col < row->children.size(); ++col) {
            const MD_Block* cell = row->children[col];
            SCOPED_TRACE(cell->text);
            // Rebuilds the cell from its lines: spaces at the breaks are trimmed and one is put
            // back between lines. The result equals the text only if no word is lost or repeated,
            // and a word cut in two would gain a space and fail as well.
            std::string joined;
            for (size_t i = 0; i < cell->wrap_line_starts.size(); ++i) {
                // Keeps the length from going negative if a line's end lies before its start; cast
                // to size_t, a negative length would take the rest of the text.
                const int64_t a = cell->wrap_line_starts[i], b = std::max(a, cell->wrap_line_ends[i]);
                std::string line = cell->text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
                while (!line.empty() && line.back() == ' ') line.pop_back();
                while (!line.empty() && line.front() == ' ') line.erase(0, 1);
                joined += (joined.empty() ? "" : " ") + line;
                EXPECT_LE(cell->wrap_line_widths[i], widths[col] - padding);
            }
            EXPECT_EQ(joined, cell->text);
        }
    }
}

TEST_F(MdLayout, TableRowsTakeTheirTallestWrappedCell) {
    Doc d(parse_document("| aaaa aaaa aaaa aaaa | bbbb bbbb bbbb bbbb |\n|---|---|\n| x | y |\n"));
    MD_Layout_Context ctx = context(350);
    int64_t lines = 0;
    MD_Block* table = d->root->children[0];
    // Returns the height of the whole table, borders included, and reports its line count through
    // the last argument.
    const float height = layout_table(&ctx, table, 350, &lines);
    // Both header cells wrap at 173.5 - 32 = 141.5 px: two 48-px words and
    // a 12-px space a line, two lines.
    EXPECT_EQ(table->table_row_heights, (std::vector<float>{2 * 24 + 24, 24 + 24}));
    // A row counts the lines of its tallest cell, not the sum of its cells: two for the header and
    // one for the row below.
    EXPECT_EQ(lines, 3);
    // Two rows have three 1-px borders, so the height is 3 + 72 + 48 = 123.
    EXPECT_EQ(height, 3 * 1 + 72 + 48);
}

// One call of the wrap procedure: the text it was given and the width it was allowed.
struct Recorded_Wrap {
    std::string text;
    float width;
};
// The wrap procedure has no parameter for state of its own, so it records here. A test clears this
// before its layout.
std::vector<Recorded_Wrap> g_wraps;

// Takes the place of the real wrapper. It notes the width it was offered, then reports one line
// over the whole text whatever that width is, filling the three line vectors with one entry each
// so that they stay parallel.
MD_Wrap_Result recording_wrap(MD_Block* b, std::string_view text, const std::vector<MD_Span>&, MD_Text_Style,
                              float max_width, float, float, float line_height) {
    g_wraps.push_back({std::string(text), max_width});
    b->wrap_line_starts = {0};
    b->wrap_line_ends = {static_cast<int64_t>(text.size())};
    b->wrap_line_widths = {0};
    return {1, line_height};
}

TEST_F(MdLayout, NestedBlocksWrapAtTheirIndent) {
    g_wraps.clear();
    Doc d = lay_out("- item\n\n  > quoted\n\n> top\n", 500, recording_wrap);
    std::map<std::string, float> width;
    // Keyed by text, so the three texts in the document must differ, and the last width recorded
    // for a text is the one kept.
    for (const Recorded_Wrap& w : g_wraps) width[w.text] = w.width;
    // A text that was never wrapped would be read as 0 from the map, which fails the check.
    EXPECT_EQ(width["item"], 500 - 24);
    // The indents add up through the nesting: 500 - 24 - 43 = 433, where 43 is the quote's own
    // share. The quote at the top level loses only that share and gets 457.
    EXPECT_EQ(width["quoted"], 500 - 24 - (24 + 3 + 16)) << "list indent, then quote indent, bar and gap";
    EXPECT_EQ(width["top"], 500 - (24 + 3 + 16));
}

TEST_F(MdLayout, ImageHeightComesBeforeTheParagraphText) {
    // One paragraph is only an image and the other has text after it, so the height is checked
    // with and without a text line.
    for (const char* markdown : {"![](pic.png)\n", "![](pic.png) and text\n"}) {
        Doc d(parse_document(markdown));
        MD_Block* p = d->root->children[0];
        // Set between parsing and layout, since the layout reads the height from the block. That
        // is why this test does not use lay_out.
        p->image_height = 100;
        layout_document_with(d.get(), &theme, 500, fixed_measure, nullptr);
        const float text_height = p->text.empty() ? 0 : 24;
        // The image's height is added to that of the text: 100 for the image alone and 124 with
        // one body line.
        EXPECT_EQ(p->computed_h, 100 + text_height) << markdown;
        // A paragraph with only an image still counts as one line, although no text height is
        // added for it.
        EXPECT_EQ(p->computed_lines, 1) << markdown;
    }
}

TEST_F(MdLayout, TypographyFollowsTheThemeMetricsAndColours) {
    // Starts from zeros, so only the metrics and colours set below carry values into the derived
    // theme.
    VXUI_Theme t{};
    t.name = "plain";
    t.metrics.font_size_body = 16;
    t.metrics.font_size_h1 = 40;
    t.metrics.font_size_code = 13;
    t.metrics.default_spacing = 20;  // L = 20 x 1.2 = 24, unit 4
    t.metrics.stroke_width_light = 2;
    t.palette.fg = {0, 0, 0, 255};
    t.palette.bg = {255, 255, 255, 255};
    t.palette.accent = {1, 2, 3, 255};
    t.palette.bg_muted = {10, 20, 30, 255};
    const MD_Theme d = md_derive_theme(theme, t);
    EXPECT_EQ(d.font_size_h1, 40);
    EXPECT_EQ(d.font_size_code, 13);
    // A factor of the body size, 24 / 16, whereas the heading line heights below are in pixels.
    EXPECT_EQ(d.line_height, 1.5f);
    EXPECT_EQ(d.line_height_h1, 48);
    EXPECT_EQ(d.line_height_h2, 40);
    EXPECT_EQ(d.list_indent, 24);
    EXPECT_EQ(d.code_padding, 16);
    EXPECT_FLOAT_EQ(d.code_line_height, 20 * 1.4f);
    EXPECT_EQ(d.quote_bar_width, 3);
    // Follows the theme's light stroke width, so a theme with heavier strokes also gets heavier
    // table borders.
    EXPECT_EQ(d.table_border_width, 2);
    // Not derived from the theme's metrics: the value is taken over from the base passed as the
    // first argument.
    EXPECT_EQ(d.list_bullet_radius_factor, theme.list_bullet_radius_factor);
    // Colours are packed with red in the top byte and alpha in the lowest, so opaque black is
    // 0x000000FF.
    EXPECT_EQ(d.color_text, 0x000000FFu);
    EXPECT_EQ(d.color_link, 0x010203FFu) << "red in the top byte";
    EXPECT_EQ(d.color_code_bg, 0x0A141EFFu);
    // From white towards black: 255 x 0.96 = 244.8, rounded to 245, which is 0xF5 in each channel.
    EXPECT_EQ(d.color_inline_code_bg, 0xF5F5F5FFu) << "4% of the way from background to text";
    EXPECT_EQ(d.color_table_header_bg, 0xFFFFFFFFu);
    // Only the name changes between the two derivations, so the differences below come from it
    // alone: the code background no longer follows bg_muted, and the table header is no longer
    // plain white.
    t.name = "swiss";
    const MD_Theme s = md_derive_theme(theme, t);
    EXPECT_EQ(s.color_code_bg, 0xFAFAFAFFu);
    EXPECT_EQ(s.color_table_header_bg, 0xF7F7F7FFu);
}

TEST_F(MdLayout, CacheKeyChangesWithEveryInput) {
    const Markdown_Font_Table fonts = md_font_table_from_roles();
    // The key is built in two steps. The typography part depends only on theme and fonts, so it
    // can be computed once and finished with different numbers.
    const uint64_t base = md_layout_key_typography(theme, fonts);
    const uint64_t key = md_layout_key_finish(base, 1, 960);
    // Equal inputs must give an equal key when everything is computed anew; otherwise a stored
    // layout would never be found again.
    EXPECT_EQ(key, md_layout_key_finish(md_layout_key_typography(theme, fonts), 1, 960));
    EXPECT_NE(key, md_layout_key_finish(base, 2, 960));
    EXPECT_NE(key, md_layout_key_finish(base, 1, 946));
    MD_Theme other = theme;
    // Flips the lowest bit of a colour, the smallest change there is and one that moves no text.
    // The key must still differ.
    other.color_link ^= 1;
    EXPECT_NE(key, md_layout_key_finish(md_layout_key_typography(other, fonts), 1, 960));
    Markdown_Font_Table other_fonts = fonts;
    // Replaces the font of a single style slot, while the theme stays the same, so the difference
    // can come only from the font table.
    other_fonts.styles[10] = Font_Asset::Inter_Regular;
    EXPECT_NE(key, md_layout_key_finish(md_layout_key_typography(theme, other_fonts), 1, 960));
}

}  // namespace
