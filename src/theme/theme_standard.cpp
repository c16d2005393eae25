// What "flexoki-light", "gruvbox-light" and "gruvbox-dark" have in common:
// one metrics block and the style values they agree on. Each theme's own file
// fills its palette, calls theme_assemble_standard_styles and then overrides
// the slots where it differs.
#include "theme_standard.h"

// Base sizes in UI units for the assembler below, which copies the block whole into a theme. Body
// text at 16 equals h5 and h6, so the smallest headings do not stand out from it by size. Several
// heights here reappear as min_height in the styles further down, such as 36 for the combo box,
// and the two must be changed together to stay equal.
const VXUI_Theme_Metrics theme_shared_metrics = {
    .font_size_h1 = 39, .font_size_h2 = 31, .font_size_h3 = 25, .font_size_h4 = 20,
    .font_size_h5 = 16, .font_size_h6 = 16,
    // Left at 0 this would draw section text at size 0; 12 sits below the
    // 16-unit captions of this type scale as 11 does below 13 in "swiss".
    .font_size_section = 12, .font_size_body = 16, .font_size_code = 14,
    .code_line_height_scale = 1.4f, .body_line_height_scale = 1.2f,
    .radius_none = 0, .radius_small = 4, .radius_medium = 8, .radius_large = 10,
    .stroke_width_light = 1, .stroke_width_regular = 2, .stroke_width_heavy = 4,
    .height_button = 36, .height_text_input = 36, .height_combo_box = 36, .height_checkbox = 24,
    .height_radio_button = 24, .height_progress_bar = 36, .height_slider = 40,
    .height_toggle_switch = 28, .height_rotary_dial = 160, .height_label_base = 24,
    .width_text_input = 200, .width_text_area = 300, .width_combo_box = 150, .width_slider = 200,
    .width_toggle_switch = 48, .width_rotary_dial = 160, .width_progress_bar = 200,
    .width_scroll_view = 200, .width_tab_view = 300, .width_grid = 400, .width_treemap = 200,
    .width_jagged_tree_view = 400, .width_image = 100,
    .height_text_area = 100, .height_scroll_view = 150, .height_tab_view = 200, .height_grid = 200,
    .height_treemap = 200, .height_jagged_tree_view = 300, .height_image = 100,
    .default_widget_width = 100, .default_widget_height = 50,
    .grid_row_height = 48,
    .grid_header_padding_v = 12, .grid_header_padding_h = 16,
    .grid_default_column_width = 160,
    .grid_cell_padding_h = 12, .grid_cell_padding_v = 8,
    .button_padding_h = 16,
    .label_padding_h = 4, .label_padding_v = 4,
    .check_box_size = 20, .check_gap = 8, .check_padding_r = 8,
    .radio_circle_size = 20, .radio_gap = 8, .radio_padding_r = 8,
    .text_input_padding_h = 8, .text_input_padding_v = 8,
    .text_cursor_gap = 3, .text_cursor_width = 3,
    .default_spacing = 24, .default_margin = 0, .default_padding = 16,
};

// Writes only the uniform border_width, which stands for all four sides when above 0. Padding,
// margin, spacing, gradient and shadow are left as they were, so callers set those themselves.
// Radius comes before width and both are floats, so swapping them still compiles.
static void set_box(VXUI_Widget_Style& s, VXUI_Color bg, VXUI_Color fg, VXUI_Color border,
                    float radius, float border_width) {
    s.bg_color = bg;
    s.fg_color = fg;
    s.border_color = border;
    s.border_radius = radius;
    s.border_width = border_width;
}

