// The process monitor's data side: the process table, its pivot tree, the
// tree grid model and the style layer, and the once-a-second refresh that
// rebuilds them while keeping the open groups and the sort.
#pragma once

#include "grid_model_psp.h"
#include "grid_style_layer.h"
#include "process_tree.h"

struct VXUI_Grid;

struct Process_Monitor_State {
    Process_Tree data;
    std::vector<Expansion_Path> expansion_paths;
    std::vector<Expansion_Path> collapsed_paths;
    int64_t last_refresh_ns = 0;
    int64_t last_sample_ns = 0;
    int64_t refresh_interval_ns = 1000000000;  // 0 or below: no refresh
    Grid_Interface grid_interface;
    PSP_Grid_Context* model = nullptr;
    VXUI_Grid* grid_widget = nullptr;  // once the model is attached
    Grid_Style_Layer style_layer;
    Grid_Style_Interface style_interface;
    // Whether the last rebuild changed what the attached grid shows (a body
    // cell, or a row's place in the tree): a refresh whose values are all as
    // they were asks for no frame.
    bool shown_changed = false;
    // The widest name of all rows, for the grid's data version it was
    // measured at.
    float name_width = 0;
    uint64_t name_width_version = 0;
    bool name_width_valid = false;
};

// Samples the processes (with a first pass and a 200 ms wait, so the
// first table shows measured CPU use), builds the tree, the model and the
// style layer, and opens the tree to depth 2. Progress goes to standard
// output; false, with the message on standard error, when the processes
// cannot be listed or the tree cannot be built.
bool process_monitor_init(Process_Monitor_State* state);
// The style layer: CPU and memory formats, and a Name column that asks for
// the widest name of all rows (the grid widget must be attached).
void process_monitor_style_init(Process_Monitor_State* state);
// One refresh when the interval has passed since the last one at `now_ns`
// (wall clock); true when the data was rebuilt. The attached grid is told
// (and a frame asked for) only when what it shows changed: `shown_changed`.
bool process_monitor_refresh(Process_Monitor_State* state, int64_t now_ns);
// Seconds from `now_ns` until the next refresh is due (0 when overdue), or
// -1 when the monitor does not refresh.
double process_monitor_seconds_to_refresh(const Process_Monitor_State* state, int64_t now_ns);
// The refresh itself, whatever the time.
bool process_monitor_rebuild(Process_Monitor_State* state, int64_t now_ns);
// The model's change procedure (user data: the state): after a header click
// has sorted the rows, the attached grid sizes its columns to the rows now
// visible and draws again.
void process_monitor_model_changed(PSP_Grid_Context* model, void* state);
// Tells the attached grid that every cell changed and asks for a frame.
void process_monitor_grid_changed(VXUI_Grid* grid);
void process_monitor_shutdown(Process_Monitor_State* state);
