// The Grid kind: its table row, markup properties, the declare/write pair
// (visible range, signature check), row and column geometry, and the
// pointer, key and per-frame resize handling.
#include "grid_fixture.h"

#include "vxui_widget_registry.h"

#include <cmath>

using ET = VXUI_EventType;

// Pool functions such as grid_describe and grid_hit_test take the grid's slot in the pool, not its
// handle, so the handle is first resolved to its concrete_object_index. A grid that was just added
// has no selection, which is stored as row -1.
TEST_F(Grid_Test, KindRowAnswersThroughTheTable) {
    const Widget_Type_Info* info = widget_type_info(VXUI_WidgetKind::Grid);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->describe, grid_describe);
    EXPECT_EQ(info->element_align, 64);
    VXUI_HandleId id = add_grid(nullptr, 300, 200);
    VXUI_UIIndex index = vxui_tree_get_handle_ptr(&state->widgets, id)->concrete_object_index;
    EXPECT_EQ(grid_describe(&state->widgets.pool, index), "Grid[selected_row=-1]");
    // Edges: left and top inside, right and bottom outside.
    EXPECT_TRUE(grid_hit_test(&state->widgets.pool, index, 0, 0));
    EXPECT_FALSE(grid_hit_test(&state->widgets.pool, index, 300, 10));
    EXPECT_FALSE(grid_hit_test(&state->widgets.pool, index, 10, 200));
    ASSERT_EQ(grid(id)->parent.event_listeners.size(), 6u);
    EXPECT_NE(grid(id)->parent.flags & vxui_bit(Widget_Flag::Accepts_Focus), 0);
}

// A property is set only when both its name and its value kind match. A Bool for row_height, an
// F32 for show_grid_lines and an unknown name are each answered with false.
TEST_F(Grid_Test, MarkupPropertiesCheckTheValueKind) {
    VXUI_HandleId id = add_grid(nullptr, 300, 200);
    VXUI_UIIndex index = vxui_tree_get_handle_ptr(&state->widgets, id)->concrete_object_index;
    VXUI_PropertyValue f{};
    f.variant = VXUI_Property_Variant::F32;
    f.f32 = 33;
    VXUI_PropertyValue b{};
    b.variant = VXUI_Property_Variant::Bool;
    b.boolean = true;
    VXUI_Grid* g = grid(id);
    float reciprocal = g->hot.row_height_reciprocal;
    EXPECT_TRUE(grid_set_property(&state->widgets.pool, index, "row_height", &f));
    EXPECT_EQ(g->hot.default_row_height, 33);
    // The setter writes only the default height. The cached reciprocal keeps its old value here,
    // so code must not assume that the two agree right after a property change.
    EXPECT_EQ(g->hot.row_height_reciprocal, reciprocal);
    EXPECT_FALSE(grid_set_property(&state->widgets.pool, index, "row_height", &b));
    EXPECT_FALSE(grid_set_property(&state->widgets.pool, index, "show_grid_lines", &f));
    EXPECT_FALSE(grid_set_property(&state->widgets.pool, index, "no_such", &f));
    // Set by hand so the reset below can be seen: turning autosize on makes the grid measure its
    // columns again, even if it had already done so.
    g->autosize_columns_done = true;
    EXPECT_TRUE(grid_set_property(&state->widgets.pool, index, "autosize_columns", &b));
    EXPECT_TRUE(g->hot.autosize_columns);
    EXPECT_FALSE(g->autosize_columns_done);
}

TEST_F(Grid_Test, DeclareComputesTheVisibleRowsFromScrollAndHeight) {
    Table_Model model(10, 3);
    VXUI_HandleId id = add_grid(&model.iface, 300, 130);
    VXUI_Grid* g = grid(id);
    g->hot.header_height = 30;
    struct Case {
        float scroll;
        int64_t start, end;
    };
    // The body is 130 - 30 = 100 high, so 100 / 20 = 5 rows plus one partly shown give six. At
    // scroll 170 the first row is 170 / 20 = 8 and the end, 8 + 6 = 14, is cut to the 10 rows of
    // the model. A huge offset gives an empty range at the end, and NaN falls back to row 0.
    for (Case c : {Case{0, 0, 6}, Case{170, 8, 10}, Case{1e30f, 10, 10}, Case{NAN, 0, 1}}) {
        g->hot.scroll_offset_y = c.scroll;
        Geometry_Snapshot s = grid_declare(g, {0, 0, 300, 130}, nullptr);
        EXPECT_EQ(s.visible_row_start, c.start) << c.scroll;
        EXPECT_EQ(s.visible_row_end, c.end) << c.scroll;
        EXPECT_EQ(s.visible_col_end, 3);
        EXPECT_EQ(s.row_height, 20);
    }
    // A row height of 0 from every source still divides by something.
    g->hot.default_row_height = 0;
    // With the grid's own default and the theme's height both zero, declare uses its last fallback
    // of 24.
    theme->metrics.grid_row_height = 0;
    // The last case above left NaN in the offset, which would give the range 0..1 instead of 0..5.
    g->hot.scroll_offset_y = 0;
    Geometry_Snapshot s = grid_declare(g, {0, 0, 300, 130}, nullptr);
    EXPECT_EQ(s.row_height, 24);
    EXPECT_EQ(s.visible_row_end, 5);  // 100 / 24 = 4, plus one
}

