// The Markdown widget record, its source and the layout half of its
// geometry pass, with the built fonts.
#include <gtest/gtest.h>

#include <string>

#include "markdown_frame_layout.h"
#include "markdown_geometry.h"
#include "vxui_markdown_source.h"
#include "md_font_fixture.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "vxui_theme.h"

namespace {

// Sets a Markdown source on a widget record, runs the frame's layout for a given viewport, and
// reads back the cached layout, scroll offset, visible block range and picture places. The fixture
// adds one fresh record to a local pool on top of the published fonts, and its helpers all act on
// that record. The order of calls matters: a source comes first, since it replaces the document,
// then the loaded picture files, then the picture search and the layout. Many tests run a second
// frame or set a second source to tell what a cached layout keeps from what a new source resets.
class MarkdownWidget : public Md_Fonts {
protected:
    // gtest calls just this override, so the base must be called by hand; without it no font table
    // is published and the layout has nothing to measure with.
    void SetUp() override {
        Md_Fonts::SetUp();
        vxui_pool_push_markdown(&pool, "md");
    }
    // Undoes SetUp in reverse: what the records own is released first, then the base takes the
    // fonts away. The loop also meets records that hold no document.
    void TearDown() override {
        for (VXUI_Markdown& r : pool.markdowns) vxui_markdown_release_owned(&r);
        Md_Fonts::TearDown();
    }
    VXUI_Markdown* widget() { return &pool.markdowns[0]; }
    // The sizes are those of the viewport. In the result, laid_out tells whether there is a layout
    // at all and relaid_out whether this very call had to compute it.
    Markdown_Frame_Layout frame(float w, float h, Markdown_Pass_Mode mode = Markdown_Pass_Mode::Declare) {
        return markdown_layout_frame(widget(), mode, w, h);
    }
    // A picture file as loaded, without a device.
    void loaded_picture(const char* href, int64_t width, int64_t height) {
        // Stored under the destination as the source spells it, so the picture search finds a file
        // that is already loaded and takes its native size from here.
        MD_Picture_File file;
        file.is_loaded = true;
        file.native_w = width;
        file.native_h = height;
        widget()->picture_files[href] = file;
    }
    // The picture search of the declare pass at the column's width, then
    // the frame's layout.
    void find_pictures_and_lay_out(float width, float height) {
        VXUI_Markdown* w = widget();
        // The layout functions take a theme derived from the record's stored typography and the
        // current interface theme, not the stored one itself.
        const MD_Theme typography = md_derive_theme(w->theme, *theme_get_current());
        float column = 0;
        compute_reading_column(&typography, &column, width);
        // Just the root's children are passed; pictures inside quotes and list items get their
        // entries too, because the call descends into the block by itself.
        for (MD_Block* child : w->document->root->children) md_embedded_image_get_or_create(w, child, nullptr, column);
        // Room for pictures changes block heights, so the content counts as changed and the next
        // frame must not reuse an earlier layout.
        w->content_revision += 1;
        frame(width, height);
    }
    VXUI_WidgetPool pool{};
};

// Each part gives two root blocks, the heading at an even index and its paragraph at the next odd
// one: two parts make children 0 to 3. Tests that pick a child by index rely on this.
std::string tall_document(int paragraphs) {
    std::string s;
    for (int i = 0; i < paragraphs; ++i)
        s += "## Part " + std::to_string(i) + "\n\nSome words of paragraph " + std::to_string(i) + ".\n\n";
    return s;
}

TEST_F(MarkdownWidget, ANewRecordHasTheStoredTypographyAndNoDocument) {
    const VXUI_Markdown* w = widget();
    const float sizes[] = {w->theme.font_size_h1, w->theme.font_size_h2, w->theme.font_size_h3,
                           w->theme.font_size_h4, w->theme.font_size_h5, w->theme.font_size_h6};
    // The sizes fall from 39 to 16; the two smallest headings share the body size, so size alone
    // does not set them apart from text.
    EXPECT_EQ(std::vector<float>(std::begin(sizes), std::end(sizes)), (std::vector<float>{39, 31, 25, 20, 16, 16}));
    EXPECT_EQ(w->theme.font_size_body, 16);
    EXPECT_EQ(w->theme.color_text, 0x1A1918FFu);
    EXPECT_EQ(w->theme.color_link, 0x1976D2FFu);
    EXPECT_EQ(w->theme.color_table_header_bg, 0xF5F3F0FFu);
    EXPECT_TRUE(w->geometry_dirty);
    EXPECT_TRUE(w->source.empty());
    EXPECT_EQ(w->document, nullptr);
    // Without a document the frame has to return before it touches any block.
    EXPECT_FALSE(frame(800, 600).laid_out);
}

TEST_F(MarkdownWidget, EachSourceGivesAFreshDocument) {
    VXUI_Markdown* w = widget();
    EXPECT_EQ(vxui_markdown_set_source(nullptr, "# x"), nullptr);
    // Cleared here so that the bits checked below can come only from the calls of this test.
    w->parent.dirty_flags = 0;
    MD_Document* first = vxui_markdown_set_source(w, "# Same\n");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(w->document, first);
    EXPECT_EQ(w->source, "# Same\n");
    frame(800, 600);
    EXPECT_EQ(w->layout_doc_ptr, first);
    // The same text is parsed again and counts as a second revision. The two document pointers are
    // not compared, since the allocator may reuse the first address; for the same reason a cached
    // pointer left in place could match the wrong document.
    MD_Document* second = vxui_markdown_set_source(w, "# Same\n");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w->content_revision, 2u);
    EXPECT_EQ(w->layout_doc_ptr, nullptr) << "the layout cache is reset";
    EXPECT_EQ(w->layout_cache_key, 0u);
    EXPECT_EQ(w->visible_start, 0);
    // The end of the range is inclusive, so 0 to -1 is the empty range: no block counts as visible
    // until the next layout.
    EXPECT_EQ(w->visible_end, -1);
    // Each Dirty_Flag value is a bit position in dirty_flags, so the flag is tested by shifting 1
    // by the value.
    EXPECT_EQ(w->parent.dirty_flags & (1u << uint8_t(Dirty_Flag::Geometry)), 1u << uint8_t(Dirty_Flag::Geometry));
    EXPECT_EQ(w->parent.dirty_flags & (1u << uint8_t(Dirty_Flag::Text)), 1u << uint8_t(Dirty_Flag::Text));
    EXPECT_EQ(w->document->root->children[0]->text, "Same");
}

