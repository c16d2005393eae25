// The "hot_functions" grid model: a vxt trace file turned into a table of
// functions with their calls, self time and share of all self time, hottest
// first. The file is read once when the model is made.
#pragma once

#include "grid_interface_registry.h"
#include "grid_sort.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Ostrel_Hot_Function {
    std::string name;
    int64_t calls = 0;      // entries plus appearances in sampled stacks
    int64_t self_time = 0;  // trace time units; a sample's innermost frame adds 10000
    float percent = 0;
};

// At most this many functions become rows: the hottest by self time.
constexpr size_t HOT_FUNCTIONS_MAX_ROWS = 100;
// The largest trace file the model reads; a larger one is refused unread.
constexpr uint64_t HOT_FUNCTIONS_MAX_TRACE_BYTES = uint64_t(1) << 30;
// What one stack sample adds to the self time of its innermost function.
constexpr int64_t HOT_FUNCTIONS_SAMPLE_WEIGHT = 10000;

struct Ostrel_Hot_Functions_Model {
    std::vector<Ostrel_Hot_Function> functions;
    int64_t total_self_time = 0;  // over every function of the trace, also those not kept
    Grid_Sort_Keys sort_keys;
    std::vector<int64_t> sorted_indices;
    Grid_Core grid_core;
    Grid_State grid_state;
    Grid_Interaction grid_interaction;
};

// The registry factory: reads "trace_file"; never fails (a trace that cannot
// be used gives one row naming the reason).
Grid_Interface* ostrel_hot_functions_factory(const Grid_Model_Params* params);
void ostrel_hot_funcs_destroy(void* userdata);

// Fills the model's rows from the file at `path` (rows are replaced).
void ostrel_load_hot_functions(Ostrel_Hot_Functions_Model* model, std::string_view path);
// The same from bytes already in memory.
void ostrel_load_hot_functions_bytes(Ostrel_Hot_Functions_Model* model, const uint8_t* data, int64_t size);
