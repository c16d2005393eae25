// A tree grid over a pivot context: one row per visible traversal row, a
// label column and columns of cached aggregates. Header clicks sort the
// siblings of every visible node by an aggregate; the expand arrow opens and
// closes nodes. The context belongs to the caller, which re-points `ctx`
// after every rebuild.
#pragma once

#include "grid_interface.h"
#include "grid_sort.h"
#include "psp_context.h"

#include <string_view>
#include <vector>

struct PSP_Grid_Context {
    PSP_Context* ctx = nullptr;
    std::string_view (*label_proc)(int64_t node, void* userdata) = nullptr;
    void* label_userdata = nullptr;
    int64_t column_count = 0;
    std::vector<std::string_view> column_names;
    std::vector<Grid_Column_Type> column_types;
    std::vector<int64_t> column_aggs;  // aggregate per column, -1 for none
    int64_t label_column = 0;
    Grid_Sort_Keys sort_keys;
    Grid_Core grid_core;
    Grid_State grid_state;
    Grid_Tree grid_tree;
    Grid_Interaction grid_interaction;
    Grid_Aggregate grid_aggregate;
    // Asks the owner to redraw after the sort changed.
    void (*on_changed)(PSP_Grid_Context* model, void* userdata) = nullptr;
    void* on_changed_userdata = nullptr;
};

// The process monitor's model: "Name", "Processes", "CPU %", "Memory" over
// aggregates -, 0, 1, 2, at most three sort keys. Fills `out` to serve it.
PSP_Grid_Context* psp_grid_interface_create(PSP_Context* ctx,
                                            std::string_view (*label_proc)(int64_t node, void* userdata),
                                            void* label_userdata, Grid_Interface* out);
void psp_grid_interface_destroy(void* userdata);

// Re-orders the visible siblings by the first sort key's aggregate, keeping
// the tree's shape; rows without a value go last in both directions.
void psp_sort_by_aggregate(PSP_Grid_Context* model);