TEST_F(MarkdownWidget, ADocumentParsedElsewhereIsTakenLikeASource) {
    VXUI_Markdown* w = widget();
    vxui_markdown_set_source(w, "# Old\n");
    frame(800, 600);
    w->parent.dirty_flags = 0;
    std::string text = "# New\n\nbody\n";
    // The parse comes before the text is moved into the call. The document keeps its own copies of
    // what it needs, so moving the string does not disturb it.
    MD_Document* parsed = parse_document(text);
    ASSERT_EQ(vxui_markdown_set_parsed_source(w, std::move(text), parsed), parsed);
    EXPECT_EQ(w->document, parsed);
    EXPECT_EQ(w->source, "# New\n\nbody\n");
    // Revision 1 came from the first source and 2 from the parsed one: both ways in count alike.
    EXPECT_EQ(w->content_revision, 2u);
    EXPECT_EQ(w->layout_doc_ptr, nullptr) << "the layout cache is reset";
    EXPECT_TRUE(w->geometry_dirty);
    EXPECT_EQ(w->parent.dirty_flags & (1u << uint8_t(Dirty_Flag::Geometry)), 1u << uint8_t(Dirty_Flag::Geometry));
    // A failed parse leaves no document; with no widget the document is
    // freed (the leak checker watches).
    EXPECT_EQ(vxui_markdown_set_parsed_source(w, "text", nullptr), nullptr);
    EXPECT_EQ(w->document, nullptr);
    // Losing the document is not new content: the old one is gone, yet the revision stays at 2.
    EXPECT_EQ(w->content_revision, 2u);
    EXPECT_EQ(vxui_markdown_set_parsed_source(nullptr, "# x", parse_document("# x")), nullptr);
}

