// The fuzzy finder's result model: a two-column table ("path", "score")
// over the index's paths, with a zero-sided context that keeps the matching
// rows of the current query, best first. The finder widget owns it and
// holds its Grid_Interface; the result grid only points at that interface.
#pragma once

#include "arrow_zsc.h"
#include "ff_index.h"
#include "grid_interface.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzy_finder {

inline constexpr int32_t kFuzzyNoMatch = -1000000;
inline constexpr size_t kFuzzyMaxQuery = 64;
inline constexpr size_t kFuzzyMaxPath = 256;

// kFuzzyNoMatch unless every query byte occurs in the path in order (ASCII
// letters without case); higher is better.
int32_t fuzzy_match_score(std::string_view query, std::string_view path);
bool fuzzy_is_subsequence(std::string_view query, std::string_view path);

}  // namespace fuzzy_finder

struct FF_Grid_Context {
    Arrow_ZSC_Table* table = nullptr;
    Arrow_Zero_Sided_Context* zsc = nullptr;
    fuzzy_finder::FF_State* ff_state = nullptr;  // borrowed; owns the path bytes
    std::string_view* path_data = nullptr;
    int32_t* score_data = nullptr;
    int64_t row_count = 0;
    Arrow_ZSC_Column* columns = nullptr;
    std::string_view* column_names = nullptr;
    Grid_Core grid_core;
    // When the walk stopped at its cap: the text of a last row after the
    // results that says how many paths were left out; empty otherwise.
    std::string not_indexed_row;
};

// Nil when the context cannot be built.
FF_Grid_Context* ff_grid_create(fuzzy_finder::FF_State* finder);
void ff_grid_requery(FF_Grid_Context* ctx, std::string_view query);
void ff_grid_destroy(void* ctx);
void ff_grid_free_arrays(FF_Grid_Context* ctx);
bool ff_grid_map_row(int64_t view_row, int64_t* physical_row, void* ctx);
// The rows the result grid shows: the query's results, and the row that
// says how many paths the index left out when it has one.
int64_t ff_grid_visible_rows(const FF_Grid_Context* ctx);
// The path of a view row; empty when the row does not map.
std::string_view ff_grid_path_at_row(FF_Grid_Context* ctx, int64_t view_row);
// The model's Grid_Interface over `ctx` (core, map_row, destroy, userdata).
Grid_Interface ff_grid_interface(FF_Grid_Context* ctx);
