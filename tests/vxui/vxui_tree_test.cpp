// Building a tree through the widget creators: the records each kind starts
// with, how handles link, lookup by name and the tree dump.
#include "vxui_test_support.h"
#include "vxui_theme.h"
#include "vxui_widget_registry.h"

#include <string>

namespace {

using K = VXUI_WidgetKind;

constexpr VXUI_Color clear_c{0, 0, 0, 0};
constexpr VXUI_Color black{0, 0, 0, 255};
constexpr VXUI_Color white{255, 255, 255, 255};
constexpr VXUI_Color sand{235, 219, 178, 255};

// Colours are compared as text so that a failed check prints all four channels, for example
// "(235,219,178,255)" for sand.
std::string show(VXUI_Color c) {
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha) + ")";
}

TEST(WidgetRegistry, EveryKindIsRegisteredAtStartUpUnderItsOwnName) {
    // Walking the enumeration by number means a newly added kind is checked without editing this
    // test, and fails here until it has a complete row.
    for (int k = 0; k < VXUI_WIDGET_KIND_COUNT; ++k) {
        auto kind = static_cast<K>(k);
        const Widget_Type_Info* t = widget_type_info(kind);
        SCOPED_TRACE(vxui_widget_kind_name(kind));
        EXPECT_GT(t->element_size, 0);
        EXPECT_NE(t->get_size_policy, nullptr);
        EXPECT_NE(t->get_intrinsic_size, nullptr);
        EXPECT_EQ(t->type_name, vxui_widget_kind_name(kind));
        EXPECT_EQ(widget_protocol_entry(kind)->registered, 1);
    }
    EXPECT_EQ(vxui_widget_type_name(K::Grid), "Grid");
    // The table has to state the grid's 64-byte alignment because generic code sees a record only
    // as a size and an alignment. KindFieldsStartWithTheirDefaults checks the address of a real
    // grid.
    EXPECT_EQ(widget_type_info(K::Grid)->element_align, 64);
    // A Spacer is a Panel record in the panels array.
    EXPECT_EQ(widget_type_info(K::Spacer)->pool_offset, widget_type_info(K::Panel)->pool_offset);
    // Equal offset and equal size together let both kinds step through one array, so a Panel and a
    // Spacer draw their indices from the same sequence and never share one.
    EXPECT_EQ(widget_type_info(K::Spacer)->element_size, widget_type_info(K::Panel)->element_size);

    VXUI_Size_Policies button = widget_type_info(K::Button)->get_size_policy();
    EXPECT_EQ(button.horizontal, VXUI_Size_Policy::Minimum);
    EXPECT_EQ(button.vertical, VXUI_Size_Policy::Fixed);
    VXUI_Size_Policies menu = widget_type_info(K::Menu)->get_size_policy();
    EXPECT_EQ(menu.horizontal, VXUI_Size_Policy::Fixed);
    EXPECT_EQ(menu.vertical, VXUI_Size_Policy::Fixed);
}

TEST(WidgetRegistry, UnregisteredGeometryAndMissingSetterAnswerWithTheEmptySlotRule) {
    VXUI_WidgetPool pool;
    vxui_pool_push_treemap(&pool, "t");
    // The rectangle passed in is 3 wide and 4 high, yet the snapshot's width is 0. The fallback is
    // an empty snapshot, not an echo of the requested bounds.
    Geometry_Snapshot s = widget_protocol_declare(&pool, K::Treemap, 0, nullptr, nullptr, {1, 2, 3, 4});
    EXPECT_EQ(s.decl.fill_verts, 0u);
    EXPECT_EQ(s.bounds.w, 0.0f);
    VXUI_PropertyValue v{};
    v.variant = VXUI_Property_Variant::String;
    // A kind without a setter reports false, so the caller can tell that the property was not
    // applied.
    EXPECT_FALSE(vxui_dispatch_set_property(&pool, K::Treemap, 0, "text", &v));
}

