// Cell clicks through the grid's own press listener: check boxes, the cell
// dropdown with its shared list grid, custom and tree cells; and the
// dropdown-list model on its own.
#include "grid_cell_click.h"
#include "grid_dropdown_list.h"
#include "grid_fixture.h"
#include "vxui_grid_defaults.h"
#include "vxui_input.h"

#include <memory>

namespace {

using ET = VXUI_EventType;

// Column 0 holds a dropdown cell per row, column 1 a check box. The option
// texts live in `storage`, which a test may overwrite to stand for a model
// whose strings last only for the frame that fetched them.
struct Choice_Model {
    // Declared before `options`, whose views point into these strings. The vector must not grow or
    // shrink afterwards: reallocating it could move the characters and leave the views dangling.
    std::vector<std::string> storage;
    // Kept apart from `storage` so that a test can empty the list of choices without touching the
    // texts.
    std::vector<std::string_view> options;
    std::vector<int64_t> chosen;  // per row
    std::vector<bool> checked;
    bool enabled = true;
    Grid_Core core;
    Grid_Interface iface;
    Grid_Style_Interface style;

    // The object hands out its own address and views of its own strings, so it must stay where it
    // was built for as long as a grid uses it.
    Choice_Model(int64_t rows, std::vector<std::string> texts) : storage(std::move(texts)) {
        options.assign(storage.begin(), storage.end());
        chosen.assign(size_t(rows), 0);
        checked.assign(size_t(rows), false);
        // The lambdas capture nothing, because the interface holds plain function pointers; they
        // find the model through the userdata pointer. Rows exist in the body only, so header
        // regions report 0.
        core.row_count = [](Grid_Region r, void* ud) {
            return r == Grid_Region::Body ? int64_t(self(ud)->chosen.size()) : 0;
        };
        core.column_count = [](Grid_Region, void*) { return int64_t(2); };
        core.get_cell_value = [](int64_t row, int64_t col, void* ud) {
            Choice_Model* m = self(ud);
            Grid_Cell_Value v{};
            // A row outside the model gives a default value instead of indexing the vectors.
            if (row < 0 || row >= int64_t(m->chosen.size())) return v;
            if (col == 0) {
                v.kind = Grid_Cell_Kind::Dropdown;
                // In order: the index of the chosen option, the choices, and whether the cell
                // reacts to a press.
                v.dropdown = {m->chosen[size_t(row)], m->options, m->enabled};
            } else {
                v.kind = Grid_Cell_Kind::Bool;
                v.b = m->checked[size_t(row)];
            }
            return v;
        };
        core.get_column_name = [](int64_t, void*) { return std::string_view("C"); };
        core.get_column_type = [](int64_t col, void*) {
            return col == 0 ? Grid_Column_Type::Unknown : Grid_Column_Type::Bool;
        };
        iface.core = &core;
        iface.userdata = this;
        // Starts as a copy of the default style, so replacing one function leaves the others as
        // they were.
        style = *grid_default_style_interface();
        style.get_cell_style = [](const Grid_Cell_Context* ctx, const Grid_Cell_Value* v, Grid_Column_Type t,
                                  void* ud) {
            // Takes everything from the default except the renderer, which is set from the column
            // so that the cell matches the value kind returned by the core.
            Grid_Cell_Style s = grid_default_get_cell_style(ctx, v, t, ud);
            s.renderer = ctx->col == 0 ? Grid_Cell_Renderer::Dropdown : Grid_Cell_Renderer::Checkbox;
            return s;
        };
    }
    static Choice_Model* self(void* ud) { return static_cast<Choice_Model*>(ud); }
};

// What reached the grid's dropdown and check box callbacks.
struct Calls {
    // The grid's index comes first because one list serves several grids, and a choice must reach
    // the one that opened it.
    std::vector<std::vector<int64_t>> selects;  // grid, row, column, option
    // Row and the value asked for, not the value the model holds.
    std::vector<std::pair<int64_t, bool>> toggles;
};

// Reads column 0, the only one a dropdown list has. The marker keeps a cell without a string apart
// from an option whose text is empty.
std::string cell_text(const Grid_Interface* m, int64_t row) {
    Grid_Cell_Value v = m->core->get_cell_value(row, 0, m->userdata);
    return v.kind == Grid_Cell_Kind::String ? std::string(v.str) : "<none>";
}

// Sets up one grid of four rows with a dropdown and a check box in each. Presses go through the
// grid's listeners, and results are read from `calls`, from the grid's own dropdown state and from
// the shared list that the UI state points to.
class Cell_Click_Test : public Grid_Test {
protected:
    void SetUp() override {
        Grid_Test::SetUp();
        id = add_choice_grid(&model, 80);
    }

