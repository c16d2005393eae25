// The open filter dropdown on screen: its geometry, what pointer presses and
// releases do, the preview line, the draw commands and their overlay items,
// and window events reaching it through the widget tree's translation.
#include "grid_filter_fixture.h"

#include "vxui_overlay.h"
#include "vxui_sdl_names.h"
#include "vxui_sdl_translate.h"

#include <algorithm>

namespace {

using Op = UI_Filter_Operator;
using Ctl = UI_Filter_Control;
using Kind = UI_Filter_Render_Kind;

// A part that the layout leaves out is given as an all-zero rectangle, so four zeros here mean
// "not shown". The four checks are non-fatal, so one wrong rectangle reports its wrong sides
// together under the label.
void expect_rect(const UI_Filter_Rect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.w, w) << what;
    EXPECT_FLOAT_EQ(r.h, h) << what;
}

// ---- Layout ------------------------------------------------------------------------------------

TEST_F(Filter_Test, ThePanelGrowsByARowPerConditionAndShowsAndOrFromTwo) {
    ASSERT_TRUE(open(N));  // anchor (0, 0, 100, 24): the panel starts at y 24
    UI_Filter_Dropdown_Layout l = layout();
    // The height adds up from the top: 8 padding, a 32 row, 28 for the add button, 8 gap, 24
    // preview, 8 gap, 28 for the buttons and 8 padding make 144, so the panel spans y 24 to 168.
    expect_rect(l.panel, 0, 24, 280, 144, "panel, one row");
    expect_rect(l.condition_rows.at(0), 8, 32, 264, 32, "row 0");
    expect_rect(l.add_button, 8, 64, 100, 28, "+ Add");
    expect_rect(l.combine_and, 0, 0, 0, 0, "no AND with one row");
    expect_rect(l.preview_line, 8, 100, 264, 24, "preview");
    expect_rect(l.clear_button, 46, 132, 70, 28, "Clear");
    expect_rect(l.cancel_button, 124, 132, 70, 28, "Cancel");
    expect_rect(l.apply_button, 202, 132, 70, 28, "Apply");
    EXPECT_FLOAT_EQ(l.panel.y + l.panel.h, l.apply_button.y + l.apply_button.h + 8);

    ui_filter_dropdown_add_condition(dd());
    // A layout is a snapshot of the state it was calculated from, so it has to be taken again
    // after a change in the number of rows.
    l = layout();
    // The second row costs 64 rather than 32: 32 for the row itself and 32 for the AND/OR line
    // that appears with it. The footer moves down by the same 64, from y 132 to 196.
    expect_rect(l.panel, 0, 24, 280, 208, "panel, two rows");
    expect_rect(l.combine_and, 8, 132, 50, 28, "AND");
    expect_rect(l.combine_or, 66, 132, 50, 28, "OR");
    EXPECT_GT(l.combine_and.y, l.add_button.y + l.add_button.h);
    expect_rect(l.apply_button, 202, 196, 70, 28, "Apply");

    ui_filter_dropdown_close(dd());
    l = layout();
    expect_rect(l.panel, 0, 0, 0, 0, "closed");
    EXPECT_TRUE(l.condition_rows.empty());
    // A zero-size rectangle must not contain even its own corner, or a pointer at (0, 0) would
    // count as inside a closed panel.
    EXPECT_FALSE(ui_filter_rect_contains(l.panel, 0, 0));
}

