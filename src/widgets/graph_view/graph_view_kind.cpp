// GraphView input, navigation, attach and the kind-table row.
#include "graph_view.h"
#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_state.h"

#include "vxui_kind_row.h"
#include <algorithm>

namespace {

// Connects graph views to the widget system: it handles pointer, wheel and key input, attaches
// graphs and supplies the kind-table row. Registration installs the default-setting hook and the
// row, whose handler procedure then adds the listeners to a widget. Attaching a graph builds the
// layout that hit testing, drawing and the fit-to-view key depend on. The handlers change
// selection, hover, zoom or translation and then ask for a redraw. A press on empty space starts a
// pan in one shared record, which moves read and a release ends.
enum Scancode : int32_t {
    Key_H = 11, Key_J = 13, Key_K = 14, Key_L = 15, Key_Escape = 41, Key_Home = 74, Key_Right = 79, Key_Left = 80,
    Key_Down = 81, Key_Up = 82, Key_Keypad_0 = 98,
};

// One pan at a time, whichever view it started in.
struct Pan_State {
    bool active = false;
    // Pointer position at the press, relative to the widget's top-left corner.
    float start_pointer[2] = {0, 0};
    // Translation at the press, in graph units. Each move is computed from this pair and not from
    // the previous move, so rounding does not build up.
    float start_translation[2] = {0, 0};
};
Pan_State g_pan;

VXUI_State* as_state(void* userdata) { return static_cast<VXUI_State*>(userdata); }
// The cast holds only when the widget is a GraphView and its parent member sits at the very start
// of the record.
VXUI_GraphView* as_view(VXUI_WidgetBase* w) { return reinterpret_cast<VXUI_GraphView*>(w); }
const VXUI_MouseEvent* mouse_of(const VXUI_Event* e) { return reinterpret_cast<const VXUI_MouseEvent*>(e); }

// With all set, the size and text bits are added to the flags already pending; otherwise the view
// is just redrawn. The cast is needed because | widens the flags to int.
void mark(VXUI_GraphView* v, VXUI_State* state, bool all) {
    if (all)
        v->parent.dirty_flags = static_cast<uint8_t>(v->parent.dirty_flags | vxui_bit(Dirty_Flag::Preferred_Size) |
                                                     vxui_bit(Dirty_Flag::Text));
    vxui_request_redraw(&v->parent, state);
}

// The selection is replaced before the callback runs, so the callback sees the new state. It fires
// even when this node was already the only one selected.
void select_only(VXUI_GraphView* v, GV_Node_ID id) {
    v->selected_nodes.assign(1, id);
    if (v->on_node_select) v->on_node_select(v, id, v->callback_userdata, nullptr);
}

// Gives null for a missing pool or an index outside the array. The table procedures below turn
// that into a failure result or do nothing.
VXUI_GraphView* record_or_null(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (!pool || index < 0 || index >= pool->graph_views.size()) return nullptr;
    return &pool->graph_views[index];
}

}  // namespace

// Takes widget-local coordinates. A press on empty space keeps the selection and begins a pan; a
// press on a node replaces the selection, or extends it when shift is held.
bool graph_view_select_node(VXUI_GraphView* v, float x, float y, bool shift, VXUI_State* state) {
    const GV_Node_ID node = graph_view_node_at_point(v, x, y);
    if (node == -1) {
        g_pan.active = true;
        g_pan.start_pointer[0] = x;
        g_pan.start_pointer[1] = y;
        g_pan.start_translation[0] = v->translation[0];
        g_pan.start_translation[1] = v->translation[1];
        return true;
    }
    // Clearing first means a plain click on a selected node adds it again and fires the callback.
    // With shift held, a node already in the list is left there and no callback runs.
    if (!shift) v->selected_nodes.clear();
    if (std::find(v->selected_nodes.begin(), v->selected_nodes.end(), node) == v->selected_nodes.end()) {
        v->selected_nodes.push_back(node);
        if (v->on_node_select) v->on_node_select(v, node, v->callback_userdata, nullptr);
    }
    mark(v, state, false);
    return true;
}

