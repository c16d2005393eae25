// Range sub-allocation over the six persistent geometry arrays.
#include "geometry_buffer.h"

#include <algorithm>

// Hands out element ranges of one growing array, takes them back, and tracks which parts must be
// copied to the GPU. A request is served in place, from the sorted free list, or by raising
// `used`, growing the array when needed; a freed range goes back into the list and is merged with
// its neighbours. Writers record changed ranges separately, and geometry_buffer_upload_ranges
// turns those records into a short list of copies. Allocation never copies elements between ranges
// and never frees the old one, so both are left to the caller. The array may move when it grows,
// so pointers into it do not outlast an allocation.
template <class T>
void geometry_buffer_init(Geometry_Buffer<T>* buffer, uint32_t capacity) {
    if (!buffer) return;
    *buffer = Geometry_Buffer<T>{};
    // `used` stays 0: the whole array is capacity, and the first allocation starts at element 0.
    buffer->data.resize(capacity);
    buffer->free.reserve(32);
    buffer->dirty.reserve(32);
}

template <class T>
void geometry_buffer_destroy(Geometry_Buffer<T>* buffer) {
    if (!buffer) return;
    *buffer = Geometry_Buffer<T>{};
}

template <class T>
void geometry_buffer_update_stats(Geometry_Buffer<T>* buffer) {
    if (!buffer) return;
    // Freeing does not lower `used`, so the peak follows the high-water mark, not the number of
    // elements in live ranges.
    buffer->peak_used = std::max(buffer->peak_used, buffer->used);
    const uint64_t length = buffer->data.size();
    if (length == 0) {
        buffer->fragmentation_ratio = 0;
        return;
    }
    // Capped at the length so that the subtraction below cannot wrap.
    const uint64_t used = std::min<uint64_t>(buffer->used, length);
    uint64_t free_total = 0;
    for (const Geometry_Range& r : buffer->free) free_total += r.count;
    if (used < free_total) {
        buffer->fragmentation_ratio = 0;  // inconsistent bookkeeping; not repaired here
        return;
    }
    // The share of the array that no live range holds: the space above `used` plus the free list.
    // With a length of 1000, 600 used and 100 free, it is (400 + 100) / 1000 = 0.5.
    buffer->fragmentation_ratio = static_cast<float>(double(length - used + free_total) / double(length));
}

namespace {

// Grows `data` so that `new_mark` elements fit, doubling within the limit.
template <class T>
bool ensure_capacity(Geometry_Buffer<T>* buffer, uint64_t new_mark) {
    if (new_mark <= buffer->data.size()) return true;
    const uint64_t limit = geometry_buffer_max_elements<T>();
    if (new_mark > limit) {
        // The flag stays set until the buffer is initialised or destroyed, even if smaller
        // requests succeed later.
        buffer->cap_reached = true;
        return false;
    }
    // An array that started empty grows to a working size at once, not by
    // a few elements at a time.
    constexpr uint64_t k_first_growth = 1024;
    // Doubling alone may be too small for one large request, so the mark asked for is the lower
    // bound.
    uint64_t length = std::max<uint64_t>(buffer->data.empty() ? k_first_growth : buffer->data.size() * 2, new_mark);
    // The mark was checked against the limit above, so it still fits after this cut. A vertex
    // array of 300000 that must hold 300100 would double to 600000 and gets 493447.
    length = std::min(length, limit);
    buffer->data.resize(length);
    buffer->grow_count += 1;
    return true;
}

}  // namespace