// The parts follow from the row rectangle and the operator alone, so no dropdown has to be open.
// Tests that click on a row must pass the operator the row has at that moment, or they aim at the
// wrong places.
TEST(Grid_Filter_Layout, RowPartsDependOnTheOperator) {
    const UI_Filter_Rect row{8, 32, 264, 32};
    const UI_Filter_Row_Parts eq = ui_filter_row_parts(row, Op::Equals);
    // Parts are centred in the 32 high row: 24 high ones start 4 below its top, 28 high ones 2
    // below. Across, the remove button ends at 248 + 24 = 272, which is the row's right edge, 8 +
    // 264.
    expect_rect(eq.negation, 8, 36, 24, 24, "negation");
    expect_rect(eq.operator_button, 36, 34, 80, 28, "operator");
    expect_rect(eq.value1, 124, 34, 120, 28, "value");
    expect_rect(eq.value2, 0, 0, 0, 0, "no second value");
    expect_rect(eq.remove, 248, 36, 24, 24, "remove");
    const UI_Filter_Row_Parts between = ui_filter_row_parts(row, Op::Between);
    // Between splits the same 120 pixels a single value has: 48 + 4 + 16 + 4 + 48. The remove
    // button therefore need not move when the operator changes.
    expect_rect(between.value1, 124, 34, 48, 28, "low");
    expect_rect(between.to_label, 176, 34, 16, 28, "to");
    expect_rect(between.value2, 196, 34, 48, 28, "high");
    for (Op op : {Op::Is_Null, Op::Is_Not_Null}) {
        const UI_Filter_Row_Parts none = ui_filter_row_parts(row, op);
        expect_rect(none.value1, 0, 0, 0, 0, "no value");
        expect_rect(none.value2, 0, 0, 0, 0, "no value");
    }
}

TEST(Grid_Filter_Layout, OperatorListsAndLabels) {
    EXPECT_EQ(ui_filter_operators_for_type(UI_Filter_Column_Type::Bool).size(), 4u);
    EXPECT_EQ(ui_filter_operators_for_type(UI_Filter_Column_Type::String).size(), 9u);
    for (auto t : {UI_Filter_Column_Type::Int32, UI_Filter_Column_Type::Float32, UI_Filter_Column_Type::Date32,
                   UI_Filter_Column_Type::Timestamp}) {
        const auto ops = ui_filter_operators_for_type(t);
        ASSERT_EQ(ops.size(), 10u);
        // The operator picker test below finds "between" by this position, so reordering the list
        // moves the point it has to press.
        EXPECT_EQ(ops[6], Op::Between);
    }
    EXPECT_STREQ(ui_filter_operator_label(Op::Less_Or_Equal), "at most");
    EXPECT_STREQ(ui_filter_operator_label(Op::Greater_Or_Equal), "at least");
    EXPECT_STREQ(ui_filter_operator_label(Op::Matches_Pattern), "matches pattern");
    // A value outside the enum still yields a text rather than a null pointer, so a caller can
    // draw the result without checking it.
    EXPECT_STREQ(ui_filter_operator_label(static_cast<Op>(99)), "unknown");
}

// ---- Clicks --------------------------------------------------------------------------------------

TEST_F(Filter_Test, ClicksOnARowToggleFocusOrRemoveByWhereTheyLand) {
    ASSERT_TRUE(open(N));
    ui_filter_dropdown_add_condition(dd());
    // Taken after the second row is added, this layout stays valid up to the click that removes a
    // row, since toggling and focusing move nothing.
    UI_Filter_Dropdown_Layout l = layout();
    const UI_Filter_Row_Parts p0 = ui_filter_row_parts(l.condition_rows[0], Op::Equals);
    click(p0.negation);
    EXPECT_TRUE(cond(0).negated);
    click(p0.value1);
    EXPECT_EQ(dd()->focused_condition, 0);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input);
    // Between the value input and the remove button: nothing.
    const float gap_x = p0.value1.x + p0.value1.w + 2;
    // The value input ends at x 244 and the remove button starts at 248, so x 246 falls in the 4
    // pixel gap. The row count would drop if the remove button's hit area reached this far.
    ui_filter_dropdown_handle_click(state, g(), fs(), gap_x, p0.remove.y + 12);
    EXPECT_EQ(dd()->working_filter.conditions.size(), 2u);
    // The right end of row 1 removes row 1.
    const UI_Filter_Row_Parts p1 = ui_filter_row_parts(l.condition_rows[1], Op::Equals);
    // The button is 24 wide, so an offset of 23 probes just inside its right edge instead of the
    // centre that click() uses.
    ui_filter_dropdown_handle_click(state, g(), fs(), p1.remove.x + 23, p1.remove.y + 1);
    EXPECT_EQ(dd()->working_filter.conditions.size(), 1u);
    // Row 0 was negated above and row 1 was not, so this tells that the surviving row is row 0.
    EXPECT_TRUE(cond(0).negated);

    // Removing the row moved the add button up by 32 and took AND and OR away, so the old
    // rectangles no longer match.
    l = layout();
    click(l.add_button);
    EXPECT_EQ(dd()->working_filter.conditions.size(), 2u);
    l = layout();
    click(l.combine_or);
    EXPECT_EQ(dd()->working_filter.combine_mode, UI_Filter_Combine_Mode::Or);
    click(l.combine_and);
    EXPECT_EQ(dd()->working_filter.combine_mode, UI_Filter_Combine_Mode::And);
    click(l.clear_button);
    // Clear empties the edited conditions without putting a blank row back and without closing.
    // The panel has shrunk, so Cancel has to be looked up in a new layout.
    EXPECT_TRUE(dd()->working_filter.conditions.empty());
    EXPECT_TRUE(dd()->is_open);
    l = layout();
    click(l.cancel_button);
    EXPECT_FALSE(dd()->is_open);
    // The value -1 means that no grid has an open dropdown. Closing has to reset it together with
    // is_open.
    EXPECT_EQ(state->active_filter_grid, -1);
}

