// Frame geometry pool, buffer retirement and render array growth.
#include "frame_pool.h"

#include "render_fatal.h"

#include <algorithm>
#include <new>

// Lays a frame's geometry out in one of a small ring of CPU buffers, holds replaced GPU buffer
// handles until their frame count is reached, and reallocates heap slices. After init, a frame
// rotates to the next buffer, which resets its cursors; pool_grow_buffer then sizes that buffer
// from the store's totals and points each producer's slot into it. The peaks are read from the
// current buffer's cursors, so they must be updated after the layout and before the buffer comes
// round again. The slots hold plain spans into the buffers and are only good while those arrays
// stay in place.
void geometry_pool_init(Geometry_Pool* pool) {
    *pool = Geometry_Pool{};
    for (Frame_Geometry_Buffer& b : pool->buffers) {
        b.fill_vertices.resize(FRAME_FILL_VERTICES);
        b.fill_indices.resize(FRAME_FILL_INDICES);
        b.stroke_vertices.resize(FRAME_STROKE_VERTICES);
        b.stroke_indices.resize(FRAME_STROKE_INDICES);
        b.text_vertices.resize(FRAME_TEXT_VERTICES);
        b.text_indices.resize(FRAME_TEXT_INDICES);
        b.simple_rect_instances.resize(FRAME_SIMPLE_RECTS);
        b.simple_line_instances.resize(FRAME_SIMPLE_LINES);
    }
}

// Frees the arrays, so every slot span cut from them dangles from here on.
void geometry_pool_destroy(Geometry_Pool* pool) { *pool = Geometry_Pool{}; }

void geometry_pool_rotate(Geometry_Pool* pool) {
    // The count moves before the index is taken: after init the first rotation selects buffer 1,
    // then 2, then 0. The old contents, peaks and grown lengths of the buffer stay; only its
    // cursors restart.
    pool->current_frame += 1;
    pool->total_frames += 1;
    pool->current_index = static_cast<int64_t>(pool->current_frame % RENDER_FRAMES_IN_FLIGHT);
    Frame_Geometry_Buffer& b = pool->buffers[pool->current_index];
    b.fill_v_cursor = b.fill_i_cursor = b.stroke_v_cursor = b.stroke_i_cursor = 0;
    b.text_v_cursor = b.text_i_cursor = b.simple_rect_cursor = b.simple_line_cursor = 0;
}

void geometry_pool_update_peaks(Geometry_Pool* pool) {
    render_bounds_check(pool->current_index, RENDER_FRAMES_IN_FLIGHT);
    Frame_Geometry_Buffer& b = pool->buffers[pool->current_index];
    b.fill_v_peak = std::max(b.fill_v_peak, b.fill_v_cursor);
    b.fill_i_peak = std::max(b.fill_i_peak, b.fill_i_cursor);
    b.stroke_v_peak = std::max(b.stroke_v_peak, b.stroke_v_cursor);
    b.stroke_i_peak = std::max(b.stroke_i_peak, b.stroke_i_cursor);
    b.text_v_peak = std::max(b.text_v_peak, b.text_v_cursor);
    b.text_i_peak = std::max(b.text_i_peak, b.text_i_cursor);
    b.simple_rect_peak = std::max(b.simple_rect_peak, b.simple_rect_cursor);
    b.simple_line_peak = std::max(b.simple_line_peak, b.simple_line_cursor);
}

namespace {

// Sums the whole fixed array, not just the fonts in use, so entries of unused fonts have to be 0.
uint32_t sum_fonts(const uint32_t (&per_font)[GEOMETRY_MAX_FONTS]) {
    uint32_t total = 0;
    for (uint32_t n : per_font) total += n;
    return total;
}

// Doubles from the current length (64 when empty) until `need` fits.
template <class T>
bool grow_to(std::vector<T>& array, uint64_t need) {
    // True is returned only when the array was really resized. With 1024 elements and a need of
    // 3000 the length goes to 2048, then 4096. The resize can move the elements, which breaks
    // spans cut earlier.
    if (array.size() >= need) return false;
    uint64_t length = array.empty() ? 64 : array.size();
    while (length < need) length *= 2;
    array.resize(length);
    return true;
}

template <class T>
std::span<T> cut(std::vector<T>& array, uint32_t offset, uint32_t count) {
    // The sum is made in 64 bits so that a large offset cannot wrap past the check. An empty range
    // is checked too, though its offset may equal the array's length.
    if (uint64_t(offset) + count > array.size()) {
        render_bounds_fail(int64_t(offset) + count - 1, static_cast<int64_t>(array.size()));
    }
    if (count == 0) return {};
    return std::span<T>(array.data() + offset, count);
}

}  // namespace

