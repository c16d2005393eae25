// The Markdown widget's geometry (what each block emits, in the same
// sequence in both passes), its scrolling handlers, its kind row and its
// pictures, with the built fonts and the recording emitter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "geometry_trace.h"
#include "log.h"
#include "markdown_geometry.h"
#include "markdown_kind.h"
#include "markdown_trace.h"
#include "md_font_fixture.h"
#include "vx_app.h"
#include "vxui_markdown_source.h"
#include "vxui_pool.h"
#include "vxui_recording_emitter.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

namespace {

using Shapes = std::vector<VXUI_Recorded_Shape>;

// Formats one shape per line, for the messages of failed checks.
std::string shapes_text(const Shapes& shapes) {
    std::string out;
    for (const VXUI_Recorded_Shape& s : shapes) out += vxui_recorded_shape_format(s) + "\n";
    return out;
}

// Theme colours are packed integers while the recorder keeps VXUI_Color values. Expected colours
// go through this conversion so that the two can be compared exactly.
VXUI_Color unpacked(uint32_t rgba) { return vxui_color_unpack(md_pack_color(rgba)); }

// Holds one Markdown record in a bare pool and draws it into a recorder instead of a renderer.
// Tests set a source, call draw() and then look through the written shapes; there is no window, no
// layout pass and, unless a test passes a context, no application.
class MarkdownGeometry : public Md_Fonts {
protected:
    void SetUp() override {
        Md_Fonts::SetUp();
        // The current theme is shared by the whole process. Tests may edit it through this
        // pointer, so a copy is kept here and put back in TearDown.
        theme = const_cast<VXUI_Theme*>(theme_get_current());
        saved = *theme;
        vxui_pool_push_markdown(&pool, "md");
        vxui_recording_emitter_init(&rec);
        // The emitter is global as well. TearDown unsets it, because the table lives inside this
        // fixture and would dangle for the next test.
        vxui_shape_emitter_set(&rec.table);
        // Marked valid by hand, since nothing here reserves a slot for the write pass. The declare
        // pass is given none.
        slot.valid = true;
    }
    void TearDown() override {
        // The document hangs off the record by a raw pointer, so what the record owns is released
        // explicitly before the pool goes away.
        for (VXUI_Markdown& r : pool.markdowns) vxui_markdown_release_owned(&r);
        vxui_shape_emitter_set(nullptr);
        *theme = saved;
        Md_Fonts::TearDown();
    }
    VXUI_Markdown* widget() { return &pool.markdowns[0]; }
    // A source that cannot be set fails the test here, but the ASSERT leaves just this helper and
    // not the test that called it.
    void set(const std::string& text) { ASSERT_NE(vxui_markdown_set_source(widget(), text), nullptr); }
    // Both passes at the size; the recorder keeps both lists.
    Geometry_Decl draw(float w, float h, Widget_Geometry_Context* ctx = nullptr) {
        // Without this the lists would hold the shapes of earlier frames too, and counts would add
        // up from draw to draw.
        vxui_recording_emitter_clear(&rec);
        // Stands in for the layout, which does not run here. The rectangle starts at (0, 0), so
        // recorded positions are also positions inside the widget.
        widget()->parent.box_model.computed_rect = {0, 0, w, h};
        // Declare goes first and its result is what the caller gets; the write pass then has to
        // emit the same shapes for the same size.
        const Geometry_Decl decl = markdown_geometry_pass(&pool, 0, nullptr, ctx, VXUI_MODE_DECLARE, {0, 0, w, h});
        markdown_geometry_pass(&pool, 0, &slot, ctx, VXUI_MODE_WRITE, {0, 0, w, h});
        return decl;
    }
    // Copies the written shapes of one kind in the order they were emitted, so the result stays
    // usable after the next draw.
    Shapes of_kind(VXUI_Shape_Kind kind) const {
        Shapes out;
        for (const VXUI_Recorded_Shape& s : rec.written)
            if (s.kind == kind) out.push_back(s);
        return out;
    }
    // Matches a whole run, not a part of one, and returns the first in drawing order. The pointer
    // leads into the recorder's list and is stale after the next draw, so tests keep the
    // coordinates they need and ask again.
    const VXUI_Recorded_Shape* text(std::string_view t) const {
        for (const VXUI_Recorded_Shape& s : rec.written)
            if (s.kind == VXUI_Shape_Kind::Text && s.text == t) return &s;
        return nullptr;
    }
    VXUI_WidgetPool pool{};
    VXUI_Recording_Emitter rec;
    Geometry_Slot slot{};
    VXUI_Theme* theme = nullptr;
    VXUI_Theme saved;
};

// Every section has a heading and a paragraph; a code block, a table and a nested list are added
// at multiples of 5, 7 and 3. Section 0 therefore has them all, section 15 has code and a list,
// and section 1 has neither.
std::string long_document(int sections) {
    std::string s;
    for (int i = 0; i < sections; ++i) {
        s += "## Section " + std::to_string(i) + "\n\nWords of **section** " + std::to_string(i) +
             " with `code` and a [link](x).\n\n";
        if (i % 5 == 0) s += "```python\nx = " + std::to_string(i) + "  # note\n```\n\n";
        if (i % 7 == 0) s += "| a | b |\n|---|--:|\n| 1 | 2 |\n\n";
        if (i % 3 == 0) s += "- one\n  - two\n- three\n\n";
    }
    return s;
}

// ------------------------------------------------------------ both passes

TEST_F(MarkdownGeometry, EverySampleDocumentWritesExactlyWhatItDeclared) {
    struct Case {
        const char* what;
        std::string text;
        float scroll;
    };
    // Each document leans on one kind of block, so a mismatch between the passes points to the
    // block that caused it. The last one starts scrolled, with blocks out of view both above and
    // below.
    const Case cases[] = {
        {"headings and spans", "# Title *with* **style**\n\nA *b **c** d* `e` [f `g`](h) ~~i~~\n\n###### six\n", 0},
        {"python code", "```python\ndef f(x):\n    return \"s\\n\" + x  # c\n```\n", 0},
        {"unknown language", "```nolang\nplain\n\ntext\n```\n", 0},
        {"table", "| a | b | c |\n|:-|:-:|--:|\n| 1 | **2** | `3` |\n| long cell text here | x | y |\n", 0},
        {"nested lists", "- a\n  - b\n    1. c\n    2. d\n- e\n\n0. zero\n5. five\n", 0},
        {"quote", "> quoted *text*\n>\n> > deeper\n\n---\n\nafter\n", 0},
        {"pictures", "![p](missing.png)\n\ntext ![q](missing.png)\n", 0},
        {"rule only", "---\n", 0},
        {"long, scrolled", long_document(60), 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.text);
        // Set after the source and before the first draw, so that both frames are drawn at this
        // offset.
        widget()->parent.box_model.scroll_y = c.scroll;
        draw(700, 500);
        draw(700, 500);  // the second frame uses the cached layout
        EXPECT_EQ(rec.declared, rec.written) << "declared:\n" << shapes_text(rec.declared) << "written:\n"
                                             << shapes_text(rec.written);
    }
}

TEST_F(MarkdownGeometry, AWidgetWithoutADocumentOrOutsideThePoolDeclaresNothing) {
    // No source has been set yet, so the record exists without a document.
    EXPECT_TRUE(geometry_decl_is_empty(draw(400, 300)));
    EXPECT_TRUE(rec.written.empty());
    set("# x\n");
    // The pool has one record, so index 1 is the first past its end.
    EXPECT_TRUE(geometry_decl_is_empty(markdown_geometry_pass(&pool, 1, nullptr, nullptr, VXUI_MODE_DECLARE,
                                                              {0, 0, 400, 300})));
    EXPECT_TRUE(geometry_decl_is_empty(markdown_geometry_pass(&pool, -1, nullptr, nullptr, VXUI_MODE_DECLARE,
                                                              {0, 0, 400, 300})));
}

// --------------------------------------------------------------- text runs

TEST_F(MarkdownGeometry, RunsTakeTheFontsAndColoursOfTheirSpans) {
    set("# Head **strong**\n\n*it **both** it* [`code` link](u)\n");
    draw(800, 600);
    // Expected sizes and colours are derived from the current theme instead of being written as
    // numbers, so editing the theme does not break the test.
    const MD_Theme typo = md_derive_theme(widget()->theme, *theme);
    struct Want {
        const char* text;
        VXUI_Font_Type font;
        uint32_t color;
    };
    const Want wants[] = {
        {"Head", VXUI_Font_Type::H1, typo.color_heading},
        {"strong", VXUI_Font_Type::H1, typo.color_heading},  // a heading keeps its face
        {"it", VXUI_Font_Type::BodyItalic, typo.color_text},
        {"both", VXUI_Font_Type::BodyBold, typo.color_text},  // bold inside italic is bold
        {"code", VXUI_Font_Type::Code, typo.color_link},      // code in a link: code face, link colour
        {"link", VXUI_Font_Type::Body, typo.color_link},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.text);
        // Looks for the word alone: text is recorded in runs without the blanks around them, so
        // "Head" is found though the source has "Head **strong**".
        const VXUI_Recorded_Shape* s = text(w.text);
        ASSERT_NE(s, nullptr) << shapes_text(rec.written);
        EXPECT_EQ(s->font, w.font);
        EXPECT_EQ(s->color, unpacked(w.color));
    }
    // Runs of one line follow each other left to right.
    EXPECT_LT(text("it")->rect.x, text("both")->rect.x);
    // Equal tops hold here because both runs are body text on one line, differing in face but not
    // in size.
    EXPECT_EQ(text("it")->rect.y, text("both")->rect.y);
}

