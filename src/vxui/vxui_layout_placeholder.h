// PLACEHOLDER for the layout pass's per-state cache: only the flag the tree's
// life cycle sets. The layout pass replaces this file.
#pragma once

struct VXUI_Layout_Cache {
    int capacity = 0;
    bool dirty = false;
};

inline void vxui_layout_cache_init(VXUI_Layout_Cache* cache, int capacity) {
    cache->capacity = capacity;
    cache->dirty = true;
}

inline void vxui_layout_cache_destroy(VXUI_Layout_Cache* cache) { *cache = VXUI_Layout_Cache{}; }
