// The "python_processes" grid model: one row per running process whose
// command line contains "python", with its id, user, age and command line.
// A snapshot of /proc taken when the model is made; header clicks reorder it.
#pragma once

#include "grid_interface_registry.h"
#include "grid_sort.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct Ostrel_Python_Process {
    uint32_t pid = 0;
    uint16_t python_version[3] = {3, 0, 0};  // major, minor, patch
    std::string command;
    std::string name;
    bool version_at_least_3_14 = false;
    bool version_at_least_3_13 = false;
    std::string_view user;  // the uid cache's name, or a decimal uid the model owns
    float rss_mb = 0;
    int64_t start_time = 0;  // seconds since the epoch; 0 unknown
};

struct Ostrel_Processes_Model {
    std::vector<Ostrel_Python_Process> processes;  // scan order
    Grid_Sort_Keys sort_keys;
    std::vector<int64_t> sorted_indices;  // visible row -> index into processes
    Grid_Core grid_core;
    Grid_State grid_state;
    Grid_Interaction grid_interaction;
    std::deque<std::string> uid_texts;  // decimal uids of users the cache does not know
};

// Where the scan reads; the factory uses the machine's own files.
struct Ostrel_Proc_Sources {
    const char* proc_root = "/proc";
    const char* passwd = "/etc/passwd";
};

// The registry factory; never fails (an unreadable /proc gives no rows).
Grid_Interface* create_ostrel_processes_grid_interface(const Grid_Model_Params* params);
// The same over other sources (tests give a fixture tree).
Grid_Interface* create_ostrel_processes_grid_interface_from(const Ostrel_Proc_Sources& sources);
void ostrel_processes_destroy(void* userdata);

// ---- Parsing steps, exposed for tests ------------------------------------------------

// The minor version after the first "python" ("python3.12" gives 12).
bool parse_python_version_from_path(std::string_view text, uint16_t* minor);
// "Uid:" (real uid) and "VmRSS:" (kB) of a status file's text.
void ostrel_parse_status(std::string_view text, uint32_t* uid, uint64_t* rss_kb);
// Start ticks since boot (field 22 of a stat line, counted after the last ")").
uint64_t ostrel_parse_stat_start_ticks(std::string_view text);
// "Nm ago", "Nh ago", "Nd ago", or "-" for an unknown start.
std::string ostrel_started_text(int64_t start_time, int64_t now_sec, int64_t now_nsec);
// The command, or its last 47 bytes after "..." when it is 51 bytes or more.
std::string ostrel_command_text(std::string_view command);