TEST_F(MarkdownWidget, ANewSourceKeepsTheScrollUntilTheLayoutClampsIt) {
    VXUI_Markdown* w = widget();
    // Far more than one short line can fill. Setting the source must leave it alone, because the
    // new height is unknown until the layout; the frame then finds that the text fits and clamps
    // the offset to 0.
    w->parent.box_model.scroll_y = 5000;
    // A document that fits has no scrollbar, so the frame must also end a hover or drag that began
    // on the earlier one.
    w->scrollbar_hovered = w->scrollbar_dragging = true;
    vxui_markdown_set_source(w, "short\n");
    EXPECT_EQ(w->parent.box_model.scroll_y, 5000);
    frame(800, 600);
    EXPECT_EQ(w->parent.box_model.scroll_y, 0);
    EXPECT_FALSE(w->scrollbar_hovered);
    EXPECT_FALSE(w->scrollbar_dragging);

    vxui_markdown_set_source(w, tall_document(60));
    w->parent.box_model.scroll_y = 1e9f;
    frame(800, 600);
    // The largest offset still fills the viewport: a content height of 4000 in a viewport of 600
    // would give 3400.
    EXPECT_EQ(w->parent.box_model.scroll_y, w->parent.box_model.content_height - 600);
}

TEST_F(MarkdownWidget, LayoutIsRedoneOnlyWhenItsKeyChanges) {
    VXUI_Markdown* w = widget();
    vxui_markdown_set_source(w, "# Title\n\nA short paragraph.\n");
    EXPECT_TRUE(frame(1200, 800).relaid_out);
    EXPECT_FALSE(frame(1200, 800).relaid_out);
    // The Write pass at the same size takes over what the Declare pass laid out.
    EXPECT_FALSE(frame(1200, 800, Markdown_Pass_Mode::Write).relaid_out);
    EXPECT_TRUE(frame(1000, 800).relaid_out) << "a new width";
    EXPECT_FALSE(frame(1000, 800).relaid_out);
    // The text is identical, so a key built from its bytes and the width alone would miss this
    // change.
    vxui_markdown_set_source(w, "# Title\n\nA short paragraph.\n");
    EXPECT_TRUE(frame(1000, 800).relaid_out) << "a new source";
    float full = 0;
    const MD_Theme derived = md_derive_theme(w->theme, *theme_get_current());
    // compute_reading_column returns the left margin and writes the column's width through its
    // second argument. This short text needs no scrollbar, so the frame keeps the full width.
    EXPECT_EQ(w->content_margin_x, compute_reading_column(&derived, &full, 1000));
    EXPECT_EQ(w->parent.box_model.content_width, full);
}

TEST_F(MarkdownWidget, ATallDocumentIsLaidOutForTheScrollbarOnceNotEveryFrame) {
    VXUI_Markdown* w = widget();
    vxui_markdown_set_source(w, tall_document(80));
    const MD_Theme derived = md_derive_theme(w->theme, *theme_get_current());
    float full = 0;
    compute_reading_column(&derived, &full, 700);
    EXPECT_TRUE(frame(700, 500).relaid_out);
    // 80 parts overflow a height of 500, so the scrollbar takes its room from the column and the
    // layout is made at the smaller width.
    const float narrowed = w->parent.box_model.content_width;
    EXPECT_LT(narrowed, full);
    EXPECT_EQ(w->layout_width, narrowed);
    // Child 1 is the first paragraph; its line widths are filled only if the text was really
    // wrapped.
    EXPECT_EQ(w->document->root->children[1]->wrap_line_widths.empty(), false);
    const uint64_t key = w->layout_cache_key;
    // Were the key compared against the full width while the layout holds the narrowed one, it
    // would differ on every frame and the document would be laid out each time.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(700, 500).relaid_out);
    EXPECT_EQ(w->layout_cache_key, key);
    EXPECT_EQ(w->parent.box_model.content_width, narrowed);
}