TEST_F(Filter_Test, TheOperatorListOpensBelowItsButtonAndPicksOrJustCloses) {
    ASSERT_TRUE(open(N));
    UI_Filter_Dropdown_Layout l = layout();
    const UI_Filter_Row_Parts p = ui_filter_row_parts(l.condition_rows[0], Op::Equals);
    click(p.operator_button);
    ASSERT_TRUE(dd()->operator_picker_open);
    EXPECT_EQ(dd()->operator_picker_condition, 0);
    EXPECT_EQ(dd()->focused_control, Ctl::Operator_Dropdown);
    l = layout();
    // The list takes its x from the operator button and starts at the row's lower edge, 32 + 32 =
    // 64. Its height is ten items of 24 plus a margin of 4 at top and bottom, 248 in all.
    expect_rect(l.operator_picker, 36, 64, 120, 248, "picker of a number column");
    ASSERT_EQ(l.operator_picker_items.size(), 10u);
    expect_rect(l.operator_picker_items[6], 40, 68 + 24 * 6, 112, 24, "between");
    // "between" lies below the one-row panel: pressing there must not close
    // the dropdown before the release picks it.
    const UI_Filter_Rect item = l.operator_picker_items[6];
    // Item 6 starts at 68 + 144 = 212, while the one-row panel ends at 168.
    EXPECT_FALSE(ui_filter_rect_contains(l.panel, item.x + 5, item.y + 5));
    // Press and release are separate steps: the press decides whether the dropdown closes, the
    // release acts on what is under it. The order here is the one a real click produces.
    ui_filter_dropdown_handle_press(state, fs(), item.x + 5, item.y + 5);
    ASSERT_TRUE(dd()->is_open);
    ui_filter_dropdown_handle_click(state, g(), fs(), item.x + 5, item.y + 5);
    EXPECT_EQ(cond(0).op, Op::Between);
    EXPECT_FALSE(dd()->operator_picker_open);
    EXPECT_EQ(dd()->operator_picker_condition, -1);
    // The row is now a Between row, so its second input exists only in parts calculated with that
    // operator.
    l = layout();
    const UI_Filter_Row_Parts between = ui_filter_row_parts(l.condition_rows[0], Op::Between);
    click(between.value2);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input_2);

    // Opened again, a click outside the list closes it and goes on.
    click(between.operator_button);
    ASSERT_TRUE(dd()->operator_picker_open);
    // The negation box is centred at x 20, left of the list, which starts at 36. One click
    // therefore both closes the list and reaches the control under the pointer.
    click(between.negation);
    EXPECT_FALSE(dd()->operator_picker_open);
    EXPECT_EQ(cond(0).op, Op::Between);
    EXPECT_TRUE(cond(0).negated) << "outside the list the click goes on";
    // Inside the list's frame but on no item: the list closes, nothing else.
    click(between.operator_button);
    l = layout();
    // One pixel in from the corner lies within the list's 4 pixel margin, so it hits the frame but
    // no item.
    ui_filter_dropdown_handle_click(state, g(), fs(), l.operator_picker.x + 1, l.operator_picker.y + 1);
    EXPECT_FALSE(dd()->operator_picker_open);
    EXPECT_EQ(cond(0).op, Op::Between);
    EXPECT_TRUE(cond(0).negated);
}

