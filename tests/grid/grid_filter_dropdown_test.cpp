// The column filter records and the filter dropdown's state: opening on a
// model, keeping filters in step with the model's columns, copying filters,
// editing conditions and texts, keyboard focus, and when Apply may apply.
#include "grid_filter_fixture.h"

namespace {

using Op = UI_Filter_Operator;
using Ctl = UI_Filter_Control;
using Key = UI_Filter_Key;

// ---- Filter model --------------------------------------------------------------------------

// A table model whose column names and count the test can change.
struct Named_Model : Table_Model {
    // One name for each of the three columns passed to Table_Model. A test that raises `columns`
    // has to append a name as well, or the new column reads as an empty name.
    std::vector<std::string> names{"a", "b", "c"};
    // Reported for column 2 alone; the type callback answers Int64 for any other index.
    Grid_Column_Type type2 = Grid_Column_Type::Int64;
    Named_Model() : Table_Model(5, 3) {
        // The returned view points into `names`, so it goes stale once that string is reassigned
        // or the vector grows.
        core.get_column_name = [](int64_t c, void* ud) {
            auto* m = static_cast<Named_Model*>(ud);
            return c >= 0 && c < int64_t(m->names.size()) ? std::string_view(m->names[size_t(c)]) : std::string_view();
        };
        core.get_column_type = [](int64_t c, void* ud) {
            return c == 2 ? static_cast<Named_Model*>(ud)->type2 : Grid_Column_Type::Int64;
        };
        // Both callbacks cast userdata straight to Named_Model, so it has to hold this object's
        // own pointer.
        iface.userdata = this;
    }
};

// Opens the dropdown four times on one grid and changes the model in between. Conditions pushed
// into the stored filters act as markers: a filter that lost its marker was rebuilt, one that
// still has it was kept.
TEST_F(Grid_Test, OpeningAColumnFilterSyncsTheFiltersWithTheModelsColumns) {
    Named_Model m;
    const VXUI_HandleId id = add_grid(&m.iface, 400, 200);
    VXUI_Grid* g = grid(id);
    ASSERT_TRUE(grid_filter_open_dropdown(state, id, g, 1, VXUI_Rect{100, 0, 100, 24}));
    // Taken once and read after each later opening, so the checks below also rely on the grid
    // keeping the same filter state object.
    VXUI_Grid_Filter_State* fs = g->filter_state;
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(state->active_filter_grid, id);
    EXPECT_EQ(fs->arrow_ctx, nullptr) << "a plain model is not the Arrow grid model";
    ASSERT_EQ(fs->column_filters.size(), 3u);
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fs->column_filters[size_t(i)].column_name, m.names[size_t(i)]);
        EXPECT_EQ(fs->column_filters[size_t(i)].column_idx, i);
        EXPECT_TRUE(fs->column_filters[size_t(i)].conditions.empty());
        EXPECT_EQ(fs->column_filters[size_t(i)].combine_mode, UI_Filter_Combine_Mode::And);
    }
    // The markers go directly into the stored filters, not through the dropdown, so nothing is
    // applied to the rows here.
    for (auto& f : fs->column_filters) f.conditions.push_back(ui_filter_condition_init());

    // Column 2 renamed: only its filter is replaced.
    m.names[2] = "c2";
    // Only the next opening follows a close; the two after it switch columns while the dropdown is
    // still open.
    ui_filter_dropdown_close(&fs->dropdown);
    ASSERT_TRUE(grid_filter_open_dropdown(state, id, g, 0, VXUI_Rect{}));
    EXPECT_EQ(fs->column_filters[0].conditions.size(), 1u);
    EXPECT_EQ(fs->column_filters[1].conditions.size(), 1u);
    EXPECT_TRUE(fs->column_filters[2].conditions.empty());
    EXPECT_EQ(fs->column_filters[2].column_name, "c2");

    // A type change replaces the filter as well; an unknown type filters as text.
    fs->column_filters[2].conditions.push_back(ui_filter_condition_init());
    // The name stays "c2", so the type is the only difference from the stored filter.
    m.type2 = Grid_Column_Type::Unknown;
    ASSERT_TRUE(grid_filter_open_dropdown(state, id, g, 2, VXUI_Rect{}));
    EXPECT_TRUE(fs->column_filters[2].conditions.empty());
    EXPECT_EQ(fs->column_filters[2].column_type, UI_Filter_Column_Type::String);
    // The working filter is what the dropdown edits; it has to carry the type of the rebuilt
    // filter, since typed text is read by that type.
    EXPECT_EQ(fs->dropdown.working_filter.column_type, UI_Filter_Column_Type::String);

    // A fourth column discards every condition.
    m.columns = 4;
    // The name list grows together with the count so that column 3 is called "d" and not the empty
    // name.
    m.names.push_back("d");
    ASSERT_TRUE(grid_filter_open_dropdown(state, id, g, 3, VXUI_Rect{}));
    ASSERT_EQ(fs->column_filters.size(), 4u);
    // Columns 0 and 1 kept their name and type and still lose their markers: a changed count
    // rebuilds the whole list instead of matching column by column.
    for (const auto& f : fs->column_filters) EXPECT_TRUE(f.conditions.empty());
}