TEST_F(MarkdownGeometry, InlineCodeIsPaddedExceptAfterASpace) {
    set("`a` and x `b`\n");
    draw(800, 600);
    const Shapes fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
    ASSERT_EQ(fills.size(), 2u) << shapes_text(rec.written);  // the two code backgrounds
    // Pairing fills[0] with this run relies on the backgrounds being emitted in text order.
    const VXUI_Recorded_Shape* a = text("a");
    const VXUI_Recorded_Shape* b = text("b");
    ASSERT_TRUE(a && b);
    const MD_Theme typo = md_derive_theme(widget()->theme, *theme);
    EXPECT_NEAR(a->rect.x - fills[0].rect.x, typo.inline_code_padding_x, 1e-3) << "at the line start: padded";
    EXPECT_NEAR(b->rect.x - fills[1].rect.x, 0, 1e-3) << "after a space: no left padding";
    EXPECT_EQ(fills[0].color, unpacked(typo.color_inline_code_bg));
}

TEST_F(MarkdownGeometry, ListsNumberFromTheirStartAndBulletTheRest) {
    set("0. zero\n1. one\n\ntext\n\n5. five\n\ntext\n\n- a\n- b\n  - c\n");
    draw(800, 900);
    // The list written from 0 is shown as 1. and 2., while the one written from 5 keeps its start.
    for (const char* number : {"1.", "2.", "5."}) EXPECT_NE(text(number), nullptr) << number;
    EXPECT_EQ(text("0."), nullptr);
    // One disc for each of a, b and c; numbered items draw text instead.
    EXPECT_EQ(of_kind(VXUI_Shape_Kind::Circle).size(), 3u);
    // The nested bullet sits one list indent further right.
    const Shapes discs = of_kind(VXUI_Shape_Kind::Circle);
    const MD_Theme typo = md_derive_theme(widget()->theme, *theme);
    // The discs come in document order, so 1 is b and 2 is the nested c.
    EXPECT_NEAR(discs[2].rect.x - discs[1].rect.x, typo.list_indent, 1e-3);
}

// -------------------------------------------------------------------- tables

