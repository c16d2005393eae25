/*
 * Covers parsing a variant name, building a theme from a base and a variant, and remapping colours
 * from one palette to another. A build scales by 5/6 for Compact and 7/6 for Comfortable: standard
 * integer sizes snap to multiples of 4, density lengths stay unrounded floats, and other style
 * fields pass through. The base is only read, so the tests can build from the same built-in themes
 * again and again. The widest test walks the field tables of theme_fields.h instead of naming
 * members.
 */
#include "theme_fields.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using V = VXUI_Theme_Variant;

TEST(ParseThemeVariant, NamesAndAliasesIgnoringAsciiCase) {
    struct Case {
        const char* text;
        bool ok;
        V variant;
    } cases[] = {
        {"regular", true, V::Regular},   {"Regular", true, V::Regular},
        {"compact", true, V::Compact},   {"DENSE", true, V::Compact},
        {"comfortable", true, V::Comfortable}, {"Cozy", true, V::Comfortable},
        {"", false, V::Regular},         {"dense ", false, V::Regular},
        {"compactx", false, V::Regular}, {"spacious", false, V::Regular},
        {"comp", false, V::Regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from Comfortable shows that a refused text writes Regular to the output instead
        // of leaving the caller's value alone.
        V out = V::Comfortable;
        EXPECT_EQ(parse_theme_variant(c.text, &out), c.ok);
        EXPECT_EQ(out, c.variant);
    }
}

TEST(ParseThemeVariant, FoldsOnlyAsciiLetters) {
    // "\xC4\xB0" is a capital dotted I; folding it would be a Unicode rule, not ASCII.
    V out = V::Compact;
    EXPECT_FALSE(parse_theme_variant("cozy\xC4\xB0", &out));
    EXPECT_FALSE(parse_theme_variant("reg\xC4\xB0lar", &out));
    EXPECT_EQ(out, V::Regular);
}

// The member pointer lets one row read the same metric from the base and from both built themes;
// the name is there for the failure message.
struct Size_Case {
    const char* field;
    int16_t VXUI_Theme_Metrics::* member;
    int16_t regular, compact, comfortable;
};

// A size is scaled, rounded to a whole number, then rounded to the nearest count of fours. For 280
// under Compact: 233.33 becomes 233, that is 58.25 fours, so 58 and 232. The progress bar's 8
// comes back to 8 both ways, from 7 and from 9.
TEST(ThemeBuildCurrent, StandardSizesSnapToMultiplesOfFour) {
    const Size_Case swiss_cases[] = {
        {"height_button", &VXUI_Theme_Metrics::height_button, 36, 32, 44},
        {"height_checkbox", &VXUI_Theme_Metrics::height_checkbox, 24, 20, 28},
        {"height_progress_bar", &VXUI_Theme_Metrics::height_progress_bar, 8, 8, 8},
        {"width_text_input", &VXUI_Theme_Metrics::width_text_input, 280, 232, 328},
    };
    const VXUI_Theme compact = theme_build_current(&theme_swiss, V::Compact);
    const VXUI_Theme comfortable = theme_build_current(&theme_swiss, V::Comfortable);
    for (const Size_Case& c : swiss_cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(theme_swiss.metrics.*c.member, c.regular);
        EXPECT_EQ(compact.metrics.*c.member, c.compact);
        EXPECT_EQ(comfortable.metrics.*c.member, c.comfortable);
    }
    // 50 is no multiple of 4: Regular keeps it, the others snap.
    EXPECT_EQ(theme_build_current(&theme_flexoki_light, V::Regular).metrics.default_widget_height, 50);
    // The first rounding decides this one: 41.67 becomes 42, which is 10.5 fours, rounded up to 11
    // and so 44. Snapping 41.67 directly would give 40.
    EXPECT_EQ(theme_build_current(&theme_flexoki_light, V::Compact).metrics.default_widget_height, 44);
    EXPECT_EQ(theme_build_current(&theme_flexoki_light, V::Comfortable).metrics.default_widget_height, 60);
}

TEST(ThemeBuildCurrent, SnappingEdgeValues) {
    // Synthetic sizes around the rounding ties of both steps.
    struct Case {
        // Ties go away from zero in both steps, and on both sides of it: -36 becomes -30, which is
        // -7.5 fours, so -8 and -32.
        int16_t in, compact, comfortable;
    } cases[] = {
        {0, 0, 0},       // 0 stays 0 under every variant
        {1, 0, 0},       // 0.83 -> 1 -> 0.25 -> 0; 1.17 -> 1 -> 0
        {3, 4, 4},       // 2.5 -> 3 -> 0.75 -> 1; 3.5 -> 4 -> 1
        {6, 4, 8},       // 5 -> 1.25 -> 1; 7 -> 1.75 -> 2
        {12, 12, 16},    // 10 -> 2.5: the quarter's tie goes away from zero
        {-36, -32, -44}, // negative sizes mirror the positive ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        VXUI_Theme base{};
        base.metrics.width_image = c.in;
        EXPECT_EQ(theme_build_current(&base, V::Compact).metrics.width_image, c.compact);
        EXPECT_EQ(theme_build_current(&base, V::Comfortable).metrics.width_image, c.comfortable);
        EXPECT_EQ(theme_build_current(&base, V::Regular).metrics.width_image, c.in);
    }
}

TEST(ThemeBuildCurrent, LengthsScaleInSinglePrecisionWithoutRounding) {
    const VXUI_Theme compact = theme_build_current(&theme_swiss, V::Compact);
    const VXUI_Theme comfortable = theme_build_current(&theme_swiss, V::Comfortable);
    EXPECT_EQ(compact.metrics.grid_row_height, 40.0f);
    EXPECT_EQ(comfortable.metrics.grid_row_height, 56.0f);
    EXPECT_FLOAT_EQ(compact.metrics.grid_cell_padding_h, 13.333333f);
    // The check above allows a few units in the last place; this one holds the product to the
    // exact float.
    EXPECT_EQ(compact.metrics.grid_cell_padding_h, 16.0f * (5.0f / 6.0f));
    EXPECT_FLOAT_EQ(comfortable.metrics.grid_cell_padding_h, 18.666666f);
    EXPECT_EQ(compact.metrics.font_size_body, 16.0f);
    EXPECT_EQ(comfortable.metrics.stroke_width_heavy, 2.0f);

    const VXUI_Theme fc = theme_build_current(&theme_flexoki_light, V::Compact);
    const VXUI_Theme fw = theme_build_current(&theme_flexoki_light, V::Comfortable);
    EXPECT_EQ(fc.button.base.padding, 6.6666665f);
    EXPECT_EQ(fw.button.base.padding, 9.333333f);
    // These fields are expected to hold the same values under both variants, so one set of checks
    // serves for the two.
    for (const VXUI_Theme* t : {&fc, &fw}) {
        EXPECT_EQ(t->button.base.border_width, 1.0f);
        EXPECT_EQ(t->button.base.border_radius, 6.0f);
        EXPECT_EQ(t->button.min_height, 30.0f);     // button minimums keep their size
    }
    EXPECT_EQ(fc.progressbar.min_height, 30.0f);    // 36 x 5/6, one of the two scaled kind lengths
    EXPECT_EQ(fc.scrollview.scrollbar_width, 8.0f * (5.0f / 6.0f));
}

// The size of the comparison follows the field's type, and whatever is neither a colour nor a
// float is read as int16_t. A new field type needs its own branch, or only its first two bytes
// would be compared. Comparing bytes also tells 0.0 from -0.0.
bool same_field(const void* a, const void* b, const Theme_Field& f) {
    size_t n = f.type == Theme_Field_Type::Color ? sizeof(VXUI_Color)
               : f.type == Theme_Field_Type::F32 ? sizeof(float)
                                                 : sizeof(int16_t);
    return std::memcmp(theme_field_address(a, f), theme_field_address(b, f), n) == 0;
}

// Names match whole. This is a list of exemptions: a field named here is not checked by the walk
// below, so adding a name loosens the test for every slot that has such a field.
bool is_density_length(const char* name) {
    for (const char* n : {"padding_top", "padding_right", "padding_bottom", "padding_left",
                          "margin_top", "margin_right", "margin_bottom", "margin_left", "padding",
                          "margin", "spacing", "scrollbar_width"})
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

// Walks every style field of every slot: colours, borders, radii and shadows
// must survive the variants; the button classes must come through whole.
TEST(ThemeBuildCurrent, OnlyDensityLengthsOfStylesChange) {
    int slot_count = 0;
    const Theme_Slot* slots = theme_slots(&slot_count);
    // A wrong count stops the test at once, so a shortened table cannot let the walk pass with
    // slots left out.
    ASSERT_EQ(slot_count, 27);
    for (const VXUI_Theme* base : {&theme_swiss, &theme_flexoki_light, &theme_gruvbox_light,
                                   &theme_gruvbox_dark}) {
        for (V v : {V::Compact, V::Comfortable}) {
            const VXUI_Theme built = theme_build_current(base, v);
            EXPECT_EQ(built.name, base->name);
            EXPECT_EQ(std::memcmp(&built.palette, &base->palette, sizeof base->palette), 0);
            // The two button classes are compared as whole records, so even their paddings and
            // margins, which vary in other slots, must stay as in the base.
            EXPECT_EQ(std::memcmp(&built.button_primary, &base->button_primary,
                                  sizeof base->button_primary), 0);
            EXPECT_EQ(std::memcmp(&built.button_ghost, &base->button_ghost,
                                  sizeof base->button_ghost), 0);
            for (int s = 0; s < slot_count; ++s) {
                // A slot's offset counts bytes from the start of a theme, so the same offset finds
                // the matching style in both.
                const char* a = reinterpret_cast<const char*>(base) + slots[s].offset;
                const char* b = reinterpret_cast<const char*>(&built) + slots[s].offset;
                // The common fields and the slot's own fields are resolved from the same slot
                // start; neither list alone covers the style.
                for (Theme_Field_List list : {theme_common_style_fields(), slots[s].kind_fields}) {
                    for (int i = 0; i < list.count; ++i) {
                        const Theme_Field& f = list.fields[i];
                        // min_height is exempt for the progress bar alone. Putting it in
                        // is_density_length would also stop checking it in other slots, where it
                        // must not change.
                        bool scaled_kind_length =
                            std::strcmp(slots[s].name, "progressbar") == 0 &&
                            std::strcmp(f.name, "min_height") == 0;
                        if (is_density_length(f.name) || scaled_kind_length) continue;
                        EXPECT_TRUE(same_field(a, b, f))
                            << base->name << " " << theme_variant_name(v) << " "
                            << slots[s].name << "." << f.name;
                    }
                }
            }
        }
    }
}

TEST(ThemeBuildCurrent, RegularIsAnExactCopyAndBuildingNeverCompounds) {
    const VXUI_Theme regular = theme_build_current(&theme_gruvbox_dark, V::Regular);
    EXPECT_EQ(std::memcmp(&regular.palette, &theme_gruvbox_dark.palette, sizeof regular.palette), 0);
    EXPECT_EQ(std::memcmp(&regular.metrics, &theme_gruvbox_dark.metrics, sizeof regular.metrics), 0);
    // Compares everything from window to the end of the theme, so a style member added after
    // window is covered without a change here.
    EXPECT_EQ(std::memcmp(&regular.window, &theme_gruvbox_dark.window,
                          sizeof(VXUI_Theme) - offsetof(VXUI_Theme, window)), 0);

    // Building from an earlier result would shrink further: a button height of 36 gives 32, and 32
    // would then give 28.
    const VXUI_Theme once = theme_build_current(&theme_swiss, V::Compact);
    const VXUI_Theme twice = theme_build_current(&theme_swiss, V::Compact);
    EXPECT_EQ(std::memcmp(&once.metrics, &twice.metrics, sizeof once.metrics), 0);
    EXPECT_EQ(theme_swiss.metrics.height_button, 36);  // the base is never written
    EXPECT_EQ(theme_swiss.panel.padding_top, 16.0f);
}

// A null base is a valid input that yields empty values, and the variant has nothing to scale.
TEST(ThemeBuildCurrent, NilBaseGivesAnAllZeroTheme) {
    const VXUI_Theme t = theme_build_current(nullptr, V::Compact);
    EXPECT_TRUE(t.name.empty());
    EXPECT_EQ(t.metrics.height_button, 0);
    EXPECT_EQ(t.palette.bg, VXUI_Color{});
    EXPECT_EQ(t.menuitem.margin, 0.0f);
}

TEST(ThemePaletteRemap, FirstEqualEntryWinsAndOthersPassThrough) {
    VXUI_Color_Palette from{}, to{};
    // The palette is walked as an array from bg, which depends on bg being its first member and
    // the colours lying side by side without other members between them.
    VXUI_Color* f = &from.bg;
    VXUI_Color* t = &to.bg;
    for (int i = 0; i < VXUI_PALETTE_COLOR_COUNT; ++i) {
        // The index is stored as red in one palette and green in the other, so a remapped colour
        // shows which entry was matched.
        f[i] = {uint8_t(i), 0, 0, 255};
        t[i] = {0, uint8_t(i), 0, 255};
    }
    from.neutral_500 = from.fg_muted;  // entry 5 and entry 18 equal, as in the gruvbox palettes
    // Both entries now equal the input; the earlier one wins, so the result carries green 5 and
    // not 18.
    EXPECT_EQ(theme_palette_remap_color(from.fg_muted, &from, &to), to.fg_muted);
    EXPECT_EQ(theme_palette_remap_color(from.neutral_900, &from, &to), to.neutral_900);
    // A colour equal in red, green and blue but not alpha matches nothing.
    VXUI_Color translucent = from.accent;
    translucent.alpha = 50;
    EXPECT_EQ(theme_palette_remap_color(translucent, &from, &to), translucent);

    // One style mixes the three outcomes: colours found in the palette are replaced, a colour that
    // matches no entry stays, and a length such as padding is not touched.
    VXUI_Widget_Style s{};
    s.bg_color = from.bg;
    s.shadow_color = from.border;
    s.fg_color = translucent;
    s.padding = 7;
    VXUI_Widget_Style r = theme_palette_remap_style(&s, &from, &to);
    EXPECT_EQ(r.bg_color, to.bg);
    EXPECT_EQ(r.shadow_color, to.border);
    EXPECT_EQ(r.fg_color, translucent);
    EXPECT_EQ(r.padding, 7.0f);
}

}  // namespace