// Each refused opening must return false and leave active_filter_grid at -1, so no grid is taken
// to own an open dropdown.
TEST_F(Grid_Test, OpeningAColumnOutsideTheModelOrWithoutModelFails) {
    Named_Model m;
    const VXUI_HandleId id = add_grid(&m.iface, 400, 200);
    VXUI_Grid* g = grid(id);
    EXPECT_FALSE(grid_filter_open_dropdown(state, id, g, 5, VXUI_Rect{}));
    ASSERT_NE(g->filter_state, nullptr) << "the state is made before the column is checked";
    EXPECT_FALSE(g->filter_state->dropdown.is_open);
    EXPECT_EQ(state->active_filter_grid, -1);
    EXPECT_FALSE(grid_filter_open_dropdown(state, id, g, -1, VXUI_Rect{}));

    // Index 0 was inside the model until now; with both counts at zero even the first column is
    // refused.
    m.columns = 0;
    m.header_columns = 0;
    EXPECT_FALSE(grid_filter_open_dropdown(state, id, g, 0, VXUI_Rect{}));
    g->interface = nullptr;
    EXPECT_FALSE(grid_filter_open_dropdown(state, id, g, 0, VXUI_Rect{}));
    EXPECT_FALSE(grid_filter_open_dropdown(state, id, nullptr, 0, VXUI_Rect{}));
    EXPECT_EQ(state->active_filter_grid, -1);
}

// Destroys the copy first and then a source, each time reading the side that is left, so storage
// shared in either direction would show.
TEST(Grid_Filter_Model, AClonedFilterOwnsItsListsAndTexts) {
    UI_Column_Filter src = ui_column_filter_init("name", UI_Filter_Column_Type::String, 1);
    src.conditions.push_back(ui_filter_condition_init());
    src.conditions[0].value1.string_val = std::string(40, 'x');  // past the short-string buffer
    UI_Filter_Condition list = ui_filter_condition_init();
    list.op = Op::In_List;
    for (const char* s : {"one", "two", "three"}) {
        UI_Filter_Value v;
        v.string_val = s;
        list.values.push_back(v);
    }
    src.conditions.push_back(list);
    src.combine_mode = UI_Filter_Combine_Mode::Or;

    UI_Column_Filter copy = ui_column_filter_clone(&src);
    ASSERT_EQ(copy.conditions.size(), 2u);
    // Capacity equal to size: the clone reserves room for exactly the conditions it copies.
    EXPECT_EQ(copy.conditions.capacity(), 2u);
    EXPECT_EQ(copy.conditions[1].values.size(), 3u);
    EXPECT_EQ(copy.combine_mode, UI_Filter_Combine_Mode::Or);
    // Equal contents at different addresses show that the nested value list was copied too, not
    // just the outer vector.
    EXPECT_NE(copy.conditions[1].values.data(), src.conditions[1].values.data());

    ui_column_filter_destroy(&copy);
    EXPECT_TRUE(copy.conditions.empty());
    ASSERT_EQ(src.conditions[1].values.size(), 3u);
    EXPECT_EQ(src.conditions[1].values[2].string_val, "three");

    // The first clone is already destroyed, so a second one is needed to outlive the source.
    UI_Column_Filter again = ui_column_filter_clone(&src);
    ui_column_filter_destroy(&src);
    EXPECT_EQ(again.conditions[0].value1.string_val, std::string(40, 'x'));
    EXPECT_EQ(again.column_name, "name");
    // A null source gives an empty filter instead of a crash.
    EXPECT_TRUE(ui_column_filter_clone(nullptr).conditions.empty());
}