// Moves from the most recently selected node and collapses a multiple selection to the node
// reached. It does not request a redraw itself; the key handler does so afterwards.
void graph_view_navigate(VXUI_GraphView* v, GV_Direction dir) {
    if (!v->graph) return;
    // With nothing selected, any direction picks the first root instead of moving.
    if (v->selected_nodes.empty()) {
        const std::vector<GV_Node_ID> roots = gv_graph_get_roots(v->graph);
        if (!roots.empty()) select_only(v, roots.front());
        return;
    }
    const GV_Node* n = gv_graph_get_node(v->graph, v->selected_nodes.back());
    if (!n) return;
    GV_Node_ID target = -1;
    // Backedges are passed over, so Up and Down follow the forward flow and do not jump round a
    // loop. The result is -1 when no forward neighbour exists.
    auto first_forward = [](const std::vector<GV_Adj_Entry>& list) {
        for (const GV_Adj_Entry& e : list)
            if (e.type != GV_Edge_Type::Backedge) return e.node_id;
        return GV_Node_ID{-1};
    };
    if (dir == GV_Direction::Up) target = first_forward(n->predecessors);
    else if (dir == GV_Direction::Down) target = first_forward(n->successors);
    else if (!n->predecessors.empty()) {
        // Left and Right look for siblings: successors of the first predecessor that lie in the
        // same layer as the current node.
        const GV_Node* p = gv_graph_get_node(v->graph, n->predecessors.front().node_id);
        if (p) {
            std::vector<GV_Node_ID> row;
            for (const GV_Adj_Entry& e : p->successors) {
                const GV_Node* s = gv_graph_get_node(v->graph, e.node_id);
                if (s && s->layer == n->layer) row.push_back(e.node_id);
            }
            // The order is that of the parent's successor list, not of screen positions. For a row
            // of 4, 7, 9 with 7 current, Left picks 4 and Right picks 9; at either end the target
            // stays -1 and the selection is kept.
            auto it = std::find(row.begin(), row.end(), n->id);
            if (it != row.end()) {
                if (dir == GV_Direction::Left && it != row.begin()) target = *(it - 1);
                if (dir == GV_Direction::Right && it + 1 != row.end()) target = *(it + 1);
            }
        }
    }
    if (target != -1) select_only(v, target);
}

bool graph_view_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_GraphView* v = as_view(widget);
    const VXUI_MouseEvent* m = mouse_of(event);
    // Events and the computed rectangle share one coordinate space, so subtracting the origin
    // gives the local position that the hit test and the pan expect.
    const VXUI_Rect r = v->parent.box_model.computed_rect;
    return graph_view_select_node(v, m->x - r.x, m->y - r.y, m->modifiers & VXUI_Mod_Shift, as_state(userdata));
}

// Ends the pan whichever graph view receives the release, as the pan record is shared. It returns
// false whether or not a pan was running.
bool graph_view_on_mouse_up(VXUI_Event*, VXUI_WidgetBase*, void*) {
    g_pan.active = false;
    return false;
}

bool graph_view_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_GraphView* v = as_view(widget);
    const VXUI_MouseEvent* m = mouse_of(event);
    const VXUI_Rect r = v->parent.box_model.computed_rect;
    const float x = m->x - r.x, y = m->y - r.y;
    // Dividing by zoom turns pixels into graph units: a 30-pixel drag at zoom 0.5 shifts the
    // translation by 60. Hover is left alone while the pan lasts.
    if (g_pan.active && v->zoom > 0) {
        v->translation[0] = g_pan.start_translation[0] + (x - g_pan.start_pointer[0]) / v->zoom;
        v->translation[1] = g_pan.start_translation[1] + (y - g_pan.start_pointer[1]) / v->zoom;
        mark(v, as_state(userdata), true);
        return true;
    }
    const GV_Node_ID node = graph_view_node_at_point(v, x, y);
    // The callback and redraw happen only when the node changes. Moving off a node counts as a
    // change and reports -1.
    if (node == v->hover_node) return false;
    v->hover_node = node;
    if (v->on_node_hover) v->on_node_hover(v, node, v->callback_userdata, nullptr);
    mark(v, as_state(userdata), false);
    return true;
}

