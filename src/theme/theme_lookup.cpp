// Per-kind style lookups over the current theme.
#include "vxui_theme.h"

namespace {

// Turns a widget kind into the style slot of the current theme and resolves its padding, border
// widths and margin. The per-kind functions find the slot first, then pass it to the style
// functions, which share one rule for uniform and per-side values. Some kinds share a slot, such
// as Window and Bare. The primary and ghost button slots are never returned, since a kind alone
// does not tell them apart.
const VXUI_Widget_Style* slot_for_kind(const VXUI_Theme* t, VXUI_WidgetKind kind) {
    switch (kind) {
    case VXUI_WidgetKind::Button: return &t->button.base;
    case VXUI_WidgetKind::Label: return &t->label;
    case VXUI_WidgetKind::Window:
    case VXUI_WidgetKind::Bare: return &t->window;
    case VXUI_WidgetKind::HBox: return &t->hbox;
    case VXUI_WidgetKind::VBox: return &t->vbox;
    case VXUI_WidgetKind::ScrollView: return &t->scrollview.base;
    case VXUI_WidgetKind::Card: return &t->card;
    case VXUI_WidgetKind::ComboBox: return &t->combobox.base;
    case VXUI_WidgetKind::Checkbox: return &t->checkbox.base;
    case VXUI_WidgetKind::RadioButton: return &t->radiobutton.base;
    case VXUI_WidgetKind::ToggleSwitch: return &t->toggleswitch.base;
    case VXUI_WidgetKind::ProgressBar: return &t->progressbar.base;
    case VXUI_WidgetKind::TextInput: return &t->textinput.base;
    case VXUI_WidgetKind::TextArea: return &t->textarea.base;
    case VXUI_WidgetKind::Slider: return &t->slider.base;
    case VXUI_WidgetKind::Grid: return &t->grid.base;
    case VXUI_WidgetKind::Image: return &t->image;
    case VXUI_WidgetKind::TabView: return &t->tabview;
    case VXUI_WidgetKind::Treemap: return &t->treemap;
    case VXUI_WidgetKind::JaggedTreeView: return &t->jaggedtreeview;
    case VXUI_WidgetKind::FlameGraph: return &t->flamegraph;
    case VXUI_WidgetKind::Menu: return &t->menu;
    case VXUI_WidgetKind::MenuItem: return &t->menuitem;
    case VXUI_WidgetKind::Diff:
    case VXUI_WidgetKind::DiffSplit: return &t->diff.base;
    default: return &t->panel;  // Panel, Spacer, kinds without a slot, values past the last kind
    }
}

// All or nothing: uniform 8 with left 2 gives 8 on every side, while uniform 0 with left 2 gives
// 0, 0, 0, 2. To get no space at all, the uniform value and the four sides must all be 0.
VXUI_Sides fold(float uniform, float top, float right, float bottom, float left) {
    // Strictly above 0: a zero, negative or NaN uniform value defers to the sides.
    if (uniform > 0) return {uniform, uniform, uniform, uniform};
    return {top, right, bottom, left};
}

}  // namespace

VXUI_Sides theme_style_padding(const VXUI_Widget_Style* s) {
    return fold(s->padding, s->padding_top, s->padding_right, s->padding_bottom, s->padding_left);
}

VXUI_Sides theme_style_border_widths(const VXUI_Widget_Style* s) {
    return fold(s->border_width, s->border_top_width, s->border_right_width,
                s->border_bottom_width, s->border_left_width);
}

VXUI_Sides theme_style_margin(const VXUI_Widget_Style* s) {
    return fold(s->margin, s->margin_top, s->margin_right, s->margin_bottom, s->margin_left);
}

// Asks for the current theme on every call and returns a pointer into it, so fetch it again after
// a theme change instead of keeping it.
const VXUI_Widget_Style* theme_layout_style_for_kind(VXUI_WidgetKind kind) {
    return slot_for_kind(theme_get_current(), kind);
}

VXUI_Sides theme_padding_for_kind(VXUI_WidgetKind kind) {
    return theme_style_padding(theme_layout_style_for_kind(kind));
}

VXUI_Sides theme_border_widths_for_kind(VXUI_WidgetKind kind) {
    return theme_style_border_widths(theme_layout_style_for_kind(kind));
}

VXUI_Sides theme_margin_for_kind(VXUI_WidgetKind kind) {
    return theme_style_margin(theme_layout_style_for_kind(kind));
}
