// Overlay producers: the overlay's fills and outlines as one producer, its
// texts as one producer per font, rewritten every pass into cache entries
// of their own so that ranges and regions are reused. Overlay regions are
// owned by widget index -1.
#include "geometry_collect.h"

#include "geometry_cache.h"
#include "shape_writers.h"
#include "text_slot.h"
#include "vx_app.h"
#include "vxui_overlay.h"

#include <algorithm>

namespace {

// Regions are requested, marked and given back under this index, and the swap below compares it
// before removing an old region, so a region held by another owner is left alone.
constexpr int64_t OVERLAY_OWNER = -1;

uint32_t pack(VXUI_Color c) { return vxui_color_pack(c); }


// The counting loop and the writing loop both filter with this test. They have to agree, or items
// would be written for which no vertices or texels were reserved.
bool fill_counts(const Overlay_Fill_Item& f) { return f.color.alpha != 0 && f.w > 0 && f.h > 0; }
// Used while counting. The writing loop has no such test, because slot_write_rect_stroke refuses a
// transparent colour and non-positive sizes itself.
bool stroke_counts(const Overlay_Stroke_Item& s) {
    return s.color.alpha != 0 && s.stroke_width > 0 && s.w > 0 && s.h > 0;
}

Geometry_Text_Clip text_clip(const Overlay_Text_Item& t) {
    Geometry_Text_Clip c{t.clip_left, t.clip_right, t.clip_top, t.clip_bottom, false};
    // One axis with a positive extent is enough to turn the clip on; a rectangle of zeros leaves
    // the text unclipped.
    c.enabled = t.clip_right > t.clip_left || t.clip_bottom > t.clip_top;
    return c;
}

// Both text passes filter with this, so the counted and the written runs are the same.
bool text_counts(const Overlay_Text_Item& t) { return !t.text.empty() && t.color.alpha != 0; }

// Regions of an overlay cache entry: ensured, or false (with the atlas's
// grow request) and everything newly taken given back.
bool ensure_regions(VX_App* app, Geometry_Cache_Entry* e, const Geometry_Decl& d, Atlas_Item* fresh[3],
                    Atlas_Item* next[3]) {
    const int32_t fw = int32_t(app->fill_atlas_width), sw = int32_t(app->stroke_atlas_width);
    next[0] = e->curve_region;
    next[1] = e->band_region;
    next[2] = e->stroke_region;
    bool ok = true;
    // Curve and band texels are reserved as a pair, and only when there are vertices to use them.
    if (d.fill_verts > 0 && d.fill_curve_texels > 0 && d.fill_band_texels > 0) {
        const Atlas_Add_Result c = atlas_add(e->curve_region, app->fill_curve_atlas, int32_t(d.fill_curve_texels), fw, OVERLAY_OWNER);
        const Atlas_Add_Result b = atlas_add(e->band_region, app->fill_band_atlas, int32_t(d.fill_band_texels), fw, OVERLAY_OWNER);
        next[0] = c.item;
        next[1] = b.item;
        // Remembers just the regions taken by this call. A reused region stays null here, which is
        // how the caller tells which ones to upload again.
        fresh[0] = c.ok && c.is_new ? c.item : nullptr;
        fresh[1] = b.ok && b.is_new ? b.item : nullptr;
        // One failure of the pair fails the whole call, yet the stroke part below still runs, so
        // both atlases can ask to grow in the same pass.
        if (!c.ok || !b.ok) {
            app->fill_atlas_grow_pending = true;
            ok = false;
        }
    } else {
        // No fill this pass: the null makes the caller's swap remove the region the entry still
        // holds.
        next[0] = next[1] = nullptr;
    }
    if (d.stroke_verts > 0 && d.stroke_texels > 0) {
        const Atlas_Add_Result s = atlas_add(e->stroke_region, app->stroke_curve_atlas, int32_t(d.stroke_texels), sw, OVERLAY_OWNER);
        next[2] = s.item;
        fresh[2] = s.ok && s.is_new ? s.item : nullptr;
        if (!s.ok) {
            app->stroke_atlas_grow_pending = true;
            ok = false;
        }
    } else {
        next[2] = nullptr;
    }
    return ok;
}

// Must run while the entry still points at its old regions. That holds because the swap to the new
// ones comes after the last step that can fail.
void give_back(VX_App* app, Geometry_Cache_Entry* e, Atlas_Item* fresh[3]) {
    geometry_atlas_release_on_rollback(app->fill_curve_atlas, e->curve_region, fresh[0], OVERLAY_OWNER);
    geometry_atlas_release_on_rollback(app->fill_band_atlas, e->band_region, fresh[1], OVERLAY_OWNER);
    geometry_atlas_release_on_rollback(app->stroke_curve_atlas, e->stroke_region, fresh[2], OVERLAY_OWNER);
}

}  // namespace

