// Cache entries: range moves with rollback, release and slots.
#include "geometry_cache.h"

#include "render_fatal.h"

#include <algorithm>
#include <cstring>

namespace {

// One part of an entry: which buffer, where the entry keeps its offset, and
// the old and new counts.
struct Part_Request {
    // Tells which of the two buffer pointers is set; the other one is null.
    bool is_vertex;
    Vertex_Buffer* vertices;
    Index_Buffer* indices;
    // Points into the entry itself. It is read as the old offset during the requests and written
    // only after all of them have succeeded.
    uint32_t* offset;
    uint32_t old_count;
    uint32_t new_count;
    Geometry_Range_Alloc result;
};

// Both branches ask for the new range while the old one is still held, so the two cannot overlap
// unless the part stays in place.
bool request(Part_Request& p) {
    return p.is_vertex ? geometry_buffer_alloc_range(p.vertices, *p.offset, p.old_count, p.new_count, &p.result)
                       : geometry_buffer_alloc_range(p.indices, *p.offset, p.old_count, p.new_count, &p.result);
}

// Takes the range separately because it serves three cases: a new range being undone, an old range
// being replaced, and the tail of a shrunk one.
void give_back(Part_Request& p, Geometry_Range range) {
    if (range.count == 0) return;
    if (p.is_vertex) {
        geometry_buffer_free_range(p.vertices, range);
    } else {
        geometry_buffer_free_range(p.indices, range);
    }
}

Part_Request vertex_part(Vertex_Buffer* b, uint32_t* offset, uint32_t old_count, uint32_t new_count) {
    return {true, b, nullptr, offset, old_count, new_count, {}};
}
Part_Request index_part(Index_Buffer* b, uint32_t* offset, uint32_t old_count, uint32_t new_count) {
    return {false, nullptr, b, offset, old_count, new_count, {}};
}

// A negative count is treated as no fonts. The count is checked first because callers use it to
// index arrays of GEOMETRY_MAX_FONTS elements.
int font_count(const Geometry_Decl& d) {
    geometry_check_font_count(d.text_font_count);
    return std::max(d.text_font_count, 0);
}

}  // namespace

// Works in two phases: every part asks for its new range, and only when all have one are the old
// ranges freed and the offsets stored. On failure the entry keeps its offsets and revision.
// entry->decl is not written here, yet the old counts come from it, so the caller must store
// `decl` there before the entry is reallocated or given back. The elements themselves are not
// carried over to the new ranges.
bool geometry_cache_entry_realloc(Geometry_Store* store, Geometry_Cache_Entry* entry, const Geometry_Decl& decl) {
    const Geometry_Decl& old = entry->decl;
    const int old_fonts = font_count(old);
    const int new_fonts = font_count(decl);
    // The larger count covers fonts that disappear as well as new ones. Going from three fonts to
    // one, fonts 1 and 2 ask for 0 elements, which marks their old ranges for release.
    const int fonts = std::max(old_fonts, new_fonts);

    // Four fill and stroke parts plus a vertex and an index part per font, so the array cannot
    // overflow while the font count is within its limit.
    Part_Request parts[4 + 2 * GEOMETRY_MAX_FONTS];
    int n = 0;
    parts[n++] = vertex_part(&store->fill_vertices, &entry->fill_v_offset, old.fill_verts, decl.fill_verts);
    parts[n++] = index_part(&store->fill_indices, &entry->fill_i_offset, old.fill_indices, decl.fill_indices);
    parts[n++] = vertex_part(&store->stroke_vertices, &entry->stroke_v_offset, old.stroke_verts, decl.stroke_verts);
    parts[n++] = index_part(&store->stroke_indices, &entry->stroke_i_offset, old.stroke_indices, decl.stroke_indices);
    for (int i = 0; i < fonts; ++i) {
        parts[n++] = vertex_part(&store->text_vertices, &entry->text_v_offsets[i],
                                 i < old_fonts ? old.text_verts[i] : 0, i < new_fonts ? decl.text_verts[i] : 0);
        parts[n++] = index_part(&store->text_indices, &entry->text_i_offsets[i],
                                i < old_fonts ? old.text_indices[i] : 0, i < new_fonts ? decl.text_indices[i] : 0);
    }

    for (int i = 0; i < n; ++i) {
        if (request(parts[i])) continue;
        // New ranges come before old ones are freed, so undoing the ranges
        // handed out so far leaves the previous geometry drawable.
        for (int j = 0; j < i; ++j) {
            // The request that failed handed out nothing, so only the parts before it are undone.
            // A part that stayed in place has `allocated` false, and its tail has not been freed
            // yet, so it needs no undoing.
            if (parts[j].result.allocated) give_back(parts[j], {parts[j].result.offset, parts[j].new_count});
        }
        return false;
    }

    // Nothing can fail from here on. A part has either an old range to release or a tail, not
    // both, since a tail comes only from shrinking in place.
    for (int i = 0; i < n; ++i) {
        const Geometry_Range_Alloc& r = parts[i].result;
        if (r.release_old && r.old_count != 0) give_back(parts[i], {r.old_offset, r.old_count});
        if (r.tail_count != 0) give_back(parts[i], {r.tail_offset, r.tail_count});
    }
    for (int i = 0; i < n; ++i) *parts[i].offset = parts[i].result.offset;
    // The new number makes geometry_store_add_cached_producer rebuild the producer instead of
    // taking last frame's. Incrementing first keeps 0 free for entries that have no revision.
    entry->revision = ++store->last_entry_revision;
    return true;
}

