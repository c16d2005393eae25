// The treemap's process models "ram_processes" and "cpu_processes": a
// snapshot of the running processes through the process table (the /proc
// reader of the process monitor), the 256 with the largest resident memory
// grouped by user id and then by command name into a pivot context
// installed in the widget. Both models show resident memory.
#pragma once

#include "vxui_treemap_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t TREEMAP_MODEL_MAX_PROCESSES = 256;

// Loads the model named by `model_name`; true when a new pivot context was
// installed. A failure keeps the current model. Sets next_refresh_ns unless
// the name is empty.
bool treemap_model_load(VXUI_Treemap* treemap);
// Frees the widget's model data (an owned context and the three columns).
void treemap_model_release_runtime_data(VXUI_Treemap* treemap);

// Groups the three equal-length columns by user, then process, stores each
// node's sum of values in aggregate 0 and installs the result in the widget
// (taking the columns). False, with the columns left to the caller, when the
// context cannot be built.
bool treemap_model_build_psp(VXUI_Treemap* treemap, std::vector<std::string>* users,
                             std::vector<std::string>* processes, std::vector<double>* values);

// Nanoseconds of the wall clock.
int64_t treemap_wall_clock_ns();
// refresh_seconds as nanoseconds, at least one second's worth when below 1 ns.
int64_t treemap_refresh_interval_ns(float refresh_seconds);
