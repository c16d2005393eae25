// The built-in rows of the widget-kind descriptor table, one per kind.
//
// Each row carries the kind's pool array, record size and alignment, markup
// name, container flag and size policy. The kinds' own procedures (intrinsic
// size, events, hit test, properties, description, init, destroy, geometry)
// are set here as each kind's file provides them; until then a slot is empty
// and the dispatchers apply their empty-slot rule, except the mandatory
// intrinsic size, which answers with the placeholder below (the size the
// layout gives a kind without one: the theme's default widget size).
#include "vxui_kind_sizes.h"
#include "vxui_pool.h"
#include "vxui_theme.h"
#include "vxui_widget_registry_internal.h"

#include <cstddef>

namespace {

using P = VXUI_Size_Policy;

VXUI_Size_Policies minimum_fixed() { return {P::Minimum, P::Fixed}; }
VXUI_Size_Policies expanding_expanding() { return {P::Expanding, P::Expanding}; }
VXUI_Size_Policies expanding_fixed() { return {P::Expanding, P::Fixed}; }
VXUI_Size_Policies fixed_fixed() { return {P::Fixed, P::Fixed}; }

// PLACEHOLDER intrinsic size until the kind's own procedure lands.
VXUI_Intrinsic_Size intrinsic_size_placeholder(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_State*) {
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {static_cast<int16_t>(m.default_widget_width), static_cast<int16_t>(m.default_widget_height)};
}

template <class T>
constexpr Widget_Type_Info info(int pool_offset, Widget_Size_Policy_Proc policy, std::string_view type_name,
                                bool is_container, Widget_Intrinsic_Size_Proc intrinsic = intrinsic_size_placeholder) {
    Widget_Type_Info t{};
    t.pool_offset = pool_offset;
    t.element_size = static_cast<int>(sizeof(T));
    t.element_align = static_cast<int>(alignof(T));
    t.base_offset = 0;  // `parent` is the first member of every record
    t.get_size_policy = policy;
    t.get_intrinsic_size = intrinsic;
    t.type_name = type_name;
    t.is_container = is_container;
    return t;
}

using K = VXUI_WidgetKind;
using WP = VXUI_WidgetPool;
constexpr bool container = true;
constexpr bool leaf = false;

}  // namespace

