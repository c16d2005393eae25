// Shelf allocation, span release with merging, dirty regions, orphan sweep.
#include "atlas.h"

#include <algorithm>

// Hands out rectangles of a texture by stacking horizontal shelves and cutting each item from a
// shelf's free spans. atlas_add reuses the caller's current item or searches the shelves, opening
// a new one under the lowest when none fits, and records the rectangle for upload. Releases go
// through atlas_free_region, which merges the span back into its shelf; atlas_sweep_orphans calls
// it for owners past the widget count. Items and spans belong to the atlas's pools, so pointers to
// them end with atlas_destroy.
Atlas* atlas_create(int32_t width, int32_t height) {
    auto* atlas = new Atlas();
    atlas->width = width > 0 ? width : 64;
    atlas->height = height > 0 ? height : 64;
    atlas->never_uploaded = true;
    return atlas;
}

void atlas_destroy(Atlas* atlas) { delete atlas; }

namespace {

// First fit: the leftmost span wide enough is cut from its left end, which keeps the list sorted
// by x. A span at x 10 of width 50 asked for w = 20 gives an item at x 10 and becomes a span at x
// 30 of width 30. On null nothing has changed.
Atlas_Item* shelf_alloc(Atlas* atlas, Atlas_Shelf* shelf, int32_t w, int32_t h) {
    if (shelf->height < h) return nullptr;
    Atlas_Span* prev = nullptr;
    Atlas_Span* span = shelf->free_spans;
    while (span && span->width < w) {
        prev = span;
        span = span->next;
    }
    if (!span) return nullptr;
    const int32_t x = span->x;
    // An exact fit unlinks the span, so no span of width 0 stays in the list.
    if (span->width == w) {
        (prev ? prev->next : shelf->free_spans) = span->next;
        pool_free(&atlas->span_pool, span);
    } else {
        span->x += w;
        span->width -= w;
    }
    Atlas_Item* item = vxui_pool_alloc(&atlas->item_pool);
    item->x = x;
    item->y = shelf->y;
    item->width = w;
    item->height = h;
    item->shelf_index = shelf->index;
    item->texture_index = 0;
    item->owner_widget_idx = -1;
    item->allocated_frame = 0;
    item->start = {x, shelf->y};
    item->end = {x + w, shelf->y + h};
    return item;
}

bool shelf_has_span(const Atlas_Shelf& shelf, int32_t w) {
    for (const Atlas_Span* s = shelf.free_spans; s; s = s->next) {
        if (s->width >= w) return true;
    }
    return false;
}

}  // namespace

Atlas_Add_Result atlas_add(Atlas_Item* current, Atlas* atlas, int32_t texels, int32_t max_width, int64_t owner) {
    Atlas_Add_Result r;
    if (texels <= 0 || !atlas || max_width <= 0) return r;
    const int32_t w = std::min(texels, max_width);
    // Rounds up so that a partial last row is counted: 1000 texels at max_width 300 give w = 300
    // and h = 1299 / 300 = 4. The sum is 64-bit because texels + w can pass INT32_MAX.
    const int32_t h = static_cast<int32_t>((int64_t(texels) + w - 1) / w);
    r.width = w;
    r.height = h;

    if (current && current->owner_widget_idx == owner && current->width >= w && current->height >= h) {
        r.item = current;
        r.ok = true;
        return r;
    }
    if (h <= 0 || atlas->width < w) return r;

    Atlas_Item* item = nullptr;
    Atlas_Shelf* best = nullptr;
    int32_t best_waste = INT32_MAX;
    int32_t top = 0;
    for (Atlas_Shelf& shelf : atlas->shelves) {
        top = std::max(top, shelf.y + shelf.height);
        if (item || shelf.height < h) continue;
        if (shelf.height == h) {
            // A shelf of the exact height wastes no rows and is taken at once. If it is full, the
            // span test below rejects it too and the search goes on.
            item = shelf_alloc(atlas, &shelf, w, h);
            if (item) continue;
        }
        const int32_t waste = shelf.height - h;
        // For h = 10, shelves of height 14 and 12 waste 4 and 2 rows, so the second wins; on a tie
        // the upper shelf stays.
        if (waste < best_waste && shelf_has_span(shelf, w)) {
            best = &shelf;
            best_waste = waste;
        }
    }
    if (!item && best) item = shelf_alloc(atlas, best, w, h);
    if (!item) {
        // With atlas height 64 and top 50, h = 16 does not fit. The result then has ok false but
        // still carries the computed width and height.
        if (atlas->height - top < h) return r;
        Atlas_Shelf shelf;
        shelf.y = top;
        shelf.height = h;
        shelf.index = static_cast<int32_t>(atlas->shelves.size());
        Atlas_Span* span = vxui_pool_alloc(&atlas->span_pool);
        span->x = 0;
        span->width = atlas->width;
        shelf.free_spans = span;
        atlas->shelves.push_back(shelf);
        item = shelf_alloc(atlas, &atlas->shelves.back(), w, h);
        if (!item) return r;
    }

    atlas->allocated_this_frame = true;
    atlas_mark_region_dirty(atlas, {item->x, item->y, item->width, item->height});
    item->owner_widget_idx = owner;
    atlas->owner_bound = std::max(atlas->owner_bound, owner);
    r.item = item;
    r.is_new = true;
    r.ok = true;
    return r;
}

