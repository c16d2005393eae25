/*
 * Runs a window with one Treemap of processes, using the markup, title and mode the caller passes
 * in. After the frame has built the UI, one callback finds the treemap and starts the sampler;
 * later updates drive the sampler and ask for the next pass. Both reach their data through the two
 * globals here, so two monitors cannot run at once in one process.
 */
#include "treemap_monitor.h"

#include "loop_wake.h"
#include "process_info_arrow.h"
#include "userspace_app.h"
#include "userspace_help.h"
#include "vxui_label_text.h"
#include "vxui_state.h"

namespace {

// The frame's callbacks carry no user data, so the running monitor lives here.
Process_Treemap_State g_state;
const Treemap_Monitor_Config* g_monitor = nullptr;

void app_post_init(VXUI_State* ui, VX_Dev_App*) {
    // A negative index means no Treemap has that name; the sampler is then started with a null
    // treemap.
    const VXUI_UIIndex index = vxui_find_widget_by_name(ui, g_monitor->treemap_name, VXUI_WidgetKind::Treemap);
    VXUI_Treemap* treemap = nullptr;
    if (index >= 0) {
        const VXUI_Handle& h = ui->widgets.handles.data()[index];
        treemap = vxui_pool_get_treemap_ptr(&ui->widgets.pool, h.concrete_object_index);
    }
    process_treemap_start(&g_state, treemap, g_monitor->mode);
}

void app_on_update(VXUI_State*, VX_Dev_App* app) {
    const double next = process_treemap_on_update(&g_state, process_realtime_ns());
    if (next >= 0.0 && app) ovk::request_pass_in(app->app, next);
}

}  // namespace

int treemap_monitor_run(const Treemap_Monitor_Config& monitor, int argc, char** argv) {
    if (userspace_help_asked(argc, argv)) {
        userspace_print_help(stdout, {monitor.usage ? monitor.usage : "[options]", monitor.summary ? monitor.summary : "",
                                      {}});
        return 0;
    }
    // Must be set before the run, since app_post_init dereferences it unchecked. It borrows the
    // caller's object, which has to outlive the run.
    g_monitor = &monitor;
    Userspace_App_Config config;
    config.vxui_content = monitor.markup;
    config.windowed = true;
    config.width = 800;
    config.height = 600;
    config.title = monitor.title;
    config.ui_scale = 1.0f;
    config.font_scheme_mode = Font_Scheme_Mode::Light;
    config.post_init_callback = app_post_init;
    config.on_update_callback = app_on_update;
    // The refresh asks for its pass; nothing else of the program is polled.
    config.passes_only_when_due = true;
    const int status = userspace_app_run(config, argc, argv);
    g_state.treemap = nullptr;  // destroyed with the frame
    process_treemap_cleanup(&g_state);
    g_monitor = nullptr;
    return status;
}
