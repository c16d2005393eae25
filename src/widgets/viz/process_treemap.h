// The memory and CPU monitors' data: every process sampled from /proc,
// grouped by command name, one value per group (resident bytes or CPU
// percent) handed to a Treemap widget. The program owns the context the
// treemap shows and rebuilds it at every refresh.
#pragma once

#include "process_info_arrow.h"
#include "psp_context.h"
#include "vxui_treemap_record.h"

#include <string>
#include <vector>

enum class Process_Treemap_Mode : uint8_t { Memory = 0, Cpu = 1 };

// What the treemap draws of one node: its place in the tree, its value and
// its label.
struct Process_Treemap_Shown_Node {
    int64_t first_child = -1;
    int64_t child_count = 0;
    double value = 0;
    std::string label;
    bool operator==(const Process_Treemap_Shown_Node&) const = default;
};

struct Process_Treemap_State {
    Process_Treemap_Mode mode = Process_Treemap_Mode::Memory;
    Process_Info_Arrow info;
    bool table_ready = false;
    std::vector<char> status_buffer;
    PSP_Config config;
    PSP_Column_Map column_map;
    PSP_Context ctx;                   // the slot the treemap shows
    VXUI_Treemap* treemap = nullptr;   // none when the markup has no such Treemap
    int64_t last_sample_ns = 0;        // wall clock
    // The nodes the treemap was last given; a refresh that finds them all
    // as they were asks for no new layout and no frame.
    std::vector<Process_Treemap_Shown_Node> shown;
};

// Start-up: configuration, table, first sample (CPU mode: a second one
// after 200 ms, so the first picture shows measured use). Without a
// treemap nothing is sampled.
void process_treemap_start(Process_Treemap_State* state, VXUI_Treemap* treemap, Process_Treemap_Mode mode);
// One refresh at wall-clock `now_ns`: sample, regroup, fill the cache and
// hand the context to the treemap, with a new layout and a frame only when
// a node's value, label or place changed. Failures keep the previous picture and
// are reported on standard output.
void refresh_process_treemap(Process_Treemap_State* state, int64_t now_ns);
// Hands the slot's context to the treemap with a new layout and a frame,
// unless the treemap already shows it and every node's value, label and
// place is as it was handed last time; true when handed.
bool process_treemap_publish(Process_Treemap_State* state);
// Per-frame: refreshes when the treemap's interval (1 s when it has none)
// has passed since the last sample. Answers the seconds until the next
// refresh is due, or -1 while there is nothing to sample.
double process_treemap_on_update(Process_Treemap_State* state, int64_t now_ns);
void process_treemap_cleanup(Process_Treemap_State* state);