// ---- Dropdown state ---------------------------------------------------------------------------

TEST_F(Filter_Test, OpeningAnUnfilteredColumnShowsOneEqualsRowWithTheFocusOnItsInput) {
    ASSERT_TRUE(open(SMALL));
    EXPECT_NE(fs()->arrow_ctx, nullptr);
    ASSERT_EQ(dd()->working_filter.conditions.size(), 1u);
    EXPECT_EQ(cond(0).op, Op::Equals);
    EXPECT_FALSE(cond(0).negated);
    // The two input lists run parallel to the conditions, one entry per row in each, although
    // Equals needs only the first value.
    ASSERT_EQ(dd()->value1_inputs.size(), 1u);
    ASSERT_EQ(dd()->value2_inputs.size(), 1u);
    EXPECT_TRUE(dd()->value1_inputs[0].text.empty());
    EXPECT_EQ(dd()->focused_condition, 0);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input);
    EXPECT_TRUE(dd()->preview_stale);
    EXPECT_TRUE(fs()->column_filters[SMALL].conditions.empty()) << "the column's own filter is untouched";
}

// The text with its is_valid flag and the held value are separate: a text that does not parse
// clears the flag but leaves the last good number in value1. Apply therefore has to look at the
// flag and not at the value alone.
TEST_F(Filter_Test, TypedTextSetsTheValueOnlyWhenItParses) {
    ASSERT_TRUE(open(SMALL));
    type("12");
    EXPECT_EQ(cond(0).value1.i32_val, 12);
    EXPECT_TRUE(dd()->value1_inputs[0].is_valid);
    type("x");  // "12x"
    EXPECT_FALSE(dd()->value1_inputs[0].is_valid);
    EXPECT_EQ(cond(0).value1.i32_val, 12);
    // Erased from the front, the text never reads as a number again.
    for (int i = 0; i < 3; ++i) key(Key::Left);
    // The three Lefts put the cursor at 0, so the text passes through "2x" and "x" to nothing. The
    // empty text counts as invalid too, and the 12 is still held.
    for (int i = 0; i < 3; ++i) key(Key::Delete);
    EXPECT_TRUE(dd()->value1_inputs[0].text.empty());
    EXPECT_FALSE(dd()->value1_inputs[0].is_valid);
    EXPECT_EQ(cond(0).value1.i32_val, 12);
}

// For a rejected text `expected` is 0, the value a new condition starts with. A text such as "1.5"
// leaves 0 and not 1, so it is read as a whole and not after each character.
struct Parse_Case {
    int64_t column;
    const char* text;
    bool accepted;
    int64_t expected;  // the held value read back as an integer
};