// The zoom keeps the graph point under the widget's centre in place: the
// wheel event carries only the wheel amounts, not the pointer.
bool graph_view_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_GraphView* v = as_view(widget);
    const float amount = mouse_of(event)->y;
    if (amount == 0) return false;
    const float old_zoom = v->zoom;
    // Each step scales by 1.1 and stops at the limits, so 0.95 goes to 1.0 and not to 1.045.
    const float zoom = amount > 0 ? std::min(1.0f, old_zoom * 1.1f) : std::max(0.1f, old_zoom / 1.1f);
    // At a limit the zoom is unchanged, so the callback is skipped, yet the event still counts as
    // handled.
    if (zoom != old_zoom && old_zoom > 0) {
        const VXUI_Rect r = v->parent.box_model.computed_rect;
        const float ax = r.w / 2, ay = r.h / 2;
        // For a width of 400, zoom 0.5 and translation 0, the centre shows graph x = 400. At zoom
        // 0.55 the translation becomes about -36.4, and (400 - 36.4) * 0.55 is again 200.
        const float gx = ax / old_zoom - v->translation[0], gy = ay / old_zoom - v->translation[1];
        v->zoom = zoom;
        v->translation[0] = ax / zoom - gx;
        v->translation[1] = ay / zoom - gy;
        // Called once zoom and translation agree, so the callback never sees one without the
        // other.
        if (v->on_zoom_change) v->on_zoom_change(v, v->callback_userdata);
    }
    mark(v, as_state(userdata), true);
    return true;
}

bool graph_view_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_GraphView* v = as_view(widget);
    const VXUI_Rect r = v->parent.box_model.computed_rect;
    switch (reinterpret_cast<const VXUI_KeyEvent*>(event)->scancode) {
    case Key_Up: case Key_K: graph_view_navigate(v, GV_Direction::Up); break;
    case Key_Down: case Key_J: graph_view_navigate(v, GV_Direction::Down); break;
    case Key_Left: case Key_H: graph_view_navigate(v, GV_Direction::Left); break;
    case Key_Right: case Key_L: graph_view_navigate(v, GV_Direction::Right); break;
    case Key_Escape: v->selected_nodes.clear(); break;
    case Key_Home:
        // The size test keeps the fit below from dividing by zero. Without a usable layout the key
        // changes nothing but is still handled.
        if (v->graph && v->layout && v->layout->total_size[0] > 0 && v->layout->total_size[1] > 0) {
            const float* t = v->layout->total_size;
            // The tighter axis decides, and 0.9 leaves a margin. A 1600 by 600 layout in an 800 by
            // 600 widget gets min(0.5, 1) * 0.9 = 0.45, and the translation then splits the spare
            // room equally, about 88.9 graph units on the left.
            v->zoom = std::clamp(std::min(r.w / t[0], r.h / t[1]) * 0.9f, 0.1f, 1.0f);
            v->translation[0] = (r.w / v->zoom - t[0]) / 2;
            v->translation[1] = (r.h / v->zoom - t[1]) / 2;
        }
        break;
    // Translation is untouched, so the graph point at the widget's top-left corner stays there
    // while the scale changes.
    case Key_Keypad_0: v->zoom = 1.0f; break;
    default: return false;
    }
    mark(v, as_state(userdata), true);
    return true;
}

// Returns false for a missing state, a handle out of range or a widget of another kind, and leaves
// everything as it was.
bool graph_view_attach(VXUI_State* state, VXUI_UIIndex handle, GV_Graph* graph) {
    if (!state || handle < 0 || handle >= static_cast<VXUI_UIIndex>(state->widgets.handles.size())) return false;
    const VXUI_Handle& h = state->widgets.handles[handle];
    if (h.kind != VXUI_WidgetKind::GraphView) return false;
    VXUI_GraphView& v = kind_record(state->widgets.pool.graph_views, h.concrete_object_index);
    // The view owns its layout: it is created on the first attach, reused by later ones and
    // deleted in destroy.
    if (!v.layout) v.layout = new GV_Layout();
    gv_layout_build(v.layout, graph);
    // The graph is borrowed, so it must outlive its use here: drawing and navigation read it
    // through this pointer.
    v.graph = graph;
    // Selection and hover hold ids from the previous graph, which could name other nodes in the
    // new one.
    v.selected_nodes.clear();
    v.hover_node = -1;
    mark(&v, state, true);
    return true;
}

// ---- Kind-table procedures --------------------------------------------------------

namespace {

using PV = VXUI_Property_Variant;

VXUI_Size_Policies size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }
VXUI_Intrinsic_Size intrinsic_size(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_State*) { return {300, 200}; }
// Input arrives through the listeners added below, so this table procedure declines every event.
bool handle_event(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Event*) { return false; }