template <class T>
bool geometry_buffer_alloc_range(Geometry_Buffer<T>* buffer, uint32_t old_offset, uint32_t old_count,
                                 uint32_t new_count, Geometry_Range_Alloc* result) {
    if (!buffer || !result) return false;
    *result = Geometry_Range_Alloc{};
    result->old_offset = old_offset;
    result->old_count = old_count;
    result->new_count = new_count;

    // An empty range needs no place: its offset is 0, and only the old range, if there was one, is
    // left to release.
    if (new_count == 0) {
        result->release_old = old_count > 0;
        return true;
    }
    // A range that shrinks or keeps its size stays where it is. Shrinking 50 elements at offset
    // 100 to 30 keeps offset 100 and reports the tail of 20 at 130, which remains allocated until
    // the caller frees it.
    if (old_count > 0 && old_count >= new_count) {
        result->offset = old_offset;
        if (old_count > new_count) {
            result->tail_offset = old_offset + new_count;
            result->tail_count = old_count - new_count;
        }
        return true;
    }

    uint32_t offset = 0;
    // The list is sorted by offset, so the first fit is also the lowest one.
    auto fit = std::find_if(buffer->free.begin(), buffer->free.end(),
                            [&](const Geometry_Range& r) { return r.count >= new_count; });
    if (fit != buffer->free.end()) {
        offset = fit->offset;
        // An exact fit is erased so that no empty range stays in the list. Otherwise the front is
        // cut off, which leaves the order of the list intact.
        if (fit->count == new_count) {
            buffer->free.erase(fit);
        } else {
            fit->offset += new_count;
            fit->count -= new_count;
        }
    } else {
        // `used` moves only after the capacity is there, so a refusal leaves the free list and the
        // mark as they were.
        const uint64_t new_mark = uint64_t(buffer->used) + new_count;
        if (new_mark > UINT32_MAX) return false;
        if (!ensure_capacity(buffer, new_mark)) return false;
        offset = buffer->used;
        buffer->used = static_cast<uint32_t>(new_mark);
    }

    // Only ranges newly handed out count; empty requests and in-place shrinks returned earlier.
    buffer->total_allocs += 1;
    geometry_buffer_update_stats(buffer);
    result->offset = offset;
    result->allocated = true;
    result->release_old = old_count > 0;
    return true;
}

template <class T>
void geometry_buffer_free_range(Geometry_Buffer<T>* buffer, Geometry_Range range) {
    if (!buffer || range.count == 0) return;
    std::vector<Geometry_Range>& list = buffer->free;
    auto end_of = [](const Geometry_Range& r) { return uint64_t(r.offset) + r.count; };

    // Inserted at its sorted place first, then merged with at most one neighbour on each side.
    // With {0,10} and {20,5} free, giving back {10,10} first makes {0,20} and then {0,25}.
    size_t at = std::lower_bound(list.begin(), list.end(), range.offset,
                                 [](const Geometry_Range& r, uint32_t o) { return r.offset < o; }) -
                list.begin();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), range);

    // Equality counts as well, so ranges that merely touch are joined and a later request can span
    // both.
    if (at > 0 && end_of(list[at - 1]) >= range.offset) {
        const uint64_t end = std::max(end_of(list[at - 1]), end_of(list[at]));
        list[at - 1].count = static_cast<uint32_t>(end - list[at - 1].offset);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        // The merged range now sits one place lower, and the check of the next neighbour must
        // start from it.
        at -= 1;
    }
    if (at + 1 < list.size() && list[at + 1].offset <= end_of(list[at])) {
        const uint64_t end = std::max(end_of(list[at]), end_of(list[at + 1]));
        list[at].count = static_cast<uint32_t>(end - list[at].offset);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at + 1));
    }

    buffer->total_frees += 1;
    geometry_buffer_update_stats(buffer);
}

template <class T>
void geometry_buffer_mark_dirty_range(Geometry_Buffer<T>* buffer, Geometry_Range range) {
    if (!buffer || range.count == 0) return;
    // Overlaps are allowed here; geometry_buffer_compact_dirty sorts them out before an upload.
    buffer->dirty.push_back(range);
}

template <class T>
void geometry_buffer_mark_full_dirty(Geometry_Buffer<T>* buffer) {
    if (!buffer) return;
    buffer->dirty.clear();
    if (buffer->used != 0) buffer->dirty.push_back({0, buffer->used});
}

