// The FlameGraph widget kind: see the header.
//
// Sections:
//   model      interning, attach, release
//   events     hover, drag, click-zoom, wheel
//   geometry   rows in view, boxes, labels
//   kind row
#include "flamegraph.h"

#include "vxui_kind_row.h"
#include "vx_app_view.h"
#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>

// ============================================================================
// model
// ============================================================================

uint32_t flame_string_table_intern(Flame_String_Table* table, std::string_view name) {
    // Ids are positions in `strings`, so the vector and the map must grow together and a stored
    // string must keep its place. On an empty table, interning "main", "read" and "main" again
    // gives 0, 1 and 0.
    const std::string key(name);
    const auto it = table->name_to_id.find(key);
    if (it != table->name_to_id.end()) return it->second;
    const uint32_t id = uint32_t(table->strings.size());
    table->strings.push_back(key);
    table->name_to_id.emplace(key, id);
    return id;
}

// The graph owns its model. Clearing the pointer after the delete makes a second call harmless, so
// both attach and destroy can call this without checking for a model first.
void flamegraph_release_model(VXUI_FlameGraph* graph) {
    delete graph->model;
    graph->model = nullptr;
}

// Takes ownership of `model`. Passing the model already attached returns at once, because
// releasing it first would delete the very object to be kept. Hover and selection are node indexes
// of the old model and mean nothing in the new one, so both are reset; the pan, zoom and scroll
// stay as they were.
void flamegraph_attach_model(VXUI_FlameGraph* graph, Flame_Model* model) {
    if (graph->model == model) return;
    flamegraph_release_model(graph);
    graph->model = model;
    graph->hovered_node = FLAME_NODE_NONE;
    graph->selected_node = FLAME_NODE_NONE;
    graph->parent.dirty_flags = uint8_t(graph->parent.dirty_flags | vxui_bit(Dirty_Flag::Geometry));
}

