// The desktop shell's program table and grid model, its start-up and its
// post-init step.
#include "desktop.h"

#include "dist.h"
#include "grid_interface.h"
#include "grid_interface_registry.h"
#include "update_desktop_poll.h"
#include "userspace_app.h"
#include "userspace_help.h"
#include "vxui_grid_record.h"
#include "vxui_handlers.h"
#include "vxui_label_text.h"
#include "vxui_state.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

// A grid row number is an index into this table, so the order here is the order on screen. Change
// k_desktop_program_count together with the entries: too many do not compile, and too few leave
// null names at the end.
const Desktop_Program k_desktop_programs[k_desktop_program_count] = {
    {"CPU Usage", "quorin_cpu_usage"}, {"Markdown", "quorin_markdown"}, {"PDF Viewer", "quorin_pdf_viewer"},
    {"RAM Usage", "quorin_ram_usage"}, {"Terminal", "quorin_terminal"}, {"Top", "quorin_top"},
};

namespace {

// The code depends on names in this markup: desktop_post_init looks up app_grid, update_label and
// update_restart_btn, and model_name must equal the name desktop_main registers the factory under.
// Renaming one side alone breaks the link without a compile error.
constexpr const char* MARKUP = R"vxui(
widget main: Window {
    title: "Quorin Desktop"
    width: 900
    height: 600
    widget container: VBox {
        widget header: Label { text: "Double-click an app to launch it" font: h3 }
        widget update_banner: HBox {
            hidden: true
            widget update_label: Label { text: "Update available" flex: 1 }
            widget update_restart_btn: Button { text: "Restart to update" }
        }
        widget app_grid: Grid {
            model_name: "desktop"
            flex: 1
            row_height: 32
            show_hover_highlight: true
            autosize_columns: true
        }
    }
}
)vxui";

// ---------------------------------------------------------------------------
// The "desktop" grid model: two string columns over the program table
// ---------------------------------------------------------------------------

int64_t model_row_count(Grid_Region region, void*) {
    return region == Grid_Region::Body ? k_desktop_program_count : 0;
}

int64_t model_column_count(Grid_Region region, void*) {
    // The header region has the same two columns as the body, although model_row_count gives it no
    // rows.
    return (region == Grid_Region::Body || region == Grid_Region::Column_Header) ? 2 : 0;
}

Grid_Cell_Value model_cell_value(int64_t row, int64_t column, void*) {
    Grid_Cell_Value v{};
    v.kind = Grid_Cell_Kind::None;
    // Out-of-range cells come back with kind None, so the table is not read past its ends. Row 3,
    // column 1 gives "quorin_ram_usage".
    if (row < 0 || row >= k_desktop_program_count || column < 0 || column > 1) return v;
    const Desktop_Program& p = k_desktop_programs[row];
    v.kind = Grid_Cell_Kind::String;
    v.str = column == 0 ? p.display_name : p.file_name;
    return v;
}

std::string_view model_column_name(int64_t column, void*) {
    if (column == 0) return "Name";
    if (column == 1) return "Target";
    return {};
}

Grid_Column_Type model_column_type(int64_t column, void*) {
    return (column == 0 || column == 1) ? Grid_Column_Type::String : Grid_Column_Type::Unknown;
}

Grid_Sort_State model_sort_state(int64_t, void*) { return {}; }
Grid_Filter_State model_filter_state(int64_t, void*) { return {}; }
// Nothing to free: the model is static and its strings are literals.
void model_destroy(void*) {}

// The procedure tables and the interface, filled once by the factory. They
// live for the whole process: markup-made models are kept by the registry.
struct Desktop_Model_Block {
    Grid_Core core;
    Grid_State state;
    Grid_Interface interface;
    // Also tells desktop_post_init and desktop_main whether the factory ever ran.
    bool made = false;
};

// The interface points at the core and state beside it in this same object, so a copy of the block
// would still refer to the original.
Desktop_Model_Block g_model;

}  // namespace

// The parameters are ignored. The first call fills the block and later calls hand out the same
// pointer, so every grid naming this model shares one interface, which no caller may free.
Grid_Interface* desktop_factory(const Grid_Model_Params*) {
    if (!g_model.made) {
        g_model.core.row_count = model_row_count;
        g_model.core.column_count = model_column_count;
        g_model.core.get_cell_value = model_cell_value;
        g_model.core.get_column_name = model_column_name;
        g_model.core.get_column_type = model_column_type;
        g_model.state.get_sort_state = model_sort_state;
        g_model.state.get_filter_state = model_filter_state;
        g_model.interface.core = &g_model.core;
        g_model.interface.state = &g_model.state;
        g_model.interface.destroy = model_destroy;
        g_model.interface.userdata = &g_model;
        g_model.made = true;
    }
    return &g_model.interface;
}

