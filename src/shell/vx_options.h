// The command line of the development program: the pre-scan of the modes
// that never open a window, and the flag table that fills VX_App_Options.
// The device layer reads its own options from the same arguments.
#pragma once

#include "vx_option_checks.h"
#include "vxui_theme.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct VX_App_Options {
    int32_t width = 0, height = 0;
    std::string title;
    bool fullscreen = true;
    float ui_scale = 1.0f;
    std::string ui_file;
    std::string event_log_path, event_playback_path;
    bool debug_ui = false, text_bounding_box = false, trace_render = false;
    uint8_t log_level = 0;  // 0 error, 1 warn, 2 info, 3 debug
    bool synthetic_grid = false, synthetic_text = false;
    std::string grid_model_file;
    bool dump_gpu_state = false, dump_full = false;
    std::string dump_dir;
    bool remote = false;
    bool screenshot = false;
    std::string screenshot_name;
    bool screenshot_continue = false;
    bool trace_geometry = false;
    std::string trace_geometry_path;
    std::string theme;
    VXUI_Theme_Variant theme_variant = VXUI_Theme_Variant::Regular;
    int64_t mac_vulkan_provider = 0;  // 0 auto, 1 moltenvk, 2 kosmickrisp
    std::string scheme_script;
    bool font_scheme_light = false;
    // Theme, variant and font-set values that select nothing, in order.
    std::vector<Unknown_Option_Value> unknown_values;
};

// Equal lengths and equal bytes once A-Z are mapped to a-z.
bool ascii_equal_fold(std::string_view a, std::string_view b);

// Reads the arguments (program name excluded) through the flag table.
// Unknown arguments are skipped; a bare argument ending in ".vxui" names the
// markup file. Afterwards a windowed size below 1 becomes 1280 x 720.
VX_App_Options vx_parse_options(const std::vector<std::string_view>& args);

// What is wrong with the arguments for vx's own flag table: a value option
// last on the line, a value it refuses (-size, -ui-scale, an empty capture
// name) and an option no layer knows. One line per fault, without the
// program's name; the device layer's options are ovk::device_option_problems'.
std::vector<std::string> vx_option_problems(const std::vector<std::string_view>& args);

// "WxH" with both sides integers in 1..16384; false leaves w and h alone.
bool vx_parse_size(std::string_view text, int32_t* w, int32_t* h);

// Where a geometry trace named `name` is written: see the help text.
std::string trace_geometry_output_path(std::string_view name);

// The help text, line by line.
void vx_print_help(std::FILE* out);

// The pre-scan: the first argument that names a mode without a window
// decides. Returns -1 when there is none (start the program), else the exit
// status after the mode ran.
int vx_prescan(const std::vector<std::string_view>& args);
