// The Markdown viewer's own options, read from the same argument list as the
// frame's common options and the device layer's flags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Markdown_Viewer_Options {
    std::string markdown_path;  // empty: none
    bool auto_scroll = false;
    float auto_scroll_speed = 24.0f;  // pixels per update pass, above 0
    bool start_scroll_set = false;    // --scroll given with a number
    float start_scroll = 0.0f;
    bool trace_layout = false;
    int64_t trace_layout_line = -1;  // below 1: every line
    bool trace_geometry_requested = false;
    std::string trace_geometry_path;  // empty: the frame's default
    // Lines for standard error ("ERROR: ..." and warnings), in order; none of
    // them stops the program.
    std::vector<std::string> messages;
};

// Reads the arguments after the program name, left to right. Values of the
// frame's and the device layer's options are skipped, so they never name
// the document.
Markdown_Viewer_Options markdown_viewer_parse_options(const std::vector<std::string_view>& args);
