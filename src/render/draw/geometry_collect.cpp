// Per-frame geometry collection: see the header.
#include "geometry_collect.h"

#include "collect_repeat.h"
#include "draw_emitter.h"
#include "geometry_cache.h"
#include "vx_app.h"
#include "vxui_pool_fingerprint.h"
#include "vxui_state.h"
#include "vxui_tile_registry.h"
#include "vxui_widget_registry.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "vxui_pool.h"

namespace {

// Null until a procedure is set, and null again if null is passed to the setter; the widget walk
// then leaves out the row height check for grids.
Grid_Row_Height_Proc g_grid_row_heights = nullptr;

// Both masks are one byte wide like the record's dirty_flags, which is why clearing them casts the
// complement back to uint8_t.
constexpr uint8_t GEOMETRY_BIT = 1u << static_cast<int>(Dirty_Flag::Geometry);
constexpr uint8_t TEXT_BIT = 1u << static_cast<int>(Dirty_Flag::Text);
// An entry whose retry count is 0 or 1 is rolled back when an atlas refuses it; at 2 the widget is
// drawn without the refused part.
constexpr int MAX_ATLAS_RETRIES = 2;
constexpr size_t COLLECT_PREFETCH_AHEAD = 12;


// Whether the widget or one of its ancestors is hidden. `known` remembers
// the answer per widget for the rest of the frame (0 not yet, 1 shown,
// 2 hidden), so siblings do not walk their shared ancestors again.
// `base` is the record of `index`, already at hand.
bool hidden_on_path(VXUI_State* state, int64_t index, const VXUI_WidgetBase* base, std::vector<uint8_t>& known,
                    std::vector<int64_t>& path, VXUI_WidgetBase* const* bases) {
    const int64_t n = state->widgets.handles.size();
    if (size_t(index) < known.size() && known[size_t(index)] != 0) return known[size_t(index)] == 2;
    // Most widgets are shown and their parent was answered just before
    // (siblings follow each other): that needs no walk.
    if (base && !(base->flags & vxui_bit(Widget_Flag::Hidden)) && !base->box_model.hidden) {
        // The widget itself is shown at this point, so its answer is simply its parent's. A widget
        // that is its own parent, or whose parent is out of range or not yet answered, goes to the
        // full walk below.
        const int64_t parent = state->widgets.handles[index].parent_index;
        if (parent != index && parent >= 0 && parent < n && size_t(parent) < known.size() &&
            known[size_t(parent)] != 0) {
            const bool hidden = known[size_t(parent)] == 2;
            if (size_t(index) < known.size()) known[size_t(index)] = hidden ? 2 : 1;
            return hidden;
        }
    }
    path.clear();
    bool hidden = false;
    // The step count bounds the walk, so parent links that form a loop cannot hang the frame.
    // Running off the top, or out of steps, without meeting a hidden widget leaves the answer at
    // shown.
    for (int64_t i = index, steps = 0; i >= 0 && i < n && steps <= n; ++steps) {
        if (size_t(i) < known.size() && known[size_t(i)] != 0) {
            hidden = known[size_t(i)] == 2;
            break;
        }
        // Pushed before its own flags are tested, so a widget found hidden is remembered too. A
        // widget already answered is not pushed, as its entry in `known` stands.
        path.push_back(i);
        const VXUI_WidgetBase* b = i == index ? base
                                   : bases    ? bases[i]
                                              : vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(i));
        if (b && ((b->flags & vxui_bit(Widget_Flag::Hidden)) || b->box_model.hidden)) {
            hidden = true;
            break;
        }
        const int64_t parent = state->widgets.handles[i].parent_index;
        // A widget that names itself as parent is a root and ends the path.
        if (parent == i) break;
        i = parent;
    }
    // Every widget walked has the rest of the walk on its own path.
    for (int64_t p : path)
        if (size_t(p) < known.size()) known[size_t(p)] = hidden ? 2 : 1;
    return hidden;
}

// ---- Terminal widgets -------------------------------------------------------------
// A Terminal keeps its rows' geometry between frames and copies only the rows
// that changed into its ranges, so its ranges are neither cleared before the
// write nor uploaded whole unless it asks for a full copy.