TEST_F(Grid_Test, HeaderIsMeasuredOnFirstDeclare) {
    Table_Model model(3, 2);
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    // A negative header height means "not measured yet"; declare replaces it with the text height
    // plus 4 of padding above and below, 18 in all.
    EXPECT_LT(g->hot.header_height, 0);
    grid_declare(g, {0, 0, 300, 130}, nullptr);
    EXPECT_EQ(g->hot.header_height, 10 + 2 * 4);  // "WWWW" is one font size high
}

// The snapshot carries the signature the grid had at declare time. Write compares it with the
// current one: on a match it leaves the dirty flags alone, on a mismatch it marks the geometry
// dirty and asks for another frame.
TEST_F(Grid_Test, WriteRefusesASnapshotWhoseSignatureChanged) {
    Table_Model model(3, 2);
    VXUI_HandleId id = add_grid(&model.iface, 300, 130);
    VXUI_UIIndex index = vxui_tree_get_handle_ptr(&state->widgets, id)->concrete_object_index;
    VXUI_Grid* g = grid(id);
    Geometry_Snapshot s = grid_geometry_declare(&state->widgets.pool, index, {0, 0, 300, 130}, nullptr, nullptr);
    Geometry_Slot slot;
    slot.valid = true;
    g->parent.dirty_flags = 0;
    grid_geometry_write(&state->widgets.pool, index, &s, &slot, nullptr);
    EXPECT_EQ(g->parent.dirty_flags, 0);
    app.scene_dirty = app.render_requested = false;
    // Stands for a model change between declare and write, which makes the snapshot stale.
    g->data_version++;
    grid_geometry_write(&state->widgets.pool, index, &s, &slot, nullptr);
    EXPECT_NE(g->parent.dirty_flags & vxui_bit(Dirty_Flag::Geometry), 0);
    EXPECT_TRUE(app.scene_dirty && app.render_requested);
    // The generation enters byte-reversed, so it never cancels data_version.
    g->data_version = 1;
    g->row_heights_generation = 1;
    // Reversing the bytes of generation 1 moves it to the top byte, 1 << 56. A plain XOR of 1 and
    // 1 would be 0, the same as for a grid where neither counter had moved.
    EXPECT_EQ(grid_geometry_signature(g), (uint64_t(1) << 56) ^ 1);
}

TEST_F(Grid_Test, RowLookupUniformAndVariable) {
    Table_Model model(3, 1);
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    // 39.9 / 20 is just under 2, so this is still row 1. Positions above the first row clamp to
    // row 0.
    EXPECT_EQ(grid_row_at_y(g, 39.9f), 1);
    EXPECT_EQ(grid_row_at_y(g, -5), 0);
    g->hot.has_variable_heights = true;
    // There is one more offset than rows: row i spans offsets[i] up to offsets[i + 1]. So 25 lies
    // in row 1 (20..50), and 100, past the end at 60, clamps to the last row.
    g->row_offsets = {0, 20, 50, 60};
    for (auto [y, row] : {std::pair{0.0f, 0}, {25.0f, 1}, {59.0f, 2}, {100.0f, 2}}) EXPECT_EQ(grid_row_at_y(g, y), row) << y;
    // Rebuilding from a stale row keeps the rows before it.
    g->row_heights[1] = 30;
    g->row_heights_dirty = true;
    g->row_heights_dirty_from = 1;
    // The 999s are stale on purpose. The rebuild trusts the 20 at the dirty row, adds row 1's own
    // height of 30 to get 50, then the default 20 for row 2 to get 70.
    g->row_offsets = {0, 20, 999, 999};
    grid_build_row_offsets(g);
    EXPECT_EQ(g->row_offsets, (std::vector<float>{0, 20, 50, 70}));
    EXPECT_FALSE(g->row_heights_dirty);
}