// The full-width pass may stop early once a document is known to need the
// scrollbar; what the frame leaves must still be a whole layout at the width
// it chose.
TEST_F(MarkdownWidget, TheFrameLeavesAWholeLayoutAtItsWidth) {
    struct Case {
        const char* what;
        int paragraphs;
        float viewport_w, viewport_h;
        bool scrollbar;
    };
    const Case cases[] = {
        {"tall, narrowed by the scrollbar", 80, 700, 500, true},
        {"tall, in a wide window", 80, 3000, 500, true},
        {"fits", 2, 700, 500, false},
    };
    // One record serves all the cases, so each source also replaces a document that was laid out
    // for another viewport.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VXUI_Markdown* w = widget();
        vxui_markdown_set_source(w, tall_document(c.paragraphs));
        frame(c.viewport_w, c.viewport_h);
        const MD_Theme derived = md_derive_theme(w->theme, *theme_get_current());
        float full = 0;
        compute_reading_column(&derived, &full, c.viewport_w);
        // Without a scrollbar the width is known beforehand. With one, the checks below ask just
        // that it is narrower than the full column.
        if (!c.scrollbar) {
            EXPECT_EQ(w->layout_width, full);
        }
        // Overflow and narrowing must agree: a narrowed column without overflow would leave an
        // empty strip, and overflow at the full width would put text under the scrollbar.
        EXPECT_EQ(w->parent.box_model.content_height > c.viewport_h, c.scrollbar);
        EXPECT_EQ(w->parent.box_model.content_width < full, c.scrollbar);

        // A second parse of the same source, laid out in one go at the width the frame chose, is
        // the reference. Blocks that an early stop left unplaced would differ from it in position,
        // height or line ends.
        MD_Document* fresh = parse_document(w->source);
        ASSERT_NE(fresh, nullptr);
        const float height = layout_document(fresh, &derived, w->layout_width);
        EXPECT_EQ(w->parent.box_model.content_height, height);
        EXPECT_EQ(w->document->total_height, height);
        const std::vector<MD_Block*>& got = w->document->root->children;
        const std::vector<MD_Block*>& want = fresh->root->children;
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]->computed_y, want[i]->computed_y) << i;
            EXPECT_EQ(got[i]->computed_h, want[i]->computed_h) << i;
            EXPECT_EQ(got[i]->wrap_line_ends, want[i]->wrap_line_ends) << i;
        }
        // This document was never handed to the widget, so the test frees it.
        document_destroy(fresh);
    }
}

TEST_F(MarkdownWidget, TheVisibleRangeCoversTheViewport) {
    VXUI_Markdown* w = widget();
    vxui_markdown_set_source(w, tall_document(50));
    frame(900, 400);
    EXPECT_EQ(w->visible_start, 0);
    const std::vector<MD_Block*>& top = w->document->root->children;
    // The top, two offsets further down, and one far past the end that the frame has to clamp.
    for (float scroll : {0.0f, 333.0f, 1500.0f, 1e9f}) {
        w->parent.box_model.scroll_y = scroll;
        frame(900, 400);
        // Read back after the frame, since the clamp may have changed it; the edges below are
        // measured from the real offset.
        const float s = w->parent.box_model.scroll_y;
        const int64_t a = w->visible_start, b = w->visible_end;
        ASSERT_LE(a, b) << scroll;
        // The range starts at the first block whose bottom reaches the viewport's top edge. At an
        // offset of 333, a block ending at 320 is left out and the next one, ending at 350, is the
        // start.
        EXPECT_GE(top[a]->computed_y + top[a]->computed_h, s) << scroll;
        if (a > 0) {
            EXPECT_LT(top[a - 1]->computed_y + top[a - 1]->computed_h, s) << scroll;
        }
        // The same at the lower edge: the last block begins at or above it, and the one after
        // begins strictly below.
        EXPECT_LE(top[b]->computed_y, s + 400) << scroll;
        if (b + 1 < static_cast<int64_t>(top.size())) {
            EXPECT_GT(top[b + 1]->computed_y, s + 400) << scroll;
        }
    }
}

