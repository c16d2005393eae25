// quorin_top: the machine's processes in a tree grid, grouped by user and
// then by command name, with the number of processes, the summed CPU
// percent and the summed resident memory of each group; refreshed once a
// second, keeping the open groups and the sort.
#include "loop_wake.h"
#include "process_info_arrow.h"
#include "process_monitor.h"
#include "userspace_app.h"
#include "userspace_help.h"
#include "vxui_grid_record.h"
#include "vxui_state.h"

#include <cstdio>

namespace {

constexpr const char* MARKUP = R"vxui(widget main: Window {
    title: "PSP - Process Monitor"
    width: 1200
    height: 700
    widget container: VBox {
        widget header: HBox {
            widget title: Label { text: "Process Monitor" font: h2 }
            widget subtitle: Label { text: "User > Process (aggregated)" }
            widget spacer: HBox { flex: 1 }
        }
        widget process_grid: Grid {
            model: { name: "process_monitor" }
            flex: 1
            autosize_columns: true
            row_height: 28
            header_height: 36
        }
    }
}
)vxui";

Process_Monitor_State g_state;

void grid_set_style_interface(VXUI_Grid* grid, Grid_Style_Interface* style) {
    grid->style_interface = style;
    std::vector<float>().swap(grid->column_widths);
    std::vector<float>().swap(grid->column_offsets);
    grid->autosize_columns_done = false;
    grid->parent.dirty_flags |= uint8_t(1u << uint8_t(Dirty_Flag::Geometry));
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

// The first widget named "process_grid" gets the model once it is a Grid
// without one; a widget of another kind is passed over on every pass.
void attach_model(VXUI_State* ui) {
    VXUI_Array<VXUI_Handle>& handles = ui->widgets.handles;
    for (int64_t i = 0; i < handles.len; i++) {
        const VXUI_Handle& h = handles.data()[i];
        if (h.name != "process_grid") continue;
        if (h.kind != VXUI_WidgetKind::Grid) return;
        VXUI_Grid* grid = vxui_pool_get_grid_ptr(&ui->widgets.pool, h.concrete_object_index);
        if (!grid || grid->interface) return;
        grid->interface = &g_state.grid_interface;
        grid->hot.show_grid_lines = true;
        grid->first_column_fits_space = true;
        g_state.grid_widget = grid;
        grid_set_style_interface(grid, &g_state.style_interface);
        if (ui->mark_scene_dirty) ui->mark_scene_dirty(ui->scene_dirty_userdata);
        return;
    }
}

void process_monitor_update(VXUI_State* ui, VX_Dev_App* app) {
    if (ui && !g_state.grid_widget) attach_model(ui);
    const int64_t now = process_realtime_ns();
    const bool rebuilt = process_monitor_refresh(&g_state, now);
    // The loop sleeps until the next refresh is due.
    const double next = process_monitor_seconds_to_refresh(&g_state, now);
    if (app && next >= 0.0) ovk::request_pass_in(app->app, next);
    if (rebuilt && g_state.shown_changed && ui && ui->mark_scene_dirty) ui->mark_scene_dirty(ui->scene_dirty_userdata);
}

}  // namespace

int main(int argc, char** argv) {
    if (userspace_help_asked(argc, argv)) {
        userspace_print_help(stdout, {"quorin_top [options]",
                                      "The machine's processes grouped by user and command, refreshed once a second.",
                                      {}});
        return 0;
    }
    if (!process_monitor_init(&g_state)) {
        std::fprintf(stderr, "Demo initialization failed\n");
        process_monitor_shutdown(&g_state);
        return 1;
    }
    Userspace_App_Config config;
    config.vxui_content = MARKUP;
    config.windowed = true;
    config.width = 1280;
    config.height = 800;
    config.title = "PSP - Process Monitor";
    config.present_mode = 2;
    config.present_mode_set = true;
    config.prefer_mailbox = false;
    config.ui_scale = 1.0f;
    config.font_scheme_mode = Font_Scheme_Mode::Light;
    config.on_update_callback = process_monitor_update;
    // The refresh asks for its pass; nothing else of the program is polled.
    config.passes_only_when_due = true;
    const int status = userspace_app_run(config, argc, argv);
    // The grid widget is gone with the frame; the model is freed here.
    g_state.grid_widget = nullptr;
    process_monitor_shutdown(&g_state);
    return status;
}
