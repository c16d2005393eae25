// The development program's application record: the renderer's VX_App and
// what the program itself keeps (the options it was started with, script
// and trace requests, the upkeep hooks). One lives in main for the whole
// run and is passed by address to every callback.
#pragma once

#include "font_registry.h"
#include "render_frame.h"
#include "vx_app.h"
#include "vx_event_log.h"

#include <cstdint>
#include <string>

struct Grid_Interface;

struct VX_Dev_App;
using VX_App_Callback = void (*)(VXUI_State* state, VX_Dev_App* app);

struct VX_Dev_App : VX_App {
    // The state made at start-up; after a file of several windows loads,
    // `vxui_state` is the navigation stack's top and this one waits aside.
    VXUI_State* own_state = nullptr;
    bool debug_ui = false;
    uint8_t log_level = 0;
    bool debug_text_bounding_box = false;
    bool render_text_enabled = false;
    bool render_stroke_enabled = false;
    std::string vxui_file;
    std::string scheme_script;
    bool scheme_script_pending = false;
    // The script run time starts after the first frame when nothing before
    // that frame could use it (vx_app_on_init); the argument it needs.
    bool scripting_deferred = false;
    const char* scripting_argv0 = nullptr;
    bool synthetic_grid = false, synthetic_text = false, remote_workstation = false;
    std::string grid_data_file;
    Grid_Interface* active_grid_interface = nullptr;  // owned: released through its destroy
    // The model of grid_data_file, read before the window opens so that a
    // file that cannot be read ends the program at once; owned until
    // start-up attaches it to the data grid or frees it.
    Grid_Interface* grid_file_model = nullptr;
    bool dump_gpu_state = false, dump_gpu_state_full = false;
    std::string dump_dir;
    bool trace_geometry_requested = false;
    std::string trace_geometry_path;
    std::string event_log_path;
    VXUI_Event_Recorder event_recorder;
    VXUI_Event_Player event_player;
    bool depth_texture_ready = false;
    bool markup_failed = false;  // start-up stopped at the markup file
    // A failure was said on standard error and the run went on without what
    // failed: the program ends with status 1 however the run ends.
    bool run_failed = false;
    VX_App_Callback post_init_callback = nullptr;
    VX_App_Callback on_update_callback = nullptr;
    // The program's work all asks for its passes: idle waits are not bounded.
    bool passes_only_when_due = false;
};

// The application behind the process-wide registration, or nullptr.
inline VX_Dev_App* vx_dev_app_current() { return static_cast<VX_Dev_App*>(vx_app_full_current()); }
