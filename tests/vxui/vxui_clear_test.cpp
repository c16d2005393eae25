// Clearing a tree and loading another into the same state, and the dropdown
// bookkeeping that must not outlive the widgets it names.
#include <cstdlib>

#include "vxui_handlers.h"
#include "vxui_test_support.h"

namespace {

using K = VXUI_WidgetKind;

// Counted in a global because the callback is a plain function pointer; its argument is ignored.
int g_model_destroyed = 0;
void count_model_destroy(void*) { ++g_model_destroyed; }

// A heap model whose destroy callback only counts. The callback does not delete the object, so
// counting its calls shows whether the model was released, and that it happened once.
Grid_Interface* new_dropdown_model() {
    auto* model = new Grid_Interface{};
    model->destroy = count_model_destroy;
    return model;
}

int g_scene_dirty_calls = 0;
void count_scene_dirty(void*) { ++g_scene_dirty_calls; }

void on_click(std::string_view, void*) {}

class Vxui_Clear_Test : public Vxui_State_Test {
protected:
    void SetUp() override {
        // The base class creates the state that the tests work on. The counters are globals and
        // outlive a test, so they go back to zero each time.
        Vxui_State_Test::SetUp();
        g_model_destroyed = 0;
        g_scene_dirty_calls = 0;
    }

