// The start-up initialiser runs before main and before ordinary static
// initialisers, and runs the steps other libraries register exactly once.
#include "vxui_theme.h"

#include <gtest/gtest.h>

namespace {

int early_step_runs = 0;
bool themes_built_when_step_ran = false;

void early_step() {
    ++early_step_runs;
    themes_built_when_step_ran = theme_gruvbox_dark.name == "gruvbox-dark";
}

// Registered from a static initialiser, the way the widget registry hooks in.
const bool early_step_added = builtin_themes_add_startup_step(early_step);

// An ordinary static initialiser already sees the built themes.
const VXUI_Color swiss_bg_at_static_init = theme_swiss.palette.bg;

int late_step_runs = 0;
void late_step() { ++late_step_runs; }

TEST(BuiltinThemesInit, RanBeforeMainAndRunsEachStepOnce) {
    EXPECT_EQ(swiss_bg_at_static_init, color_from_hex(0xfaf8f5));
    EXPECT_TRUE(early_step_added);
    EXPECT_EQ(early_step_runs, 1);
    EXPECT_TRUE(themes_built_when_step_ran);

    builtin_themes_init();  // a second call rebuilds nothing and reruns no step
    EXPECT_EQ(early_step_runs, 1);

    EXPECT_TRUE(builtin_themes_add_startup_step(late_step));  // after start-up: runs at once
    EXPECT_EQ(late_step_runs, 1);
    builtin_themes_init();
    EXPECT_EQ(late_step_runs, 1);

    EXPECT_FALSE(builtin_themes_add_startup_step(nullptr));
}

TEST(BuiltinThemesInit, AFullStepTableRefusesInsteadOfOverrunning) {
    int added = 0;
    while (builtin_themes_add_startup_step(late_step) && added < 1000) ++added;
    EXPECT_LT(added, 1000);
    EXPECT_FALSE(builtin_themes_add_startup_step(late_step));
    EXPECT_EQ(late_step_runs, 1 + added);
}

}  // namespace
