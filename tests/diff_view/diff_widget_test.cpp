// The Diff kind: metrics, drawing, folding, mouse, wheel and keys.
#include "diff_view_fixture.h"

#include <algorithm>

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

namespace {

constexpr float LH = 14;      // 1.4 x code size 10
// Five digits is the least the gutter makes room for: documents here with one- to four-digit
// numbers still get 58. Larger numbers widen it, so this constant holds only for the small
// documents.
constexpr float GUTTER = 58;  // 2 x width("99999") + 8
constexpr float MARKER = 17;  // width("+") + 12

// n context lines, one deletion and one addition, repeated `hunks` times.
std::string hunks_text(int hunks, int context) {
    std::string t;
    // Starting each hunk 100 lines after the last keeps their line ranges apart as long as
    // `context` stays well below 100. Hunk headers take no display row, so in the unified view
    // hunk h begins at row h * (context + 2): with one context line the hunks start at rows 0, 3,
    // 6 and so on.
    for (int h = 0; h < hunks; ++h) t += hunk_text(1 + h * 100, context, 1, 1, 0);
    return file_text(t);
}

}  // namespace

TEST_F(Diff_View_Test, AFreshDiffComputesItsMetricsAndCentresTheEmptyMessage) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 300});
    redraw(h);
    EXPECT_FLOAT_EQ(diff(h)->line_height, LH);
    EXPECT_FLOAT_EQ(diff(h)->gutter_width, GUTTER);
    EXPECT_FLOAT_EQ(diff(h)->marker_width, MARKER);
    const VXUI_Recorded_Shape* msg = text_shape("No changes to display");
    ASSERT_NE(msg, nullptr) << shapes_text(shapes());
    // The 21 characters are 105 pixels wide, so the text starts at 147.5. It is centred over the
    // full 400 pixels; the minimap's 60 are not taken off.
    EXPECT_FLOAT_EQ(msg->rect.x, (400 - 21 * 5) * 0.5f);
    EXPECT_FLOAT_EQ(msg->rect.y, 150 - 5);
    EXPECT_EQ(widget_type_info(K::Diff)->describe(pool(), pool_index(h)), "Diff[nil]");
}

TEST_F(Diff_View_Test, PropertiesSetByMarkupStayAndLineNumbersCanBeTurnedOff) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 300});
    auto set = [&](std::string_view name, VXUI_PropertyValue v) {
        return vxui_dispatch_set_property(pool(), K::Diff, pool_index(h), name, &v);
    };
    VXUI_PropertyValue f{};
    f.variant = VXUI_Property_Variant::F32;
    f.f32 = 20;
    VXUI_PropertyValue off{};
    off.variant = VXUI_Property_Variant::Bool;
    off.boolean = false;
    // Both properties are set before the first draw, which is when a fresh widget gets its
    // computed metrics. The draw below must therefore leave the 20 alone instead of replacing it
    // with 14.
    EXPECT_TRUE(set("line_height", f));
    EXPECT_TRUE(set("show_line_nums", off));
    // `off` holds a Bool, so the F32 property refuses it. The check for 20 after the draw also
    // shows that the refused call changed nothing.
    EXPECT_FALSE(set("line_height", off));  // wrong value type
    EXPECT_FALSE(set("zoom", f));
    Doc d(file_text(hunk_text(1, 1, 0, 1, 0)));
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    EXPECT_FLOAT_EQ(diff(h)->line_height, 20);
    EXPECT_FLOAT_EQ(diff(h)->gutter_width, 0);
    const VXUI_Recorded_Shape* marker = text_shape("+");
    ASSERT_NE(marker, nullptr);
    // With a gutter of width 0 the marker keeps its own inset of 12, so it sits at x 12 where it
    // would otherwise be at 58 + 12 = 70.
    EXPECT_FLOAT_EQ(marker->rect.x, 12);
    // The context line is number 1 on both sides, so this padded text would be present if the
    // numbers were drawn.
    EXPECT_EQ(text_shape("   1"), nullptr);  // no gutter numbers
}