// Colours every kind starts with, and that each push lands in its own array.
TEST_F(Vxui_State_Test, EveryKindStartsWithItsColoursAndCommonReset) {
    struct Row {
        K kind;
        VXUI_Color bg, fg;
    };
    const Row rows[] = {
        {K::Button, {192, 192, 192, 255}, black}, {K::Label, clear_c, black},
        {K::Window, clear_c, black},             {K::Bare, clear_c, black},
        {K::HBox, clear_c, black},               {K::VBox, clear_c, black},
        {K::ScrollView, clear_c, black},         {K::Panel, {240, 240, 240, 255}, black},
        {K::Card, white, black},                 {K::Spacer, clear_c, clear_c},
        {K::ComboBox, sand, black},              {K::Checkbox, clear_c, black},
        {K::RadioButton, clear_c, black},        {K::ToggleSwitch, clear_c, black},
        {K::ProgressBar, clear_c, black},        {K::TextInput, sand, black},
        {K::TextArea, sand, black},              {K::Slider, clear_c, black},
        {K::Grid, white, black},                 {K::Image, clear_c, black},
        {K::Treemap, clear_c, black},            {K::JaggedTreeView, clear_c, black},
        {K::FlameGraph, clear_c, black},         {K::Menu, white, black},
        {K::MenuItem, clear_c, black},           {K::Diff, clear_c, black},
        {K::DiffSplit, clear_c, black},          {K::Markdown, white, black},
        {K::GraphView, {30, 30, 35, 255}, {230, 230, 230, 255}},
    };
    // Each widget is added as a root under its own kind name, so a failure names the kind. Kinds
    // absent from the table, such as TabView, are not covered by this loop.
    for (const Row& row : rows) {
        const char* name = vxui_widget_kind_name(row.kind);
        SCOPED_TRACE(name);
        VXUI_HandleId h = add(row.kind, name);
        // The assertions end the test at a failed creation, before the null base record would be
        // dereferenced below.
        ASSERT_GE(h, 0);
        VXUI_WidgetBase* b = base(h);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kind, row.kind);
        EXPECT_EQ(b->name, name);
        EXPECT_EQ(b->handle_id, h);
        EXPECT_EQ(show(b->bg_color), show(row.bg));
        EXPECT_EQ(show(b->fg_color), show(row.fg));
        // These indices start at -1 because 0 is a usable index, and a record left at zero would
        // appear to own the first allocation.
        EXPECT_EQ(b->geometry_alloc_index, -1);
        EXPECT_EQ(b->text_alloc_index, -1);
        EXPECT_EQ(b->pending_geom_request, -1);
        EXPECT_EQ(b->lifecycle_state, Widget_Lifecycle_State::Uninitialized);
    }
    // One record per row in its own array; Panel and Spacer share panels.
    EXPECT_EQ(pool()->panels.size(), 2);
    EXPECT_EQ(pool()->buttons.size(), 1);
    EXPECT_EQ(pool()->graph_views.size(), 1);
}

TEST_F(Vxui_State_Test, KindFieldsStartWithTheirDefaults) {
    VXUI_HandleId button = add(K::Button, "ok");
    VXUI_HandleId spacer = add(K::Spacer, "gap");
    VXUI_HandleId combo = add(K::ComboBox, "pick");
    VXUI_HandleId slider = add(K::Slider, "volume");
    VXUI_HandleId image = add(K::Image, "logo");
    VXUI_HandleId menu = add(K::Menu, "file");
    VXUI_HandleId item = add(K::MenuItem, "open", menu);
    VXUI_HandleId grid = add(K::Grid, "table");
    VXUI_HandleId flame = add(K::FlameGraph, "flame");
    VXUI_HandleId tabs = add(K::TabView, "tabs");

    // Records are reached through concrete_object_index because handles count all widgets while
    // pool indices count within one array. The slider below has handle 3 but is record 0 of
    // sliders.
    EXPECT_EQ(pool()->buttons[handle(button).concrete_object_index].text, "ok");

    const VXUI_Panel& sp = pool()->panels[handle(spacer).concrete_object_index];
    // The record type is VXUI_Panel for both kinds, so the kind field is what tells a Spacer from
    // a Panel.
    EXPECT_EQ(sp.parent.kind, K::Spacer);
    EXPECT_EQ(sp.parent.box_model.flex_grow, 1.0f);

    const VXUI_ComboBox& cb = pool()->comboboxes[handle(combo).concrete_object_index];
    EXPECT_EQ(cb.selected_text, "Select...");
    // No option is chosen yet, and index 0 would mean the first one. The prompt in selected_text
    // is therefore not backed by an entry.
    EXPECT_EQ(cb.selected_index, -1);

    const VXUI_Slider& sl = pool()->sliders[handle(slider).concrete_object_index];
    EXPECT_EQ(sl.maximum, 100.0f);
    EXPECT_EQ(sl.minimum, 0.0f);
    EXPECT_EQ(sl.value, 0.0f);

    const VXUI_Image& im = *vxui_pool_get_image_ptr(pool(), handle(image).concrete_object_index);
    EXPECT_EQ(im.aspect_ratio, 1.0f);
    EXPECT_EQ(show(im.tint_color), show(white));
    EXPECT_EQ(im.opacity, 1.0f);

    const VXUI_Menu& mn = pool()->menus[handle(menu).concrete_object_index];
    EXPECT_EQ(mn.item_height, 24.0f);
    EXPECT_EQ(mn.hovered_item, -1);
    const VXUI_MenuItem& mi = pool()->menuitems[handle(item).concrete_object_index];
    EXPECT_EQ(mi.text, "open");
    // The one name given at creation fills both the shown text and the id, so changing the text
    // later need not change the id.
    EXPECT_EQ(mi.id, "open");

    // The grid's row height and column width follow the current theme.
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    // This must hold before the reciprocal is checked, since the expected value divides by the row
    // height.
    ASSERT_GT(m.grid_row_height, 0.0f);
    const VXUI_Grid& g = *vxui_pool_get_grid_ptr(pool(), handle(grid).concrete_object_index);
    // The address itself is tested because the alignment stated in the kind table has no effect
    // unless the pool's storage honours it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&g) % 64, 0u);
    EXPECT_EQ(g.hot.default_row_height, m.grid_row_height);
    // The reciprocal is stored next to the height it derives from, so code that changes
    // default_row_height has to update both. A height of 25 goes with 0.04.
    EXPECT_FLOAT_EQ(g.hot.row_height_reciprocal, 1.0f / m.grid_row_height);
    EXPECT_EQ(g.hot.default_column_width, m.grid_default_column_width);
    EXPECT_EQ(g.hot.header_height, -1.0f);
    EXPECT_EQ(g.hot.selected_row, -1);
    EXPECT_TRUE(g.hot.show_grid_lines);
    EXPECT_EQ(g.resize_column, -1);
    EXPECT_EQ(show(g.grid_line_color), "(128,128,128,255)");

    const VXUI_FlameGraph& fg = pool()->flamegraphs[handle(flame).concrete_object_index];
    EXPECT_EQ(fg.view_width, 1.0f);
    EXPECT_EQ(fg.row_height, 20.0f);
    EXPECT_EQ(fg.hovered_node, FLAME_NODE_NONE);

    const VXUI_TabView& tv = pool()->tabviews[handle(tabs).concrete_object_index];
    // Creation through the tree sets -1 for no active tab. A record from the generic append starts
    // at 0 instead, as a later test shows.
    EXPECT_EQ(tv.active_tab_index, -1);
    EXPECT_EQ(tv.drag_source_index, -1);
}

