// The layout trace: the line format, which lines print, the counter, and the
// trace of a real layout run (every laid-out block's lines, in order).
#include "markdown_layout_trace.h"
#include "md_layout.h"
#include "vxui_pool.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the text that the layout trace prints to stdout. Hand-built blocks go straight to
// layout_trace_block_lines, which pins down the line format, the selection of one line and the odd
// inputs; the last test gets its lines from real layout runs of a parsed document. The switches
// behind markdown_layout_trace() are shared by all the tests, so the fixture clears them around
// each one. A direct call needs just the switches, while a layout run also needs
// markdown_layout_trace_install() after they change.
MD_Block block_with_lines(MD_Block_Kind kind, int64_t flat_index, std::string text, std::vector<int64_t> starts,
                          std::vector<int64_t> ends, std::vector<float> widths) {
    MD_Block b;
    b.kind = kind;
    b.flat_index = flat_index;
    b.text = std::move(text);
    b.wrap_line_starts = std::move(starts);
    b.wrap_line_ends = std::move(ends);
    b.wrap_line_widths = std::move(widths);
    b.computed_lines = static_cast<int64_t>(b.wrap_line_starts.size());
    return b;
}

// The final line feed adds no empty entry, so "a\nb\n" gives two strings. The line feeds are
// dropped, and a caller comparing with printed output has to add them back.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class LayoutTrace : public ::testing::Test {
protected:
    void SetUp() override { markdown_layout_trace() = {}; }
    void TearDown() override {
        // The switches are cleared before the install call, which then takes the observer out.
        // Doing it here covers a test that an ASSERT ends early.
        markdown_layout_trace() = {};
        markdown_layout_trace_install();
    }
    // Traces the blocks in one context with the given switches; returns
    // what was printed.
    std::string trace(Markdown_Layout_Trace switches, const std::vector<MD_Block>& blocks) {
        // No install is needed, as the blocks are handed to the trace function directly. The
        // counter in ctx is left alone, so numbering runs on over the blocks and over repeated
        // calls within one test.
        markdown_layout_trace() = switches;
        testing::internal::CaptureStdout();
        for (const MD_Block& b : blocks) layout_trace_block_lines(&ctx, &b, 12.5f, 300.0f);
        return testing::internal::GetCapturedStdout();
    }
    // The 3 is the pass number that the expected lines show as pass=3. GoogleTest builds a new
    // fixture for each test, so each starts with trace_counter at 0.
    MD_Layout_Context ctx{300.0f, nullptr, 0.0f, nullptr, nullptr, 3, 0};
};

// Ten units for each byte, whatever the style or size, so wrap points can be worked out by hand.
// At a width of 200, "A paragraph of" takes 140 and fits; with " several" it would take 220, so
// the line breaks there.
float fixed_measure(std::string_view text, MD_Text_Style, float, float) { return 10.0f * float(text.size()); }

}  // namespace

TEST_F(LayoutTrace, LineFormatAndSelection) {
    const std::vector<MD_Block> blocks = {
        block_with_lines(MD_Block_Kind::Paragraph, 4, "hello world", {0, 6}, {5, 11}, {50.0f, 48.25f}),
        block_with_lines(MD_Block_Kind::Table_Cell, 9, "cell", {0}, {4}, {40.0f}),
    };
    // The first number runs on across blocks, while line=1/2 counts within one block. The end
    // offset is exclusive: "hello" is 0 to 5, and the space at 5 belongs to neither line.
    const std::string all =
        "000001 | pass=3 | Paragraph | block=4 | line=1/2 | indent=12.50 | max=300.00 | width=50.00 | start=0 end=5 | "
        "hello\n"
        "000002 | pass=3 | Paragraph | block=4 | line=2/2 | indent=12.50 | max=300.00 | width=48.25 | start=6 end=11 | "
        "world\n"
        "000003 | pass=3 | Table_Cell | block=9 | line=1/1 | indent=12.50 | max=300.00 | width=40.00 | start=0 end=4 | "
        "cell\n";
    EXPECT_EQ(trace({true, -1}, blocks), all);
    EXPECT_EQ(ctx.trace_counter, 3u);

    struct Case {
        int64_t line;
        std::string printed;
    };
    const Case cases[] = {
        {0, all},                      // below 1: every line
        {2, lines_of(all)[1] + "\n"},  // the N-th line counted over all blocks
        {3, lines_of(all)[2] + "\n"},
        {4, ""},
    };
    for (const Case& c : cases) {
        ctx.trace_counter = 0;
        EXPECT_EQ(trace({true, c.line}, blocks), c.printed) << c.line;
        EXPECT_EQ(ctx.trace_counter, 3u) << "every line is counted, printed or not";
    }
}

