// The four built-in theme records and the start-up initialiser that
// assembles them before main.
#include "theme_builtin_internal.h"

VXUI_Theme theme_swiss;
VXUI_Theme theme_flexoki_light;
VXUI_Theme theme_gruvbox_light;
VXUI_Theme theme_gruvbox_dark;

namespace {

// Plain, constant-initialised state: it must be usable from any static
// initialiser, whatever order the linker gave them.
constexpr int max_startup_steps = 16;
VXUI_Startup_Step startup_steps[max_startup_steps];
int startup_step_count = 0;
bool builtin_themes_ready = false;

void assemble_into(VXUI_Theme* global, void (*assemble)(VXUI_Theme*)) {
    VXUI_Theme temp{};
    assemble(&temp);
    *global = temp;
}

}  // namespace

extern "C" void builtin_themes_init(void) {
    if (builtin_themes_ready) return;
    builtin_themes_ready = true;

    assemble_into(&theme_swiss, theme_assemble_swiss);
    assemble_into(&theme_flexoki_light, theme_assemble_flexoki_light);
    assemble_into(&theme_gruvbox_light, theme_assemble_gruvbox_light);
    assemble_into(&theme_gruvbox_dark, theme_assemble_gruvbox_dark);

    // Last come the steps of the libraries above this one: the widget
    // registry (widget_registry_init) and the widget creator table
    // (vxui_widget_creators) register here through
    // builtin_themes_add_startup_step, because this library must not call
    // upward into the widget tree.
    // A step that adds another runs the new one at once, so only the
    // steps present now are walked.
    const int count = startup_step_count;
    for (int i = 0; i < count; ++i) startup_steps[i]();
}

bool builtin_themes_add_startup_step(VXUI_Startup_Step step) {
    if (!step || startup_step_count >= max_startup_steps) return false;
    startup_steps[startup_step_count++] = step;
    // A library whose static initialiser registers after the themes were
    // built still gets its step run before main.
    if (builtin_themes_ready) step();
    return true;
}

// Priority 101 runs this ahead of every ordinary static initialiser, so a
// later one may read the themes. The library's link interface names
// builtin_themes_init as undefined, which keeps this object (and with it
// the constructor) in every program that links vx_theme, even one that
// never calls into it.
__attribute__((constructor(101))) static void builtin_themes_run_at_startup() {
    builtin_themes_init();
}
