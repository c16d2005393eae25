// Point queries: the tile test, the recursive fallback and the modal-limited
// hit test the input routers use.
#include "vxui_state.h"
#include "vxui_tile_registry.h"
#include "vxui_widget_overlays.h"

namespace {

// Half-open on the right and bottom: a rectangle with x 10 and w 20 holds 10 but not 30, so two
// widgets that share an edge never both claim it, and one of zero width or height holds no point.
bool contains(const VXUI_Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

bool hidden_on_path(VXUI_Tree* tree, VXUI_UIIndex i) {
    int64_t n = tree->handles.size();
    // A hidden ancestor hides the whole subtree, so the walk goes on to the root. The step bound
    // ends it even if the parent links form a loop.
    for (int64_t steps = 0; i >= 0 && i < n && steps <= n; ++steps) {
        const VXUI_Handle& h = tree->handles[i];
        const VXUI_WidgetBase* b = vxui_dispatch_pool_get(&tree->pool, h.kind, h.concrete_object_index);
        if (b->flags & vxui_bit(Widget_Flag::Hidden)) return true;
        if (h.parent_index == i) break;
        i = h.parent_index;
    }
    return false;
}

}  // namespace

VXUI_UIIndex tile_registry_hit_test(Tile_Registry* reg, VXUI_Tree* tree, float x, float y) {
    auto it = reg->tiles.find(tile_coord_of_point(x, y, reg->tile_size));
    if (it == reg->tiles.end() || it->second.count == 0) return -1;
    const Tile& t = it->second;
    VXUI_UIIndex best = -1;
    Z_Order best_z = 0;
    for (uint32_t e = 0; e < t.count; ++e) {
        if (!contains(t.rects[e], x, y)) continue;
        VXUI_UIIndex i = vxui_widget_handle_index(t.handles[e]);
        // A tile may still list a handle whose index lies past the end of the tree's array; such
        // an entry is skipped before the array is read.
        if (i >= tree->handles.size()) continue;
        if (hidden_on_path(tree, i)) continue;
        // Only a strictly higher z replaces the best so far, so on a tie the earlier entry in the
        // tile stays. The `best < 0` test lets the first hit in whatever its z.
        if (best < 0 || t.z_orders[e] > best_z) {
            best = i;
            best_z = t.z_orders[e];
        }
    }
    return best;
}

VXUI_UIIndex vxui_hit_test_subtree(VXUI_State* state, VXUI_UIIndex widget, float x, float y) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, widget);
    if (!base || (base->flags & vxui_bit(Widget_Flag::Hidden))) return -1;
    // Children are tried only when the point is within the parent, so this fallback does not find
    // a child's part that sticks out of its parent.
    if (!contains(base->box_model.computed_rect, x, y)) return -1;
    VXUI_UIIndex found = -1;
    // Children by position: a handle array reference must not be held across
    // the recursion's lookups.
    for (size_t c = 0; c < state->widgets.handles[widget].child_indices.size(); ++c) {
        VXUI_UIIndex r = vxui_hit_test_subtree(state, state->widgets.handles[widget].child_indices[c], x, y);
        // The last child that is hit wins over its earlier siblings; the widget itself answers
        // only when none is.
        if (r >= 0) found = r;
    }
    return found >= 0 ? found : widget;
}

VXUI_UIIndex vxui_hit_test(VXUI_State* state, float x, float y) {
    if (!state || state->widgets.handles.size() == 0) return -1;
    VXUI_Tree* tree = &state->widgets;
    VXUI_UIIndex m = vxui_widget_overlay_top_modal(state);
    if (m >= 0) {
        VXUI_WidgetBase* mb = vxui_tree_get_widget_base(state, m);
        if (!contains(mb->box_model.computed_rect, x, y)) return -1;
        if (!tile_registry_has_tiles(&state->tile_registry)) return vxui_hit_test_subtree(state, m, x, y);
        VXUI_UIIndex r = tile_registry_hit_test(&state->tile_registry, tree, x, y);
        if (r >= 0 && vxui_widget_is_inside(state, r, m)) return r;
        // Inside the modal's rectangle, a hit on a widget that is not part of the modal becomes a
        // hit on the modal, so nothing beneath it receives the pointer.
        return m;
    }
    if (tile_registry_has_tiles(&state->tile_registry)) return tile_registry_hit_test(&state->tile_registry, tree, x, y);
    VXUI_UIIndex found = -1;
    for (int64_t i = 0; i < tree->handles.size(); ++i) {
        if (tree->handles[i].parent_index >= 0) continue;
        VXUI_UIIndex r = vxui_hit_test_subtree(state, static_cast<VXUI_UIIndex>(i), x, y);
        if (r >= 0) found = r;
    }
    return found;
}