VXUI_Terminal* terminal_of(VXUI_State* state, const VXUI_Handle* handle) {
    // Gives null for every other kind and for an object index outside the pool's list, so callers
    // can pass any handle and test the result.
    if (handle->kind != VXUI_WidgetKind::Terminal) return nullptr;
    VXUI_Array<VXUI_Terminal>& list = state->widgets.pool.terminals;
    const int64_t i = handle->concrete_object_index;
    return i >= 0 && i < list.size() ? &list[i] : nullptr;
}

// Rows still to sync or build continue in the following frames even though
// the frame's dirty flags are cleared after every collection.
bool terminal_has_pending_work(const VXUI_Terminal* t) {
    // A pending row sync counts only while output sync is not active; an invalid row geometry
    // cache counts either way. A null widget, or one without a terminal, has nothing pending.
    return t && t->terminal && ((t->row_cache_sync_pending && !t->output_sync_active) || !t->row_geom_cache_valid);
}

// Compares where the ranges start, not how long they are. All font slots are compared, used or
// not, so a difference in an unused slot also counts as a move.
bool same_ranges(const Geometry_Cache_Entry& a, const Geometry_Cache_Entry& b) {
    if (a.fill_v_offset != b.fill_v_offset || a.fill_i_offset != b.fill_i_offset ||
        a.stroke_v_offset != b.stroke_v_offset || a.stroke_i_offset != b.stroke_i_offset)
        return false;
    for (int i = 0; i < GEOMETRY_MAX_FONTS; ++i)
        if (a.text_v_offsets[i] != b.text_v_offsets[i] || a.text_i_offsets[i] != b.text_i_offsets[i]) return false;
    return true;
}

// Empty ranges are dropped here, so callers can pass counts that come out as zero.
void mark(Geometry_Store* s, bool vertices_of_fill, uint32_t at, uint32_t count) {
    if (count == 0) return;
    if (vertices_of_fill) geometry_buffer_mark_dirty_range(&s->fill_vertices, {at, count});
    else geometry_buffer_mark_dirty_range(&s->fill_indices, {at, count});
}

// After the write: the ranges of the rows that were copied, plus everything
// after the rows (the cursor), or the whole entry.
void terminal_mark_uploads(Geometry_Store* s, const Geometry_Cache_Entry& e, const Geometry_Decl& d, VXUI_Terminal* t) {
    const int64_t L = t->row_geom_rows;
    // Row by row marking needs rows, a valid row cache and an offset and a flag for each row. If
    // any of these fails, or a full copy was asked for, the whole entry is marked instead.
    const bool partial = L >= 1 && !t->row_geom_full_copy && t->row_geom_cache_valid &&
                         int64_t(t->row_geom_offsets.size()) >= L && int64_t(t->row_geom_upload_dirty.size()) >= L;
    if (!partial) {
        geometry_store_mark_entry_dirty(s, &e, d);
    } else {
        const Terminal_Row_Geometry_Offsets& base = t->row_geom_base_offsets;
        for (int64_t r = 0; r < L; ++r) {
            if (!t->row_geom_upload_dirty[size_t(r)]) continue;
            const Terminal_Row_Geometry& row = t->row_geom[size_t(r)];
            const Terminal_Row_Geometry_Offsets& o = t->row_geom_offsets[size_t(r)];
            // A row's place is the sum of three offsets: the entry's range in the store, the start
            // of the rows within the entry, and the row within the rows. With 1000, 40 and 12 the
            // row's vertices start at 1052.
            mark(s, true, e.fill_v_offset + base.fill_v_offset + o.fill_v_offset, row.decl.fill_verts);
            mark(s, false, e.fill_i_offset + base.fill_i_offset + o.fill_i_offset, row.decl.fill_indices);
            for (int32_t i = 0; i < row.decl.text_font_count && i < GEOMETRY_MAX_FONTS; ++i) {
                // The row and the whole widget each have their own font list, so the same font can
                // sit in different slots. Counts are read by the row's slot i, offsets by the
                // widget's slot k.
                int32_t k = 0;
                while (k < d.text_font_count && d.text_fonts[k] != row.decl.text_fonts[i]) ++k;
                // A font the widget's declaration does not list has no range in the entry, so
                // there is nothing to mark.
                if (k == d.text_font_count) continue;
                if (row.decl.text_verts[i])
                    geometry_buffer_mark_dirty_range(&s->text_vertices,
                                                     {e.text_v_offsets[k] + o.text_v_offsets[k], row.decl.text_verts[i]});
                if (row.decl.text_indices[i])
                    geometry_buffer_mark_dirty_range(&s->text_indices,
                                                     {e.text_i_offsets[k] + o.text_i_offsets[k], row.decl.text_indices[i]});
            }
        }
        const Geometry_Decl& rows = t->row_geom_decl;
        // With the rows starting at vertex 10 and holding 200, v_after is 210; a declaration of
        // 216 vertices then marks the 6 from 210 on. The comparisons below keep the unsigned
        // subtraction from wrapping when nothing follows the rows.
        const uint32_t v_after = base.fill_v_offset + rows.fill_verts, i_after = base.fill_i_offset + rows.fill_indices;
        if (d.fill_verts > v_after) mark(s, true, e.fill_v_offset + v_after, d.fill_verts - v_after);
        if (d.fill_indices > i_after) mark(s, false, e.fill_i_offset + i_after, d.fill_indices - i_after);
        // What lies in front of the rows is marked as well, cut to the declared count so that the
        // mark cannot run past the entry's declaration.
        mark(s, true, e.fill_v_offset, std::min(base.fill_v_offset, d.fill_verts));
        mark(s, false, e.fill_i_offset, std::min(base.fill_i_offset, d.fill_indices));
    }
    // Both requests are used up once their ranges are marked. Leaving them set would upload the
    // same rows again at the terminal's next write.
    std::fill(t->row_geom_upload_dirty.begin(), t->row_geom_upload_dirty.end(), uint8_t(0));
    t->row_geom_full_copy = false;
}

