/*
 * Maps each widget kind to the function that appends its default record to the pool. Most entries
 * are instances of one template that drops the menu definitions; panels, spacers, tab views and
 * menus have functions of their own. vxui_tree_add_widget picks the entry by kind and stores the
 * returned pool index in the new handle.
 */
#include "vxui_widget_creators.h"

namespace {

// The push function is a template argument, so each instance is an ordinary function with the
// table's signature. It suits only push functions that take just the pool and the name.
template <VXUI_Push_Result (*Push)(VXUI_WidgetPool*, std::string_view)>
VXUI_Push_Result create(std::string_view name, VXUI_WidgetPool* pool, VXUI_Menu_Definitions*) {
    return Push(pool, name);
}

// Panel and Spacer share one push function that needs the kind as a third argument, so the
// template cannot wrap it.
VXUI_Push_Result create_panel(std::string_view name, VXUI_WidgetPool* pool, VXUI_Menu_Definitions*) {
    return vxui_pool_push_panel(pool, name, VXUI_WidgetKind::Panel);
}

VXUI_Push_Result create_spacer(std::string_view name, VXUI_WidgetPool* pool, VXUI_Menu_Definitions*) {
    return vxui_pool_push_panel(pool, name, VXUI_WidgetKind::Spacer);
}

}  // namespace

// What is recorded is the pool index, not a handle id. The key is a copy, because the name is only
// a view. A failed push leaves the definitions as they were.
VXUI_Push_Result widget_create_menu(std::string_view name, VXUI_WidgetPool* pool,
                                    VXUI_Menu_Definitions* menu_definitions) {
    VXUI_Push_Result r = vxui_pool_push_menu(pool, name);
    if (r.ok && menu_definitions) (*menu_definitions)[std::string(name)] = r.index;
    return r;
}

VXUI_Push_Result widget_create_tabview(std::string_view name, VXUI_WidgetPool* pool, VXUI_Menu_Definitions*) {
    return vxui_pool_push_tabview(pool, name);
}

// The order must follow the enumerators of VXUI_WidgetKind. Two swapped entries would put a handle
// of one kind on a record of another, and lookups by kind would then read the wrong array. The
// compiler rejects surplus entries, but a missing one leaves a null pointer at the end.
const VXUI_Widget_Creator vxui_widget_creators[VXUI_WIDGET_KIND_COUNT] = {
    create<vxui_pool_push_button>,          // Button
    create<vxui_pool_push_label>,           // Label
    create<vxui_pool_push_window>,          // Window
    create<vxui_pool_push_bare>,            // Bare
    create<vxui_pool_push_hbox>,            // HBox
    create<vxui_pool_push_vbox>,            // VBox
    create<vxui_pool_push_scrollview>,      // ScrollView
    create_panel,                           // Panel
    create<vxui_pool_push_card>,            // Card
    create_spacer,                          // Spacer
    create<vxui_pool_push_combobox>,        // ComboBox
    create<vxui_pool_push_checkbox>,        // Checkbox
    create<vxui_pool_push_radiobutton>,     // RadioButton
    create<vxui_pool_push_toggleswitch>,    // ToggleSwitch
    create<vxui_pool_push_progressbar>,     // ProgressBar
    create<vxui_pool_push_textinput>,       // TextInput
    create<vxui_pool_push_textarea>,        // TextArea
    create<vxui_pool_push_slider>,          // Slider
    create<vxui_pool_push_grid>,            // Grid
    create<vxui_pool_push_image>,           // Image
    widget_create_tabview,                  // TabView
    create<vxui_pool_push_treemap>,         // Treemap
    create<vxui_pool_push_jaggedtreeview>,  // JaggedTreeView
    create<vxui_pool_push_flamegraph>,      // FlameGraph
    widget_create_menu,                     // Menu
    create<vxui_pool_push_menuitem>,        // MenuItem
    create<vxui_pool_push_diff>,            // Diff
    create<vxui_pool_push_diff_split>,      // DiffSplit
    create<vxui_pool_push_markdown>,        // Markdown
    create<vxui_pool_push_graph_view>,      // GraphView
    create<chart_pool_append>,              // Chart
    create<vxui_pool_push_map_view>,        // MapView
    create<vxui_pool_push_fuzzy_finder>,    // FuzzyFinder
    create<vxui_pool_push_terminal>,        // Terminal
};
