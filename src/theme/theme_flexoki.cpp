// "flexoki-light": warm paper tones with an ink-blue accent.
#include "theme_standard.h"

// Fills a theme with the light flexoki look in three steps: palette, shared styles, button
// classes. The palette comes first so the shared step can read it, and the knob colour is set
// after that step so it cannot be overwritten.
void theme_assemble_flexoki_light(VXUI_Theme* t) {
    t->name = "flexoki-light";

    VXUI_Color_Palette& p = t->palette;
    p.bg = color_from_hex(0xfffcf0);
    p.bg_subtle = color_from_hex(0xf2f0e5);
    p.bg_muted = color_from_hex(0xe6e4d9);
    p.fg = color_from_hex(0x100f0f);
    p.fg_subtle = color_from_hex(0x6f6e69);
    p.fg_muted = color_from_hex(0x878580);
    p.accent = color_from_hex(0x205ea6);
    p.success = color_from_hex(0x66800b);
    p.warning = color_from_hex(0xad8301);
    p.danger = color_from_hex(0xaf3029);
    p.border = color_from_hex(0xcecdc3);
    // The neutrals run from light to dark and repeat palette roles: 0 is bg, 200 is border, 500 is
    // fg_muted. Change both together.
    p.neutral_0 = color_from_hex(0xfffcf0);
    p.neutral_50 = color_from_hex(0xf2f0e5);
    p.neutral_100 = color_from_hex(0xe6e4d9);
    p.neutral_200 = color_from_hex(0xcecdc3);
    p.neutral_300 = color_from_hex(0xb7b5ac);
    p.neutral_400 = color_from_hex(0x9f9d96);
    p.neutral_500 = color_from_hex(0x878580);
    p.neutral_600 = color_from_hex(0x6f6e69);
    p.neutral_700 = color_from_hex(0x575653);
    p.neutral_800 = color_from_hex(0x403e3c);
    p.neutral_900 = color_from_hex(0x282726);

    theme_assemble_standard_styles(t);

    t->toggleswitch.knob_on_top = color_from_hex(0x4385be);

    theme_assemble_button_classes(t, color_from_hex(0x4385be), color_from_hex(0x1a4f8c));
}