TEST_F(Filter_Test, APressOutsideThePanelClosesAndDiscardsTheEdits) {
    ASSERT_TRUE(open(N));
    // No click is needed before typing, because opening puts the focus on the first row's value
    // input.
    type("7");
    ui_filter_dropdown_handle_press(state, fs(), 100, 100);  // inside
    EXPECT_TRUE(dd()->is_open);
    // The panel is 280 wide from x 0, so 290 is just past its right edge.
    ui_filter_dropdown_handle_press(state, fs(), 290, 100);
    EXPECT_FALSE(dd()->is_open);
    EXPECT_EQ(state->active_filter_grid, -1);
    // Edits are made in working_filter, and the column's own filter changes on applying.
    // Discarding them therefore needs no undo and leaves all 100 rows visible.
    EXPECT_TRUE(fs()->column_filters[N].conditions.empty());
    EXPECT_EQ(visible_rows(), 100);
}

TEST_F(Filter_Test, TheApplyButtonAppliesLikeEnter) {
    ASSERT_TRUE(open(NAME));
    ui_filter_dropdown_set_operator(dd(), 0, Op::Contains);
    type("item1");
    const UI_Filter_Dropdown_Layout l = layout();
    click(l.apply_button);
    EXPECT_FALSE(dd()->is_open);
    EXPECT_EQ(visible_rows(), 9) << "item1, item10, 11, 13, 14, 15, 17, 18, 19 (12 and 16 are ab rows)";
}

// ---- Preview ------------------------------------------------------------------------------------

TEST_F(Filter_Test, ThePreviewCountsWhatTheEditedFilterWouldLetThrough) {
    // The applied filter on another column lets through 50 rows, which shows below that the
    // preview joins the edited filter with the filters of the other columns.
    ASSERT_TRUE(apply_one(FLAG, UI_Filter_Operator::Equals, "true"));  // the odd rows
    ASSERT_TRUE(open(N));
    ui_filter_dropdown_set_operator(dd(), 0, Op::Less_Than);
    type("50");
    // Typing does not count anything by itself, so the test asks for the count, which also clears
    // the stale mark.
    ui_calculate_preview_with_working(fs());
    EXPECT_FALSE(dd()->preview_stale);
    EXPECT_EQ(ui_format_preview(dd()->preview), "25 of 100 (25.0%)") << "odd rows below 50, over the whole table";
    // Nothing in any filter: every row.
    fs()->column_filters[FLAG].conditions.clear();
    // Both places have to be emptied: the applied filter on the flag column and the edited one on
    // n.
    ui_filter_dropdown_clear_conditions(dd());
    ui_calculate_preview_with_working(fs());
    EXPECT_EQ(ui_format_preview(dd()->preview), "100 of 100 (100.0%)");
    // A filter that does not build.
    fs()->column_filters[FLAG].column_name = "gone";
    fs()->column_filters[FLAG].conditions.push_back(ui_filter_condition_init());
    ui_calculate_preview_with_working(fs());
    EXPECT_EQ(ui_format_preview(dd()->preview), "Error");
}

TEST(Grid_Filter_Preview, LineTexts) {
    EXPECT_EQ(ui_format_preview(UI_Filter_Preview{}), "0 of 0");
    // The percentage is passed in, not derived from the two counts, and is shown with one decimal.
    // With a total of 0 the line leaves it out.
    EXPECT_EQ(ui_format_preview(UI_Filter_Preview{1, 3, 100.0 / 3, 0, false}), "1 of 3 (33.3%)");
    // A non-zero fourth member is decided before the zero total, so this reads "Error" and not "0
    // of 0".
    EXPECT_EQ(ui_format_preview(UI_Filter_Preview{0, 0, 0, 2, false}), "Error");
}

TEST_F(Grid_Test, AModelThatIsNotArrowShowsNoPreview) {
    Table_Model m(30, 2);
    const VXUI_HandleId id = add_grid(&m.iface, 300, 200);
    VXUI_Grid* g = grid(id);
    ASSERT_TRUE(grid_filter_open_dropdown(state, id, g, 0, VXUI_Rect{0, 0, 100, 24}));
    // The overlay pass is run so that a refresh has its chance. With this model the preview has to
    // stay stale and at its initial zeros.
    grid_filter_submit_overlay(state);
    EXPECT_TRUE(g->filter_state->dropdown.preview_stale);
    EXPECT_EQ(ui_format_preview(g->filter_state->dropdown.preview), "0 of 0");
}

