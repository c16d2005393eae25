// The 16 base colours the view derives from the theme. The hues come from
// the theme's palette; their lightness is then moved (in linear light, so
// the hue stays) until the colour pairs that full-screen programs draw their
// boxes, menus and dialogs with are readable. A theme whose colours cannot
// get there falls back to the fixed table every terminal starts with.
//
// Sections: luminance, derivation, the readable pairs.
#include "terminal_view.h"

#include "fast_cell.h"
#include "vxui_color_light.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cmath>
#include <utility>

// ---- Luminance ---------------------------------------------------------------------

namespace {

double to_linear(uint8_t v) { return vxui_srgb_to_linear(v); }
uint8_t to_srgb(double c) { return vxui_linear_to_srgb(c); }
double lum(VXUI_Color c) { return vxui_relative_luminance(c); }
double contrast(VXUI_Color a, VXUI_Color b) { return vxui_contrast_ratio(a, b); }

// Scaling every linear channel scales the luminance by the same factor and
// keeps hue and saturation.
VXUI_Color darken_to(VXUI_Color c, double target) {
    const double l = lum(c);
    if (l <= target) return c;
    const double k = std::max(target, 0.0) / l;
    return {to_srgb(to_linear(c.red) * k), to_srgb(to_linear(c.green) * k), to_srgb(to_linear(c.blue) * k), 255};
}

// Mixing towards white in linear light keeps the hue and gives up only
// saturation.
VXUI_Color lighten_to(VXUI_Color c, double target) {
    const double l = lum(c);
    if (l >= target) return c;
    const double s = l >= 1.0 ? 0.0 : (std::min(target, 1.0) - l) / (1.0 - l);
    auto ch = [s](uint8_t v) { return to_srgb(to_linear(v) + (1.0 - to_linear(v)) * s); };
    return {ch(c.red), ch(c.green), ch(c.blue), 255};
}

// The largest luminance a colour may have to stay `ratio` darker than one
// of luminance `l`, and the smallest to stay `ratio` lighter.
double darker_than(double l, double ratio) { return (l + 0.05) / ratio - 0.05; }
double lighter_than(double l, double ratio) { return ratio * (l + 0.05) - 0.05; }

// Rounding to bytes moves a luminance a little: the derivation aims above
// the ratio it is checked against.
constexpr double AIM = 4.65;
// White stays below paper white so that bright white can still be lighter;
// blue is not darkened past BLUE_MIN to spare yellow (yellow on blue).
constexpr double WHITE_MIN = 0.7, WHITE_MAX = 0.85, BLUE_MIN = 0.03, STEP = 0.01;

enum : int { Black = 0, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// ---- Derivation --------------------------------------------------------------------

void derive_hues(const VXUI_Color_Palette& p, VXUI_Color out[16]) {
    auto mix = [](VXUI_Color a, double pa, VXUI_Color b, double pb) {
        auto ch = [&](uint8_t x, uint8_t y) { return uint8_t(std::clamp(double(x) * pa + double(y) * pb, 0.0, 255.0)); };
        return VXUI_Color{ch(a.red, b.red), ch(a.green, b.green), ch(a.blue, b.blue), 255};
    };
    const VXUI_Color s = p.bg_subtle;
    const double luma = 0.299 * s.red + 0.587 * s.green + 0.114 * s.blue;
    const VXUI_Color contrast = luma <= 128 ? p.neutral_0 : p.neutral_900;
    out[0] = mix(p.neutral_900, 0.55, p.bg, 0.45);
    out[1] = p.danger;
    out[2] = p.success;
    out[3] = p.warning;
    out[4] = p.accent;
    out[5] = mix(p.accent, 0.55, p.danger, 0.45);
    out[6] = mix(p.accent, 0.45, p.success, 0.55);
    out[7] = mix(p.neutral_100, 0.4, p.fg, 0.6);
    out[8] = mix(p.fg_muted, 0.82, contrast, 0.18);
    out[9] = mix(p.danger, 0.76, contrast, 0.24);
    out[10] = mix(p.success, 0.76, contrast, 0.24);
    out[11] = mix(p.warning, 0.76, contrast, 0.24);
    out[12] = mix(p.accent, 0.76, contrast, 0.24);
    out[13] = mix(out[5], 0.76, contrast, 0.24);
    out[14] = mix(out[6], 0.76, contrast, 0.24);
    out[15] = mix(out[7], 0.88, contrast, 0.12);
    for (int i = 1; i <= 4; ++i) out[i].alpha = 255;
}

// Moves the lightness of the eight normal colours (and bright white) until
// the pairs hold, in an order where each step only eases the later ones.
void make_readable(const VXUI_Color_Palette& p, VXUI_Color c[16]) {
    const double fg = lum(p.fg);
    const bool light_text = fg > lum(p.bg_subtle);
    c[White] = darken_to(lighten_to(c[White], WHITE_MIN), WHITE_MAX);
    for (int i = Black; i < White; ++i) c[i] = darken_to(c[i], lum(c[White]) - STEP);
    // The default foreground on the backgrounds of the other lightness: with
    // light text black and blue, with dark text white and cyan.
    if (light_text) {
        c[Black] = darken_to(c[Black], darker_than(fg, AIM));
        c[Blue] = darken_to(c[Blue], darker_than(fg, AIM));
    } else {
        c[White] = lighten_to(c[White], lighter_than(fg, AIM));
        c[Cyan] = lighten_to(c[Cyan], lighter_than(fg, AIM));
    }
    c[Black] = darken_to(c[Black], std::min(darker_than(lum(c[White]), AIM), 0.02));
    // Yellow on blue: a darker blue first, as far as it keeps its colour,
    // so that yellow keeps its own; then a lighter yellow if still needed.
    c[Blue] = darken_to(c[Blue], std::min(darker_than(lum(c[White]), AIM),
                                          std::max(BLUE_MIN, darker_than(lum(c[Yellow]), AIM))));
    c[Yellow] = lighten_to(c[Yellow], lighter_than(lum(c[Blue]), AIM));
    c[Cyan] = lighten_to(c[Cyan], lighter_than(lum(c[Black]), AIM));
    double darkest = 1.0, lightest = 0.0;
    for (int i = Red; i < White; ++i) darkest = std::min(darkest, lum(c[i]));
    for (int i = Black; i < White; ++i) lightest = std::max(lightest, lum(c[i]));
    c[Black] = darken_to(c[Black], darkest * 0.8);
    c[White] = lighten_to(c[White], lightest + STEP);
    // Bright white half way from white to paper white, as terminals set it.
    c[15] = lighten_to(c[15], (lum(c[White]) + 1.0) * 0.5);
}

// ---- The readable pairs ------------------------------------------------------------

// Text on a background, as programs pair the base colours: black and white
// both ways, white and yellow on blue, black on cyan, and the default
// foreground on those backgrounds of the other lightness (with light text
// black and blue; with dark text white and cyan: the remaining ones must
// contrast with the other side already, and cannot with both).
bool readable(const VXUI_Color_Palette& p, const VXUI_Color c[16]) {
    const bool light_text = lum(p.fg) > lum(p.bg_subtle);
    const VXUI_Color fg = p.fg;
    const std::pair<VXUI_Color, VXUI_Color> pairs[] = {
        {c[Black], c[White]}, {c[White], c[Blue]}, {c[Black], c[Cyan]}, {c[Yellow], c[Blue]},
        {fg, light_text ? c[Black] : c[White]}, {fg, light_text ? c[Blue] : c[Cyan]},
    };
    for (const auto& [text, back] : pairs)
        if (contrast(text, back) < 4.5) return false;
    for (int i = Red; i < White; ++i)
        if (lum(c[Black]) >= lum(c[i]) || lum(c[White]) <= lum(c[i])) return false;
    return lum(c[15]) > lum(c[White]);
}

}  // namespace

void terminal_theme_base_colors(const VXUI_Theme* theme, VXUI_Color out[16]) {
    derive_hues(theme->palette, out);
    make_readable(theme->palette, out);
    if (readable(theme->palette, out)) return;
    for (int i = 0; i < 16; ++i) out[i] = {FAST_BASE_COLORS[i].r, FAST_BASE_COLORS[i].g, FAST_BASE_COLORS[i].b, 255};
}
