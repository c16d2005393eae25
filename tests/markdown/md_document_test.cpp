// Markdown text to blocks and spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "md_document.h"

namespace {

// Parses short Markdown strings and checks the tree that comes back: each block's text and spans,
// nesting, list, table, code and link fields, and the flat list of blocks in pre-order. Trees are
// compared as compact strings built by a recursive helper, or field by field where that string
// leaves something out. An owning pointer destroys each document at the end of its scope. The last
// test leaves the parser and checks the array type that holds wrapped lines.
struct Doc_Deleter {
    void operator()(MD_Document* d) const { document_destroy(d); }
};
using Doc = std::unique_ptr<MD_Document, Doc_Deleter>;

// A failed parse gives an empty pointer, which the tests assert on before they reach for the root.
Doc parse(std::string_view text) { return Doc(parse_document(text)); }

// A compact picture of a block tree: "Kind(text)[Span a-b]{children}".
std::string shape(const MD_Block* b) {
    // Span offsets are byte positions in the block's own text with the end exclusive: in "a b c",
    // Emphasis 2-3 covers just the b. Level, language, destination and alignment are not written,
    // so they have tests of their own.
    std::string s = md_block_kind_name(b->kind);
    if (!b->text.empty()) s += "(" + b->text + ")";
    for (const MD_Span& sp : b->spans)
        s += "[" + std::string(md_span_kind_name(sp.kind)) + " " + std::to_string(sp.start) + "-" +
             std::to_string(sp.end) + "]";
    if (!b->children.empty()) {
        s += "{";
        for (size_t i = 0; i < b->children.size(); ++i) s += (i ? "," : "") + shape(b->children[i]);
        s += "}";
    }
    return s;
}

TEST(MdDocument, TextBecomesBlocksWithTheirOwnTextAndSpans) {
    // An empty source still gives a root. Two spaces before a line end keep the break as a line
    // feed, while a plain line end becomes a space. An unknown reference stays as written, task
    // marks vanish, and inline tags go while the text between them stays.
    struct Case {
        const char* markdown;
        const char* tree;
    } cases[] = {
        {"", "Document"},
        {"# Hello world\n", "Document{Heading(Hello world)}"},
        {"a *b* **c**\n", "Document{Paragraph(a b c)[Emphasis 2-3][Strong 4-5]}"},
        {"one  \ntwo\nthree\n", "Document{Paragraph(one\ntwo three)}"},
        {"&copy; &foo; &#65; &amp;\n", "Document{Paragraph(\xC2\xA9 &foo; A &)}"},
        // A byte-order mark before the first line is not text.
        {"\xEF\xBB\xBF# Title\n\ntext\n", "Document{Heading(Title),Paragraph(text)}"},
        {"\xEF\xBB\xBF", "Document"},
        {"- [x] done\n- [ ] open\n", "Document{List{List_Item(done),List_Item(open)}}"},
        {"<div>\nraw\n</div>\n\ntext <b>bold</b>\n", "Document{Raw_HTML,Paragraph(text bold)}"},
        {"~~gone~~ `c` <https://x.org>\n", "Document{Paragraph(gone c https://x.org)[Strikethrough 0-4][Code 5-6][Link 7-20]}"},
        {"> quoted\n\n---\n", "Document{Quote{Paragraph(quoted)},Horizontal_Rule}"},
        {"1. a\n   - b\n", "Document{List{List_Item(a){List{List_Item(b)}}}}"},
        // A tight item's text after a code block is not lost: it becomes a
        // paragraph after the code block and keeps its own spans.
        {"- foo *x*\n  ```\n  code\n  ```\n  bar *baz*\n",
         "Document{List{List_Item(foo x)[Emphasis 4-5]{Code_Block(code\n),Paragraph(bar baz)[Emphasis 4-7]}}}"},
    };
    for (const Case& c : cases) {
        Doc d = parse(c.markdown);
        ASSERT_TRUE(d) << c.markdown;
        EXPECT_EQ(shape(d->root), c.tree) << c.markdown;
    }
}

// A NUL byte in the source is shown as U+FFFD wherever text is kept.
TEST(MdDocument, ANulByteBecomesTheReplacementCharacter) {
    using namespace std::string_literals;
    // Three bytes in UTF-8 for one NUL, so text after it moves by two bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        // A std::string with its own length, since a C string would end at the very NUL under
        // test.
        std::string markdown;
        std::string text;
    } cases[] = {
        {"he\0ad\n"s, "he" + fffd + "ad"},
        {"`c\0d` *e\0*\n"s, "c" + fffd + "d e" + fffd},
        {"```\nx\0y\n```\n"s, "x" + fffd + "y\n"},
        {"a\0`\0b`\n"s, "a" + fffd + fffd + "b"},
    };
    for (const Case& c : cases) {
        Doc d = parse(c.markdown);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->root->children.size(), 1u);
        EXPECT_EQ(d->root->children[0]->text, c.text);
    }
}

