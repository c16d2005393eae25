// The grid models' own sort state: which columns the user clicked, in which
// direction and priority, and the index sort for models that keep no
// zero-sided context.
#pragma once

#include "grid_interface.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Same rules as the context's column registry; names are not copied.
struct Grid_Column_Registry {
    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, uint16_t> lookup;
    bool overflow_warned = false;
};

void grid_column_registry_init(Grid_Column_Registry* registry);
void grid_column_registry_destroy(Grid_Column_Registry* registry);
uint16_t grid_column_registry_intern(Grid_Column_Registry* registry, std::string_view name);

struct Grid_Sort_Criterion {
    uint16_t column_id = 0;
    std::string_view column_name;
    int64_t column_index = 0;
    Grid_Sort_Direction direction = Grid_Sort_Direction::None;
    bool nulls_first = false;
};

struct Grid_Sort_Keys {
    std::vector<Grid_Sort_Criterion> criteria;  // first entry = primary key
    int64_t max_keys = 3;
    Grid_Column_Registry column_registry;
};

void grid_sort_keys_init(Grid_Sort_Keys* keys, int64_t max_keys);
void grid_sort_keys_destroy(Grid_Sort_Keys* keys);
// Plain header click: ascending, descending, unsorted.
void grid_sort_keys_toggle(Grid_Sort_Keys* keys, std::string_view column_name, int64_t column_index);
// Shift click: add a key or cycle an existing one.
void grid_sort_keys_add(Grid_Sort_Keys* keys, std::string_view column_name, int64_t column_index);
// The column's direction and 1-based key position, or none when it is not a
// sort key: what a model answers for its header's sort indicator.
Grid_Sort_State grid_sort_keys_state(const Grid_Sort_Keys& keys, int64_t column_index);

// Generic comparison over a model's cells, for models without a context.
bool grid_sort_row_less(const Grid_Sort_Keys* keys, const Grid_Core* core, void* userdata, int64_t a, int64_t b);

// Refills indices with 0..row_count-1 and sorts them (not stably) with the
// model's comparison when there is a key and at least two rows.
using Grid_Row_Less = bool (*)(int64_t a, int64_t b, void* userdata);
void grid_sort_indices_prepare(std::vector<int64_t>* indices, int64_t row_count, const Grid_Sort_Keys* keys,
                               Grid_Row_Less less, void* userdata);
