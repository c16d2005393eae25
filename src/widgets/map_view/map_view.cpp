// MapView: cache rebuild, drawing, pointer input and the kind-table row.
#include "map_view.h"
#include "log.h"
#include "text_geometry.h"
#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_state.h"

#include "vxui_kind_row.h"
#include <algorithm>
#include <cmath>

using mapping::Geometry_Column;
using mapping::Geometry_Type;
using mapping::Layer;
using mapping::Map_Vertex_Run;

namespace {

// Projects map tiles into a cache of screen lines and point squares, draws from that cache, and
// pans and zooms the view from pointer input. Attaching tiles marks the data dirty, while input
// and property changes mark the viewport dirty; neither rebuilds anything at once. The next
// geometry pass rebuilds the cache if a flag is set or the size differs, then emits it. As declare
// and write share that emitter, the write pass normally reuses what declare has just built. Theme
// colours are stored in the text output's colour mode and encoded back when drawn.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linear_to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// Only the first three channels go through the curve; alpha keeps its plain 0..1 value in both
// modes.
void theme_color(VXUI_Color c, float out[4]) {
    const float v[4] = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
    const bool linear = text_linear_color_output();
    for (int i = 0; i < 4; ++i) out[i] = linear && i < 3 ? srgb_to_linear(v[i]) : v[i];
}

// The emitters take sRGB and convert themselves, so linear view colours go
// back through the curve.
VXUI_Color pack(const float c[4]) {
    const bool linear = text_linear_color_output();
    // Scaling, adding 0.5 and truncating rounds to the nearest byte, and the clamp keeps the cast
    // within the range of uint8_t.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
    auto channel = [&](float v) { return byte(linear ? linear_to_srgb(std::clamp(v, 0.0f, 1.0f)) : v); };
    return {channel(c[0]), channel(c[1]), channel(c[2]), byte(c[3])};
}

// Both pointers must refer to at least four floats.
void copy4(float* out, const float* in) { std::copy(in, in + 4, out); }

VXUI_State* as_state(void* userdata) { return static_cast<VXUI_State*>(userdata); }
const VXUI_MouseEvent* mouse_of(const VXUI_Event* e) { return reinterpret_cast<const VXUI_MouseEvent*>(e); }

// The view behind a listener's widget, when it is one of the state's MapView
// records.
VXUI_MapView* view_of(VXUI_WidgetBase* w, void* userdata) {
    VXUI_State* state = as_state(userdata);
    if (!state) return nullptr;
    VXUI_Array<VXUI_MapView>& views = state->widgets.pool.map_views;
    // Comparing addresses, not casting, means that a widget of another kind yields null. The cost
    // grows with the number of map views.
    for (VXUI_MapView& v : views)
        if (&v.parent == w) return &v;
    return nullptr;
}

// Gives null for a missing pool or an index outside the array, and the table procedures check for
// it before touching a record.
VXUI_MapView* record_or_null(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (!pool || index < 0 || index >= pool->map_views.size()) return nullptr;
    return &pool->map_views[index];
}

// The flag must accompany the redraw request, or the next pass would draw the old cache again.
void changed(VXUI_MapView* v, VXUI_State* state) {
    v->viewport_dirty = true;
    vxui_request_redraw(&v->parent, state);
}

}  // namespace