TEST_F(LayoutTrace, OddLineArrays) {
    struct Case {
        const char* what;
        MD_Block block;
        std::string printed;
    };
    // An end below its start is printed raised to the start (3 and 1 give end=3), but an end past
    // the text is printed as it stands (end=40) and just the text is cut. With more starts than
    // ends, the total in line=1/2 still follows the starts.
    const Case cases[] = {
        {"an end below its start prints an empty line",
         block_with_lines(MD_Block_Kind::Heading, 1, "Title", {3}, {1}, {9.0f}),
         "000001 | pass=3 | Heading | block=1 | line=1/1 | indent=12.50 | max=300.00 | width=9.00 | start=3 end=3 | \n"},
        {"more starts than ends: as many lines as ends",
         block_with_lines(MD_Block_Kind::Code_Block, 2, "ab\ncd", {0, 3}, {2}, {20.0f, 20.0f}),
         "000001 | pass=3 | Code_Block | block=2 | line=1/2 | indent=12.50 | max=300.00 | width=20.00 | start=0 end=2 | "
         "ab\n"},
        {"a missing width is 0", block_with_lines(MD_Block_Kind::Paragraph, 5, "x y", {0, 2}, {1, 3}, {10.0f}),
         "000001 | pass=3 | Paragraph | block=5 | line=1/2 | indent=12.50 | max=300.00 | width=10.00 | start=0 end=1 | x\n"
         "000002 | pass=3 | Paragraph | block=5 | line=2/2 | indent=12.50 | max=300.00 | width=0.00 | start=2 end=3 | y\n"},
        {"offsets past the text print only what is there",
         block_with_lines(MD_Block_Kind::Paragraph, 6, "abc", {1}, {40}, {30.0f}),
         "000001 | pass=3 | Paragraph | block=6 | line=1/1 | indent=12.50 | max=300.00 | width=30.00 | start=1 end=40 | "
         "bc\n"},
        {"no lines, nothing", block_with_lines(MD_Block_Kind::Quote, 7, "", {}, {}, {}), ""},
    };
    for (const Case& c : cases) {
        ctx.trace_counter = 0;
        EXPECT_EQ(trace({true, -1}, {c.block}), c.printed) << c.what;
    }
}