// Counts all items, reserves regions and ranges for the sums, then writes the items one after
// another. It clears the text batches, so it has to run before
// overlay_collect_and_update_text_caches, which appends to them.
void overlay_build_fill_producer(Geometry_Store* store, Overlay_State* overlay, VX_App* app) {
    overlay->fill_alloc_index = -1;
    overlay->text_batches.clear();
    Widget_Geometry_Context ctx = geometry_context_for(app, OVERLAY_OWNER);
    Geometry_Decl d;
    for (const Overlay_Fill_Item& f : overlay->fills) {
        if (!fill_counts(f)) continue;
        uint32_t c[4];
        shape_count_filled_rect(&ctx, f.x, f.y, f.w, f.h, f.radius, c);
        if (c[0] == 0 || c[1] == 0) continue;
        d.fill_verts += c[0];
        d.fill_indices += c[1];
        d.fill_curve_texels += c[2];
        d.fill_band_texels += c[3];
    }
    for (const Overlay_Stroke_Item& s : overlay->strokes) {
        if (!stroke_counts(s)) continue;
        uint32_t v = 0, i = 0;
        const uint32_t t = rect_stroke_geometry_counts(&ctx, pack(s.color), &v, &i, s.x, s.y, s.w, s.h, s.radius,
                                                       s.stroke_width);
        if (v == 0 || i == 0) continue;
        d.stroke_verts += v;
        d.stroke_indices += i;
        d.stroke_texels += t;
    }
    d.has_fill = d.fill_verts != 0 && d.fill_indices != 0;
    d.has_stroke = d.stroke_verts != 0 && d.stroke_indices != 0;
    Geometry_Cache_Entry* e = &store->overlay_fill_cache;
    // Nothing visible: the cached entry is let go and fill_alloc_index stays -1.
    if (!d.has_fill && !d.has_stroke) {
        geometry_cache_entry_release(store, e, &ctx);
        return;
    }
    // Copied before regions or ranges change, so a failed reallocation can put the previous entry
    // back.
    const Geometry_Cache_Entry saved = *e;
    Atlas_Item* fresh[3] = {};
    Atlas_Item* next[3] = {};
    // The regions go first, since give_back reads them from the entry that the next line
    // overwrites. An entry that was not valid before is released instead of restored.
    auto rollback = [&] {
        give_back(app, e, fresh);
        if (saved.valid) *e = saved;
        else geometry_cache_entry_release(store, e, &ctx);
    };
    // The ranges are not touched when the regions fail. Either failure leaves the overlay without
    // a fill producer for this pass.
    if (!ensure_regions(app, e, d, fresh, next) || !geometry_cache_entry_realloc(store, e, d)) {
        rollback();
        return;
    }
    // The overlay is written anew every pass: reused regions upload again.
    Atlas* atlases[3] = {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas};
    // Index 0 is curve, 1 band and 2 stroke in all of these arrays; a change of order in one must
    // be made in the others.
    Atlas_Item** current[3] = {&e->curve_region, &e->band_region, &e->stroke_region};
    for (int k = 0; k < 3; ++k) {
        if (next[k] && !fresh[k]) atlas_mark_region_dirty(atlases[k], {next[k]->x, next[k]->y, next[k]->width, next[k]->height});
        // The old region is removed only once its replacement is known to be a different one.
        if (*current[k] && *current[k] != next[k] && (*current[k])->owner_widget_idx == OVERLAY_OWNER)
            atlas_remove(atlases[k], *current[k]);
        *current[k] = next[k];
    }
    // The cumulative figure takes newly reserved regions, and the fill pair enters it only when
    // both halves are new.
    const bool fresh_fill = fresh[0] && fresh[1];
    geometry_texture_usage_add(&store->overlay_texture_usage_cumulative, fresh_fill ? next[0] : nullptr,
                               fresh_fill ? next[1] : nullptr, fresh[2]);
    geometry_cache_prepare_simple_instances(e, d);
    Geometry_Slot slot = geometry_cache_make_write_slot(store, e, &d);
    // Has to come before the writers, which may skip a shape and leave its reserved range as they
    // found it.
    geometry_slot_clear(&slot, d);
    if (slot.valid && app->fill_workspace) {
        // One cursor runs through all fills, so they lie in the ranges in list order.
        Geometry_Write_Cursor fill_cursor;
        for (const Overlay_Fill_Item& f : overlay->fills) {
            if (!fill_counts(f)) continue;
            Slug_Fill_Data fill;
            slug_set_default_fill_data(&fill);
            float c[4];
            color_u32_to_linear_rgba(pack(f.color), c);
            fill.fill_color = {c[0], c[1], c[2], c[3]};
            grid_write_filled_rect_with_fill_data(&slot, &ctx, &fill_cursor, &fill, f.x, f.y, f.w, f.h, f.radius);
        }
    }
    // Strokes have vertex, index and texel ranges of their own and so start from a fresh cursor.
    // Mind the argument order: this writer takes width before radius, the counting function radius
    // before width.
    Geometry_Write_Cursor stroke_cursor;
    for (const Overlay_Stroke_Item& s : overlay->strokes)
        slot_write_rect_stroke(&slot, &ctx, pack(s.color), &stroke_cursor.v_offset, &stroke_cursor.i_offset,
                               &stroke_cursor.texel_offset, s.x, s.y, s.w, s.h, s.stroke_width, s.radius);
    geometry_store_mark_entry_dirty(store, e, d);
    // Set after the writing, so a valid entry is one whose declaration matches its contents; the
    // next pass's rollback relies on the flag.
    e->decl = d;
    e->valid = true;
    const int64_t p = geometry_store_add_cached_producer(store, OVERLAY_OWNER, e, {}, Producer_Type::Overlay_Fill);
    store->producers[size_t(p)].alloc_index = p;
    overlay->fill_alloc_index = int32_t(p);
    geometry_texture_usage_add(&store->overlay_texture_usage, e->curve_region, e->band_region, e->stroke_region);
}

