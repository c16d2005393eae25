// Loading markup into what the user sees: see the header.
#include "frame_markup_load.h"

#include "frame_navigation.h"
#include "render_frame.h"
#include "render_tree.h"
#include "vx_app.h"
#include "vxui_handlers.h"
#include "vxui_markup_load.h"
#include "vxui_state.h"

#include <string>

namespace {

void destroy_windows(Multi_Window_Result* result) {
    for (Multi_Window_Entry& w : result->windows) vxui_destroy(w.state);
    result->windows.clear();
}

// Gives a state's navigation button targets back, together with the
// handler entries that still point at them.
void drop_nav_targets(VX_App* app, VXUI_State* state) {
    auto it = app->nav_button_targets.find(state);
    if (it == app->nav_button_targets.end()) return;
    for (const auto& target : it->second) {
        const std::string button = "go_" + target->target;
        auto ud = state->button_handler_userdata.find(button);
        if (ud != state->button_handler_userdata.end() && ud->second == target.get()) {
            state->button_handler_userdata.erase(ud);
            state->button_handlers.erase(button);
        }
    }
    app->nav_button_targets.erase(it);
}

void register_nav_button_handler(VX_App* app, VXUI_State* state, std::string_view button, std::string_view target) {
    auto t = std::make_unique<VXUI_Nav_Button_Target>();
    t->app = app;
    t->target = std::string(target);
    vxui_register_button_handler(state, button, vx_app_nav_button_clicked, t.get());
    app->nav_button_targets[state].push_back(std::move(t));
}

// The windows of `result` become templates; the default one is opened. The
// templates and stack are built aside and replace the application's only
// once the default window is on the stack, so a failed load leaves the
// screens shown before it as they were.
bool init_navigation_from_result(VX_App* app, Multi_Window_Result* result, const char* path) {
    VXUI_Window_Registry registry;
    vxui_registry_init(&registry);
    for (Multi_Window_Entry& w : result->windows) {
        vxui_registry_add(&registry, w.name, path, w.state);
        w.state = nullptr;
    }
    result->windows.clear();
    if (!result->main_name.empty()) registry.default_name = result->main_name;
    if (registry.default_name.empty()) {
        vxui_registry_destroy(&registry);
        return false;
    }
    VXUI_Nav_Stack stack;
    vxui_nav_init(&stack, &registry);
    if (!vxui_nav_push(&stack, registry.default_name)) {
        vxui_nav_destroy(&stack);
        vxui_registry_destroy(&registry);
        return false;
    }

    // The state shown until now leaves the screen; screens of an earlier
    // navigation set-up go with their templates.
    vx_app_release_state_geometry(app, app->vxui_state);
    vxui_nav_destroy(&app->nav_stack);
    vxui_registry_destroy(&app->nav_registry);
    app->nav_registry = std::move(registry);
    app->nav_stack = std::move(stack);
    app->nav_stack.registry = &app->nav_registry;
    app->nav_stack.release = vx_app_nav_release_state;
    app->nav_stack.release_userdata = app;
    app->nav_enabled = true;
    vx_app_nav_activate_top(app);
    vxui_auto_register_nav_handlers(app);
    return true;
}

}  // namespace

bool vxui_render_markup_text(VX_App* app, std::string_view text) {
    VXUI_State* state = app->vxui_state;
    if (state == nullptr) return false;
    drop_nav_targets(app, state);
    if (!vxui_parse_markup(text, state)) return false;
    vxui_render_tree(app, state);
    return true;
}

bool vxui_load_markup_from_memory(VX_App* app, std::string_view text) {
    if (app->scene) scene_manager_clear(app->scene, frame_scene_atlases(app));
    return vxui_render_markup_text(app, text);
}

bool vxui_load_and_render(VX_App* app, const char* path) {
    if (app->scene) scene_manager_clear(app->scene, frame_scene_atlases(app));
    std::string text, error;
    if (path == nullptr || *path == '\0' || !vxui_markup_read_file(path, &text, &error) || text.empty()) return false;

    Multi_Window_Result result;
    vxui_parse_markup_windows(text, &result);
    // A document without a window comes back as one unnamed entry; only a
    // named first window can be the default.
    if (result.main_name.empty() && !result.windows.empty()) result.main_name = result.windows.front().name;
    if (result.windows.size() < 2) {
        destroy_windows(&result);
        return vxui_render_markup_text(app, text);
    }
    vxui_markup_print_notes(result.notes);
    const bool ok = init_navigation_from_result(app, &result, path);
    destroy_windows(&result);
    return ok;
}

void vxui_auto_register_nav_handlers(VX_App* app) {
    VXUI_State* state = app->vxui_state;
    if (state == nullptr || !app->nav_enabled) return;
    drop_nav_targets(app, state);
    for (std::string_view name : vxui_registry_list(&app->nav_registry)) {
        const std::string button = "go_" + std::string(name);
        // Searched in handle order: the names list has no entries for the
        // handles a tab view adds, so its positions are not handle indices.
        const VXUI_UIIndex i = vxui_find_widget_by_name(state, button);
        if (i >= 0 && state->widgets.handles[i].kind == VXUI_WidgetKind::Button)
            register_nav_button_handler(app, state, button, name);
    }
}
