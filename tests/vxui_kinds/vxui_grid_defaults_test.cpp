// The grid's default style, dropdown list grids and their selection
// callback, the process list's column names, the fuzzy finder's focus
// listener and dropped files.
#include "kinds_fixture.h"

#include "sdl3.h"
#include "vxui_grid_defaults.h"

using K = VXUI_WidgetKind;

TEST_F(Kinds_Test, DefaultRowBackgroundStripesOddBodyRowsOnly) {
    // The fixture's plain theme leaves this colour transparent. Without an opaque value, striped
    // and unstriped rows would both return alpha 0 and the cases could not be told apart.
    theme->grid.row_alt_bg = {1, 2, 3, 255};
    struct Case {
        Grid_Region region;
        int64_t row;
        bool striped;
    };
    // Row -1 is the edge case: its lowest bit is set just as for 1 and 3, so a bare bit test for
    // oddness would stripe it. The header regions use odd rows to show that the region alone rules
    // the stripe out.
    const Case cases[] = {
        {Grid_Region::Body, 0, false},          {Grid_Region::Body, 1, true},
        {Grid_Region::Body, 3, true},           {Grid_Region::Body, 4, false},
        {Grid_Region::Body, -1, false},         {Grid_Region::Column_Header, 1, false},
        {Grid_Region::Row_Header, 3, false},    {Grid_Region::Corner_Header, 1, false},
    };
    for (const Case& c : cases) {
        VXUI_Color got = grid_default_style_interface()->get_row_bg(c.region, c.row, nullptr);
        EXPECT_EQ(got.alpha, c.striped ? 255 : 0) << int(c.region) << " row " << c.row;
    }
}

TEST_F(Kinds_Test, DefaultCellAndHeaderStyles) {
    Grid_Style_Interface* s = grid_default_style_interface();
    Grid_Cell_Context ctx;
    ctx.font = VXUI_Font_Type::Code;
    struct Case {
        Grid_Column_Type type;
        Grid_Cell_Justification justification;
    };
    for (Case c : {Case{Grid_Column_Type::Bool, Grid_Cell_Justification::Center},
                   Case{Grid_Column_Type::String, Grid_Cell_Justification::Left},
                   Case{Grid_Column_Type::Date32, Grid_Cell_Justification::Left},
                   Case{Grid_Column_Type::Float64, Grid_Cell_Justification::Right},
                   Case{Grid_Column_Type::Int32, Grid_Cell_Justification::Right}}) {
        // The cell value is null, so the justification can come only from the column type. Date32
        // sits with text on the left, not with the numbers on the right.
        Grid_Cell_Style cell = s->get_cell_style(&ctx, nullptr, c.type, nullptr);
        EXPECT_EQ(cell.justification, c.justification) << int(c.type);
    }
    Grid_Cell_Style cell = s->get_cell_style(&ctx, nullptr, Grid_Column_Type::String, nullptr);
    EXPECT_EQ(cell.font, VXUI_Font_Type::Code);
    EXPECT_EQ(cell.text_color, theme->palette.fg);
    EXPECT_EQ(cell.bg_color.alpha, 0);
    EXPECT_EQ(cell.format.kind, Grid_Format_Kind::Default);
    EXPECT_EQ(cell.format.precision, 2);
    EXPECT_EQ(cell.progress_color_mode, Progress_Color_Mode::Gradient);
    EXPECT_EQ(cell.sparkline_type, Sparkline_Type::Bar);

    theme->grid.header_fg = {9, 9, 9, 0};  // transparent: the palette's fg instead
    Grid_Cell_Style header = s->get_header_style(&ctx, "col", Grid_Column_Type::Int64, nullptr);
    EXPECT_EQ(header.text_color, theme->palette.fg);
    EXPECT_EQ(header.format.kind, Grid_Format_Kind::Text);
    EXPECT_EQ(header.format.precision, 0);
    // A header follows its column's justification, which puts an Int64 caption over right-aligned
    // numbers. Its format is still Text with precision 0, because the caption is not a number.
    EXPECT_EQ(header.justification, Grid_Cell_Justification::Right);
    // Only the alpha differs from the value set above, so alpha alone decides whether the theme's
    // header colour or the palette's is used.
    theme->grid.header_fg = {9, 9, 9, 255};
    EXPECT_EQ(s->get_header_style(&ctx, "col", Grid_Column_Type::Int64, nullptr).text_color, theme->grid.header_fg);

    // The interface was fetched before this change and still reports 7, so the metrics are read
    // from the theme at the time of the call.
    theme->metrics.grid_cell_padding_h = 7;
    Grid_Style_Metrics m = s->get_metrics(nullptr);
    EXPECT_EQ(m.cell_padding_h, 7);
    EXPECT_EQ(m.tree_indent_px, 16);
    EXPECT_EQ(m.icon_size_px, 12);
    EXPECT_EQ(s->style_version(nullptr), 0u);
}

