// The whole life of the development program: the pre-scan, the flag table,
// the debug client, the application record, theme, GPU start-up, the
// renderer, the UI state and its markup, scripting, the frame loop, and
// the clean-up and shutdown in a fixed order.
#pragma once

#include <vulkan/vulkan.h>

struct VX_App_Options;
struct VX_Dev_App;
struct VXUI_State;

// The process's exit status: 0 after a normal run or a mode without a
// window; 1 for the removed package subcommand, an unknown developer
// component, a markup file that does not load, a failed start-up and a
// failed screenshot.
int vx_main(int argc, char** argv);

// Fills the record from the options.
void vx_app_init(VX_Dev_App* app, const VX_App_Options& options);

// The post-device start-up (renderer, UI state, markup, handlers,
// scripting); false stops start-up. A markup file that does not load is
// reported on standard error and sets `markup_failed`.
bool vx_app_on_init(VX_Dev_App* app, const char* argv0);

// Starts the Scheme run time for the application and its UI state (when
// its boot images are found): foreign procedures, the start-up scripts,
// and the record's `scheme_script`, which the frame loop then runs once.
void vx_app_start_scripting(VX_Dev_App* app, VXUI_State* state, const char* argv0);

// Opens the geometry trace the record asks for (nothing to do when it asks
// for none) and has the next frame write every widget into it. False when
// the trace file cannot be opened.
bool vx_app_open_geometry_trace(VX_Dev_App* app);

// The renderer on a started device: the font registry for the record's
// font scheme, the device feature check (a missing feature ends the
// process with its "FATAL: " line), pipelines, batches and the depth buffer.
// False when a step failed.
bool vx_app_start_renderer(VX_Dev_App* app);

// A new UI state connected to the application (redraw requests, window to
// UI coordinates), made the application's current and own state.
VXUI_State* vx_app_create_ui_state(VX_Dev_App* app);

// Destroys what start-up created, in order: navigation, chart objects, the
// UI state, the renderer, then the device, the window and the window system
// connection.
void vx_app_destroy(VX_Dev_App* app);

// The program's exit status at its end: that of a script's (exit N) when
// N is above 0; otherwise 1 when the run failed (a capture, a trace, a
// script that could not be read), else 0 (also after a script's (exit 0)).
int vx_app_exit_status(bool run_failed);

// True when a capture was attempted and failed, or was asked for and never
// taken.
bool vx_app_capture_failed(const VX_Dev_App* app, bool capture_asked);

// Releases what the application created, while the device is alive.
void vx_app_on_cleanup(VX_Dev_App* app);

// The first renderer feature the enabled device lacks, as the line to print
// ("FATAL: ..."), or nullptr when it has them all.
const char* vx_missing_renderer_feature(const VkPhysicalDeviceFeatures& f10,
                                        const VkPhysicalDeviceVulkan11Features& f11,
                                        const VkPhysicalDeviceVulkan12Features& f12,
                                        const VkPhysicalDeviceVulkan13Features& f13);

// The built-in markup as the program shows it: the scene emptied, the
// markup parsed into the application's state and rendered once, and the
// demo's buttons given empty handlers.
bool vxui_load_embedded_markup(VX_Dev_App* app);