void pool_grow_buffer(Geometry_Store* store, Geometry_Pool* pool) {
    // Without producers the buffer and its cursors stay as the rotation left them.
    if (store->producers.empty()) return;
    render_bounds_check(pool->current_index, RENDER_FRAMES_IN_FLIGHT);
    Frame_Geometry_Buffer& b = pool->buffers[pool->current_index];
    const uint32_t text_v = sum_fonts(store->total_text_v);
    const uint32_t text_i = sum_fonts(store->total_text_i);

    // What each array must hold, in the same order as `have` below; the two lists are compared
    // index by index.
    const uint64_t need[8] = {
        uint64_t(b.fill_v_cursor) + store->total_fill_v,       uint64_t(b.fill_i_cursor) + store->total_fill_i,
        uint64_t(b.stroke_v_cursor) + store->total_stroke_v,   uint64_t(b.stroke_i_cursor) + store->total_stroke_i,
        uint64_t(b.text_v_cursor) + text_v,                    uint64_t(b.text_i_cursor) + text_i,
        uint64_t(b.simple_rect_cursor) + store->total_simple_rect,
        uint64_t(b.simple_line_cursor) + store->total_simple_line,
    };
    const uint64_t have[8] = {
        b.fill_vertices.size(), b.fill_indices.size(), b.stroke_vertices.size(),        b.stroke_indices.size(),
        b.text_vertices.size(), b.text_indices.size(), b.simple_rect_instances.size(), b.simple_line_instances.size(),
    };
    bool fits = true;
    for (int i = 0; i < 8; ++i) fits = fits && have[i] >= need[i];
    if (!fits) {
        // A non-zero cursor means a layout since the last rotation has put elements here and its
        // slots point into the arrays. Growing could move them, so the layout is refused and
        // counted, and the producers' slots keep what they had.
        const bool in_use = b.fill_v_cursor || b.fill_i_cursor || b.stroke_v_cursor || b.stroke_i_cursor ||
                            b.text_v_cursor || b.text_i_cursor || b.simple_rect_cursor || b.simple_line_cursor;
        if (in_use) {
            pool->ensure_failures += 1;
            return;
        }
        // All eight cursors are 0 at this point, so each need is simply the store's total for that
        // array.
        bool grew = false;
        grew |= grow_to(b.fill_vertices, need[0]);
        grew |= grow_to(b.fill_indices, need[1]);
        grew |= grow_to(b.stroke_vertices, need[2]);
        grew |= grow_to(b.stroke_indices, need[3]);
        grew |= grow_to(b.text_vertices, need[4]);
        grew |= grow_to(b.text_indices, need[5]);
        grew |= grow_to(b.simple_rect_instances, need[6]);
        grew |= grow_to(b.simple_line_instances, need[7]);
        // One layout counts as one growth, however many of the eight arrays were resized.
        if (grew) {
            b.grow_count += 1;
            pool->total_grows += 1;
        }
    }

    // These values feed geometry_pool_update_peaks, and any that is non-zero blocks a growth until
    // the next rotation.
    b.fill_v_cursor = store->total_fill_v;
    b.fill_i_cursor = store->total_fill_i;
    b.stroke_v_cursor = store->total_stroke_v;
    b.stroke_i_cursor = store->total_stroke_i;
    b.text_v_cursor = text_v;
    b.text_i_cursor = text_i;
    b.simple_rect_cursor = store->total_simple_rect;
    b.simple_line_cursor = store->total_simple_line;
    // The cuts below read the offsets stored in the slots, so these are worked out first.
    geometry_store_compute_offsets(store);

    for (size_t p = 0; p < store->producers.size(); ++p) {
        Producer_Entry& producer = store->producers[p];
        const Geometry_Decl& d = producer.snapshot.decl;
        Geometry_Slot& s = producer.slot;
        s.fill_verts = cut(b.fill_vertices, s.fill_v_offset, d.fill_verts);
        s.fill_indices = cut(b.fill_indices, s.fill_i_offset, d.fill_indices);
        s.stroke_verts = cut(b.stroke_vertices, s.stroke_v_offset, d.stroke_verts);
        s.stroke_indices = cut(b.stroke_indices, s.stroke_i_offset, d.stroke_indices);
        geometry_check_font_count(d.text_font_count);
        for (int j = 0; j < d.text_font_count; ++j) {
            s.text_verts[j] = cut(b.text_vertices, s.text_v_offsets[j], d.text_verts[j]);
            s.text_indices[j] = cut(b.text_indices, s.text_i_offsets[j], d.text_indices[j]);
        }
        s.simple_rect_instances = cut(b.simple_rect_instances, s.simple_rect_offset, d.simple_rect_count);
        s.simple_line_instances = cut(b.simple_line_instances, s.simple_line_offset, d.simple_line_count);
        s.text_font_count = d.text_font_count;
        // The font list is copied whole, while the text spans above are replaced only for the
        // first text_font_count fonts.
        std::copy(std::begin(d.text_fonts), std::end(d.text_fonts), std::begin(s.text_fonts));
        s.valid = true;
        // Here the index is the producer's position in the store, unlike producers built from a
        // cache entry, which carry their widget index.
        producer.alloc_index = static_cast<int64_t>(p);
    }
}