// Looks at every terminal in the pool, visible or not, so a hidden one with pending work also
// counts.
bool any_terminal_pending(VXUI_State* state) {
    for (const VXUI_Terminal& t : state->widgets.pool.terminals)
        if (terminal_has_pending_work(&t)) return true;
    return false;
}

// Declared ahead because the public entry point calls it, while its body stands at the end with
// the second half of this unnamed namespace.
void collect_widgets(Geometry_Store* store, Tile_Registry* tiles, VXUI_State* state, const VXUI_Theme* theme,
                     VX_App* app, Draw_Emitter* emitter, VXUI_WidgetBase* const* bases);

// Kinds without a case here, Terminal among them, are still collected; their producers just carry
// the type Unknown.
Producer_Type producer_type_of(VXUI_WidgetKind kind) {
    switch (kind) {
    case VXUI_WidgetKind::Button: return Producer_Type::Widget_Button;
    case VXUI_WidgetKind::Label: return Producer_Type::Widget_Rect;
    case VXUI_WidgetKind::Checkbox: return Producer_Type::Widget_Checkbox;
    case VXUI_WidgetKind::Grid: return Producer_Type::Widget_Grid;
    case VXUI_WidgetKind::Treemap: return Producer_Type::Widget_Treemap;
    case VXUI_WidgetKind::FlameGraph: return Producer_Type::Widget_Flamegraph;
    case VXUI_WidgetKind::GraphView: return Producer_Type::Widget_GraphView;
    case VXUI_WidgetKind::MapView: return Producer_Type::Widget_MapView;
    case VXUI_WidgetKind::FuzzyFinder: return Producer_Type::Widget_FuzzyFinder;
    default: return Producer_Type::Unknown;
    }
}

// The per-frame counters start again from zero, while the cumulative ones are only resized and so
// keep the totals of the widgets that remain.
void prepare_texture_usage(Geometry_Store* store, int64_t w) {
    if (w > 0) store->widget_texture_usage.assign(size_t(w), Widget_Texture_Usage{});
    store->overlay_texture_usage = {};
    if (int64_t(store->widget_texture_usage_cumulative.size()) != w)
        store->widget_texture_usage_cumulative.resize(size_t(w));
}

void prepare_cache_entries(Geometry_Store* store, int64_t w, VX_App* app) {
    if (int64_t(store->cache_entries.size()) > w) {
        // The surplus entries must give back their buffer ranges and atlas regions before the
        // resize destroys the pointers to them. Owner -1 stands for no particular widget.
        const Widget_Geometry_Context c = geometry_context_for(app, -1);
        for (size_t i = size_t(w); i < store->cache_entries.size(); ++i)
            geometry_cache_entry_release(store, &store->cache_entries[i], &c);
        store->cache_entries.resize(size_t(w));
    } else if (int64_t(store->cache_entries.size()) < w) {
        store->cache_entries.resize(size_t(w));
    }
}