// Returns what the entry holds and leaves it blank, so a second call finds nothing to free. With
// null `atlases` the regions are not removed from their atlases; the entry merely forgets them.
void geometry_cache_entry_give_back(Geometry_Store* store, Geometry_Cache_Entry* entry,
                                    const Geometry_Entry_Atlases* atlases) {
    if (!entry) return;
    // Whoever kept something from the entry (a producer, the collection's
    // repeat check) can tell by the store's last revision that it changed.
    if (entry->valid || entry->revision != 0 || entry->curve_region || entry->band_region || entry->stroke_region)
        ++store->last_entry_revision;
    // The counts in entry->decl describe the ranges only while the entry is valid, so they are
    // trusted for freeing under this test alone.
    if (entry->valid) {
        const Geometry_Decl& d = entry->decl;
        auto back_v = [](Vertex_Buffer* b, uint32_t offset, uint32_t count) {
            if (count) geometry_buffer_free_range(b, {offset, count});
        };
        auto back_i = [](Index_Buffer* b, uint32_t offset, uint32_t count) {
            if (count) geometry_buffer_free_range(b, {offset, count});
        };
        back_v(&store->fill_vertices, entry->fill_v_offset, d.fill_verts);
        back_i(&store->fill_indices, entry->fill_i_offset, d.fill_indices);
        back_v(&store->stroke_vertices, entry->stroke_v_offset, d.stroke_verts);
        back_i(&store->stroke_indices, entry->stroke_i_offset, d.stroke_indices);
        const int fonts = font_count(d);
        for (int i = 0; i < fonts; ++i) {
            back_v(&store->text_vertices, entry->text_v_offsets[i], d.text_verts[i]);
            back_i(&store->text_indices, entry->text_i_offsets[i], d.text_indices[i]);
        }
    }
    if (atlases) {
        if (entry->curve_region) atlas_remove(atlases->curve, entry->curve_region);
        if (entry->band_region) atlas_remove(atlases->band, entry->band_region);
        if (entry->stroke_region) atlas_remove(atlases->stroke, entry->stroke_region);
    }
    *entry = Geometry_Cache_Entry{};
}

// Rect and line instances live in the entry's own vectors, not in the shared buffers. Size them
// before making a slot for the same decl: build_slot reports a failure when they are shorter than
// declared, and a later resize can move the elements its spans point to.
void geometry_cache_prepare_simple_instances(Geometry_Cache_Entry* entry, const Geometry_Decl& decl) {
    if (!entry) return;
    entry->simple_rect_instances.resize(decl.simple_rect_count);
    entry->simple_line_instances.resize(decl.simple_line_count);
}