TEST_F(Grid_Test, ColumnOffsetsAndDirtyBitmapFollowTheColumnCount) {
    Table_Model model(3, 3);
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    grid_rebuild_column_offsets(g);
    EXPECT_EQ(g->column_offsets, (std::vector<float>{0, 100, 200, 300}));
    EXPECT_EQ(g->dirty_cells_capacity, 16384);
    // A width changed by hand shows what a new column count does: all widths go back to 100, and
    // the 50 is not kept.
    g->column_widths[1] = 50;
    model.columns = 4;
    grid_rebuild_column_offsets(g);
    EXPECT_EQ(g->column_widths, (std::vector<float>(4, 100)));
    model.columns = 1000;
    grid_rebuild_column_offsets(g);
    EXPECT_EQ(g->dirty_cells_capacity, 131072);
    // Each entry of dirty_cells covers 64 cells, so a capacity of 131072 needs 2048 entries. Size
    // and capacity must change together.
    EXPECT_EQ(int64_t(g->dirty_cells.size()) * 64, g->dirty_cells_capacity);
}

TEST_F(Grid_Test, StyleVersionChangeInvalidatesGeometryOnce) {
    Table_Model model(3, 1);
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    // Static because a lambda without captures can read it and still convert to a plain function
    // pointer.
    static uint64_t version = 0;
    Grid_Style_Interface style{};
    style.style_version = [](void*) { return version; };
    g->style_interface = &style;
    grid_get_style_interface(g);
    // Read after the first call, so that whatever this call does with the new provider is not
    // counted.
    uint64_t gen = g->row_heights_generation;
    grid_get_style_interface(g);
    EXPECT_EQ(g->row_heights_generation, gen);
    version = 7;
    g->autosize_columns_done = true;
    grid_get_style_interface(g);
    // The second call finds version 7 already recorded. Without that record each call would raise
    // the generation and the geometry would never settle.
    grid_get_style_interface(g);
    EXPECT_EQ(g->row_heights_generation, gen + 1);
    EXPECT_FALSE(g->autosize_columns_done);
    EXPECT_TRUE(g->all_cells_dirty);
}

TEST_F(Grid_Test, AutosizeTakesHeaderSortIndicatorAndFillsTheLastColumn) {
    Table_Model model(3, 3);
    VXUI_Grid* g = grid(add_grid(&model.iface, 400, 130));
    // The header "C" with pad max(2 x 5, 2 x 6) = 12 gives 17; sampled
    // cells "0".."202" are at most three characters: 15 + 12.
    grid_update_column_widths(g, 0, 3, false);
    EXPECT_EQ(g->column_widths, (std::vector<float>{17, 17, 17}));
    // The last argument adds the cell texts to the measurement, and the wider of header (17) and
    // cells (27) wins.
    grid_update_column_widths(g, 0, 3, true);
    EXPECT_EQ(g->column_widths, (std::vector<float>{27, 27, 27}));
    g->last_column_fills_space = true;
    grid_update_column_widths(g, 0, 3, false);
    // The first two columns keep their measured 17 and the last takes the remaining 366.
    EXPECT_EQ(g->column_widths[2], 400 - 17 - 17);
    Grid_Sort_Indicator_Layout one = grid_sort_indicator_layout(nullptr, VXUI_Font_Type::Body,
                                                                Grid_Sort_Direction::Ascending, 1, 10);
    Grid_Sort_Indicator_Layout two = grid_sort_indicator_layout(nullptr, VXUI_Font_Type::Body,
                                                                Grid_Sort_Direction::Ascending, 2, 10);
    EXPECT_EQ(one.total_width, 4 + 6);
    EXPECT_EQ(two.total_width, 4 + 6 + 2 + 8 * 0.5f);  // "2" at the priority size of 8
    EXPECT_EQ(grid_sort_indicator_layout(nullptr, VXUI_Font_Type::Body, Grid_Sort_Direction::None, 1, 10).present, 0);
}

// ---- Pointer and keys ---------------------------------------------------------------