// An index that is negative or beyond the list falls to the overlay's record, so the result is
// never null.
Widget_Texture_Usage* usage_record(std::vector<Widget_Texture_Usage>& list, Widget_Texture_Usage& overlay, int64_t i) {
    return i >= 0 && size_t(i) < list.size() ? &list[size_t(i)] : &overlay;
}

// The atlas regions a declaration needs. `fresh` receives the regions newly
// taken (to give back on rollback); false on the part that failed.
struct Region_Request {
    Atlas_Item* curve = nullptr;
    Atlas_Item* band = nullptr;
    Atlas_Item* stroke = nullptr;
    Atlas_Item* fresh_curve = nullptr;
    Atlas_Item* fresh_band = nullptr;
    Atlas_Item* fresh_stroke = nullptr;
    bool fill_failed = false;
    bool stroke_failed = false;
};

// Asks only; the entry is left untouched. Until commit_regions runs, everything newly taken can
// still be handed back through the fresh pointers.
Region_Request request_regions(VX_App* app, const Geometry_Cache_Entry& e, const Geometry_Decl& d, int64_t owner) {
    Region_Request r;
    const int32_t fw = int32_t(app->fill_atlas_width), sw = int32_t(app->stroke_atlas_width);
    // A fill needs a curve region and a band region. Both are requested even if the first fails,
    // and one failure fails the fill; the half that succeeded stays in `fresh` for give_back.
    if (d.fill_verts > 0 && d.fill_curve_texels > 0 && d.fill_band_texels > 0) {
        const Atlas_Add_Result c = atlas_add(e.curve_region, app->fill_curve_atlas, int32_t(d.fill_curve_texels), fw, owner);
        const Atlas_Add_Result b = atlas_add(e.band_region, app->fill_band_atlas, int32_t(d.fill_band_texels), fw, owner);
        if (c.ok) {
            r.curve = c.item;
            if (c.is_new) r.fresh_curve = c.item;
        }
        if (b.ok) {
            r.band = b.item;
            if (b.is_new) r.fresh_band = b.item;
        }
        if (!c.ok || !b.ok) {
            r.fill_failed = true;
            // Only raises a request to grow the atlas; this collection goes on with the atlas at
            // its present size.
            app->fill_atlas_grow_pending = true;
        }
    }
    if (d.stroke_verts > 0 && d.stroke_texels > 0) {
        const Atlas_Add_Result s = atlas_add(e.stroke_region, app->stroke_curve_atlas, int32_t(d.stroke_texels), sw, owner);
        if (s.ok) {
            r.stroke = s.item;
            if (s.is_new) r.fresh_stroke = s.item;
        } else {
            r.stroke_failed = true;
            app->stroke_atlas_grow_pending = true;
        }
    }
    return r;
}

// Must run while `e` still holds its previous regions, since they are passed along with the fresh
// ones. Clearing the pointers afterwards makes a later commit see no region for that part.
void give_back(VX_App* app, const Geometry_Cache_Entry& e, Region_Request& r, bool fill, bool stroke, int64_t owner) {
    if (fill) {
        geometry_atlas_release_on_rollback(app->fill_curve_atlas, e.curve_region, r.fresh_curve, owner);
        geometry_atlas_release_on_rollback(app->fill_band_atlas, e.band_region, r.fresh_band, owner);
        r.curve = r.band = r.fresh_curve = r.fresh_band = nullptr;
    }
    if (stroke) {
        geometry_atlas_release_on_rollback(app->stroke_curve_atlas, e.stroke_region, r.fresh_stroke, owner);
        r.stroke = r.fresh_stroke = nullptr;
    }
}