namespace {

// Chooses how a range outside its buffer is reported, not whether it is checked. Fatal names the
// part and the font in a message; None passes just the index and the length to render_bounds_fail.
enum class Slot_Check { None, Fatal };

template <class T>
std::span<T> cut(std::vector<T>& data, uint32_t offset, uint32_t count, Slot_Check check, const char* what, int font) {
    // An empty part returns before the check, so its offset does not matter.
    if (count == 0) return {};
    // Added in 64 bits, so an offset near the 32-bit limit cannot wrap and pass the check.
    const uint64_t end = uint64_t(offset) + count;
    if (end > data.size()) {
        if (check == Slot_Check::Fatal) {
            // Callers pass -1 for parts that belong to no font, and the message then leaves the
            // font out.
            if (font < 0) {
                render_panic("[GEOM] %s range OOB: start=%u end=%llu len=%zu", what, offset,
                             static_cast<unsigned long long>(end), data.size());
            }
            render_panic("[GEOM] %s range OOB: font=%d start=%u end=%llu len=%zu", what, font, offset,
                         static_cast<unsigned long long>(end), data.size());
        }
        render_bounds_fail(static_cast<int64_t>(end) - 1, static_cast<int64_t>(data.size()));
    }
    return std::span<T>(data.data() + offset, count);
}

// Fills a zeroed slot: only the parts with something in them are written,
// so registering a frame's producers from their cache entries touches as
// little of this large record as it can.
void build_slot(Geometry_Store* store, Geometry_Cache_Entry* entry, const Geometry_Decl& d, Slot_Check check,
                Geometry_Slot& s) {
    s.valid = true;
    // Offsets are copied for empty parts too; only the spans depend on a count.
    s.fill_v_offset = entry->fill_v_offset;
    s.fill_i_offset = entry->fill_i_offset;
    s.stroke_v_offset = entry->stroke_v_offset;
    s.stroke_i_offset = entry->stroke_i_offset;
    if (d.fill_verts) {
        s.fill_verts = cut(store->fill_vertices.data, entry->fill_v_offset, d.fill_verts, check, "fill vertex", -1);
    }
    if (d.fill_indices) {
        s.fill_indices = cut(store->fill_indices.data, entry->fill_i_offset, d.fill_indices, check, "fill index", -1);
    }
    if (d.stroke_verts) {
        s.stroke_verts =
            cut(store->stroke_vertices.data, entry->stroke_v_offset, d.stroke_verts, check, "stroke vertex", -1);
    }
    if (d.stroke_indices) {
        s.stroke_indices =
            cut(store->stroke_indices.data, entry->stroke_i_offset, d.stroke_indices, check, "stroke index", -1);
    }
    // Copies the offsets of all fonts at once, sized by the slot's array, so the entry's array
    // must have the same type and length.
    std::memcpy(s.text_v_offsets, entry->text_v_offsets, sizeof s.text_v_offsets);
    std::memcpy(s.text_i_offsets, entry->text_i_offsets, sizeof s.text_i_offsets);
    const int fonts = font_count(d);
    for (int i = 0; i < fonts; ++i) {
        s.text_verts[i] =
            cut(store->text_vertices.data, entry->text_v_offsets[i], d.text_verts[i], check, "text vertex", i);
        s.text_indices[i] =
            cut(store->text_indices.data, entry->text_i_offsets[i], d.text_indices[i], check, "text index", i);
        s.text_fonts[i] = d.text_fonts[i];
    }
    s.text_font_count = d.text_font_count;
    // The vector may be longer than the declared count, in which case the span covers just its
    // front, but it must not be shorter.
    if (d.simple_rect_count > entry->simple_rect_instances.size()) {
        render_bounds_fail(d.simple_rect_count - 1, static_cast<int64_t>(entry->simple_rect_instances.size()));
    }
    if (d.simple_line_count > entry->simple_line_instances.size()) {
        render_bounds_fail(d.simple_line_count - 1, static_cast<int64_t>(entry->simple_line_instances.size()));
    }
    s.simple_rect_count = d.simple_rect_count;
    s.simple_line_count = d.simple_line_count;
    if (d.simple_rect_count) {
        s.simple_rect_instances = std::span(entry->simple_rect_instances.data(), d.simple_rect_count);
    }
    if (d.simple_line_count) {
        s.simple_line_instances = std::span(entry->simple_line_instances.data(), d.simple_line_count);
    }
    // The slot only refers to the regions. They are removed from the atlases through the entry, so
    // a slot must not be used after its entry was given back.
    s.curve_region = entry->curve_region;
    s.band_region = entry->band_region;
    s.stroke_region = entry->stroke_region;
}

}  // namespace

