/*
 * Steps the application back through its stack of screens and frees the stack; each pop is
 * followed by activating the new top, and the last screen is never popped by going back.
 */
#include "vx_app_nav.h"

#include "frame_navigation.h"
#include "vx_dev_app.h"
#include "vxui_nav.h"
#include "vxui_window_registry.h"

int64_t vx_app_nav_depth(VX_Dev_App* app) { return static_cast<int64_t>(app->nav_stack.entries.size()); }

void vx_app_nav_go_back(VX_Dev_App* app) {
    if (app->nav_stack.entries.size() < 2) return;
    vxui_nav_pop(&app->nav_stack);
    vx_app_nav_activate_top(app);
}

void vx_app_nav_destroy(VX_Dev_App* app) {
    vxui_nav_destroy(&app->nav_stack);
    vxui_registry_destroy(&app->nav_registry);
    app->nav_enabled = false;
}