const char* desktop_markup() { return MARKUP; }

// Built on first use and handed out by reference, since the poller's mutex and atomics cannot be
// copied. It is destroyed at exit, so the poll thread has to be joined before then.
Desktop_State& desktop_state() {
    static Desktop_State state;
    return state;
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

std::string desktop_exe_dir() {
    char target[4096];
    // A path that fills the buffer may have been cut: treated as unknown.
    const ssize_t n = readlink("/proc/self/exe", target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) {
        std::fprintf(stderr, "Warning: Failed to resolve binary directory from /proc/self/exe\n");
        return {};
    }
    // readlink writes no terminating null, so the length it returned bounds the text.
    return dist_path_parent(std::string_view(target, size_t(n)));
}

std::string desktop_data_bin_dir() {
    const std::string data = desktop_data_dir();
    // An unknown data folder stays an empty result, which the program lookup takes as a folder to
    // skip.
    return data.empty() ? std::string() : dist_path_join(data, "bin");
}

void desktop_post_init(VXUI_State* state, VX_Dev_App*) {
    // `made` is false when loading the markup never called the factory; there is then no model to
    // show, and the rest of the step is skipped.
    if (!state || !g_model.made) return;
    const VXUI_UIIndex grid_index = vxui_find_widget_by_name(state, "app_grid", VXUI_WidgetKind::Grid);
    // Returning here also leaves the restart button without its handler and the poller unstarted,
    // so the update banner depends on the grid being present.
    if (grid_index < 0) return;
    VXUI_Grid* grid = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, grid_index));
    // An interface the grid already holds is kept; this only fills a gap.
    if (!grid->interface) grid->interface = &g_model.interface;
    grid->on_double_click = launch_userspace_app;
    grid->double_click_userdata = nullptr;

    Desktop_Update_Poller& poller = desktop_state().poller;
    poller.update_label_index = vxui_find_widget_by_name(state, "update_label");
    vxui_register_button_handler(state, "update_restart_btn", restart_for_update, nullptr);
    // Comes last, once the label index and the button handler are in place. From here on a second
    // thread shares the poller, and only the fields outside the main-thread group may be touched
    // by both.
    start_update_poller(&poller);
}

int desktop_main(int argc, char** argv) {
    // Answered before any state, registration or window exists, so asking for help needs no
    // display and no clean-up.
    if (userspace_help_asked(argc, argv)) {
        userspace_print_help(stdout, {"quorin_desktop [options]",
                                      "Lists the graphical programs; a double-click on a row starts that program.",
                                      {}});
        return 0;
    }
    // Started programs are reaped by the system; the shell never waits.
    std::signal(SIGCHLD, SIG_IGN);
    Desktop_State& desktop = desktop_state();
    // Both folders are filled in before userspace_app_run, because callbacks that start programs
    // can fire as soon as it runs.
    desktop.exe_dir = desktop_exe_dir();
    desktop.data_bin_dir = desktop_data_bin_dir();
    // Must precede userspace_app_run, which loads the markup whose grid asks for the "desktop"
    // model by name.
    grid_interface_registry_register("desktop", desktop_factory);

    Userspace_App_Config config;
    config.vxui_content = MARKUP;
    config.windowed = true;
    config.width = 900;
    config.height = 600;
    config.title = "Quorin Desktop";
    config.present_mode = 2;  // FIFO
    config.present_mode_set = false;
    config.prefer_mailbox = false;
    config.ui_scale = 1.0f;
    config.font_scheme_mode = Font_Scheme_Mode::Light;
    config.post_init_callback = desktop_post_init;
    config.on_update_callback = update_banner_refresh;
    const int status = userspace_app_run(config, argc, argv);

    // Runs whatever the status, even when start-up failed before desktop_post_init started the
    // poller. The thread is joined before the shared state is cleared here and destroyed at exit.
    stop_update_poller(&desktop.poller);
    desktop.exe_dir.clear();
    desktop.data_bin_dir.clear();
    // The check on `made` covers a run that ended before the factory was called, when the
    // interface was never filled.
    if (g_model.made && g_model.interface.destroy) g_model.interface.destroy(g_model.interface.userdata);
    // A start-up or capture failure ends non-zero; a closed window ends 0.
    return status;
}