// The entry takes the new regions; reused ones are marked for upload when
// asked, previous ones that differ are removed.
void commit_regions(VX_App* app, Geometry_Cache_Entry* e, const Region_Request& r, bool mark_reused, int64_t owner,
                    Widget_Texture_Usage* cumulative) {
    struct Part {
        Atlas* atlas;
        // Points at the entry's own field, so that one loop can read and replace all three
        // regions.
        Atlas_Item** current;
        Atlas_Item* next;
        Atlas_Item* fresh;
    };
    const Part parts[3] = {{app->fill_curve_atlas, &e->curve_region, r.curve, r.fresh_curve},
                           {app->fill_band_atlas, &e->band_region, r.band, r.fresh_band},
                           {app->stroke_curve_atlas, &e->stroke_region, r.stroke, r.fresh_stroke}};
    for (const Part& p : parts) {
        // A reused region keeps its place, but its texels are about to be written again, so it has
        // to be uploaded. Text-only rebuilds do not ask for this.
        if (p.next && !p.fresh && mark_reused)
            atlas_mark_region_dirty(p.atlas, {p.next->x, p.next->y, p.next->width, p.next->height});
        // The old region goes only if this widget still owns it, because an atlas item may have
        // passed to another owner. A null `next` counts as different, so a part no longer drawn
        // loses its region here.
        if (*p.current && *p.current != p.next && (*p.current)->owner_widget_idx == owner)
            atlas_remove(p.atlas, *p.current);
        *p.current = p.next;
    }
    // Only newly taken regions add to the running total. The fill counts only when curve and band
    // are both new; with one of them reused neither is added.
    if (cumulative) geometry_texture_usage_add(cumulative, r.fresh_curve && r.fresh_band ? r.curve : nullptr,
                                     r.fresh_curve && r.fresh_band ? r.band : nullptr, r.fresh_stroke);
}

// Declare, regions, ranges, write, commit for one widget; false when the
// widget draws nothing this frame. `settled` tells whether the widget's
// geometry is now what its record asks for: false when the atlases or the
// buffers refused part of it.
bool rebuild_widget(Geometry_Store* store, VXUI_State* state, const VXUI_Theme* theme, VX_App* app,
                    Draw_Emitter* emitter, int64_t i, VXUI_Handle* handle, VXUI_WidgetBase* base, bool regions_changed,
                    bool* settled) {
    *settled = true;
    Geometry_Cache_Entry* e = &store->cache_entries[size_t(i)];
    Widget_Geometry_Context ctx = geometry_context_for(app, i);
    const VXUI_Rect r = base->box_model.computed_rect;
    // The declaration gives the counts on which everything below depends; the same snapshot is
    // later handed to the writer, so the two stay in step.
    Geometry_Snapshot snap = widget_protocol_declare(&state->widgets.pool, handle->kind, handle->concrete_object_index,
                                                     theme, &ctx, r);
    if (geometry_decl_is_empty(snap.decl)) {
        // Nothing to draw is a finished result: the entry's resources are returned, the dirty bits
        // cleared and `settled` stays true.
        geometry_cache_entry_release(store, e, &ctx);
        base->dirty_flags &= uint8_t(~(GEOMETRY_BIT | TEXT_BIT));
        return false;
    }
    const bool was_valid = e->valid;
    // Copied before anything changes: rollback restores it, and the terminal branch compares its
    // ranges with the new ones.
    const Geometry_Cache_Entry saved = *e;
    Geometry_Decl& d = snap.decl;
    Region_Request req = request_regions(app, *e, d, i);
    // Undoes the attempt. A widget that was valid keeps its earlier geometry and the call returns
    // true, so it is still drawn; one that was not valid releases its entry and is left out this
    // frame.
    auto rollback = [&](bool raise_retry) {
        *settled = false;
        give_back(app, *e, req, true, true, i);
        if (was_valid) {
            *e = saved;
            // Taken from the saved count, as the line above has just overwritten the entry. Only
            // an entry that was valid counts its failures.
            if (raise_retry) e->atlas_retry_count = uint8_t(saved.atlas_retry_count + 1);
        } else {
            geometry_cache_entry_release(store, e, &ctx);
        }
        base->dirty_flags |= GEOMETRY_BIT | TEXT_BIT;
        return was_valid;
    };
    if (req.fill_failed || req.stroke_failed) {
        // For an entry that stays valid, the first refusal moves the count from 0 to 1 and the
        // second from 1 to 2, each keeping the old picture. The next one finds 2 and goes on
        // below.
        if (e->atlas_retry_count < MAX_ATLAS_RETRIES) return rollback(true);
        // Third failure in a row: draw without the parts that do not fit.
        *settled = false;
        if (req.fill_failed) {
            // The counts must be zero before the ranges are allocated and the slot is made, so
            // that neither reserves room for a part without atlas regions.
            d.fill_verts = d.fill_indices = d.fill_curve_texels = d.fill_band_texels = 0;
            d.has_fill = false;
        }
        if (req.stroke_failed) {
            d.stroke_verts = d.stroke_indices = d.stroke_texels = 0;
            d.has_stroke = false;
        }
        // Only the refused parts are given back; a fill that fitted keeps its regions when just
        // the stroke failed.
        give_back(app, *e, req, req.fill_failed, req.stroke_failed, i);
    }
    // Done before the regions are committed, because a commit may remove the previous ones and
    // leave nothing to roll back to. A refusal by the buffers does not raise the atlas retry
    // count.
    if (!geometry_cache_entry_realloc(store, e, d)) return rollback(false);
    e->atlas_retry_count = 0;
    Widget_Texture_Usage* cumulative = usage_record(store->widget_texture_usage_cumulative,
                                                    store->overlay_texture_usage_cumulative, i);
    // From here on there is no rollback: the entry owns the new regions.
    commit_regions(app, e, req, regions_changed, i, cumulative);
    geometry_cache_prepare_simple_instances(e, d);
    Geometry_Slot slot = geometry_cache_make_write_slot(store, e, &d);
    VXUI_Terminal* terminal = terminal_of(state, handle);
    if (terminal) {
        // Rows copied in earlier frames stay only where the ranges stayed.
        if (!was_valid || !same_ranges(saved, *e)) terminal->row_geom_full_copy = true;
    } else {
        // Wiped before the write so that whatever the writer leaves unfilled does not show what
        // these ranges held before.
        geometry_slot_clear(&slot, d);
    }
    draw_emitter_begin_widget(emitter);
    widget_protocol_write(&state->widgets.pool, handle->kind, handle->concrete_object_index, &snap, &slot, &ctx);
    if (terminal) terminal_mark_uploads(store, *e, d, terminal);
    else geometry_store_mark_entry_dirty(store, e, d);
    // The entry is brought up to date only after the write. These bounds are what the walk
    // compares next time to tell whether the widget changed size.
    e->decl = d;
    e->bounds = r;
    e->valid = true;
    base->dirty_flags &= uint8_t(~(GEOMETRY_BIT | TEXT_BIT));
    return true;
}

}  // namespace

