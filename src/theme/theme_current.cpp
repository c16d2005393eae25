// The current theme: which built-in record is the base, the density
// variant, and building the adjusted copy that every widget reads.
#include "theme_builtin_internal.h"

#include <cstddef>

namespace {

// All zero before the first build; current_theme then always points at
// current_theme_storage. A nil base counts as "swiss".
VXUI_Theme* current_theme = nullptr;
// theme_get_current hands out the address of this one object, so a pointer a widget keeps stays
// valid across theme changes and shows the new values after the next build.
VXUI_Theme current_theme_storage;
// Points at a built-in record, never at the adjusted copy above, so each rebuild starts from
// unscaled sizes.
const VXUI_Theme* current_theme_base = nullptr;
// Kept apart from the base so that choosing another theme by name retains the density already set.
VXUI_Theme_Variant current_theme_variant = VXUI_Theme_Variant::Regular;

// The nearest single-precision values to 5/6 and 7/6.
constexpr float compact_factor = 5.0f / 6.0f;
constexpr float comfortable_factor = 7.0f / 6.0f;

// Round half away from zero, then truncate toward zero.
int32_t round_half_away(float x) { return int32_t(x + (x < 0 ? -0.5f : 0.5f)); }

// The nearest multiple of 4 to the rounded scaled size, ties away from zero.
int16_t snap_standard_size(int16_t v, float f) {
    // Zero stays zero at either density. Other sizes are rounded twice, first to a whole number
    // and then to a multiple of 4, and the order matters: 22 at 7/6 is 25.67, which becomes 26,
    // then 6.5 quarters, then 7, so 28. Rounding 25.67 straight to a multiple of 4 would give 24.
    // A very small size can vanish: 1 at 5/6 rounds to 1, a quarter of that rounds to 0.
    if (v == 0) return 0;
    float x = float(v) * f;
    int16_t r = int16_t(round_half_away(x));
    float quarter = float(r) * 0.25f;
    return int16_t(4 * round_half_away(quarter));
}

// Whole-number sizes that go through snap_standard_size. An int16_t metric missing from this table
// keeps the base's value in every variant, so a new size that should follow the density has to be
// added here.
constexpr int16_t VXUI_Theme_Metrics::* standard_sizes[] = {
    &VXUI_Theme_Metrics::height_button, &VXUI_Theme_Metrics::height_text_input,
    &VXUI_Theme_Metrics::height_combo_box, &VXUI_Theme_Metrics::height_checkbox,
    &VXUI_Theme_Metrics::height_radio_button, &VXUI_Theme_Metrics::height_progress_bar,
    &VXUI_Theme_Metrics::height_slider, &VXUI_Theme_Metrics::height_toggle_switch,
    &VXUI_Theme_Metrics::height_rotary_dial, &VXUI_Theme_Metrics::height_label_base,
    &VXUI_Theme_Metrics::width_text_input, &VXUI_Theme_Metrics::width_text_area,
    &VXUI_Theme_Metrics::width_combo_box, &VXUI_Theme_Metrics::width_slider,
    &VXUI_Theme_Metrics::width_toggle_switch, &VXUI_Theme_Metrics::width_rotary_dial,
    &VXUI_Theme_Metrics::width_progress_bar, &VXUI_Theme_Metrics::width_scroll_view,
    &VXUI_Theme_Metrics::width_tab_view, &VXUI_Theme_Metrics::width_grid,
    &VXUI_Theme_Metrics::width_treemap, &VXUI_Theme_Metrics::width_jagged_tree_view,
    &VXUI_Theme_Metrics::width_image, &VXUI_Theme_Metrics::height_text_area,
    &VXUI_Theme_Metrics::height_scroll_view, &VXUI_Theme_Metrics::height_tab_view,
    &VXUI_Theme_Metrics::height_grid, &VXUI_Theme_Metrics::height_treemap,
    &VXUI_Theme_Metrics::height_jagged_tree_view, &VXUI_Theme_Metrics::height_image,
    &VXUI_Theme_Metrics::default_widget_width, &VXUI_Theme_Metrics::default_widget_height,
};

// Float lengths are multiplied without snapping, so 16 becomes about 13.33 when compact.
constexpr float VXUI_Theme_Metrics::* scaled_metric_lengths[] = {
    &VXUI_Theme_Metrics::grid_row_height, &VXUI_Theme_Metrics::grid_header_padding_v,
    &VXUI_Theme_Metrics::grid_header_padding_h, &VXUI_Theme_Metrics::grid_default_column_width,
    &VXUI_Theme_Metrics::grid_cell_padding_h, &VXUI_Theme_Metrics::grid_cell_padding_v,
    &VXUI_Theme_Metrics::button_padding_h, &VXUI_Theme_Metrics::label_padding_h,
    &VXUI_Theme_Metrics::label_padding_v, &VXUI_Theme_Metrics::check_box_size,
    &VXUI_Theme_Metrics::check_gap, &VXUI_Theme_Metrics::check_padding_r,
    &VXUI_Theme_Metrics::radio_circle_size, &VXUI_Theme_Metrics::radio_gap,
    &VXUI_Theme_Metrics::radio_padding_r, &VXUI_Theme_Metrics::text_input_padding_h,
    &VXUI_Theme_Metrics::text_input_padding_v, &VXUI_Theme_Metrics::default_spacing,
    &VXUI_Theme_Metrics::default_margin, &VXUI_Theme_Metrics::default_padding,
};

// Paddings, margins and gaps follow the density; border widths, radii and
// shadows keep their look.
constexpr float VXUI_Widget_Style::* scaled_style_lengths[] = {
    &VXUI_Widget_Style::padding_top,   &VXUI_Widget_Style::padding_right,
    &VXUI_Widget_Style::padding_bottom, &VXUI_Widget_Style::padding_left,
    &VXUI_Widget_Style::margin_top,    &VXUI_Widget_Style::margin_right,
    &VXUI_Widget_Style::margin_bottom, &VXUI_Widget_Style::margin_left,
    &VXUI_Widget_Style::padding,       &VXUI_Widget_Style::margin,
    &VXUI_Widget_Style::spacing,
};

// Must match the list in adjusted_slots. A larger number would still compile but leave null
// pointers at the end of the array, which theme_build_current dereferences.
constexpr int adjusted_slot_count = 25;

// The slots the variant adjusts: every slot except the two button classes,
// which the class pass copies as they stand.
void adjusted_slots(VXUI_Theme& t, VXUI_Widget_Style* out[adjusted_slot_count]) {
    // The pointers lead into t itself, so writing through them changes that theme, and they last
    // only as long as it does. List a slot once only: theme_build_current scales in place, and a
    // repeated entry would be scaled twice, 25/36 instead of 5/6 when compact.
    VXUI_Widget_Style* slots[adjusted_slot_count] = {
        &t.window,          &t.panel,         &t.card,           &t.hbox,
        &t.vbox,            &t.scrollview.base, &t.tabview,      &t.button.base,
        &t.checkbox.base,   &t.radiobutton.base, &t.toggleswitch.base, &t.slider.base,
        &t.combobox.base,   &t.label,         &t.textinput.base, &t.textarea.base,
        &t.grid.base,       &t.diff.base,     &t.treemap,        &t.jaggedtreeview,
        &t.flamegraph,      &t.progressbar.base, &t.image,       &t.menu,
        &t.menuitem,
    };
    for (int i = 0; i < adjusted_slot_count; ++i) out[i] = slots[i];
}

// Covers the colours that belong to one kind of widget. Those in the common VXUI_Widget_Style part
// are handled by theme_palette_remap_style, so a new colour field in a kind's own struct needs a
// line here.
void remap_kind_colors(VXUI_Theme& t, const VXUI_Color_Palette* from,
                       const VXUI_Color_Palette* to) {
    auto remap = [&](VXUI_Color& c) { c = theme_palette_remap_color(c, from, to); };
    remap(t.scrollview.scrollbar_color);
    remap(t.scrollview.scrollbar_hover);
    // The combo box uses the button's style struct and the text area uses the text input's, which
    // is why they share loops.
    for (VXUI_Button_Style* b : {&t.button, &t.combobox}) {
        remap(b->hover_bg);
        remap(b->active_bg);
    }
    for (VXUI_Check_Style* c : {&t.checkbox, &t.radiobutton}) {
        remap(c->check_color);
        remap(c->checked_bg);
    }
    VXUI_Toggle_Style& g = t.toggleswitch;
    for (VXUI_Color* c : {&g.track_on_top, &g.track_on_bottom, &g.track_on_border, &g.knob_off_top,
                          &g.knob_off_bottom, &g.knob_on_top, &g.knob_on_bottom, &g.knob_border,
                          &g.knob_shadow})
        remap(*c);
    VXUI_Slider_Style& s = t.slider;
    for (VXUI_Color* c : {&s.track_color, &s.fill_color, &s.handle_color, &s.handle_top,
                          &s.handle_bottom, &s.handle_border, &s.handle_shadow,
                          &s.handle_grip_color})
        remap(*c);
    for (VXUI_TextInput_Style* ti : {&t.textinput, &t.textarea}) {
        remap(ti->placeholder_color);
        remap(ti->selection_color);
        remap(ti->cursor_color);
    }
    VXUI_Grid_Style& gr = t.grid;
    for (VXUI_Color* c : {&gr.header_bg, &gr.header_fg, &gr.row_alt_bg, &gr.selection_bg,
                          &gr.selection_fg, &gr.grid_line_color})
        remap(*c);
    VXUI_Diff_Style& d = t.diff;
    for (VXUI_Color* c : {&d.addition_bg, &d.addition_fg, &d.deletion_bg, &d.deletion_fg,
                          &d.context_fg, &d.selection_bg, &d.hover_bg, &d.line_number_fg,
                          &d.gutter_bg, &d.hunk_header_bg, &d.hunk_header_fg,
                          &d.word_addition_bg, &d.word_deletion_bg})
        remap(*c);
    remap(t.progressbar.fill_color);
}

const VXUI_Theme* swiss_base() {
    // A static initialiser elsewhere may ask for the theme before the
    // start-up constructor ran; the initialiser only builds once.
    builtin_themes_init();
    return &theme_swiss;
}

// Does not record its arguments: callers set current_theme_base and current_theme_variant
// themselves. The first call makes current_theme non-null, which ends the lazy build in
// theme_get_current.
void store_current(const VXUI_Theme* base, VXUI_Theme_Variant variant) {
    VXUI_Theme built = theme_build_current(base, variant);
    current_theme_storage = built;
    current_theme = &current_theme_storage;
}

// The length check comes first so that b can be indexed by a's positions. Only A-Z are folded,
// independent of the locale; other bytes must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

const char* theme_variant_name(VXUI_Theme_Variant variant) {
    switch (variant) {
    case VXUI_Theme_Variant::Regular: return "Regular";
    case VXUI_Theme_Variant::Compact: return "Compact";
    case VXUI_Theme_Variant::Comfortable: return "Comfortable";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "Invalid";
}

// Ignores case and accepts two synonyms, so "DENSE" gives Compact. Text that matches nothing, the
// empty string included, returns false but still writes Regular, so the output is set either way.
// A null out_variant just tests the text.
bool parse_theme_variant(std::string_view text, VXUI_Theme_Variant* out_variant) {
    struct Entry {
        std::string_view name;
        VXUI_Theme_Variant variant;
    };
    static constexpr Entry names[] = {
        {"regular", VXUI_Theme_Variant::Regular},
        {"compact", VXUI_Theme_Variant::Compact},
        {"dense", VXUI_Theme_Variant::Compact},
        {"comfortable", VXUI_Theme_Variant::Comfortable},
        {"cozy", VXUI_Theme_Variant::Comfortable},
    };
    for (const Entry& e : names) {
        if (ascii_equal_ignoring_case(text, e.name)) {
            if (out_variant) *out_variant = e.variant;
            return true;
        }
    }
    if (out_variant) *out_variant = VXUI_Theme_Variant::Regular;
    return false;
}

// Unlike variant names, theme names are case-sensitive. An unknown name gives swiss, so the result
// is never null, but a caller cannot tell a misspelling from a request for swiss.
const VXUI_Theme* theme_builtin_by_name(std::string_view name) {
    // The records are filled in place, so this must run before a caller reads through the returned
    // pointer; after the first time it does no work.
    builtin_themes_init();
    if (name == "flexoki-light" || name == "flexoki") return &theme_flexoki_light;
    if (name == "gruvbox-light" || name == "gruvbox") return &theme_gruvbox_light;
    if (name == "gruvbox-dark") return &theme_gruvbox_dark;
    return &theme_swiss;
}

// A colour that is not in the source palette comes back unchanged. If two entries of from hold the
// same colour, both map to the earlier entry's counterpart in to, so the later one's new colour is
// not used.
VXUI_Color theme_palette_remap_color(VXUI_Color color, const VXUI_Color_Palette* from,
                                     const VXUI_Color_Palette* to) {
    static_assert(sizeof(VXUI_Color_Palette) == VXUI_PALETTE_COLOR_COUNT * sizeof(VXUI_Color));
    // The palette is 22 colours in field order; walking it as an array keeps
    // "first equal entry wins" obvious.
    const VXUI_Color* src = &from->bg;
    const VXUI_Color* dst = &to->bg;
    for (int i = 0; i < VXUI_PALETTE_COLOR_COUNT; ++i)
        if (src[i] == color) return dst[i];
    return color;
}

// Works on a copy and leaves the input alone, which lets theme_build_current pass a slot and
// assign the result back to it.
VXUI_Widget_Style theme_palette_remap_style(const VXUI_Widget_Style* style,
                                            const VXUI_Color_Palette* from,
                                            const VXUI_Color_Palette* to) {
    VXUI_Widget_Style r = *style;
    for (VXUI_Color* c : {&r.bg_color, &r.bg_gradient_top, &r.bg_gradient_bottom, &r.fg_color,
                          &r.border_color, &r.shadow_color})
        *c = theme_palette_remap_color(*c, from, to);
    return r;
}

VXUI_Theme theme_build_current(const VXUI_Theme* base, VXUI_Theme_Variant variant) {
    // A null base yields a zero-filled theme.
    if (!base) return VXUI_Theme{};
    VXUI_Theme result = *base;
    // Regular is an exact copy: sizes are not even snapped, so a 30 stays 30, though compact turns
    // it into 24.
    if (variant == VXUI_Theme_Variant::Regular) return result;
    // Anything that is neither Regular nor Compact is scaled as comfortable.
    const float f = variant == VXUI_Theme_Variant::Compact ? compact_factor : comfortable_factor;

    // Every value below is read from the base, so rebuilding never compounds.
    for (auto field : standard_sizes)
        result.metrics.*field = snap_standard_size(base->metrics.*field, f);
    for (auto field : scaled_metric_lengths) result.metrics.*field = base->metrics.*field * f;

    // result started as a copy of base and each length is scaled exactly
    // once, so scaling in place still reads the base's value.
    VXUI_Widget_Style* slots[adjusted_slot_count];
    adjusted_slots(result, slots);
    for (VXUI_Widget_Style* slot : slots) {
        for (auto field : scaled_style_lengths) slot->*field = slot->*field * f;
        *slot = theme_palette_remap_style(slot, &base->palette, &result.palette);
    }
    // These two lengths sit outside both the metrics and the common style part, so neither table
    // reaches them.
    result.scrollview.scrollbar_width = base->scrollview.scrollbar_width * f;
    result.progressbar.min_height = base->progressbar.min_height * f;
    // The result's palette is still an untouched copy of the base's, so remapping returns the same
    // colours. A variant that changes palette entries would have to do so before the slot loop
    // above for the new colours to spread.
    remap_kind_colors(result, &base->palette, &result.palette);
    return result;
}

// Builds on first use only, with swiss as the base; later calls return the same address without
// rebuilding.
const VXUI_Theme* theme_get_current() {
    if (current_theme) return current_theme;
    current_theme_base = swiss_base();
    store_current(current_theme_base, current_theme_variant);
    return current_theme;
}

void theme_set_variant(VXUI_Theme_Variant variant) {
    // Stored so that a later theme_set_by_name builds with this density. The rebuild reads the
    // base, so going from compact to comfortable turns a 12 into 14, not into 7/6 of 10.
    current_theme_variant = variant;
    if (!current_theme_base) current_theme_base = swiss_base();
    store_current(current_theme_base, variant);
}

void theme_set_by_name(std::string_view name) {
    // An empty name leaves the current theme as it is, whereas an unknown one switches to swiss.
    // This function and theme_set_variant may be called in either order: each rebuilds with what
    // the other stored, and the final theme is the same.
    if (name.empty()) return;
    current_theme_base = theme_builtin_by_name(name);
    store_current(current_theme_base, current_theme_variant);
}
