// The DiffSplit kind: columns, divider, per-side numbers, clipping at the
// widget edge, mouse and keys.
#include "diff_view_fixture.h"

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

namespace {

// Row height the tests work with: row r starts at r * LH less the vertical scroll, so y = 5 falls
// in the first visible row.
constexpr float LH = 14;
// Each side has its own gutter: the left one starts at x = 0, the right one at column + 2, just
// past the divider.
constexpr float GUTTER = 33;  // width("99999") + 8

}  // namespace

TEST_F(Diff_View_Test, SplitColumnsAreHalfTheWidthButNeverBelow200AndStayInsideTheWidget) {
    struct Case {
        float width, column;
    };
    // The column is (width - 2) / 2, with a floor of 200: 1002 gives 500, 402 gives exactly 200,
    // and 300 would give 149 and is raised to 200.
    for (const Case c : {Case{1002, 500}, Case{300, 200}, Case{402, 200}}) {
        SCOPED_TRACE(c.width);
        VXUI_HandleId h = widget(K::DiffSplit, {0, 0, c.width, 100});
        Doc d(file_text("@@ -1,1 +1,1 @@\n-old line that is long enough to pass any edge\n+new line that is long "
                        "enough to pass any edge too\n"));
        diff_view_attach_document(state, h, &d.doc, false);
        redraw(h);
        EXPECT_FLOAT_EQ(split(h)->column_width, c.column);
        const auto fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
        // The indexing below needs three entries, so a shorter list must end the test here.
        ASSERT_GE(fills.size(), 3u);
        // Divider first, then the two row backgrounds.
        EXPECT_FLOAT_EQ(fills[0].rect.x, c.column);
        EXPECT_FLOAT_EQ(fills[0].rect.w, 2);
        EXPECT_EQ(fills[0].color, theme->diff.gutter_bg);
        EXPECT_FLOAT_EQ(fills[1].rect.x, GUTTER);
        EXPECT_FLOAT_EQ(fills[2].rect.x, c.column + 2 + GUTTER);
        // Width 300 is the case that matters: the right column spans 202 to 402, so its fills and
        // text have to be cut at 300.
        for (const auto& f : fills) EXPECT_LE(f.rect.x + f.rect.w, c.width);
        for (const auto& t : of_kind(VXUI_Shape_Kind::Text)) EXPECT_LE(t.clip.x1, c.width);
        // Cut to what the column can show, at most the whole line.
        const VXUI_Recorded_Shape* right_text = nullptr;
        // Matched by its start, since the drawn text may be shorter than the document's line.
        for (const auto& t : shapes())
            if (t.kind == VXUI_Shape_Kind::Text && t.text.rfind("new line", 0) == 0) right_text = &t;
        ASSERT_NE(right_text, nullptr);
        // The arguments are turned round here: the full line must begin with whatever was drawn,
        // so any cut may only drop characters from the end.
        EXPECT_EQ(std::string("new line that is long enough to pass any edge too").rfind(right_text->text, 0), 0u);
        EXPECT_FLOAT_EQ(right_text->rect.x, c.column + 2 + GUTTER + 4);
        EXPECT_EQ(right_text->color, theme->diff.addition_fg);
        // The left column's text stops at the divider.
        EXPECT_FLOAT_EQ(text_shape("old line that is long enough to pass any edge")->clip.x1,
                        std::min(c.column, c.width));
        // The document lives for one iteration only, so the widget lets go of it before d is
        // destroyed.
        diff_view_attach_document(state, h, nullptr, false);
    }
}

TEST_F(Diff_View_Test, SplitRowsPairOldAndNewAndDrawLineNumberZero) {
    VXUI_HandleId h = widget(K::DiffSplit, {0, 0, 802, 200});
    Doc d(file_text("@@ -0,2 +0,1 @@\n same\n-a\n-b\n+A\n"));
    diff_view_attach_document(state, h, &d.doc, false);
    EXPECT_EQ(widget_type_info(K::DiffSplit)->describe(pool(), pool_index(h)), "DiffSplit[L:3 R:3 +1/-2]");
    redraw(h);
    // Shapes come row by row, left number and text before right. The list ends at b because the
    // blank opposite it draws neither number nor text.
    EXPECT_EQ(texts(), (std::vector<std::string>{"   0", "same", "   0", "same", "   1", "a", "   1", "A", "   2",
                                                 "b"}));
    EXPECT_FLOAT_EQ(text_shape("same")->rect.x, GUTTER + 4);
    EXPECT_EQ(text_shape("same")->color, theme->diff.context_fg);
    EXPECT_FLOAT_EQ(text_shape("b")->rect.y, 2 * LH + 2 + 7.5f);
}

TEST_F(Diff_View_Test, AnEmptySplitDrawsOnlyItsDivider) {
    VXUI_HandleId h = widget(K::DiffSplit, {0, 0, 500, 200});
    redraw(h);
    ASSERT_EQ(shapes().size(), 1u) << shapes_text(shapes());
    // (500 - 2) / 2 = 249: the divider keeps its place without a document.
    EXPECT_FLOAT_EQ(shapes()[0].rect.x, 249);
    EXPECT_EQ(widget_type_info(K::DiffSplit)->describe(pool(), pool_index(h)), "DiffSplit[nil]");
}

