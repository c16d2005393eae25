#include "fast_row_cache.h"

#include <new>

void row_cache_init(Row_Cache* rc, Fast_Allocator allocator) {
    rc->text_runs.clear();
    rc->text_bytes.clear();
    rc->bg_runs.clear();
    rc->allocator = allocator;
    cell_style_palette_init(&rc->style_palette, allocator);
    rc->row_hash = 0;
    rc->dirty_start = rc->dirty_end = -1;
    rc->valid = false;
}

void row_cache_destroy(Row_Cache* rc) {
    if (!rc) return;
    std::vector<Text_Run>().swap(rc->text_runs);
    std::vector<uint8_t>().swap(rc->text_bytes);
    std::vector<BG_Run>().swap(rc->bg_runs);
    cell_style_palette_destroy(&rc->style_palette);
    rc->row_hash = 0;
    rc->dirty_start = rc->dirty_end = 0;
    rc->valid = false;
}

// Row_Cache holds containers, so the array is built with placement new and
// torn down with explicit destructor calls around the terminal's allocator.
static Row_Cache* row_cache_array_new(Fast_Allocator a, int64_t n) {
    if (n <= 0) return nullptr;
    Row_Cache* arr = fast_alloc_array<Row_Cache>(a, size_t(n));
    if (!arr) return nullptr;
    for (int64_t i = 0; i < n; i++) new (&arr[i]) Row_Cache();
    return arr;
}

static void row_cache_array_delete(Fast_Allocator a, Row_Cache* arr, int64_t n) {
    if (!arr) return;
    for (int64_t i = 0; i < n; i++) arr[i].~Row_Cache();
    fast_free(a, arr);
}

void screen_cache_init(Screen_Cache* cache, int64_t rows, int64_t cols, Fast_Allocator allocator) {
    cache->allocator = allocator;
    cache->row_caches = row_cache_array_new(allocator, rows);
    cache->rows = cache->row_caches ? rows : 0;
    cache->cols = cols;
    for (int64_t i = 0; i < cache->rows; i++) row_cache_init(&cache->row_caches[i], allocator);
    cache->scroll_scratch.clear();
}

void screen_cache_destroy(Screen_Cache* cache) {
    if (!cache) return;
    for (int64_t i = 0; i < cache->rows; i++) row_cache_destroy(&cache->row_caches[i]);
    row_cache_array_delete(cache->allocator, cache->row_caches, cache->rows);
    cache->row_caches = nullptr;
    std::vector<Row_Cache>().swap(cache->scroll_scratch);
    cache->rows = cache->cols = 0;
}

void screen_cache_resize(Screen_Cache* cache, int64_t new_rows, int64_t new_cols) {
    if (!cache) return;
    if (new_rows == cache->rows && new_cols == cache->cols) return;
    if (new_rows != cache->rows) {
        Row_Cache* arr = row_cache_array_new(cache->allocator, new_rows);
        int64_t keep = arr ? (new_rows < cache->rows ? new_rows : cache->rows) : 0;
        for (int64_t i = keep; i < cache->rows; i++) row_cache_destroy(&cache->row_caches[i]);
        for (int64_t i = 0; i < keep; i++) arr[i] = std::move(cache->row_caches[i]);
        for (int64_t i = keep; i < (arr ? new_rows : 0); i++) row_cache_init(&arr[i], cache->allocator);
        row_cache_array_delete(cache->allocator, cache->row_caches, cache->rows);
        cache->row_caches = arr;
        new_rows = arr ? new_rows : 0;
    }
    cache->rows = new_rows;
    cache->cols = new_cols;
    for (int64_t i = 0; i < cache->rows; i++) cache->row_caches[i].valid = false;
    cache->scroll_scratch.clear();
}
