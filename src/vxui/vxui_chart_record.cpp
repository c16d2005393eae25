// The chart's arena and its push procedure.
#include "vxui_chart_record.h"

#include "vxui_pool.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The static runs sysconf once and keeps the answer; 4096 stands in when the call reports an
// error. chart_arena_alloc uses the size as a mask, so it must be a power of two.
size_t page_size() {
    static const size_t size = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t(4096);
    }();
    return size;
}

// PROT_NONE claims addresses without making them usable; chart_arena_alloc opens pages later. The
// new block goes to the back of the list, the only block that allocations are taken from.
bool reserve_block(Chart_Arena* arena, size_t at_least) {
    const size_t bytes = at_least > CHART_ARENA_BLOCK_BYTES ? at_least : CHART_ARENA_BLOCK_BYTES;
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    arena->blocks.push_back({static_cast<unsigned char*>(p), bytes, 0, 0});
    return true;
}

}  // namespace

bool chart_arena_init(Chart_Arena* arena) {
    if (arena->ready) return true;
    arena->ready = reserve_block(arena, CHART_ARENA_BLOCK_BYTES);
    return arena->ready;
}

void* chart_arena_alloc(Chart_Arena* arena, size_t bytes, size_t align) {
    if (!arena->ready || arena->blocks.empty() || align == 0 || (align & (align - 1)) != 0) return nullptr;
    if (bytes > CHART_ARENA_BLOCK_BYTES * 64) return nullptr;
    Chart_Arena_Block* b = &arena->blocks.back();
    // Rounds up to the next multiple of align: used 13 with align 8 gives (13 + 7) & ~7 = 16. The
    // mask works only for powers of two, hence the check above.
    size_t start = (b->used + align - 1) & ~(align - 1);
    if (start + bytes > b->reserved) {
        // A fresh block starts page-aligned, which satisfies any alignment up to a page.
        if (!reserve_block(arena, bytes + align)) return nullptr;
        // push_back may have moved the vector's elements, so the old pointer must not be used
        // again.
        b = &arena->blocks.back();
        start = 0;
    }
    const size_t end = start + bytes;
    if (end > b->committed) {
        const size_t page = page_size();
        // Whole pages are opened: end 5000 with 4096-byte pages gives 8192. Later small requests
        // below that mark need no system call.
        size_t commit_end = (end + page - 1) & ~(page - 1);
        if (commit_end > b->reserved) commit_end = b->reserved;
        if (mprotect(b->base + b->committed, commit_end - b->committed, PROT_READ | PROT_WRITE) != 0) return nullptr;
        b->committed = commit_end;
    }
    // Advanced only once the pages are writable, so a failed mprotect hands out nothing and leaves
    // the block's counters unchanged.
    b->used = end;
    return b->base + start;
}

void chart_arena_destroy(Chart_Arena* arena) {
    for (const Chart_Arena_Block& b : arena->blocks) munmap(b.base, b.reserved);
    arena->blocks.clear();
    arena->blocks.shrink_to_fit();
    arena->ready = false;
}

VXUI_Push_Result chart_pool_append(VXUI_WidgetPool* pool, std::string_view name) {
    VXUI_Chart r{};
    r.parent.kind = VXUI_WidgetKind::Chart;
    r.parent.name = name;
    r.parent.fg_color = {0, 0, 0, 255};
    Chart_Viewport& v = r.viewport;
    v.world_min[0] = v.world_min[1] = 0;
    v.world_max[0] = v.world_max[1] = 1;
    v.screen_rect = {0, 0, 0, 0};
    // The transforms of a 100 x 100 box until the first rebuild.
    const double to_screen[9] = {100, 0, 0, 0, -100, 0, 0, 100, 1};
    // The inverse of to_screen, with y flipped because screen y grows downwards: world (0.5, 0.75)
    // maps to screen (50, 25) and back.
    const double to_world[9] = {0.01, 0, 0, 0, -0.01, 0, 0, 1, 1};
    for (int i = 0; i < 9; ++i) {
        v.world_to_screen[i] = to_screen[i];
        v.screen_to_world[i] = to_world[i];
    }
    r.y_axis.position = Axis_Position::Left;
    r.grid_color = {200, 200, 200, 128};
    r.chart_type = Chart_Type::Line;
    r.viewport_dirty = r.data_dirty = r.geometry_dirty = true;
    // A failed reservation does not stop the push: ready stays false and chart_arena_alloc returns
    // null for this chart.
    chart_arena_init(&r.arena);
    return vxui_pool_append_record(pool->charts, std::move(r));
}