// One procedure serves the whole program; setting another replaces it.
void geometry_collect_set_grid_row_height_proc(Grid_Row_Height_Proc proc) { g_grid_row_heights = proc; }

void geometry_texture_usage_add(Widget_Texture_Usage* u, const Atlas_Item* curve, const Atlas_Item* band,
                                const Atlas_Item* stroke) {
    if (curve && band) {
        // Widened to 64 bits before multiplying so that large regions cannot overflow. A 64 by 2
        // curve region gives 128 texels, counted as 1024 bytes at 8 bytes each.
        const uint64_t c = uint64_t(curve->width) * uint64_t(curve->height);
        const uint64_t b = uint64_t(band->width) * uint64_t(band->height);
        u->fill_curve_texels += c;
        u->fill_curve_bytes += c * 8;
        u->fill_band_texels += b;
        u->fill_band_bytes += b * 4;
    }
    if (stroke) {
        const uint64_t s = uint64_t(stroke->width) * uint64_t(stroke->height);
        u->stroke_texels += s;
        u->stroke_bytes += s * 16;
    }
}

// The owner is stored only as the trace index; the pool and the atlases are the application's and
// the same for every widget.
Widget_Geometry_Context geometry_context_for(VX_App* app, int64_t owner) {
    Widget_Geometry_Context c;
    c.state = app;
    c.pool = &app->geometry_pool;
    c.curve_atlas = app->fill_curve_atlas;
    c.band_atlas = app->fill_band_atlas;
    c.trace_widget_index = owner;
    return c;
}

void geometry_cache_entry_release(Geometry_Store* store, Geometry_Cache_Entry* entry,
                                  const Widget_Geometry_Context* context) {
    // Without a context the atlases are unknown, so the entry is given back with a null atlas set.
    if (!context) {
        geometry_cache_entry_give_back(store, entry, nullptr);
        return;
    }
    const Geometry_Entry_Atlases atlases{context->curve_atlas, context->band_atlas,
                                         context->state ? context->state->stroke_curve_atlas : nullptr};
    geometry_cache_entry_give_back(store, entry, &atlases);
}

