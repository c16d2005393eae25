// The options every frame program understands, read from the same argument
// list as the program's own options and the device layer's flags.
#pragma once

#include "font_registry.h"
#include "vx_option_checks.h"
#include "vxui_theme.h"

#include <string>
#include <string_view>
#include <vector>

// The settings the common options may change; a program record provides
// the defaults.
struct Userspace_Common_Options {
    std::string theme_name;
    VXUI_Theme_Variant theme_variant = VXUI_Theme_Variant::Regular;
    bool screenshot_requested = false;
    std::string screenshot_suffix;
    bool screenshot_continue = false;
    bool trace_geometry_requested = false;
    std::string trace_geometry_path;
    std::string scheme_script;
    Font_Scheme_Mode font_scheme_mode = Font_Scheme_Mode::Full;
    // Theme, variant and font-set values that select nothing, in order.
    std::vector<Unknown_Option_Value> unknown_values;
};

// "full" or "light", ASCII letters compared without case; anything else
// gives Full and false.
bool parse_font_scheme_mode(std::string_view text, Font_Scheme_Mode* out);

// Applies the common options among `args` (program name excluded) left to
// right over `o`. Arguments that are not common options are skipped; a
// value that does not parse leaves its setting as it was.
void userspace_apply_common_options(const std::vector<std::string_view>& args, Userspace_Common_Options* o);

// What is wrong with the frame's and the device layer's options among
// `args`: a value option last on the line, or a device option's value the
// layer refuses. One line per fault, without the program's name; the
// frame ends the run with status 1 on any, before the window opens.
std::vector<std::string> userspace_option_problems(const std::vector<std::string_view>& args);

// True when `arg` is an option, of the frame or of the device layer, that
// takes `next` (null: there is none) as its value. A program looking for
// its document among the arguments skips such values, so "-theme nord"
// or "-run-for-frames 5" never name the document.
bool userspace_option_consumes_value(std::string_view arg, const char* next);