TEST_F(MarkdownGeometry, TablesShadeHeaderRowsDrawTheirLinesAndAlignCells) {
    set("| name | n |\n|------|--:|\n| apples | 3 |\n| pears | 12 |\n");
    draw(800, 600);
    const MD_Block* table = widget()->document->root->children[0];
    const MD_Theme typo = md_derive_theme(widget()->theme, *theme);
    const Shapes strokes = of_kind(VXUI_Shape_Kind::Rect_Stroke);
    ASSERT_EQ(strokes.size(), 1u);
    const float bw = typo.table_border_width > 0 ? typo.table_border_width : 1;
    // Two columns have three vertical border lines: left, middle and right. In general the width
    // is the columns plus one border more than there are columns.
    const float W = table->table_column_widths[0] + table->table_column_widths[1] + 3 * bw;
    EXPECT_NEAR(strokes[0].rect.w, W, 1e-3);
    // Header shading (when the theme's header colour is visible), one
    // inner vertical line and two inner horizontal ones.
    const Shapes fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
    // The low byte is the alpha. A header colour that is fully transparent emits no fill, so the
    // expected count depends on the theme.
    const size_t header = (typo.color_table_header_bg & 0xFF) ? 1 : 0;
    // Two columns leave one inner vertical line, and three rows, the header included, leave two
    // inner horizontal ones. The outer border is the single stroke counted above.
    EXPECT_EQ(fills.size(), header + 1 + 2) << shapes_text(rec.written);
    EXPECT_EQ(text("name")->font, VXUI_Font_Type::BodyBold);
    EXPECT_EQ(text("apples")->font, VXUI_Font_Type::Body);
    // Right-aligned: the number ends at the cell's right padding.
    const VXUI_Recorded_Shape* n12 = text("12");
    const float px = typo.table_cell_padding_x > 0 ? typo.table_cell_padding_x : 4;
    // Works inwards from the table's outer right edge: first the border, then the cell's padding.
    const float right = strokes[0].rect.x + W - bw - px;
    EXPECT_NEAR(n12->rect.x + n12->rect.w, right, 1.0f);

    // More header rows than rows shades every row; cells past the column
    // count are not drawn.
    MD_Block* t = widget()->document->root->children[0];
    // Nine exceeds the three rows there are, so the shading has to stop at the last row.
    t->table_header_rows = 9;
    MD_Block* extra = block_create(MD_Block_Kind::Table_Cell);
    extra->text = "extra";
    // A third cell in the "apples" row of a table with two columns; the drawing must not look up a
    // width for it.
    t->children[1]->children.push_back(extra);
    // The tree was edited by hand, and clean flags let the next draw use it as it is, with the
    // layout already computed.
    widget()->parent.dirty_flags = 0;
    draw(800, 600);
    // Taken out before it is deleted, because the tree would otherwise keep a pointer to freed
    // memory until its own release.
    t->children[1]->children.pop_back();
    delete extra;
    // With a visible header colour that is three shaded rows plus three inner lines, 6 in all;
    // with a transparent one just the 3 lines.
    EXPECT_EQ(of_kind(VXUI_Shape_Kind::Filled_Rect).size(), (header ? 3u : 0u) + 3u);
    EXPECT_EQ(text("extra"), nullptr);
}

// A table whose words alone are wider than the column runs past it, and
// the wheel moved sideways (or Shift with the wheel) brings its right part
// into view, no further than its right edge; the text around it stays.
TEST_F(MarkdownGeometry, ATableWiderThanItsWordsAllowScrollsSideways) {
    // Words of 25 letters offer no place to wrap, so no column can become narrower than its word
    // and the table cannot shrink to fit.
    const std::string wide = std::string(25, 'a'), wider = std::string(25, 'b'), widest = std::string(25, 'c');
    set("Before the table.\n\n| " + wide + " | " + wider + " | " + widest + " |\n|---|---|---|\n| x | y | z |\n");
    draw(800, 400);
    VXUI_Markdown* w = widget();
    const MD_Block* table = w->document->root->children[1];
    const MD_Theme typo = md_derive_theme(w->theme, *theme);
    const float column_right = w->content_margin_x + w->parent.box_model.content_width;
    const float table_w = md_table_width(&typo, table);
    ASSERT_GT(table_w, w->parent.box_model.content_width) << "the words alone are wider than the column";
    const float first_x = text(wide)->rect.x, last_x = text(widest)->rect.x;
    const float before_x = text("Before the table.")->rect.x;
    // Sends one wheel event and redraws, so the positions read afterwards already include the
    // move. The handler must report the event as handled even when the table can go no further.
    auto wheel = [&](float x, float y, uint8_t modifiers) {
        VXUI_MouseEvent m;
        m.head.type = VXUI_EventType::MouseWheel;
        m.x = x;
        m.y = y;
        m.modifiers = modifiers;
        EXPECT_TRUE(markdown_on_wheel(&m.head, &w->parent, nullptr));
        draw(800, 400);
    };
    wheel(1, 0, 0);
    // Scrolling right moves the content left, so the step is the old position minus the new one.
    const float step = first_x - text(wide)->rect.x;
    EXPECT_GT(step, 0);
    EXPECT_FLOAT_EQ(w->parent.box_model.scroll_y, 0);
    wheel(0, -1, VXUI_Mod_Shift);
    // One notch down with Shift equals one notch to the right, so the table has now moved two
    // steps and the page still none.
    EXPECT_FLOAT_EQ(first_x - text(wide)->rect.x, 2 * step) << "Shift turns the wheel sideways";
    EXPECT_FLOAT_EQ(w->parent.box_model.scroll_y, 0);
    // Far more notches than the table needs, to run into the limit.
    for (int i = 0; i < 50; ++i) wheel(1, 0, 0);
    const float shift = last_x - text(widest)->rect.x;
    // The largest shift is the part that does not fit: a table 900 wide in a column of 700 would
    // stop after 200.
    EXPECT_NEAR(shift, table_w - w->parent.box_model.content_width, 0.5f) << "the right edge meets the column's";
    // The same limit as a position: the left edge, moved by the shift, plus the table's width ends
    // at the column's right edge.
    EXPECT_NEAR(w->content_margin_x - shift + table_w, column_right, 0.5f);
    EXPECT_FLOAT_EQ(text("Before the table.")->rect.x, before_x);
    EXPECT_EQ(rec.declared.size(), rec.written.size());
    // The table was sent 52 notches right, so 60 back reach the left limit, where it must return
    // exactly to its start.
    for (int i = 0; i < 60; ++i) wheel(-1, 0, 0);
    EXPECT_FLOAT_EQ(text(wide)->rect.x, first_x);
}

// A table, a code block and a list taller than the widget, scrolled so
// that each is cut by an edge: no fill, outline or bullet may reach outside
// the widget, where it would paint over the program's other widgets.
TEST_F(MarkdownGeometry, BlocksCutByTheWidgetsEdgesDrawNothingOutsideIt) {
    std::string doc = "| name | n |\n|------|--:|\n";
    for (int i = 0; i < 30; ++i) doc += "| row " + std::to_string(i) + " | " + std::to_string(i) + " |\n";
    doc += "\n```\n";
    for (int i = 0; i < 30; ++i) doc += "line " + std::to_string(i) + "\n";
    doc += "```\n\n";
    for (int i = 0; i < 30; ++i) doc += "- item " + std::to_string(i) + "\n";
    set(doc);
    const float w = 700, h = 300;
    size_t bullets = 0;
    // Every few pixels, so that some bullet straddles each edge.
    draw(w, h);
    const float end = widget()->parent.box_model.content_height;
    for (float scroll = 0; scroll < end; scroll += 5) {
        SCOPED_TRACE(scroll);
        widget()->parent.box_model.scroll_y = scroll;
        // Leaves the scroll offset as the one thing that differs between frames.
        widget()->parent.dirty_flags = 0;
        draw(w, h);
        size_t checked = 0;
        for (const VXUI_Recorded_Shape& s : rec.written) {
            if (s.kind == VXUI_Shape_Kind::Circle) ++bullets;
            // Text is left out; the rule tested here concerns areas that are filled or outlined.
            if (s.kind != VXUI_Shape_Kind::Filled_Rect && s.kind != VXUI_Shape_Kind::Rect_Stroke &&
                s.kind != VXUI_Shape_Kind::Circle)
                continue;
            ++checked;
            // The small tolerance allows for rounding where a shape has been cut exactly at the
            // edge.
            EXPECT_GE(s.rect.y, -1e-3f) << shapes_text(rec.written);
            EXPECT_LE(s.rect.y + s.rect.h, h + 1e-3f) << shapes_text(rec.written);
            EXPECT_GE(s.rect.x, -1e-3f);
            EXPECT_LE(s.rect.x + s.rect.w, w + 1e-3f);
        }
        // The bounds would hold trivially if nothing were drawn. Over the table and the code block
        // there must be shapes to check; further down, the list may show few besides its bullets.
        if (scroll < 1200) {
            EXPECT_GT(checked, 2u) << "the table's lines or the code background are drawn";
        }
    }
    // Counted over all frames: a bullet crossing 300 pixels in steps of 5 is seen up to about 60
    // times, and there are 30 of them. Dropping every bullet would satisfy the bounds but not
    // this.
    EXPECT_GT(bullets, 100u) << "the list's bullets are drawn while inside";
}

