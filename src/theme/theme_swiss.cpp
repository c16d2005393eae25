// The default look, "swiss": light, quiet, borders and paddings given per side.
#include "theme_builtin_internal.h"

namespace {

// The distinct opaque colours of this look, converted once at start-up.
struct Swiss_Colors {
    // Each field is named after its own hex value. A new colour needs both a field here and a line
    // in swiss_colors_init.
    VXUI_Color c_faf8f5, c_f7f4f0, c_f1ede8, c_e5e2de, c_d6d2cd, c_b8b4af, c_6b6966, c_55524f,
        c_3b3937, c_1a1918, c_11100f, c_3b82f6, c_eff6ff, c_2563eb, c_22c55e, c_f0fdf4, c_f59e0b,
        c_ef4444, c_fef2f2;
};

// Filled by swiss_colors_init at the start of theme_assemble_swiss; its values are not meaningful
// before that.
Swiss_Colors swiss_colors;

// The field name and the literal on each line must agree, and nothing checks that they do. For
// example, 0x1a1918 gives red 26, green 25 and blue 24.
void swiss_colors_init() {
    Swiss_Colors& k = swiss_colors;
    k.c_faf8f5 = color_from_hex(0xfaf8f5);
    k.c_f7f4f0 = color_from_hex(0xf7f4f0);
    k.c_f1ede8 = color_from_hex(0xf1ede8);
    k.c_e5e2de = color_from_hex(0xe5e2de);
    k.c_d6d2cd = color_from_hex(0xd6d2cd);
    k.c_b8b4af = color_from_hex(0xb8b4af);
    k.c_6b6966 = color_from_hex(0x6b6966);
    k.c_55524f = color_from_hex(0x55524f);
    k.c_3b3937 = color_from_hex(0x3b3937);
    k.c_1a1918 = color_from_hex(0x1a1918);
    k.c_11100f = color_from_hex(0x11100f);
    k.c_3b82f6 = color_from_hex(0x3b82f6);
    k.c_eff6ff = color_from_hex(0xeff6ff);
    k.c_2563eb = color_from_hex(0x2563eb);
    k.c_22c55e = color_from_hex(0x22c55e);
    k.c_f0fdf4 = color_from_hex(0xf0fdf4);
    k.c_f59e0b = color_from_hex(0xf59e0b);
    k.c_ef4444 = color_from_hex(0xef4444);
    k.c_fef2f2 = color_from_hex(0xfef2f2);
}

// Copied whole into the theme. Headings are more compact than in the shared block, with h1 at 28
// instead of 39. The text area, scroll view, tab view and grid share the width 528, so they line
// up when stacked.
constexpr VXUI_Theme_Metrics swiss_metrics = {
    .font_size_h1 = 28, .font_size_h2 = 22, .font_size_h3 = 18, .font_size_h4 = 16,
    .font_size_h5 = 14, .font_size_h6 = 13, .font_size_section = 11, .font_size_body = 16,
    .font_size_code = 14,
    .code_line_height_scale = 1.4f, .body_line_height_scale = 1.2f,
    .radius_none = 0, .radius_small = 3, .radius_medium = 8, .radius_large = 12,
    .stroke_width_light = 1, .stroke_width_regular = 1, .stroke_width_heavy = 2,
    .height_button = 36, .height_text_input = 36, .height_combo_box = 36, .height_checkbox = 24,
    .height_radio_button = 24, .height_progress_bar = 8, .height_slider = 32,
    .height_toggle_switch = 24, .height_rotary_dial = 64, .height_label_base = 24,
    .width_text_input = 280, .width_text_area = 528, .width_combo_box = 200, .width_slider = 200,
    .width_toggle_switch = 44, .width_rotary_dial = 64, .width_progress_bar = 200,
    .width_scroll_view = 528, .width_tab_view = 528, .width_grid = 528, .width_treemap = 320,
    .width_jagged_tree_view = 400, .width_image = 200,
    .height_text_area = 160, .height_scroll_view = 240, .height_tab_view = 320, .height_grid = 400,
    .height_treemap = 280, .height_jagged_tree_view = 400, .height_image = 200,
    .default_widget_width = 160, .default_widget_height = 36,
    .grid_row_height = 48,
    .grid_header_padding_v = 12, .grid_header_padding_h = 16,
    .grid_default_column_width = 160,
    .grid_cell_padding_h = 16, .grid_cell_padding_v = 12,
    .button_padding_h = 16,
    .label_padding_h = 4, .label_padding_v = 4,
    .check_box_size = 20, .check_gap = 8, .check_padding_r = 8,
    .radio_circle_size = 20, .radio_gap = 8, .radio_padding_r = 8,
    .text_input_padding_h = 12, .text_input_padding_v = 8,
    .text_cursor_gap = 3, .text_cursor_width = 3,
    .default_spacing = 24, .default_margin = 0, .default_padding = 16,
};

}  // namespace