TEST_F(Filter_Test, ValueTextsAreReadByTheColumnsType) {
    // 4294967306 is 2^32 + 10, so a plain cast to 32 bits would hold 10; the expected 0 shows that
    // the range is checked. A single underscore between digits is accepted and a doubled one is
    // not, prefixes select base 16, 2 or 8 ("+0o17" is 15), and the Bool words match in lower case
    // only.
    const Parse_Case cases[] = {
        {FLAG, "yes", true, 1},          {FLAG, "no", true, 0},           {FLAG, "1", true, 1},
        {FLAG, "false", true, 0},        {FLAG, "Yes", false, 0},         {FLAG, "TRUE", false, 0},
        {SMALL, "-17", true, -17},       {SMALL, "0x1F", true, 31},       {SMALL, "0b101", true, 5},
        {SMALL, "1_000", true, 1000},    {SMALL, "1__0", false, 0},       {SMALL, "2147483647", true, 2147483647},
        {SMALL, "4294967306", false, 0}, {SMALL, "2147483648", false, 0}, {SMALL, "1.5", false, 0},
        {N, "9223372036854775807", true, INT64_MAX},                      {N, "-9223372036854775808", true, INT64_MIN},
        {N, "9223372036854775808", false, 0},                             {N, "+0o17", true, 15},
        {DAY, "19000", true, 19000},     {TS, "-5", true, -5},            {TS, "soon", false, 0},
    };
    for (const Parse_Case& c : cases) {
        ASSERT_TRUE(open(c.column));
        type(c.text);
        // This reference points into the working filter, which the Escape at the end of the turn
        // empties, so the value is read out before that.
        const UI_Filter_Value& v = cond(0).value1;
        int64_t held = 0;
        // Each column type fills its own member of the value, so the check has to read the member
        // that belongs to the column; TS takes the default branch.
        switch (c.column) {
            case FLAG: held = v.bool_val; break;
            case SMALL: held = v.i32_val; break;
            case N: held = v.i64_val; break;
            case DAY: held = v.date32_val; break;
            default: held = v.timestamp_val; break;
        }
        EXPECT_EQ(dd()->value1_inputs[0].is_valid, c.accepted) << c.text;
        EXPECT_EQ(held, c.expected) << c.text;
        // Escape drops the typed text without applying it, so the next case starts from an empty
        // row even on the same column.
        key(Key::Escape);
    }
}

// "Whole" is about the text, not about integers: "2.5e1" reads as 25.0, while "2.5e1x" is refused
// although it starts with a number, and the 25.0 stays held.
TEST_F(Filter_Test, FloatTextsMustBeWholeNumbers) {
    ASSERT_TRUE(open(PRICE));
    type("2.5e1");
    EXPECT_DOUBLE_EQ(cond(0).value1.f64_val, 25.0);
    type("x");
    EXPECT_FALSE(dd()->value1_inputs[0].is_valid);
    EXPECT_DOUBLE_EQ(cond(0).value1.f64_val, 25.0);
}

// The cursor is a byte offset into UTF-8 text. Moves and deletions have to cover a complete
// sequence, or the text would be left with half a character.
TEST(Grid_Filter_Text, EditingStepsOverWholeUtf8Sequences) {
    UI_Filter_Text_Input in;
    ui_filter_text_input_insert_char(&in, 'a');
    ui_filter_text_input_insert_char(&in, 0xE9);  // e-acute, two bytes
    ASSERT_EQ(in.text, "a\xC3\xA9");
    // One byte for 'a' and two for the accented letter.
    EXPECT_EQ(in.cursor_pos, 3);
    // A copy, so that Delete from the left and Backspace from the right both start from the same
    // text.
    UI_Filter_Text_Input left = in;
    ui_filter_text_input_move_left(&left);
    EXPECT_EQ(left.cursor_pos, 1);
    // With the cursor at 1, Delete removes both bytes of the letter after it.
    ui_filter_text_input_delete(&left);
    EXPECT_EQ(left.text, "a");
    ui_filter_text_input_backspace(&in);
    EXPECT_EQ(in.text, "a");
    EXPECT_EQ(in.cursor_pos, 1);

    UI_Filter_Text_Input wide;
    ui_filter_text_input_insert_char(&wide, 0x1F600);  // four bytes
    ui_filter_text_input_insert_char(&wide, 0x20AC);   // three bytes
    ui_filter_text_input_move_left(&wide);
    // The text is 4 + 3 = 7 bytes long; one step left from the end skips the three-byte character
    // and lands at 4.
    EXPECT_EQ(wide.cursor_pos, 4);
    ui_filter_text_input_move_left(&wide);
    EXPECT_EQ(wide.cursor_pos, 0);
    ui_filter_text_input_move_right(&wide);
    EXPECT_EQ(wide.cursor_pos, 4);
    // Inserted at byte 4, between the two characters, without splitting either.
    ui_filter_text_input_insert_char(&wide, 'z');
    EXPECT_EQ(wide.text, "\xF0\x9F\x98\x80z\xE2\x82\xAC");
    // A cursor past the end appends; edits at the ends do nothing.
    wide.cursor_pos = 100;
    ui_filter_text_input_insert_char(&wide, '!');
    EXPECT_EQ(wide.text.back(), '!');
    // The cursor is behind the '!' now, so neither the move nor the deletion has anything to act
    // on.
    ui_filter_text_input_move_right(&wide);
    ui_filter_text_input_delete(&wide);
    // 4 + 1 + 3 + 1 bytes: the first character, 'z', the three-byte one and '!'.
    EXPECT_EQ(wide.text.size(), 9u);
    wide.cursor_pos = 0;
    ui_filter_text_input_backspace(&wide);
    ui_filter_text_input_move_left(&wide);
    EXPECT_EQ(wide.text.size(), 9u);
}