// A code line wider than the column is kept whole and runs past it; the
// wheel moved sideways (or Shift with the wheel) brings its end into view,
// no further than the column's right edge, also for a block in a list; the
// text around it stays.
TEST_F(MarkdownGeometry, ACodeLineWiderThanTheColumnScrollsSideways) {
    // Grows to at least 270 characters and then gets a distinct last word, which makes a line far
    // wider than the column.
    std::string line = "let";
    for (int i = 1; line.size() < 270; ++i) line += " word" + std::to_string(i);
    line += " LASTWORD";
    // The first round has the block at the top level, the second inside a list item, where the
    // column for the code starts further right but ends at the same edge.
    for (const std::string prefix : {"", "- item\n\n  "}) {
        SCOPED_TRACE(prefix);
        // Inside the item each line of the block needs two blanks to still belong to it. The
        // opening fence gets its own from the prefix.
        const std::string indent = prefix.empty() ? "" : "  ";
        set("Before the code.\n\n" + prefix + "```\n" + indent + line + "\n" + indent + "short\n" + indent + "```\n");
        VXUI_Markdown* w = widget();
        // Both rounds use the same widget, so each starts from an unscrolled state.
        w->parent.box_model.scroll_x = 0;
        draw(800, 400);
        const MD_Theme typo = md_derive_theme(w->theme, *theme);
        const float column_right = w->content_margin_x + w->parent.box_model.content_width;
        // The fence names no language, so the line is not split into tokens and can be found as
        // one run.
        ASSERT_NE(text(line), nullptr) << "the line is one run: " << shapes_text(rec.written);
        const float start_x = text(line)->rect.x, short_x = text("short")->rect.x;
        const float before_x = text("Before the code.")->rect.x;
        // Measured separately with the code face and size, to know where the line ends even when
        // that is outside the widget.
        const float line_w = vxui_measure_text(line, VXUI_Font_Type::Code, typo.font_size_code, 0).width;
        ASSERT_GT(start_x + line_w, column_right) << "the line runs past the column";
        // As for the table: one event, then a redraw, so later lookups see the moved text.
        auto wheel = [&](float x, float y, uint8_t modifiers) {
            VXUI_MouseEvent m;
            m.head.type = VXUI_EventType::MouseWheel;
            m.x = x;
            m.y = y;
            m.modifiers = modifiers;
            EXPECT_TRUE(markdown_on_wheel(&m.head, &w->parent, nullptr));
            draw(800, 400);
        };
        wheel(0, -1, VXUI_Mod_Shift);
        const float step = start_x - text(line)->rect.x;
        EXPECT_GT(step, 0) << "Shift turns the wheel sideways";
        EXPECT_FLOAT_EQ(w->parent.box_model.scroll_y, 0);
        // The short line would fit without scrolling but moves by the same step, so the lines keep
        // their alignment.
        EXPECT_FLOAT_EQ(short_x - text("short")->rect.x, step) << "the block moves as one";
        for (int i = 0; i < 200; ++i) wheel(1, 0, 0);
        // The padding after the text counts as part of the block, so at the limit the text itself
        // stops one padding before the edge.
        const float end = text(line)->rect.x + line_w + typo.code_padding;
        EXPECT_NEAR(end, column_right, 0.5f) << "the line's end meets the column's edge";
        EXPECT_FLOAT_EQ(text("Before the code.")->rect.x, before_x);
        // The text moves but the backgrounds must not follow it out of the 800-pixel widget.
        for (const VXUI_Recorded_Shape& s : of_kind(VXUI_Shape_Kind::Filled_Rect)) {
            EXPECT_GE(s.rect.x, -1e-3f);
            EXPECT_LE(s.rect.x + s.rect.w, 800 + 1e-3f);
        }
        // The passes must still agree in the number of shapes after the block has been shifted.
        EXPECT_EQ(rec.declared.size(), rec.written.size());
        // 201 notches went right, so 250 back are enough to meet the left limit.
        for (int i = 0; i < 250; ++i) wheel(-1, 0, 0);
        EXPECT_FLOAT_EQ(text(line)->rect.x, start_x);
    }
}

// ---------------------------------------------------------------- code blocks

TEST_F(MarkdownGeometry, CodeLinesAreColouredByTheirTokens) {
    // The highlighting queries are read from the build folder, which VX_BUILD_DIR has to name when
    // the tests run. The folder is set before the first draw, so the block is coloured from its
    // first layout.
    widget()->highlight_ctx.queries_dir = std::string(std::getenv("VX_BUILD_DIR")) + "/" + HIGHLIGHT_QUERIES_SUBDIR;
    set("```python\ndef f():\n    return \"s\"  # note\n```\n");
    draw(800, 600);
    const VXUI_Color_Palette& p = theme->palette;
    struct Want {
        const char* text;
        VXUI_Color color;
    };
    // A keyword, a string and a comment, each with its own palette colour. The string keeps its
    // quotes and the comment its sign, as both belong to the token.
    for (const Want& w : {Want{"def", p.accent}, Want{"\"s\"", p.success}, Want{"# note", p.fg_muted}}) {
        SCOPED_TRACE(w.text);
        const VXUI_Recorded_Shape* s = text(w.text);
        ASSERT_NE(s, nullptr) << shapes_text(rec.written);
        EXPECT_EQ(s->color, w.color);
        EXPECT_EQ(s->font, VXUI_Font_Type::Code);
    }
    // The indentation stays: the second line starts one run of blanks in.
    const VXUI_Recorded_Shape* indent = text("    ");
    ASSERT_NE(indent, nullptr);
    EXPECT_EQ(indent->color, p.fg);
    const MD_Theme typo = md_derive_theme(widget()->theme, *theme);
    const Shapes fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
    ASSERT_FALSE(fills.empty());
    // The block's background is the first fill, emitted before anything else with a filled area.
    EXPECT_EQ(fills[0].color, unpacked(typo.color_code_bg));
    EXPECT_NEAR(text("def")->rect.x - fills[0].rect.x, typo.code_padding, 1e-3);
}

