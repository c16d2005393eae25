// The two gruvbox looks: "gruvbox-light" on cream, "gruvbox-dark" on charcoal.
#include "theme_standard.h"

// Two builders fill a theme in the same order: name, palette, shared styles, adjustments to single
// slots, then button classes. The palette must be complete before the shared step, which receives
// nothing but the theme. Adjustments come after that step so it cannot overwrite them, and before
// the button classes so that call gets the changed button slot. Each builder works only through
// the theme it is given.
void theme_assemble_gruvbox_light(VXUI_Theme* t) {
    t->name = "gruvbox-light";

    VXUI_Color_Palette& p = t->palette;
    p.bg = color_from_hex(0xfbf1c7);
    p.bg_subtle = color_from_hex(0xf2e5bc);
    p.bg_muted = color_from_hex(0xebdbb2);
    p.fg = color_from_hex(0x3c3836);
    p.fg_subtle = color_from_hex(0x504945);
    p.fg_muted = color_from_hex(0x928374);
    p.accent = color_from_hex(0x458588);
    p.success = color_from_hex(0x98971a);
    p.warning = color_from_hex(0xd79921);
    p.danger = color_from_hex(0xcc241d);
    p.border = color_from_hex(0xd5c4a1);
    p.neutral_0 = color_from_hex(0xfbf1c7);
    // Slightly lighter than neutral_0, so the ramp darkens steadily only from here on; neutral_0
    // has to stay equal to bg.
    p.neutral_50 = color_from_hex(0xf9f5d7);
    p.neutral_100 = color_from_hex(0xf2e5bc);
    p.neutral_200 = color_from_hex(0xebdbb2);
    p.neutral_300 = color_from_hex(0xd5c4a1);
    p.neutral_400 = color_from_hex(0xbdae93);
    p.neutral_500 = color_from_hex(0x928374);
    p.neutral_600 = color_from_hex(0x7c6f64);
    p.neutral_700 = color_from_hex(0x665c54);
    p.neutral_800 = color_from_hex(0x504945);
    p.neutral_900 = color_from_hex(0x3c3836);

    theme_assemble_standard_styles(t);

    // A softer line colour than `border` for frames around content.
    const VXUI_Color soft_line = color_from_hex(0xe7d7be);
    t->panel.bg_color = p.bg_muted;
    t->panel.spacing = 10;
    t->card.border_color = soft_line;
    t->hbox.spacing = 10;
    t->vbox.spacing = 10;
    t->scrollview.base.border_color = soft_line;
    t->scrollview.scrollbar_color = p.neutral_400;
    t->scrollview.scrollbar_hover = color_from_hex(0xa89984);
    t->button.active_bg = p.neutral_400;
    t->toggleswitch.knob_on_top = color_from_hex(0x6fa6a8);
    t->grid.header_bg = p.bg_muted;
    t->grid.grid_line_color = soft_line;
    t->diff.addition_fg = color_from_hex(0x79740e);
    t->diff.deletion_fg = color_from_hex(0x9d0006);
    t->treemap.border_color = soft_line;
    t->jaggedtreeview.border_color = soft_line;

    theme_assemble_button_classes(t, color_from_hex(0x6fa6a8), color_from_hex(0x076678));
}

// Here the neutral ramp runs from dark to light, so neutral_0 still equals bg and neutral_900
// still equals fg. Code that picks a neutral by number keeps its contrast in both looks.
void theme_assemble_gruvbox_dark(VXUI_Theme* t) {
    t->name = "gruvbox-dark";

    VXUI_Color_Palette& p = t->palette;
    p.bg = color_from_hex(0x282828);
    p.bg_subtle = color_from_hex(0x3c3836);
    p.bg_muted = color_from_hex(0x504945);
    p.fg = color_from_hex(0xebdbb2);
    p.fg_subtle = color_from_hex(0xd5c4a1);
    p.fg_muted = color_from_hex(0x928374);
    p.accent = color_from_hex(0x83a598);
    p.success = color_from_hex(0xb8bb26);
    p.warning = color_from_hex(0xfabd2f);
    p.danger = color_from_hex(0xfb4934);
    p.border = color_from_hex(0x504945);
    p.neutral_0 = color_from_hex(0x282828);
    p.neutral_50 = color_from_hex(0x1d2021);
    p.neutral_100 = color_from_hex(0x3c3836);
    p.neutral_200 = color_from_hex(0x504945);
    p.neutral_300 = color_from_hex(0x665c54);
    p.neutral_400 = color_from_hex(0x7c6f64);
    p.neutral_500 = color_from_hex(0x928374);
    p.neutral_600 = color_from_hex(0xa89984);
    p.neutral_700 = color_from_hex(0xbdae93);
    p.neutral_800 = color_from_hex(0xd5c4a1);
    p.neutral_900 = color_from_hex(0xebdbb2);

    theme_assemble_standard_styles(t);

    // One step between bg and bg_subtle for alternate rows and gutters.
    const VXUI_Color alt_row = color_from_hex(0x32302f);
    t->hbox.spacing = 10;
    t->vbox.spacing = 10;
    t->scrollview.scrollbar_hover = p.neutral_400;
    // border and bg_muted are the same colour in this palette, so an outline in border would
    // vanish against a bg_muted fill. neutral_300 is one step lighter.
    t->button.base.border_color = p.neutral_300;
    t->button.hover_bg = p.neutral_300;
    t->button.active_bg = p.neutral_400;
    t->checkbox.base.border_color = p.neutral_300;
    t->radiobutton.base.border_color = p.neutral_300;

    VXUI_Toggle_Style& g = t->toggleswitch;
    g.base.bg_gradient_top = p.bg_muted;
    g.base.bg_gradient_bottom = p.bg_subtle;
    g.base.border_color = p.neutral_300;
    // The on track gets the same three colours as the base gradient and border above, so the
    // difference between on and off rests on the knob colours.
    g.track_on_top = p.bg_muted;
    g.track_on_bottom = p.bg_subtle;
    g.track_on_border = p.neutral_300;
    g.knob_off_top = p.neutral_300;
    g.knob_on_top = color_from_hex(0x8ec07c);
    g.knob_shadow = theme_rgba(0, 0, 0, 60);

    t->grid.row_alt_bg = alt_row;
    // Tints are made from success and danger, so they follow the palette. Whole lines use alpha 50
    // and changed words 120, which lets the words stand out within their line.
    t->diff.addition_bg = theme_color_at_alpha(p.success, 50);
    t->diff.deletion_bg = theme_color_at_alpha(p.danger, 50);
    t->diff.gutter_bg = alt_row;
    t->diff.hunk_header_bg = p.bg_subtle;
    t->diff.word_addition_bg = theme_color_at_alpha(p.success, 120);
    t->diff.word_deletion_bg = theme_color_at_alpha(p.danger, 120);
    t->progressbar.base.bg_color = p.bg_muted;

    theme_assemble_button_classes(t, color_from_hex(0x8ec07c), color_from_hex(0x458588));
}