TEST_F(Diff_View_Test, RowsShowNumbersMarkersTextAndTheirLineColours) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 300});
    Doc d(file_text("@@ -7,2 +7,2 @@\n keep\n-gone\n+came\n"));
    ASSERT_TRUE(diff_view_attach_document(state, h, &d.doc, false));
    EXPECT_EQ(widget_type_info(K::Diff)->describe(pool(), pool_index(h)), "Diff[3 lines, +1/-1]");
    diff(h)->selected_line = 2;
    redraw(h);
    const VXUI_Diff_Style& s = theme->diff;
    const float W = 400 - 60, G = GUTTER + MARKER;
    std::vector<std::string> fills;
    for (const auto& r : of_kind(VXUI_Shape_Kind::Filled_Rect))
        fills.push_back(std::to_string(int(r.rect.x)) + "," + std::to_string(int(r.rect.y)) + " " +
                        std::to_string(int(r.rect.w)) + "x" + std::to_string(int(r.rect.h)) + " a" +
                        std::to_string(r.color.alpha));
    // Deletion row 1 and addition row 2 from the text column; the selection
    // over row 2; then the minimap.
    ASSERT_GE(fills.size(), 3u);
    // In numbers this is "75,14 265x14 a40". Row 0 is context and gets no band, so the first fill
    // is already the deletion at y 14.
    EXPECT_EQ(fills[0], std::to_string(int(G)) + ",14 " + std::to_string(int(W - G)) + "x14 a40");
    EXPECT_EQ(fills[1], std::to_string(int(G)) + ",28 " + std::to_string(int(W - G)) + "x14 a40");
    // The selection spans the gutter and marker columns as well, from 0 to the minimap at 340. It
    // comes after both bands, so it tints the addition band instead of being covered by it.
    EXPECT_EQ(fills[2], "0,28 340x14 a100");
    EXPECT_EQ(of_kind(VXUI_Shape_Kind::Filled_Rect)[0].color, s.deletion_bg);

    // The order is that of drawing: numbers, marker, content. A context row has both numbers and a
    // blank marker, while a deletion shows only its old number and an addition only its new one.
    EXPECT_EQ(texts(), (std::vector<std::string>{"   7", "   7", " ", "keep", "   8", "-", "gone", "   8", "+",
                                                 "came"}));
    const VXUI_Recorded_Shape* came = text_shape("came");
    EXPECT_FLOAT_EQ(came->rect.x, GUTTER + MARKER);
    // The recorded y is the baseline, not the top of the text: row top 28, plus 2 for half the
    // spare row height, plus three quarters of the font size, gives 37.5.
    EXPECT_FLOAT_EQ(came->rect.y, 28 + (LH - 10) * 0.5f + 7.5f);
    EXPECT_EQ(came->color, s.addition_fg);
    EXPECT_EQ(text_shape("gone")->color, s.deletion_fg);
    EXPECT_FLOAT_EQ(text_shape("-")->rect.x, GUTTER + 12);
    // Plain text takes the widget's foreground colour (opaque black).
    EXPECT_EQ(text_shape("keep")->color, (VXUI_Color{0, 0, 0, 255}));
    // Long lines never reach the minimap.
    EXPECT_FLOAT_EQ(came->clip.x1, W);
}

