// The current theme is process state, so its life from "unbuilt" through the
// start-up steps is one ordered story in one test.
#include "vxui_theme.h"

#include <gtest/gtest.h>

namespace {

TEST(CurrentTheme, LifeFromFirstUseThroughTheStartUpSteps) {
    // First use, before any selection: "swiss" at the stored (Regular) variant.
    const VXUI_Theme* first = theme_get_current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "swiss");
    EXPECT_EQ(first->metrics.height_button, 36);
    EXPECT_EQ(theme_get_current(), first);  // the same record for every reader

    // The start-up order: the variant first, then the name.
    theme_set_variant(VXUI_Theme_Variant::Compact);
    EXPECT_EQ(theme_get_current()->name, "swiss");
    EXPECT_EQ(theme_get_current()->metrics.height_button, 32);

    theme_set_by_name("gruvbox");
    const VXUI_Theme* t = theme_get_current();
    EXPECT_EQ(t, first);  // rebuilt in place; readers holding the pointer see the new theme
    EXPECT_EQ(t->name, "gruvbox-light");
    EXPECT_EQ(t->metrics.height_progress_bar, 32);  // 36 under Compact keeps the variant

    theme_set_by_name("");  // an empty name leaves the selection alone
    EXPECT_EQ(theme_get_current()->name, "gruvbox-light");

    theme_set_variant(VXUI_Theme_Variant::Regular);  // keeps the chosen base
    EXPECT_EQ(theme_get_current()->name, "gruvbox-light");
    EXPECT_EQ(theme_get_current()->metrics.height_progress_bar, 36);

    theme_set_by_name("no-such-theme");
    EXPECT_EQ(theme_get_current()->name, "swiss");
}

TEST(BuiltinThemeNames, AliasesAndUnknownNames) {
    struct Case {
        const char* given;
        const VXUI_Theme* base;
    } cases[] = {
        {"swiss", &theme_swiss},
        {"flexoki-light", &theme_flexoki_light},
        {"flexoki", &theme_flexoki_light},
        {"gruvbox-light", &theme_gruvbox_light},
        {"gruvbox", &theme_gruvbox_light},
        {"gruvbox-dark", &theme_gruvbox_dark},
        {"Gruvbox", &theme_swiss},   // case matters
        {"SWISS", &theme_swiss},
        {"gruvbox ", &theme_swiss},
        {"dark", &theme_swiss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(theme_builtin_by_name(c.given), c.base);
    }
}

}  // namespace