TEST_F(Kinds_Test, DropdownGridsTakeConsecutiveIndicesAndTheirDefaults) {
    // The theme has to be set before the appends, because each new grid copies these metrics into
    // its own fields.
    theme->metrics.grid_row_height = 25;
    theme->metrics.grid_default_column_width = 90;
    // Unlike widget_pool_append, which leaves most fields zero, this variant also applies the
    // kind's defaults.
    VXUI_UIIndex a = widget_pool_append_init(pool(), K::Grid);
    VXUI_UIIndex b = widget_pool_append_init(pool(), K::Grid);
    EXPECT_EQ(b, a + 1);
    const VXUI_Grid& g = pool()->grids[b];
    EXPECT_EQ(g.parent.kind, K::Grid);
    EXPECT_EQ(g.parent.geometry_alloc_index, -1);
    EXPECT_EQ(g.hot.header_height, -1.0f);
    EXPECT_EQ(g.hot.default_row_height, 25);
    // The expected value is 1 / 25 for the row height set above.
    EXPECT_FLOAT_EQ(g.hot.row_height_reciprocal, 0.04f);
    EXPECT_EQ(g.hot.default_column_width, 90);
    EXPECT_EQ(g.hot.selected_row, -1);
    EXPECT_EQ(g.hot.hover_column, -1);
    EXPECT_TRUE(g.hot.show_grid_lines);
    EXPECT_TRUE(g.toggle_selection_on_reclick);
    EXPECT_EQ(g.grid_line_color, (VXUI_Color{128, 128, 128, 255}));
    EXPECT_EQ(g.resize_column, -1);
    EXPECT_EQ(state->widgets.handles.size(), 0);  // no handle: the caller pushes it
}

namespace {

struct Selection {
    // The fields start at -2, which is neither a real index nor the usual -1, so a callback that
    // never ran cannot pass for one that did.
    VXUI_UIIndex grid = -2;
    int64_t row = -2, col = -2, chosen = -2;
};

void record_selection(VXUI_UIIndex grid, int64_t row, int64_t col, int64_t chosen, void* ud) {
    *static_cast<Selection*>(ud) = {grid, row, col, chosen};
}

void count(void* ud) { ++*static_cast<int*>(ud); }

}  // namespace

TEST_F(Kinds_Test, DropdownSelectionGoesToTheActiveCellDropdownThenCloses) {
    int dirty = 0;
    state->mark_scene_dirty = count;
    state->scene_dirty_userdata = &dirty;
    // Without an active dropdown it still closes and asks for a redraw.
    state->dropdown_interface = new Grid_Interface{};
    vxui_dropdown_selection_callback("list", 2, 0, state);
    EXPECT_EQ(state->dropdown_interface, nullptr);
    EXPECT_EQ(dirty, 1);

    // This grid comes first and has no active dropdown, so the callback has to look for the grid
    // whose dropdown is open instead of taking the first it meets.
    add(K::Grid, "idle");
    VXUI_HandleId owner = add(K::Grid, "owner");
    Selection got;
    Grid_Cell_Dropdown_State& dd = record<VXUI_Grid>(owner)->cell_dropdown_state;
    dd.active = true;
    dd.grid_index = owner;
    dd.cell_row = 4;
    dd.cell_col = 1;
    dd.options = {"a", "b", "c"};
    dd.on_select = record_selection;
    dd.userdata = &got;
    // The list's row 2 arrives as the chosen option, "c", while the row and column reported are
    // those of the owning cell, 4 and 1. The list's own column, 0, is not passed on.
    vxui_dropdown_selection_callback("list", 2, 0, state);
    EXPECT_EQ(got.grid, owner);
    EXPECT_EQ(got.row, 4);
    EXPECT_EQ(got.col, 1);
    EXPECT_EQ(got.chosen, 2);
    // The record is fetched again through its handle. Closing clears both the flag and the
    // options, so nothing from this cell remains for the next dropdown.
    EXPECT_FALSE(record<VXUI_Grid>(owner)->cell_dropdown_state.active);
    EXPECT_TRUE(record<VXUI_Grid>(owner)->cell_dropdown_state.options.empty());
    EXPECT_EQ(dirty, 2);
    vxui_dropdown_selection_callback("list", 2, 0, nullptr);  // no state: nothing
}