TEST_F(Diff_View_Test, ALongLineIsCutToWhatTheRowCanShowAtACharacterBoundary) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 300});
    std::string wide;
    for (int i = 0; i < 5000; ++i) wide += "\u00e9x";  // two-byte and one-byte characters
    Doc d(file_text("@@ -1,1 +1,1 @@\n-" + wide + "\n+short\n"));
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    const auto all = texts();
    ASSERT_EQ(all.size(), 6u);
    // Each of the two rows writes a number, a marker and its content, so index 2 is the deletion's
    // long text and index 5 the addition's.
    const std::string& cut = all[2];
    // 265 pixels of 5-pixel characters: at most 2 x 53 + 8 characters.
    EXPECT_LE(cut.size(), 2u * (2 * 53 + 8));
    // The content column runs from 75 to 340, which is 265 pixels or 53 characters. A shorter cut
    // would leave the end of the row blank. The bounds count bytes, so they are loose: the text
    // averages one and a half bytes per character.
    EXPECT_GE(cut.size(), 53u);
    EXPECT_EQ(wide.compare(0, cut.size(), cut), 0);
    // This looks at the first byte left out. UTF-8 continuation bytes have the form 10xxxxxx, so
    // finding one here would mean that the cut split an é.
    EXPECT_NE(static_cast<unsigned char>(wide[cut.size()]) & 0xC0, 0x80);  // not inside a character
    EXPECT_EQ(all[5], "short");
}

TEST_F(Diff_View_Test, LineNumberZeroIsNotDrawn) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 300});
    // The old side is 0,0, the form unified diffs use for a file that did not exist before. The
    // row shows the new number 1 and no 0 next to it.
    Doc d(file_text("@@ -0,0 +1,1 @@\n+first\n"));
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    EXPECT_EQ(texts(), (std::vector<std::string>{"   1", "+", "first"}));
}

TEST_F(Diff_View_Test, MinimapMarksStopAt800RowsAndAtTheBottomEdge) {
    struct Case {
        int rows;
        float height;
        size_t marks;  // row marks drawn (each hunk: one deletion, one addition)
    };
    // 1000 rows on 2000 pixels get 2 pixels each and would all fit, so only the limit of 800 stops
    // them. 100 rows on 50 pixels are raised to the least step of 1 pixel, and the edge stops them
    // after 50. 10 rows on 200 pixels get 20 each and are all drawn.
    for (const Case c : {Case{1000, 2000, 800}, Case{100, 50, 50}, Case{10, 200, 10}}) {
        SCOPED_TRACE(c.rows);
        VXUI_HandleId h = widget(K::Diff, {0, 0, 400, c.height});
        // Without context lines each hunk is two changed rows, so every row of the document should
        // have a mark until one of the limits is reached.
        auto doc = std::make_unique<Doc>(hunks_text(c.rows / 2, 0));
        diff_view_attach_document(state, h, &doc->doc, false);
        redraw(h);
        const float s = std::max(c.height / c.rows, 1.0f);
        size_t marks = 0;
        for (const auto& r : of_kind(VXUI_Shape_Kind::Filled_Rect)) {
            // Marks are recognised by their left edge, 2 pixels inside the minimap, which
            // separates them from the row bands and the minimap's other fills.
            if (r.rect.x != 340 + 2) continue;
            ++marks;
            EXPECT_LE(r.rect.y + r.rect.h, c.height);
            // A mark is one pixel shorter than its step, which leaves a gap between neighbours,
            // but it is at least 1 high and is cut at the bottom. A step of 20 gives 19; steps of
            // 2 and 1 both give 1.
            EXPECT_FLOAT_EQ(r.rect.h, std::min(std::max(s - 1, 1.0f), c.height - r.rect.y));
        }
        EXPECT_EQ(marks, c.marks);
        for (const auto& r : of_kind(VXUI_Shape_Kind::Filled_Rect)) EXPECT_LE(r.rect.y + r.rect.h, c.height);
        // The widget stays in the state after this round while the document is destroyed with
        // `doc`, so it is detached first.
        diff_view_attach_document(state, h, nullptr, false);
    }
}