// Runs one frame's collection in a fixed order: reset, entry sizing and atlas sweep, then the
// widgets, by repeat or by walk, and last the overlay. Widgets and overlay both have to register
// between the begin and end of the declaration.
void geometry_store_collect_and_update_cached(Geometry_Store* store, Tile_Registry* tiles, VXUI_State* state,
                                              const VXUI_Theme* theme, Overlay_State* overlay, VX_App* app,
                                              VXUI_WidgetBase* const* bases) {
    Draw_Emitter emitter;
    draw_emitter_init(&emitter);
    emitter.ui_state = state;
    // The installed table lives in a local variable, so the previous emitter has to be put back
    // before this function returns.
    const VXUI_Shape_Emitter* previous = vxui_shape_emitter_set(&emitter.table);

    geometry_store_reset_frame_keeping_producers(store);
    store->debug_draws.count = 0;
    store->debug_draws.overflow = false;
    const int64_t w = state->widgets.handles.size();
    const bool repeat = bases && collect_repeat_check(store, tiles, state, bases, any_terminal_pending(state));
    // A repeat takes over the last walk's producers, so their per-widget counters still hold. The
    // overlay is built again either way and starts from zero.
    if (repeat) store->overlay_texture_usage = {};
    else prepare_texture_usage(store, w);
    prepare_cache_entries(store, w, app);
    // The sweep comes after the surplus entries were released and is given the current widget
    // count. Without widgets it is skipped.
    if (w > 0) {
        atlas_sweep_orphans(app->fill_curve_atlas, w);
        atlas_sweep_orphans(app->fill_band_atlas, w);
        atlas_sweep_orphans(app->stroke_curve_atlas, w);
    }
    geometry_store_begin_declaration(store);

    // The walk reads the visible list, so a stale one is refreshed first.
    if (tiles->visible_dirty) tile_registry_update_visible(tiles);
    if (repeat) collect_repeat_take(store);
    else collect_widgets(store, tiles, state, theme, app, &emitter, bases);

    if (overlay) {
        overlay_build_fill_producer(store, overlay, app);
        overlay_collect_and_update_text_caches(store, overlay, app);
    }
    geometry_store_end_declaration(store);
    collect_repeat_remember_end(store);
    vxui_shape_emitter_set(previous);
}