// ------------------------------------------------- column, quotes, scrolling

TEST_F(MarkdownGeometry, BlocksStartAtTheCentredColumnAndQuotesUseOneIndent) {
    set("para\n\n> quoted\n");
    // Wide enough that the text column does not fill the widget, which leaves a margin on its
    // left.
    draw(1200, 600);
    const VXUI_Markdown* w = widget();
    const MD_Theme typo = md_derive_theme(w->theme, *theme);
    ASSERT_GT(w->content_margin_x, 0);
    EXPECT_NEAR(text("para")->rect.x, w->content_margin_x, 1e-3);
    const Shapes fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
    ASSERT_EQ(fills.size(), 1u);  // the quote bar
    EXPECT_NEAR(fills[0].rect.x, w->content_margin_x + typo.quote_indent, 1e-3);
    // The quoted text starts where the layout wrapped it: past the bar.
    EXPECT_NEAR(text("quoted")->rect.x, w->content_margin_x + md_quote_child_indent(&typo), 1e-3);
    // The text may touch the bar but not overlap it.
    EXPECT_GE(text("quoted")->rect.x, fills[0].rect.x + fills[0].rect.w);
}

TEST_F(MarkdownGeometry, ALongDocumentEmitsOnlyWhatMeetsTheViewportAndAScrollbar) {
    set(long_document(400));
    // Deep inside the 400 sections, so there is much to leave out on both sides of the view.
    widget()->parent.box_model.scroll_y = 20000;
    draw(700, 500);
    // Saved now, because the next draw clears the recorder.
    const size_t long_count = rec.written.size();
    for (const VXUI_Recorded_Shape& s : rec.written) {
        if (s.kind != VXUI_Shape_Kind::Text) continue;
        // Lines that straddle an edge are still emitted, so up to 40 pixels are allowed above and
        // below the 500-pixel view.
        EXPECT_GT(s.rect.y, -40.0f) << s.text;
        EXPECT_LT(s.rect.y, 540.0f) << s.text;
    }
    // The scrollbar: track then thumb, last; the thumb keeps its minimum
    // length in a long document and lies inside the track.
    const Shapes fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
    ASSERT_GE(fills.size(), 2u);
    // Refers to the copied list and not to the recorder, and so outlasts later draws.
    const VXUI_Recorded_Shape& track = fills[fills.size() - 2];
    const VXUI_Recorded_Shape& thumb = fills.back();
    const float sw = theme->scrollview.scrollbar_width > 0 ? theme->scrollview.scrollbar_width : 8;
    // The bar stands 2 pixels in from the widget's right edge.
    EXPECT_NEAR(thumb.rect.x, 700 - sw - 2, 1e-3);
    // With a bar 8 pixels wide the minimum is max(16, 24) = 24.
    EXPECT_NEAR(thumb.rect.h, std::max(2 * sw, 24.0f), 1e-3);
    EXPECT_GE(thumb.rect.y, track.rect.y);
    EXPECT_LE(thumb.rect.y + thumb.rect.h, track.rect.y + track.rect.h + 1e-3);

    // A shorter document at a comparable place emits about as much.
    set(long_document(40));
    widget()->parent.box_model.scroll_y = 2000;
    draw(700, 500);
    // The first document is ten times as long, yet may emit at most about twice as many shapes:
    // the work has to follow the size of the view, not the length of the text.
    EXPECT_LT(long_count, rec.written.size() * 2 + 20);
}

TEST_F(MarkdownGeometry, ADocumentThatFitsHasNoScrollbar) {
    set("short\n");
    draw(700, 500);
    // Plain text has no fills of its own, so a fill here could come just from a scrollbar.
    EXPECT_TRUE(of_kind(VXUI_Shape_Kind::Filled_Rect).empty());
}

// ----------------------------------------------------------------- handlers

class MarkdownScrolling : public MarkdownGeometry {
protected:
    // Fixes the numbers the scrolling tests count with: a line is 16 x 1.5 = 24 pixels, and 1000
    // pixels of content in a view of 400 scroll by at most 600. No draw is needed, since the
    // handlers read the content height given here.
    void SetUp() override {
        MarkdownGeometry::SetUp();
        // This edits the shared theme; the base fixture's TearDown restores it.
        theme->metrics.font_size_body = 16;
        VXUI_Markdown* w = widget();
        w->theme.line_height = 1.5f;
        // Placed away from the window's origin, so a handler that confuses window and widget
        // coordinates gives wrong results.
        w->parent.box_model.computed_rect = {10, 20, 300, 400};
        w->parent.box_model.content_height = 1000;
    }
    float scroll() { return widget()->parent.box_model.scroll_y; }
    // Calls the handler directly and returns whether it took the key.
    bool key(int32_t scancode) {
        VXUI_KeyEvent k;
        k.head.type = VXUI_EventType::KeyDown;
        k.scancode = scancode;
        return markdown_on_key_down(&k.head, &widget()->parent, nullptr);
    }
    // For a wheel event x and y are notches; for the others they are window coordinates.
    VXUI_MouseEvent mouse(VXUI_EventType type, float x, float y, uint8_t button = 1) {
        VXUI_MouseEvent m;
        m.head.type = type;
        m.x = x;
        m.y = y;
        m.button = button;
        return m;
    }
};

