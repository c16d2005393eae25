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
#include "vxui_kinds.h"
#include "vxui_scroll_view.h"
#include "vxui_pool.h"
#include "vxui_theme.h"
#include "vxui_widget_registry_internal.h"

#include <cstddef>

namespace {

using P = VXUI_Size_Policy;

// The four policies below serve the rows whose kinds bring no policy procedure of their own. The
// first value is horizontal, the second vertical: here the width has a minimum while the height is
// fixed. A policy procedure receives no pool or index, so its answer holds for the whole kind and
// cannot vary by widget.
VXUI_Size_Policies minimum_fixed() { return {P::Minimum, P::Fixed}; }
VXUI_Size_Policies expanding_expanding() { return {P::Expanding, P::Expanding}; }
VXUI_Size_Policies expanding_fixed() { return {P::Expanding, P::Fixed}; }
VXUI_Size_Policies fixed_fixed() { return {P::Fixed, P::Fixed}; }

// PLACEHOLDER intrinsic size until the kind's own procedure lands.
VXUI_Intrinsic_Size intrinsic_size_placeholder(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_State*) {
    // The theme is read on each call instead of being stored in the row, so a later call follows a
    // change of theme. The result is dereferenced unchecked: a current theme must exist before
    // layout asks for sizes.
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {static_cast<int16_t>(m.default_widget_width), static_cast<int16_t>(m.default_widget_height)};
}

// Builds the part of a row that the registry insists on. The record type supplies size and
// alignment, but the array's offset is passed separately, so both must describe the same pool
// array: the offset of `buttons` goes with VXUI_Button. A mismatch still compiles and would make
// lookups step through the array with the wrong stride. Being constexpr lets the table be built at
// compile time.
template <class T>
constexpr Widget_Type_Info info(int pool_offset, Widget_Size_Policy_Proc policy, std::string_view type_name,
                                bool is_container, Widget_Intrinsic_Size_Proc intrinsic = intrinsic_size_placeholder) {
    // Value initialisation leaves the optional procedures null, which is the empty slot the
    // dispatchers test for. A kind described by this function alone therefore refuses properties
    // and declares an empty snapshot.
    Widget_Type_Info t{};
    t.pool_offset = pool_offset;
    // This is the stride of vxui_dispatch_pool_get: with a size of 120, record 2 starts 240 bytes
    // into the array.
    t.element_size = static_cast<int>(sizeof(T));
    t.element_align = static_cast<int>(alignof(T));
    // With 0 the record's address is also the address of its common head. A member placed before
    // `parent` would make generic code read the wrong bytes.
    t.base_offset = 0;  // `parent` is the first member of every record
    t.get_size_policy = policy;
    t.get_intrinsic_size = intrinsic;
    t.type_name = type_name;
    t.is_container = is_container;
    return t;
}

// The optional procedures of a kind's own file.
struct Kind_Procs {
    // Rows fill these fields by position. The five procedure types differ, so a procedure in the
    // wrong place does not compile, while nullptr fits everywhere and marks a slot the kind leaves
    // empty.
    Widget_Register_Handlers_Proc register_handlers;
    Widget_Hit_Test_Proc hit_test;
    Widget_Set_Property_Proc set_property;
    Widget_Describe_Proc describe;
    // Null for the kinds below except ScrollView, which supplies its own destroy procedure.
    Widget_Destroy_Proc destroy;
};

// Takes the row by value and returns the completed copy, so it can wrap info() inside a constant
// initialiser. Size, offset, policy, intrinsic size and name pass through untouched;
// enumerate_actions stays null.
constexpr Widget_Type_Info with(Widget_Type_Info t, Kind_Procs p) {
    // Event handling and init are shared by the kinds that go through here, which is why
    // Kind_Procs has no field for them.
    t.handle_event = simple_kind_handle_event;
    t.register_handlers = p.register_handlers;
    t.hit_test = p.hit_test;
    t.set_property = p.set_property;
    t.describe = p.describe;
    t.init = simple_kind_init;
    t.destroy = p.destroy;
    return t;
}

using K = VXUI_WidgetKind;
using WP = VXUI_WidgetPool;
// Names for the is_container argument, so that a row does not carry a bare true or false.
constexpr bool container = true;
constexpr bool leaf = false;

}  // namespace