TEST_F(Vxui_State_Test, HandlesLinkInCreationOrderAndDifferFromPoolIndices) {
    // Handles are given out in creation order across all kinds: window 0, row 1, first 2, label 3,
    // second 4, menu 5, and the two items 6 and 7.
    VXUI_HandleId window = add(K::Window, "main");
    VXUI_HandleId row = add(K::HBox, "row", window);
    VXUI_HandleId first = add(K::Button, "a", row);
    VXUI_HandleId label = add(K::Label, "caption", window);
    VXUI_HandleId second = add(K::Button, "b", row);
    VXUI_HandleId menu = add(K::Menu, "m", window);
    add(K::MenuItem, "x", menu);
    add(K::MenuItem, "y", menu);

    EXPECT_EQ(handle(window).parent_index, -1);
    // A parent lists its direct children only, in the order they were added. The window holds 1, 3
    // and 5, while the buttons 2 and 4 appear under the row.
    EXPECT_EQ(handle(window).child_indices, (std::vector<VXUI_HandleId>{row, label, menu}));
    EXPECT_EQ(handle(row).child_indices, (std::vector<VXUI_HandleId>{first, second}));
    EXPECT_EQ(handle(second).parent_index, row);
    // The first Button and the first Label are each index 0 of their arrays,
    // though their handles are 2 and 3.
    EXPECT_EQ(handle(first).concrete_object_index, 0);
    EXPECT_EQ(handle(label).concrete_object_index, 0);
    EXPECT_EQ(handle(second).concrete_object_index, 1);
    // MenuItems declared in a Menu become its items, by pool index.
    EXPECT_EQ(pool()->menus[0].items, (std::vector<VXUI_UIIndex>{0, 1}));
}

// The generic append used for structural children: a zeroed record whose kind
// and name the caller fills, reachable through the kind table.
TEST_F(Vxui_State_Test, GenericAppendGivesAZeroedRecordAtTheNextIndex) {
    // This tab view takes record 0 of its array, so the generic append below has to return 1 for
    // TabView but 0 for HBox, whose array is still empty.
    add(K::TabView, "tabs");
    VXUI_UIIndex bar = widget_pool_append(pool(), K::HBox);
    VXUI_UIIndex second = widget_pool_append(pool(), K::TabView);
    EXPECT_EQ(bar, 0);
    EXPECT_EQ(second, 1);
    // The base pointer is fetched after both appends, so growth of the array cannot leave it
    // stale. Comparing it with the typed record checks the address the kind table computes.
    VXUI_WidgetBase* b = vxui_dispatch_pool_get(pool(), K::TabView, second);
    EXPECT_EQ(b, &pool()->tabviews[1].parent);
    EXPECT_TRUE(b->name.empty());
    EXPECT_EQ(show(b->fg_color), show(clear_c));
    // This field is an exception to the zeroed record: the append sets it to -1 so that the record
    // does not seem to own allocation 0.
    EXPECT_EQ(b->geometry_alloc_index, -1);
    // Zero here names the first tab, although the record has none. A caller that wants no active
    // tab has to write -1 itself.
    EXPECT_EQ(pool()->tabviews[1].active_tab_index, 0);
}