namespace {

// The widget walk: every visible widget's producer, rebuilt where needed.
void collect_widgets(Geometry_Store* store, Tile_Registry* tiles, VXUI_State* state, const VXUI_Theme* theme,
                     VX_App* app, Draw_Emitter* emitter, VXUI_WidgetBase* const* bases) {
    const int64_t w = state->widgets.handles.size();
    // The walk can be repeated as a whole when it read this frame's records
    // for the check, the records stayed where they were and every widget's
    // geometry is what its record asks for: the next walk over the same
    // records, all clean then, takes every producer this one registered.
    bool repeatable = bases != nullptr;
    std::vector<uint8_t>& hidden_known = store->hidden_known_scratch;
    hidden_known.assign(size_t(std::max<int64_t>(w, 0)), 0);
    std::vector<int64_t>& walk = store->hidden_walk_scratch;
    std::vector<Widget_Handle>& visible = store->visible_scratch;
    tile_registry_get_visible_widgets_into(tiles, visible);
    const size_t visible_count = visible.size();
    const VXUI_Pool_Fingerprint resolved = bases ? vxui_pool_fingerprint(state) : VXUI_Pool_Fingerprint{};
    // Per kind, whether it has geometry to declare.
    bool declares[VXUI_WIDGET_KIND_COUNT];
    // Looked up once per kind here rather than once per visible widget in the loop.
    for (size_t k = 0; k < std::size(declares); ++k) {
        const Widget_Protocol_Entry* protocol = widget_protocol_entry(VXUI_WidgetKind(k));
        declares[k] = protocol != nullptr && protocol->registered && protocol->declare != nullptr;
    }
    auto record = [&](int64_t i) {
        return bases ? bases[i] : vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(i));
    };
    for (size_t k = 0; k < visible_count; ++k) {
        const Widget_Handle h = visible[k];
        // This value marks an empty place in the list and is tested before an index is taken from
        // it.
        if (h == 0xFFFFFFFFu) continue;
        const int64_t i = vxui_widget_handle_index(h);
        if (i >= w) continue;
        // Every widget's record, cache entry and kept producer are separate
        // trips to memory: ask for those of a widget a few places ahead.
        if (k + COLLECT_PREFETCH_AHEAD < visible_count) {
            const int64_t ahead = vxui_widget_handle_index(visible[k + COLLECT_PREFETCH_AHEAD]);
            if (ahead < w && visible[k + COLLECT_PREFETCH_AHEAD] != 0xFFFFFFFFu) {
                if (const VXUI_WidgetBase* b = record(ahead)) {
                    __builtin_prefetch(&b->flags);
                    __builtin_prefetch(&b->box_model.hidden);
                }
                // The entry's head and declaration (its first 256 bytes) and
                // its atlas regions.
                const auto* e = reinterpret_cast<const char*>(&store->cache_entries[size_t(ahead)]);
                // Five steps of 64 bytes, at 0, 64, 128, 192 and 256. The fifth covers the tail of
                // the 256 bytes when the entry does not start on a 64-byte boundary.
                for (size_t at = 0; at < 256 + 64; at += 64) __builtin_prefetch(e + at);
                __builtin_prefetch(&store->cache_entries[size_t(ahead)].curve_region);
            }
        }
        VXUI_Handle* handle = &state->widgets.handles[i];
        VXUI_WidgetBase* base = record(i);
        if (base == nullptr || hidden_on_path(state, i, base, hidden_known, walk, bases)) continue;
        const size_t kind = size_t(handle->kind);
        // A kind out of range meets the kind table's bounds check.
        if (kind >= std::size(declares)) (void)widget_protocol_entry(handle->kind);
        if (kind >= std::size(declares) || !declares[kind]) continue;
        Geometry_Cache_Entry* e = &store->cache_entries[size_t(i)];
        const VXUI_Rect r = base->box_model.computed_rect;
        bool bypass = false;
        if (handle->kind == VXUI_WidgetKind::Grid && g_grid_row_heights) {
            const Grid_Row_Height_Check heights = g_grid_row_heights(state, base);
            // Measured row heights can change without a dirty bit on the record, so a frame with
            // such a grid is walked again next time.
            if (heights.measurable) repeatable = false;
            if (heights.changed) {
                base->dirty_flags |= GEOMETRY_BIT;
                bypass = true;
                std::printf("[grid_height_trace] widget=%d dynamic row heights changed -> force update\n", int(i));
            }
        }
        // Only width and height count. A 200 by 40 widget moved from y 10 to y 60 keeps its
        // geometry and is just registered with the new rectangle below.
        const bool same_size = !bypass && e->valid && e->bounds.w == r.w && e->bounds.h == r.h;
        const bool geometry_dirty =
            (base->dirty_flags & GEOMETRY_BIT) || terminal_has_pending_work(terminal_of(state, handle));
        const bool text_dirty = base->dirty_flags & TEXT_BIT;
        if (!same_size || geometry_dirty || text_dirty) {
            // False when only the text is dirty: the reused curve, band and stroke regions are
            // then not marked for upload.
            const bool regions_changed = !same_size || geometry_dirty;
            bool settled = true;
            const bool drawn =
                rebuild_widget(store, state, theme, app, emitter, i, handle, base, regions_changed, &settled);
            if (!settled) repeatable = false;
            // A kind's writer may add records and so move them.
            if (bases && !vxui_same_pool_fingerprint(resolved, vxui_pool_fingerprint(state))) {
                // `record` captures this pointer by reference, so from the next widget on it looks
                // records up in the tree instead of reading addresses that may have moved.
                bases = nullptr;
                repeatable = false;
            }
            if (!drawn) continue;
        }
        if (!e->valid) continue;
        // Registered with this frame's rectangle, for fresh and kept entries alike.
        geometry_store_add_cached_producer(store, i, e, r, producer_type_of(handle->kind));
        // Adds the regions in use this frame, new or not, unlike the cumulative record, which
        // grows only when regions are taken.
        geometry_texture_usage_add(usage_record(store->widget_texture_usage, store->overlay_texture_usage, i),
                         e->curve_region && e->band_region ? e->curve_region : nullptr,
                         e->curve_region && e->band_region ? e->band_region : nullptr, e->stroke_region);
    }
    // Called even when the walk is not repeatable, so that the next frame's check learns of it.
    collect_repeat_remember_walk(store, tiles, repeatable);
}

}  // namespace