// Rebuilds both render lists for a widget of w by h pixels and returns how many features were
// skipped. Every vertex is projected, including those that fall outside the widget.
int64_t map_view_rebuild_cache(VXUI_MapView* v, const VXUI_Theme* theme, float w, float h) {
    // Colours are copied into each cached item below, so they have to be refreshed first. A null
    // theme keeps the colours the view already has.
    if (theme) {
        theme_color(theme->palette.bg, v->background_color);
        theme_color(theme->palette.fg_muted, v->stroke_color);
        theme_color(theme->palette.border, v->polygon_color);
        theme_color(theme->palette.accent, v->point_color);
    }
    v->render_lines.clear();
    v->render_rects.clear();
    // An extent of 0 stands for 4096 units per tile. Positions are held in double because tile
    // 500000 starts at 2,048,000,000, far beyond the 16,777,216 up to which a float holds every
    // integer.
    const double extent = v->extent == 0 ? 4096.0 : double(v->extent);
    int64_t skipped = 0;
    const char* first_error = nullptr;
    std::vector<Map_Vertex_Run> runs;
    for (const mapping::Tile* tile : v->tiles) {
        if (!tile) continue;
        // The tile's origin relative to the view centre: tile 3 with extent 4096 and centre 12000
        // gives 288.
        const double ox = double(tile->coord.x) * extent - v->center_x;
        const double oy = double(tile->coord.y) * extent - v->center_y;
        for (const Layer& layer : tile->layers) {
            const Geometry_Column& c = layer.geometry;
            if (c.types.empty()) continue;
            // Vertices are stored as flat x, y pairs, so vertex 5 occupies entries 10 and 11. With
            // offset 288, zoom 0.5 and width 800, a local x of 100 lands at (100 + 288) * 0.5 +
            // 400 = 594. Narrowing to float comes last, once the large offsets have cancelled out.
            auto at = [&](uint64_t vertex) {
                const double x = (double(c.vertices[vertex * 2]) + ox) * v->zoom + w / 2.0;
                const double y = (double(c.vertices[vertex * 2 + 1]) + oy) * v->zoom + h / 2.0;
                return VXUI_Point{float(x), float(y)};
            };
            for (uint64_t f = 0; f < c.types.size(); ++f) {
                // The buffer is shared by all features to avoid repeated allocation, so it must be
                // emptied before each one.
                runs.clear();
                const char* error = nullptr;
                // A feature whose runs cannot be read is counted and left out, and the rest of the
                // layer is still processed. Only the first error is kept for the log.
                if (!map_feature_runs(c, f, &runs, &error)) {
                    ++skipped;
                    if (!first_error) first_error = error;
                    continue;
                }
                const Geometry_Type type = c.types[f];
                if (type == Geometry_Type::Point || type == Geometry_Type::Multi_Point) {
                    for (const Map_Vertex_Run& r : runs) {
                        for (uint64_t k = r.start; k < r.end; ++k) {
                            const VXUI_Point p = at(k);
                            // Subtracting 2 centres the 4-pixel square on the point. The size is
                            // in pixels, so it does not change with zoom.
                            Map_Render_Rect rect{p.x - 2, p.y - 2, 4, 4, {}};
                            copy4(rect.color, v->point_color);
                            v->render_rects.push_back(rect);
                        }
                    }
                    continue;
                }
                // Polygons are drawn as outlines by the same code as lines; only the colour
                // differs.
                const bool polygon = type == Geometry_Type::Polygon || type == Geometry_Type::Multi_Polygon;
                const float* color = polygon ? v->polygon_color : v->stroke_color;
                for (const Map_Vertex_Run& r : runs) {
                    // The end index is exclusive, and a run of fewer than two vertices has no
                    // segment to draw.
                    if (r.end - r.start < 2) continue;
                    auto segment = [&](uint64_t a, uint64_t b) {
                        const VXUI_Point p = at(a), q = at(b);
                        Map_Render_Line line{p.x, p.y, q.x, q.y, {}, v->line_width};
                        copy4(line.color, color);
                        v->render_lines.push_back(line);
                    };
                    // A run from 10 to 13 gives segments 10-11 and 11-12. Testing k + 1 against
                    // the end avoids subtracting from an unsigned value.
                    for (uint64_t k = r.start; k + 1 < r.end; ++k) segment(k, k + 1);
                    // A closed run also needs the segment from its last vertex back to its first,
                    // 12-10 in that example.
                    if (r.closed) segment(r.end - 1, r.start);
                }
            }
        }
    }
    // Logged once per rebuild with the total, so one bad tile does not flood the log with a line
    // per feature.
    if (skipped > 0)
        VX_LOG_WARN("MapView: skipped %lld features with inconsistent offsets (first: %s)",
                    static_cast<long long>(skipped), first_error ? first_error : "?");
    v->viewport_dirty = v->data_dirty = false;
    // The width and height stored here are what the emitter compares to notice a resize.
    v->cache_bounds = {v->parent.box_model.computed_rect.x, v->parent.box_model.computed_rect.y, w, h};
    return skipped;
}