// Takes the decl separately because the entry need not be valid yet and may still carry its
// previous decl. The spans point straight into the store's arrays, so a later allocation that
// grows one of them leaves the slot dangling. With a null argument the result is a default slot.
Geometry_Slot geometry_cache_make_write_slot(Geometry_Store* store, Geometry_Cache_Entry* entry,
                                             const Geometry_Decl* decl) {
    Geometry_Slot s;
    if (store && entry && decl) build_slot(store, entry, *decl, Slot_Check::None, s);
    return s;
}

// For drawing, the entry must be valid and its own decl gives the counts; otherwise the result is
// a default slot.
Geometry_Slot geometry_cache_make_render_slot(Geometry_Store* store, Geometry_Cache_Entry* entry) {
    Geometry_Slot s;
    if (store && entry && entry->valid) build_slot(store, entry, entry->decl, Slot_Check::Fatal, s);
    return s;
}

namespace {

// A new producer built from the entry; kept apart so that taking last
// frame's producer, the usual case, stays a short call.
[[gnu::noinline]] int64_t add_built_producer(Geometry_Store* store, int64_t widget_index, Geometry_Cache_Entry* entry,
                                             VXUI_Rect bounds, Producer_Type type) {
    Producer_Entry& producer = geometry_store_push_producer(store, widget_index, type);
    producer.snapshot.decl = entry->decl;
    producer.snapshot.bounds = bounds;
    // The entry's counts go into the store's totals even when the entry is invalid and no slot is
    // built for it.
    geometry_store_add_to_totals(store, entry->decl);
    if (entry->valid) {
        build_slot(store, entry, entry->decl, Slot_Check::Fatal, producer.slot);
        producer.entry_revision = entry->revision;
    }
    // The same value is tested when the producer is considered for reuse in the next frame, so the
    // two must stay in step.
    producer.alloc_index = widget_index;
    // Producers left from the last frame sit at the end of the list and are not counted. With 10
    // records after the push, 4 of them stale, the new one is at 10 - 4 - 1 = 5.
    return static_cast<int64_t>(store->producers.size() - store->stale_producers) - 1;
}

}  // namespace

int64_t geometry_store_add_cached_producer(Geometry_Store* store, int64_t widget_index, Geometry_Cache_Entry* entry,
                                           VXUI_Rect bounds, Producer_Type type, bool* taken) {
    if (taken) *taken = false;
    // Last frame's producer at this position is taken as it is when it was
    // built the same way from the same revision of the entry: writing this
    // large record again for every unchanged widget is most of a static
    // frame's collection.
    if (store->stale_producers != 0 && entry->valid && entry->revision != 0) {
        // The first stale record is at the position this frame's next producer takes: 10 records
        // with 4 stale give k = 6.
        const size_t k = store->producers.size() - store->stale_producers;
        // Producers are large records compared in order, one per widget:
        // ask for the fields a few producers ahead will compare.
        if (store->stale_producers > 8) {
            // In range because more than 8 records lie from k to the end. The prefetches are hints
            // and change no result.
            const Producer_Entry& ahead = store->producers[k + 8];
            __builtin_prefetch(&ahead.widget_index);
            __builtin_prefetch(&ahead.snapshot.bounds);
            __builtin_prefetch(&ahead.slot.valid);
            __builtin_prefetch(&ahead.entry_revision);
        }
        const Producer_Entry& kept = store->producers[k];
        // Everything add_built_producer derives the record from has to match. The buffer test is
        // needed besides the revision, because the slot's spans are raw pointers and another
        // entry's allocation may have moved the arrays without touching this revision.
        if (kept.entry_revision == entry->revision && kept.widget_index == widget_index &&
            kept.alloc_index == widget_index && kept.producer_type == type && kept.slot.valid &&
            kept.snapshot.bounds.x == bounds.x && kept.snapshot.bounds.y == bounds.y &&
            kept.snapshot.bounds.w == bounds.w && kept.snapshot.bounds.h == bounds.h &&
            geometry_store_producer_buffers_unmoved(store)) {
            // Shrinking the stale count by one is what turns record k into a producer of this
            // frame; the record itself is not written.
            --store->stale_producers;
            // The totals need this entry's counts on both paths, whether the record is taken or
            // built.
            geometry_store_add_to_totals(store, entry->decl);
            if (taken) *taken = true;
            return static_cast<int64_t>(k);
        }
    }
    return add_built_producer(store, widget_index, entry, bounds, type);
}

