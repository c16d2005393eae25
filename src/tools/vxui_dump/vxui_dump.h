// The vxui_dump test tool: builds a widget tree from a small text
// description, lays it out and replays scripted input. Its formats are its
// own; only the project's tests read them.
#pragma once

#include "vxui_state.h"

#include <string>

// Reads the description in `path` into `state`. False with a message in
// `error` ("line N: ...") on a malformed line.
bool dump_load_tree(VXUI_State* state, const std::string& path, std::string* error);

// The first Window in handle order, else 0.
VXUI_UIIndex dump_layout_root(VXUI_State* state);

// Layout and tile rebuild at width x height.
void dump_frame(VXUI_State* state, int width, int height);

// Adds the recording listeners, then runs the script in `path`, printing
// every event that reaches its target. False with a message on a bad line.
bool dump_run_events(VXUI_State* state, const std::string& path, int width, int height, std::string* error);

// Prints, for every widget that is not hidden and overlaps the viewport, its
// rectangle and the shapes its kind writes (widget-local coordinates).
void dump_print_shapes(VXUI_State* state, int width, int height);