// Colours are copied out of the palette slot by slot, so a palette edit made after this call does
// not reach the styles. Fields that are not assigned keep what the record already held, and the
// name, button_primary and button_ghost are not touched.
void theme_assemble_standard_styles(VXUI_Theme* t) {
    const VXUI_Color_Palette& p = t->palette;
    // This replaces every metric, so a theme that wants its own sizes has to set them after the
    // call.
    t->metrics = theme_shared_metrics;

    t->window.bg_color = p.bg;
    t->window.fg_color = p.fg;

    set_box(t->panel, p.bg_subtle, p.fg, p.border, 6, 1);
    t->panel.padding = 16;
    t->panel.margin = 8;

    set_box(t->card, p.bg, p.fg, p.border, 8, 1);
    t->card.padding = 20;
    t->card.margin = 12;

    t->hbox.fg_color = p.fg;
    t->vbox.fg_color = p.fg;

    set_box(t->scrollview.base, p.bg_subtle, p.fg, p.border, 4, 1);
    t->scrollview.scrollbar_width = 8;
    t->scrollview.scrollbar_color = p.neutral_300;
    t->scrollview.scrollbar_hover = p.fg_muted;

    set_box(t->tabview, p.bg, p.fg, p.border, 4, 1);

    set_box(t->button.base, p.bg_muted, p.fg, p.border, 6, 1);
    t->button.base.padding = 8;
    // Hover takes the border colour, so the hovered face matches the button's edge; pressed moves
    // on to neutral_300.
    t->button.hover_bg = p.border;
    t->button.active_bg = p.neutral_300;
    t->button.min_width = 64;
    t->button.min_height = 30;

    // Both controls share one look, and the loop keeps them in step.
    for (VXUI_Check_Style* c : {&t->checkbox, &t->radiobutton}) {
        set_box(c->base, p.bg, p.fg, p.border, 4, 2);
        c->check_color = p.accent;
        c->checked_bg = p.accent;
    }
    // Has to follow the loop, which sets 4. Half of the 20-unit radio_circle_size is 10, which
    // makes the box a circle.
    t->radiobutton.base.border_radius = 10;

    VXUI_Toggle_Style& g = t->toggleswitch;
    set_box(g.base, p.bg_subtle, p.fg, p.border, 14, 1);
    g.base.bg_gradient_top = p.bg;
    g.base.bg_gradient_bottom = p.bg_muted;
    g.track_on_top = p.bg;
    g.track_on_bottom = p.bg_muted;
    g.track_on_border = p.border;
    g.knob_off_top = p.bg;
    g.knob_off_bottom = p.bg_muted;
    g.knob_on_bottom = p.accent;
    g.knob_border = p.border;
    g.knob_shadow = theme_rgba(0, 0, 0, 40);
    g.knob_shadow_offset = 1;
    // The toggle's numbers depend on each other: knob 24 plus an inset of 2 on both sides gives
    // the 28 of height_toggle_switch, and the radii 14 and 12 are half of 28 and 24. Changing one
    // size means recalculating the rest.
    g.track_radius = 14;
    g.knob_radius = 12;
    g.knob_size = 24;
    g.knob_inset = 2;

    VXUI_Slider_Style& sl = t->slider;
    sl.base.fg_color = p.fg;
    sl.base.border_radius = 3;
    sl.track_color = p.border;
    sl.fill_color = p.accent;
    sl.handle_color = p.accent;
    sl.track_height = 6;
    // Half of the track height of 6, so the track ends are fully rounded.
    sl.track_radius = 3;
    sl.handle_size = 16;
    sl.handle_radius = 3;

    set_box(t->combobox.base, p.bg, p.fg, p.border, 6, 1);
    t->combobox.base.padding = 8;
    t->combobox.hover_bg = p.bg_subtle;
    t->combobox.active_bg = p.bg_muted;
    t->combobox.min_width = 100;
    t->combobox.min_height = 36;

    t->label.fg_color = p.fg;
    t->label.padding = 2;

    // Colours and frame are common to both fields; padding and minimum height differ and are set
    // after the loop.
    for (VXUI_TextInput_Style* ti : {&t->textinput, &t->textarea}) {
        set_box(ti->base, p.bg, p.fg, p.border, 6, 1);
        ti->placeholder_color = p.fg_muted;
        ti->selection_color = p.accent;
        ti->cursor_color = p.accent;
    }
    t->textinput.base.padding = 8;
    t->textinput.min_height = 36;
    t->textarea.base.padding = 12;
    t->textarea.min_height = 100;

    VXUI_Grid_Style& gr = t->grid;
    set_box(gr.base, p.bg, p.fg, p.border, 4, 1);
    gr.header_bg = p.bg_subtle;
    gr.header_fg = p.fg;
    gr.row_alt_bg = p.bg_subtle;
    // Selected cells swap roles: the accent becomes the face and the page background becomes the
    // text colour.
    gr.selection_bg = p.accent;
    gr.selection_fg = p.bg;
    gr.grid_line_color = p.border;

    VXUI_Diff_Style& d = t->diff;
    set_box(d.base, p.bg, p.fg, p.border, 4, 1);
    // Whole changed lines get a weak tint at alpha 40, while changed words use the same colour at
    // 100, so they stand out within their line.
    d.addition_bg = theme_color_at_alpha(p.success, 40);
    d.addition_fg = p.success;
    d.deletion_bg = theme_color_at_alpha(p.danger, 40);
    d.deletion_fg = p.danger;
    d.context_fg = p.fg;
    d.selection_bg = theme_color_at_alpha(p.accent, 100);
    // Weaker than the selection's 100, so hovering does not look like selecting.
    d.hover_bg = theme_color_at_alpha(p.accent, 60);
    d.line_number_fg = p.fg_muted;
    d.gutter_bg = p.bg_subtle;
    d.hunk_header_bg = p.bg_muted;
    d.hunk_header_fg = p.accent;
    d.word_addition_bg = theme_color_at_alpha(p.success, 100);
    d.word_deletion_bg = theme_color_at_alpha(p.danger, 100);

    set_box(t->treemap, p.bg, p.fg, p.border, 4, 1);
    t->treemap.padding = 8;

    set_box(t->jaggedtreeview, p.bg_subtle, p.fg, p.border, 0, 1);
    t->jaggedtreeview.padding = 4;

    set_box(t->flamegraph, p.bg, p.fg, p.border, 0, 1);

    t->progressbar.base.bg_color = p.border;
    t->progressbar.base.fg_color = p.fg;
    t->progressbar.base.border_radius = 4;
    t->progressbar.fill_color = p.accent;
    // Equal to height_progress_bar in the metrics above.
    t->progressbar.min_height = 36;

    t->image.fg_color = p.fg;

    set_box(t->menu, p.bg, p.fg, p.border, 6, 1);
    t->menu.padding = 4;

    t->menuitem.fg_color = p.fg;
    t->menuitem.border_radius = 4;
    t->menuitem.padding = 8;
    t->menuitem.margin = 2;
}