// The lone lead byte becomes one replacement character and the '(' after it survives. The sequence
// cut off at the end gives one replacement for each of its two bytes.
TEST_F(Filter_Test, InvalidUtf8TextIsInsertedAsReplacementCharacters) {
    ASSERT_TRUE(open(NAME));
    type("a\xC3(b\xF0\x9F");
    EXPECT_EQ(dd()->value1_inputs[0].text, "a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Focus is a pair of row index and control. Inside a row the order is negation toggle, operator,
// value input; past the last row come the footer buttons, for which the row index equals the
// number of conditions.
TEST_F(Filter_Test, KeyboardFocusWalksRowsThenTheFooterAndBack) {
    ASSERT_TRUE(open(N));
    ui_filter_dropdown_add_condition(dd());
    EXPECT_EQ(dd()->focused_condition, 1);
    EXPECT_EQ(dd()->focused_control, Ctl::Operator_Dropdown);
    // Set by hand to start from the last control of the last row, so the next Tab has to enter the
    // footer.
    dd()->focused_control = Ctl::Value_Input;
    // Cancel is listed twice because Tab on the last control stays there and does not wrap round.
    const Ctl footer[] = {Ctl::Add_Condition_Button, Ctl::Combine_Mode_And, Ctl::Combine_Mode_Or,
                          Ctl::Apply_Button,         Ctl::Clear_Button,     Ctl::Cancel_Button, Ctl::Cancel_Button};
    for (Ctl expected : footer) {
        EXPECT_TRUE(key(Key::Tab));
        EXPECT_EQ(dd()->focused_control, expected);
        // Two conditions exist, so 2 is one past the last row and marks the footer.
        EXPECT_EQ(dd()->focused_condition, 2);
    }
    // Five steps back from Cancel: Clear, Apply, Or, And, Add.
    for (int i = 0; i < 5; ++i) key(Key::Up);
    EXPECT_EQ(dd()->focused_control, Ctl::Add_Condition_Button);
    // Tab with the second argument set walks backwards, from the first footer button to the last
    // row's input.
    EXPECT_TRUE(key(Key::Tab, true));
    EXPECT_EQ(dd()->focused_condition, 1);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input);
    // Two Ups go through row 1's operator to its toggle; the third crosses to row 0 and lands on
    // that row's last control, the input.
    key(Key::Up), key(Key::Up), key(Key::Up);
    EXPECT_EQ(dd()->focused_condition, 0);
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input);
    key(Key::Down);
    EXPECT_EQ(dd()->focused_condition, 1);
    EXPECT_EQ(dd()->focused_control, Ctl::Negation_Toggle);
    // The first row's first control is the top.
    dd()->focused_condition = 0;
    // The control is still the toggle reached by the Down above, so resetting only the row index
    // puts the focus at the very top.
    key(Key::Up);
    EXPECT_EQ(dd()->focused_condition, 0);
    EXPECT_EQ(dd()->focused_control, Ctl::Negation_Toggle);
}