TEST_F(Diff_View_Test, FoldedRunsShowAPlaceholderThatAClickExpands) {
    // At 600 pixels all 22 rows fit even when expanded, so a line missing from the drawing is
    // folded away and not merely scrolled out of view.
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 600});
    Doc d(file_text(hunk_text(1, 20, 1, 1, 0)));
    ASSERT_TRUE(diff_view_attach_document(state, h, &d.doc, true));
    EXPECT_EQ(diff(h)->fold_state.regions.size(), 1u);
    // Of the 20 context lines the first three and the three before the change stay, and the 14
    // between them become one placeholder row. The 9 rows are ctx 1 to 3, the placeholder, ctx 18
    // to 20, the deletion and the addition.
    EXPECT_EQ(vxui_diff_total_rows(*diff(h)), 22 - 14 + 1);
    redraw(h);
    const VXUI_Recorded_Shape* placeholder = text_shape("\u22EF 14 hidden lines (click to expand) \u22EF");
    ASSERT_NE(placeholder, nullptr) << shapes_text(shapes());
    EXPECT_FLOAT_EQ(placeholder->rect.x, GUTTER + MARKER + 8);
    EXPECT_EQ(placeholder->color, theme->diff.line_number_fg);
    // Rows 0-2 stay, row 3 is the placeholder, then ctx 18.
    EXPECT_NE(text_shape("ctx 3"), nullptr);
    EXPECT_EQ(text_shape("ctx 4"), nullptr);
    EXPECT_NE(text_shape("ctx 18"), nullptr);

    // A click below the placeholder selects the display row it shows.
    EXPECT_TRUE(fire_mouse(h, ET::MouseDown, 10, 4 * LH + 1));
    // `selected_line` counts display rows, not lines of the document. While folded, row 4 is ctx
    // 18.
    EXPECT_EQ(diff(h)->selected_line, 4);
    redraw(h);
    ASSERT_GE(of_kind(VXUI_Shape_Kind::Filled_Rect).size(), 1u);
    bool selection_on_row_4 = false;
    for (const auto& r : of_kind(VXUI_Shape_Kind::Filled_Rect))
        selection_on_row_4 |= r.color == theme->diff.selection_bg && r.rect.y == 4 * LH;
    EXPECT_TRUE(selection_on_row_4);

    // Clicking the placeholder expands the region and keeps the selection.
    EXPECT_TRUE(fire_mouse(h, ET::MouseDown, 10, 3 * LH + 1));
    EXPECT_EQ(vxui_diff_total_rows(*diff(h)), 22);
    // What is kept is the row index. Once the 14 lines are back, row 4 is ctx 5.
    EXPECT_EQ(diff(h)->selected_line, 4);
    redraw(h);
    EXPECT_NE(text_shape("ctx 4"), nullptr);

    // Z collapses with Shift and expands without; without folding Z is
    // not handled.
    EXPECT_TRUE(key(h, SC_Z, VXUI_Mod_Shift));
    EXPECT_EQ(vxui_diff_total_rows(*diff(h)), 9);
    EXPECT_TRUE(key(h, SC_Z));
    EXPECT_EQ(vxui_diff_total_rows(*diff(h)), 22);
    diff(h)->folding_enabled = false;
    EXPECT_FALSE(key(h, SC_Z));
}

TEST_F(Diff_View_Test, FoldingFollowsTheRecordWhenThePoolGrows) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 600});
    Doc d(file_text(hunk_text(1, 20, 1, 1, 0)));
    diff_view_attach_document(state, h, &d.doc, true);
    redraw(h);
    for (int i = 0; i < 40; ++i) widget(K::Diff, {0, 0, 10, 10});  // moves the records
    EXPECT_TRUE(fire_mouse(h, ET::MouseDown, 10, 3 * LH + 1));  // toggles through the moved state
    // The fold state points at the model inside its own record, so after a move the pointer has to
    // be that of the new record. The test calls `diff(h)` afresh each time for the same reason: a
    // handle survives the growth, a pointer to the record does not.
    EXPECT_EQ(diff(h)->fold_state.model, &diff(h)->model);
    EXPECT_EQ(vxui_diff_total_rows(*diff(h)), 22);
}