class Grid_Input_Test : public Grid_Test {
protected:
    // Lays out the columns without running a frame, since presses are ignored until the column
    // offsets exist. Columns of 300 in a width of 250 leave 50 to scroll sideways; the body below
    // the header shows five rows of 20.
    void SetUp() override {
        Grid_Test::SetUp();
        id = add_grid(&model.iface, 250, 130);
        g = grid(id);
        g->hot.header_height = 30;
        grid_rebuild_column_offsets(g);  // three columns of 100
    }
    // A member because the grid keeps a pointer to model.iface, and tests change the model after
    // the grid was added.
    Table_Model model{10, 3};
    VXUI_HandleId id = -1;
    VXUI_Grid* g = nullptr;
};

TEST_F(Grid_Input_Test, ResizeHandlesSitOnInnerBoundariesOnly) {
    struct Case {
        float x;
        int64_t column;
    };
    // The inner boundaries are at 100 and 200, and a handle reaches at least 4 to either side. The
    // answer is the column left of the boundary, the one whose width changes. The outer edges at 0
    // and 300 have no handle.
    for (Case c : {Case{197, 1}, {96, 0}, {104, 0}, {204, 1}, {3, -1}, {297, -1}, {302, -1}, {150, -1}})
        EXPECT_EQ(grid_column_resize_hit_test(g, c.x, 10), c.column) << c.x;
    EXPECT_EQ(grid_column_resize_hit_test(g, 197, 31), -1);  // below the header
    // A press on the grid's left edge is a header click, not a resize.
    EXPECT_TRUE(mouse(id, ET::MouseDown, 3, 10));
    EXPECT_FALSE(g->is_resizing_column);
    EXPECT_EQ(model.log, (std::vector<std::string>{"click 0"}));
}

// Pointer events only record the drag; grid_frame_upkeep changes the widths and rebuilds the
// offsets. A press also turns autosize off, so that measuring does not replace the width chosen by
// hand.
TEST_F(Grid_Input_Test, ResizeDragIsAppliedByTheFrameUpkeepWithAMinimumOf40) {
    g->hot.autosize_columns = true;
    EXPECT_TRUE(mouse(id, ET::MouseDown, 100, 10));
    EXPECT_TRUE(g->is_resizing_column);
    EXPECT_EQ(state->cursor_request, VXUI_Cursor_Type::ResizeH);
    EXPECT_FALSE(g->hot.autosize_columns);
    EXPECT_TRUE(mouse(id, ET::MouseMove, 130, 10));
    // The pointer moved 30 to the right, so 100 becomes 130 and the right edge of the last column
    // moves to 330.
    grid_frame_upkeep(state);
    EXPECT_EQ(g->column_widths[0], 130);
    EXPECT_EQ(g->column_offsets[3], 330);
    EXPECT_TRUE(g->is_resizing_column);  // still dragging
    // The release leaves the drag state in place, because the next upkeep still has to apply the
    // final width. That would be 100 - 600, which is raised to 40, and only then is the drag
    // cleared.
    EXPECT_TRUE(mouse(id, ET::MouseUp, -500, 10));
    EXPECT_TRUE(g->resize_release_pending);
    grid_frame_upkeep(state);
    EXPECT_EQ(g->column_widths[0], 40);
    EXPECT_EQ(g->resize_column, -1);
    EXPECT_FALSE(g->resize_pending || g->resize_release_pending || g->is_resizing_column);
    // A drag whose model went away ends at once.
    g->resize_column = 1;
    g->resize_pending = true;
    g->interface = nullptr;
    grid_frame_upkeep(state);
    EXPECT_EQ(g->resize_column, -1);
    EXPECT_FALSE(g->resize_pending);
}

TEST_F(Grid_Input_Test, HeaderPressesSortFilterIconsNever) {
    mouse(id, ET::MouseDown, 150, 10, 1, VXUI_Mod_Shift);
    // Without a shift handler the same press falls back to the plain click, hence "click 1" in the
    // log.
    model.interaction.on_header_shift_click = nullptr;
    mouse(id, ET::MouseDown, 150, 10, 1, VXUI_Mod_Shift);
    mouse(id, ET::MouseDown, 290, 10, 3);  // right button, past the last column's right edge
    EXPECT_EQ(model.log, (std::vector<std::string>{"shift 1", "click 1", "click 2"}));
    model.log.clear();
    g->show_filter_icons = true;
    static int filter_calls = 0;
    model.interaction.on_filter_click = [](int64_t, void*, VXUI_Rect) {
        ++filter_calls;
        return false;
    };
    g->parent.dirty_flags = 0;
    // 195 is 5 short of the boundary at 200, so it misses the resize handle but hits the filter
    // icon. The press does not turn into a sort even when the callback declines it.
    mouse(id, ET::MouseDown, 195, 10, 2);  // inside the icon zone of column 1
    EXPECT_EQ(filter_calls, 1);
    EXPECT_TRUE(model.log.empty());
    EXPECT_EQ(g->parent.dirty_flags, 0);  // declined: no redraw
}

