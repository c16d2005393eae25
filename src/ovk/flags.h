// The device layer's options: built-in defaults, then vx.env in the working
// folder, then the VX_* environment variables, then the command-line flags,
// and last the GPU profile's defaults for what is still unset.
#pragma once

#include "vulkan_types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovk {

struct Renderer_Flags {
    int64_t run_for_frames = -1;
    GPU_Preference gpu_preference = GPU_Preference::Discrete;
    bool gpu_preference_set = false;
    VkPresentModeKHR present_mode = VK_PRESENT_MODE_FIFO_KHR;
    bool present_mode_set = false;
    std::string profile;
    std::string log_level;
    int64_t staging_ring_mb = 0;
    int64_t persistent_staging_mb = 0;
    int64_t persistent_frames = 0;
    int64_t vma_block_mb = 0;
    bool strict_memory = false;
    bool log_vxui = false;
    bool log_render = false;
    bool log_parquet = false;
    bool check_reflect_runtime = false;
    bool trace_sync = false;
    bool quiet = false;
    bool exclusive_fullscreen = false;
    bool offscreen = false;
    bool sdl_poll = false;
};

// Written once by parse_flags, read-only afterwards.
extern Renderer_Flags renderer_flags;

// Where the options come from. parse_flags uses "vx.env", the process
// environment and the process arguments; tests hand in their own.
struct Flag_Sources {
    std::string config_path = "vx.env";
    std::function<const char*(const char*)> get_env;  // empty: no variables
    std::vector<std::string> args;                    // program name excluded
};

// Builds the options from the sources. An invalid -gpu value logs two
// Error lines and ends the process with status 1.
Renderer_Flags parse_flags_from(const Flag_Sources& sources);

// A program's preferred present mode, for the next parse_flags: used when
// neither -present nor the configuration names one. `set` false withdraws
// the preference.
void set_present_mode_preference(bool set, VkPresentModeKHR mode);

// parse_flags_from over the process's own sources, assigned to renderer_flags;
// the module traces the flags name are switched on in the logger.
void parse_flags();

// The logger's module list for the trace flags that are set ("vxui,render").
std::string log_module_list(const Renderer_Flags& f);

// Upper bounds for the size settings: a value past them would overflow a
// byte count or asks for more than any device here could give; such a value
// is refused like any other invalid one, and valid values are never clamped.
constexpr int64_t MAX_CONFIG_MB = 4096;
constexpr int64_t MAX_PERSISTENT_FRAMES = 64;

// One integer setting from vx.env or the environment: a whole integer
// literal of at least 1 (and within its ceiling) replaces *target; anything
// else keeps *target and logs the warning unless `quiet`.
void apply_config_int(const char* setting_name, std::string_view value, int64_t* target, bool quiet = false);

// An integer literal as a whole: optional sign, optional 0b/0o/0d/0z/0x base
// prefix, digits of that base in either letter case, '_' between digits.
std::optional<int64_t> parse_integer_literal(std::string_view text);

// The layer's flag summary, one line each; print_usage logs them at Info
// level, a program's --help prints them with the rest of its text.
const std::vector<const char*>& usage_lines();
void print_usage();

// The device layer's options that take a value ("-gpu", "-present",
// "-profile", "-log-level", "-log-mod", "-run-for-frames", each also with a
// second leading dash). Programs that read the same argument list skip
// these values through this one test, so the two readings cannot drift.
// True when `arg` is such an option and the layer takes `next` (null: none)
// as its value; "-run-for-frames" takes only an integer literal.
bool device_option_consumes_value(std::string_view arg, const char* next);

// True when `arg` names one of the device layer's options, with or without
// a value, so that a program reading the same line knows it is not unknown.
bool is_device_option(std::string_view arg);

// What is wrong with the device layer's options among `args` (program name
// excluded): a value option last on the line, or a value the layer does not
// take ("-present warp", "-run-for-frames abc" or a negative count,
// "-log-level loud"). One line per fault, each naming the option, the value
// and what is expected, without the program's name. Programs check this
// before the window opens and end with status 1 on any fault, as an
// invalid -gpu value does.
std::vector<std::string> device_option_problems(const std::vector<std::string_view>& args);

bool is_small_profile(std::string_view profile);

// The frame loop's test: a limit of at least 1 that frame_count has reached.
bool should_exit_after_frames(int64_t frame_count);

}  // namespace ovk
