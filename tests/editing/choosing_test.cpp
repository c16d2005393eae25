// Combo box, menus and context menus, tab view and radio buttons, driven by
// synthetic events through the widget tree's routers and listeners.
#include "editing_fixture.h"
#include "vx_app_view.h"
#include "vxui_grid.h"

namespace {

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

// Places combo boxes, menus, tab views and radio buttons at fixed rectangles, sends them input and
// checks the widget records and the shared `state` afterwards. Input takes one of two paths:
// `click`, `press` and `release` go through the state-wide handlers, which must find the target
// themselves, while `mouse` hands the event straight to a named widget. The state-wide path
// depends on the hit-test tiles, so `click` rebuilds them before it moves the pointer and presses.
// The menu tests build on the same fixture and add a three-item menu, a panel to open it from and
// a log of activated rows.
class Choosing_Test : public Editing_Test {
protected:
    // Neither rebuilds the tiles nor moves the pointer first. A test that needs either before the
    // press must do it itself or use `click`.
    void press(float x, float y, uint8_t button = 1) { vxui_handle_mouse_down(state, button, 1, 0, x, y, x, y); }
    void release(float x, float y, uint8_t button = 1) { vxui_handle_mouse_up(state, button, 0, x, y, x, y); }
    // The hit-test tiles as a frame leaves them: every shown widget, a later
    // handle above an earlier one.
    void frame() {
        Tile_Registry& tiles = state->tile_registry;
        // Read before the destroy call, so the rebuilt registry has the same tile size whatever
        // destroying does to the struct.
        const float size = tiles.tile_size;
        tile_registry_destroy(&tiles);
        tile_registry_init(&tiles, size);
        for (int64_t i = 0; i < state->widgets.handles.size(); ++i) {
            VXUI_WidgetBase* b = base(static_cast<VXUI_HandleId>(i));
            // Hidden widgets and those with an empty rectangle get no tile, so a widget whose
            // rectangle was never set cannot take a click.
            if (kind_has_flag(*b, Widget_Flag::Hidden)) continue;
            const VXUI_Rect r = b->box_model.computed_rect;
            if (r.w <= 0 || r.h <= 0) continue;
            // The loop index serves twice: with the kind it forms the handle stored in the tile,
            // and with the render layer it forms the stacking order.
            tile_registry_register(&tiles, vxui_widget_handle_make(static_cast<VXUI_UIIndex>(i), state->widgets.handles[i].kind),
                                   vxui_z_order_make(b->render_layer, static_cast<uint32_t>(i)), r.x, r.y, r.w, r.h);
        }
    }
    // The tiles are built once, before the press, and not again before the release. A list that
    // the press opens is therefore registered by `frame` only on the next click.
    void click(float x, float y, uint8_t button = 1) {
        frame();
        vxui_handle_mouse_move(state, 0, x, y, x, y);
        press(x, y, button);
        release(x, y, button);
    }
    VXUI_ComboBox* cb(VXUI_HandleId h) { return record<VXUI_ComboBox>(h); }
    // The items are filled in after `widget` has registered the listeners, so the combo box has to
    // read them when it is pressed, not at registration.
    VXUI_HandleId combo(std::string_view name, std::vector<std::string> items, VXUI_Rect r) {
        VXUI_HandleId h = widget(K::ComboBox, name, r, root);
        cb(h)->items = std::move(items);
        return h;
    }
    void SetUp() override {
        Editing_Test::SetUp();
        root = add(K::Window, "main");
        // Set by hand because no layout pass runs here; with an empty rectangle `frame` would
        // leave the window out.
        base(root)->box_model.computed_rect = {0, 0, 800, 600};
    }
    VXUI_HandleId root = -1;
};

// ---- ComboBox ------------------------------------------------------------------

TEST_F(Choosing_Test, DropdownHeightFollowsTheItemCountUpToFiveRows) {
    struct Case {
        size_t items;
        float height;
    };
    // Rows are 30 high: 2 items give 2 * 30 = 60, while 7 items are cut to 5 rows, 5 * 30 = 150.
    for (Case c : {Case{7, 150}, Case{2, 60}}) {
        VXUI_HandleId h = combo("c", std::vector<std::string>(c.items, "x"), {10, 20, 200, 30});
        EXPECT_TRUE(mouse(h, ET::MouseDown, 15, 25));
        ASSERT_TRUE(cb(h)->is_expanded);
        const VXUI_Rect r = base(state->dropdown_grid_index)->box_model.computed_rect;
        // The list starts at the combo box's lower edge, 20 + 30 = 50, and takes over its width.
        EXPECT_EQ(r.y, 50);
        EXPECT_EQ(r.w, 200);
        EXPECT_EQ(r.h, c.height);
        // Closed at the end of each pass so that the next combo box, laid out at the same place,
        // starts with no list open.
        vxui_close_active_dropdown(state);
    }
}

TEST_F(Choosing_Test, TheDropdownColumnFitsTheLongestItemAndSpansANarrowerList) {
    const std::string long_item = "an option far wider than its combo box";
    const float long_width = grid_measure_text_width(long_item, VXUI_Font_Type::Body);
    // Guards the premise of the cases below: the text must be wider than the 100-unit combo box,
    // or a column merely as wide as the list would pass.
    ASSERT_GT(long_width, 120);
    struct Case {
        std::vector<std::string> items;
        float combo_width;
        bool fits_text;  // else the column is exactly the list's width
    };
    // Long and short lists alternate so that a column width left over from the previous opening
    // would show. After the long item the last case must come back to exactly 250.
    const Case cases[] = {
        {{"a", long_item}, 100, true},
        {{"a", "b"}, 300, false},
        // The same list grid, reopened for the short items at another width.
        {{"a", long_item}, 100, true},
        {{"ab", "c"}, 250, false},
    };
    for (const Case& c : cases) {
        VXUI_HandleId h = combo("c", c.items, {10, 20, c.combo_width, 30});
        ASSERT_TRUE(mouse(h, ET::MouseDown, 15, 25));
        VXUI_Grid* list = record<VXUI_Grid>(state->dropdown_grid_index);
        // Declares the grid with the list's own rectangle before the column widths are read, since
        // the test draws no frame.
        grid_declare(list, base(state->dropdown_grid_index)->box_model.computed_rect, nullptr);
        ASSERT_EQ(list->column_widths.size(), 1u);
        // A lower bound is enough here, because the column may add room around the text; a list of
        // short items must match the combo box width exactly.
        if (c.fits_text) EXPECT_GE(list->column_widths[0], long_width) << c.combo_width;
        else EXPECT_EQ(list->column_widths[0], c.combo_width);
        vxui_close_active_dropdown(state);
    }
}

TEST_F(Choosing_Test, ClickingARowPicksItAndAnOutsideClickResetsTheComboBox) {
    VXUI_HandleId h = combo("c", {"Red", "Green", "Blue"}, {10, 20, 200, 30});
    struct Pick {
        // Starts at -1, which is no row, so a callback that never ran cannot be mistaken for a
        // pick of the first item.
        int64_t index = -1;
        std::string text;
    } pick;
    cb(h)->on_change_userdata = &pick;
    cb(h)->on_change = [](int64_t i, std::string_view t, void* u) {
        static_cast<Pick*>(u)->index = i;
        // Copies the view into a string, so the later checks do not depend on how long the viewed
        // text lives.
        static_cast<Pick*>(u)->text = t;
    };
    vxui_handle_mouse_move(state, 0, 15, 25, 15, 25);
    EXPECT_EQ(state->hovered_widget, h);
    press(15, 25);
    EXPECT_TRUE(cb(h)->is_expanded);
    release(15, 25);
    // The release that ends the opening click must neither close the list nor choose a row.
    ASSERT_TRUE(cb(h)->is_expanded);
    // The list begins at y = 50 and its first row ends at 80, so y = 85 falls in the row with
    // index 1, "Green".
    click(50, 50 + 30 + 5);  // second row
    EXPECT_EQ(pick.index, 1);
    EXPECT_EQ(pick.text, "Green");
    EXPECT_EQ(cb(h)->selected_text, "Green");
    EXPECT_FALSE(cb(h)->is_expanded);
    EXPECT_EQ(state->dropdown_interface, nullptr);

    // Opened again, then a click elsewhere: the list closes, nothing is
    // chosen, and the combo box is closed too, so one click reopens it.
    click(15, 25);
    ASSERT_TRUE(cb(h)->is_expanded);
    // This point is outside both the combo box, which ends at x = 210 and y = 50, and the
    // three-row list, which ends at y = 140.
    click(600, 500);
    EXPECT_FALSE(cb(h)->is_expanded);
    EXPECT_EQ(pick.index, 1);
    click(15, 25);
    EXPECT_TRUE(cb(h)->is_expanded);
}

// The open list takes the keys: Up and Down move the highlighted row
// (without wrapping) and keep it inside the five rows shown, Enter picks it
// as a click would, Escape closes the list with the value unchanged.
TEST_F(Choosing_Test, TheOpenListsKeysMoveTheHighlightPickAndClose) {
    grid_register_widget_kinds();  // the list grid's own listeners, as in the programs
    VXUI_HandleId h = combo("c", {"a", "b", "c", "d", "e", "f", "g"}, {10, 20, 200, 30});
    int64_t picked = -1;
    cb(h)->on_change_userdata = &picked;
    cb(h)->on_change = [](int64_t i, std::string_view, void* u) { *static_cast<int64_t*>(u) = i; };
    // Gives the list a value to open on, so the highlight starts at row 0 and the first Up tests
    // the upper limit.
    cb(h)->selected_index = 0;
    click(15, 25);
    ASSERT_TRUE(cb(h)->is_expanded);
    VXUI_Grid* list = record<VXUI_Grid>(state->dropdown_grid_index);
    EXPECT_TRUE(list->is_dropdown_list);
    // Keys enter through the state rather than being sent to a widget, so it is the routing that
    // must bring them to the open list. The lambda hides the fixture's `key` method.
    auto key = [&](Key k) { vxui_handle_key_down(state, k.keycode, k.scancode, 0, false); };
    key(k_up);  // on the first row: stays
    EXPECT_EQ(list->hot.selected_row, 0);
    for (int i = 0; i < 5; ++i) key(k_down);
    EXPECT_EQ(list->hot.selected_row, 5);
    // Row 5 spans 150 to 180 and the list shows 150, so the smallest scroll that brings it fully
    // into view is 180 - 150 = 30.
    EXPECT_EQ(list->hot.scroll_offset_y, 30);  // row 5 is the lowest of five shown
    key(k_down);
    key(k_down);  // the last row: stays
    EXPECT_EQ(list->hot.selected_row, 6);
    // This is the furthest scroll: seven rows are 210 high, less the 150 shown.
    EXPECT_EQ(list->hot.scroll_offset_y, 60);
    for (int i = 0; i < 4; ++i) key(k_up);
    EXPECT_EQ(list->hot.selected_row, 2);
    // At offset 60 the list shows rows 2 to 6, so row 2 is the top one and needs no scrolling.
    EXPECT_EQ(list->hot.scroll_offset_y, 60);  // still in view
    key(k_up);
    // Row 1 starts at 30, above the current view, so the list scrolls back just far enough to put
    // it at the top.
    EXPECT_EQ(list->hot.scroll_offset_y, 30);
    // Moving the highlight reports nothing; the callback runs only once Enter picks the row.
    EXPECT_EQ(picked, -1);
    key(k_enter);
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(cb(h)->selected_text, "b");
    EXPECT_FALSE(cb(h)->is_expanded);
    EXPECT_EQ(state->dropdown_interface, nullptr);

    click(15, 25);
    ASSERT_TRUE(cb(h)->is_expanded);
    // `list` was fetched during the first opening and is read again here, so this also relies on
    // both openings using the same grid.
    EXPECT_EQ(list->hot.selected_row, 1);  // the list opens on the value
    // Moves the highlight off the current value first, so that Escape has a difference to discard.
    key(k_down);
    key(k_escape);
    EXPECT_FALSE(cb(h)->is_expanded);
    EXPECT_EQ(cb(h)->selected_text, "b");
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(state->dropdown_interface, nullptr);
}

TEST_F(Choosing_Test, OpeningASecondComboBoxClosesTheFirstAndEmptyOnesStayClosed) {
    VXUI_HandleId a = combo("a", {"x", "y"}, {10, 20, 200, 30});
    VXUI_HandleId b = combo("b", {"z"}, {300, 20, 200, 30});
    VXUI_HandleId none = combo("none", {}, {10, 300, 200, 30});
    mouse(a, ET::MouseDown, 15, 25);
    mouse(b, ET::MouseDown, 305, 25);
    EXPECT_FALSE(cb(a)->is_expanded);
    EXPECT_TRUE(cb(b)->is_expanded);
    EXPECT_EQ(state->dropdown_combobox_index, b);
    // Closes the second list before the empty combo box is tried, so the -1 below shows that
    // pressing an empty one records no open combo box.
    vxui_close_active_dropdown(state);
    // A combo box without items still reports the press as handled, although it opens nothing.
    EXPECT_TRUE(mouse(none, ET::MouseDown, 15, 305));
    EXPECT_FALSE(cb(none)->is_expanded);
    EXPECT_EQ(state->dropdown_combobox_index, -1);
}

// ---- Menus ---------------------------------------------------------------------

class Menu_Test : public Choosing_Test {
protected:
    void SetUp() override {
        // Must come first: the target panel below is placed under the `root` that this call
        // creates.
        Choosing_Test::SetUp();
        menu = add(K::Menu, "m");
        // Items are added in row order, which gives "Open" index 0, "Save" 1 and "Quit" 2 in the
        // activation log.
        for (const char* item : {"Open", "Save", "Quit"}) add(K::MenuItem, item, menu);
        target = widget(K::Panel, "target", {100, 100, 200, 200}, root);
        // Makes focus a witness: if a press reaches the panel, the focus moves to it, and the
        // tests check for that.
        kind_set_flag(*base(target), Widget_Flag::Accepts_Focus, true);
        vxui_register_context_menu(state, target, "m");
        // The lambda captures nothing, so the log travels as user data. Each activation is written
        // as index and name, for instance "1:Save".
        menu_set_handler(state, "m", [](int64_t i, std::string_view id, void* u) {
            static_cast<std::vector<std::string>*>(u)->push_back(std::to_string(i) + ":" + std::string(id));
        }, &activated);
    }
    VXUI_Menu* m() { return record<VXUI_Menu>(menu); }
    VXUI_HandleId menu = -1, target = -1;
    std::vector<std::string> activated;
};

TEST_F(Menu_Test, RightClickOpensAtThePointerAndItsOwnReleaseChoosesNothing) {
    vxui_handle_mouse_move(state, 0, 150, 150, 150, 150);
    press(150, 150, 3);
    ASSERT_TRUE(m()->is_visible);
    EXPECT_EQ(m()->anchor_x, 150);
    // The press that opens the menu is used up by it and does not focus the panel underneath.
    EXPECT_EQ(state->focus_manager.focused_widget, -1);
    release(150, 150, 3);  // lands in the top padding, which is row 0
    EXPECT_TRUE(activated.empty());
    EXPECT_TRUE(m()->is_visible);
    // A later release over a row activates it and closes the menu.
    vxui_handle_mouse_move(state, 0, 160, 150 + 4 + 24 + 5, 0, 0);
    EXPECT_EQ(m()->hovered_item, 1);
    press(160, 150 + 4 + 24 + 5);
    release(160, 150 + 4 + 24 + 5);
    EXPECT_EQ(activated, (std::vector<std::string>{"1:Save"}));
    EXPECT_FALSE(m()->is_visible);
    EXPECT_EQ(state->active_menu, -1);
}

TEST_F(Menu_Test, RowsUnderThePointer) {
    ASSERT_TRUE(vxui_show_context_menu(state, "m", 10, 10));
    struct Case {
        float y;
        int64_t row;
    };
    // The menu is three rows of 24 plus 4 of padding at top and bottom: 10 + 72 + 8 = 90.
    const float bottom = 10 + 3 * 24 + 8;
    // The paddings differ: y = 12 in the top one counts as row 0, but y = 88 in the bottom one is
    // no row. In between, 38 is the first position of row 1 and 85 falls in row 2, which ends at
    // 86.
    for (Case c : {Case{12, 0}, Case{10 + 4 + 24, 1}, Case{10 + 4 + 3 * 24 - 1, 2}, Case{bottom - 2, -1},
                   Case{bottom + 1, -1}}) {
        EXPECT_EQ(menu_row_at(state, m(), 20, c.y), c.row) << c.y;
    }
}

TEST_F(Menu_Test, KeysMoveTheHoverActivateAndClose) {
    // Turns "Save", the middle item, into a separator, so stepping through the menu has something
    // to skip.
    record<VXUI_MenuItem>(vxui_tree_get_handle_ptr(&state->widgets, menu)->child_indices[1])->is_separator = true;
    vxui_show_context_menu(state, "m", 10, 10);
    auto down = [&](Key k) { vxui_handle_key_down(state, k.keycode, k.scancode, 0, false); };
    down(k_up);  // from no hover: nothing
    EXPECT_EQ(m()->hovered_item, -1);
    down(k_down);
    EXPECT_EQ(m()->hovered_item, 0);
    down(k_down);  // skips the separator
    EXPECT_EQ(m()->hovered_item, 2);
    down(k_down);  // last selectable row: stays
    EXPECT_EQ(m()->hovered_item, 2);
    down(k_enter);
    // The reported index counts the separator, so "Quit" is still 2.
    EXPECT_EQ(activated, (std::vector<std::string>{"2:Quit"}));
    EXPECT_FALSE(m()->is_visible);

    vxui_show_context_menu(state, "m", 10, 10);
    down(k_enter);  // no hovered row: stays open
    EXPECT_TRUE(m()->is_visible);
    // Set directly, because the arrow keys never stop on a separator.
    m()->hovered_item = 1;  // the separator closes without running anything
    down(k_enter);
    EXPECT_FALSE(m()->is_visible);
    EXPECT_EQ(activated.size(), 1u);
    vxui_show_context_menu(state, "m", 10, 10);
    down(k_escape);
    EXPECT_FALSE(m()->is_visible);
}

TEST_F(Menu_Test, APressOutsideClosesWithoutReachingTheWidget) {
    vxui_show_context_menu(state, "m", 10, 10);
    // This point lies inside the target panel but outside the menu, so the focus check below shows
    // whether the press got through.
    press(200, 200);
    release(200, 200);
    EXPECT_FALSE(m()->is_visible);
    EXPECT_EQ(state->focus_manager.focused_widget, -1);
    // A name no menu carries: the right press reaches the widget normally.
    vxui_register_context_menu(state, target, "nothing");
    vxui_handle_mouse_move(state, 0, 150, 150, 150, 150);
    press(150, 150, 3);
    EXPECT_EQ(state->focus_manager.focused_widget, target);
}

TEST_F(Menu_Test, AHandlerThatOpensAnotherMenuKeepsIt) {
    VXUI_HandleId other = add(K::Menu, "other");
    add(K::MenuItem, "Only", other);
    // Replaces the handler from `SetUp` and passes the state as user data, so the callback can
    // open a menu while the first one is still being handled.
    menu_set_handler(state, "m", [](int64_t, std::string_view, void* u) {
        vxui_show_context_menu(static_cast<VXUI_State*>(u), "other", 300, 300);
    }, state);
    vxui_show_context_menu(state, "m", 10, 10);
    // Enter needs a hovered row, so Down selects the first one beforehand.
    vxui_handle_key_down(state, k_down.keycode, k_down.scancode, 0, false);
    vxui_handle_key_down(state, k_enter.keycode, k_enter.scancode, 0, false);
    EXPECT_FALSE(m()->is_visible);
    EXPECT_TRUE(record<VXUI_Menu>(other)->is_visible);
    // Closing "m" must not clear the menu its handler has just opened. `active_menu` holds a pool
    // index, not a handle, hence the conversion.
    EXPECT_EQ(state->active_menu, pool_index(other));
}

TEST_F(Menu_Test, AMenuNearTheWindowEdgeIsMovedInside) {
    VX_App_View app;
    app.swapchain_width = 400;
    app.swapchain_height = 300;
    vx_app_set_current(&app);
    // Opened 10 units from the right and bottom edges of a 400 by 300 window, too close for the
    // menu to fit, so its anchor must move until its far edges meet the window's.
    vxui_show_context_menu(state, "m", 390, 290);
    // `app` is local to this test, so it is taken out of use as the current view before it goes
    // out of scope.
    vx_app_set_current(nullptr);
    const VXUI_Menu_Size size = menu_measure(pool(), m());
    EXPECT_EQ(m()->anchor_x, 400 - size.width);
    EXPECT_EQ(m()->anchor_y, 300 - size.height);
}

// ---- TabView -------------------------------------------------------------------

TEST_F(Choosing_Test, PressingATabButtonShowsOnlyItsContent) {
    VXUI_HandleId view = add(K::TabView, "tabs", root);
    VXUI_HandleId bar = add(K::HBox, "TabBar", view);
    VXUI_HandleId b0 = add(K::Button, "A", bar), b1 = add(K::Button, "B", bar);
    VXUI_HandleId c0 = add(K::Bare, "TabContent", view), c1 = add(K::Bare, "TabContent", view);
    // Each button carries the number of its tab, which is how a press is matched to the content to
    // show.
    base(b0)->box_model.tab_index = 0;
    base(b1)->box_model.tab_index = 1;
    VXUI_TabView* tv = record<VXUI_TabView>(view);
    tv->tab_button_indices = {b0, b1};
    tv->tab_content_ranges = {{c0, 0}, {c1, 0}};
    // Starts with only the first content shown, so the press on the second button has to change
    // both flags.
    kind_set_flag(*base(c1), Widget_Flag::Hidden, true);
    struct Changes {
        std::vector<int64_t> tabs;
    } changes;
    tv->tab_callback_userdata = &changes;
    tv->on_tab_change = [](int64_t t, void* u) { static_cast<Changes*>(u)->tabs.push_back(t); };
    // Called only after the buttons and contents are linked to the view. The buttons were added
    // without `listen`, so their presses depend on what the view registers.
    listen(view);
    EXPECT_TRUE(mouse(b1, ET::MouseDown, 0, 0));
    EXPECT_TRUE(kind_has_flag(*base(c0), Widget_Flag::Hidden));
    EXPECT_FALSE(kind_has_flag(*base(c1), Widget_Flag::Hidden));
    EXPECT_EQ(tv->active_tab_index, 1);
    EXPECT_TRUE(mouse(b1, ET::MouseDown, 0, 0));  // again: same state, reported again
    EXPECT_EQ(changes.tabs, (std::vector<int64_t>{1, 1}));
    // The active tab is marked: an accent bar along the foot of the second
    // 200-unit button, above the separator line.
    draw(view, 600, 300);
    const auto bars = of_kind(VXUI_Shape_Kind::Filled_Rect);
    ASSERT_EQ(bars.size(), 1u) << shapes_text(shapes());
    EXPECT_EQ(bars[0].rect.x, 200);
    EXPECT_EQ(bars[0].rect.w, 200);
    EXPECT_EQ(bars[0].rect.y + bars[0].rect.h, 40);
    EXPECT_EQ(bars[0].color.red, theme->palette.accent.red);
    EXPECT_EQ(bars[0].color.blue, theme->palette.accent.blue);

    // A button moved out of the tab bar is not the tab view's any more.
    VXUI_HandleId stray = widget(K::Button, "stray", {0, 0, 10, 10}, root);
    vxui_add_event_listener(base(stray), {ET::MouseDown, tabview_on_tab_button_down, state, false, true});
    // Called directly with a null event, so the function has to turn the button down without
    // reading the event.
    EXPECT_FALSE(tabview_on_tab_button_down(nullptr, base(stray), state));
}

// ---- RadioButton ---------------------------------------------------------------

TEST_F(Choosing_Test, RadioGroupsAreFormedByNameAcrossTheTree) {
    VXUI_HandleId box = add(K::VBox, "box", root);
    VXUI_HandleId r1 = widget(K::RadioButton, "r1", {0, 0, 10, 10}, root);
    VXUI_HandleId r2 = widget(K::RadioButton, "r2", {0, 0, 10, 10}, root);
    // Sits in a different container from `r1` and `r2` but gets the same group name, so exclusion
    // by parent alone would fail the test.
    VXUI_HandleId r3 = widget(K::RadioButton, "r3", {0, 0, 10, 10}, box);  // another container
    VXUI_HandleId lone1 = widget(K::RadioButton, "lone1", {0, 0, 10, 10}, root);
    VXUI_HandleId lone2 = widget(K::RadioButton, "lone2", {0, 0, 10, 10}, root);
    for (VXUI_HandleId r : {r1, r2, r3}) record<VXUI_RadioButton>(r)->group_name = "g";
    record<VXUI_RadioButton>(r2)->is_selected = true;
    std::vector<std::string> reported;
    auto note = [](std::string_view name, bool selected, void* u) {
        static_cast<std::vector<std::string>*>(u)->push_back(std::string(name) + (selected ? "+" : "-"));
    };
    for (VXUI_HandleId r : {r1, r2}) {
        record<VXUI_RadioButton>(r)->on_change = note;
        record<VXUI_RadioButton>(r)->on_change_userdata = &reported;
    }
    // r3 reports through the handler registered under its name.
    state->radiobutton_handlers["r3"] = note;
    // Handler and user data live in two maps under the same widget name, so both entries are
    // needed. `r3` is given no callback of its own.
    state->radiobutton_handler_userdata["r3"] = &reported;

    EXPECT_TRUE(mouse(r3, ET::MouseDown, 0, 0));
    EXPECT_FALSE(record<VXUI_RadioButton>(r1)->is_selected);
    EXPECT_FALSE(record<VXUI_RadioButton>(r2)->is_selected);
    EXPECT_TRUE(record<VXUI_RadioButton>(r3)->is_selected);
    // Only the newly selected button reports. `r2` loses its selection silently, although it has a
    // callback that would have written "r2-".
    EXPECT_EQ(reported, (std::vector<std::string>{"r3+"}));
    EXPECT_TRUE(mouse(r3, ET::MouseDown, 0, 0));  // already selected: nothing
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_TRUE(mouse(r3, ET::MouseUp, 0, 0));    // the release is swallowed

    record<VXUI_RadioButton>(lone1)->is_selected = true;
    // Neither of these buttons was given a group name, so selecting one leaves the other selected:
    // lacking a name does not put them in a common group.
    mouse(lone2, ET::MouseDown, 0, 0);
    EXPECT_TRUE(record<VXUI_RadioButton>(lone1)->is_selected);
    EXPECT_TRUE(record<VXUI_RadioButton>(lone2)->is_selected);

    kind_set_flag(*base(r1), Widget_Flag::Disabled, true);
    // A disabled button leaves the press unhandled, unlike the selected one above, which takes it
    // and changes nothing.
    EXPECT_FALSE(mouse(r1, ET::MouseDown, 0, 0));
    EXPECT_FALSE(record<VXUI_RadioButton>(r1)->is_selected);
}

}  // namespace