TEST_F(Diff_View_Test, KeysMoveTheSelectionWithinTheRows) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 10 * LH});
    Doc d(hunks_text(20, 1));  // 60 rows, hunks every 3 rows
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    struct Step {
        int32_t key;
        uint8_t mods;
        int64_t from, to;
        bool handled;
    };
    // With no selection (-1), movement starts as if from row 0, so Down gives 1 and N gives 3. A
    // page is the 10 rows that fit, and results are held within 0 to 59: Page Down from 55 gives
    // 59. P from row 7, inside the hunk that starts at 6, goes to the hunk before it, at 3. Keys
    // that cannot move any further still count as handled. The last four are not handled here:
    // there are no matches for Shift+N, no open search for Escape, and no Ctrl with F.
    const Step steps[] = {
        {SC_DOWN, 0, -1, 1, true},      {SC_UP, 0, -1, 0, true},        {SC_UP, 0, 0, 0, true},
        {SC_PAGE_DOWN, 0, 55, 59, true}, {SC_PAGE_UP, 0, 0, 0, true},   {SC_PAGE_UP, 0, 25, 15, true},
        {SC_HOME, 0, 30, 0, true},       {SC_END, 0, 3, 59, true},       {SC_N, 0, 4, 6, true},
        {SC_N, 0, -1, 3, true},          {SC_P, 0, 0, 0, true},          {SC_P, 0, 7, 3, true},
        {SC_N, VXUI_Mod_Shift, 4, 4, false}, {SC_ESCAPE, 0, 4, 4, false}, {SC_F, 0, 4, 4, false},
        {SC_LEFT, 0, 4, 4, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " from " << s.from);
        // Each step sets its own starting row, so the steps do not depend on the selection left by
        // the one before.
        diff(h)->selected_line = s.from;
        EXPECT_EQ(key(h, s.key, s.mods), s.handled);
        EXPECT_EQ(diff(h)->selected_line, s.to);
    }
    // End scrolls the last row to the bottom edge.
    key(h, SC_END);
    EXPECT_FLOAT_EQ(diff(h)->scroll_offset_y, 60 * LH - 10 * LH);
    // With a search open Escape is handled and closes it, in contrast to the step above, where no
    // search was open.
    EXPECT_TRUE(key(h, SC_F, VXUI_Mod_Ctrl));
    EXPECT_TRUE(diff(h)->search_active);
    EXPECT_TRUE(key(h, SC_ESCAPE));
    EXPECT_FALSE(diff(h)->search_active);
    EXPECT_TRUE(key(h, SC_M));
    EXPECT_FALSE(diff(h)->show_minimap);
}

TEST_F(Diff_View_Test, SearchMatchesWrapAroundAndShiftNGoesBack) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 10 * LH});
    Doc d(hunks_text(20, 1));
    diff_view_attach_document(state, h, &d.doc, false);
    // This test never draws, so the row height is set by hand; the scroll offset checked below is
    // measured in pixels.
    diff(h)->line_height = LH;
    // The reference is into the widget's record, so no widget may be added while it is in use.
    Diff_Search_Results& res = diff(h)->search_state.results;
    // The matches are put in directly, with no search run, and out of row order on purpose: N must
    // follow the list (5, 40, 12), not the row numbers.
    for (int64_t row : {5, 40, 12}) res.matches.push_back({row, 0, 0, 0, 1, Diff_Line_Type::Context});
    res.current_idx = 0;
    // While there are matches N steps through them and not through the hunks. From index 0 it goes
    // to index 1, row 40; hunk navigation would have stopped at an early hunk.
    EXPECT_TRUE(key(h, SC_N));
    EXPECT_EQ(diff(h)->selected_line, 40);
    // Row 40 is far below the 10 rows in view, so the move has to scroll as well.
    EXPECT_GT(diff(h)->scroll_offset_y, 0);
    EXPECT_TRUE(key(h, SC_N));
    EXPECT_EQ(diff(h)->selected_line, 12);
    EXPECT_TRUE(key(h, SC_N));
    EXPECT_EQ(diff(h)->selected_line, 5);  // wrapped
    EXPECT_TRUE(key(h, SC_N, VXUI_Mod_Shift));
    EXPECT_EQ(diff(h)->selected_line, 12);  // back, wrapping from the first
    EXPECT_TRUE(key(h, SC_P));
    EXPECT_EQ(diff(h)->selected_line, 40);
}

