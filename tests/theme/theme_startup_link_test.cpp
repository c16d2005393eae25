// This program touches nothing of the theme library but the step table, the
// way a library that only registers a start-up step does. The initialiser
// must still be linked in and run the step before main.
#include "vxui_theme.h"

#include <gtest/gtest.h>

namespace {

int runs = 0;
void step() { ++runs; }
const bool added = builtin_themes_add_startup_step(step);

TEST(BuiltinThemesLink, InitialiserIsLinkedAndRanTheStepBeforeMain) {
    EXPECT_TRUE(added);
    EXPECT_EQ(runs, 1);
}

}  // namespace
