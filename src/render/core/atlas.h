// The shelf allocator of the shared fill and stroke textures. The texture is
// cut into horizontal shelves of exactly the requested heights; each shelf
// keeps a sorted list of free horizontal spans. Regions allocated since the
// last upload are recorded so that only they are sent to the GPU. An atlas
// manages coordinates only; the texels live elsewhere.
#pragma once

#include "glyph_kit.h"

#include <cstdint>
#include <memory>
#include <vector>

// Objects recycled through a free list; all memory goes with the pool.
template <class T>
struct Pool {
    std::vector<T*> free_list;
    std::vector<std::unique_ptr<T>> all_allocated;
};

// A zeroed object: the last one of the free list, or a new one.
template <class T>
T* vxui_pool_alloc(Pool<T>* pool) {
    if (!pool->free_list.empty()) {
        T* object = pool->free_list.back();
        pool->free_list.pop_back();
        *object = T{};
        return object;
    }
    pool->all_allocated.push_back(std::make_unique<T>());
    return pool->all_allocated.back().get();
}

template <class T>
void pool_free(Pool<T>* pool, T* object) {
    pool->free_list.push_back(object);
}

struct Atlas_Span {
    int32_t x = 0;
    int32_t width = 0;
    Atlas_Span* next = nullptr;
};

struct Atlas_Shelf {
    int32_t y = 0;
    int32_t height = 0;
    int32_t index = 0;
    Atlas_Span* free_spans = nullptr;  // by increasing x, never adjacent
};

// A region: lies inside one shelf, exactly the requested height.
struct Atlas_Item {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t shelf_index = 0;
    uint32_t texture_index = 0;
    int64_t owner_widget_idx = -1;  // -1 when free or owned by an overlay
    uint64_t allocated_frame = 0;
    Slug_Integer2D start{};  // (x, y)
    Slug_Integer2D end{};    // (x + width, y + height)
};

struct Atlas_Dirty_Region {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

inline constexpr int ATLAS_MAX_DIRTY_REGIONS = 64;

struct Atlas {
    int32_t width = 0, height = 0;
    std::vector<Atlas_Shelf> shelves;  // creation order = top to bottom
    Pool<Atlas_Item> item_pool;
    Pool<Atlas_Span> span_pool;
    bool allocated_this_frame = false;
    std::vector<Atlas_Dirty_Region> dirty_regions;  // at most 64
    bool full_dirty = false;      // a 65th region would have been recorded
    bool never_uploaded = true;   // forces a full upload
    // No region is owned by a widget index above this, so a sweep for
    // owners at or past a widget count above it has nothing to find.
    int64_t owner_bound = -1;
};

// A non-positive width or height becomes 64.
Atlas* atlas_create(int32_t width, int32_t height);
void atlas_destroy(Atlas* atlas);

struct Atlas_Add_Result {
    Atlas_Item* item = nullptr;
    bool is_new = false;
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
};

// Reserves a region for `texels` laid out row by row, at most `max_width`
// wide. `current` is reused when it belongs to `owner` and is large enough.
Atlas_Add_Result atlas_add(Atlas_Item* current, Atlas* atlas, int32_t texels, int32_t max_width, int64_t owner);

void atlas_mark_region_dirty(Atlas* atlas, Atlas_Dirty_Region region);
// False (and no change) for a null atlas or item, or an item whose shelf is
// not in the atlas.
bool atlas_remove(Atlas* atlas, Atlas_Item* item);
// The release itself; silently ignores an invalid shelf index.
void atlas_free_region(Atlas* atlas, Atlas_Item* item);
// Releases every allocated region owned by a widget index at or above
// `widget_count`.
void atlas_sweep_orphans(Atlas* atlas, int64_t widget_count);
// Forgets what was recorded for upload, after the draw phase has sent it.
void atlas_clear_upload_marks(Atlas* atlas);

// Column and row of texel n of a region.
inline void atlas_texel_position(const Atlas* atlas, const Atlas_Item* item, int64_t n, int32_t* x, int32_t* y) {
    const int64_t linear = int64_t(item->x) + n;
    *x = static_cast<int32_t>(linear % atlas->width);
    *y = static_cast<int32_t>(item->y + linear / atlas->width);
}
