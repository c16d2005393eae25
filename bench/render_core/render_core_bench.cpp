// The geometry store with 10,000 cached widgets: a frame over unchanged
// entries (registration from the cache, no dirty range, no upload), and one
// changed entry moved to larger ranges and rewritten.
#include "geometry_cache.h"
#include "geometry_upload.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int ENTRIES = 10000;

// Counts calls instead of doing any GPU work, so the timings cover only the store's CPU side. The
// callbacks capture nothing and find their counters through the app pointer, so this object must
// stay in place for as long as the table it handed out is used.
struct Counting_Device {
    int writes = 0;
    int waits = 0;
    Render_Device table() {
        Render_Device d;
        d.app = this;
        d.get_buffer = [](void*, ovk::Buffer_Handle h) { return h.gen != 0; };
        d.buffer_sub_data_handle = [](void* app, ovk::Buffer_Handle, uint64_t, uint64_t, const void*) {
            static_cast<Counting_Device*>(app)->writes += 1;
        };
        d.wait_other_frames = [](void* app) { static_cast<Counting_Device*>(app)->waits += 1; };
        return d;
    }
};

// Sizes follow different cycles of i, so neighbouring entries get ranges of unequal length. For i
// = 5000 there are 8 fill vertices and 14 fill indices, no stroke since 5000 % 3 is 2, and text
// with 4 * 9 = 36 vertices and 6 * 9 = 54 indices.
Geometry_Decl widget_decl(int i) {
    Geometry_Decl d;
    d.fill_verts = 8 + i % 5;
    d.fill_indices = 12 + i % 7;
    d.has_fill = true;
    d.stroke_verts = 4;
    d.stroke_indices = 6;
    d.has_stroke = i % 3 == 0;
    if (i % 2 == 0) {
        d.text_font_count = 1;
        d.text_verts[0] = 4 * (3 + i % 11);
        d.text_indices[0] = 6 * (3 + i % 11);
        d.has_text = true;
    }
    return d;
}

// A store whose 10,000 entries hold committed, uploaded geometry.
struct Filled_Store {
    Geometry_Store store;
    std::vector<VXUI_Rect> rects;
    std::vector<uint8_t> dirty;  // the widgets' Geometry/Text flags
    // None of these handles holds a zero, so each passes the gen test in Counting_Device's
    // get_buffer.
    Geometry_Store_Gpu gpu{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};

    Filled_Store() {
        geometry_store_init(&store, 256);
        store.cache_entries.resize(ENTRIES);
        rects.resize(ENTRIES);
        dirty.assign(ENTRIES, 0);
        for (int i = 0; i < ENTRIES; ++i) {
            Geometry_Cache_Entry& e = store.cache_entries[static_cast<size_t>(i)];
            const Geometry_Decl d = widget_decl(i);
            geometry_cache_entry_realloc(&store, &e, d);
            geometry_cache_prepare_simple_instances(&e, d);
            // Stored last, so the realloc and the preparation above still see the entry's previous
            // decl.
            e.decl = d;
            e.valid = true;
            // A grid of 100 per row with a 20 unit pitch; the integer division picks the row, so
            // entry 4321 sits at x = 420, y = 860.
            rects[static_cast<size_t>(i)] = {float(i % 100) * 20, float(i / 100) * 20, 18, 18};
            e.bounds = rects[static_cast<size_t>(i)];
        }
        // Forgets whatever filling the store marked. Without this the first timed frame could find
        // dirty ranges and fail the check in BM_UnchangedFrame.
        for (Vertex_Buffer* b : {&store.fill_vertices, &store.stroke_vertices, &store.text_vertices}) b->dirty.clear();
        for (Index_Buffer* b : {&store.fill_indices, &store.stroke_indices, &store.text_indices}) b->dirty.clear();
    }
    ~Filled_Store() { geometry_store_destroy(&store); }
};

// What a frame does with a clean, same-sized widget: register it from its
// cache entry.
void register_clean_frame(Filled_Store& f) {
    geometry_store_reset_frame(&f.store);
    geometry_store_begin_declaration(&f.store);
    for (int i = 0; i < ENTRIES; ++i) {
        Geometry_Cache_Entry& e = f.store.cache_entries[static_cast<size_t>(i)];
        const VXUI_Rect& r = f.rects[static_cast<size_t>(i)];
        // Only the size is compared, not the position: a widget that merely moved still registers
        // from its entry, with the current rectangle passed along.
        if (!e.valid || e.bounds.w != r.w || e.bounds.h != r.h || f.dirty[static_cast<size_t>(i)]) continue;
        geometry_store_add_cached_producer(&f.store, i, &e, r, Producer_Type::Unknown);
    }
    geometry_store_end_declaration(&f.store);
}

void BM_UnchangedFrame(benchmark::State& state) {
    Filled_Store f;
    Counting_Device counting;
    const Render_Device dev = counting.table();
    for (auto _ : state) {
        register_clean_frame(f);
        const bool uploaded = geometry_store_upload_dirty(&dev, f.gpu, &f.store);
        benchmark::DoNotOptimize(uploaded);
        if (uploaded) state.SkipWithError("an unchanged frame had dirty ranges");
    }
    // A second check, independent of the upload's return value: the device itself must have seen
    // no write and no wait.
    if (counting.writes != 0 || counting.waits != 0) state.SkipWithError("an unchanged frame uploaded");
    state.counters["producers"] = double(f.store.producers.size());
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

// One widget grows: new ranges, old ones given back, the slot cleared and
// written, its ranges marked and uploaded. Alternates between two sizes so
// every iteration moves the ranges.
void BM_OneChangedEntry(benchmark::State& state) {
    Filled_Store f;
    Counting_Device counting;
    const Render_Device dev = counting.table();
    // Entry 5000 is even and therefore has text, so enlarging font 0 below grows a range that is
    // in use.
    const size_t victim = ENTRIES / 2;
    Geometry_Decl small = widget_decl(int(victim));
    Geometry_Decl large = small;
    large.fill_verts += 40;
    large.fill_indices += 60;
    large.text_verts[0] += 40;
    large.text_indices[0] += 60;
    // Starts true because the store was filled with the small sizes. The fill goes from 8 to 48
    // vertices in the first iteration and back to 8 in the second.
    bool grow = true;
    for (auto _ : state) {
        Geometry_Cache_Entry& e = f.store.cache_entries[victim];
        const Geometry_Decl& d = grow ? large : small;
        if (!geometry_cache_entry_realloc(&f.store, &e, d)) state.SkipWithError("realloc failed");
        geometry_cache_prepare_simple_instances(&e, d);
        // The slot has to be made after the realloc, since it must refer to the ranges the entry
        // holds now.
        Geometry_Slot slot = geometry_cache_make_write_slot(&f.store, &e, &d);
        geometry_slot_clear(&slot, d);
        for (Slug_Vertex4U& v : slot.fill_verts) v.position.x = 1.0f;
        for (uint16_t& i : slot.fill_indices) i = 1;
        // Marking comes after the writes and before the upload, which takes its work from the
        // dirty lists.
        geometry_store_mark_entry_dirty(&f.store, &e, d);
        e.decl = d;
        geometry_store_upload_dirty(&dev, f.gpu, &f.store);
        grow = !grow;
    }
    // Averaged over iterations: 400 writes in 100 iterations are reported as 4.
    state.counters["uploads"] = benchmark::Counter(double(counting.writes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneChangedEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