constinit const Widget_Type_Entry vxui_builtin_widget_types[VXUI_BUILTIN_WIDGET_ROWS] = {
    {K::Bare, info<VXUI_Bare>(offsetof(WP, bares), bare_get_size_policy, "Bare", container, container_get_intrinsic_size), {}},
    {K::Button, info<VXUI_Button>(offsetof(WP, buttons), button_get_size_policy, "Button", leaf, button_get_intrinsic_size), {}},
    {K::Card, info<VXUI_Card>(offsetof(WP, cards), card_get_size_policy, "Card", container, container_get_intrinsic_size), {}},
    {K::Chart, info<VXUI_Chart>(offsetof(WP, charts), expanding_expanding, "Chart", leaf), {}},
    {K::MapView, info<VXUI_MapView>(offsetof(WP, map_views), expanding_expanding, "MapView", leaf), {}},
    {K::Checkbox, info<VXUI_Checkbox>(offsetof(WP, checkboxes), checkbox_get_size_policy, "Checkbox", leaf, checkbox_get_intrinsic_size), {}},
    {K::ComboBox, info<VXUI_ComboBox>(offsetof(WP, comboboxes), expanding_fixed, "ComboBox", leaf), {}},
    {K::Diff, info<VXUI_Diff>(offsetof(WP, diffs), expanding_expanding, "Diff", leaf), {}},
    {K::DiffSplit, info<VXUI_DiffSplit>(offsetof(WP, diffsplits), expanding_expanding, "DiffSplit", leaf), {}},
    {K::FlameGraph, info<VXUI_FlameGraph>(offsetof(WP, flamegraphs), expanding_expanding, "FlameGraph", leaf), {}},
    {K::FuzzyFinder, info<VXUI_FuzzyFinder>(offsetof(WP, fuzzy_finders), expanding_fixed, "FuzzyFinder", leaf), {}},
    {K::GraphView, info<VXUI_GraphView>(offsetof(WP, graph_views), expanding_expanding, "GraphView", leaf), {}},
    {K::Grid, info<VXUI_Grid>(offsetof(WP, grids), expanding_expanding, "Grid", leaf), {}},
    {K::HBox, info<VXUI_HBox>(offsetof(WP, hboxes), hbox_get_size_policy, "HBox", container, container_get_intrinsic_size), {}},
    {K::Image, info<VXUI_Image>(offsetof(WP, images), image_get_size_policy, "Image", leaf, image_get_intrinsic_size), {}},
    {K::JaggedTreeView,
     info<VXUI_JaggedTreeView>(offsetof(WP, jaggedtreeviews), expanding_expanding, "JaggedTreeView", leaf), {}},
    {K::Label, info<VXUI_Label>(offsetof(WP, labels), label_get_size_policy, "Label", leaf, label_get_intrinsic_size), {}},
    {K::Markdown, info<VXUI_Markdown>(offsetof(WP, markdowns), expanding_expanding, "Markdown", leaf), {}},
    {K::Menu, info<VXUI_Menu>(offsetof(WP, menus), fixed_fixed, "Menu", container), {}},
    {K::MenuItem, info<VXUI_MenuItem>(offsetof(WP, menuitems), expanding_fixed, "MenuItem", leaf), {}},
    {K::Panel, info<VXUI_Panel>(offsetof(WP, panels), panel_get_size_policy, "Panel", container, container_get_intrinsic_size), {}},
    {K::ProgressBar, info<VXUI_ProgressBar>(offsetof(WP, progressbars), progressbar_get_size_policy, "ProgressBar", leaf, progressbar_get_intrinsic_size), {}},
    {K::RadioButton, info<VXUI_RadioButton>(offsetof(WP, radiobuttons), minimum_fixed, "RadioButton", leaf), {}},
    {K::ScrollView,
     info<VXUI_ScrollView>(offsetof(WP, scrollviews), scrollview_get_size_policy, "ScrollView", container, scrollview_get_intrinsic_size), {}},
    {K::Slider, info<VXUI_Slider>(offsetof(WP, sliders), slider_get_size_policy, "Slider", leaf, slider_get_intrinsic_size), {}},
    // Spacer records are Panels: same array, same size; only describe and
    // the geometry procedures differ.
    {K::Spacer, info<VXUI_Panel>(offsetof(WP, panels), panel_get_size_policy, "Spacer", leaf, container_get_intrinsic_size), {}},
    {K::TabView, info<VXUI_TabView>(offsetof(WP, tabviews), expanding_expanding, "TabView", container), {}},
    {K::TextArea, info<VXUI_TextArea>(offsetof(WP, textareas), expanding_expanding, "TextArea", leaf), {}},
    {K::TextInput, info<VXUI_TextInput>(offsetof(WP, textinputs), expanding_fixed, "TextInput", leaf), {}},
    {K::ToggleSwitch, info<VXUI_ToggleSwitch>(offsetof(WP, toggleswitches), toggleswitch_get_size_policy, "ToggleSwitch", leaf, toggleswitch_get_intrinsic_size), {}},
    {K::Treemap, info<VXUI_Treemap>(offsetof(WP, treemaps), expanding_expanding, "Treemap", leaf), {}},
    {K::VBox, info<VXUI_VBox>(offsetof(WP, vboxes), vbox_get_size_policy, "VBox", container, container_get_intrinsic_size), {}},
    {K::Window, info<VXUI_Window>(offsetof(WP, windows), window_get_size_policy, "Window", container, container_get_intrinsic_size), {}},
    {K::Terminal, info<VXUI_Terminal>(offsetof(WP, terminals), expanding_expanding, "Terminal", leaf), {}},
};
