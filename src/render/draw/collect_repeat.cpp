// The collection's repeat check: see the header.
#include "collect_repeat.h"

#include "geometry_store.h"
#include "vxui_state.h"
#include "vxui_tile_registry.h"

namespace {

// Dirty_Flag values are bit positions, so each is shifted into a mask here. Other dirty bits do
// not prevent a repeat.
constexpr uint8_t REBUILD_BITS =
    uint8_t(1u << static_cast<int>(Dirty_Flag::Geometry) | 1u << static_cast<int>(Dirty_Flag::Text));
// Only a hint to the processor: at handle 0 the record of handle 16 is requested. Changing it
// alters speed, not the result.
constexpr int64_t PREFETCH_AHEAD = 16;

// Every field that walk_inputs fills in has to be compared here, or a change in it would go unseen
// and an outdated walk would be repeated. Colours count as equal when their packed values are.
bool same_input(const Collect_Widget_Input& a, const Collect_Widget_Input& b) {
    return a.present == b.present && a.kind == b.kind && a.parent == b.parent && a.flags == b.flags &&
           a.box_hidden == b.box_hidden && vxui_same_rect(a.rect, b.rect) &&
           vxui_color_pack(a.bg_color) == vxui_color_pack(b.bg_color) &&
           vxui_color_pack(a.fg_color) == vxui_color_pack(b.fg_color);
}

// Has to cover the same fields as add_totals: a total saved here but not added there would be
// missing from every repeated frame.
Collect_Totals totals_of(const Geometry_Store& s) {
    Collect_Totals t;
    t.fill_v = s.total_fill_v, t.fill_i = s.total_fill_i;
    t.stroke_v = s.total_stroke_v, t.stroke_i = s.total_stroke_i;
    for (int f = 0; f < GEOMETRY_MAX_FONTS; ++f) t.text_v[f] = s.total_text_v[f], t.text_i[f] = s.total_text_i[f];
    t.curve_texels = s.total_curve_texels, t.band_texels = s.total_band_texels;
    t.stroke_texels = s.total_stroke_texels;
    t.simple_rect = s.total_simple_rect, t.simple_line = s.total_simple_line;
    return t;
}

void add_totals(Geometry_Store& s, const Collect_Totals& t) {
    s.total_fill_v += t.fill_v, s.total_fill_i += t.fill_i;
    s.total_stroke_v += t.stroke_v, s.total_stroke_i += t.stroke_i;
    for (int f = 0; f < GEOMETRY_MAX_FONTS; ++f) s.total_text_v[f] += t.text_v[f], s.total_text_i[f] += t.text_i[f];
    s.total_curve_texels += t.curve_texels, s.total_band_texels += t.band_texels;
    s.total_stroke_texels += t.stroke_texels;
    s.total_simple_rect += t.simple_rect, s.total_simple_line += t.simple_line;
}

// Compares every handle's inputs with the stored ones and stores them;
// true when all were the same and no record asks for a rebuild.
bool walk_inputs(Collect_Repeat& r, const VXUI_State* state, VXUI_WidgetBase* const* bases) {
    const int64_t n = state->widgets.handles.size();
    // A changed handle count resets the stored inputs and settles the answer as false, but the
    // loop still runs to store this frame's inputs.
    bool same = int64_t(r.inputs.size()) == n;
    if (!same) r.inputs.assign(size_t(n), Collect_Widget_Input{});
    const VXUI_Handle* handles = state->widgets.handles.data();
    Collect_Widget_Input* inputs = r.inputs.data();
    uint8_t dirty = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (i + PREFETCH_AHEAD < n && bases[i + PREFETCH_AHEAD]) __builtin_prefetch(bases[i + PREFETCH_AHEAD]);
        const VXUI_WidgetBase* base = bases[i];
        Collect_Widget_Input now;
        now.kind = handles[i].kind;
        now.parent = handles[i].parent_index;
        if (base) {
            // Without a record the other fields keep their defaults; this flag tells a missing
            // record from one whose values happen to equal them.
            now.present = true;
            now.flags = base->flags;
            now.box_hidden = base->box_model.hidden;
            now.rect = base->box_model.computed_rect;
            now.bg_color = base->bg_color;
            now.fg_color = base->fg_color;
            dirty |= base->dirty_flags;
        }
        if (!same_input(inputs[i], now)) {
            same = false;
            inputs[i] = now;
        }
    }
    // Dirty bits are not part of the stored inputs: a record left dirty for two frames compares as
    // the same, yet must still force a walk.
    return same && (dirty & REBUILD_BITS) == 0;
}

}  // namespace

bool collect_repeat_check(Geometry_Store* store, const Tile_Registry* tiles, const VXUI_State* state,
                          VXUI_WidgetBase* const* bases, bool pending_work) {
    Collect_Repeat& r = store->collect_repeat;
    // The records are read whatever the rest says, so that the next frame
    // compares with this one's.
    const bool records_same = walk_inputs(r, state, bases);
    // The stale count must equal the number of producers left by the last collection, and the
    // walk's share may not exceed it, which keeps the subtraction in collect_repeat_take from
    // going below zero.
    return records_same && r.valid && !pending_work && tiles->contents_revision == r.tiles_revision &&
           vxui_same_rect(tiles->viewport, r.viewport) && tiles->tile_size == r.tile_size &&
           store->last_entry_revision == r.entry_revision && store->stale_producers == r.producers &&
           r.widget_producers <= r.producers && !store->offsets_computed;
}

void collect_repeat_take(Geometry_Store* store) {
    Collect_Repeat& r = store->collect_repeat;
    // The walk's producers count as taken again. With 50 stale producers of which the walk had
    // registered 40, 10 stay stale.
    store->stale_producers -= r.widget_producers;
    add_totals(*store, r.totals);
    ++r.repeated_walks;
}

void collect_repeat_remember_walk(Geometry_Store* store, const Tile_Registry* tiles, bool repeatable) {
    Collect_Repeat& r = store->collect_repeat;
    // A walk that cannot be repeated leaves the older values below in place; the cleared flag
    // alone keeps the check from using them.
    r.valid = repeatable;
    if (!repeatable) return;
    r.tiles_revision = tiles->contents_revision;
    r.viewport = tiles->viewport;
    r.tile_size = tiles->tile_size;
    // Producers still stale here were not taken by the walk, so they are left out of its share.
    r.widget_producers = store->producers.size() - store->stale_producers;
    r.totals = totals_of(*store);
}

// Runs after collect_repeat_remember_walk, since this count also includes producers registered
// between the two calls. The next check compares it with the stale count.
void collect_repeat_remember_end(Geometry_Store* store) {
    Collect_Repeat& r = store->collect_repeat;
    r.entry_revision = store->last_entry_revision;
    r.producers = store->producers.size();
}
