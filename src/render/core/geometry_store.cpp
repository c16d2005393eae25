// Declarations, producer registration and the prefix-sum layout.
#include "geometry_store.h"

#include "render_fatal.h"

#include <algorithm>

// Gathers one frame's producers and turns their declared counts into buffer offsets. A frame
// starts with one of the two resets, opens a declaration, pushes producers while their counts go
// into the running totals, and closes the declaration, which drops what is left of last frame's
// list. The offset pass then walks the list and checks its sums against those totals. The phase
// flags enforce this order, and `stale_producers` splits the list into this frame's front and last
// frame's tail.
void geometry_check_font_count(int32_t count) {
    // Passes count - 1, the highest index a loop over that many fonts would reach. A count equal
    // to GEOMETRY_MAX_FONTS is still accepted.
    if (count > GEOMETRY_MAX_FONTS) render_bounds_fail(count - 1, GEOMETRY_MAX_FONTS);
}

// Sums `from` into `into` one category at a time, reading a category's counts only when its flag
// is set. Text is matched by font, not by position: with fonts {A} in `into` and {B, A} in `from`,
// B is appended as slot 1 and A adds to slot 0.
void geometry_decl_accumulate(Geometry_Decl* into, const Geometry_Decl* from) {
    if (!into || !from) return;
    if (from->has_fill) {
        into->fill_verts += from->fill_verts;
        into->fill_indices += from->fill_indices;
        into->fill_curve_texels += from->fill_curve_texels;
        into->fill_band_texels += from->fill_band_texels;
        into->has_fill = true;
    }
    if (from->has_stroke) {
        into->stroke_verts += from->stroke_verts;
        into->stroke_indices += from->stroke_indices;
        into->stroke_texels += from->stroke_texels;
        into->has_stroke = true;
    }
    if (from->has_simple_rect) {
        into->simple_rect_count += from->simple_rect_count;
        // Taken from the sum, so a set flag with a count of zero does not switch the category on;
        // fill and stroke copy the flag instead.
        into->has_simple_rect = into->simple_rect_count != 0;
    }
    if (from->has_simple_line) {
        into->simple_line_count += from->simple_line_count;
        into->has_simple_line = into->simple_line_count != 0;
    }
    if (from->has_text) {
        geometry_check_font_count(from->text_font_count);
        for (int i = 0; i < from->text_font_count; ++i) {
            // A font without geometry is skipped so that it does not use up one of the limited
            // font slots.
            if (from->text_verts[i] == 0 && from->text_indices[i] == 0) continue;
            int slot = -1;
            for (int j = 0; j < into->text_font_count; ++j) {
                if (into->text_fonts[j] == from->text_fonts[i]) {
                    slot = j;
                    break;
                }
            }
            if (slot < 0) {
                // Checked before the count grows, because the old count is the index about to be
                // written.
                render_bounds_check(into->text_font_count, GEOMETRY_MAX_FONTS);
                slot = into->text_font_count++;
                into->text_fonts[slot] = from->text_fonts[i];
            }
            into->text_verts[slot] += from->text_verts[i];
            into->text_indices[slot] += from->text_indices[i];
        }
        into->has_text = into->text_font_count > 0;
    }
}

void geometry_store_init_on_demand(Geometry_Store* store) {
    *store = Geometry_Store{};
    Vertex_Buffer* vertices[] = {&store->fill_vertices, &store->stroke_vertices, &store->text_vertices};
    Index_Buffer* indices[] = {&store->fill_indices, &store->stroke_indices, &store->text_indices};
    for (Vertex_Buffer* b : vertices) geometry_buffer_init(b, 0);
    for (Index_Buffer* b : indices) geometry_buffer_init(b, 0);
}

void geometry_store_init(Geometry_Store* store, int capacity) {
    // Must come before the casts below: a negative int turned into size_t would ask for an
    // enormous reservation.
    if (capacity < 0) render_panic("geometry_store_init: negative capacity %d", capacity);
    *store = Geometry_Store{};
    // Reserving sets capacity only; both lists still start with size zero.
    store->producers.reserve(static_cast<size_t>(capacity));
    store->cache_entries.reserve(static_cast<size_t>(capacity));
    store->overlay_text_caches.reserve(8);
    geometry_buffer_init(&store->fill_vertices, STORE_FILL_VERTICES);
    geometry_buffer_init(&store->fill_indices, STORE_FILL_INDICES);
    geometry_buffer_init(&store->stroke_vertices, STORE_STROKE_VERTICES);
    geometry_buffer_init(&store->stroke_indices, STORE_STROKE_INDICES);
    geometry_buffer_init(&store->text_vertices, STORE_TEXT_VERTICES);
    geometry_buffer_init(&store->text_indices, STORE_TEXT_INDICES);
}