    // Two columns of `column_width` below a 30-high header, rows of 20.
    VXUI_HandleId add_choice_grid(Choice_Model* m, float column_width) {
        VXUI_HandleId h = add_grid(&m->iface, 400, 300);
        VXUI_Grid* g = grid(h);
        // The style must be in place before a cell is pressed, since it picks the renderer for
        // each column.
        g->style_interface = &m->style;
        g->hot.header_height = 30;
        g->hot.default_column_width = column_width;
        // Run after the width is set: it fills the per-column widths that press_cell reads.
        grid_rebuild_column_offsets(g);
        // Both callbacks write to `calls` through their own userdata pointers, so every grid made
        // here reports to the same record.
        g->on_dropdown_select = [](VXUI_UIIndex grid, int64_t row, int64_t col, int64_t option, void* ud) {
            static_cast<Calls*>(ud)->selects.push_back({grid, row, col, option});
        };
        g->dropdown_select_userdata = &calls;
        g->on_checkbox_toggle = [](std::string_view, int64_t row, int64_t, bool value, void* ud) {
            static_cast<Calls*>(ud)->toggles.push_back({row, value});
        };
        g->checkbox_toggle_userdata = &calls;
        return h;
    }
    // The press point of a cell of the choice grid at (0, 0).
    bool press_cell(VXUI_HandleId h, int64_t row, int64_t col) {
        // Multiplying by the column's own width is right only because both columns are equally
        // wide. Row 2 gives y = 30 + 40 + 5 = 75, inside its span of 70 to 90. The grid must be
        // unscrolled.
        const float w = grid(h)->column_widths[size_t(col)];
        return mouse(h, ET::MouseDown, float(col) * w + 5, 30 + float(row) * 20 + 5);
    }
    // Usable only after a dropdown has opened; until then the index is negative.
    VXUI_Grid* list() { return grid(state->dropdown_grid_index); }
    // Lays the list grid's one column out, as the first frame after opening does.
    void lay_out_list() { grid_rebuild_column_offsets(list()); }