// Runs geometry_emit_text twice per item, with mode 1 to count and mode 2 to write, so both passes
// share one set of rules.
void overlay_collect_and_update_text_caches(Geometry_Store* store, Overlay_State* overlay, VX_App* app) {
    Widget_Geometry_Context ctx = geometry_context_for(app, OVERLAY_OWNER);
    // All caches start unmarked; those still unmarked at the end are swept.
    for (Overlay_Text_Cache& c : store->overlay_text_caches) c.used_this_frame = false;
    // One batch per font, in order of first use: its declaration merges the
    // items' per-font counts.
    std::vector<Font_Asset> fonts;
    // Runs parallel to fonts: decls[k] belongs to fonts[k].
    std::vector<Geometry_Decl> decls;
    for (const Overlay_Text_Item& t : overlay->texts) {
        if (!text_counts(t)) continue;
        size_t k = std::find(fonts.begin(), fonts.end(), t.font) - fonts.begin();
        if (k == fonts.size()) {
            fonts.push_back(t.font);
            decls.emplace_back();
        }
        geometry_emit_text(&decls[k], nullptr, &ctx, t.text, t.font, t.font_size, t.x, t.y, 0, pack(t.color), 1,
                           nullptr, text_clip(t));
    }
    for (size_t k = 0; k < fonts.size(); ++k) {
        const Geometry_Decl& d = decls[k];
        uint32_t tv = 0, ti = 0;
        // One run can report counts under several fonts, so the batch is judged by the sum.
        for (int32_t s = 0; s < d.text_font_count; ++s) {
            tv += d.text_verts[s];
            ti += d.text_indices[s];
        }
        if (tv == 0 || ti == 0) continue;
        auto it = std::find_if(store->overlay_text_caches.begin(), store->overlay_text_caches.end(),
                               [&](const Overlay_Text_Cache& c) { return c.font == fonts[k]; });
        if (it == store->overlay_text_caches.end()) {
            store->overlay_text_caches.push_back({});
            // push_back can invalidate the iterator, so it is taken again from the end.
            it = store->overlay_text_caches.end() - 1;
            it->font = fonts[k];
        }
        it->used_this_frame = true;
        Geometry_Cache_Entry* e = &it->entry;
        // There is no saved copy to return to here: the entry is released, its mark is cleared so
        // that the sweep drops the cache, and the other fonts carry on.
        if (!geometry_cache_entry_realloc(store, e, d)) {
            it->used_this_frame = false;
            geometry_cache_entry_release(store, e, &ctx);
            continue;
        }
        geometry_cache_prepare_simple_instances(e, d);
        Geometry_Slot slot = geometry_cache_make_write_slot(store, e, &d);
        geometry_slot_clear(&slot, d);
        // Carries the space used from one run to the next within this font, and starts empty for
        // the next font.
        Text_Slot_Usage usage{};
        for (const Overlay_Text_Item& t : overlay->texts) {
            if (!text_counts(t) || t.font != fonts[k]) continue;
            geometry_emit_text(nullptr, &slot, &ctx, t.text, t.font, t.font_size, t.x, t.y, 0, pack(t.color), 2,
                               &usage, text_clip(t));
        }
        geometry_store_mark_entry_dirty(store, e, d);
        e->decl = d;
        e->valid = true;
        const int64_t p = geometry_store_add_cached_producer(store, OVERLAY_OWNER, e, {}, Producer_Type::Overlay_Text);
        store->producers[size_t(p)].alloc_index = p;
        overlay->text_batches.push_back({fonts[k], int32_t(p)});
    }
    // Caches of fonts that produced nothing this pass go (order not kept).
    auto& caches = store->overlay_text_caches;
    // The index stays put after a removal because the last cache has moved into its place. With A
    // used, B unused and C used, C moves to index 1 and is tested there next.
    for (size_t i = 0; i < caches.size();) {
        if (caches[i].used_this_frame) {
            ++i;
            continue;
        }
        geometry_cache_entry_release(store, &caches[i].entry, &ctx);
        caches[i] = std::move(caches.back());
        caches.pop_back();
    }
}