// Builds the whole look without the shared assembler, so a change to the standard styles does not
// reach this theme. The order matters: colours are converted first, then the palette is filled,
// and the styles read from that palette. Fields that are not assigned keep the value the record
// came with, so the function expects a freshly initialised one.
void theme_assemble_swiss(VXUI_Theme* t) {
    // Must stay ahead of the first read through k, since the palette copies these values straight
    // away.
    swiss_colors_init();
    const Swiss_Colors& k = swiss_colors;
    // Used only by the styles below, so converted here rather than kept.
    const VXUI_Color c_bfddff = color_from_hex(0xbfddff);
    const VXUI_Color c_166534 = color_from_hex(0x166534);
    const VXUI_Color c_991b1b = color_from_hex(0x991b1b);
    // Written as channels: the two primary-button colours and every translucent one.
    const VXUI_Color white = theme_rgba(255, 255, 255, 255);
    const VXUI_Color c_1580e0 = theme_rgba(0x15, 0x80, 0xe0, 255);

    // palette_from_name compares this text exactly to pick the theme's own chart colours, so
    // renaming the theme would switch its charts to the standard set.
    t->name = "swiss";

    VXUI_Color_Palette& p = t->palette;
    p.bg = k.c_faf8f5;
    p.bg_subtle = k.c_f7f4f0;
    p.bg_muted = k.c_f1ede8;
    p.fg = k.c_1a1918;
    p.fg_subtle = k.c_6b6966;
    p.fg_muted = k.c_b8b4af;
    p.accent = k.c_3b82f6;
    p.success = k.c_22c55e;
    p.warning = k.c_f59e0b;
    p.danger = k.c_ef4444;
    p.border = k.c_e5e2de;
    // Several neutrals repeat a role above: 0 is bg, 50 is bg_subtle, 100 is bg_muted, 200 is
    // border, 400 is fg_muted, 500 is fg_subtle and 800 is fg. As the remap takes the first equal
    // entry, a style coloured with neutral_200 is remapped as border.
    p.neutral_0 = k.c_faf8f5;
    p.neutral_50 = k.c_f7f4f0;
    p.neutral_100 = k.c_f1ede8;
    p.neutral_200 = k.c_e5e2de;
    // No role shares this value, so styles using it, such as the button border, are remapped as
    // neutral_300 itself.
    p.neutral_300 = k.c_d6d2cd;
    p.neutral_400 = k.c_b8b4af;
    p.neutral_500 = k.c_6b6966;
    p.neutral_600 = k.c_55524f;
    p.neutral_700 = k.c_3b3937;
    p.neutral_800 = k.c_1a1918;
    p.neutral_900 = k.c_11100f;

    t->metrics = swiss_metrics;

    // One pointer is moved from slot to slot. Each block must repoint it before writing, or it
    // would overwrite the slot before it.
    VXUI_Widget_Style* s = &t->window;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    // Per-side values count only while the uniform padding is 0, so setting s->padding as well
    // would override them.
    theme_style_set_padding_sides(*s, 16);

    s = &t->panel;
    s->bg_color = p.bg_subtle;
    s->fg_color = p.fg;
    s->border_color = p.border;
    theme_style_set_border_sides(*s, 1);
    s->border_radius = 8;
    theme_style_set_padding_sides(*s, 16);
    s->spacing = 10;

    s = &t->card;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    s->border_color = p.border;
    theme_style_set_border_sides(*s, 1);
    s->border_radius = 8;
    // Black at alpha 15 of 255, about 6 percent. The menu further down uses a stronger shadow with
    // twice the offset and spread, which makes it appear to float higher than a card.
    s->shadow_color = theme_rgba(0, 0, 0, 15);
    s->shadow_offset_y = 2;
    s->shadow_spread = 4;
    theme_style_set_padding_sides(*s, 16);
    s->spacing = 10;

    t->hbox.fg_color = p.fg;
    t->hbox.spacing = 10;
    t->vbox.fg_color = p.fg;
    t->vbox.spacing = 10;

    s = &t->scrollview.base;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    s->border_color = p.border;
    s->border_radius = 3;
    // A uniform width, unlike the per-side borders of panel and card; the border lookup folds it
    // to 1 on all four sides.
    s->border_width = 1;
    t->scrollview.scrollbar_width = 8;
    // Translucent black darkens whatever lies beneath, so the bar needs no colour per background.
    // Hover doubles the alpha from 40 to 80.
    t->scrollview.scrollbar_color = theme_rgba(0, 0, 0, 40);
    t->scrollview.scrollbar_hover = theme_rgba(0, 0, 0, 80);

    s = &t->tabview;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    s->border_color = p.border;
    theme_style_set_border_sides(*s, 1);
    s->border_radius = 8;
    s->spacing = 10;

    VXUI_Button_Style* b = &t->button;
    b->base.bg_color = p.bg_subtle;
    b->base.fg_color = p.fg;
    b->base.border_color = p.neutral_300;
    b->base.border_radius = 3;
    b->base.border_width = 1;
    // The face darkens in steps from bg_subtle at rest to bg_muted on hover and the border colour
    // when pressed.
    b->hover_bg = p.bg_muted;
    b->active_bg = p.border;
    b->min_width = 64;
    b->min_height = 36;

    b = &t->button_primary;
    b->base.bg_color = p.accent;
    b->base.fg_color = white;
    b->base.border_color = k.c_2563eb;
    b->base.border_radius = 3;
    b->base.border_width = 1;
    // Same blue as the border, so the edge merges into the face on hover.
    b->hover_bg = k.c_2563eb;
    b->active_bg = c_1580e0;
    b->min_width = 64;
    b->min_height = 36;

    // Only text, radius, sizes and the two interactive faces are assigned; those faces match the
    // plain button's.
    b = &t->button_ghost;
    b->base.fg_color = p.fg;
    b->base.border_radius = 3;
    b->hover_bg = p.bg_muted;
    b->active_bg = p.border;
    b->min_width = 64;
    b->min_height = 36;

    VXUI_Check_Style* c = &t->checkbox;
    c->base.bg_color = p.bg_subtle;
    c->base.fg_color = p.fg;
    c->base.border_color = p.neutral_300;
    c->base.border_radius = 3;
    c->base.border_width = 1;
    c->check_color = p.accent;

    c = &t->radiobutton;
    c->base.bg_color = p.bg_subtle;
    c->base.fg_color = p.fg;
    c->base.border_color = p.neutral_300;
    c->base.border_radius = 999;
    c->base.border_width = 1;
    c->check_color = p.accent;

    VXUI_Toggle_Style& g = t->toggleswitch;
    // This is the track in its off state; the track_on colours below replace it when the toggle is
    // on.
    g.base.bg_color = p.fg_muted;
    g.base.fg_color = p.fg;
    g.base.border_color = p.fg_subtle;
    theme_style_set_border_sides(g.base, 1);
    g.base.border_radius = 12;
    // Equal top and bottom colours turn the gradient into a flat fill; the knob does the same.
    g.track_on_top = p.accent;
    g.track_on_bottom = p.accent;
    g.track_on_border = k.c_2563eb;
    g.knob_off_top = p.bg;
    g.knob_off_bottom = p.bg;
    g.knob_on_top = p.bg;
    g.knob_on_bottom = p.bg;
    g.knob_border = p.fg_muted;
    g.knob_shadow = theme_rgba(0, 0, 0, 50);
    g.knob_shadow_offset = 1;
    // Half of the 24-unit toggle height. The knob's 20 plus an inset of 2 on both sides fills that
    // height, and its radius 10 is half of 20, so these values change together.
    g.track_radius = 12;
    g.knob_radius = 10;
    g.knob_size = 20;
    g.knob_inset = 2;

    VXUI_Slider_Style& sl = t->slider;
    sl.base.fg_color = p.fg;
    sl.track_color = p.fg_muted;
    sl.fill_color = p.accent;
    sl.handle_color = p.accent;
    sl.track_height = 6;
    sl.track_radius = 2;
    sl.handle_size = 12;
    sl.handle_radius = 3;
    // Across the track the handle measures 22, which fits inside the 32 of height_slider; along
    // the track it measures 12, the same as handle_size.
    sl.handle_thickness = 22;
    sl.handle_length_vertical = 22;
    sl.handle_length_horizontal = 12;
    sl.handle_top = p.accent;
    sl.handle_bottom = p.accent;
    sl.handle_border = k.c_2563eb;
    sl.handle_border_width = 1;
    sl.handle_shadow = theme_rgba(0, 0, 0, 40);
    sl.handle_shadow_offset = 1;

    // The combo box reuses the button style type. It rests on the page background, so its hover
    // and pressed faces are each one step lighter than the button's.
    b = &t->combobox;
    b->base.bg_color = p.bg;
    b->base.fg_color = p.fg;
    b->base.border_color = p.neutral_300;
    b->base.border_radius = 3;
    b->base.border_width = 1;
    b->hover_bg = p.bg_subtle;
    b->active_bg = p.bg_muted;
    b->min_width = 100;
    b->min_height = 36;

    // Labels use the darkest neutral, slightly darker than the normal text colour.
    t->label.fg_color = p.neutral_900;
    theme_style_set_padding_sides(t->label, 4);

    VXUI_TextInput_Style* ti = &t->textinput;
    // The first pass styles textinput; the loop step then points ti at textarea for the second.
    // The step can only ever yield textarea, so a third field would need a different loop.
    for (int i = 0; i < 2; ++i, ti = &t->textarea) {
        ti->base.bg_color = p.bg;
        ti->base.fg_color = p.fg;
        ti->base.border_color = p.neutral_300;
        ti->base.border_radius = 3;
        ti->base.border_width = 1;
        ti->placeholder_color = p.fg_muted;
        // Alpha 50 of 255, about 20 percent, lets the text under the selection show through.
        ti->selection_color = theme_color_at_alpha(p.accent, 50);
        ti->cursor_color = p.accent;
    }
    // Both minimums repeat height_text_input and height_text_area from swiss_metrics, so change
    // them together.
    t->textinput.min_height = 36;
    t->textarea.min_height = 160;

    VXUI_Grid_Style& gr = t->grid;
    gr.base.bg_color = p.bg;
    gr.base.fg_color = p.fg;
    gr.base.border_color = p.border;
    gr.base.border_radius = 3;
    gr.base.border_width = 1;
    gr.header_bg = p.bg_subtle;
    gr.header_fg = p.neutral_600;
    // A pale blue face keeps dark text readable, where the standard themes use a solid accent with
    // light text.
    gr.selection_bg = c_bfddff;
    gr.selection_fg = p.neutral_900;
    gr.grid_line_color = p.border;

    VXUI_Diff_Style& d = t->diff;
    d.base.bg_color = p.bg;
    d.base.fg_color = p.fg;
    d.base.border_color = p.border;
    d.base.border_radius = 3;
    d.base.border_width = 1;
    // Line backgrounds are opaque pale colours, paired with dark green and dark red text for
    // contrast.
    d.addition_bg = k.c_f0fdf4;
    d.addition_fg = c_166534;
    d.deletion_bg = k.c_fef2f2;
    d.deletion_fg = c_991b1b;
    d.context_fg = p.neutral_700;
    d.selection_bg = k.c_eff6ff;
    d.hover_bg = p.bg_subtle;
    d.line_number_fg = p.fg_muted;
    d.gutter_bg = p.bg_subtle;
    d.hunk_header_bg = p.bg_muted;
    d.hunk_header_fg = p.accent;
    // Changed words use translucent success and danger colours at alpha 60, strong enough to show
    // against the pale line behind them.
    d.word_addition_bg = theme_color_at_alpha(p.success, 60);
    d.word_deletion_bg = theme_color_at_alpha(p.danger, 60);

    s = &t->treemap;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    s->border_color = p.border;
    s->border_radius = 3;
    s->border_width = 1;
    s->padding = 4;

    s = &t->jaggedtreeview;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    s->border_color = p.border;
    s->border_radius = 3;
    s->border_width = 1;
    s->padding = 4;

    s = &t->flamegraph;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    s->border_color = p.border;
    // No radius is assigned, so the corners stay square as long as the record starts at 0.
    theme_style_set_border_sides(*s, 1);

    t->progressbar.base.bg_color = p.bg_muted;
    t->progressbar.base.fg_color = p.fg;
    // Half of the 8-unit bar height, which rounds the ends completely.
    t->progressbar.base.border_radius = 4;
    t->progressbar.fill_color = p.accent;
    t->progressbar.min_height = 8;

    t->image.fg_color = p.fg;

    s = &t->menu;
    s->bg_color = p.bg;
    s->fg_color = p.fg;
    s->border_color = p.border;
    theme_style_set_border_sides(*s, 1);
    s->border_radius = 8;
    s->shadow_color = theme_rgba(0, 0, 0, 20);
    s->shadow_offset_y = 4;
    s->shadow_spread = 8;
    theme_style_set_padding_sides(*s, 4);

    // No background is assigned for an item at rest. Its margin of 2 adds to the menu's padding of
    // 4, which keeps items 6 units from the menu's edge.
    s = &t->menuitem;
    s->fg_color = p.fg;
    s->border_radius = 3;
    theme_style_set_padding_sides(*s, 8);
    theme_style_set_margin_sides(*s, 2);
}