// A range from the free list still holds the elements of its earlier owner, and this zeroes the
// declared part of it. The slot should come from the same decl as `d`.
void geometry_slot_clear(Geometry_Slot* slot, const Geometry_Decl& d) {
    if (!slot || !slot->valid) return;
    auto zero = [](auto span, uint32_t count) {
        // A part whose span is shorter than the declared count is left untouched, so nothing is
        // written past its end.
        if (span.size() < count) return;
        std::fill(span.begin(), span.begin() + count, typename decltype(span)::value_type{});
    };
    zero(slot->fill_verts, d.fill_verts);
    zero(slot->fill_indices, d.fill_indices);
    zero(slot->stroke_verts, d.stroke_verts);
    zero(slot->stroke_indices, d.stroke_indices);
    const int fonts = font_count(d);
    for (int i = 0; i < fonts; ++i) {
        zero(slot->text_verts[i], d.text_verts[i]);
        zero(slot->text_indices[i], d.text_indices[i]);
    }
    zero(slot->simple_rect_instances, d.simple_rect_count);
    zero(slot->simple_line_instances, d.simple_line_count);
}

// Reads the offsets from the entry, so it belongs after geometry_cache_entry_realloc has stored
// the new ones. Empty parts may be passed along, since marking ignores a count of 0. Rect and line
// instances are not marked because they are not kept in these buffers.
void geometry_store_mark_entry_dirty(Geometry_Store* store, const Geometry_Cache_Entry* entry, const Geometry_Decl& d) {
    if (!store || !entry) return;
    geometry_buffer_mark_dirty_range(&store->fill_vertices, {entry->fill_v_offset, d.fill_verts});
    geometry_buffer_mark_dirty_range(&store->fill_indices, {entry->fill_i_offset, d.fill_indices});
    geometry_buffer_mark_dirty_range(&store->stroke_vertices, {entry->stroke_v_offset, d.stroke_verts});
    geometry_buffer_mark_dirty_range(&store->stroke_indices, {entry->stroke_i_offset, d.stroke_indices});
    const int fonts = font_count(d);
    for (int i = 0; i < fonts; ++i) {
        geometry_buffer_mark_dirty_range(&store->text_vertices, {entry->text_v_offsets[i], d.text_verts[i]});
        geometry_buffer_mark_dirty_range(&store->text_indices, {entry->text_i_offsets[i], d.text_indices[i]});
    }
}

void geometry_atlas_release_on_rollback(Atlas* atlas, Atlas_Item* current, Atlas_Item* fresh, int64_t widget_index) {
    // When the fresh region is the current one, the entry still uses it and it must survive the
    // rollback.
    if (!atlas || !fresh || fresh == current) return;
    // A widget may undo only regions it owns: with index 7, a region owned by widget 3 is left
    // alone. An index of -1 turns this ownership test off.
    if (widget_index != -1 && fresh->owner_widget_idx != widget_index) return;
    atlas_remove(atlas, fresh);  // a refusal changes nothing
}