// Left unset, a "btn-primary" or "btn-ghost" button would get a transparent
// face and transparent text, so these themes give both classes a real look:
// primary is an accent-filled button, ghost a borderless one that shows the
// plain button's hover and pressed faces.
void theme_assemble_button_classes(VXUI_Theme* t, VXUI_Color primary_hover,
                                   VXUI_Color primary_active) {
    const VXUI_Color_Palette& p = t->palette;
    VXUI_Button_Style& pr = t->button_primary;
    // The label takes the page background colour, and the border matches the fill so no separate
    // edge shows. Radius, padding and minimum sizes come from the plain button, which is why a
    // theme must finish its button overrides first.
    set_box(pr.base, p.accent, p.bg, p.accent, t->button.base.border_radius, 1);
    pr.base.padding = t->button.base.padding;
    // The palette has a single accent with no darker steps, so the caller supplies these two
    // shades.
    pr.hover_bg = primary_hover;
    pr.active_bg = primary_active;
    pr.min_width = t->button.min_width;
    pr.min_height = t->button.min_height;

    VXUI_Button_Style& gh = t->button_ghost;
    // Background and border are deliberately not assigned here; only the hover and pressed faces
    // are copied from the plain button.
    gh.base.fg_color = p.fg;
    gh.base.border_radius = t->button.base.border_radius;
    gh.base.padding = t->button.base.padding;
    gh.hover_bg = t->button.hover_bg;
    gh.active_bg = t->button.active_bg;
    gh.min_width = t->button.min_width;
    gh.min_height = t->button.min_height;
}