// constinit guarantees that the table is complete before any dynamic initialiser runs; the
// registry is loaded during that phase from another source file, where initialisation order is
// otherwise not fixed. The row order is free, because loading stores by kind. Too many rows do not
// compile, but too few do: the missing ones become zero rows of kind 0, which overwrite that
// kind's entry and make the load check stop start-up. A row ending in {} has no geometry
// procedures yet. Names are string literals, so the views copied into the registry stay valid.
constinit const Widget_Type_Entry vxui_builtin_widget_types[VXUI_BUILTIN_WIDGET_ROWS] = {
    {K::Bare, with(info<VXUI_Bare>(offsetof(WP, bares), bare_get_size_policy, "Bare", container, container_get_intrinsic_size),
          {nullptr, bare_hit_test, bare_set_property, bare_describe, nullptr}),
     {bare_declare, bare_write}},
    {K::Button, with(info<VXUI_Button>(offsetof(WP, buttons), button_get_size_policy, "Button", leaf, button_get_intrinsic_size),
          {button_register_handlers, button_hit_test, button_set_property, button_describe, nullptr}),
     {button_declare, button_write}},
    {K::Card, with(info<VXUI_Card>(offsetof(WP, cards), card_get_size_policy, "Card", container, container_get_intrinsic_size),
          {nullptr, card_hit_test, card_set_property, card_describe, nullptr}),
     {card_declare, card_write}},
    {K::Chart, info<VXUI_Chart>(offsetof(WP, charts), expanding_expanding, "Chart", leaf), {}},
    {K::MapView, info<VXUI_MapView>(offsetof(WP, map_views), expanding_expanding, "MapView", leaf), {}},
    {K::Checkbox, with(info<VXUI_Checkbox>(offsetof(WP, checkboxes), checkbox_get_size_policy, "Checkbox", leaf, checkbox_get_intrinsic_size),
          {checkbox_register_handlers, checkbox_hit_test, checkbox_set_property, checkbox_describe, nullptr}),
     {checkbox_declare, checkbox_write}},
    {K::ComboBox, info<VXUI_ComboBox>(offsetof(WP, comboboxes), expanding_fixed, "ComboBox", leaf), {}},
    {K::Diff, info<VXUI_Diff>(offsetof(WP, diffs), expanding_expanding, "Diff", leaf), {}},
    {K::DiffSplit, info<VXUI_DiffSplit>(offsetof(WP, diffsplits), expanding_expanding, "DiffSplit", leaf), {}},
    {K::FlameGraph, info<VXUI_FlameGraph>(offsetof(WP, flamegraphs), expanding_expanding, "FlameGraph", leaf), {}},
    {K::FuzzyFinder, info<VXUI_FuzzyFinder>(offsetof(WP, fuzzy_finders), expanding_fixed, "FuzzyFinder", leaf), {}},
    {K::GraphView, info<VXUI_GraphView>(offsetof(WP, graph_views), expanding_expanding, "GraphView", leaf), {}},
    {K::Grid, info<VXUI_Grid>(offsetof(WP, grids), expanding_expanding, "Grid", leaf), {}},
    {K::HBox, with(info<VXUI_HBox>(offsetof(WP, hboxes), hbox_get_size_policy, "HBox", container, container_get_intrinsic_size),
          {nullptr, hbox_hit_test, hbox_set_property, hbox_describe, nullptr}),
     {hbox_declare, hbox_write}},
    {K::Image, with(info<VXUI_Image>(offsetof(WP, images), image_get_size_policy, "Image", leaf, image_get_intrinsic_size),
          {nullptr, image_hit_test, image_set_property, image_describe, nullptr}),
     {image_declare, image_write}},
    {K::JaggedTreeView,
     info<VXUI_JaggedTreeView>(offsetof(WP, jaggedtreeviews), expanding_expanding, "JaggedTreeView", leaf), {}},
    {K::Label, with(info<VXUI_Label>(offsetof(WP, labels), label_get_size_policy, "Label", leaf, label_get_intrinsic_size),
          {nullptr, label_hit_test, label_set_property, label_describe, nullptr}),
     {label_declare, label_write}},
    {K::Markdown, info<VXUI_Markdown>(offsetof(WP, markdowns), expanding_expanding, "Markdown", leaf), {}},
    {K::Menu, info<VXUI_Menu>(offsetof(WP, menus), fixed_fixed, "Menu", container), {}},
    {K::MenuItem, info<VXUI_MenuItem>(offsetof(WP, menuitems), expanding_fixed, "MenuItem", leaf), {}},
    {K::Panel, with(info<VXUI_Panel>(offsetof(WP, panels), panel_get_size_policy, "Panel", container, container_get_intrinsic_size),
          {nullptr, panel_hit_test, panel_set_property, panel_describe, nullptr}),
     {panel_declare, panel_write}},
    {K::ProgressBar, with(info<VXUI_ProgressBar>(offsetof(WP, progressbars), progressbar_get_size_policy, "ProgressBar", leaf, progressbar_get_intrinsic_size),
          {nullptr, progressbar_hit_test, progressbar_set_property, progressbar_describe, nullptr}),
     {progressbar_declare, progressbar_write}},
    {K::RadioButton, info<VXUI_RadioButton>(offsetof(WP, radiobuttons), minimum_fixed, "RadioButton", leaf), {}},
    {K::ScrollView,
     with(info<VXUI_ScrollView>(offsetof(WP, scrollviews), scrollview_get_size_policy, "ScrollView", container, scrollview_get_intrinsic_size),
          {scrollview_register_handlers, scrollview_hit_test, scrollview_set_property, scrollview_describe,
           scrollview_lifecycle_destroy}),
     {scrollview_declare, scrollview_write}},
    {K::Slider, with(info<VXUI_Slider>(offsetof(WP, sliders), slider_get_size_policy, "Slider", leaf, slider_get_intrinsic_size),
          {slider_register_handlers, slider_hit_test, slider_set_property, slider_describe, nullptr}),
     {slider_declare, slider_write}},
    // Spacer records are Panels: same array, same size; only describe and
    // the geometry procedures differ.
    {K::Spacer, with(info<VXUI_Panel>(offsetof(WP, panels), panel_get_size_policy, "Spacer", leaf, container_get_intrinsic_size),
          {nullptr, panel_hit_test, panel_set_property, spacer_describe, nullptr}),
     {spacer_declare, spacer_write}},
    {K::TabView, info<VXUI_TabView>(offsetof(WP, tabviews), expanding_expanding, "TabView", container), {}},
    {K::TextArea, info<VXUI_TextArea>(offsetof(WP, textareas), expanding_expanding, "TextArea", leaf), {}},
    {K::TextInput, info<VXUI_TextInput>(offsetof(WP, textinputs), expanding_fixed, "TextInput", leaf), {}},
    {K::ToggleSwitch, with(info<VXUI_ToggleSwitch>(offsetof(WP, toggleswitches), toggleswitch_get_size_policy, "ToggleSwitch", leaf, toggleswitch_get_intrinsic_size),
          {toggleswitch_register_handlers, toggleswitch_hit_test, toggleswitch_set_property, toggleswitch_describe, nullptr}),
     {toggleswitch_declare, toggleswitch_write}},
    {K::Treemap, info<VXUI_Treemap>(offsetof(WP, treemaps), expanding_expanding, "Treemap", leaf), {}},
    {K::VBox, with(info<VXUI_VBox>(offsetof(WP, vboxes), vbox_get_size_policy, "VBox", container, container_get_intrinsic_size),
          {nullptr, vbox_hit_test, vbox_set_property, vbox_describe, nullptr}),
     {vbox_declare, vbox_write}},
    {K::Window, with(info<VXUI_Window>(offsetof(WP, windows), window_get_size_policy, "Window", container, container_get_intrinsic_size),
          {nullptr, window_hit_test, window_set_property, window_describe, nullptr}),
     {window_declare, window_write}},
    {K::Terminal, info<VXUI_Terminal>(offsetof(WP, terminals), expanding_expanding, "Terminal", leaf), {}},
};
