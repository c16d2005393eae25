// Start-up steps that other libraries hand to the initialiser of global
// defaults. Kept apart from the theme records so that a program linking
// only this table still gets the initialiser through the library's link
// interface.
#include "theme_startup.h"
#include "vxui_theme.h"

namespace {

// Plain, constant-initialised state: it must be usable from any static
// initialiser, whatever order the linker gave them.
constexpr int max_startup_steps = 16;
VXUI_Startup_Step startup_steps[max_startup_steps];
int startup_step_count = 0;
bool started = false;

}  // namespace

bool theme_startup_begin() {
    if (started) return false;
    started = true;
    return true;
}

void theme_startup_run_steps() {
    // A step that adds another runs the new one at once, so only the steps
    // present now are walked.
    const int count = startup_step_count;
    for (int i = 0; i < count; ++i) startup_steps[i]();
}

bool builtin_themes_add_startup_step(VXUI_Startup_Step step) {
    if (!step || startup_step_count >= max_startup_steps) return false;
    startup_steps[startup_step_count++] = step;
    // A library whose static initialiser registers after start-up ran still
    // gets its step run before main.
    if (started) step();
    return true;
}