TEST_F(Diff_View_Test, SplitClicksPickASideAndKeysMoveOnThatSide) {
    VXUI_HandleId h = widget(K::DiffSplit, {0, 0, 402, 10 * LH});
    Doc d(file_text("@@ -1,3 +1,1 @@\n-a\n-b\n-c\n+A\n"));  // rows: a/A, b/-, c/-
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    std::vector<std::string> seen;
    split(h)->callback_userdata = &seen;
    // The lambda captures nothing and reaches seen through the userdata pointer set above.
    split(h)->on_line_select = [](VXUI_DiffSplit*, int64_t row, Diff_Side side, void* ud) {
        static_cast<std::vector<std::string>*>(ud)->push_back(std::to_string(row) +
                                                              (side == Diff_Side::Left ? "L" : "R"));
    };
    EXPECT_TRUE(fire_mouse(h, ET::MouseDown, 250, 5));      // right of the divider, row 0
    // Blank rows are rows of their side; past the side's rows nothing is hit.
    EXPECT_FALSE(fire_mouse(h, ET::MouseDown, 250, 3 * LH + 5));
    EXPECT_TRUE(fire_mouse(h, ET::MouseDown, 50, 2 * LH + 5));
    // Only two entries: the click below the last row did not reach the callback.
    EXPECT_EQ(seen, (std::vector<std::string>{"0R", "2L"}));
    EXPECT_EQ(split(h)->selected_side, Diff_Side::Left);

    struct Step {
        int32_t key;
        int64_t from, to;
        Diff_Side side;
    };
    // The row is reset before each step but the side carries over, so the order counts: the last
    // click left it on Left, SC_RIGHT switches it and SC_LEFT brings it back. From -1, down gives
    // 1 and up gives 0, as if row 0 were the start. Page down stops at the last row, 2.
    for (const Step s : {Step{SC_DOWN, -1, 1, Diff_Side::Left}, Step{SC_RIGHT, 1, 1, Diff_Side::Right},
                         Step{SC_LEFT, 1, 1, Diff_Side::Left}, Step{SC_END, 0, 2, Diff_Side::Left},
                         Step{SC_PAGE_DOWN, 0, 2, Diff_Side::Left}, Step{SC_HOME, 2, 0, Diff_Side::Left},
                         Step{SC_UP, -1, 0, Diff_Side::Left}}) {
        SCOPED_TRACE(testing::Message() << "key " << s.key);
        split(h)->selected_line = s.from;
        EXPECT_TRUE(key(h, s.key));
        EXPECT_EQ(split(h)->selected_line, s.to);
        EXPECT_EQ(split(h)->selected_side, s.side);
    }
    EXPECT_FALSE(key(h, SC_N));
    // The selection covers the chosen side's column.
    split(h)->selected_line = 0;
    split(h)->selected_side = Diff_Side::Right;
    redraw(h);
    std::vector<VXUI_Recorded_Shape> selection;
    for (const auto& f : of_kind(VXUI_Shape_Kind::Filled_Rect))
        if (f.color == theme->diff.selection_bg) selection.push_back(f);
    ASSERT_EQ(selection.size(), 1u);
    // The selection takes in the gutter: it starts at 200 + 2 and is the full 200 wide.
    EXPECT_FLOAT_EQ(selection[0].rect.x, 202);
    EXPECT_FLOAT_EQ(selection[0].rect.y, 0);
    EXPECT_FLOAT_EQ(selection[0].rect.w, 200);
}

TEST_F(Diff_View_Test, SplitWheelAndHoverShareOneVerticalScroll) {
    VXUI_HandleId h = widget(K::DiffSplit, {0, 0, 402, 4 * LH});
    Doc d(file_text(hunk_text(1, 10, 0, 0, 0)));
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    EXPECT_TRUE(fire_mouse(h, ET::MouseWheel, 0, -1));
    // One wheel notch moves three rows.
    EXPECT_FLOAT_EQ(split(h)->scroll_offset_y, 3 * LH);
    EXPECT_TRUE(fire_mouse(h, ET::MouseWheel, 0, -5));
    // Five more notches would ask for 18 rows in total; the scroll stops at 10 - 4 = 6.
    EXPECT_FLOAT_EQ(split(h)->scroll_offset_y, 6 * LH);  // 10 rows, 4 visible
    EXPECT_TRUE(fire_mouse(h, ET::MouseMove, 300, 5));
    // The hovered row counts from the top of the document: (84 + 5) / 14 gives row 6, though the
    // pointer is over the first visible row.
    EXPECT_EQ(split(h)->hover_line, 6);
    EXPECT_EQ(split(h)->hover_side, Diff_Side::Right);
    EXPECT_TRUE(fire_mouse(h, ET::MouseMove, 300, 6));  // same row and side: nothing new
    redraw(h);
    std::vector<VXUI_Recorded_Shape> tint;
    for (const auto& f : of_kind(VXUI_Shape_Kind::Filled_Rect))
        if (f.color == theme->diff.hover_bg) tint.push_back(f);
    ASSERT_EQ(tint.size(), 1u);
    // Unlike the selection, the hover tint leaves the gutter free, and it covers the hovered side
    // only: x runs from 235 to 402.
    EXPECT_FLOAT_EQ(tint[0].rect.x, 202 + GUTTER);
    EXPECT_FLOAT_EQ(tint[0].rect.w, 200 - GUTTER);
}
