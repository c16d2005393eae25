// The header's sort procedures of a model that keeps its own `sort_keys`
// and re-sorts its rows with `resort(model)`: a click sorts by the column
// (and turns the direction on a second click), a Shift+click adds the
// column as a further key. `destroy` frees the keys and the model.
#pragma once

#include "grid_interface.h"
#include "grid_sort.h"

#include <string_view>

template <class Model, std::string_view (*column_name)(int64_t), void (*resort)(Model*)>
struct Grid_Header_Sort {
    static Grid_Sort_State state(int64_t col, void* userdata) {
        auto* m = static_cast<Model*>(userdata);
        return m ? grid_sort_keys_state(m->sort_keys, col) : Grid_Sort_State{};
    }
    static void click(int64_t col, void* userdata) {
        auto* m = static_cast<Model*>(userdata);
        if (!m) return;
        grid_sort_keys_toggle(&m->sort_keys, column_name(col), col);
        resort(m);
    }
    static void shift_click(int64_t col, void* userdata) {
        auto* m = static_cast<Model*>(userdata);
        if (!m) return;
        grid_sort_keys_add(&m->sort_keys, column_name(col), col);
        resort(m);
    }
    static void destroy(void* userdata) {
        auto* m = static_cast<Model*>(userdata);
        if (!m) return;
        grid_sort_keys_destroy(&m->sort_keys);
        delete m;
    }
};