// ---- Draw commands ------------------------------------------------------------------------------

TEST_F(Filter_Test, CommandsDrawEachRowTheFooterAndTheOpenList) {
    ASSERT_TRUE(open(NAME));
    type("ab");
    ui_filter_dropdown_add_condition(dd());
    ui_filter_dropdown_set_operator(dd(), 1, Op::Is_Null);
    ui_filter_dropdown_toggle_negated(dd(), 1);
    UI_Filter_Dropdown_Layout l = layout();
    std::vector<UI_Filter_Render_Cmd> cmds = ui_filter_dropdown_generate_commands(dd(), l);
    std::vector<std::string> seen;
    // Commands are compared as kind number and text, so the expected list depends on the order of
    // the render kinds in their enum as well as on the drawing order.
    for (const auto& c : cmds) seen.push_back(std::to_string(int(c.kind)) + ":" + c.text);
    // Row 1 has no entry of kind 5 because Is_Null takes no value. The indices used in the checks
    // below count into this list: 5 is row 1's negation box, 9 is AND, 11 the preview line.
    const std::vector<std::string> expected = {
        "0:",  "3:", "4:equals", "5:ab", "6:x", "3:", "4:is null", "6:x", "4:+ Add", "4:AND", "4:OR",
        "1:" + ui_format_preview(dd()->preview), "4:Apply", "4:Cancel", "4:Clear"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(cmds[5].selected) << "negated row 1";
    EXPECT_FALSE(cmds[1].selected);
    EXPECT_TRUE(cmds[9].selected) << "AND is the combine mode";
    EXPECT_FALSE(cmds[10].selected);
    EXPECT_EQ(cmds[11].font_size, 11);
    // The cursor stands after the two characters typed, and it stays there although the focus has
    // moved to another row.
    EXPECT_EQ(cmds[3].cursor, 2);
    EXPECT_FALSE(cmds[3].focused) << "the new row has the focus";
    EXPECT_TRUE(cmds[6].focused) << "its operator button";

    // The list of a String column: 9 entries, the row's operator selected.
    dd()->operator_picker_open = true;
    dd()->operator_picker_condition = 1;
    l = layout();
    cmds = ui_filter_dropdown_generate_commands(dd(), l);
    // The dropdown's own panel is also of kind Panel, so the list's frame is told apart by its y.
    const auto first = std::find_if(cmds.begin(), cmds.end(), [&](const auto& c) {
        return c.kind == Kind::Panel && c.rect.y == l.operator_picker.y;
    });
    ASSERT_NE(first, cmds.end());
    // The list's commands come last so that it is drawn over the rows and the footer: one frame
    // and nine items.
    ASSERT_EQ(cmds.end() - first, 10);
    int selected = 0;
    for (auto it = first + 1; it != cmds.end(); ++it) {
        EXPECT_EQ(it->kind, Kind::Button);
        if (it->selected) {
            ++selected;
            EXPECT_EQ(it->text, "is null");
        }
    }
    EXPECT_EQ(selected, 1);

    // A Between row: two inputs and "to" at size 12.
    ui_filter_dropdown_set_operator(dd(), 0, Op::Between);
    dd()->operator_picker_open = false;
    l = layout();
    cmds = ui_filter_dropdown_generate_commands(dd(), l);
    // A Between row runs negation, operator, low, "to", high after the panel at index 0, which
    // puts the label at 4 and the second input at 5.
    EXPECT_EQ(cmds[4].kind, Kind::Label);
    EXPECT_EQ(cmds[4].text, "to");
    EXPECT_EQ(cmds[4].font_size, 12);
    EXPECT_EQ(cmds[5].kind, Kind::Text_Input);
    EXPECT_FLOAT_EQ(cmds[5].rect.w, 48);
}

// The overlay items of one command, drawn under a known theme.
struct Drawn {
    // These are copies, taken before the frame is ended, because ending it empties the overlay's
    // lists. That is also why a count below covers a single command.
    std::vector<Overlay_Fill_Item> fills;
    std::vector<Overlay_Stroke_Item> strokes;
    std::vector<Overlay_Text_Item> texts;
};

TEST_F(Grid_Test, CommandsBecomeFillsOutlinesAndTextsInTheThemesColours) {
    const VXUI_Color_Palette& pal = theme->palette;
    auto draw = [&](UI_Filter_Render_Cmd c) {
        ui_filter_draw_commands(state, std::span<const UI_Filter_Render_Cmd>(&c, 1));
        Drawn d{state->overlay_state.fills, state->overlay_state.strokes, state->overlay_state.texts};
        vxui_overlay_end_frame(state);
        return d;
    };
    auto same = [](VXUI_Color a, VXUI_Color b) { return vxui_color_pack(a) == vxui_color_pack(b); };
    // One command is changed from step to step, so whatever a step does not set, such as the
    // rectangle, the text or the hover flag, carries over from the one before.
    UI_Filter_Render_Cmd c;
    c.rect = {10, 20, 100, 30};

    c.kind = Kind::Panel;
    Drawn d = draw(c);
    ASSERT_EQ(d.fills.size(), 1u);
    EXPECT_TRUE(same(d.fills[0].color, pal.bg)) << "a panel without colour takes the background";
    EXPECT_TRUE(same(d.strokes.at(0).color, pal.border));
    // A colour of 0 stands for "use the theme's", so it is set back to 0 before the next kind is
    // drawn.
    c.color = 0xFF0000FFu;
    EXPECT_EQ(draw(c).fills[0].color.red, 0xFF);
    c.color = 0;

    c.kind = Kind::Label;
    c.text = "hello";
    d = draw(c);
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0].font_size, 12) << "size 0 draws at 12";
    EXPECT_FLOAT_EQ(d.texts[0].x, 14);
    // A 12 pixel line centred in the 30 high rectangle has its top at 20 + 9 = 29, and the text's
    // y lies 9 below that, at 38.
    EXPECT_FLOAT_EQ(d.texts[0].y, 20 + (30 - 12) / 2.0f + 9);
    EXPECT_EQ(d.texts[0].text, "hello");
    EXPECT_TRUE(d.fills.empty());

    c.kind = Kind::Checkbox;
    c.text.clear();
    EXPECT_TRUE(draw(c).texts.empty()) << "no tick when not selected";
    c.selected = true;
    d = draw(c);
    EXPECT_TRUE(same(d.fills[0].color, pal.accent));
    ASSERT_EQ(d.texts.size(), 1u);
    // The command's text is empty here, so the tick comes from the drawing of a selected checkbox
    // and not from the command.
    EXPECT_EQ(d.texts[0].text, "\u2713");

    c.kind = Kind::Button;
    c.text = "Apply";
    c.selected = false;
    c.hovered = true;
    d = draw(c);
    EXPECT_TRUE(same(d.fills[0].color, pal.bg_muted));
    EXPECT_TRUE(same(d.texts[0].color, pal.fg));
    // The hover flag is still set, so this shows that selected wins over hovered. The text
    // switches to the background colour to stay readable on the accent fill.
    c.selected = true;
    d = draw(c);
    EXPECT_TRUE(same(d.fills[0].color, pal.accent));
    EXPECT_TRUE(same(d.texts[0].color, pal.bg));
    c.kind = Kind::Remove_Button;
    c.text = "x";
    c.selected = c.hovered = false;
    d = draw(c);
    EXPECT_TRUE(same(d.fills[0].color, pal.bg_subtle)) << "the remove button looks like a plain button";
    EXPECT_EQ(d.texts.at(0).text, "x");

    // A focused input draws its caret after the text before the cursor.
    c.kind = Kind::Text_Input;
    c.focused = true;
    c.text = "";
    c.cursor = 0;
    d = draw(c);
    // The first fill is the input's box and the second is the caret, so an input without focus has
    // one fill.
    ASSERT_EQ(d.fills.size(), 2u);
    EXPECT_FLOAT_EQ(d.fills[1].x, 16) << "empty text: caret at x + 6";
    c.text = "abcd";
    c.cursor = 2;
    d = draw(c);
    // The expected width is half the font size per character: two characters at size 12 take 12
    // pixels, which puts the caret at 28.
    EXPECT_FLOAT_EQ(d.fills[1].x, 16 + 2 * 12 * 0.5f) << "measured at the drawn size";
    EXPECT_FLOAT_EQ(d.fills[1].w, 1);
    c.cursor = 99;
    // A cursor past the end is held to the text's length, here 4, so the caret lands at 16 + 24 =
    // 40.
    EXPECT_FLOAT_EQ(draw(c).fills[1].x, 16 + 4 * 12 * 0.5f);
    c.focused = false;
    EXPECT_EQ(draw(c).fills.size(), 1u);

    c.kind = static_cast<Kind>(42);
    d = draw(c);
    // An unknown kind draws nothing at all, not even a box at its rectangle.
    EXPECT_TRUE(d.fills.empty() && d.strokes.empty() && d.texts.empty());
}

