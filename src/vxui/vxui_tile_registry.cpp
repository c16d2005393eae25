// The tile registry: registering, removing, the per-frame rebuild and the
// visible-tile queries.
#include "vxui_fatal.h"
#include "vxui_state.h"
#include "vxui_tile_registry.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Process-wide, so that a registry set up again never repeats a revision a
// rebuild was recorded at.
uint64_t next_registry_revision() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Widget_Handle vxui_widget_handle_make(VXUI_UIIndex index, VXUI_WidgetKind kind) {
    if (index < 0 || static_cast<uint32_t>(index) > VXUI_TILE_INDEX_MASK) vxui_assert_fail("Index exceeds 24 bits");
    return static_cast<uint32_t>(index) | static_cast<uint32_t>(kind) << 24;
}

void tile_registry_init(Tile_Registry* reg, float tile_size) {
    reg->tiles.clear();
    reg->tile_size = tile_size;
    reg->visible_tiles.clear();
    reg->viewport = {};
    reg->visible_dirty = true;
    reg->revision = next_registry_revision();
    reg->contents_revision = next_registry_revision();
    reg->rebuilt.valid = false;
}

void tile_registry_destroy(Tile_Registry* reg) { *reg = Tile_Registry{}; }

namespace {

// Clamped so that a stray huge coordinate cannot make the conversion
// undefined. Inside the 32-bit range the floor is taken by truncation, which
// is what every rectangle of a frame needs and avoids a library call per
// corner.
inline int32_t cell_of_quotient(double q) {
    if (q >= -2147483648.0 && q < 2147483647.0) {
        const auto t = static_cast<int32_t>(q);
        return static_cast<double>(t) > q ? t - 1 : t;
    }
    const double c = std::floor(q);
    if (!(c == c)) return 0;
    return static_cast<int32_t>(std::clamp(c, -2147483648.0, 2147483647.0));
}

inline int32_t tile_cell(float v, float tile_size) { return cell_of_quotient(static_cast<double>(v) / tile_size); }

inline Tile_Coord tile_coord(float x, float y, float tile_size) {
    return {tile_cell(x, tile_size), tile_cell(y, tile_size)};
}

}  // namespace

Tile_Coord tile_coord_of_point(float x, float y, float tile_size) { return tile_coord(x, y, tile_size); }

bool tile_registry_has_tiles(const Tile_Registry* reg) { return !reg->tiles.empty(); }

namespace {

// The tile last looked up, for runs of registrations that land in the same
// tile (siblings in a row); lives only as long as one rebuild.
struct Tile_Lookup {
    Tile_Coord coord{};
    Tile* tile = nullptr;
    // 1 / tile size when that is exact (a power of two: the usual sizes),
    // else 0. Multiplying by it gives the very quotient the division gives,
    // without a division's wait for every corner of every widget.
    double inverse = 0;
};

double exact_inverse(float tile_size) {
    int exponent = 0;
    if (!(tile_size > 0) || std::frexp(static_cast<double>(tile_size), &exponent) != 0.5) return 0;
    return std::ldexp(1.0, 1 - exponent);
}

Tile_Coord rect_corner(const Tile_Lookup& last, float x, float y, float tile_size) {
    if (last.inverse == 0) return tile_coord(x, y, tile_size);
    return {cell_of_quotient(static_cast<double>(x) * last.inverse),
            cell_of_quotient(static_cast<double>(y) * last.inverse)};
}

Tile& tile_at(Tile_Registry* reg, Tile_Lookup& last, Tile_Coord c) {
    if (last.tile && last.coord.x == c.x && last.coord.y == c.y) return *last.tile;
    // Elements of the map stay where they are when it grows.
    Tile& t = reg->tiles[c];
    last.coord = c, last.tile = &t;
    return t;
}

void register_rect(Tile_Registry* reg, Tile_Lookup& last, Widget_Handle handle, Z_Order z, float x, float y, float w,
                   float h) {
    if (!(w > 0) || !(h > 0)) return;
    Tile_Coord a = rect_corner(last, x, y, reg->tile_size);
    Tile_Coord b = rect_corner(last, x + w - 1, y + h - 1, reg->tile_size);
    for (int64_t r = a.y; r <= b.y; ++r) {
        for (int64_t c = a.x; c <= b.x; ++c) {
            Tile& t = tile_at(reg, last, Tile_Coord{static_cast<int32_t>(c), static_cast<int32_t>(r)});
            if (t.handles.empty()) {
                t.handles.reserve(256);
                t.rects.reserve(256);
                t.z_orders.reserve(256);
            }
            if (t.count < t.handles.size()) {
                t.handles[t.count] = handle;
                t.rects[t.count] = {x, y, w, h};
                t.z_orders[t.count] = z;
            } else {
                t.handles.push_back(handle);
                t.rects.push_back({x, y, w, h});
                t.z_orders.push_back(z);
            }
            ++t.count;
        }
    }
    reg->visible_dirty = true;
}

}  // namespace