Geometry_Decl map_view_geometry_emit(VXUI_MapView* v, const VXUI_Theme* theme, float w, float h, Geometry_Slot* slot,
                                     Widget_Geometry_Context* ctx, uint32_t mode) {
    // A resize moves the centre of the projection, so it rebuilds too.
    if (v->viewport_dirty || v->data_dirty || v->cache_bounds.w != w || v->cache_bounds.h != h)
        map_view_rebuild_cache(v, theme, w, h);
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const VXUI_Color background = pack(v->background_color);
    if (visible(background)) kind_fill(d, background, 0, 0, w, h, 0);
    // Cached items are already in widget pixels and go out unchanged. Lines precede the point
    // squares, so points stay on top.
    for (const Map_Render_Line& l : v->render_lines) {
        const VXUI_Point pts[2] = {{l.x1, l.y1}, {l.x2, l.y2}};
        vxui_shape_polyline(d.decl, d.slot, d.ctx, d.mode, pack(l.color), pts, 2, l.width);
    }
    for (const Map_Render_Rect& r : v->render_rects) kind_fill(d, pack(r.color), r.x, r.y, r.w, r.h, 0);
    return decl;
}

bool map_view_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_MapView* v = view_of(widget, userdata);
    const VXUI_MouseEvent* m = mouse_of(event);
    // Other buttons are declined and leave any drag state as it was.
    if (!v || m->button != 1) return false;
    v->is_dragging = true;
    // The pointer is kept in event coordinates without removing the widget's origin, because only
    // differences from it are used later.
    v->drag_start_screen[0] = m->x;
    v->drag_start_screen[1] = m->y;
    v->drag_start_center[0] = v->center_x;
    v->drag_start_center[1] = v->center_y;
    return true;
}

bool map_view_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_MapView* v = view_of(widget, userdata);
    // Written as a negated comparison so that a NaN zoom is rejected along with zero and negative
    // values, before the divisions below.
    if (!v || !v->is_dragging || !(v->zoom > 0)) return false;
    const VXUI_MouseEvent* m = mouse_of(event);
    // The centre moves against the pointer so that the map follows it: dragging 50 pixels right at
    // zoom 2 lowers center_x by 25. Working from the values saved at the press keeps rounding from
    // building up.
    v->center_x = v->drag_start_center[0] - double(m->x - v->drag_start_screen[0]) / double(v->zoom);
    v->center_y = v->drag_start_center[1] - double(m->y - v->drag_start_screen[1]) / double(v->zoom);
    changed(v, as_state(userdata));
    return true;
}

// Reports the release as handled only when it ends a drag of this view.
bool map_view_on_mouse_up(VXUI_Event*, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_MapView* v = view_of(widget, userdata);
    if (!v || !v->is_dragging) return false;
    v->is_dragging = false;
    return true;
}

// The centre is not changed, so the map point in the middle of the widget stays put while the
// scale changes around it.
bool map_view_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_MapView* v = view_of(widget, userdata);
    if (!v) return false;
    const float amount = mouse_of(event)->y;
    float zoom = v->zoom;
    if (amount > 0) zoom *= 1.15f;
    else if (amount < 0) zoom /= 1.15f;
    // The limits stop repeated steps from reaching zero, which would collapse the projection and
    // block dragging. A zero wheel amount still requests a redraw and counts as handled.
    v->zoom = std::clamp(zoom, 0.0001f, 100.0f);
    changed(v, as_state(userdata));
    return true;
}

bool map_view_attach_tiles(VXUI_State* state, VXUI_UIIndex handle, std::span<const mapping::Tile* const> tiles) {
    if (!state || handle < 0 || handle >= static_cast<VXUI_UIIndex>(state->widgets.handles.size())) return false;
    const VXUI_Handle& h = state->widgets.handles[handle];
    if (h.kind != VXUI_WidgetKind::MapView) return false;
    VXUI_MapView& v = kind_record(state->widgets.pool.map_views, h.concrete_object_index);
    // Only the pointers are copied, so the tiles themselves must stay alive until another attach
    // or destroy drops them. An empty span clears the map.
    v.tiles.assign(tiles.begin(), tiles.end());
    // The old cache stays in place until the next geometry pass sees this flag.
    v.data_dirty = true;
    vxui_request_redraw(&v.parent, state);
    return true;
}

// ---- Kind-table procedures --------------------------------------------------------