void atlas_mark_region_dirty(Atlas* atlas, Atlas_Dirty_Region region) {
    if (!atlas) return;
    if (atlas->dirty_regions.size() >= ATLAS_MAX_DIRTY_REGIONS) {
        atlas->full_dirty = true;
        return;
    }
    atlas->dirty_regions.push_back(region);
}

void atlas_free_region(Atlas* atlas, Atlas_Item* item) {
    if (!atlas || !item || item->shelf_index < 0 || item->shelf_index >= int32_t(atlas->shelves.size())) return;
    Atlas_Shelf& shelf = atlas->shelves[static_cast<size_t>(item->shelf_index)];
    item->owner_widget_idx = -1;
    item->allocated_frame = 0;

    Atlas_Span* span = vxui_pool_alloc(&atlas->span_pool);
    span->x = item->x;
    span->width = item->width;
    Atlas_Span* prev = nullptr;
    Atlas_Span* next = shelf.free_spans;
    while (next && next->x <= item->x) {
        prev = next;
        next = next->next;
    }
    span->next = next;
    (prev ? prev->next : shelf.free_spans) = span;

    // The right neighbour is merged first, so that span already holds its width when the left one
    // absorbs it. Freeing x 10 width 20 between spans 0..10 and 30..50 gives 10..50 here, then
    // 0..50 below.
    if (next && span->x + span->width == next->x) {
        span->width += next->width;
        span->next = next->next;
        pool_free(&atlas->span_pool, next);
    }
    if (prev && prev->x + prev->width == span->x) {
        prev->width += span->width;
        prev->next = span->next;
        pool_free(&atlas->span_pool, span);
    }
    // A region given back twice (a cache entry still naming a swept region)
    // must not put its span into the shelf a second time.
    item->shelf_index = -1;
    pool_free(&atlas->item_pool, item);
}

bool atlas_remove(Atlas* atlas, Atlas_Item* item) {
    if (!atlas || !item) return false;
    if (item->shelf_index < 0 || item->shelf_index >= int32_t(atlas->shelves.size())) return false;
    atlas_free_region(atlas, item);
    return true;
}

void atlas_sweep_orphans(Atlas* atlas, int64_t widget_count) {
    if (!atlas || widget_count > atlas->owner_bound) return;
    // Releasing an item during this loop is possible because it only pushes to the free list;
    // all_allocated does not change.
    for (const std::unique_ptr<Atlas_Item>& owned : atlas->item_pool.all_allocated) {
        Atlas_Item* item = owned.get();
        // A free item has owner -1 and no shelf, so it never matches.
        if (item->owner_widget_idx >= widget_count && item->shelf_index >= 0) {
            atlas_free_region(atlas, item);
        }
    }
    // With owner_bound 9 and widget_count 5, owners 5 to 9 are released and the bound drops to 4,
    // so another sweep at 5 returns early.
    atlas->owner_bound = widget_count - 1;
}

void atlas_clear_upload_marks(Atlas* atlas) {
    if (!atlas) return;
    atlas->allocated_this_frame = false;
    atlas->dirty_regions.clear();
    atlas->full_dirty = false;
    atlas->never_uploaded = false;
}