namespace {

// Null when the node's `func_id` has no entry in the string table, which callers treat as a box
// without a name. The pointer leads into the model and lasts only as long as its string stays in
// place.
const std::string* node_name(const Flame_Model& m, const Flame_Node& n) {
    return n.func_id < m.string_table.strings.size() ? &m.string_table.strings[n.func_id] : nullptr;
}

// First entry of the depth's range whose box ends right of `world_x`.
uint32_t first_ending_after(const Flame_Model& m, const Flame_Depth_Range& r, float world_x) {
    // Binary search that relies on the boxes of one depth being sorted by their right edge.
    // Entries before `lo` end at or left of `world_x`, entries from `hi` on end right of it. With
    // boxes 0-0.25, 0.25-0.5 and 0.75-1 and `world_x` 0.5, the middle box fails, `lo` becomes 2
    // and the third box is returned. When no box qualifies the result is `r.end`, which callers
    // must test before using it as an index.
    uint32_t lo = r.start, hi = r.end;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const Flame_Node& n = m.nodes[m.render_order[mid]];
        if (n.x + n.width > world_x) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// The range is half-open, so an `end` equal to the size of `render_order` is valid and `start ==
// end` is an empty depth. Callers check this before they search, since the search indexes
// `render_order` directly.
bool range_ok(const Flame_Model& m, const Flame_Depth_Range& r) {
    return r.start <= r.end && r.end <= m.render_order.size();
}

}  // namespace

// Turns a widget-relative pixel into a node index. With a width of 400, `view_width` 0.5 and
// `view_x` 0.25, pixel 200 is world 0.5; with 20-pixel rows and a scroll of 20, a `local_y` of 30
// falls in row 2. The tests are written as `!(a > 0)` so that NaN is turned away along with zero
// and negative sizes.
uint32_t flamegraph_node_at(const VXUI_FlameGraph* g, float local_x, float local_y, float width) {
    const Flame_Model* m = g->model;
    if (!m || !(width > 0) || !(g->row_height > 0)) return FLAME_NODE_NONE;
    const float world_x = local_x * g->view_width / width + g->view_x;
    const double row = std::floor(double(local_y + g->scroll_y) / double(g->row_height));
    // The limits are compared as doubles before the cast, because a negative or oversized row
    // cannot be converted to an index meaningfully.
    if (row < 0 || row > double(m->max_depth) || size_t(row) >= m->depth_ranges.size()) return FLAME_NODE_NONE;
    const Flame_Depth_Range& r = m->depth_ranges[size_t(row)];
    if (!range_ok(*m, r)) return FLAME_NODE_NONE;
    const uint32_t i = first_ending_after(*m, r, world_x);
    if (i >= r.end) return FLAME_NODE_NONE;
    const uint32_t k = m->render_order[i];
    if (k >= m->nodes.size()) return FLAME_NODE_NONE;
    const Flame_Node& n = m->nodes[k];
    // The search only guarantees the right edge, so the left edge is tested here: a point in a gap
    // between two boxes finds the next box but does not hit it. The right edge is exclusive, so a
    // shared edge belongs to the right-hand box.
    return n.x <= world_x && world_x < n.x + n.width ? k : FLAME_NODE_NONE;
}

// ============================================================================
// events
// ============================================================================

namespace {

void changed(VXUI_FlameGraph* g) {
    VX_App_View* app = vx_app_current();
    vxui_request_redraw(&g->parent, app ? app->vxui_state : nullptr);
}

void clamp_view(VXUI_FlameGraph* g) {
    // The width is clamped first because the limit of `view_x` depends on it. The view then stays
    // inside 0 to 1: a width of 0.25 with `view_x` 0.9 is moved back to 0.75.
    g->view_width = std::clamp(g->view_width, 0.001f, 1.0f);
    g->view_x = std::clamp(g->view_x, 0.0f, std::max(1.0f - g->view_width, 0.0f));
}

float max_scroll(const VXUI_FlameGraph* g, float height) {
    // Depths count from zero, hence the extra row. A `max_depth` of 9 with 20-pixel rows is 200
    // pixels of content, so a height of 150 allows a scroll of 50; content that fits allows none.
    const float content = (float(g->model ? g->model->max_depth : 0) + 1) * g->row_height;
    return std::max(content - height, 0.0f);
}

}  // namespace

bool flamegraph_handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event* event) {
    VXUI_FlameGraph& g = kind_record(pool->flamegraphs, index);
    if (!event) return false;
    const VXUI_Rect rect = g.parent.box_model.computed_rect;
    // The cast is made before the type is known, so the mouse fields may be read only inside the
    // cases for mouse events.
    const auto* mouse = reinterpret_cast<const VXUI_MouseEvent*>(event);
    switch (event->type) {
    case VXUI_EventType::MouseMove: {
        if (!g.model) return false;
        // Kept for the wheel case, which zooms about this position and reads its own event's `y`
        // as the wheel amount.
        g.last_mouse_x = mouse->x;
        if (g.is_dragging) {
            if (rect.w > 0) {
                // Computed from the values saved at the press, not from the previous move, so
                // rounding does not add up and returning the pointer restores the view. Dragging
                // 80 pixels right in a 400-pixel graph with `view_width` 0.5 lowers `view_x` by
                // 0.1, which makes the boxes follow the pointer.
                g.view_x = g.drag_start_view_x - (mouse->x - g.drag_start_x) * g.view_width / rect.w;
                clamp_view(&g);
                changed(&g);
            }
            return true;
        }
        const uint32_t node = flamegraph_node_at(&g, mouse->x - rect.x, mouse->y - rect.y, rect.w);
        if (node != g.hovered_node) {
            g.hovered_node = node;
            changed(&g);
            // The hover callback runs once on entering a node, after `hovered_node` is updated;
            // moving onto empty space only redraws.
            if (node != FLAME_NODE_NONE && g.on_node_hover) g.on_node_hover(node, event, g.callback_userdata);
        }
        return true;
    }
    case VXUI_EventType::MouseDown:
        if (mouse->button != 1) return false;
        g.is_dragging = true;
        g.drag_start_x = mouse->x;
        g.drag_start_view_x = g.view_x;
        return true;
    case VXUI_EventType::MouseUp: {
        const bool was_dragging = g.is_dragging;
        g.is_dragging = false;
        // A press and release less than 5 pixels apart horizontally counts as a click. Moves
        // during a drag return before the hit test, so `hovered_node` is still the node found
        // before the press.
        if (was_dragging && std::fabs(mouse->x - g.drag_start_x) < 5 && g.hovered_node != FLAME_NODE_NONE) {
            const uint32_t node = g.hovered_node;
            if (mouse->button == 1 && g.model && node < g.model->nodes.size()) {
                // The box's span becomes the whole view. `clamp_view` then widens a box narrower
                // than 0.001 and pulls the view back inside the range if that pushes it past 1.
                g.view_x = g.model->nodes[node].x;
                g.view_width = g.model->nodes[node].width;
                clamp_view(&g);
                g.selected_node = node;
                changed(&g);
            }
            if (g.on_node_click) g.on_node_click(node, event, g.callback_userdata);
            return true;
        }
        // Releasing button 3 shows the full width again; the vertical scroll and the selected node
        // are left alone.
        if (mouse->button == 3) {
            g.view_x = 0;
            g.view_width = 1;
            g.parent.dirty_flags = uint8_t(g.parent.dirty_flags | vxui_bit(Dirty_Flag::Text));
            changed(&g);
            return true;
        }
        return was_dragging;
    }
    case VXUI_EventType::MouseLeave:
        // Only the hover is dropped; a drag in progress is not ended. Since moves during a drag do
        // not set the hover again, a press that left the graph can no longer end as a click.
        if (g.hovered_node != FLAME_NODE_NONE) {
            g.hovered_node = FLAME_NODE_NONE;
            changed(&g);
        }
        return true;
    case VXUI_EventType::MouseWheel: {
        if (!g.model) return false;
        const float amount = mouse->y;
        if (mouse->modifiers & VXUI_Mod_Ctrl) {
            // The two factors are reciprocal, so one step in and one step out restore the width
            // unless a limit was reached.
            const float factor = amount > 0 ? 0.8f : amount < 0 ? 1.25f : 1.0f;
            const float old_width = g.view_width;
            const float anchor = rect.w > 0 ? (g.last_mouse_x - rect.x) * old_width / rect.w + g.view_x : g.view_x;
            const float new_width = std::clamp(factor * old_width, 0.001f, 1.0f);
            // Keeps the world position under the pointer at the same pixel. From a full view with
            // the pointer in the middle, the anchor is 0.5 and the new width 0.8, so `view_x`
            // becomes 0.5 - 0.8 * 0.5 = 0.1. The ratio uses the clamped width: at a zoom limit it
            // is 1 and the view does not drift.
            g.view_x = std::clamp(anchor - (new_width / old_width) * (anchor - g.view_x), 0.0f,
                                  std::max(1.0f - new_width, 0.0f));
            g.view_width = new_width;
        } else {
            // One unit of wheel movement scrolls one row, with positive amounts moving towards
            // depth 0.
            g.scroll_y = std::clamp(g.scroll_y - amount * g.row_height, 0.0f, max_scroll(&g, rect.h));
        }
        changed(&g);
        return true;
    }
    default: return false;
    }
}