void geometry_store_destroy(Geometry_Store* store) {
    if (!store) return;
    // Every array the store owns goes with the record; the atlas regions the
    // entries point at stay with their atlases.
    *store = Geometry_Store{};
}

void geometry_store_begin_declaration(Geometry_Store* store) {
    render_assert(!store->in_declaration, "Already in declaration phase");
    render_assert(!store->in_write, "Cannot declare while writing");
    store->in_declaration = true;
}

namespace {

void record_buffer_data(Geometry_Store* store) {
    // The order must match the indices compared in geometry_store_producer_buffers_unmoved, or
    // buffers that stayed in place would look moved.
    const void* now[6] = {store->fill_vertices.data.data(),  store->fill_indices.data.data(),
                          store->stroke_vertices.data.data(), store->stroke_indices.data.data(),
                          store->text_vertices.data.data(),  store->text_indices.data.data()};
    std::copy(std::begin(now), std::end(now), std::begin(store->producer_buffer_data));
}

}  // namespace

void geometry_store_end_declaration(Geometry_Store* store) {
    render_assert(store->in_declaration, "Not in declaration phase");
    store->in_declaration = false;
    if (store->stale_producers != 0) {
        // The untaken producers are the tail of the list: with 10 kept and 7 positions refilled, 3
        // are stale and the list shrinks to 7.
        store->producers.resize(store->producers.size() - store->stale_producers);
        store->stale_producers = 0;
    }
    record_buffer_data(store);
}

// The returned reference points into the vector, so it holds only until the next push, which may
// reallocate. The counts are not added here; the caller does that once the declaration is filled
// in.
Producer_Entry& geometry_store_push_producer(Geometry_Store* store, int64_t widget_index, Producer_Type type) {
    render_assert(store->in_declaration, "Must be in declaration phase to add producers");
    render_assert(!store->offsets_computed, "Cannot add producers after offsets computed");
    Producer_Entry* slot = nullptr;
    if (store->stale_producers != 0) {
        // Overwrites last frame's producer at this position.
        slot = &store->producers[store->producers.size() - store->stale_producers];
        // Lowered only after the position was computed from it. With 10 producers, all stale, the
        // first push takes index 0 and leaves 9 stale, so the next takes index 1.
        --store->stale_producers;
        *slot = Producer_Entry{};
    } else {
        slot = &store->producers.emplace_back();
    }
    Producer_Entry& entry = *slot;
    entry.widget_index = widget_index;
    entry.producer_type = type;
    return entry;
}

// Adds the counts without looking at the `has_` flags, as the offset pass does, so both reach the
// same sums. Text is totalled by slot position, whichever font a producer has there.
void geometry_store_add_to_totals(Geometry_Store* store, const Geometry_Decl& d) {
    store->total_fill_v += d.fill_verts;
    store->total_fill_i += d.fill_indices;
    store->total_stroke_v += d.stroke_verts;
    store->total_stroke_i += d.stroke_indices;
    store->total_curve_texels += d.fill_curve_texels;
    store->total_band_texels += d.fill_band_texels;
    store->total_stroke_texels += d.stroke_texels;
    store->total_simple_rect += d.simple_rect_count;
    store->total_simple_line += d.simple_line_count;
    for (int i = 0; i < d.text_font_count; ++i) {
        render_bounds_check(i, GEOMETRY_MAX_FONTS);
        store->total_text_v[i] += d.text_verts[i];
        store->total_text_i[i] += d.text_indices[i];
    }
}

// `snapshot` must not refer to an element of the store's own producer list, since the push happens
// before the copy and may overwrite or move that element.
int64_t geometry_store_add_producer(Geometry_Store* store, int64_t widget_index, const Geometry_Snapshot& snapshot,
                                    Producer_Type type) {
    Producer_Entry& entry = geometry_store_push_producer(store, widget_index, type);
    entry.snapshot = snapshot;
    geometry_store_add_to_totals(store, snapshot.decl);
    // The stale tail is not counted: with 10 in the list and 7 still stale after the push, the new
    // producer is at index 2.
    return static_cast<int64_t>(store->producers.size() - store->stale_producers) - 1;
}