void pool_destroy_queue_init(Pool_Buffer_Destroy_Queue* queue) {
    queue->entries.clear();
    queue->entries.reserve(8);
}

// Swapping with an empty vector releases the storage, which clear() would keep. Handles still
// queued are dropped without being returned, so collect them first.
void pool_destroy_queue_deinit(Pool_Buffer_Destroy_Queue* queue) {
    std::vector<Pool_Buffer_Destroy_Entry>().swap(queue->entries);
}

void pool_destroy_queue_push(Pool_Buffer_Destroy_Queue* queue, ovk::Buffer_Handle handle, uint64_t retire_frame) {
    queue->entries.push_back({handle, retire_frame});
}

std::vector<ovk::Buffer_Handle> pool_destroy_queue_collect_ready(Pool_Buffer_Destroy_Queue* queue,
                                                                 uint64_t running_frame_count) {
    std::vector<ovk::Buffer_Handle> ready;
    std::vector<Pool_Buffer_Destroy_Entry>& e = queue->entries;
    size_t i = 0;
    // A ready entry is replaced by the last one and `i` stays, because the entry moved in has not
    // been tested yet. With retire frames 5, 9, 6 and a count of 6, the 5 is taken, the 6 moves to
    // the front and is taken, and the 9 stays.
    while (i < e.size()) {
        if (e[i].retire_frame <= running_frame_count) {
            ready.push_back(e[i].handle);
            e[i] = e.back();
            e.pop_back();
        } else {
            ++i;
        }
    }
    return ready;
}

// The old slice must be a whole array from new[], or empty, since it is freed with delete[]. New
// elements beyond the copied ones are zero.
template <class T>
std::span<T> resize_slice(std::span<T> old, int64_t new_length, int64_t keep) {
    // The caller replaces its slice with the result, so the old one goes
    // in every case.
    T* fresh = new_length > 0 ? new (std::nothrow) T[static_cast<size_t>(new_length)]() : nullptr;
    // With 100 old elements, keep 40 and a new length of 150, 40 are copied. A negative `keep`
    // copies nothing.
    const int64_t n = fresh ? std::min({static_cast<int64_t>(old.size()), keep, new_length}) : 0;
    if (n > 0) std::copy(old.begin(), old.begin() + n, fresh);
    if (!old.empty()) delete[] old.data();
    if (!fresh) return {};
    return std::span<T>(fresh, static_cast<size_t>(new_length));
}

// The header only declares the template, so another element type needs its own line here to link.
template std::span<float> resize_slice<float>(std::span<float>, int64_t, int64_t);
template std::span<uint32_t> resize_slice<uint32_t>(std::span<uint32_t>, int64_t, int64_t);
template std::span<int32_t> resize_slice<int32_t>(std::span<int32_t>, int64_t, int64_t);