TEST(ProcessModel, ColumnNames) {
    EXPECT_EQ(process_model_get_column_name(0), "PID");
    EXPECT_EQ(process_model_get_column_name(3), "Command");
    // The valid columns are 0 to 3. An index on either side gives an empty name and does not stop
    // the program.
    EXPECT_EQ(process_model_get_column_name(4), "");
    EXPECT_EQ(process_model_get_column_name(-1), "");
}

namespace {

// The drop callback has no userdata parameter, so the path it receives is kept in a global, which
// the test clears before use.
std::string g_dropped;
void on_drop(VXUI_State*, std::string_view path) { g_dropped = std::string(path); }

}  // namespace

TEST_F(Kinds_Test, DroppedFileReachesTheCallbackOnlyWhenEverythingIsThere) {
    VX_App_View app;
    char path[] = "/tmp/some file.pdf";
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = path;
    g_dropped.clear();
    // True comes back even when nothing could be delivered, so the result does not tell whether
    // the callback ran.
    EXPECT_TRUE(app_handle_drop_event(&app, &e));  // no state, no callback
    app.vxui_state = state;
    EXPECT_TRUE(app_handle_drop_event(&app, &e));
    EXPECT_FALSE(app.scene_dirty);
    app.on_drop_file_callback = on_drop;
    // State and callback are both present by now, so the empty path is the only thing left that
    // can hold the callback back.
    char empty[] = "";
    e.drop.file = empty;
    EXPECT_TRUE(app_handle_drop_event(&app, &e));
    EXPECT_TRUE(g_dropped.empty());
    e.drop.file = path;
    EXPECT_TRUE(app_handle_drop_event(&app, &e));
    EXPECT_EQ(g_dropped, "/tmp/some file.pdf");
    EXPECT_TRUE(app.scene_dirty);
}

TEST_F(Kinds_Test, FuzzyFinderFocusShowsTheCursorAndKeepsTheState) {
    VXUI_HandleId h = add(K::FuzzyFinder, "ff");
    auto* f = record<VXUI_FuzzyFinder>(h);
    EXPECT_FALSE(fuzzy_finder_on_focus_gained(nullptr, nullptr, state));
    VXUI_Event e;
    e.type = VXUI_EventType::FocusGained;
    // Before its first rebuild a finder has no input state: not handled.
    EXPECT_FALSE(fuzzy_finder_on_focus_gained(&e, base(h), state));
    fuzzy_finder_widget::Widget_State input;
    // A hidden cursor and a partly run timer are set first so that the resets made on focus are
    // visible.
    input.show_cursor = false;
    input.blink_timer = 3;
    f->widget_state = &input;
    EXPECT_TRUE(fuzzy_finder_on_focus_gained(&e, base(h), state));
    EXPECT_EQ(f->state_ref, state);
    EXPECT_TRUE(input.show_cursor);
    EXPECT_EQ(input.blink_timer, 0);
    // The flag is tested with a mask because dirty_flags can hold other bits as well.
    EXPECT_TRUE(base(h)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    // The input state is a local that dies when the test body ends, before TearDown destroys the
    // UI state. The pointer is cleared so that the finder does not keep the address of a dead
    // object.
    f->widget_state = nullptr;
}
