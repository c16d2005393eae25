// The four built-in theme records and the start-up initialiser that
// assembles them before main.
#include "theme_builtin_internal.h"
#include "theme_startup.h"

VXUI_Theme theme_swiss;
VXUI_Theme theme_flexoki_light;
VXUI_Theme theme_gruvbox_light;
VXUI_Theme theme_gruvbox_dark;

namespace {

void assemble_into(VXUI_Theme* global, void (*assemble)(VXUI_Theme*)) {
    VXUI_Theme temp{};
    assemble(&temp);
    *global = temp;
}

}  // namespace

extern "C" void builtin_themes_init(void) {
    if (!theme_startup_begin()) return;

    assemble_into(&theme_swiss, theme_assemble_swiss);
    assemble_into(&theme_flexoki_light, theme_assemble_flexoki_light);
    assemble_into(&theme_gruvbox_light, theme_assemble_gruvbox_light);
    assemble_into(&theme_gruvbox_dark, theme_assemble_gruvbox_dark);

    // Last come the steps of the libraries above this one: the widget
    // registry (widget_registry_init) and the widget creator table
    // (vxui_widget_creators) register through builtin_themes_add_startup_step,
    // because this library must not call upward into the widget tree.
    theme_startup_run_steps();
}

// Priority 101 runs this ahead of every ordinary static initialiser, so a
// later one may read the themes. The library's link interface names
// builtin_themes_init as undefined, which keeps this object (and with it
// the constructor) in every program that links vx_theme, even one that
// never calls into it.
__attribute__((constructor(101))) static void builtin_themes_run_at_startup() {
    builtin_themes_init();
}