void tile_registry_register(Tile_Registry* reg, Widget_Handle handle, Z_Order z, float x, float y, float w, float h) {
    Tile_Lookup none;
    register_rect(reg, none, handle, z, x, y, w, h);
    reg->revision = next_registry_revision();
    reg->contents_revision = next_registry_revision();
}

void tile_registry_remove(Tile_Registry* reg, Widget_Handle handle, VXUI_Rect rect) {
    reg->revision = next_registry_revision();
    reg->contents_revision = next_registry_revision();
    Tile_Coord a = tile_coord_of_point(rect.x, rect.y, reg->tile_size);
    Tile_Coord b = tile_coord_of_point(rect.x + rect.w - 1, rect.y + rect.h - 1, reg->tile_size);
    for (int64_t r = a.y; r <= b.y; ++r) {
        for (int64_t c = a.x; c <= b.x; ++c) {
            auto it = reg->tiles.find(Tile_Coord{static_cast<int32_t>(c), static_cast<int32_t>(r)});
            if (it == reg->tiles.end() || it->second.count == 0) continue;
            Tile& t = it->second;
            for (uint32_t i = t.count; i-- > 0;) {
                if (t.handles[i] != handle) continue;
                uint32_t last = t.count - 1;
                t.handles[i] = t.handles[last];
                t.rects[i] = t.rects[last];
                t.z_orders[i] = t.z_orders[last];
                t.count = last;
            }
        }
    }
    reg->visible_dirty = true;
}

void tile_registry_update_visible(Tile_Registry* reg) {
    if (!reg->visible_dirty) return;
    reg->visible_tiles.clear();
    const VXUI_Rect& v = reg->viewport;
    if (v.w > 0 && v.h > 0) {
        Tile_Coord a = tile_coord_of_point(v.x, v.y, reg->tile_size);
        Tile_Coord b = tile_coord_of_point(v.x + v.w - 1, v.y + v.h - 1, reg->tile_size);
        for (int64_t r = a.y; r <= b.y; ++r) {
            for (int64_t c = a.x; c <= b.x; ++c) {
                Tile_Coord tc{static_cast<int32_t>(c), static_cast<int32_t>(r)};
                auto it = reg->tiles.find(tc);
                if (it != reg->tiles.end() && it->second.count > 0) reg->visible_tiles.push_back(tc);
            }
        }
    }
    reg->visible_dirty = false;
}

std::vector<Widget_Handle> tile_registry_get_visible_widgets(Tile_Registry* reg) {
    std::vector<Widget_Handle> out;
    tile_registry_get_visible_widgets_into(reg, out);
    return out;
}

void tile_registry_get_visible_widgets_into(Tile_Registry* reg, std::vector<Widget_Handle>& out) {
    out.clear();
    // A widget spanning several tiles is listed once: marks per widget
    // index, stamped with this query's number so nothing is cleared between
    // frames. One index under two handles falls back to a search of `out`.
    if (++reg->query_count == 0) {
        std::fill(reg->seen_query.begin(), reg->seen_query.end(), 0u);
        reg->query_count = 1;
    }
    const uint32_t query = reg->query_count;
    for (Tile_Coord tc : reg->visible_tiles) {
        auto it = reg->tiles.find(tc);
        if (it == reg->tiles.end()) continue;
        const Tile& t = it->second;
        for (uint32_t i = 0; i < t.count; ++i) {
            const Widget_Handle h = t.handles[i];
            const size_t index = h & VXUI_TILE_INDEX_MASK;
            if (h == 0xFFFFFFFFu || index >= (size_t(1) << 22)) {
                // Not a widget of a real tree: no marks grown for it.
                if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
                continue;
            }
            if (index >= reg->seen_query.size()) {
                reg->seen_query.resize(index + 1, 0u);
                reg->seen_handle.resize(index + 1, 0u);
            }
            if (reg->seen_query[index] == query) {
                if (reg->seen_handle[index] == h || std::find(out.begin(), out.end(), h) != out.end()) continue;
            } else {
                reg->seen_query[index] = query;
                reg->seen_handle[index] = h;
            }
            out.push_back(h);
        }
    }
}

