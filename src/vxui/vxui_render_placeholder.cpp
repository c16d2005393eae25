// PLACEHOLDER: see vxui_render_placeholder.h.
#include "vxui_render_placeholder.h"

#include <cstddef>

void geometry_store_init(Geometry_Store* store, int initial_capacity) {
    store->entries.clear();
    store->entries.reserve(static_cast<std::size_t>(initial_capacity));
}

// Swapping with an empty temporary gives the memory back; clear() alone would keep the vector's
// capacity.
void geometry_store_destroy(Geometry_Store* store) { std::vector<int32_t>().swap(store->entries); }