// Counts steps and not blocks: a lone block has depth 0, a root with one paragraph has 1.
int tree_depth(const MD_Block* b) {
    int deepest = 0;
    for (const MD_Block* child : b->children) deepest = std::max(deepest, 1 + tree_depth(child));
    return deepest;
}

// A block's own text comes before that of its children, which is the order of the source.
void texts_in_order(const MD_Block* b, std::vector<std::string>* out) {
    if (!b->text.empty()) out->push_back(b->text);
    for (const MD_Block* child : b->children) texts_in_order(child, out);
}

// Quotes and lists nested past the limit make no blocks of their own: what
// they hold joins the deepest block, every text in document order, so the
// tree stays shallow however deep the source nests.
TEST(MdDocument, NestingPastTheLimitJoinsTheDeepestBlockInOrder) {
    struct Case {
        const char* what;
        std::string markdown;
        std::vector<std::string> texts;
    };
    const std::string quotes(40, '>');
    std::string tight_list, mixed;
    std::vector<std::string> items;
    // Each item is indented two spaces more than the last, so item29 stands behind 58 spaces. The
    // mixed line gains a quote and a list per turn, 60 levels in all.
    for (int i = 0; i < 30; ++i) {
        tight_list += std::string(size_t(2 * i), ' ') + "- item" + std::to_string(i) + "\n";
        items.push_back("item" + std::to_string(i));
        mixed += "> - ";
    }
    // Ends the deep nesting at once: closing the levels that made no blocks must lead back to the
    // outermost list, or this item would land in the wrong place.
    tight_list += "- back at the top\n";
    items.push_back("back at the top");
    const Case cases[] = {
        {"quotes", quotes + " one\n" + quotes + "\n" + quotes + " two *x*\n\nafter\n", {"one", "two x", "after"}},
        {"tight list", tight_list, items},
        {"quotes and lists", mixed + "inner\n", {"inner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d = parse(c.markdown);
        ASSERT_TRUE(d);
        std::vector<std::string> texts;
        texts_in_order(d->root, &texts);
        // Two runs that were separate paragraphs must stay separate texts: "one" and "two x" are
        // not glued together.
        EXPECT_EQ(texts, c.texts);
        // A list level is a list and its item.
        EXPECT_LE(tree_depth(d->root), 2 * MD_MAX_NESTING + 1);
    }
    // The emphasis of a run that joined the deepest block stays over its own text.
    Doc d = parse(quotes + " one\n" + quotes + "\n" + quotes + " two *x*\n");
    const MD_Block* deepest = d->root;
    while (!deepest->children.empty()) deepest = deepest->children.back();
    // Following the last child leads to the second paragraph. Its span starts at 4 in "two x"; an
    // offset that also counted "one" would be larger.
    EXPECT_EQ(shape(deepest), "Paragraph(two x)[Emphasis 4-5]");
}

TEST(MdDocument, BlocksAreListedInPreOrderWithTheirFlatIndex) {
    // The item holds a code block and then a paragraph, so the listing has to go down several
    // levels and come back up before "para".
    Doc d = parse("# T\n\n- a\n  ```\n  x\n  ```\n  b\n\npara\n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->block_count, static_cast<int64_t>(d->blocks.size()));
    EXPECT_EQ(d->blocks[0], d->root);
    for (size_t i = 0; i < d->blocks.size(); ++i) {
        EXPECT_EQ(d->blocks[i]->flat_index, static_cast<int64_t>(i));
        // A new block starts dirty, and -1 in both allocation fields means it has been given
        // nothing yet.
        EXPECT_TRUE(d->blocks[i]->dirty);
        EXPECT_EQ(d->blocks[i]->geometry_alloc, -1);
        EXPECT_EQ(d->blocks[i]->text_alloc, -1);
        // A parent stands before its children, so one forward walk over the list meets each block
        // after the block that holds it.
        for (const MD_Block* child : d->blocks[i]->children) EXPECT_GT(child->flat_index, d->blocks[i]->flat_index);
    }
    EXPECT_EQ(d->root->children[0]->level, 1);
}

TEST(MdDocument, CodeBlocksKeepTheirLanguageWordAndLineFeeds) {
    Doc d = parse("```python extra words\ndef f():\n    pass\n```\n\n~~~\nplain\n~~~\n");
    ASSERT_TRUE(d);
    const MD_Block* code = d->root->children[0];
    EXPECT_EQ(code->kind, MD_Block_Kind::Code_Block);
    // Only the first word of the info string is kept; the rest of the line is dropped.
    EXPECT_EQ(code->language, "python");
    // The line feed after the last code line belongs to the text, the fences do not.
    EXPECT_EQ(code->text, "def f():\n    pass\n");
    EXPECT_EQ(d->root->children[1]->language, "");
}

TEST(MdDocument, ListsKeepOrderAndStart) {
    Doc d = parse("7. a\n8. b\n\n- c\n");
    ASSERT_TRUE(d);
    const MD_Block* ol = d->root->children[0];
    const MD_Block* ul = d->root->children[1];
    EXPECT_TRUE(ol->list_ordered);
    // The number of the first item counts; those of later items have no effect in Markdown.
    EXPECT_EQ(ol->list_start, 7);
    EXPECT_FALSE(ul->list_ordered);
}

TEST(MdDocument, TablesRecordAlignmentPerColumnAndCell) {
    Doc d = parse("| L | C | R | D |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n| 5 | 6 | 7 | 8 |\n");
    ASSERT_TRUE(d);
    const MD_Block* t = d->root->children[0];
    ASSERT_EQ(t->kind, MD_Block_Kind::Table);
    EXPECT_EQ(t->table_column_count, 4);
    EXPECT_EQ(t->table_header_rows, 1);
    EXPECT_EQ(t->table_body_rows, 2);
    // The colons of the separator row set the alignment. A column without any is Default, which is
    // kept apart from Left.
    const std::vector<MD_Align> want{MD_Align::Left, MD_Align::Center, MD_Align::Right, MD_Align::Default};
    EXPECT_EQ(t->table_align, want);
    // One header row and two body rows; the separator row makes no block.
    ASSERT_EQ(t->children.size(), 3u);
    for (const MD_Block* row : t->children) {
        ASSERT_EQ(row->kind, MD_Block_Kind::Table_Row);
        ASSERT_EQ(row->children.size(), 4u);
        // Each cell repeats its column's alignment, so it can be read without going back to the
        // table.
        for (size_t c = 0; c < 4; ++c) EXPECT_EQ(row->children[c]->cell_align, want[c]);
    }
    EXPECT_EQ(t->children[2]->children[3]->text, "8");
}

TEST(MdDocument, LinksAndImagesCarryTheirDestinationAndTitle) {
    Doc d = parse("[text](http://a.example/x \"The title\") ![alt](pic.png \"P\")\n");
    ASSERT_TRUE(d);
    const MD_Block* p = d->root->children[0];
    // The alternative text is part of the paragraph's text, so the image has a range like the
    // link: 5-8, after the four bytes of "text" and a space.
    EXPECT_EQ(p->text, "text alt");
    ASSERT_EQ(p->spans.size(), 2u);
    EXPECT_EQ(p->spans[0].kind, MD_Span_Kind::Link);
    EXPECT_EQ(p->spans[0].href, "http://a.example/x");
    EXPECT_EQ(p->spans[0].title, "The title");
    EXPECT_EQ(p->spans[0].start, 0);
    EXPECT_EQ(p->spans[0].end, 4);
    EXPECT_EQ(p->spans[1].kind, MD_Span_Kind::Image);
    EXPECT_EQ(p->spans[1].href, "pic.png");
    EXPECT_EQ(p->spans[1].title, "P");
    EXPECT_EQ(p->spans[1].start, 5);
    EXPECT_EQ(p->spans[1].end, 8);
}

TEST(MdDocument, NothingPointsIntoTheSourceAfterTheParse) {
    std::string source = "# Heading\n\n[a](dest \"t\")\n\n```c\nint x;\n```\n";
    Doc d = parse(source);
    ASSERT_TRUE(d);
    // Overwrites the buffer in place: any view still pointing into it would now read as '#' in the
    // checks below.
    std::fill(source.begin(), source.end(), '#');
    EXPECT_EQ(d->root->children[0]->text, "Heading");
    EXPECT_EQ(d->root->children[1]->spans[0].href, "dest");
    EXPECT_EQ(d->root->children[2]->language, "c");
    document_destroy(nullptr);  // does nothing
}

// The wrapped-line arrays keep their first entries in the block record and
// move to the heap beyond that: contents must survive the move, copies and
// assignments, whatever the count.
TEST(MdLineArray, KeepsItsEntriesAcrossGrowthCopyAndMove) {
    // Small counts go up one by one to meet the step from the record to the heap wherever it lies;
    // 17 and 100 then force further growth.
    for (const size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{17}, size_t{100}}) {
        SCOPED_TRACE(n);
        std::vector<int64_t> want;
        std::vector<float> want_f;
        MD_Line_Array<int64_t> a;
        MD_Line_Array<float> f;
        for (size_t i = 0; i < n; ++i) {
            // Distinct values that start below zero (-3, 4, 11), so a lost, swapped or zeroed
            // entry shows.
            a.push_back(int64_t(i) * 7 - 3);
            want.push_back(int64_t(i) * 7 - 3);
            f.push_back(float(i) + 0.5f);
            want_f.push_back(float(i) + 0.5f);
        }
        EXPECT_EQ(a, want);
        EXPECT_EQ(f, want_f);
        MD_Line_Array<int64_t> copy = a;
        EXPECT_EQ(copy, want);
        MD_Line_Array<int64_t> moved = std::move(copy);
        EXPECT_EQ(moved, want);
        // The source must let go of its entries, or two arrays would own the same heap block and
        // both free it.
        EXPECT_TRUE(copy.empty());
        copy = moved;  // reused after the move
        EXPECT_EQ(copy, want);
        // Starts with five entries, so small counts must drop the surplus and large ones must
        // grow.
        MD_Line_Array<int64_t> assigned{99, 98, 97, 96, 95};
        assigned = want;
        EXPECT_EQ(assigned, want);
        const size_t capacity = a.capacity();
        a.clear();
        EXPECT_TRUE(a.empty());
        // Lines can be filled again after a clear without a new allocation.
        EXPECT_EQ(a.capacity(), capacity) << "clearing keeps the room";
        a.push_back(5);
        EXPECT_EQ(a, (std::vector<int64_t>{5}));
    }
}

}  // namespace