// Every picture of a paragraph is shown at its own size, in reading order:
// side by side while they fit the column, then on the next line, and one
// wider than the column is scaled down to it. The pictures sit below the
// paragraph's text, at the indent of its text.
TEST_F(MarkdownWidget, PicturesKeepTheirSizeShareALineAndAreUnlinkedByANewSource) {
    VXUI_Markdown* w = widget();
    vxui_markdown_set_source(w, "![](a.png) ![](b.png) ![](wide.png)\n\n> ![](b.png)\n");
    loaded_picture("a.png", 200, 100);
    loaded_picture("b.png", 90, 20);
    loaded_picture("wide.png", 4000, 1000);
    // At offset 0 the pictures' render positions equal document positions, so they can be compared
    // with computed_y directly.
    w->parent.box_model.scroll_y = 0;
    find_pictures_and_lay_out(1200, 800);
    const float margin = w->content_margin_x, content = w->parent.box_model.content_width;
    const MD_Theme derived = md_derive_theme(w->theme, *theme_get_current());
    const MD_Block* top_paragraph = w->document->root->children[0];
    const MD_Block* quoted = w->document->root->children[1]->children[0];
    ASSERT_EQ(w->images_of_block[top_paragraph].size(), 3u);
    ASSERT_EQ(w->images_of_block[quoted].size(), 1u);
    // images_of_block maps a block to indices into embedded_images, in reading order.
    const MD_Embedded_Image& a = w->embedded_images[w->images_of_block[top_paragraph][0]];
    const MD_Embedded_Image& b = w->embedded_images[w->images_of_block[top_paragraph][1]];
    const MD_Embedded_Image& wide = w->embedded_images[w->images_of_block[top_paragraph][2]];
    const MD_Embedded_Image& q = w->embedded_images[w->images_of_block[quoted][0]];
    EXPECT_GT(margin, 0);
    // The pictures' area lies at the bottom of the block, so its top is the block's bottom less
    // image_height.
    const float area_top = top_paragraph->computed_y + top_paragraph->computed_h - top_paragraph->image_height;
    EXPECT_EQ(a.render_x, margin);
    EXPECT_EQ(a.render_y, area_top);
    EXPECT_EQ(a.render_w, 200);
    EXPECT_EQ(a.render_h, 100);
    EXPECT_GT(b.render_x, a.render_x + 200) << "on the same line, after the first";
    // Together with the check above, this holds the gap between neighbours to more than 0 and less
    // than 10.
    EXPECT_LT(b.render_x, a.render_x + 210);
    EXPECT_EQ(b.render_y, area_top);
    EXPECT_EQ(b.render_w, 90);
    EXPECT_EQ(b.render_h, 20);
    EXPECT_EQ(wide.render_x, margin) << "too wide for the rest of the line";
    // The next line starts below the tallest picture of the line before, the 100 of the first and
    // not the 20 of the second.
    EXPECT_GT(wide.render_y, area_top + 100);
    EXPECT_FLOAT_EQ(wide.render_w, content);
    // 4000 by 1000 is four to one, so at the column's width the height is a quarter of it: 800
    // wide gives 200 high.
    EXPECT_FLOAT_EQ(wide.render_h, content / 4);
    EXPECT_FLOAT_EQ(top_paragraph->image_height, wide.render_y + wide.render_h - area_top);
    // The same file appears in the paragraph and in the quote; each use has its own entry and
    // place.
    EXPECT_EQ(q.render_x, margin + md_quote_child_indent(&derived)) << "the same indent as the quote's text";
    EXPECT_EQ(q.render_w, 90);

    vxui_markdown_set_source(w, "![](a.png)\n");
    // The entries outlive the document they were made for. Their block pointers would dangle once
    // the old blocks are freed, so the new source must clear them, and no search has linked them
    // again yet.
    for (const MD_Embedded_Image& image : w->embedded_images) {
        EXPECT_EQ(image.block, nullptr);
        EXPECT_EQ(image.render_w, 0);
        EXPECT_EQ(image.render_h, 0);
        EXPECT_TRUE(image.is_loaded) << "the loaded texture stays for the next document";
    }
}