// The return value of key() tells whether the dropdown used the key. On a button, Backspace and
// Left are not used and must leave both rows alone, while Delete acts like the Clear button.
TEST_F(Filter_Test, DeleteOnAButtonClearsTheConditionsAndBackspaceIsPassedOn) {
    ASSERT_TRUE(open(N));
    type("5");
    ui_filter_dropdown_add_condition(dd());
    dd()->focused_control = Ctl::Apply_Button;
    // The row index for the footer while there are two conditions.
    dd()->focused_condition = 2;
    EXPECT_FALSE(key(Key::Backspace));
    EXPECT_FALSE(key(Key::Left));
    EXPECT_FALSE(key(Key::None));
    EXPECT_EQ(dd()->working_filter.conditions.size(), 2u);
    EXPECT_TRUE(key(Key::Delete));
    EXPECT_TRUE(dd()->working_filter.conditions.empty());
    EXPECT_TRUE(dd()->value1_inputs.empty());
    // With no row left there is no input to focus, so the focus goes to no control at all.
    EXPECT_EQ(dd()->focused_control, Ctl::None);
    // Clear, then "+ Add": the new row starts empty.
    ui_filter_dropdown_add_condition(dd());
    ASSERT_EQ(dd()->value1_inputs.size(), 1u);
    EXPECT_TRUE(dd()->value1_inputs[0].text.empty());
    // The 5 typed before the clearing must not come back in the new row.
    EXPECT_EQ(cond(0).value1.i64_val, 0);
}

// Conditions and the two input lists are matched by index alone, so a removal has to take the same
// position out of all three, or a text would stand beside another row's value.
TEST_F(Filter_Test, RemovingRowsKeepsInputsAlignedAndTheFocusInside) {
    ASSERT_TRUE(open(N));
    type("1");
    ui_filter_dropdown_add_condition(dd());
    enter_value(1, "2");
    ui_filter_dropdown_add_condition(dd());
    enter_value(2, "3");
    ui_filter_dropdown_remove_condition(dd(), 0);
    ASSERT_EQ(dd()->working_filter.conditions.size(), 2u);
    // Old row 1 moved up to row 0, its text "2" and its held value 2 together.
    EXPECT_EQ(dd()->value1_inputs[0].text, "2");
    EXPECT_EQ(cond(0).value1.i64_val, 2);
    EXPECT_EQ(dd()->focused_condition, 1) << "the focused last row moved to the new last row";
    EXPECT_EQ(dd()->focused_control, Ctl::Value_Input);
    // Indices outside the rows, above and below, are ignored.
    ui_filter_dropdown_remove_condition(dd(), 5);
    ui_filter_dropdown_toggle_negated(dd(), -1);
    EXPECT_EQ(dd()->working_filter.conditions.size(), 2u);
    // The last row goes first, so index 0 is still valid for the second removal.
    ui_filter_dropdown_remove_condition(dd(), 1);
    ui_filter_dropdown_remove_condition(dd(), 0);
    // With every row gone the index rests at 0 and does not drop to -1.
    EXPECT_EQ(dd()->focused_condition, 0);
    EXPECT_TRUE(dd()->value2_inputs.empty());
}

// ---- Apply ----------------------------------------------------------------------------------

TEST_F(Filter_Test, ApplyReplacesOnlyItsColumnsFilterAndFiltersByAllColumns) {
    // Column n holds 0 to 99, so "less than 50" leaves 50 rows.
    ASSERT_TRUE(apply_one(N, Op::Less_Than, "50"));
    EXPECT_EQ(visible_rows(), 50);
    EXPECT_EQ(state->active_filter_grid, -1);
    EXPECT_EQ(fs()->column_filters[N].conditions.size(), 1u);

    // Reset by hand, so the flag found set below can only come from the second apply.
    g()->all_cells_dirty = false;
    ASSERT_TRUE(apply_one(NAME, Op::Starts_With, "ab"));
    EXPECT_EQ(visible_rows(), 13) << "ab rows below 50: 0, 4, ..., 48";
    EXPECT_TRUE(g()->all_cells_dirty);
    EXPECT_EQ(fs()->column_filters[N].conditions.size(), 1u);
    EXPECT_EQ(fs()->column_filters[NAME].conditions[0].value1.string_val, "ab");

    // Clearing one column's filter widens the rows again; clearing the last
    // selects every row.
    ASSERT_TRUE(open(N));
    key(Key::Escape);
    ASSERT_TRUE(open(N));
    // Apply with no conditions is allowed and removes the column's filter, unlike apply with a row
    // whose value is missing.
    ui_filter_dropdown_clear_conditions(dd());
    EXPECT_TRUE(ui_filter_dropdown_apply(state, g(), fs()));
    // Only the name filter is left; every fourth of the 100 rows is an ab row.
    EXPECT_EQ(visible_rows(), 25);
    ASSERT_TRUE(open(NAME));
    ui_filter_dropdown_clear_conditions(dd());
    EXPECT_TRUE(ui_filter_dropdown_apply(state, g(), fs()));
    EXPECT_EQ(visible_rows(), 100);
    // With no condition in any column the table goes back to the All mode and keeps no selection
    // of single rows.
    EXPECT_EQ(zsc()->selection_mode, Arrow_Selection_Mode::All);
}

