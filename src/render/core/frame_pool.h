// The frame geometry pool (three CPU geometry buffers used in turn, into
// which a whole frame's declared geometry can be laid out linearly), the
// queue that keeps replaced GPU buffers alive until the frames that may read
// them are done, and the reallocation step of the widget render arrays.
#pragma once

#include "geometry_store.h"
#include "handle_pool.h"

#include <cstdint>
#include <span>
#include <vector>

// The device layer keeps at most this many frames in flight; every
// per-frame array of frame drawing has one element per frame slot.
inline constexpr int RENDER_FRAMES_IN_FLIGHT = 3;

struct Frame_Geometry_Buffer {
    std::vector<Slug_Vertex4U> fill_vertices;
    std::vector<uint16_t> fill_indices;
    std::vector<Slug_Vertex4U> stroke_vertices;
    std::vector<uint16_t> stroke_indices;
    std::vector<Slug_Vertex4U> text_vertices;
    std::vector<uint16_t> text_indices;
    std::vector<Simple_Rect_Instance> simple_rect_instances;
    std::vector<Simple_Line_Instance> simple_line_instances;
    uint32_t fill_v_cursor = 0, fill_i_cursor = 0, stroke_v_cursor = 0, stroke_i_cursor = 0;
    uint32_t text_v_cursor = 0, text_i_cursor = 0, simple_rect_cursor = 0, simple_line_cursor = 0;
    uint32_t fill_v_peak = 0, fill_i_peak = 0, stroke_v_peak = 0, stroke_i_peak = 0;
    uint32_t text_v_peak = 0, text_i_peak = 0, simple_rect_peak = 0, simple_line_peak = 0;
    uint32_t grow_count = 0;
};

// Initial lengths of a frame buffer's arrays.
inline constexpr uint32_t FRAME_FILL_VERTICES = 1024, FRAME_FILL_INDICES = 2048;
inline constexpr uint32_t FRAME_STROKE_VERTICES = 512, FRAME_STROKE_INDICES = 1024;
inline constexpr uint32_t FRAME_TEXT_VERTICES = 2048, FRAME_TEXT_INDICES = 4096;
inline constexpr uint32_t FRAME_SIMPLE_RECTS = 1024, FRAME_SIMPLE_LINES = 1024;

struct Geometry_Pool {
    Frame_Geometry_Buffer buffers[RENDER_FRAMES_IN_FLIGHT];
    int64_t current_index = 0;
    uint64_t current_frame = 0;
    uint64_t total_frames = 0;
    uint32_t total_grows = 0;
    uint32_t ensure_failures = 0;  // layouts refused: buffer in use and too small
    uint32_t reserve_failures = 0;
};

void geometry_pool_init(Geometry_Pool* pool);
void geometry_pool_destroy(Geometry_Pool* pool);
// The start of every frame: the next buffer becomes current with its
// cursors at 0.
void geometry_pool_rotate(Geometry_Pool* pool);
void geometry_pool_update_peaks(Geometry_Pool* pool);
// Lays the store's producers out in the current buffer and points their
// slots into it.
void pool_grow_buffer(Geometry_Store* store, Geometry_Pool* pool);

// ---- Buffer retirement ---------------------------------------------------------

struct Pool_Buffer_Destroy_Entry {
    ovk::Buffer_Handle handle;
    uint64_t retire_frame = 0;  // the device's presented-frame count at which the GPU is done with it
};

struct Pool_Buffer_Destroy_Queue {
    std::vector<Pool_Buffer_Destroy_Entry> entries;
};

void pool_destroy_queue_init(Pool_Buffer_Destroy_Queue* queue);
void pool_destroy_queue_deinit(Pool_Buffer_Destroy_Queue* queue);
void pool_destroy_queue_push(Pool_Buffer_Destroy_Queue* queue, ovk::Buffer_Handle handle, uint64_t retire_frame);
// The handles whose retire frame has come, removed from the queue in the
// order collected.
std::vector<ovk::Buffer_Handle> pool_destroy_queue_collect_ready(Pool_Buffer_Destroy_Queue* queue,
                                                                 uint64_t running_frame_count);

// ---- Render array growth ---------------------------------------------------------

// A new slice of `new_length` elements holding the first min(old length,
// keep) old ones; the old slice is freed. Empty when the allocation failed.
template <class T>
std::span<T> resize_slice(std::span<T> old, int64_t new_length, int64_t keep);