TEST_F(LayoutTrace, OffPrintsNothingAndCountsNothing) {
    const std::vector<MD_Block> blocks = {
        block_with_lines(MD_Block_Kind::Paragraph, 1, "a b", {0, 2}, {1, 3}, {10.0f, 10.0f})};
    EXPECT_EQ(trace({false, -1}, blocks), "");
    // Selecting a line does not turn the trace on by itself.
    EXPECT_EQ(trace({false, 1}, blocks), "");
    EXPECT_EQ(ctx.trace_counter, 0u);
    // The trace is on here, so the silence below comes from the null context and the null block,
    // not from the switch.
    markdown_layout_trace() = {true, -1};
    testing::internal::CaptureStdout();
    layout_trace_block_lines(nullptr, &blocks[0], 0, 0);
    layout_trace_block_lines(&ctx, nullptr, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A real layout run: every block with text (headings, paragraphs, list items,
// code lines and table cells) is traced, its lines rebuild its text, and a
// second run has the next pass number with the counter from 1 again.
TEST_F(LayoutTrace, LayoutRunTracesEveryBlockWithText) {
    // The pool is needed just for the theme that a newly pushed markdown widget carries.
    VXUI_WidgetPool pool{};
    vxui_pool_push_markdown(&pool, "md");
    const MD_Theme theme = pool.markdowns[0].theme;
    struct Doc_Deleter {
        void operator()(MD_Document* d) const { document_destroy(d); }
    };
    std::unique_ptr<MD_Document, Doc_Deleter> doc(parse_document(
        "# Heading here\n\nA paragraph of several words that must wrap at this width.\n\n"
        "- item one\n- item two\n\n```c\nint a;\nint b;\n```\n\n| L | R |\n|---|--:|\n| x | y |\n"));
    ASSERT_NE(doc, nullptr);

    markdown_layout_trace() = {true, -1};
    markdown_layout_trace_install();
    testing::internal::CaptureStdout();
    layout_document_with(doc.get(), &theme, 200.0f, fixed_measure, nullptr);
    // The observer stays in place between runs, so one install serves both.
    layout_document_with(doc.get(), &theme, 200.0f, fixed_measure, nullptr);
    const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStdout());
    markdown_layout_trace() = {};
    markdown_layout_trace_install();
    testing::internal::CaptureStdout();
    layout_document_with(doc.get(), &theme, 200.0f, fixed_measure, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the observer is removed with the trace off";

    ASSERT_FALSE(printed.empty());
    // Both runs lay out the same document at the same width, so they must print equally many
    // lines, and the first half belongs to the first run.
    ASSERT_EQ(printed.size() % 2, 0u);
    const size_t per_run = printed.size() / 2;
    // Returns the n-th field counted from 0: 1 is the pass, 2 the kind, 3 the block, 6 the
    // maximum, 7 the width and 9 the text. The line must hold at least n separators, because npos
    // + 3 would wrap round to 2.
    auto field = [](const std::string& line, int n) {
        size_t at = 0;
        for (int i = 0; i < n; ++i) at = line.find(" | ", at) + 3;
        const size_t end = line.find(" | ", at);
        return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    // The first pass number is read, not assumed; what matters is that the second run's is one
    // higher. substr(5) skips "pass=".
    const int pass1 = std::stoi(field(printed[0], 1).substr(5));
    std::map<std::string, std::string> text_by_block;
    for (size_t i = 0; i < printed.size(); ++i) {
        const std::string& line = printed[i];
        SCOPED_TRACE(line);
        EXPECT_EQ(std::stoul(line.substr(0, 6)), i % per_run + 1);
        EXPECT_EQ(std::stoi(field(line, 1).substr(5)), pass1 + int(i / per_run));
        // Both values were rounded to two decimals when printed, each by up to 0.005, hence the
        // slack of 0.01.
        EXPECT_LE(std::stof(field(line, 7).substr(6)), std::stof(field(line, 6).substr(4)) + 0.01f)
            << "no line is wider than its wrap width";
        // Collecting the second run too would append each block's text twice.
        if (i < per_run) {
            std::string& text = text_by_block[field(line, 2) + " " + field(line, 3)];
            text += (text.empty() ? "" : "|") + field(line, 9);
        }
    }
    // A "|" marks each break between traced lines. Block numbers absent here, such as 3 or 11,
    // belong to blocks that print no lines, and the map comparison fails if one does.
    const std::map<std::string, std::string> expected = {
        {"Heading block=1", "Heading here"},
        {"Paragraph block=2", "A paragraph of|several words that|must wrap at this|width."},
        {"List_Item block=4", "item one"},
        {"List_Item block=5", "item two"},
        // md4c ends every code line with a line feed; the layout counts a
        // line after the last one.
        {"Code_Block block=6", "int a;|int b;|"},
        {"Table_Cell block=9", "L"},
        {"Table_Cell block=10", "R"},
        {"Table_Cell block=12", "x"},
        {"Table_Cell block=13", "y"},
    };
    EXPECT_EQ(text_by_block, expected);
}