// Edits live in the working filter until Apply, so Escape has to drop them and leave both the
// stored filter and the visible rows as they were.
TEST_F(Filter_Test, EscapeDiscardsEditsAndReopeningShowsTheAppliedValues) {
    ASSERT_TRUE(open(N));
    ui_filter_dropdown_set_operator(dd(), 0, Op::Between);
    type("10");
    // The third argument picks the second input, the upper end of Between.
    enter_value(0, "20", true);
    ASSERT_TRUE(key(Key::Enter));
    // Both ends count: 10 to 20 is 11 rows.
    EXPECT_EQ(visible_rows(), 11);

    ASSERT_TRUE(open(N));
    EXPECT_EQ(dd()->value1_inputs[0].text, "10");
    EXPECT_EQ(dd()->value2_inputs[0].text, "20");
    ui_filter_dropdown_toggle_negated(dd(), 0);
    ui_filter_dropdown_add_condition(dd());
    // Together with the preview computed below, this gives the close something to reset beyond the
    // rows and their texts.
    dd()->operator_picker_open = true;
    dd()->operator_picker_condition = 1;
    ui_calculate_preview_with_working(fs());
    EXPECT_TRUE(key(Key::Escape));
    EXPECT_FALSE(dd()->is_open);
    // Closing clears the whole dropdown, its operator list included.
    EXPECT_FALSE(dd()->operator_picker_open);
    EXPECT_EQ(dd()->operator_picker_condition, -1);
    EXPECT_EQ(dd()->focused_control, Ctl::None);
    EXPECT_EQ(dd()->preview.total_rows, 0);
    EXPECT_EQ(state->active_filter_grid, -1);
    EXPECT_EQ(dd()->column_idx, -1);
    EXPECT_TRUE(dd()->value1_inputs.empty());
    EXPECT_TRUE(dd()->working_filter.conditions.empty());
    // Neither the negation nor the added row reached the rows on screen.
    EXPECT_EQ(visible_rows(), 11);
    ASSERT_EQ(fs()->column_filters[N].conditions.size(), 1u);
    EXPECT_FALSE(fs()->column_filters[N].conditions[0].negated);

    // The reopened filter's shown values apply again unchanged.
    ASSERT_TRUE(open(N));
    // Shown texts must count as valid straight after opening; otherwise Enter would refuse a
    // filter the user has not touched.
    EXPECT_TRUE(key(Key::Enter));
    EXPECT_FALSE(dd()->is_open);
    EXPECT_EQ(visible_rows(), 11);
}

// `first` and `second` go into the two value inputs of row 0; an empty string means that input is
// not typed into at all.
struct Blocked_Case {
    const char* what;
    int64_t column;
    Op op;
    const char* first;
    const char* second;
};