void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void*) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    // The widget has to be able to take focus for keyboard navigation.
    kind_set_flag(*base, Widget_Flag::Accepts_Focus, true);
    base->box_model.tab_index = 0;
    using ET = VXUI_EventType;
    // The state is passed as each listener's userdata, which the handlers cast back, so it must
    // stay alive as long as the listeners do.
    vxui_add_event_listener(base, {ET::MouseDown, graph_view_on_mouse_down, state, false, true});
    vxui_add_event_listener(base, {ET::MouseUp, graph_view_on_mouse_up, state, false, true});
    vxui_add_event_listener(base, {ET::MouseMove, graph_view_on_mouse_move, state, false, true});
    vxui_add_event_listener(base, {ET::MouseWheel, graph_view_on_mouse_wheel, state, false, true});
    vxui_add_event_listener(base, {ET::KeyDown, graph_view_on_key_down, state, false, true});
}

// The whole rectangle counts, not just the nodes, so presses on empty background reach the view
// and can start a pan.
bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    const VXUI_GraphView* v = record_or_null(pool, index);
    return v && kind_rect_contains(v->parent, x, y);
}

bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* p) {
    VXUI_GraphView* v = record_or_null(pool, index);
    if (!v || !p) return false;
    // Name and value type must both match; a known name with the wrong type falls through to
    // false.
    if (name == "showEdges" && p->variant == PV::Bool) v->show_edges = p->boolean;
    else if (name == "showLabels" && p->variant == PV::Bool) v->show_labels = p->boolean;
    else if (name == "zoom" && p->variant == PV::F32) v->zoom = std::clamp(p->f32, 0.1f, 1.0f);
    else if (name == "edgeStyle" && p->variant == PV::String) {
        // An unknown style name keeps the current style and still returns true.
        if (p->string == "railroad") v->edge_style = GV_Edge_Style::Railroad;
        else if (p->string == "straight") v->edge_style = GV_Edge_Style::Straight;
        else if (p->string == "bezier") v->edge_style = GV_Edge_Style::Bezier;
    } else return false;
    return true;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_GraphView* v = record_or_null(pool, index);
    if (!v) return "GraphView[nil]";
    return kind_format("GraphView[%d nodes, %d layers, zoom=%.2f]", v->graph ? int(v->graph->nodes.size()) : 0,
                       v->layout ? int(v->layout->num_layers) : 0, double(v->zoom));
}

// Only confirms that the record exists. Default values come from graph_view_init through the hook
// set at registration.
bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return record_or_null(pool, index) != nullptr; }

// Frees the selection and the layout; the graph belongs to its owner. The
// common head stays: the tree still reads it after this.
void destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_GraphView* v = record_or_null(pool, index);
    if (!v) return;
    delete v->layout;
    // The head has to be moved out before the assignment, which would otherwise overwrite it with
    // a default one.
    VXUI_WidgetBase head = std::move(v->parent);
    *v = VXUI_GraphView{};
    v->parent = std::move(head);
}

Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme*,
                          Widget_Geometry_Context* ctx) {
    VXUI_GraphView* v = record_or_null(pool, index);
    if (!v) return kind_snapshot(bounds, Geometry_Decl{});
    Geometry_Snapshot snap = kind_snapshot(bounds, graph_view_geometry_emit(v, bounds.w, bounds.h, nullptr, ctx,
                                                                             VXUI_MODE_DECLARE));
    // Stored so that write can tell whether the selection or layer count has changed since this
    // pass.
    snap.data_version = graph_view_geometry_key(*v);
    return snap;
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    VXUI_GraphView* v = record_or_null(pool, index);
    if (!v || !slot || !slot->valid || !snapshot) return;
    // On a mismatch nothing is written into the slot sized by the old declaration; the redraw
    // request leads to a fresh declare instead.
    if (graph_view_geometry_key(*v) != snapshot->data_version) {
        vxui_request_redraw(&v->parent, nullptr);
        return;
    }
    // Uses the snapshot's bounds so that culling matches the declare pass even if the widget has
    // been resized since.
    graph_view_geometry_emit(v, snapshot->bounds.w, snapshot->bounds.h, slot, ctx, VXUI_MODE_WRITE);
}

const Widget_Type_Entry graph_view_type_entry =
    kind_row<VXUI_GraphView>(VXUI_WidgetKind::GraphView, int(offsetof(VXUI_WidgetPool, graph_views)), "GraphView",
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

// The hook supplies a record's defaults and the row its behaviour, so a usable graph view needs
// both.
void graph_view_register_widget_kinds() {
    vxui_graph_view_init_hook = graph_view_init;
    widget_registry_set_kind(graph_view_type_entry);
}
