/*
 * Checks how a widget kind leads to a style slot of the current theme, and how the slot's uniform
 * and per-side values fold into four sides. The current theme is process state that outlives a
 * test, so the fixture selects "swiss" at Regular before each one. The folding is tried first on a
 * style built by hand, then through the lookups by kind, which follow every later change of theme
 * or variant.
 */
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using K = VXUI_WidgetKind;

// Sides are given clockwise from the top and compared exactly, so scaled expectations must be
// computed in float too.
void expect_sides(VXUI_Sides s, float top, float right, float bottom, float left) {
    EXPECT_EQ(s.top, top);
    EXPECT_EQ(s.right, right);
    EXPECT_EQ(s.bottom, bottom);
    EXPECT_EQ(s.left, left);
}

class ThemeLookup : public ::testing::Test {
protected:
    void SetUp() override {
        theme_set_variant(VXUI_Theme_Variant::Regular);
        theme_set_by_name("swiss");
    }
};

// Addresses are compared, not contents, because two slots with equal values would otherwise pass
// for each other. Kinds are written as raw numbers so that values far outside the known range, 200
// and 255, can show the fallback to the panel slot.
TEST_F(ThemeLookup, EveryKindReachesItsSlot) {
    const VXUI_Theme* t = theme_get_current();
    struct Case {
        uint8_t kind;
        const VXUI_Widget_Style* slot;
    } cases[] = {
        {0, &t->button.base},        {1, &t->label},
        {2, &t->window},             {3, &t->window},
        {4, &t->hbox},               {5, &t->vbox},
        {6, &t->scrollview.base},    {7, &t->panel},
        {8, &t->card},               {9, &t->panel},
        {10, &t->combobox.base},     {11, &t->checkbox.base},
        {12, &t->radiobutton.base},  {13, &t->toggleswitch.base},
        {14, &t->progressbar.base},  {15, &t->textinput.base},
        {16, &t->textarea.base},     {17, &t->slider.base},
        {18, &t->grid.base},         {19, &t->image},
        {20, &t->tabview},           {21, &t->treemap},
        {22, &t->jaggedtreeview},    {23, &t->flamegraph},
        {24, &t->menu},              {25, &t->menuitem},
        {26, &t->diff.base},         {27, &t->diff.base},
        {28, &t->panel},             {29, &t->panel},
        {30, &t->panel},             {31, &t->panel},
        {32, &t->panel},             {33, &t->panel},
        {34, &t->panel},             {200, &t->panel},
        {255, &t->panel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(theme_layout_style_for_kind(static_cast<K>(c.kind)), c.slot);
    }
}

TEST_F(ThemeLookup, UniformValueAboveZeroWinsOverSides) {
    VXUI_Widget_Style s{};
    s.border_top_width = 1;
    s.border_bottom_width = 1;
    expect_sides(theme_style_border_widths(&s), 1, 0, 1, 0);
    s.border_width = 2;
    expect_sides(theme_style_border_widths(&s), 2, 2, 2, 2);

    // Four different values make a swapped pair of sides visible.
    s.margin_top = 3, s.margin_right = 4, s.margin_bottom = 5, s.margin_left = 6;
    // The uniform value counts only when it is greater than zero. NaN fails that comparison as
    // well, so it falls back to the sides; a test for "not zero" would let both NaN and -1
    // through.
    for (float uniform : {0.0f, -1.0f, NAN}) {
        SCOPED_TRACE(uniform);
        s.margin = uniform;
        expect_sides(theme_style_margin(&s), 3, 4, 5, 6);
    }
    s.margin = 8;
    expect_sides(theme_style_margin(&s), 8, 8, 8, 8);

    s.padding_left = 9;
    expect_sides(theme_style_padding(&s), 0, 0, 0, 9);
    // A fraction is enough to win, so the value must not be cut to an integer before the
    // comparison.
    s.padding = 0.5f;
    expect_sides(theme_style_padding(&s), 0.5f, 0.5f, 0.5f, 0.5f);
}

TEST_F(ThemeLookup, SwissAndFlexokiPanelsFoldTheirOwnWay) {
    // "swiss" gives sides, the other themes uniform values; both land on four sides.
    expect_sides(theme_border_widths_for_kind(K::Panel), 1, 1, 1, 1);
    expect_sides(theme_padding_for_kind(K::Spacer), 16, 16, 16, 16);
    expect_sides(theme_margin_for_kind(K::Panel), 0, 0, 0, 0);
    // This lookup returns four sides rather than a style record. The panel slot serves Terminal,
    // and the result matches its border widths of 1, not its padding of 16 or margin of 0.
    expect_sides(theme_style_for_kind(K::Terminal), 1, 1, 1, 1);

    theme_set_by_name("flexoki-light");
    expect_sides(theme_border_widths_for_kind(K::Panel), 1, 1, 1, 1);
    expect_sides(theme_padding_for_kind(K::Panel), 16, 16, 16, 16);
    expect_sides(theme_margin_for_kind(K::Markdown), 8, 8, 8, 8);
}

TEST_F(ThemeLookup, VariantScalesPaddingAndMarginButNotBorders) {
    theme_set_by_name("flexoki-light");
    theme_set_variant(VXUI_Theme_Variant::Compact);
    // The factor is a float so that the products match bit for bit; 8 x 5/6 is 6.6666665 here.
    const float f = 5.0f / 6.0f;
    expect_sides(theme_padding_for_kind(K::Button), 8 * f, 8 * f, 8 * f, 8 * f);
    expect_sides(theme_margin_for_kind(K::MenuItem), 2 * f, 2 * f, 2 * f, 2 * f);
    expect_sides(theme_border_widths_for_kind(K::Button), 1, 1, 1, 1);

    // Compact is still in force when the name changes, and the next call replaces it. Each build
    // starts from the base, so the padding is 16 x 7/6 = 18.67, not 16 x 5/6 x 7/6 = 15.56.
    theme_set_by_name("swiss");
    theme_set_variant(VXUI_Theme_Variant::Comfortable);
    const float g = 7.0f / 6.0f;
    expect_sides(theme_padding_for_kind(K::Window), 16 * g, 16 * g, 16 * g, 16 * g);
    expect_sides(theme_border_widths_for_kind(K::Card), 1, 1, 1, 1);
}

}  // namespace