// Gives each producer the sum of the counts before it. Fill vertex counts of 4, 6 and 3 yield
// offsets 0, 4 and 10, and a final sum of 13 to match the total.
void geometry_store_compute_offsets(Geometry_Store* store) {
    render_assert(!store->in_declaration, "Cannot compute offsets during declaration");
    render_assert(!store->offsets_computed, "Offsets already computed");
    uint32_t fill_v = 0, fill_i = 0, stroke_v = 0, stroke_i = 0, text_v = 0, text_i = 0, rects = 0, lines = 0;
    for (Producer_Entry& p : store->producers) {
        const Geometry_Decl& d = p.snapshot.decl;
        Geometry_Slot& s = p.slot;
        s.fill_v_offset = fill_v;
        s.fill_i_offset = fill_i;
        s.stroke_v_offset = stroke_v;
        s.stroke_i_offset = stroke_i;
        s.simple_rect_offset = rects;
        s.simple_line_offset = lines;
        s.simple_rect_count = d.simple_rect_count;
        s.simple_line_count = d.simple_line_count;

        geometry_check_font_count(d.text_font_count);
        // Fonts lie back to back within a producer. Starting at 100 with counts 8 and 4, the slots
        // get 100 and 108, unused slots get the end, 112, and the next producer starts there.
        uint32_t run_v = 0, run_i = 0;
        for (int l = 0; l < GEOMETRY_MAX_FONTS; ++l) {
            s.text_v_offsets[l] = text_v + run_v;
            s.text_i_offsets[l] = text_i + run_i;
            if (l < d.text_font_count) {
                run_v += d.text_verts[l];
                run_i += d.text_indices[l];
            }
        }

        fill_v += d.fill_verts;
        fill_i += d.fill_indices;
        stroke_v += d.stroke_verts;
        stroke_i += d.stroke_indices;
        text_v += run_v;
        text_i += run_i;
        rects += d.simple_rect_count;
        lines += d.simple_line_count;
    }
    // These comparisons hold only if each producer's counts entered the totals exactly once and
    // its declaration did not change afterwards.
    render_assert(fill_v == store->total_fill_v, "Fill vertex prefix-sum mismatch");
    render_assert(fill_i == store->total_fill_i, "Fill index prefix-sum mismatch");
    render_assert(stroke_v == store->total_stroke_v, "Stroke vertex prefix-sum mismatch");
    render_assert(stroke_i == store->total_stroke_i, "Stroke index prefix-sum mismatch");
    render_assert(rects == store->total_simple_rect, "Simple rect prefix-sum mismatch");
    render_assert(lines == store->total_simple_line, "Simple line prefix-sum mismatch");
    // Bars further pushes until a reset, and makes the keeping reset drop this list.
    store->offsets_computed = true;
}

namespace {

// Clears per-frame state only: cache entries, buffers and the last entry revision stay, as does
// the debug list's `enabled` switch.
void reset_totals_and_phases(Geometry_Store* store) {
    store->debug_draws.count = 0;
    store->debug_draws.overflow = false;
    store->total_fill_v = store->total_fill_i = store->total_stroke_v = store->total_stroke_i = 0;
    for (int i = 0; i < GEOMETRY_MAX_FONTS; ++i) store->total_text_v[i] = store->total_text_i[i] = 0;
    store->total_curve_texels = store->total_band_texels = store->total_stroke_texels = 0;
    store->total_simple_rect = store->total_simple_line = 0;
    store->offsets_computed = store->in_declaration = store->in_write = false;
}

}  // namespace

void geometry_store_reset_frame_keeping_producers(Geometry_Store* store) {
    // Laid-out producers carry offsets and spans of the frame pool, and
    // spans into moved buffers would dangle: neither is kept.
    const bool keep = !store->offsets_computed && !store->in_declaration && !store->in_write &&
                      geometry_store_producer_buffers_unmoved(store);
    // An open declaration also rules out keeping, because the list would then mix this frame's
    // producers with last frame's.
    if (!keep) store->producers.clear();
    // Marks the whole kept list as stale, or gives zero if it was just cleared.
    store->stale_producers = store->producers.size();
    // Has to run last, since it clears the phase flags that `keep` is decided from.
    reset_totals_and_phases(store);
}

void geometry_store_reset_frame(Geometry_Store* store) {
    store->producers.clear();
    // Must go to zero along with the list; a leftover count would make the next push subtract it
    // from a size of zero and index far out of range.
    store->stale_producers = 0;
    reset_totals_and_phases(store);
}