// ---- Window events --------------------------------------------------------------------------------

SDL_Event key_event(SDL_Keycode sym, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text_event(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event holds its text in a fixed array, so a longer string is cut and still terminated
    // instead of running over the end.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", s);
    return e;
}

SDL_Event button_event(bool down, float x, float y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = 1;
    // SDL gives button positions as whole pixels, so fractions are dropped. Callers aim a few
    // pixels inside a rectangle to stay clear of its edges.
    e.button.x = int(x);
    e.button.y = int(y);
    return e;
}

class Filter_Events : public Filter_Test {
protected:
    // Events go in where the window's events do, so these tests also cover the routing to the open
    // dropdown, which the direct handler calls of Filter_Test skip.
    void send(const SDL_Event& e) { vxui_process_sdl_event(state, &e); }
    void click_at(float x, float y) {
        send(button_event(true, x, y));
        send(button_event(false, x, y));
    }
};

TEST_F(Filter_Events, TypingAndEnterFilterTheGrid) {
    ASSERT_TRUE(open(NAME));
    const UI_Filter_Dropdown_Layout l = layout();
    const UI_Filter_Row_Parts p = ui_filter_row_parts(l.condition_rows[0], Op::Equals);
    click_at(p.value1.x + 4, p.value1.y + 4);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input);
    send(text_event("item7"));
    send(key_event(SDLK_LEFT));
    // After the left arrow the cursor stands before the 7, so this two-byte character goes into
    // the middle of the text. Backspace has to remove both bytes at once for "item7" to come back.
    send(text_event("\xC3\xA9"));
    send(key_event(SDLK_BACKSPACE));
    EXPECT_EQ(dd()->value1_inputs[0].text, "item7");
    send(key_event(SDLK_KP_ENTER));
    EXPECT_FALSE(dd()->is_open);
    EXPECT_EQ(state->active_filter_grid, -1);
    // The operator is Equals, so item70 and its neighbours do not match.
    EXPECT_EQ(visible_rows(), 1);
}

