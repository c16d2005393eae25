// The treemap's process models "ram_processes" and "cpu_processes": a
// snapshot of the running processes from /proc, the 256 with the largest
// resident memory grouped by user and then by command name into a pivot
// context installed in the widget. Both models show resident memory.
#pragma once

#include "vxui_treemap_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t TREEMAP_MODEL_MAX_PROCESSES = 256;

struct Treemap_Process_Record {
    int32_t pid = 0;
    std::string name;  // the command name
    std::string user;  // the real user id as decimal text, "?" when unknown
    uint64_t value = 0;  // resident memory in bytes
};

// Loads the model named by `model_name`; true when a new pivot context was
// installed. A failure keeps the current model. Sets next_refresh_ns unless
// the name is empty.
bool treemap_model_load(VXUI_Treemap* treemap);
// Frees the widget's model data (an owned context and the three columns).
void treemap_model_release_runtime_data(VXUI_Treemap* treemap);

// The whole content of a /proc file; false when it cannot be opened.
bool treemap_model_read_proc_file(const char* path, std::string* out);
// MemTotal of /proc/meminfo in bytes; 0 when it cannot be read.
uint64_t treemap_model_get_total_memory();
std::vector<int32_t> treemap_model_get_all_pids();
// Fills the record from /proc/<pid>/stat and /proc/<pid>/status.
bool treemap_model_get_process_info(int32_t pid, Treemap_Process_Record* out);

// The parsing steps on their own, for texts read elsewhere.
uint64_t treemap_model_parse_meminfo_total(std::string_view meminfo);
// Name and resident bytes of a stat line; false when it is malformed.
bool treemap_model_parse_stat(std::string_view stat, std::string* name, uint64_t* value);
// The first field of the "Uid:" line, or "?".
std::string treemap_model_parse_status_user(std::string_view status);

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
