// A persistent geometry array with a range sub-allocator: ranges are handed
// out first-fit from a coalescing free list or bumped at the high-water mark,
// given back without clearing, and changed ranges are recorded so that only
// they are copied to the GPU mirror.
#pragma once

#include "glyph_kit.h"

#include <cstdint>
#include <vector>

struct Geometry_Range {
    uint32_t offset = 0;
    uint32_t count = 0;
};

template <class T>
struct Geometry_Buffer {
    std::vector<T> data;  // its length is the capacity in elements
    uint32_t used = 0;    // every element at or above is unallocated
    std::vector<Geometry_Range> free;   // below `used`, by offset, never touching
    std::vector<Geometry_Range> dirty;  // changed since the last upload, any order
    uint32_t grow_count = 0;
    uint64_t total_allocs = 0;
    uint64_t total_frees = 0;
    uint32_t peak_used = 0;
    float fragmentation_ratio = 0;
    bool cap_reached = false;
};

using Vertex_Buffer = Geometry_Buffer<Slug_Vertex4U>;
using Index_Buffer = Geometry_Buffer<uint16_t>;

// No buffer holds more than 32 MiB of elements.
inline constexpr uint64_t GEOMETRY_BUFFER_MAX_BYTES = 33554432;
template <class T>
constexpr uint32_t geometry_buffer_max_elements() {
    return static_cast<uint32_t>(GEOMETRY_BUFFER_MAX_BYTES / sizeof(T));
}
static_assert(geometry_buffer_max_elements<Slug_Vertex4U>() == 493447);
static_assert(geometry_buffer_max_elements<uint16_t>() == 16777216);

// The answer to one range request.
struct Geometry_Range_Alloc {
    uint32_t old_offset = 0, old_count = 0, new_count = 0;
    uint32_t offset = 0;       // where the caller's range now starts
    bool allocated = false;    // a range other than the old one was handed out
    bool release_old = false;  // give the old range back once every request succeeded
    uint32_t tail_offset = 0;  // the part of the old range to give back after an
    uint32_t tail_count = 0;   // in-place shrink; count 0 when none
};

template <class T>
void geometry_buffer_init(Geometry_Buffer<T>* buffer, uint32_t capacity);
template <class T>
void geometry_buffer_destroy(Geometry_Buffer<T>* buffer);

// Never releases the old range: that is the caller's decision once all of
// its requests have succeeded. False (nothing touched) for a missing buffer
// or result, or when the capacity limit refuses the growth.
template <class T>
bool geometry_buffer_alloc_range(Geometry_Buffer<T>* buffer, uint32_t old_offset, uint32_t old_count,
                                 uint32_t new_count, Geometry_Range_Alloc* result);

// `range.count` must be non-zero.
template <class T>
void geometry_buffer_free_range(Geometry_Buffer<T>* buffer, Geometry_Range range);

template <class T>
void geometry_buffer_mark_dirty_range(Geometry_Buffer<T>* buffer, Geometry_Range range);
// Everything below `used` is to be copied again (a new GPU mirror).
template <class T>
void geometry_buffer_mark_full_dirty(Geometry_Buffer<T>* buffer);
template <class T>
void geometry_buffer_update_stats(Geometry_Buffer<T>* buffer);
// Clips the dirty ranges to the used part, sorts them and merges
// overlapping or touching neighbours.
template <class T>
void geometry_buffer_compact_dirty(Geometry_Buffer<T>* buffer);

// The byte copies an upload performs, after compaction; each range is cut
// at the length of `data`. Shared by the real upload and its tests.
template <class T>
std::vector<Geometry_Range> geometry_buffer_upload_ranges(Geometry_Buffer<T>* buffer);