namespace {

using PV = VXUI_Property_Variant;

VXUI_Size_Policies size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }
VXUI_Intrinsic_Size intrinsic_size(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_State*) { return {200, 150}; }
// Pointer input comes through the listeners added below, so nothing is handled here.
bool handle_event(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Event*) { return false; }

void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void*) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    using ET = VXUI_EventType;
    // The state travels as userdata, and view_of searches its pool to find the record, so it must
    // outlive the listeners.
    vxui_add_event_listener(base, {ET::MouseDown, map_view_on_mouse_down, state, false, true});
    vxui_add_event_listener(base, {ET::MouseMove, map_view_on_mouse_move, state, false, true});
    vxui_add_event_listener(base, {ET::MouseUp, map_view_on_mouse_up, state, false, true});
    vxui_add_event_listener(base, {ET::MouseWheel, map_view_on_mouse_wheel, state, false, true});
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    const VXUI_MapView* v = record_or_null(pool, index);
    return v && kind_rect_contains(v->parent, x, y);
}

bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* p) {
    VXUI_MapView* v = record_or_null(pool, index);
    // A missing record or value is refused before any field changes.
    if (!v || !p) return false;
    if (name == "zoom" && p->variant == PV::F32) v->zoom = p->f32;
    else if (name == "extent" && p->variant == PV::I32) v->extent = static_cast<uint32_t>(p->i32);
    else if (name == "lineWidth" && p->variant == PV::F32) v->line_width = p->f32;
    else return false;
    // Reached only when a property was accepted. All of them feed the cached geometry, so the next
    // pass must rebuild it; no redraw is requested here.
    v->viewport_dirty = true;
    return true;
}

// The line and rectangle counts describe the last rebuild, so they can lag behind newly attached
// tiles.
std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_MapView* v = record_or_null(pool, index);
    if (!v) return "MapView[nil]";
    return kind_format("MapView{tiles=%d, zoom=%.4f, center=[%.1f,%.1f], lines=%d, rects=%d}", int(v->tiles.size()),
                       double(v->zoom), v->center_x, v->center_y, int(v->render_lines.size()),
                       int(v->render_rects.size()));
}

// The defaults are set when the record is pushed; this runs again when the
// declaration closes and must not undo the markup's properties.
bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return record_or_null(pool, index) != nullptr; }

void destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_MapView* v = record_or_null(pool, index);
    if (!v) return;
    // Swapping with an empty temporary frees the storage, which clear() is not required to do. The
    // tiles pointed to are not deleted, and the common head is left as it is.
    std::vector<const mapping::Tile*>().swap(v->tiles);
    std::vector<Map_Render_Line>().swap(v->render_lines);
    std::vector<Map_Render_Rect>().swap(v->render_rects);
}

Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    VXUI_MapView* v = record_or_null(pool, index);
    // A missing record still yields a snapshot with the given bounds, holding an empty
    // declaration.
    if (!v) return kind_snapshot(bounds, Geometry_Decl{});
    // The slot is null in this pass: the emitter gathers the declaration here, and write runs it
    // again with a real slot.
    return kind_snapshot(bounds, map_view_geometry_emit(v, &kind_theme(theme), bounds.w, bounds.h, nullptr, ctx,
                                                        VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    VXUI_MapView* v = record_or_null(pool, index);
    if (!v || !slot || !slot->valid || !snapshot) return;
    // Passing the declared size means the cache built by declare is reused, unless a flag was set
    // in between.
    map_view_geometry_emit(v, theme_get_current(), snapshot->bounds.w, snapshot->bounds.h, slot, ctx,
                           VXUI_MODE_WRITE);
}

// The offset tells the table where this kind's array lies inside the widget pool, so it has to
// name the array that holds VXUI_MapView records.
const Widget_Type_Entry map_view_type_entry =
    kind_row<VXUI_MapView>(VXUI_WidgetKind::MapView, int(offsetof(VXUI_WidgetPool, map_views)), "MapView",
                           {.size_policy = size_policy,
                            .intrinsic_size = intrinsic_size,
                            .handle_event = handle_event,
                            .register_handlers = register_handlers,
                            .hit_test = hit_test,
                            .set_property = set_property,
                            .describe = describe,
                            .init = init,
                            .destroy = destroy,
                            .geometry = {declare, write}});

}  // namespace

void map_view_register_widget_kinds() { widget_registry_set_kind(map_view_type_entry); }
