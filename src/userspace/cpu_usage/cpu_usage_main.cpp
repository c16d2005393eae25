// quorin_cpu_usage: the machine's CPU use as a treemap, one rectangle per
// command name sized by the CPU use of its processes since the previous
// sample, each at least 0.01; groups under 5% of the whole are left out.
#include "process_info_arrow.h"
#include "process_treemap.h"
#include "userspace_app.h"
#include "vxui_state.h"

namespace {

constexpr const char* MARKUP = R"vxui(
widget main: Window {
    title: "CPU Usage (Treemap)"
    width: 800
    height: 600
    widget root: VBox {
        widget cpu_view: Treemap {
            model: { refresh_seconds: 2.0 }
            min_size_pct: 0.05
            flex: 1
        }
    }
}
	)vxui";

Process_Treemap_State g_state;

// The first widget of that name, when it is a Treemap.
VXUI_Treemap* find_treemap(VXUI_State* ui, std::string_view name) {
    VXUI_Array<VXUI_Handle>& handles = ui->widgets.handles;
    for (int64_t i = 0; i < handles.len; i++) {
        const VXUI_Handle& h = handles.data()[i];
        if (h.name != name) continue;
        if (h.kind != VXUI_WidgetKind::Treemap) return nullptr;
        return vxui_pool_get_treemap_ptr(&ui->widgets.pool, h.concrete_object_index);
    }
    return nullptr;
}

void app_post_init(VXUI_State* ui, VX_Dev_App*) {
    process_treemap_start(&g_state, find_treemap(ui, "cpu_view"), Process_Treemap_Mode::Cpu);
}

void app_on_update(VXUI_State*, VX_Dev_App*) { process_treemap_on_update(&g_state, process_realtime_ns()); }

}  // namespace

int main(int argc, char** argv) {
    Userspace_App_Config config;
    config.vxui_content = MARKUP;
    config.windowed = true;
    config.width = 800;
    config.height = 600;
    config.title = "CPU Usage";
    config.ui_scale = 1.0f;
    config.font_scheme_mode = Font_Scheme_Mode::Light;
    config.post_init_callback = app_post_init;
    config.on_update_callback = app_on_update;
    const int status = userspace_app_run(config, argc, argv);
    g_state.treemap = nullptr;  // destroyed with the frame
    process_treemap_cleanup(&g_state);
    return status;
}