namespace {

// Whether the layout placed `widget`: it has a slot, and that slot is still
// its own.
bool laid_out(const VXUI_Layout_Cache& cache, VXUI_UIIndex widget) {
    const VXUI_Layout_Mapping& m = cache.mapping;
    if (size_t(widget) >= m.widget_to_slot.size()) return false;
    const uint16_t slot = m.widget_to_slot[size_t(widget)];
    if (slot == VXUI_SLOT_NONE || slot >= m.slot_to_widget.size()) return false;
    return m.slot_to_widget[slot] == widget;
}

constexpr int64_t RECORD_PREFETCH_AHEAD = 16;

// Whether a rebuild now would write what the last one wrote (see
// Tile_Rebuild_Inputs). The records are read again, as their layer and z
// order are written directly by whoever opens an overlay.
bool rebuild_would_repeat(const VXUI_State* state, int32_t width, int32_t height, VXUI_WidgetBase* const* bases) {
    const Tile_Registry& reg = state->tile_registry;
    const Tile_Rebuild_Inputs& last = reg.rebuilt;
    const VXUI_Tree& tree = state->widgets;
    const int64_t n = tree.handles.size();
    if (!last.valid || last.layout_revision != state->layout_cache.revision || last.registry_revision != reg.revision ||
        last.width != width || last.height != height || last.tile_size != reg.tile_size ||
        int64_t(last.kinds.size()) != n)
        return false;
    const VXUI_Rect& vp = reg.viewport;
    if (vp.x != 0 || vp.y != 0 || vp.w != float(width) || vp.h != float(height)) return false;
    for (int64_t i = 0; i < n; ++i) {
        if (i + RECORD_PREFETCH_AHEAD < n && bases[i + RECORD_PREFETCH_AHEAD])
            __builtin_prefetch(&bases[i + RECORD_PREFETCH_AHEAD]->z_order);
        const VXUI_WidgetBase* base = bases[i];
        if (base == nullptr || base->render_layer != VXUI_Render_Layer::Normal ||
            base->z_order != last.z_orders[size_t(i)] || tree.handles[i].kind != last.kinds[size_t(i)])
            return false;
    }
    return true;
}

void remember_rebuild(VXUI_State* state, int32_t width, int32_t height, VXUI_WidgetBase* const* bases) {
    Tile_Registry& reg = state->tile_registry;
    Tile_Rebuild_Inputs& last = reg.rebuilt;
    const VXUI_Tree& tree = state->widgets;
    const int64_t n = tree.handles.size();
    last.valid = false;
    // Without the layout's revision there is nothing to tell its slots by.
    if (bases == nullptr || state->layout_cache.revision == 0) return;
    last.kinds.resize(size_t(n));
    last.z_orders.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        const VXUI_WidgetBase* base = bases[i];
        if (base == nullptr || base->render_layer != VXUI_Render_Layer::Normal) return;
        last.kinds[size_t(i)] = tree.handles[i].kind;
        last.z_orders[size_t(i)] = base->z_order;
    }
    last.layout_revision = state->layout_cache.revision;
    last.registry_revision = reg.revision;
    last.width = width, last.height = height;
    last.tile_size = reg.tile_size;
    last.valid = true;
}

}  // namespace

