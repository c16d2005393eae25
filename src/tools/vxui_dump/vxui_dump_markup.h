// The markup mode of vxui_dump: a document's windows as tree lines, then one
// line per widget with every property that differs from its kind's push
// defaults.
#pragma once

#include "vxui_state.h"

#include <cstdio>
#include <string>

// Tree lines of every root (the tree dump format), then the property lines:
// two spaces, the kind, the name and " key=value" for each property that
// differs from a freshly pushed widget of the same kind and name.
void vxui_dump_state(VXUI_State* state, std::FILE* out);

// Loads `path` in multi-window mode and dumps every window on standard
// output. On failure the errors go to standard error, nothing to standard
// output, and the result is 1; otherwise 0.
int vxui_dump_markup_file(const char* path);

// Loads the markup file `path` into `state` as one document (every window a
// root of the same tree), for the layout and event modes. The parse errors go
// to standard error; false with a message in `error` when it does not load.
bool dump_load_markup(VXUI_State* state, const std::string& path, std::string* error);