// ============================================================================
// geometry
// ============================================================================

VXUI_Color flamegraph_box_color(std::string_view name, bool has_name, uint32_t depth) {
    static const VXUI_Color colors[8] = {{231, 76, 60, 255},  {230, 126, 34, 255}, {241, 196, 15, 255},
                                         {243, 156, 18, 255}, {211, 84, 0, 255},   {192, 57, 43, 255},
                                         {244, 208, 63, 255}, {220, 118, 51, 255}};
    // Boxes without a name share this fixed entry.
    uint32_t index = 5;
    if (has_name) {
        // A 32-bit FNV-1a hash of the name, so a function keeps its colour at every depth and in
        // every run. The mask below keeps the index within the eight colours; changing the table's
        // size means changing the mask.
        uint32_t h = 0x811C9DC5u;
        for (unsigned char c : name) {
            h ^= c;
            h *= 0x01000193u;
        }
        index = h & 7u;
    }
    VXUI_Color c = colors[index];
    // Opacity falls linearly with depth: 255 at depth 0, 140 at depth 64, and 25 from depth 128
    // on, so deep boxes remain faintly visible.
    if (depth < 128) {
        const double f = double(depth) / 128.0;
        c.alpha = uint8_t(f * 25 + (1 - f) * 255);
    } else {
        c.alpha = 25;
    }
    return c;
}