    // A document with widgets of several kinds, some owning arrays.
    void load_document() {
        // Nine widgets in all. The tests below find most of them by name, and some use plain
        // numbers below 9 as indices.
        VXUI_HandleId w = add(K::Window, "main");
        add(K::Button, "ok", w);
        VXUI_HandleId m = add(K::Menu, "menu", w);
        add(K::MenuItem, "open", m);
        VXUI_HandleId combo = add(K::ComboBox, "combo", w);
        // The pool keeps a separate array for each kind, so the only ComboBox is at index 0 there,
        // whatever its handle is. The same goes for the TextArea below.
        pool()->comboboxes[0].items = {"a", "b"};
        base(combo)->classes = {1, 2};
        // Items, classes, listeners and layout lines each own memory inside a record, which gives
        // the cleanup something to release.
        base(combo)->event_listeners.push_back({VXUI_EventType::Click, nullptr, nullptr, false, true});
        add(K::TextArea, "notes", w);
        pool()->textareas[0].layout_lines = {{0, 9, 10, 0, true}, {10, 19, 20, 0, true}, {20, 20, 20, 0, false}};
        add(K::Grid, "table", w);
        add(K::Spacer, "gap", w);
        add(K::Panel, "side", w);
        state->context_menus[1] = "menu";
    }
};

TEST_F(Vxui_Clear_Test, ClearDropsEveryWidgetAndIndicesStartAgainAtZero) {
    load_document();
    vxui_register_button_handler(state, "ok", on_click, nullptr);
    int64_t button_capacity = pool()->buttons.capacity();
    // Read before the clear, which empties the array it counts.
    uint32_t widgets = static_cast<uint32_t>(state->widgets.handles.size());

    vxui_clear_widgets(state);

    EXPECT_EQ(state->widgets.handles.size(), 0);
    EXPECT_EQ(pool()->buttons.size(), 0);
    EXPECT_EQ(pool()->panels.size(), 0);
    // The size drops to zero but the capacity stays, so loading the next document can reuse the
    // memory.
    EXPECT_EQ(pool()->buttons.capacity(), button_capacity);
    EXPECT_TRUE(state->menu_definitions.empty());
    EXPECT_TRUE(state->context_menus.empty());
    EXPECT_TRUE(state->layout_cache.dirty);
    // Each record was cleaned up once; the Spacer only under Panel.
    EXPECT_EQ(state->lifecycle_mgr.cleanup_count, widgets);
    // Handlers registered by name survive, for the next document's widgets.
    EXPECT_EQ(state->button_handlers.count("ok"), 1u);

    VXUI_HandleId again = add(K::Label, "again");
    EXPECT_EQ(again, 0);
    // Both the handle and the index within the kind's own array start again at zero.
    EXPECT_EQ(handle(again).concrete_object_index, 0);
    EXPECT_EQ(vxui_find_widget_by_name(state, "ok"), -1);
    EXPECT_EQ(vxui_find_widget_by_name(state, "again"), 0);
    // Handle 0 belonged to the old window, which had children. The new Label in its place must not
    // inherit them.
    EXPECT_EQ(handle(again).child_indices.size(), 0u);
}

TEST_F(Vxui_Clear_Test, ClearingAnEmptyStateChangesNothing) {
    vxui_clear_widgets(state);
    // A null state is accepted and ignored.
    vxui_clear_widgets(nullptr);
    EXPECT_EQ(state->widgets.handles.size(), 0);
    EXPECT_EQ(state->lifecycle_mgr.cleanup_count, 0u);
}

TEST_F(Vxui_Clear_Test, RecordsAlreadyDestroyedAreNotCleanedUpTwice) {
    add(K::Panel, "p");
    add(K::Spacer, "s");
    VXUI_HandleId gone = add(K::Button, "gone");
    // Marked by hand as already destroyed while it is still in the tree. Clearing must skip its
    // cleanup, so three widgets give a count of 2.
    base(gone)->lifecycle_state = Widget_Lifecycle_State::Destroyed;

    vxui_clear_widgets(state);
    // Panel and Spacer, each once; the Button was already gone.
    EXPECT_EQ(state->lifecycle_mgr.cleanup_count, 2u);
}

// A reload into the same state must not leave hover, focus or dropdown state
// pointing at handles of the old tree.
TEST_F(Vxui_Clear_Test, ClearResetsEveryWidgetIndexTheStateHolds) {
    load_document();
    VXUI_HandleId combo = vxui_find_widget_by_name(state, "combo");
    VXUI_HandleId grid = vxui_find_widget_by_name(state, "table");
    // Plain numbers are enough here: they only have to be valid in the old tree and differ from
    // -1.
    state->hovered_widget = 6;
    state->active_widget = 7;
    state->focus_manager.focused_widget = 1;
    state->focus_manager.focus_chain = {1, 4, 5};
    state->active_menu = 0;
    state->dropdown_combobox_index = combo;
    state->dropdown_grid_index = grid;
    // The state owns this model; the clear must release it and not just drop the pointer.
    state->dropdown_interface = new_dropdown_model();
    state->active_filter_grid = grid;
    state->widget_overlay_state.modal_stack.push_back({grid});

    vxui_clear_widgets(state);

    // -1 means no widget. An old index that survived could name an unrelated widget once the next
    // document is loaded.
    for (VXUI_UIIndex v : {state->hovered_widget, state->active_widget, state->focus_manager.focused_widget,
                           state->active_menu, state->dropdown_combobox_index, state->dropdown_grid_index,
                           state->active_filter_grid}) {
        EXPECT_EQ(v, -1);
    }
    EXPECT_TRUE(state->focus_manager.focus_chain.empty());
    EXPECT_TRUE(state->widget_overlay_state.modal_stack.empty());
    EXPECT_EQ(state->dropdown_interface, nullptr);
    EXPECT_EQ(g_model_destroyed, 1);

    // A smaller document: closing dropdowns and reading the filter grid must
    // find nothing rather than stop on a stale handle.
    add(K::Window, "small");
    // The new tree holds a single widget, so an index such as 6 from the old one would lie past
    // its end.
    vxui_close_active_dropdown(state);
    EXPECT_EQ(vxui_active_filter_grid(state).grid, nullptr);
    EXPECT_EQ(vxui_tree_get_widget_base(state, 6), nullptr);
}

// The list grid of a cell dropdown stays in the tree for reuse: closing frees
// its model and its modal entry but keeps the index.
TEST_F(Vxui_Clear_Test, ClosingTheCellDropdownKeepsItsGridIndex) {
    load_document();
    VXUI_HandleId grid = vxui_find_widget_by_name(state, "table");
    Grid_Interface* model = new_dropdown_model();
    // The grid and the state point to the same model. Closing must clear both pointers but release
    // the model once, which the count of 1 checks.
    pool()->grids[0].interface = model;
    state->dropdown_grid_index = grid;
    state->dropdown_interface = model;
    // The open dropdown is also on the modal stack; an entry left there would outlast the dropdown
    // it stands for.
    state->widget_overlay_state.modal_stack.push_back({grid});

    grid_cell_dropdown_close(state);

    // The grid widget itself is still in the tree, so its index remains valid for the next
    // opening.
    EXPECT_EQ(state->dropdown_grid_index, grid);
    EXPECT_EQ(state->dropdown_interface, nullptr);
    EXPECT_EQ(pool()->grids[0].interface, nullptr);
    EXPECT_TRUE(state->widget_overlay_state.modal_stack.empty());
    EXPECT_EQ(g_model_destroyed, 1);

    // Closing twice must be harmless: the pointers are null after the first call, so the count
    // stays at 1.
    grid_cell_dropdown_close(state);  // nothing left to free
    EXPECT_EQ(g_model_destroyed, 1);
}

TEST_F(Vxui_Clear_Test, ClosingTheActiveDropdownCollapsesTheComboBox) {
    load_document();
    VX_App_View app;
    // The current app is a global pointer to a local object here, so it is set back to null at the
    // end of the test.
    vx_app_set_current(&app);
    state->mark_scene_dirty = count_scene_dirty;
    VXUI_HandleId combo = vxui_find_widget_by_name(state, "combo");
    pool()->comboboxes[0].is_expanded = true;
    state->dropdown_combobox_index = combo;

    vxui_close_active_dropdown(state);

    EXPECT_FALSE(pool()->comboboxes[0].is_expanded);
    // The combo box is marked for new geometry because its expanded state changed.
    EXPECT_TRUE(base(combo)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    EXPECT_TRUE(app.scene_dirty);
    EXPECT_TRUE(app.render_requested);
    EXPECT_EQ(state->dropdown_combobox_index, -1);
    EXPECT_EQ(g_scene_dirty_calls, 1);

    // An index naming another kind is only forgotten.
    app = VX_App_View{};
    // A Button is no ComboBox, so nothing is collapsed and the app is not marked dirty. The index
    // is still reset and the scene callback still runs, which brings its count to 2.
    state->dropdown_combobox_index = vxui_find_widget_by_name(state, "ok");
    vxui_close_active_dropdown(state);
    EXPECT_EQ(state->dropdown_combobox_index, -1);
    EXPECT_FALSE(app.scene_dirty);
    EXPECT_EQ(g_scene_dirty_calls, 2);
    vx_app_set_current(nullptr);
}

TEST_F(Vxui_Clear_Test, ActiveFilterGridOnlyWhileItsDropdownIsOpen) {
    load_document();
    VXUI_HandleId grid = vxui_find_widget_by_name(state, "table");
    VXUI_Grid_Filter_State filter{};
    // The grid now points to a local variable. The pointer is taken out again on the last line,
    // because the fixture tears the state down after the local is gone.
    pool()->grids[0].filter_state = &filter;

    struct Case {
        const char* what;
        // 100 lies past the nine handles of the document and must be caught before it is used as
        // an index.
        VXUI_UIIndex index;
        bool open;
        bool found;
    };
    const Case cases[] = {
        {"open grid filter", grid, true, true},
        {"closed grid filter", grid, false, false},
        {"not a grid", vxui_find_widget_by_name(state, "ok"), true, false},
        {"past the handles", 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filter.dropdown.is_open = c.open;
        // Set anew for each case, because a lookup that finds nothing resets it.
        state->active_filter_grid = c.index;
        VXUI_Active_Filter f = vxui_active_filter_grid(state);
        if (c.found) {
            EXPECT_EQ(f.grid, &pool()->grids[0]);
            EXPECT_EQ(f.filter_state, &filter);
            EXPECT_EQ(state->active_filter_grid, grid);
        } else {
            EXPECT_EQ(f.grid, nullptr);
            // The lookup also repairs: an index whose dropdown is closed, that names another kind
            // or that is out of range is set to -1.
            EXPECT_EQ(state->active_filter_grid, -1);
        }
    }
    pool()->grids[0].filter_state = nullptr;
}

TEST(VxuiDestroy, ReleasesAFilledStateAndOneNeverFilled) {
    // A state without widgets must go through the same teardown without trouble.
    VXUI_State* empty = vxui_init();
    vxui_destroy(empty);

    VXUI_State* filled = vxui_init();
    // A parent of -1 makes this the root; the other two widgets hang below it.
    VXUI_HandleId w = vxui_tree_add_widget(filled, K::Window, "w", -1);
    vxui_tree_add_widget(filled, K::Markdown, "doc", w);
    vxui_tree_add_widget(filled, K::Treemap, "map", w);
    filled->widgets.pool.treemaps[0].model_name = "ram_processes";
    // A reference into the pool's array, taken after the last widget is added, so that no later
    // growth of the array can invalidate it.
    VXUI_Markdown& doc = filled->widgets.pool.markdowns[0];
    MD_Embedded_Image image;
    image.href = "img.png";
    doc.embedded_images.push_back(image);
    doc.source = "# A heading long enough to live outside the string's own buffer\n\n```c\nint x;\n```\n";
    doc.document = parse_document(doc.source);
    // The variable is tested before use, since building a std::string from a null pointer is
    // undefined.
    doc.highlight_ctx.queries_dir =
        std::getenv("VX_BUILD_DIR") ? std::string(std::getenv("VX_BUILD_DIR")) + "/" + HIGHLIGHT_QUERIES_SUBDIR : "";
    // Run once so that the highlighting context has been used before the state is destroyed.
    highlight_code(&doc.highlight_ctx, "int x;", "c");
    // Unlike new_dropdown_model, this sets no destroy callback, so the teardown has to cope with a
    // model that lacks one.
    filled->dropdown_interface = new Grid_Interface{};
    vxui_destroy(filled);  // the leak checker fails the test if anything stays
}

}  // namespace
