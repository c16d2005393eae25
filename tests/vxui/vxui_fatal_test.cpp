// A broken tree or kind table stops the program with a message that names
// the kind; these run in a child process each.
#include "vxui_test_support.h"
#include "vxui_widget_registry_internal.h"

#include <unistd.h>

#include <functional>
#include <string>

namespace {

using K = VXUI_WidgetKind;

// The typed getters print their FATAL ERROR line on standard output; the
// death test reads standard error, so send the former there too.
void stdout_to_stderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(VxuiFatal, TypedGettersPastTheEndNameTheKind) {
    VXUI_WidgetPool pool;
    for (int i = 0; i < 3; ++i) {
        vxui_pool_push_button(&pool, "b");
        vxui_pool_push_label(&pool, "l");
        vxui_pool_push_checkbox(&pool, "c");
        vxui_pool_push_radiobutton(&pool, "r");
        vxui_pool_push_toggleswitch(&pool, "t");
        vxui_pool_push_combobox(&pool, "cb");
        vxui_pool_push_progressbar(&pool, "p");
        vxui_pool_push_textinput(&pool, "ti");
        vxui_pool_push_textarea(&pool, "ta");
        vxui_pool_push_jaggedtreeview(&pool, "j");
        vxui_pool_push_grid(&pool, "g");
        vxui_pool_push_image(&pool, "i");
    }
    struct Row {
        const char* kind;
        bool prints_line;
        std::function<void()> get;
    };
    const Row rows[] = {
        {"Button", true, [&] { vxui_pool_get_button_ptr(&pool, 3); }},
        {"Checkbox", true, [&] { vxui_pool_get_checkbox_ptr(&pool, 3); }},
        {"RadioButton", true, [&] { vxui_pool_get_radiobutton_ptr(&pool, 3); }},
        {"ToggleSwitch", true, [&] { vxui_pool_get_toggleswitch_ptr(&pool, 3); }},
        {"ComboBox", true, [&] { vxui_pool_get_combobox_ptr(&pool, 3); }},
        {"ProgressBar", true, [&] { vxui_pool_get_progressbar_ptr(&pool, 3); }},
        {"TextInput", true, [&] { vxui_pool_get_textinput_ptr(&pool, 3); }},
        {"TextArea", true, [&] { vxui_pool_get_textarea_ptr(&pool, 3); }},
        {"JaggedTreeView", true, [&] { vxui_pool_get_jaggedtreeview_ptr(&pool, 3); }},
        {"Label", false, [&] { vxui_pool_get_label_ptr(&pool, 3); }},
        {"Grid", false, [&] { vxui_pool_get_grid_ptr(&pool, 3); }},
        {"Image", false, [&] { vxui_pool_get_image_ptr(&pool, 3); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        std::string expected = "^";
        if (row.prints_line) expected += "FATAL ERROR: " + std::string(row.kind) + " index 3 out of bounds \\(len=3\\)\n";
        expected += "PANIC: " + std::string(row.kind) + " index out of bounds\n$";
        EXPECT_DEATH(
            {
                stdout_to_stderr();
                row.get();
            },
            expected);
    }
    // The last valid index is fine, a negative one is the bounds error, and
    // the Treemap getter answers past the end with nothing.
    EXPECT_EQ(vxui_pool_get_button_ptr(&pool, 2), &pool.buttons[2]);
    EXPECT_DEATH(vxui_pool_get_button_ptr(&pool, -1), "^PANIC: index -1 is out of range 0\\.\\.<3\n$");
    vxui_pool_push_treemap(&pool, "tm");
    EXPECT_EQ(vxui_pool_get_treemap_ptr(&pool, 1), nullptr);
    EXPECT_EQ(vxui_pool_get_treemap_ptr(&pool, 0), &pool.treemaps[0]);
}

TEST_F(Vxui_State_Test, HandleAndPoolIndicesOutsideTheTreeStop) {
    add(K::Window, "w");
    add(K::Button, "b", 0);
    EXPECT_DEATH(vxui_tree_get_handle_ptr(&state->widgets, 2), "^PANIC: Handle index out of bounds\n$");
    EXPECT_DEATH(vxui_tree_get_handle_ptr(&state->widgets, -1), "^PANIC: Handle index out of bounds\n$");
    EXPECT_DEATH(vxui_debug_print_tree(&state->widgets, 5, 0), "^PANIC: Handle index out of bounds\n$");
    EXPECT_DEATH(vxui_dispatch_pool_get(pool(), K::Button, 1),
                 "^PANIC: Button pool index 1 out of bounds \\(len=1\\)\n$");
    EXPECT_DEATH(vxui_dispatch_pool_get(pool(), K::Spacer, -1),
                 "^PANIC: Spacer pool index -1 out of bounds \\(len=0\\)\n$");
    EXPECT_DEATH(vxui_dispatch_pool_get(pool(), static_cast<K>(34), 0), "index 34 is out of range 0\\.\\.<34");
    EXPECT_DEATH(vxui_widget_type_name(static_cast<K>(34)), "index 34 is out of range 0\\.\\.<34");
    // A dropdown index naming no handle stops the dropdown close.
    state->dropdown_combobox_index = 9;
    EXPECT_DEATH(vxui_close_active_dropdown(state), "^PANIC: Handle index out of bounds\n$");
    state->dropdown_combobox_index = -1;
    // Linking under a parent that does not exist is the bounds error.
    EXPECT_DEATH(add(K::Label, "orphan", 7), "index 7 is out of range 0\\.\\.<3");
}

// Start-up refuses a kind table with a row missing a mandatory entry, naming
// the first such kind in enumeration order and the first missing entry.
TEST(WidgetRegistryStartUp, MissingMandatoryEntriesStopStartUp) {
    struct Case {
        const char* what;
        std::function<void(Widget_Type_Entry*)> damage;
        const char* message;
    };
    auto row_of = [](Widget_Type_Entry* rows, K kind) -> Widget_Type_Info& {
        for (int i = 0; i < VXUI_BUILTIN_WIDGET_ROWS; ++i)
            if (rows[i].kind == kind) return rows[i].info;
        abort();
    };
    const Case cases[] = {
        {"element size", [&](Widget_Type_Entry* r) { row_of(r, K::Label).element_size = 0; },
         "^PANIC: Widget type Label not registered! Missing element_size\\.\n$"},
        {"size policy", [&](Widget_Type_Entry* r) { row_of(r, K::Slider).get_size_policy = nullptr; },
         "^PANIC: Widget type Slider not registered! Missing get_size_policy\\.\n$"},
        {"intrinsic size", [&](Widget_Type_Entry* r) { row_of(r, K::Terminal).get_intrinsic_size = nullptr; },
         "^PANIC: Widget type Terminal not registered! Missing get_intrinsic_size\\.\n$"},
        {"type name", [&](Widget_Type_Entry* r) { row_of(r, K::Grid).type_name = {}; },
         "^PANIC: Widget type Grid not registered! Missing type_name\\.\n$"},
        {"first kind and first test win",
         [&](Widget_Type_Entry* r) {
             row_of(r, K::Terminal).element_size = 0;
             row_of(r, K::Button).type_name = {};
             row_of(r, K::Button).get_intrinsic_size = nullptr;
         },
         "^PANIC: Widget type Button not registered! Missing get_intrinsic_size\\.\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                Widget_Type_Entry rows[VXUI_BUILTIN_WIDGET_ROWS];
                std::copy(std::begin(vxui_builtin_widget_types), std::end(vxui_builtin_widget_types), rows);
                c.damage(rows);
                widget_registry_load(rows, VXUI_BUILTIN_WIDGET_ROWS);
            },
            c.message);
    }
    // A row whose kind is out of range stops at once.
    EXPECT_DEATH(
        {
            Widget_Type_Entry row = vxui_builtin_widget_types[0];
            row.kind = static_cast<K>(40);
            widget_registry_load(&row, 1);
        },
        "index 40 is out of range 0\\.\\.<34");
    // The intact table passes.
    widget_registry_load(vxui_builtin_widget_types, VXUI_BUILTIN_WIDGET_ROWS);
}

// A kind library's row replaces the built-in one only when it keeps the
// pool layout and the mandatory entries; its procedures are then reached.
TEST(WidgetRegistryStartUp, KindLibraryRowsReplaceBuiltInRows) {
    auto builtin = [](K kind) {
        for (const Widget_Type_Entry& r : vxui_builtin_widget_types)
            if (r.kind == kind) return r;
        abort();
    };
    EXPECT_DEATH(
        {
            Widget_Type_Entry row = builtin(K::Grid);
            row.info.element_size += 8;
            widget_registry_set_kind(row);
        },
        "^PANIC: Widget type Grid registered with another pool array or record size\\.\n$");
    EXPECT_DEATH(
        {
            Widget_Type_Entry row = builtin(K::Terminal);
            row.info.get_size_policy = nullptr;
            widget_registry_set_kind(row);
        },
        "^PANIC: Widget type Terminal registered without its mandatory entries\\.\n$");

    Widget_Type_Entry row = builtin(K::Diff);
    row.info.describe = [](VXUI_WidgetPool*, VXUI_UIIndex) { return std::string("diff kind"); };
    widget_registry_set_kind(row);
    EXPECT_EQ(widget_type_info(K::Diff)->describe(nullptr, 0), "diff kind");
    EXPECT_EQ(widget_protocol_entry(K::Diff)->registered, 1);
    widget_registry_load(vxui_builtin_widget_types, VXUI_BUILTIN_WIDGET_ROWS);
    EXPECT_EQ(widget_type_info(K::Diff)->describe, nullptr);
}

}  // namespace