template <class T>
void geometry_buffer_compact_dirty(Geometry_Buffer<T>* buffer) {
    // A single range is left unclipped, which is why geometry_buffer_upload_ranges cuts each range
    // again itself.
    if (!buffer || buffer->dirty.size() < 2) return;
    std::vector<Geometry_Range>& dirty = buffer->dirty;
    const uint64_t limit = std::min<uint64_t>(buffer->used, buffer->data.size());
    if (limit == 0) {
        dirty.clear();
        return;
    }

    // Filters in place: `kept` never runs ahead of the element being read, so no unread range is
    // overwritten.
    size_t kept = 0;
    for (const Geometry_Range& r : dirty) {
        if (r.count == 0 || r.offset >= limit) continue;
        const uint64_t end = std::min<uint64_t>(uint64_t(r.offset) + r.count, limit);
        dirty[kept++] = {r.offset, static_cast<uint32_t>(end - r.offset)};
    }
    dirty.resize(kept);

    // Insertion sort: the list is short and usually nearly ordered.
    for (size_t i = 1; i < dirty.size(); ++i) {
        Geometry_Range r = dirty[i];
        size_t j = i;
        while (j > 0 && dirty[j - 1].offset > r.offset) {
            dirty[j] = dirty[j - 1];
            --j;
        }
        dirty[j] = r;
    }

    // Sorted ranges need comparing only with the last one kept. {0,10}, {5,10}, {15,5}, {30,2}
    // become {0,20} and {30,2}.
    size_t out = 0;
    for (size_t i = 0; i < dirty.size(); ++i) {
        if (out > 0) {
            Geometry_Range& last = dirty[out - 1];
            const uint64_t last_end = uint64_t(last.offset) + last.count;
            if (dirty[i].offset <= last_end) {
                uint64_t end = std::max(last_end, uint64_t(dirty[i].offset) + dirty[i].count);
                end = std::min(end, limit);
                last.count = static_cast<uint32_t>(end - last.offset);
                continue;
            }
        }
        dirty[out++] = dirty[i];
    }
    dirty.resize(out);
}

// Offsets and counts are in elements. The dirty list is compacted but not emptied, so the caller
// clears it once the copies are made.
template <class T>
std::vector<Geometry_Range> geometry_buffer_upload_ranges(Geometry_Buffer<T>* buffer) {
    std::vector<Geometry_Range> copies;
    if (!buffer || buffer->dirty.empty()) return copies;
    geometry_buffer_compact_dirty(buffer);
    const uint64_t length = buffer->data.size();
    for (const Geometry_Range& r : buffer->dirty) {
        if (r.count == 0 || r.offset >= length) continue;
        const uint64_t end = std::min<uint64_t>(uint64_t(r.offset) + r.count, length);
        copies.push_back({r.offset, static_cast<uint32_t>(end - r.offset)});
    }
    return copies;
}

// The templates are defined only in this source file, so a function used from elsewhere must be
// listed here for each element type.
#define VX_GEOMETRY_BUFFER_INSTANTIATE(T)                                                                   \
    template void geometry_buffer_init<T>(Geometry_Buffer<T>*, uint32_t);                                 \
    template void geometry_buffer_destroy<T>(Geometry_Buffer<T>*);                                        \
    template bool geometry_buffer_alloc_range<T>(Geometry_Buffer<T>*, uint32_t, uint32_t, uint32_t,       \
                                                 Geometry_Range_Alloc*);                                  \
    template void geometry_buffer_free_range<T>(Geometry_Buffer<T>*, Geometry_Range);                     \
    template void geometry_buffer_mark_dirty_range<T>(Geometry_Buffer<T>*, Geometry_Range);               \
    template void geometry_buffer_mark_full_dirty<T>(Geometry_Buffer<T>*);                                \
    template void geometry_buffer_update_stats<T>(Geometry_Buffer<T>*);                                   \
    template void geometry_buffer_compact_dirty<T>(Geometry_Buffer<T>*);                                  \
    template std::vector<Geometry_Range> geometry_buffer_upload_ranges<T>(Geometry_Buffer<T>*);

VX_GEOMETRY_BUFFER_INSTANTIATE(Slug_Vertex4U)
VX_GEOMETRY_BUFFER_INSTANTIATE(uint16_t)