TEST_F(Filter_Test, ApplyAndEnterDoNothingWhileAValueIsMissingInvalidOrOutOfOrder) {
    // One case for each reason to refuse: nothing typed, unreadable text, a missing or reversed
    // upper end, an empty list, an empty item between two commas and a number beyond the column's
    // type.
    const Blocked_Case cases[] = {
        {"empty new row", N, Op::Equals, "", ""},
        {"text that does not parse", N, Op::Equals, "1x", ""},
        {"Between without its upper end", N, Op::Between, "5", ""},
        {"Between reversed", N, Op::Between, "10", "5"},
        {"reversed floats", PRICE, Op::Between, "2.5", "1.5"},
        {"empty list", N, Op::In_List, "", ""},
        {"list with a bad item", N, Op::In_List, "1,,3", ""},
        {"Int32 out of range", SMALL, Op::Greater_Than, "4294967306", ""},
    };
    for (const Blocked_Case& c : cases) {
        ASSERT_TRUE(open(c.column)) << c.what;
        ui_filter_dropdown_set_operator(dd(), 0, c.op);
        if (*c.first) enter_value(0, c.first);
        if (*c.second) enter_value(0, c.second, true);
        // Enter is used up although nothing is applied; the direct call after it reports the
        // refusal as false. The dropdown stays open after both, so the user can correct the value.
        EXPECT_TRUE(key(Key::Enter)) << c.what;
        EXPECT_TRUE(dd()->is_open) << c.what;
        EXPECT_FALSE(ui_filter_dropdown_apply(state, g(), fs())) << c.what;
        EXPECT_TRUE(dd()->is_open) << c.what;
        EXPECT_EQ(state->active_filter_grid, id) << c.what;
        EXPECT_TRUE(fs()->column_filters[size_t(c.column)].conditions.empty()) << c.what;
        key(Key::Escape);
    }
    EXPECT_EQ(visible_rows(), 100);
}

TEST_F(Filter_Test, AnEditedValueIsNotAppliedWhenItsTextNoLongerParses) {
    ASSERT_TRUE(open(N));
    type("12");
    type("x");  // the held 12 would apply "= 12" under "12x"
    EXPECT_FALSE(ui_filter_dropdown_apply(state, g(), fs()));
    // Backspace turns "12x" into "12" again, which restores the valid flag and lets the apply
    // through.
    key(Key::Backspace);
    EXPECT_TRUE(ui_filter_dropdown_apply(state, g(), fs()));
    EXPECT_EQ(visible_rows(), 1);
}

TEST_F(Filter_Test, AnOperatorChangeRereadsTheTextAlreadyTyped) {
    ASSERT_TRUE(open(N));
    // Under Equals this is no number, but the text is kept, so the change to In_List can read it
    // again as three items. The space after the comma does no harm.
    type("3, 5,7");
    EXPECT_FALSE(dd()->value1_inputs[0].is_valid);
    ui_filter_dropdown_set_operator(dd(), 0, Op::In_List);
    EXPECT_TRUE(dd()->value1_inputs[0].is_valid);
    ASSERT_EQ(cond(0).values.size(), 3u);
    EXPECT_EQ(cond(0).values[1].i64_val, 5);
    EXPECT_TRUE(key(Key::Enter));
    EXPECT_EQ(visible_rows(), 3);
    // The list is shown again as it was read.
    ASSERT_TRUE(open(N));
    // The text is rebuilt from the held values, which is why the typed space is gone.
    EXPECT_EQ(dd()->value1_inputs[0].text, "3,5,7");
}

// Text and keys need an open dropdown and a focus on an existing row's input; each part below
// takes one of these away.
TEST_F(Filter_Test, EditingWithoutAnOpenDropdownOrAFocusedInputDoesNothing) {
    ASSERT_TRUE(open(N));
    dd()->focused_control = Ctl::Apply_Button;
    type("42");
    EXPECT_TRUE(dd()->value1_inputs[0].text.empty());
    dd()->focused_control = Ctl::Value_Input;
    // Only row 0 exists, so the focus points outside the input lists and must not be used as an
    // index.
    dd()->focused_condition = 7;
    type("42");
    EXPECT_FALSE(key(Key::Left));
    EXPECT_TRUE(dd()->value1_inputs[0].text.empty());
    key(Key::Escape);
    // The dropdown is closed from here on and its input lists are empty, so even row 0 is out of
    // range for the calls that follow.
    EXPECT_FALSE(key(Key::Enter));
    type("1");
    ui_filter_value_from_text(dd(), 0, false);
    EXPECT_FALSE(dd()->is_open);
}

}  // namespace