TEST_F(Vxui_State_Test, FindByNameTakesTheLowestHandleAndMatchesExactly) {
    EXPECT_EQ(vxui_find_widget_by_name(state, "anything"), -1);
    add(K::Window, "main");
    // The parent 0 is the handle of the window just added, which makes the button 1, the label 2
    // and the spacer 3.
    VXUI_HandleId first = add(K::Button, "save", 0);
    add(K::Label, "save", 0);
    VXUI_HandleId unnamed = add(K::Spacer, "", 0);

    EXPECT_EQ(vxui_find_widget_by_name(state, "save"), first);
    EXPECT_EQ(vxui_find_widget_by_name(state, "Save"), -1);
    EXPECT_EQ(vxui_find_widget_by_name(state, "sav"), -1);
    // An empty name is searched for like any other and finds the spacer at handle 3. Callers
    // cannot rely on it to mean "not found".
    EXPECT_EQ(vxui_find_widget_by_name(state, ""), unnamed);
    EXPECT_EQ(vxui_find_widget_by_name(nullptr, "save"), -1);

    EXPECT_EQ(vxui_tree_get_widget_base(state, -1), nullptr);
    // Four widgets use handles 0 to 3, so 4 is the first one past the end. This lookup answers
    // with null where vxui_tree_get_handle_ptr stops the program.
    EXPECT_EQ(vxui_tree_get_widget_base(state, 4), nullptr);
}

TEST_F(Vxui_State_Test, MenuDefinitionsKeepTheLaterMenuOfAName) {
    add(K::Menu, "file");
    add(K::Menu, "edit");
    add(K::Menu, "file");
    ASSERT_EQ(state->menu_definitions.size(), 2u);
    // The third menu overwrites the value under "file", so the map keeps two keys for three menus.
    // Only menus were added, so handles and pool indices are the same numbers here.
    EXPECT_EQ(state->menu_definitions.at("file"), 2);
    EXPECT_EQ(state->menu_definitions.at("edit"), 1);
}

TEST_F(Vxui_State_Test, DebugDumpPrintsTheSubtreeIndentedByDepth) {
    VXUI_HandleId window = add(K::Window, "main");
    VXUI_HandleId box = add(K::VBox, "", window);
    VXUI_HandleId label = add(K::Label, "title", box);
    add(K::Button, "ok", window);
    // No layout runs in this test, so the rectangle is written by hand. The fractions show that
    // the dump rounds: 10.4 prints as 10 and 20.6 as 21, where truncation would print 20.
    base(label)->box_model.computed_rect = {10.4f, 20.6f, 100, 24};

    testing::internal::CaptureStdout();
    // The last argument is the starting depth, and each level adds two spaces. A widget's whole
    // subtree is printed before its next sibling, so the label comes before the button.
    vxui_debug_print_tree(&state->widgets, window, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "[0] Window 'main' @ (0,0) 0x0\n"
              "  [1] VBox '(unnamed)' @ (0,0) 0x0\n"
              "    [2] Label 'title' @ (10,21) 100x24\n"
              "  [3] Button 'ok' @ (0,0) 0x0\n");
}

TEST_F(Vxui_State_Test, FreshStateHoldsNoWidgetAndEverySentinel) {
    EXPECT_EQ(state->widgets.handles.size(), 0);
    // Zero is the handle of the first widget, so a state left zeroed would treat that widget as
    // hovered, active and focused as soon as it was created.
    for (VXUI_UIIndex v : {state->hovered_widget, state->active_widget, state->active_menu,
                           state->dropdown_grid_index, state->dropdown_combobox_index, state->active_filter_grid,
                           state->focus_manager.focused_widget}) {
        EXPECT_EQ(v, -1);
    }
    EXPECT_TRUE(state->layout_cache.dirty);
    EXPECT_EQ(state->tile_registry.tile_size, 512.0f);
    EXPECT_EQ(state->time_source.tick_rate_hz, 60.0f);
    EXPECT_TRUE(state->geometry_store_active);
    EXPECT_TRUE(state->any_dirty);
    EXPECT_TRUE(state->introspection.show_state_info);
    EXPECT_FALSE(state->introspection.enabled);
    // The lifecycle manager points into the state that contains it. Copying a state by value would
    // leave the copy's manager pointing at the original's pool.
    EXPECT_EQ(state->lifecycle_mgr.pool, &state->widgets.pool);
}

}  // namespace