Geometry_Decl flamegraph_geometry_build(VXUI_FlameGraph* g, const VXUI_Theme* theme, Geometry_Slot* slot,
                                        Widget_Geometry_Context* ctx, float width, float height, uint32_t mode) {
    Geometry_Decl decl;
    const Flame_Model* m = g->model;
    // Width, row height and view width are divisors below, so anything not above zero yields an
    // empty declaration.
    if (!m || m->nodes.empty() || !(width > 0) || !(height > 0) || !(g->row_height > 0) || !(g->view_width > 0)) {
        return decl;
    }
    const VXUI_Theme& th = kind_theme(theme);
    // The same code serves both passes, and `mode` reaches only the drawing calls. The choice of
    // boxes depends on the graph and the size, so both passes walk the same boxes as long as
    // neither changes in between.
    const Kind_Draw d{&decl, slot, ctx, mode};
    const float rh = g->row_height;
    // `last_row` is exclusive, and its extra row covers one cut off at the bottom. With 20-pixel
    // rows, a scroll of 30 and a height of 100, rows 1 to 6 are visited.
    const int64_t first_row = int64_t(std::floor(std::max(g->scroll_y, 0.0f) / rh));
    const int64_t last_row = std::min<int64_t>(int64_t(std::floor((height + g->scroll_y) / rh)) + 1,
                                               int64_t(m->max_depth) + 1);
    // Pixel limits are converted to world units once, so each node's width can be compared
    // directly. At a width of 400 and `view_width` 0.5, the 40 pixels needed for a label are 0.05.
    const float min_world = g->min_visible_width * g->view_width / width;
    const float label_world = g->view_width * 40 / width;
    const float label_size = rh * 0.6f;
    int boxes = 0;
    for (int64_t row = first_row; row < last_row && boxes < FLAME_MAX_BOXES; ++row) {
        if (row < 0 || size_t(row) >= m->depth_ranges.size()) continue;
        const Flame_Depth_Range& r = m->depth_ranges[size_t(row)];
        if (!range_ok(*m, r) || r.start == r.end) continue;
        // Starts at the first box that reaches into the view and stops at the first one beginning
        // past its right edge, which relies on left-to-right order. A box that is too narrow is
        // merely skipped, because a wider one may follow.
        for (uint32_t i = first_ending_after(*m, r, g->view_x); i < r.end && boxes < FLAME_MAX_BOXES; ++i) {
            const uint32_t k = m->render_order[i];
            if (k >= m->nodes.size()) continue;
            const Flame_Node& n = m->nodes[k];
            if (n.x >= g->view_x + g->view_width) break;
            if (n.width < min_world) continue;
            // Clips the box to the widget. With a width of 400 and a view of 0.25 to 0.75, a box
            // at 0.125 of width 0.25 has `raw_left` -100, so it is drawn from 0 with 200 - 100 =
            // 100 pixels.
            const float raw_left = (n.x - g->view_x) * width / g->view_width;
            const float left = std::max(raw_left, 0.0f);
            float w = n.width * width / g->view_width + std::min(raw_left, 0.0f);
            w = std::min(w, width - left);
            if (!(w > 0)) continue;
            // The position comes from the node's own depth, not from `row`, so vertical visibility
            // is tested again for each box. One pixel of the row height is left as a gap between
            // rows.
            const float top = float(n.depth) * rh - g->scroll_y;
            const float h = rh - 1;
            if (top + h < 0 || top >= height) continue;
            const std::string* name = node_name(*m, n);
            VXUI_Color c;
            // Hover takes precedence over selection, so a selected box under the pointer shows the
            // hover colour.
            if (k == g->hovered_node) {
                c = th.palette.warning;
            } else if (k == g->selected_node) {
                c = th.palette.accent;
            } else {
                c = flamegraph_box_color(name ? std::string_view(*name) : std::string_view(), name != nullptr, n.depth);
            }
            kind_fill(d, c, left, top, w, h, 2);
            // The test uses the box's full width rather than the clipped `w`, so a wide box partly
            // outside the view keeps its label.
            if (n.width >= label_world && name && !name->empty()) {
                VXUI_Text_Run run;
                run.text = *name;
                run.font = VXUI_Font_Type::Code;
                run.font_size = label_size;
                run.x = left + 4;
                run.baseline = top + rh * 0.5f + label_size * 0.35f;
                run.color = vxui_color_pack(th.palette.fg);
                vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
            }
            // Only boxes actually drawn count towards the limit; skipped ones do not use it up.
            ++boxes;
        }
    }
    return decl;
}

// ============================================================================
// kind row
// ============================================================================