TEST_F(MarkdownScrolling, WheelAndKeysMoveByLinesAndPagesWithinTheDocument) {
    struct Step {
        const char* what;
        int32_t scancode;  // 0: one wheel notch down
        float from, to;
    };
    // A page is 360 of the 400 visible pixels, which leaves 40 of overlap. Moves past an end stop
    // there: 500 + 360 gives 600, not 860, and 50 - 72 gives 0.
    const Step steps[] = {
        {"wheel notch", 0, 0, 72},       // 3 lines of 16 x 1.5
        {"down arrow", 81, 100, 172},
        {"up arrow", 82, 50, 0},
        {"page down", 78, 0, 360},
        {"page down at the end", 78, 500, 600},
        {"page up", 75, 400, 40},
        {"end", 77, 0, 600},
        {"home", 74, 300, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        widget()->parent.box_model.scroll_y = s.from;
        // Switched on before every step, because scrolling by hand must switch it off; otherwise
        // streamed text would pull the view back to the end.
        widget()->auto_scroll = true;
        if (s.scancode == 0) {
            VXUI_MouseEvent m = mouse(VXUI_EventType::MouseWheel, 0, -1);
            EXPECT_TRUE(markdown_on_wheel(&m.head, &widget()->parent, nullptr));
        } else {
            EXPECT_TRUE(key(s.scancode));
        }
        EXPECT_FLOAT_EQ(scroll(), s.to);
        EXPECT_FALSE(widget()->auto_scroll);
        // The changed offset shows on screen when the geometry is emitted again, so each handler
        // has to request that.
        EXPECT_TRUE(widget()->parent.dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    }
    // Returning false leaves the key to whoever else may want it.
    EXPECT_FALSE(key(4));  // a letter is not the widget's
}

TEST_F(MarkdownScrolling, TheScrollbarIsDraggedFromTheThumbOrTheTrack) {
    // The same function the widget's geometry is described by, here for a 300 x 400 view of 1000
    // pixels at offset 0.
    const MD_Scrollbar bar = md_scrollbar_geometry(*theme, 300, 400, 1000, 0);
    ASSERT_TRUE(bar.present);
    const float bar_x = 10 + bar.x + bar.width / 2;  // window coordinates
    // A press on the track below the thumb centres the thumb there.
    const float press_y = 300;
    VXUI_MouseEvent down = mouse(VXUI_EventType::MouseDown, bar_x, 20 + press_y);
    EXPECT_TRUE(markdown_on_mouse_down(&down.head, &widget()->parent, nullptr));
    EXPECT_TRUE(widget()->scrollbar_dragging);
    // Half a thumb above the press, kept between the track's start at 2 and the lowest place the
    // thumb can take.
    const float thumb_top = std::clamp(press_y - bar.thumb_h / 2, 2.0f, 2 + bar.travel);
    // The thumb's share of its travel is the document's share of its range, 1000 - 400 = 600. A
    // thumb halfway down means an offset of 300.
    EXPECT_NEAR(scroll(), (thumb_top - 2) / bar.travel * 600, 1e-3);
    // Dragging moves the thumb with the pointer, clamped to the track.
    VXUI_MouseEvent move = mouse(VXUI_EventType::MouseMove, bar_x, 20 + 10000);
    EXPECT_TRUE(markdown_on_mouse_move(&move.head, &widget()->parent, nullptr));
    // The pointer is far below the track, so the offset stops at its largest value.
    EXPECT_FLOAT_EQ(scroll(), 600);
    // Released over the thumb: the drag ends, the hover stays.
    const MD_Scrollbar at_end = md_scrollbar_geometry(*theme, 300, 400, 1000, 600);
    VXUI_MouseEvent up = mouse(VXUI_EventType::MouseUp, bar_x, 20 + at_end.thumb_y + 1);
    EXPECT_TRUE(markdown_on_mouse_up(&up.head, &widget()->parent, nullptr));
    EXPECT_FALSE(widget()->scrollbar_dragging);
    EXPECT_TRUE(widget()->scrollbar_hovered);
    // Other buttons and presses beside the bar are not the scrollbar's.
    VXUI_MouseEvent right = mouse(VXUI_EventType::MouseDown, bar_x, 20 + press_y, 3);
    EXPECT_FALSE(markdown_on_mouse_down(&right.head, &widget()->parent, nullptr));
    // Ten pixels in from the widget's left edge, at the same height as the press that did work.
    VXUI_MouseEvent beside = mouse(VXUI_EventType::MouseDown, 20, 20 + press_y);
    EXPECT_FALSE(markdown_on_mouse_down(&beside.head, &widget()->parent, nullptr));
}

TEST_F(MarkdownScrolling, ADocumentThatFitsIgnoresPressesAndDropsTheHover) {
    widget()->parent.box_model.content_height = 300;
    // A hover left from when the document was longer. The move below has to clear it even though
    // it reports the event as not handled.
    widget()->scrollbar_hovered = true;
    // Where the bar would be if there were one.
    VXUI_MouseEvent down = mouse(VXUI_EventType::MouseDown, 10 + 295, 120);
    EXPECT_FALSE(markdown_on_mouse_down(&down.head, &widget()->parent, nullptr));
    VXUI_MouseEvent move = mouse(VXUI_EventType::MouseMove, 10 + 295, 120);
    EXPECT_FALSE(markdown_on_mouse_move(&move.head, &widget()->parent, nullptr));
    EXPECT_FALSE(widget()->scrollbar_hovered);
    // The key is still taken, but with 300 pixels of content in a view of 400 there is nowhere to
    // go.
    EXPECT_TRUE(key(77));
    EXPECT_FLOAT_EQ(scroll(), 0);
}

// ------------------------------------------------------------------ kind row

TEST_F(MarkdownGeometry, TheRegisteredRowAnswersForTheKind) {
    // The row is empty until the kind is registered, so this comes before the lookup.
    markdown_register_widget_kinds();
    const Widget_Type_Info* info = widget_type_info(VXUI_WidgetKind::Markdown);
    EXPECT_EQ(info->destroy, markdown_lifecycle_destroy);
    EXPECT_EQ(info->type_name, "Markdown");
    EXPECT_NE(widget_protocol_entry(VXUI_WidgetKind::Markdown)->declare, nullptr);
    set("# x");
    // source_len counts the characters of "# x".
    EXPECT_EQ(info->describe(&pool, 0), "Markdown{name=md, source_len=3, streaming=false}");
    EXPECT_EQ(info->describe(&pool, 7), "Markdown{invalid}");
    widget()->parent.box_model.computed_rect = {10, 10, 100, 50};
    // The left and top edges belong to the widget and the right one does not: 10 is inside, 10 +
    // 100 = 110 is outside.
    EXPECT_TRUE(info->hit_test(&pool, 0, 10, 10));
    EXPECT_FALSE(info->hit_test(&pool, 0, 110, 30));
    EXPECT_FALSE(info->hit_test(&pool, 3, 20, 20));
    EXPECT_TRUE(info->init(&pool, 0));
    EXPECT_FALSE(info->init(&pool, 1));
    struct Size {
        float content;
        int16_t want;
    };
    // Without content a height of 100 is reported, otherwise the content's own, capped at 32767
    // because the result is a signed 16-bit number that 5e6 would overflow.
    for (Size s : {Size{0, 100}, Size{640, 640}, Size{5e6f, 32767}}) {
        widget()->parent.box_model.content_height = s.content;
        EXPECT_EQ(info->get_intrinsic_size(&pool, 0, nullptr).height, s.want);
    }
    EXPECT_EQ(info->get_intrinsic_size(&pool, 0, nullptr).width, 100);
    // TearDown releases the same record once more, so releasing has to leave it in a state where a
    // second release does nothing.
    info->destroy(&pool, 0);
    EXPECT_EQ(widget()->document, nullptr);
    EXPECT_TRUE(widget()->source.empty());
}

// A hostile document nested a hundred thousand levels deep lays out and
// draws (the walks over the tree would overflow the stack), and its text
// shows inside the widget at the deepest indent.
TEST_F(MarkdownGeometry, DeepNestingIsDrawnWithItsTextInsideTheWidget) {
    struct Case {
        const char* what;
        std::string text;
    };
    std::string quotes, items, mixed;
    // Two characters a level, so the quotes alone make a line of 200000 characters.
    for (int i = 0; i < 100000; ++i) quotes += "> ";
    for (int i = 0; i < 10000; ++i) items += "- ";
    // Two levels each time, a quote and a numbered item, for 10000 in all.
    for (int i = 0; i < 5000; ++i) mixed += "> 1. ";
    const Case cases[] = {{"quotes", quotes + "deepest words\n"},
                          {"list items", items + "deepest words\n"},
                          {"quotes and lists", mixed + "deepest words\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.text);
        draw(900, 600);
        const VXUI_Recorded_Shape* words = text("deepest words");
        ASSERT_NE(words, nullptr) << shapes_text(rec.written);
        EXPECT_GT(words->rect.x, 0);
        // Indents that kept adding up would put the text far outside, so they must stop growing at
        // some depth.
        EXPECT_LT(words->rect.x, 800) << "the 900-pixel widget keeps room for the text";
        EXPECT_GT(widget()->document->total_height, 0);
    }
}

// ------------------------------------------------------------------ pictures

TEST_F(MarkdownGeometry, HrefsThatAreNotFilePathsAreRefused) {
    struct Case {
        const char* href;
        bool refused;
    };
    // A colon before the first slash makes a scheme, so "mailto:x" is refused, while in
    // "dir/a:b.png" and "./c:d.png" the colon comes after a slash and is part of a file name.
    const Case cases[] = {{"http://host/p.png", true}, {"file:///etc/passwd", true}, {"data:image/png;base64,AA", true},
                          {"mailto:x", true},          {"", true},                   {"picture.png", false},
                          {"dir/a:b.png", false},      {"./c:d.png", false},         {"/abs/p.png", false},
                          {"my file.png", false}};
    for (const Case& c : cases) EXPECT_EQ(md_image_href_refused(c.href), c.refused) << c.href;
}

TEST_F(MarkdownGeometry, PicturesReserveTheirHeightAndShareOneEntryPerReference) {
    // Without an application nothing is loaded: 200 pixels are kept.
    set("![a](p.png)\n\n![b](p.png)\n\ntext\n");
    draw(700, 500);
    VXUI_Markdown* w = widget();
    // Two references to one href still get an entry each, since each belongs to its own block.
    ASSERT_EQ(w->embedded_images.size(), 2u);
    EXPECT_EQ(w->document->root->children[0]->image_height, 200);
    EXPECT_EQ(w->content_revision, 2u) << "the reserved height relaid the document out once";
    draw(700, 500);
    // The height is already reserved, so a second frame must not lay out again; otherwise every
    // frame would.
    EXPECT_EQ(w->content_revision, 2u);
    // A new text takes the same entries again instead of adding more.
    set("![a](p.png)\n");
    draw(700, 500);
    EXPECT_EQ(w->embedded_images.size(), 2u);
    // The old tree is gone with the old text, so the reused entry has to point at the new block.
    EXPECT_EQ(w->embedded_images[0].block, w->document->root->children[0]);
    // The entry left over is kept for reuse but must not point into the old tree.
    EXPECT_EQ(w->embedded_images[1].block, nullptr);
    EXPECT_EQ(w->embedded_images[1].render_w, 0);
}

TEST_F(MarkdownGeometry, BadPicturesShowAsMissingWithoutBlocking) {
    // The process id keeps test runs at the same time out of each other's folders.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("md_pictures_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "pipe.png").string();
    // Opening a pipe for reading normally waits for a writer, and none ever comes, so a loader
    // that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto app = std::make_unique<VX_App>();  // no device: only refusals can happen
    Widget_Geometry_Context ctx;
    ctx.state = app.get();
    // A pipe, a device without an end, a web address, a file that does not exist and a folder:
    // each has to be refused without waiting or reading on and on.
    const std::string hrefs[] = {fifo, "/dev/zero", "http://example.invalid/p.png", (dir / "none.png").string(),
                                 dir.string()};
    std::string text;
    for (const std::string& h : hrefs) text += "![x](" + h + ")\n\n";
    set(text);
    draw(700, 500, &ctx);
    VXUI_Markdown* w = widget();
    ASSERT_EQ(w->embedded_images.size(), std::size(hrefs));
    for (const MD_Embedded_Image& image : w->embedded_images) {
        SCOPED_TRACE(image.href);
        EXPECT_TRUE(image.load_error);
        EXPECT_FALSE(image.is_loaded);
        // A picture known to be missing gives back the space that is otherwise reserved for one.
        EXPECT_EQ(image.block->image_height, 0);
    }
    std::filesystem::remove_all(dir);
}

// The log sink is a plain function and cannot capture, so the lines are collected in a global.
std::vector<std::string> g_logged;
// Stores a copy, because the view does not own the characters it shows.
void capture_log(Log_Level, std::string_view line, void*) { g_logged.emplace_back(line); }

// References to one file, however spelled, share one picture, tried once;
// a relative one names the file beside the document, not one in the
// working folder.
TEST_F(MarkdownGeometry, SpellingsOfOneFileShareOnePictureBesideTheDocument) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("md_spellings_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // anything reads it.
    std::ofstream(dir / "p.png") << "not a picture";  // opened and refused: no device is needed
    // The target is relative and resolves beside the link, not in the working folder.
    fs::create_symlink("p.png", dir / "link.png");
    const std::string spellings[] = {"p.png", "./p.png", "sub/../p.png", "sub/.././p.png", ".//p.png",
                                     "link.png", (dir / "p.png").string(), dir.string() + "/sub/../p.png"};
    std::string text;
    // Eight spellings twice over give 16 references to one file.
    for (int round = 0; round < 2; ++round)
        for (const std::string& s : spellings) text += "![p](" + s + ")\n\n";
    auto app = std::make_unique<VX_App>();
    Widget_Geometry_Context ctx;
    ctx.state = app.get();
    g_logged.clear();
    log_set_sink(capture_log, nullptr);
    set(text);
    // Relative references resolve against this folder, so it has to be set before the draw that
    // looks for the pictures.
    vxui_markdown_set_document_folder(widget(), dir.string());
    draw(700, 500, &ctx);
    // Restored before the checks, because a failed ASSERT leaves the test early and would keep the
    // capture in place for later tests.
    log_set_sink(nullptr, nullptr);
    // Resolved like the links, since the temporary folder may itself be reached through one.
    const std::string file = fs::canonical(dir / "p.png").string();
    int attempts = 0;
    for (const std::string& line : g_logged) attempts += line.find("Markdown image not loaded") != std::string::npos;
    // One failed attempt is remembered for the file and serves the other 15 references.
    EXPECT_EQ(attempts, 1);
    // The picture is shared, the entries are not: each reference keeps its own.
    ASSERT_EQ(widget()->embedded_images.size(), 2 * std::size(spellings));
    for (const MD_Embedded_Image& image : widget()->embedded_images) {
        SCOPED_TRACE(image.href);
        EXPECT_EQ(image.path, file);
        EXPECT_TRUE(image.load_error);
    }
    fs::remove_all(dir);
}

// ------------------------------------------------------------ geometry trace

// The write pass of a traced frame records each block (begin and end),
// each wrapped line, the segments of lines with spans (which tile the line
// and carry the pen from one to the next), the code background and every
// text run; the declare pass records nothing.
TEST_F(MarkdownGeometry, TracedWritePassRecordsBlocksLinesSegmentsAndRuns) {
    using Json = nlohmann::json;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vx_md_trace_" + std::to_string(::getpid()) + ".jsonl")).string();
    auto app = std::make_unique<VX_App>();
    Widget_Geometry_Context ctx;
    ctx.state = app.get();
    set("# Title\n\nPlain *it* and `code` here.\n\n```c\nint x;\n```\n\n| a | b |\n|:---|---:|\n| 1 | 2 |\n");
    // The trace has to be open and a frame begun before the draw, or its write pass would have
    // nowhere to record to.
    ASSERT_TRUE(trace_geometry_open(path));
    trace_geometry_frame_begin(1);
    draw(700, 500, &ctx);
    // A line far down a long block, and one longer than a record keeps.
    const MD_Block* first = widget()->document->root->children[0];
    // Called directly, since no small document has a line with index 999999.
    md_trace_line(&ctx, {first, widget()->document->root, 0}, std::string(200, 'x'), 14, 0, 0, 999999, 0, 200, 1, 2,
                  "left");
    trace_geometry_frame_end();
    // Closed before reading, so that every record has reached the file.
    trace_geometry_close();
    std::vector<Json> ev;
    std::ifstream in(path);
    // One JSON object per line; a malformed one throws and fails the test.
    for (std::string line; std::getline(in, line);) ev.push_back(Json::parse(line));
    std::filesystem::remove(path);
    ASSERT_FALSE(ev.empty());

    std::set<std::string> kinds, aligns;
    int code_bg = 0;
    const Json* heading_line = nullptr;
    for (size_t i = 0; i < ev.size(); ++i) {
        const Json& e = ev[i];
        const std::string type = e["type"];
        if (type == "markdown_block_begin") {
            ASSERT_LT(i + 1, ev.size());
            // The end record follows its begin directly, and the block's lines and runs come
            // outside the pair.
            EXPECT_EQ(ev[i + 1]["type"], "markdown_block_end");
            EXPECT_EQ(ev[i + 1]["block_index"], e["block_index"]);
            kinds.insert(e["block_kind"].get<std::string>());
            if (e["block_kind"] == "Heading") {
                EXPECT_EQ(e["block_level"], 1);
            }
            if (e["block_kind"] == "Code_Block") {
                EXPECT_EQ(e["code_language"], "c");
            }
        }
        if (type == "markdown_rect") code_bg += e["role"] == "code_bg";
        if (type == "markdown_line" && e["text"] == "Title") heading_line = &e;
        // The two columns are aligned differently, so both values must turn up among the cells.
        if (type == "markdown_line" && e["block_kind"] == "Table_Row") aligns.insert(e["align"].get<std::string>());
        if (type == "markdown_text") {
            // Inline code counts as code as well as the text of a code block; the other runs must
            // not be marked.
            const bool code = e["text"] == "code" || e["text"] == "int x;" || e["block_kind"] == "Code_Block";
            EXPECT_EQ(e["is_code"], code) << e.dump();
        }
    }
    // Rows and cells do not appear as blocks of their own, just the table.
    EXPECT_EQ(kinds, (std::set<std::string>{"Heading", "Paragraph", "Code_Block", "Table"}));
    EXPECT_EQ(code_bg, 1);
    ASSERT_NE(heading_line, nullptr);
    EXPECT_EQ((*heading_line)["line_no_padded"], "000001");
    EXPECT_EQ((*heading_line)["text_truncated"], false);
    EXPECT_EQ(aligns, (std::set<std::string>{"left", "right"}));

    // The paragraph's segments: contiguous byte ranges over the whole line,
    // each starting where the previous one's advance left the pen.
    std::vector<const Json*> spans;
    // The pointers stay valid because ev is not changed any more.
    for (const Json& e : ev)
        if (e["type"] == "markdown_span") spans.push_back(&e);
    // The styled words split the line into "Plain ", "it", " and ", "code" and the rest, which is
    // at least four segments.
    ASSERT_GE(spans.size(), 4u);
    EXPECT_EQ((*spans.front())["seg_start"], (*spans.front())["line_start"]);
    EXPECT_EQ((*spans.back())["seg_end"], (*spans.back())["line_end"]);
    for (size_t k = 1; k < spans.size(); ++k) {
        const Json &a = *spans[k - 1], &b = *spans[k];
        // No gap and no overlap: together with the two checks of the ends, the segments cover the
        // line exactly once.
        EXPECT_EQ(b["seg_start"], a["seg_end"]);
        EXPECT_NEAR(b["x_before"].get<double>(), a["x_before"].get<double>() + a["advance"].get<double>(), 1e-3);
    }
    for (const Json* s : spans) {
        if ((*s)["text"] == "it") {
            EXPECT_EQ((*s)["has_italic"], true);
        }
        if ((*s)["text"] == "code") {
            EXPECT_EQ((*s)["has_code"], true);
        }
    }

    // The line recorded by hand came after the draw, so it is the last record.
    const Json& last = ev.back();
    // Numbers count from 1 and are padded to six digits; index 999999 becomes 1000000, which keeps
    // its seventh digit instead of losing one.
    EXPECT_EQ(last["line_no_padded"], "1000000");
    // Of the 200 characters 96 are kept, and the flag below tells a reader that the text was cut.
    EXPECT_EQ(last["text"].get<std::string>().size(), 96u);
    EXPECT_EQ(last["text_truncated"], true);
}

}  // namespace