void tile_registry_rebuild(VXUI_State* state, int32_t width, int32_t height, VXUI_WidgetBase* const* bases) {
    Tile_Registry& reg = state->tile_registry;
    VXUI_Tree& tree = state->widgets;
    VXUI_Layout_Cache& cache = state->layout_cache;

    if (bases && rebuild_would_repeat(state, width, height, bases)) {
        reg.visible_tiles.clear();
        reg.visible_dirty = true;
        return;
    }

    VXUI_Rect vp{0, 0, float(width), float(height)};
    if (vp.x != reg.viewport.x || vp.y != reg.viewport.y || vp.w != reg.viewport.w || vp.h != reg.viewport.h) {
        reg.viewport = vp;
    }
    reg.contents_revision = next_registry_revision();
    for (auto& [coord, tile] : reg.tiles) tile.count = 0;
    reg.visible_tiles.clear();
    reg.visible_dirty = true;
    Tile_Lookup last;
    last.inverse = exact_inverse(reg.tile_size);
    auto record = [&](VXUI_UIIndex i) { return bases ? bases[i] : vxui_tree_get_widget_base(state, i); };

    const size_t slot_count = cache.slots.size();
    for (size_t s = 0; s < slot_count; ++s) {
        // Each slot's record is a separate trip to memory: ask for the one a
        // few slots ahead while this one is handled.
        if (bases && s + 16 < slot_count) {
            const VXUI_UIIndex ahead = cache.mapping.slot_to_widget[s + 16];
            if (ahead >= 0 && ahead < tree.handles.size() && bases[ahead]) __builtin_prefetch(&bases[ahead]->render_layer);
        }
        const VXUI_Layout_Slot& sl = cache.slots[s];
        VXUI_Render_Layer parent_layer = sl.parent == VXUI_SLOT_NONE
                                             ? VXUI_Render_Layer::Normal
                                             : cache.mapping.slot_effective_layer[sl.parent];
        VXUI_UIIndex w = cache.mapping.slot_to_widget[s];
        if (w < 0 || w >= tree.handles.size()) {
            cache.mapping.slot_effective_layer[s] = parent_layer;
            continue;
        }
        VXUI_WidgetBase* base = record(w);
        VXUI_Render_Layer layer = parent_layer;
        if (base && base->render_layer > layer) layer = base->render_layer;
        cache.mapping.slot_effective_layer[s] = layer;
        VXUI_Rect r{float(sl.x), float(sl.y), float(sl.w), float(sl.h)};
        if (layer != VXUI_Render_Layer::Normal && base && base->box_model.computed_rect.w > 0 &&
            base->box_model.computed_rect.h > 0) {
            r = base->box_model.computed_rect;
        }
        if (r.w > 0 && r.h > 0) {
            Z_Order z = vxui_z_order_make(layer, sl.depth);
            if (base) base->z_order = z;
            register_rect(&reg, last, vxui_widget_handle_make(w, tree.handles[w].kind), z, r.x, r.y, r.w, r.h);
        }
    }

    // Overlay widgets the layout does not place (no slot, or a slot that
    // now belongs to another widget): registered with their own rectangle
    // and a depth counted along the parent chain.
    const int64_t n = tree.handles.size();
    for (int64_t i = 0; i < n; ++i) {
        auto index = static_cast<VXUI_UIIndex>(i);
        // The mapping answers for nearly every widget without its record.
        if (laid_out(cache, index)) continue;
        VXUI_WidgetBase* base = record(index);
        if (base == nullptr) continue;
        if (base->flags & vxui_bit(Widget_Flag::Hidden)) continue;
        if (base->render_layer == VXUI_Render_Layer::Normal) continue;
        const VXUI_Rect& r = base->box_model.computed_rect;
        if (!(r.w > 0 && r.h > 0)) continue;
        VXUI_Render_Layer top = base->render_layer;
        uint32_t links = 0;
        for (VXUI_HandleId current = index;;) {
            const VXUI_HandleId p = tree.handles[current].parent_index;
            if (p < 0 || p == current) break;
            ++links;
            if (p >= n || links > static_cast<uint32_t>(n)) break;  // past the tree, or a cycle
            const VXUI_WidgetBase* pb = record(p);
            if (pb && pb->render_layer > top) top = pb->render_layer;
            current = p;
        }
        const Z_Order z = vxui_z_order_make(top, links);
        base->z_order = z;
        register_rect(&reg, last, vxui_widget_handle_make(index, tree.handles[i].kind), z, r.x, r.y, r.w, r.h);
    }
    remember_rebuild(state, width, height, bases);
}