TEST_F(Diff_View_Test, HunkNavigationReportsTheHunkItLandsOn) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 10 * LH});
    Doc d(hunks_text(3, 1));
    diff_view_attach_document(state, h, &d.doc, false);
    std::vector<int64_t> seen;
    diff(h)->callback_userdata = &seen;
    diff(h)->on_hunk_navigate = [](VXUI_Diff*, int64_t hunk, void* ud) {
        static_cast<std::vector<int64_t>*>(ud)->push_back(hunk);
    };
    vxui_diff_goto_next_hunk(diff(h), 10 * LH);
    vxui_diff_goto_next_hunk(diff(h), 10 * LH);
    vxui_diff_goto_next_hunk(diff(h), 10 * LH);  // last hunk: stays
    vxui_diff_goto_prev_hunk(diff(h), 10 * LH);
    // The hunks start at rows 0, 3 and 6. The third call cannot move on from hunk 2, yet it still
    // reports it, so the callback means "navigation ended here" and not "the hunk changed".
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 2, 1}));
    EXPECT_EQ(diff(h)->selected_line, 3);
    // The side-by-side map is used outside the unified view.
    diff(h)->unified_view = false;
    diff(h)->selected_line = 0;
    vxui_diff_goto_next_hunk(diff(h), 10 * LH);
    // Side by side, the deletion and the addition share a row, so a hunk is one context row and
    // one changed row, and the second hunk starts at row 2 instead of 3.
    EXPECT_EQ(diff(h)->selected_line, 2);  // 2 rows per hunk side by side
}

TEST_F(Diff_View_Test, WheelScrollsThreeRowsPerNotchWithinTheRows) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 10 * LH});
    Doc d(hunks_text(10, 1));  // 30 rows
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    // For wheel events the y argument is the number of notches, not a position. Positive scrolls
    // up, which at the top leaves the offset at 0.
    EXPECT_TRUE(fire_mouse(h, ET::MouseWheel, 0, 1));
    EXPECT_FLOAT_EQ(diff(h)->scroll_offset_y, 0);
    EXPECT_TRUE(fire_mouse(h, ET::MouseWheel, 0, -1));
    EXPECT_FLOAT_EQ(diff(h)->scroll_offset_y, 3 * LH);
    EXPECT_EQ(diff(h)->visible_line_start, 3);
    for (int i = 0; i < 20; ++i) fire_mouse(h, ET::MouseWheel, 0, -1);
    // Twenty more notches ask for 60 further rows, but the offset stops where the last row meets
    // the bottom edge: 30 rows less the 10 visible.
    EXPECT_FLOAT_EQ(diff(h)->scroll_offset_y, 20 * LH);
    // The end is one past the last visible row, whose index is 29.
    EXPECT_EQ(diff(h)->visible_line_end, 30);
}

TEST_F(Diff_View_Test, ClicksSelectRowsAndTheMinimapJumps) {
    // The widget is placed away from the origin because events carry window coordinates: the
    // handlers must take off 100 and 50 before they look up a row or the minimap.
    VXUI_HandleId h = widget(K::Diff, {100, 50, 400, 10 * LH});
    Doc d(hunks_text(10, 1));  // 30 rows
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    int64_t chosen = -1;
    diff(h)->callback_userdata = &chosen;
    diff(h)->on_line_select = [](VXUI_Diff*, int64_t row, void* ud) { *static_cast<int64_t*>(ud) = row; };
    EXPECT_TRUE(fire_mouse(h, ET::MouseDown, 110, 50 + 2 * LH + 3));
    EXPECT_EQ(diff(h)->selected_line, 2);
    EXPECT_EQ(chosen, 2);
    // This point is 3 pixels above the widget. It must not be rounded to row 0, and the event is
    // left unhandled.
    EXPECT_FALSE(fire_mouse(h, ET::MouseDown, 110, 50 - 3));  // above the rows
    // Minimap: the bottom edge selects the last row, without the callback.
    chosen = -1;
    // x 490 is in the minimap, which covers 440 to 500. The 30 rows share 140 pixels, about 4.7
    // each, so half a pixel above the bottom edge falls on row 29.
    EXPECT_TRUE(fire_mouse(h, ET::MouseDown, 100 + 400 - 10, 50 + 10 * LH - 0.5f));
    EXPECT_EQ(diff(h)->selected_line, 29);
    EXPECT_EQ(chosen, -1);
    EXPECT_FLOAT_EQ(diff(h)->scroll_offset_y, 20 * LH);
}