TEST_F(Grid_Input_Test, BodyPressSelectsAndASecondPressClears) {
    static std::vector<std::pair<int64_t, int64_t>> calls;
    calls.clear();
    g->on_selection_change = [](std::string_view, int64_t row, int64_t col, void*) { calls.push_back({row, col}); };
    EXPECT_TRUE(mouse(id, ET::MouseDown, 150, 30 + 45));  // row 2, column 1
    EXPECT_EQ(g->hot.selected_row, 2);
    EXPECT_EQ(g->hot.selected_column, 1);
    // 41 / 20 is row 2 again, but in column 0. The comparison is by row alone, so another cell of
    // the selected row clears the selection, and the callback is not told about the clearing.
    EXPECT_TRUE(mouse(id, ET::MouseDown, 20, 30 + 41));
    EXPECT_EQ(g->hot.selected_row, -1);
    EXPECT_EQ(g->hot.selected_column, -1);
    EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{2, 1}}));
    g->hot.scroll_offset_y = 400;  // press below the last row
    // The press is at 100 - 30 + 400 = 470 in the content, while the rows end at 200. It is
    // consumed but selects nothing.
    EXPECT_TRUE(mouse(id, ET::MouseDown, 20, 100));
    EXPECT_EQ(g->hot.selected_row, -1);
}

TEST_F(Grid_Input_Test, DoubleClickOnlyOnCells) {
    static int calls = 0;
    g->on_double_click = [](std::string_view, int64_t, int64_t, void*) { ++calls; };
    EXPECT_FALSE(mouse(id, ET::DoubleClick, 50, 10));   // header
    EXPECT_FALSE(mouse(id, ET::DoubleClick, 320, 50));  // right of the last column
    EXPECT_TRUE(mouse(id, ET::DoubleClick, 50, 50));
    EXPECT_EQ(calls, 1);
}

TEST_F(Grid_Input_Test, HoverFollowsThePointerAndClearsOverTheHeader) {
    // 65 / 20 gives row 3, and 150 lies in column 1.
    mouse(id, ET::MouseMove, 150, 30 + 65);
    EXPECT_EQ(g->hot.hover_row, 3);
    EXPECT_EQ(g->hot.hover_column, 1);
    mouse(id, ET::MouseMove, 150, 10);
    EXPECT_EQ(g->hot.hover_row, -1);
    EXPECT_EQ(g->hot.hover_column, -1);
}

TEST_F(Grid_Input_Test, WheelAndKeysClampTheScroll) {
    // 10 rows of 20 under a 30 header in a 130 high widget: at most 100.
    VXUI_MouseEvent wheel;
    wheel.head.type = ET::MouseWheel;
    wheel.head.widget = id;
    // One wheel unit scrolls by 60, so this asks for 600 and is cut to 100. The first visible row
    // is updated in the same step, 100 / 20 = 5, without waiting for a declare.
    wheel.y = -10;
    run(id, &wheel.head);
    EXPECT_EQ(g->hot.scroll_offset_y, 100);
    EXPECT_EQ(g->hot.visible_row_start, 5);
    EXPECT_TRUE(key(id, 74));  // Home
    EXPECT_EQ(g->hot.scroll_offset_y, 0);
    EXPECT_TRUE(key(id, 78));  // Page Down twice stops at the end
    EXPECT_TRUE(key(id, 78));
    EXPECT_EQ(g->hot.scroll_offset_y, 30 + 200 - 130);
    EXPECT_TRUE(key(id, 79));  // Right: 300 of columns in 250
    EXPECT_EQ(g->hot.scroll_offset_x, 50);
    EXPECT_FALSE(key(id, 4));  // 'a' is not handled
    // Two rows are 40 high in a body of 100. The limit would be negative here and has to stop at
    // 0.
    model.rows = 2;            // content shorter than the body
    wheel.y = -3;
    run(id, &wheel.head);
    EXPECT_EQ(g->hot.scroll_offset_y, 0);
}