TEST_F(Filter_Events, KeysAndTextOutsideAnInputAreLeftOrDropped) {
    ASSERT_TRUE(open(N));
    dd()->focused_control = Ctl::Apply_Button;
    // There is one condition, row 0, so index 1 names no row and together with the button focus
    // leaves the text nowhere to go.
    dd()->focused_condition = 1;
    send(text_event("5"));
    EXPECT_TRUE(dd()->value1_inputs[0].text.empty()) << "text without a focused input is dropped";
    send(key_event(SDLK_a));
    send(key_event(SDLK_BACKSPACE));
    EXPECT_EQ(dd()->working_filter.conditions.size(), 1u);
    // Shift is read from the event's own modifier field and turns Tab into a step backwards.
    send(key_event(SDLK_TAB, KMOD_LSHIFT));
    EXPECT_EQ(dd()->focused_control, Ctl::Combine_Mode_Or);
    send(key_event(SDLK_DELETE));
    EXPECT_TRUE(dd()->working_filter.conditions.empty()) << "Delete outside an input clears the conditions";
    EXPECT_TRUE(dd()->is_open);
    send(key_event(SDLK_ESCAPE));
    EXPECT_FALSE(dd()->is_open);
    EXPECT_EQ(state->active_filter_grid, -1);
}