// The hovered row is tinted once, under its text, however often the pointer
// moves over it; leaving the widget takes the tint away.
TEST_F(Diff_View_Test, HoverTintsOneRowUnderItsTextAndAnIndexOutsideThePoolDrawsNothing) {
    VXUI_HandleId h = widget(K::Diff, {0, 0, 400, 10 * LH});
    Doc d(hunks_text(3, 1));
    diff_view_attach_document(state, h, &d.doc, false);
    redraw(h);
    auto tints = [&] {
        std::vector<VXUI_Recorded_Shape> out;
        for (const auto& f : of_kind(VXUI_Shape_Kind::Filled_Rect))
            if (f.color == theme->diff.hover_bg && f.rect.x < 340) out.push_back(f);  // not the minimap's
        return out;
    };
    EXPECT_TRUE(fire_mouse(h, ET::MouseMove, 10, LH + 2));
    EXPECT_TRUE(fire_mouse(h, ET::MouseMove, 12, LH + 3));
    EXPECT_EQ(diff(h)->hover_line, 1);
    // Moving the pointer only records which row is hovered; the tint itself is made by the next
    // draw. Adding a fill for each move would stack tints, and they would cover the text.
    EXPECT_TRUE(state->overlay_state.fills.empty());
    redraw(h);
    std::vector<VXUI_Recorded_Shape> tint = tints();
    ASSERT_EQ(tint.size(), 1u);
    EXPECT_FLOAT_EQ(tint[0].rect.y, LH);
    EXPECT_FLOAT_EQ(tint[0].rect.w, 340);
    // Drawn before the row's text, so the text is on top.
    const auto& shapes = rec.written;
    // The written shapes are in paint order, so searching for text from the tint onwards checks
    // that the text comes later. If there were no tint the range would be empty and the check
    // would fail.
    const auto tint_at = std::find_if(shapes.begin(), shapes.end(), [&](const VXUI_Recorded_Shape& f) {
        return f.kind == VXUI_Shape_Kind::Filled_Rect && f.color == theme->diff.hover_bg;
    });
    EXPECT_TRUE(std::any_of(tint_at, shapes.end(), [&](const VXUI_Recorded_Shape& f) {
        return f.kind == VXUI_Shape_Kind::Text && f.rect.y >= LH && f.rect.y < 2 * LH;
    }));
    // The leave event clears the hover but is reported as not handled.
    EXPECT_FALSE(fire_mouse(h, ET::MouseLeave, 500, 500));
    EXPECT_EQ(diff(h)->hover_line, -1);
    redraw(h);
    EXPECT_TRUE(tints().empty());
    EXPECT_TRUE(fire_mouse(h, ET::MouseMove, 395, 20));
    EXPECT_TRUE(diff(h)->minimap_hover);
    EXPECT_EQ(diff(h)->hover_line, -1);

    // Index 7 is past the one Diff this test adds. Declaring it must give empty geometry and not
    // read beyond the pool.
    Geometry_Snapshot snap = widget_protocol_declare(pool(), K::Diff, 7, nullptr, nullptr, {0, 0, 10, 10});
    EXPECT_TRUE(geometry_decl_is_empty(snap.decl));
}