// A heading's and a tight list item's pictures take a row below the
// block's own text, as a paragraph's do: the block grows by the row, and
// what follows (a nested list too) starts below it. A table cell's rows
// are sized for text: its pictures get no entry and no room.
TEST_F(MarkdownWidget, HeadingsAndTightListItemsGiveTheirPicturesARowBelowTheirText) {
    VXUI_Markdown* w = widget();
    vxui_markdown_set_source(w,
                             "# Title ![p](p.png)\n\n- item ![p](p.png)\n  - nested\n- ![](p.png)\n\n"
                             "| a |\n|---|\n| ![p](p.png) |\n");
    // One file serves all the references. It is small enough to need no scaling, so each picture
    // row is 30 high.
    loaded_picture("p.png", 60, 30);
    find_pictures_and_lay_out(1200, 800);
    const MD_Theme t = md_derive_theme(w->theme, *theme_get_current());
    const float margin = w->content_margin_x, scroll = w->parent.box_model.scroll_y;
    const std::vector<MD_Block*>& top = w->document->root->children;
    ASSERT_EQ(top.size(), 3u);
    const MD_Block* heading = top[0];
    const MD_Block* list = top[1];
    ASSERT_EQ(list->children.size(), 2u);
    const MD_Block* item = list->children[0];
    const MD_Block* bare_item = list->children[1];
    ASSERT_EQ(item->children.size(), 1u);
    const MD_Block* nested = item->children[0];
    struct Case {
        const char* name;
        const MD_Block* block;
        float text_height;  // the block's own lines
        float x;
    };
    // line_height is a factor of the body size, while line_height_h1 is already a height and is
    // used below as it stands.
    const float body_line = t.font_size_body * t.line_height;
    // An item with no text of its own has a text height of 0, so its picture starts at the very
    // top of the block.
    for (const Case& c : {Case{"heading", heading, t.line_height_h1, margin},
                          Case{"tight item", item, body_line, margin + t.list_indent},
                          Case{"item of only a picture", bare_item, 0, margin + t.list_indent}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(w->images_of_block[c.block].size(), 1u);
        const MD_Embedded_Image& p = w->embedded_images[w->images_of_block[c.block][0]];
        EXPECT_EQ(c.block->image_height, 30);
        EXPECT_FLOAT_EQ(c.block->image_top, c.text_height);
        // Render positions are relative to the scrolled view, so the offset comes off the document
        // position.
        EXPECT_FLOAT_EQ(p.render_y, c.block->computed_y - scroll + c.text_height);
        EXPECT_FLOAT_EQ(p.render_x, c.x);
        EXPECT_EQ(p.render_w, 60);
        EXPECT_EQ(p.render_h, 30);
        // A lower bound, because an item's height also takes in its nested list; the heading has
        // no children and is checked exactly below.
        EXPECT_GE(c.block->computed_h, c.text_height + 30);
    }
    EXPECT_FLOAT_EQ(heading->computed_h, t.line_height_h1 + 30);
    EXPECT_GE(list->computed_y, heading->computed_y + heading->computed_h);
    EXPECT_GE(nested->computed_y, item->computed_y + body_line + 30) << "the nested list follows the picture";
    for (const MD_Block* row : top[2]->children)
        for (const MD_Block* cell : row->children) {
            // count is used because operator[] would add an empty entry for the cell.
            EXPECT_EQ(w->images_of_block.count(cell), 0u);
            EXPECT_EQ(cell->image_height, 0);
        }
}

TEST(MarkdownMarkup, TheSourcePropertyParsesTheText) {
    // Goes through the markup loader and a full state, so it needs neither the fixture's pool nor
    // its published fonts.
    VXUI_State* state = vxui_init();
    ASSERT_TRUE(vxui_parse_markup("widget w: Window { widget doc: Markdown { source: \"# Hello *there*\" } }", state));
    ASSERT_EQ(state->widgets.pool.markdowns.size(), 1);
    const VXUI_Markdown& doc = state->widgets.pool.markdowns[0];
    ASSERT_NE(doc.document, nullptr);
    // The source stays as written, marks included; the block's text has lost the asterisks, which
    // live on as a span.
    EXPECT_EQ(doc.source, "# Hello *there*");
    EXPECT_EQ(doc.document->root->children[0]->text, "Hello there");
    EXPECT_EQ(doc.content_revision, 1u);
    vxui_destroy(state);  // the leak checker fails the test if the document stays
}

}  // namespace