TEST_F(Filter_Events, ReleasesOnABetweenRowAndAReversedRangeOnEnter) {
    ASSERT_TRUE(open(N));
    ui_filter_dropdown_set_operator(dd(), 0, Op::Between);
    const UI_Filter_Row_Parts p = ui_filter_row_parts(layout().condition_rows[0], Op::Between);
    click_at(p.value2.x + p.value2.w - 3, p.value2.y + 3);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input_2);
    // The upper bound is typed first, which shows that each input keeps its own text while the
    // focus moves between them.
    send(text_event("5"));
    click_at(p.value1.x + 3, p.value1.y + 3);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input);
    send(text_event("10"));
    send(key_event(SDLK_RETURN));
    EXPECT_TRUE(dd()->is_open) << "10 .. 5 does not apply";
    // The refused Enter left the focus on the first input, so Backspace turns its 10 into 1.
    send(key_event(SDLK_BACKSPACE));  // 1 .. 5
    send(key_event(SDLK_RETURN));
    EXPECT_FALSE(dd()->is_open);
    // Both bounds are included: rows 1, 2, 3, 4 and 5.
    EXPECT_EQ(visible_rows(), 5);

    // An Is_Null row's value area is the row's background.
    ASSERT_TRUE(open(N));
    ui_filter_dropdown_set_operator(dd(), 0, Op::Is_Null);
    // The focus is cleared first so that a click wrongly taken as a hit on an input would show.
    // The point still comes from the Between parts, where an input used to be.
    dd()->focused_control = Ctl::None;
    click_at(p.value1.x + 3, p.value1.y + 3);
    EXPECT_EQ(dd()->focused_control, Ctl::None);
    EXPECT_TRUE(dd()->is_open);
}

TEST_F(Filter_Events, TheReleaseOfTheOpeningClickKeepsTheDropdownOpen) {
    // The header click that opens the dropdown ends with a release on the
    // header cell, above the panel.
    ASSERT_TRUE(open(N));
    // The point (50, 12) is on the header cell, outside the panel, yet this release must not count
    // as a click outside.
    send(button_event(false, 50, 12));
    EXPECT_TRUE(dd()->is_open);
    EXPECT_EQ(state->active_filter_grid, id);
    // The same point closes the dropdown on the press, without waiting for a release.
    send(button_event(true, 50, 12));
    EXPECT_FALSE(dd()->is_open) << "a press outside closes it";
}

TEST_F(Filter_Events, APressInsideReleasedOutsideCloses) {
    ASSERT_TRUE(open(N));
    type("7");
    // This has to come first, since the release that belongs to the opening click is the one that
    // is let pass outside the panel.
    send(button_event(false, 50, 12));  // the opening click's release
    send(button_event(true, 100, 100));
    EXPECT_TRUE(dd()->is_open);
    send(button_event(false, 290, 100));
    EXPECT_FALSE(dd()->is_open);
    EXPECT_EQ(state->active_filter_grid, -1);
    EXPECT_TRUE(fs()->column_filters[N].conditions.empty()) << "closing discards the edits";
}

TEST_F(Filter_Events, ClickingAValueInputReportsItsFocusAndTextInput) {
    ASSERT_TRUE(open(N));
    ui_filter_dropdown_set_operator(dd(), 0, Op::Between);
    const UI_Filter_Row_Parts p = ui_filter_row_parts(layout().condition_rows[0], Op::Between);
    const struct {
        UI_Filter_Rect input;
        const char* focus_line;
    } cases[] = {
        {p.value1, "Filter: focused on Value_Input (condition=0)\n"},
        {p.value2, "Filter: focused on Value_Input_2 (condition=0)\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        click_at(c.input.x + 3, c.input.y + 3);
        const std::string out = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the start, so the focus line has
        // to be the first thing printed.
        EXPECT_EQ(out.rfind(c.focus_line, 0), 0u) << out;
        // The leading line break requires this to start a line of its own after the focus line.
        // The window number that follows is left unchecked.
        EXPECT_NE(out.find("\nFilter: starting SDL text input for window "), std::string::npos) << out;
    }
    // Moving to an input with the keyboard starts no text input and says nothing.
    testing::internal::CaptureStdout();
    send(key_event(SDLK_UP));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