namespace {

VXUI_Size_Policies expanding() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

// A fixed size that does not grow with the model: rows that do not fit are reached by scrolling.
VXUI_Intrinsic_Size intrinsic(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    kind_record(pool->flamegraphs, index);
    return {400, 300};
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return kind_rect_contains(kind_record(pool->flamegraphs, index).parent, x, y);
}

// The event dispatch reaches widgets only through their listeners, never
// through the handle_event slot, so the pointer events are handed on from
// here (user data: the UI state); the graph is found through its handle.
bool forward_event(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    auto* state = static_cast<VXUI_State*>(userdata);
    if (!state || !widget || widget->handle_id < 0 || widget->handle_id >= state->widgets.handles.size()) return false;
    const VXUI_Handle& handle = state->widgets.handles[widget->handle_id];
    // `concrete_object_index` is an index into the pool of the handle's own kind, so the kind must
    // be confirmed before it is used on the flame graph pool.
    if (handle.kind != VXUI_WidgetKind::FlameGraph) return false;
    return flamegraph_handle_event(&state->widgets.pool, handle.concrete_object_index, event);
}

void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    for (VXUI_EventType type : {VXUI_EventType::MouseMove, VXUI_EventType::MouseDown, VXUI_EventType::MouseUp,
                                VXUI_EventType::MouseLeave, VXUI_EventType::MouseWheel}) {
        VXUI_EventListener l;
        l.event_type = type;
        l.handler = forward_event;
        // `forward_event` casts this back to `VXUI_State`, so a caller that passes its own
        // `userdata` must pass the UI state.
        l.userdata = userdata ? userdata : state;
        vxui_add_event_listener(base, l);
    }
}

// True only when both the name and the variant match. A `row_height` of zero or less is stored as
// given; the geometry build and the hit test then both yield nothing.
bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_FlameGraph& g = kind_record(pool->flamegraphs, index);
    if (!v) return false;
    if (v->variant == VXUI_Property_Variant::F32) {
        if (name == "row_height") {
            g.row_height = v->f32;
            return true;
        }
        if (name == "min_visible_width") {
            g.min_visible_width = v->f32;
            return true;
        }
    }
    if (name == "source" && v->variant == VXUI_Property_Variant::String) {
        g.model_source.assign(v->string);
        return true;
    }
    return false;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_FlameGraph& g = kind_record(pool->flamegraphs, index);
    if (!g.model) return "FlameGraph[no data]";
    return kind_format("FlameGraph[%d nodes, depth=%d, view=%.2f-%.2f]", int(g.model->nodes.size()),
                       int(g.model->max_depth), double(g.view_x), double(g.view_x + g.view_width));
}

bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    kind_record(pool->flamegraphs, index);
    return true;
}

void destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_FlameGraph& g = kind_record(pool->flamegraphs, index);
    flamegraph_release_model(&g);
    // Swapping with an empty string releases the buffer, where `clear` could keep its capacity in
    // the pool record.
    std::string().swap(g.model_source);
}

Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    VXUI_FlameGraph& g = kind_record(pool->flamegraphs, index);
    return kind_snapshot(bounds,
                         flamegraph_geometry_build(&g, theme, nullptr, ctx, bounds.w, bounds.h, VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    VXUI_FlameGraph& g = kind_record(pool->flamegraphs, index);
    if (!slot || !slot->valid || !snapshot) return;
    // Uses the bounds stored in the snapshot, so this pass lays out at the size that was declared
    // even if the widget's rectangle has changed since.
    flamegraph_geometry_build(&g, nullptr, slot, ctx, snapshot->bounds.w, snapshot->bounds.h, VXUI_MODE_WRITE);
}

}  // namespace

Widget_Type_Entry flamegraph_kind_row() {
    // The offset tells the generic code where this kind's pool lies inside `VXUI_WidgetPool`. The
    // named slots must stay in the order their struct declares them, and the geometry pair is
    // declare first, then write.
    return kind_row<VXUI_FlameGraph>(VXUI_WidgetKind::FlameGraph, int(offsetof(VXUI_WidgetPool, flamegraphs)),
                                     "FlameGraph",
                                     {.size_policy = expanding,
                                      .intrinsic_size = intrinsic,
                                      .handle_event = flamegraph_handle_event,
                                      .register_handlers = register_handlers,
                                      .hit_test = hit_test,
                                      .set_property = set_property,
                                      .describe = describe,
                                      .init = init,
                                      .destroy = destroy,
                                      .geometry = {declare, write}});
}