    Choice_Model model{4, {"Low", "Mid", "High"}};
    Calls calls;
    VXUI_HandleId id = -1;
};

// ---- Cell dropdown ---------------------------------------------------------------

TEST_F(Cell_Click_Test, DropdownOpensBelowTheCellSizedByItsOptions) {
    struct Case {
        std::vector<std::string> options;
        float column_width;
        // The list starts at the cell's lower edge, 30 + 2 * 20 + 20 = 90. It is at least 100
        // wide, so an 80-wide column is widened while 150 is kept. Rows are 28 high: three options
        // give 84, and twenty stop at six rows, 168.
        VXUI_Rect expected;  // the list grid's rectangle for a press on row 2
    };
    const std::vector<std::string> twenty(20, "option");
    // Row 2's cell spans y 70 to 90 below the 30-high header.
    for (const Case& c : {Case{{"a", "b", "c"}, 80, {0, 90, 100, 84}}, Case{twenty, 80, {0, 90, 100, 168}},
                          Case{{"a", "b", "c"}, 150, {0, 90, 150, 84}}}) {
        Choice_Model m(4, c.options);
        // An index other than 0, so that preselection cannot pass by way of a default.
        m.chosen[2] = 1;
        VXUI_HandleId h = add_choice_grid(&m, c.column_width);
        EXPECT_TRUE(press_cell(h, 2, 0));
        // Fatal, because list() would otherwise index the widgets with a negative number.
        ASSERT_GE(state->dropdown_grid_index, 0);
        EXPECT_EQ(state->widgets.handles[state->dropdown_grid_index].name, "_cell_dropdown");
        const VXUI_Rect r = list()->parent.box_model.computed_rect;
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
        EXPECT_EQ(list()->hot.selected_row, 1) << "the cell's choice is preselected";
        // As the top modal, the list gets presses ahead of the grid beneath it.
        EXPECT_EQ(vxui_widget_overlay_top_modal(state), state->dropdown_grid_index);
        const Grid_Cell_Dropdown_State& dd = grid(h)->cell_dropdown_state;
        EXPECT_TRUE(dd.active);
        // The owner's state records which cell opened the list, and this is what later routes the
        // choice back.
        EXPECT_EQ(dd.grid_index, h);
        EXPECT_EQ(dd.cell_row, 2);
        EXPECT_EQ(dd.cell_col, 0);
        EXPECT_EQ(grid(h)->hot.selected_row, -1) << "an opening press selects nothing";
        // Closed here so that the next case opens its list with no other dropdown active.
        vxui_close_active_dropdown(state);
    }
}

TEST_F(Cell_Click_Test, ChoosingAnOptionReachesTheGridAndClosesTheList) {
    EXPECT_TRUE(press_cell(id, 1, 0));
    // Remembered to show below that the second opening reuses the same widget.
    const VXUI_UIIndex first_list = state->dropdown_grid_index;
    // The press below needs a column to land in, and the list's offsets are not computed by
    // opening alone.
    lay_out_list();
    // The third row of the list, pressed through the list grid's listeners.
    const VXUI_Rect r = list()->parent.box_model.computed_rect;
    // 2 * 28 + 5 = 61 pixels into the list falls in its third row, which spans 56 to 84.
    EXPECT_TRUE(mouse(state->dropdown_grid_index, ET::MouseDown, r.x + 5, r.y + 2 * 28 + 5));
    ASSERT_EQ(calls.selects.size(), 1u);
    EXPECT_EQ(calls.selects[0], (std::vector<int64_t>{id, 1, 0, 2}));
    // A choice undoes everything that opening set: the owner's active flag, the shared interface,
    // the list grid's pointer to it and the modal entry. A pointer left behind would refer to the
    // closed list's model.
    EXPECT_FALSE(grid(id)->cell_dropdown_state.active);
    EXPECT_EQ(state->dropdown_interface, nullptr);
    EXPECT_EQ(list()->interface, nullptr);
    EXPECT_EQ(vxui_widget_overlay_top_modal(state), -1);

    // The list grid is made once and reused; pressing the option that is
    // already chosen chooses it again instead of clearing the list's row.
    model.chosen[3] = 2;
    EXPECT_TRUE(press_cell(id, 3, 0));
    EXPECT_EQ(state->dropdown_grid_index, first_list);
    lay_out_list();
    // Read again because the reused list has moved under row 3, to y = 30 + 3 * 20 + 20 = 110.
    const VXUI_Rect again = list()->parent.box_model.computed_rect;
    EXPECT_TRUE(mouse(state->dropdown_grid_index, ET::MouseDown, again.x + 5, again.y + 2 * 28 + 5));
    ASSERT_EQ(calls.selects.size(), 2u);
    EXPECT_EQ(calls.selects[1], (std::vector<int64_t>{id, 3, 0, 2}));
}

TEST_F(Cell_Click_Test, TheListKeepsItsOptionsWhenTheModelsStringsGo) {
    EXPECT_TRUE(press_cell(id, 0, 0));
    // The model's strings change after the frame that opened the list.
    for (std::string& s : model.storage) s.assign(s.size(), '#');
    // Overwriting with the same length keeps the model's views readable, but they now show only
    // '#'. The original texts can therefore come only from the copy made when the list opened.
    EXPECT_EQ(cell_text(state->dropdown_interface, 0), "Low");
    EXPECT_EQ(cell_text(state->dropdown_interface, 2), "High");
    EXPECT_EQ(grid(id)->cell_dropdown_state.options, (std::vector<std::string>{"Low", "Mid", "High"}));
}

TEST_F(Cell_Click_Test, EveryWayOfClosingWithoutAChoiceClearsTheOwner) {
    Choice_Model other_model(2, {"x", "y"});
    VXUI_HandleId other = add_choice_grid(&other_model, 80);
    // Moved to the right of the first grid. press_cell assumes a grid at the origin, so the press
    // below gives its own coordinates: (405, 35) is 5 pixels into row 0 of column 0.
    grid(other)->parent.box_model.computed_rect = {400, 0, 400, 300};

    // A second dropdown closes the first; only the newest owner is active.
    EXPECT_TRUE(press_cell(id, 0, 0));
    // Opening the second list must clear the first owner's state as well, otherwise two grids
    // would both claim the one shared list.
    EXPECT_TRUE(mouse(other, ET::MouseDown, 405, 35));
    EXPECT_FALSE(grid(id)->cell_dropdown_state.active);
    EXPECT_TRUE(grid(other)->cell_dropdown_state.active);
    EXPECT_EQ(cell_text(state->dropdown_interface, 1), "y");

    // A press outside the list dismisses it through its owner.
    vxui_handle_mouse_down(state, 1, 1, 0, 390, 290, 390, 290);
    EXPECT_FALSE(grid(other)->cell_dropdown_state.active);
    EXPECT_EQ(state->dropdown_interface, nullptr);
    EXPECT_EQ(vxui_widget_overlay_top_modal(state), -1);

    // Closed from elsewhere, then a stray choice: it goes to no grid.
    EXPECT_TRUE(press_cell(id, 0, 0));
    vxui_close_active_dropdown(state);
    // Calls the selection callback by name with no dropdown open. Without an active owner there is
    // no row or column to report, so the choice is dropped.
    vxui_dropdown_selection_callback("_cell_dropdown", 1, 0, state);
    EXPECT_TRUE(calls.selects.empty());
    EXPECT_FALSE(grid(id)->cell_dropdown_state.active);
}

TEST_F(Cell_Click_Test, DropdownsThatCannotOpen) {
    // Disabled: the press falls through to the selection.
    model.enabled = false;
    EXPECT_TRUE(press_cell(id, 1, 0));
    // Shows that the press went on to the ordinary row selection rather than being swallowed.
    EXPECT_EQ(grid(id)->hot.selected_row, 1);
    // Still negative: the shared list grid is made at the first opening, and nothing has opened in
    // this test.
    EXPECT_LT(state->dropdown_grid_index, 0);

    // No options: the press is taken but nothing opens.
    model.enabled = true;
    model.options.clear();
    // Reset so that a selection made by the next press would be noticed.
    grid(id)->hot.selected_row = -1;
    EXPECT_TRUE(press_cell(id, 2, 0));
    EXPECT_EQ(grid(id)->hot.selected_row, -1);
    EXPECT_EQ(state->dropdown_interface, nullptr);

    // Without a UI state there is nowhere to show a list.
    const std::string_view opts[] = {"a"};
    // Passing the content directly skips the model and the layout, leaving the missing UI state as
    // the only reason to refuse.
    Cell_Content content = Dropdown_Content{0, opts, true};
    EXPECT_FALSE(grid_cell_content_click(nullptr, grid(id), id, 0, 0, &content, {0, 30, 80, 20}, 1, 1));
}

// ---- Check boxes, custom and tree cells --------------------------------------------

TEST_F(Cell_Click_Test, CheckBoxPressTogglesThroughTheCallbackOnly) {
    model.checked[1] = true;
    EXPECT_TRUE(press_cell(id, 1, 1));
    EXPECT_TRUE(press_cell(id, 2, 1));
    // The callback receives the opposite of the current value: row 1 was checked and asks for
    // false, row 2 was not and asks for true.
    EXPECT_EQ(calls.toggles, (std::vector<std::pair<int64_t, bool>>{{1, false}, {2, true}}));
    EXPECT_TRUE(model.checked[1]) << "the grid stores nothing itself";
    // A press that a check box handles does not go on to select its row.
    EXPECT_EQ(grid(id)->hot.selected_row, -1);

    struct Case {
        bool enabled, with_callback, handled;
    };
    // The case without a callback has to stay last, since the loop removes the callback from the
    // grid and does not restore it.
    for (Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        calls.toggles.clear();
        if (!c.with_callback) grid(id)->on_checkbox_toggle = nullptr;
        Cell_Content content = Boolean_Content{false, c.enabled};
        // The rectangle is that of row 0, column 1: x = 80 and y = 30, just below the header. An
        // unhandled result lets the caller treat the press as an ordinary one.
        EXPECT_EQ(grid_cell_content_click(state, grid(id), id, 0, 1, &content, {80, 30, 80, 20}, 1, 1), c.handled);
        EXPECT_EQ(calls.toggles.size(), c.handled ? 1u : 0u);
    }
}

// Works both ways: a case sets `hit` to steer the hit test, and the callbacks record the regions
// and the position they were given.
struct Custom_Log {
    std::vector<int64_t> regions;
    bool hit = true;
    float x = 0, y = 0;
};

TEST_F(Cell_Click_Test, CustomCellsGetTheClickWithTheirHitRegion) {
    Custom_Log log;
    Custom_Content with_hit;
    with_hit.userdata = &log;
    with_hit.on_click = [](int64_t, int64_t, int64_t region, void* ud) {
        static_cast<Custom_Log*>(ud)->regions.push_back(region);
    };
    with_hit.hit_test = [](int64_t, int64_t, void* ud, float x, float y, VXUI_Rect) {
        auto* l = static_cast<Custom_Log*>(ud);
        l->x = x;
        l->y = y;
        // 7 is an arbitrary region that differs from the default, so finding it in the log shows
        // it came from the hit test.
        return Custom_Hit_Result{l->hit, 7, VXUI_Cursor_Type::Arrow};
    };
    // The variants are copies that differ in one pointer and share the same log.
    Custom_Content no_hit_test = with_hit;
    no_hit_test.hit_test = nullptr;
    Custom_Content no_click = with_hit;
    no_click.on_click = nullptr;

    struct Case {
        const Custom_Content* content;
        bool hit, handled;
        std::vector<int64_t> regions;
    };
    // A hit passes region 7 on, and a miss stops the click. Without a hit test the whole cell
    // counts as region 0. Without on_click the press stays unhandled even on a hit.
    for (const Case& c : {Case{&with_hit, true, true, {7}}, Case{&with_hit, false, false, {}},
                          Case{&no_hit_test, true, true, {0}}, Case{&no_click, true, false, {}}}) {
        // Reset before `hit` is set, because the reset puts `hit` back to true and empties the
        // regions of the previous case.
        log = Custom_Log{};
        log.hit = c.hit;
        Cell_Content content = *c.content;
        EXPECT_EQ(grid_cell_content_click(state, grid(id), id, 3, 1, &content, {80, 90, 80, 20}, 12, 4), c.handled);
        EXPECT_EQ(log.regions, c.regions);
    }
    log = Custom_Log{};
    Cell_Content content = with_hit;
    grid_cell_content_click(state, grid(id), id, 3, 1, &content, {80, 90, 80, 20}, 12, 4);
    // The hit test gets the position unchanged, as the caller gave it, and not offset by the
    // cell's corner at (80, 90).
    EXPECT_EQ(log.x, 12);
    EXPECT_EQ(log.y, 4);
}

TEST_F(Cell_Click_Test, TreeCellsToggleOnlyExpandableRows) {
    // Static because the toggle lambda cannot capture and does not use its userdata. It outlives
    // one run of the test, hence the clear.
    static std::vector<int64_t> toggled;
    toggled.clear();
    Grid_Tree tree;
    tree.toggle_expand = [](int64_t row, void*) { toggled.push_back(row); };
    model.iface.tree = &tree;
    // The second field marks the row as expandable; it is what separates this leaf from the branch
    // below.
    Cell_Content leaf = Tree_Content{1, false, false, {}, "leaf", {}, Tree_Row_Type::Data};
    Cell_Content branch = Tree_Content{0, true, false, {}, "branch", {}, Tree_Row_Type::Data};
    // Cleared so that the Preferred_Size bit checked below must come from the toggle.
    grid(id)->parent.dirty_flags = 0;
    EXPECT_FALSE(grid_cell_content_click(state, grid(id), id, 1, 0, &leaf, {0, 50, 80, 20}, 1, 1));
    EXPECT_TRUE(grid_cell_content_click(state, grid(id), id, 2, 0, &branch, {0, 70, 80, 20}, 1, 1));
    EXPECT_EQ(toggled, (std::vector<int64_t>{2}));
    // Expanding or collapsing changes the number of rows and with it the size the grid asks for,
    // so repainting alone would not be enough.
    EXPECT_TRUE(grid(id)->parent.dirty_flags & vxui_bit(Dirty_Flag::Preferred_Size));
    EXPECT_TRUE(app.render_requested);
    // Without a tree interface there is nothing to toggle, so even an expandable cell leaves the
    // press unhandled.
    model.iface.tree = nullptr;
    EXPECT_FALSE(grid_cell_content_click(state, grid(id), id, 2, 0, &branch, {0, 70, 80, 20}, 1, 1));
}

// ---- Dropdown-list model -----------------------------------------------------------

struct List_Model_Deleter {
    // The interface comes from dropdown_list_interface_create and has to go back to its matching
    // destroy function; a plain delete would not go through it.
    void operator()(Grid_Interface* i) const { dropdown_list_interface_destroy(i); }
};
using List_Model = std::unique_ptr<Grid_Interface, List_Model_Deleter>;

// Collects the texts in display order and, on the way, checks that map_row leads from each
// displayed row to the option it shows. After sorting "b", "B", "a", "ab", "" upwards, row 0 shows
// the empty text and must map to option 4.
std::vector<std::string> shown(const Grid_Interface* m) {
    std::vector<std::string> out;
    const int64_t rows = m->core->row_count(Grid_Region::Body, m->userdata);
    for (int64_t r = 0; r < rows; ++r) {
        out.push_back(cell_text(m, r));
        int64_t physical = -1;
        EXPECT_TRUE(m->map_row(r, &physical, m->userdata));
        // Reads the option straight from the model's context, so the sorted order is checked
        // against the unsorted list and not against itself.
        EXPECT_EQ(cell_text(m, r), std::string(static_cast<Dropdown_List_Context*>(m->userdata)->options[size_t(physical)]))
            << "row " << r << " maps to the option it shows";
    }
    return out;
}

TEST(Dropdown_List_Model, OneColumnOfOptions) {
    const std::string_view options[] = {"beta", "alpha"};
    List_Model m(dropdown_list_interface_create(options));
    ASSERT_TRUE(m);
    void* ud = m->userdata;
    struct Case {
        Grid_Region region;
        int64_t rows, columns;
    };
    // The column header region has a column but no rows, which is how the list goes without a
    // header line.
    for (Case c : {Case{Grid_Region::Body, 2, 1}, {Grid_Region::Column_Header, 0, 1}, {Grid_Region::Row_Header, 0, 0},
                   {Grid_Region::Corner_Header, 0, 0}}) {
        EXPECT_EQ(m->core->row_count(c.region, ud), c.rows);
        EXPECT_EQ(m->core->column_count(c.region, ud), c.columns);
    }
    EXPECT_EQ(m->core->get_column_name(0, ud), "Item");
    EXPECT_EQ(m->core->get_column_name(1, ud), "");
    EXPECT_EQ(m->core->get_column_type(0, ud), Grid_Column_Type::String);
    EXPECT_EQ(m->core->get_column_type(1, ud), Grid_Column_Type::Unknown);
    // One row before the first, one past the last, and one column too many.
    for (auto [row, col] : {std::pair<int64_t, int64_t>{-1, 0}, {2, 0}, {0, 1}})
        EXPECT_EQ(m->core->get_cell_value(row, col, ud).kind, Grid_Cell_Kind::None) << row << "," << col;
    EXPECT_EQ(shown(m.get()), (std::vector<std::string>{"beta", "alpha"}));

    List_Model empty(dropdown_list_interface_create(std::vector<std::string>{}));
    EXPECT_EQ(empty->core->row_count(Grid_Region::Body, empty->userdata), 0);
}

TEST(Dropdown_List_Model, HeaderClicksSortBytewiseAndReportTheirState) {
    // Mixed case, a text that begins another, and an empty one: each would land elsewhere under a
    // different ordering rule.
    const std::string_view options[] = {"b", "B", "a", "ab", ""};
    List_Model m(dropdown_list_interface_create(options));
    void* ud = m->userdata;
    struct Step {
        bool shift;
        std::vector<std::string> rows;
        Grid_Sort_Direction direction;
    };
    // Bytewise, the empty text comes first, capitals before small letters, and "a" before the
    // longer "ab". Plain clicks go up, down, then back to the original order; the Shift click
    // starts again from there with ascending.
    for (const Step& s : {Step{false, {"", "B", "a", "ab", "b"}, Grid_Sort_Direction::Ascending},
                          Step{false, {"b", "ab", "a", "B", ""}, Grid_Sort_Direction::Descending},
                          Step{false, {"b", "B", "a", "ab", ""}, Grid_Sort_Direction::None},
                          Step{true, {"", "B", "a", "ab", "b"}, Grid_Sort_Direction::Ascending}}) {
        if (s.shift) m->interaction->on_header_shift_click(0, ud);
        else m->interaction->on_header_click(0, ud);
        EXPECT_EQ(shown(m.get()), s.rows);
        const Grid_Sort_State st = m->state->get_sort_state(0, ud);
        EXPECT_EQ(st.state, s.direction);
        // With one column there is one sort key, so the priority is 1 while sorted and 0
        // otherwise.
        EXPECT_EQ(st.priority, s.direction == Grid_Sort_Direction::None ? 0 : 1);
    }
}

TEST_F(Grid_Test, ListPressCountsRowsFromTheTopOfAScrolledList) {
    std::vector<std::string> items;
    for (int i = 0; i < 12; ++i) items.push_back("item" + std::to_string(i));
    List_Model m(dropdown_list_interface_create(items));
    VXUI_HandleId h = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, "list", -1);
    grid(h)->parent.box_model.computed_rect = {10, 50, 100, 150};
    grid(h)->interface = m.get();
    // The list has no header, so a press at the top edge of the rectangle already belongs to the
    // first row.
    grid(h)->hot.header_height = 0;
    grid(h)->hot.default_row_height = 30;
    dropdown_list_add_listeners(state, h);
    // Static for the same reason as elsewhere: the callback is a plain function pointer, and here
    // it is given no userdata to write through.
    static std::vector<int64_t> picked;
    picked.clear();
    grid(h)->on_selection_change = [](std::string_view, int64_t row, int64_t, void*) { picked.push_back(row); };
    struct Case {
        float scroll, y;
        int64_t row;  // -1: nothing chosen
    };
    // The row is (y - 50 + scroll) / 30, rounded down. Scrolled by 90, y 55 gives 95 / 30 = 3; by
    // 210, y 185 gives 345 / 30 = 11, the last item. Scrolled by 300, y 195 gives 445 / 30 = 14,
    // past the twelve items, so nothing is chosen.
    for (Case c : {Case{0, 55, 0}, {0, 115, 2}, {90, 55, 3}, {210, 185, 11}, {300, 195, -1}}) {
        picked.clear();
        grid(h)->hot.scroll_offset_y = c.scroll;
        // The press is taken even when it lands below the last item, so it does not reach whatever
        // lies under the list.
        EXPECT_TRUE(mouse(h, ET::MouseDown, 20, c.y));
        EXPECT_EQ(picked, c.row < 0 ? std::vector<int64_t>{} : std::vector<int64_t>{c.row}) << c.scroll << " " << c.y;
    }
}

}  // namespace
