// Benchmark of the geometry store outside the UI: declaration phase, prefix
// sums and per-frame range assignment against a frame pool, at several
// widget counts. Figures are printed with their targets; nothing is checked.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "dev_benches.h"
#include "frame_pool.h"
#include "geometry_store.h"

namespace {

int64_t realtime_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Geometry_Snapshot basic_snapshot() {
    Geometry_Snapshot s{};
    s.decl.fill_verts = 24;
    s.decl.fill_indices = 36;
    return s;
}

Geometry_Snapshot pipeline_snapshot() {
    Geometry_Snapshot s = basic_snapshot();
    s.decl.stroke_verts = 8;
    s.decl.stroke_indices = 12;
    return s;
}

// One frame of declarations. The store keeps last frame's producers until
// the frame is reset, as the renderer does at the start of every frame, so
// the reset is part of what a frame costs.
void declare_frame(Geometry_Store* store, int widgets, const Geometry_Snapshot& snapshot) {
    geometry_store_reset_frame(store);
    geometry_store_begin_declaration(store);
    for (int w = 0; w < widgets; w++) geometry_store_add_producer(store, w, snapshot, Producer_Type::Unknown);
    geometry_store_end_declaration(store);
}

void declaration_section() {
    std::printf("--- Declaration Phase ---\n");
    const Geometry_Snapshot snapshot = basic_snapshot();
    for (int n : {100, 1000, 10000}) {
        Geometry_Store store;
        geometry_store_init(&store, n);
        const int frames = 1000;
        int64_t start = realtime_ns();
        for (int f = 0; f < frames; f++) declare_frame(&store, n, snapshot);
        double elapsed = double(realtime_ns() - start);
        std::printf("  %5d widgets: %.2f us/frame (%.0f ns/widget)\n", n, elapsed / frames / 1000.0,
                    elapsed / frames / n);
        geometry_store_destroy(&store);
    }
    std::printf("\n");
}

void prefix_sum_section() {
    std::printf("--- Prefix-Sum Computation ---\n");
    const Geometry_Snapshot snapshot = basic_snapshot();
    for (int n : {100, 1000, 10000}) {
        Geometry_Store store;
        geometry_store_init(&store, n);
        declare_frame(&store, n, snapshot);
        const int runs = 10000;
        int64_t start = realtime_ns();
        for (int r = 0; r < runs; r++) {
            store.offsets_computed = false;
            geometry_store_compute_offsets(&store);
        }
        double elapsed = double(realtime_ns() - start);
        std::printf("  %5d widgets: %.2f us (%.0f ns/widget)\n", n, elapsed / runs / 1000.0, elapsed / runs / n);
        geometry_store_destroy(&store);
    }
    std::printf("\n");
}

// One frame as the renderer runs it before writing: declarations, a fresh
// frame buffer, the layout of every producer in it, the peaks.
void assign_frame(Geometry_Store* store, Geometry_Pool* pool, int widgets, const Geometry_Snapshot& snapshot) {
    declare_frame(store, widgets, snapshot);
    geometry_pool_rotate(pool);
    pool_grow_buffer(store, pool);
    geometry_pool_update_peaks(pool);
}

void assign_section() {
    std::printf("--- Validation + Assign ---\n");
    const Geometry_Snapshot snapshot = basic_snapshot();
    Geometry_Pool pool;
    geometry_pool_init(&pool);
    for (int n : {100, 1000, 5000}) {
        Geometry_Store store;
        geometry_store_init(&store, n);
        const int frames = 1000;
        int64_t start = realtime_ns();
        for (int f = 0; f < frames; f++) assign_frame(&store, &pool, n, snapshot);
        double elapsed = double(realtime_ns() - start);
        std::printf("  %5d widgets: %.2f us/frame\n", n, elapsed / frames / 1000.0);
        geometry_store_destroy(&store);
    }
    geometry_pool_destroy(&pool);
    std::printf("\n");
}

void pipeline_section() {
    std::printf("--- Full Pipeline (declare + compute + validate) ---\n");
    const Geometry_Snapshot snapshot = pipeline_snapshot();
    Geometry_Pool pool;
    geometry_pool_init(&pool);
    for (int n : {100, 500, 1000, 2000}) {
        Geometry_Store store;
        geometry_store_init(&store, n);
        const int frames = 500;
        int64_t start = realtime_ns();
        for (int f = 0; f < frames; f++) assign_frame(&store, &pool, n, snapshot);
        double elapsed = double(realtime_ns() - start);
        double us = elapsed / frames / 1000.0;
        std::printf("  %5d widgets: %.2f us/frame (%.0f ns/widget) %s\n", n, us, elapsed / frames / n,
                    us < 500.0 ? "\u2713" : "!");
        geometry_store_destroy(&store);
    }
    std::printf("\n");
    geometry_pool_destroy(&pool);
}

}  // namespace

void geometry_store_bench() {
    std::printf("=== Geometry Store Benchmarks ===\n\n");
    declaration_section();
    prefix_sum_section();
    assign_section();
    pipeline_section();
    std::printf("Performance targets:\n");
    std::printf("  - Declaration: <100 ns/widget\n");
    std::printf("  - Prefix-sum: <50 ns/widget\n");
    std::printf("  - Full pipeline (1000 widgets): <500 us\n");
}