// However many digits a document's line numbers have, each number ends
// before whatever the row draws to its right: the next number or the marker
// in the unified view, the line text in each split column.
TEST_F(Diff_View_Test, TheGutterHoldsTheWidestLineNumberOfTheDocument) {
    struct Case {
        K kind;
        int start;
    };
    // The last row's number is start + 2, so 99998 tests the step from five digits to six
    // (100000), and 999999999 the step to ten digits.
    const Case cases[] = {{K::Diff, 7},         {K::Diff, 99998},         {K::Diff, 1234567},
                          {K::Diff, 999999999}, {K::DiffSplit, 1234567},  {K::DiffSplit, 999999999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " from " + std::to_string(c.start));
        VXUI_HandleId h = widget(c.kind, {0, 0, 1002, 200});
        // The widest numbers, old and new, sit in the last row.
        Doc d(file_text(hunk_text(c.start, 0, 1, 1, 2)));
        diff_view_attach_document(state, h, &d.doc, false);
        redraw(h);
        const std::string widest = std::to_string(c.start + 2);
        const VXUI_Recorded_Shape* number = nullptr;
        // The number is searched for within the text because short ones are padded with spaces.
        // The first hit is enough, as it is only used to find the row's baseline.
        for (const auto& s : rec.written)
            if (!number && s.kind == VXUI_Shape_Kind::Text && s.text.find(widest) != std::string::npos) number = &s;
        ASSERT_NE(number, nullptr) << shapes_text(shapes());
        std::vector<const VXUI_Recorded_Shape*> row;  // that row's texts, left to right
        for (const auto& s : rec.written)
            if (s.kind == VXUI_Shape_Kind::Text && s.rect.y == number->rect.y) row.push_back(&s);
        // Four texts are expected in either view: two numbers, a marker and the content in the
        // unified one, a number and the content for each side in the split one.
        ASSERT_GE(row.size(), 4u) << shapes_text(shapes());
        std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->rect.x < b->rect.x; });
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            SCOPED_TRACE(row[i]->text + " then " + row[i + 1]->text);
            // Each text is plain ASCII here, so bytes times 5 pixels is its width, padding
            // included. Touching the next text is allowed, overlapping it is not.
            EXPECT_LE(row[i]->rect.x + 5.0f * static_cast<float>(row[i]->text.size()), row[i + 1]->rect.x);
        }
        diff_view_attach_document(state, h, nullptr, false);
    }
}

// A widget whose height is not a whole number of rows: the last row's
// text (numbers, marker, content) is cut at the bottom edge, in the unified
// and the side-by-side view, and no fill reaches below it.
TEST_F(Diff_View_Test, TheLastPartialRowIsCutAtTheBottomEdge) {
    // Row 5 starts at 70 and would end at 84, so the edge at 77 goes through its middle.
    const float H = 5 * LH + 7;
    for (const K kind : {K::Diff, K::DiffSplit}) {
        SCOPED_TRACE(int(kind));
        VXUI_HandleId h = widget(kind, {0, 0, 400, H});
        // Ten hunks give 40 rows unified and 30 side by side, so both views have more rows than
        // fit and a row crosses the edge.
        auto doc = std::make_unique<Doc>(hunks_text(10, 2));
        diff_view_attach_document(state, h, &doc->doc, false);
        redraw(h);
        size_t below = 0;
        for (const auto& t : of_kind(VXUI_Shape_Kind::Text)) {
            if (t.rect.y + t.rect.h > H) ++below;
            // The clip has to be non-empty as well as end by the edge: an empty one would meet the
            // limit while hiding the text altogether.
            EXPECT_TRUE(t.clip.enabled && t.clip.y1 > t.clip.y0 && t.clip.y1 <= H) << t.text;
        }
        EXPECT_GT(below, 0u) << "a row reaches past the edge";
        for (const auto& r : of_kind(VXUI_Shape_Kind::Filled_Rect)) EXPECT_LE(r.rect.y + r.rect.h, H);
        diff_view_attach_document(state, h, nullptr, false);
    }
}