// With no model there is no row count to clamp against, so the offset simply moves by 60. Presses
// are still consumed, but keys are not handled.
TEST_F(Grid_Input_Test, ModelLessGridOnlyMovesTheWheelOffset) {
    g->interface = nullptr;
    VXUI_MouseEvent wheel;
    wheel.head.type = ET::MouseWheel;
    wheel.head.widget = id;
    wheel.y = -1;
    EXPECT_TRUE(run(id, &wheel.head));
    EXPECT_EQ(g->hot.scroll_offset_y, 60);
    EXPECT_TRUE(mouse(id, ET::MouseDown, 50, 10));
    EXPECT_FALSE(key(id, 78));
}

TEST_F(Grid_Test, DestroyFreesWhatTheGridOwnsButNotItsModel) {
    static int destroyed = 0;
    Table_Model model(3, 2);
    model.iface.destroy = [](void*) { ++destroyed; };
    VXUI_HandleId id = add_grid(&model.iface, 300, 130);
    VXUI_Grid* g = grid(id);
    grid_rebuild_column_offsets(g);
    g->model_params = std::make_unique<Grid_Model_Params>(Grid_Model_Params{{"k", "v"}});
    g->row_heights[1] = 5;
    // Cleanup empties the grid's own containers and parameters. The model lives on this test's
    // stack and belongs to the caller, so its destroy must not be called.
    grid_cleanup_allocations(g);
    EXPECT_TRUE(g->column_offsets.empty() && g->column_widths.empty() && g->dirty_cells.empty());
    EXPECT_TRUE(g->row_heights.empty());
    EXPECT_FALSE(g->model_params);
    EXPECT_EQ(g->filter_state, nullptr);
    EXPECT_EQ(destroyed, 0);
}

TEST_F(Grid_Test, PressesBeforeTheFirstLayoutOfColumnsAreIgnored) {
    Table_Model model(5, 3);
    VXUI_HandleId id = add_grid(&model.iface, 300, 130);
    VXUI_Grid* g = grid(id);
    g->hot.header_height = 30;
    // The column offsets are still empty, so x cannot be mapped to a column. The presses are
    // consumed without reaching the model or the selection.
    EXPECT_TRUE(mouse(id, ET::MouseDown, 150, 10));  // header
    EXPECT_TRUE(mouse(id, ET::MouseDown, 150, 50));  // body
    EXPECT_TRUE(model.log.empty());
    EXPECT_EQ(g->hot.selected_row, -1);
    // The model grew a column since the last frame: the new one is not pressable yet.
    grid_rebuild_column_offsets(g);
    model.columns = 4;
    // x = 50 lies in column 0, which has not changed, yet the press is ignored: offsets built for
    // three columns are not used while the model reports four.
    EXPECT_TRUE(mouse(id, ET::MouseDown, 50, 50));
    EXPECT_EQ(g->hot.selected_row, -1);
}

TEST_F(Grid_Input_Test, TreeTogglesTakePrecedenceOverSortAndSelection) {
    static std::vector<std::string> toggles;
    toggles.clear();
    Grid_Column_Tree columns;
    columns.get_info = [](int64_t col, void*) { return Tree_Node_Info{0, col == 1, false}; };
    columns.toggle_expand = [](int64_t col, void*) { toggles.push_back("column " + std::to_string(col)); };
    Grid_Tree rows_tree;
    rows_tree.get_info = [](int64_t row, void*) { return Tree_Node_Info{1, row == 0, false}; };
    rows_tree.toggle_expand = [](int64_t row, void*) { toggles.push_back("row " + std::to_string(row)); };
    model.iface.column_tree = &columns;
    model.iface.tree = &rows_tree;
    mouse(id, ET::MouseDown, 150, 10, 1, VXUI_Mod_Shift);  // expandable column: no sort
    mouse(id, ET::MouseDown, 50, 10);                      // plain column: sorts
    EXPECT_EQ(model.log, (std::vector<std::string>{"click 0"}));
    // Row 0 at depth 1: the expander spans 16 .. 16 + "▶" + two spaces (5 each) = 31.
    mouse(id, ET::MouseDown, 20, 35);
    EXPECT_EQ(g->hot.selected_row, -1);
    // 40 is past the end of the expander at 31, so the press selects row 0 instead of toggling it.
    mouse(id, ET::MouseDown, 40, 35);
    EXPECT_EQ(g->hot.selected_row, 0);
    mouse(id, ET::MouseDown, 20, 55);  // row 1 is not expandable: selects
    EXPECT_EQ(g->hot.selected_row, 1);
    EXPECT_EQ(toggles, (std::vector<std::string>{"column 1", "row 0"}));
}
