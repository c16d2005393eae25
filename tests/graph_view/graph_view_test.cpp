// The GraphView kind: defaults, drawing, hit test, selection, pan, zoom and
// keyboard navigation.
#include "../vxui_kinds/kinds_fixture.h"

#include "graph_view.h"
#include "text_geometry.h"
#include "vxui_events.h"

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

namespace {

// Values for VXUI_KeyEvent::scancode. The unscoped enum with an int32_t base converts to the
// parameter of key() without a cast.
enum : int32_t { SC_H = 11, SC_J = 13, SC_K = 14, SC_L = 15, SC_ESC = 41, SC_HOME = 74, SC_RIGHT = 79,
                 SC_LEFT = 80, SC_DOWN = 81, SC_UP = 82, SC_KP0 = 98 };

}  // namespace

// Holds one 600 by 400 view and a four-node graph with a loop. The graph is built but not
// attached, so a test can look at a bare view first; the others call graph_view_attach themselves.
// Events are handed straight to the view's listeners, without the window's input routing.
class Graph_View_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        // Colours are compared with the theme's values below, so each test starts with the
        // conversion off.
        text_set_linear_color_output(false);
        graph_view_register_widget_kinds();
        // root -> left, root -> right (same layer), left -> tail; tail -> root closes a loop.
        root = gv_graph_add_node(&graph, "root", 100, 40);
        left = gv_graph_add_node(&graph, "left", 100, 40);
        right = gv_graph_add_node(&graph, "right", 100, 40);
        // The empty label is deliberate data: the drawing test expects no text for this node.
        tail = gv_graph_add_node(&graph, "", 100, 40);
        gv_graph_add_edge(&graph, root, left, GV_Edge_Type::True_Branch);
        gv_graph_add_edge(&graph, root, right, GV_Edge_Type::False_Branch);
        gv_graph_add_edge(&graph, left, tail);
        gv_graph_add_edge(&graph, tail, root);
        h = add(K::GraphView, "graph");
        // With the widget at the origin, window coordinates and widget coordinates are the same
        // numbers.
        base(h)->box_model.computed_rect = {0, 0, 600, 400};
        // run() looks only at the widget's listener list, so the kind's handlers must be
        // registered before an event is fired.
        widget_type_info(K::GraphView)->register_handlers(state, h, state);
    }
    VXUI_GraphView* view() { return record<VXUI_GraphView>(h); }
    // Needs an attached graph, since it looks the node up in the view's layout.
    const GV_Layout_Node* placed(GV_Node_ID id) { return gv_layout_get_node_by_block(view()->layout, id); }
    // A widget point in the middle of a node at the current zoom and pan.
    VXUI_Point centre_of(GV_Node_ID id) {
        const GV_Layout_Node* n = placed(id);
        const VXUI_GraphView* v = view();
        // The pan is in graph units and is added before scaling. A node at x 0, 100 wide, with a
        // pan of 10 and zoom 0.5 has its centre at (0 + 50 + 10) * 0.5 = 30.
        return {(n->pos[0] + n->size[0] / 2 + v->translation[0]) * v->zoom,
                (n->pos[1] + n->size[1] / 2 + v->translation[1]) * v->zoom};
    }
    // Returns whether a listener handled the event. For the wheel, y carries the scroll step
    // instead of a position.
    bool fire(ET type, float x, float y, uint8_t mods = 0) {
        VXUI_MouseEvent e{};
        e.head.type = type;
        e.x = x;
        e.y = y;
        e.button = 1;
        e.modifiers = mods;
        return run(&e.head);
    }
    bool key(int32_t scancode) {
        VXUI_KeyEvent e{};
        e.head.type = ET::KeyDown;
        e.scancode = scancode;
        return run(&e.head);
    }
    bool run(VXUI_Event* e) {
        bool handled = false;
        // Walks a copy of the list, so a handler that adds or removes listeners cannot invalidate
        // the loop. The |= has no short circuit: a later listener for the same type still runs
        // after one has handled the event.
        for (const VXUI_EventListener& l : std::vector<VXUI_EventListener>(base(h)->event_listeners))
            if (l.event_type == e->type) handled |= l.handler(e, base(h), l.userdata);
        return handled;
    }

    GV_Graph graph;
    GV_Node_ID root = -1, left = -1, right = -1, tail = -1;
    VXUI_HandleId h = -1;
};

TEST_F(Graph_View_Test, ANewViewTakesItsDefaultsAndDrawsOnlyItsBackground) {
    const VXUI_GraphView* v = view();
    EXPECT_FLOAT_EQ(v->zoom, 1.0f);
    EXPECT_TRUE(v->show_labels && v->show_edges);
    EXPECT_FLOAT_EQ(v->node_padding, 8.0f);
    EXPECT_EQ(v->hover_node, -1);
    EXPECT_EQ(graph_view_pack_color(v->background_color), theme->palette.bg);
    EXPECT_EQ(graph_view_pack_color(v->node_selected_color), theme->palette.accent);
    draw(h, 600, 400);
    // With no graph attached, the single shape is the background.
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_EQ(widget_type_info(K::GraphView)->describe(pool(), pool_index(h)), "GraphView[0 nodes, 0 layers, zoom=1.00]");
}

TEST_F(Graph_View_Test, ColoursMadeLinearComeBackUnchangedForTheEmitters) {
    text_set_linear_color_output(true);
    VXUI_GraphView v{};
    graph_view_init(&v);
    // Linear light values are at or below the encoded ones between 0 and 1, and equal at both
    // ends; the small slack covers that equality and rounding.
    EXPECT_LT(v.background_color[0], theme->palette.bg.red / 255.0f + 1e-6f);
    EXPECT_EQ(graph_view_pack_color(v.background_color), theme->palette.bg);
    EXPECT_EQ(graph_view_pack_color(v.node_text_color), theme->palette.fg);
    // The setting is not tied to a view, so it is put back for whatever runs next.
    text_set_linear_color_output(false);
}

TEST_F(Graph_View_Test, NodesEdgesAndLabelsAreDrawnWhereTheLayoutPutsThem) {
    ASSERT_TRUE(graph_view_attach(state, h, &graph));
    // Pan, zoom and selection are set directly, with values that differ from the defaults, so that
    // a drawing step which ignored one of them would give other numbers.
    view()->translation[0] = 10;
    view()->zoom = 0.5f;
    view()->selected_nodes = {left};
    draw(h, 600, 400);
    // The shapes announced in the declare pass must match those emitted in the write pass.
    EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
    // One outline per node, the selected one filled in the selection colour.
    EXPECT_EQ(of_kind(VXUI_Shape_Kind::Rect_Stroke).size(), 4u);
    const GV_Layout_Node* l = placed(left);
    bool selected_fill = false;
    for (const auto& f : of_kind(VXUI_Shape_Kind::Filled_Rect))
        if (f.color == graph_view_pack_color(view()->node_selected_color))
            selected_fill = f.rect.x == (l->pos[0] + 10) * 0.5f && f.rect.w == 50 && f.radius == 4;
    EXPECT_TRUE(selected_fill);
    // Labels at the node's left plus the padding, 12 x zoom high; the
    // unlabelled node has none.
    std::vector<std::string> labels;
    for (const auto& t : of_kind(VXUI_Shape_Kind::Text)) labels.push_back(t.text);
    // The comparison also fixes the order, which is that of adding the nodes; tail has no label
    // and is absent.
    EXPECT_EQ(labels, (std::vector<std::string>{"root", "left", "right"}));
    // 12 * 0.5 = 6.
    for (const auto& t : of_kind(VXUI_Shape_Kind::Text)) EXPECT_FLOAT_EQ(t.font_size, 6);
    // Each edge: its runs and turns in its type's colour, then the arrow
    // square; the loop edge is routed upwards.
    const VXUI_Color green{51, 179, 51, 255}, red{179, 51, 51, 255}, loop{204, 102, 51, 178};
    int green_lines = 0, red_lines = 0, loop_lines = 0;
    float loop_top = 1e9f;
    for (const auto& p : of_kind(VXUI_Shape_Kind::Polyline)) {
        // The line width scales with the zoom as well: 1.5 * 0.5 = 0.75.
        EXPECT_FLOAT_EQ(p.line_width, 0.75f);
        green_lines += p.color == green;
        red_lines += p.color == red;
        if (p.color == loop) {
            ++loop_lines;
            // The smallest y is the highest point on screen, where the upward edge ends.
            for (VXUI_Point q : p.points) loop_top = std::min(loop_top, q.y);
        }
    }
    EXPECT_GT(green_lines, 0);
    EXPECT_GT(red_lines, 0);
    EXPECT_GT(loop_lines, 0);
    const GV_Layout_Node* r = placed(root);
    // The 5 is the gap before the target and the 0.5 is the half-unit shift of the geometry; both
    // are in graph units and scale with the zoom. The vertical pan is 0, so it does not appear.
    EXPECT_NEAR(loop_top, (r->pos[1] + 5 + 0.5f) * 0.5f, 0.01);  // stops 5 below the root's top
}

TEST_F(Graph_View_Test, AWriteAfterTheSelectionChangedIsSkippedAndAsksForAnotherFrame) {
    graph_view_attach(state, h, &graph);
    // The snapshot records what the view would draw now. The selection changes before the write,
    // so the two passes no longer describe the same shapes.
    Geometry_Snapshot snap = widget_protocol_declare(pool(), K::GraphView, pool_index(h), nullptr, nullptr, {0, 0, 600, 400});
    view()->selected_nodes.push_back(root);
    // Cleared so that the Geometry bit checked at the end can only have been set by the write.
    base(h)->dirty_flags = 0;
    vxui_recording_emitter_clear(&rec);
    widget_protocol_write(pool(), K::GraphView, pool_index(h), &snap, &slot, nullptr);
    EXPECT_TRUE(rec.written.empty());
    EXPECT_TRUE(base(h)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
}

TEST_F(Graph_View_Test, ClicksSelectShiftAddsAndEmptySpacePans) {
    graph_view_attach(state, h, &graph);
    std::vector<GV_Node_ID> told;
    view()->callback_userdata = &told;
    // The callback is a plain function pointer and cannot capture, so the list it fills arrives
    // through callback_userdata.
    view()->on_node_select = [](VXUI_GraphView*, GV_Node_ID id, void* ud, void*) {
        static_cast<std::vector<GV_Node_ID>*>(ud)->push_back(id);
    };
    VXUI_Point p = centre_of(left), q = centre_of(right);
    EXPECT_EQ(graph_view_node_at_point(view(), p.x, p.y), left);
    EXPECT_TRUE(fire(ET::MouseDown, p.x, p.y));
    EXPECT_TRUE(fire(ET::MouseDown, q.x, q.y, VXUI_Mod_Shift));
    EXPECT_TRUE(fire(ET::MouseDown, p.x, p.y, VXUI_Mod_Shift));  // already selected: unchanged
    EXPECT_EQ(view()->selected_nodes, (std::vector<GV_Node_ID>{left, right}));
    // A plain click replaces the whole selection, even when the node is already part of it.
    EXPECT_TRUE(fire(ET::MouseDown, q.x, q.y));
    EXPECT_EQ(view()->selected_nodes, std::vector<GV_Node_ID>{right});
    // Three entries for four clicks: the Shift click on a node already selected is not reported,
    // while the last plain click reports right again.
    EXPECT_EQ(told, (std::vector<GV_Node_ID>{left, right, right}));

    // Drag on empty space pans by the pointer's movement in graph units.
    view()->zoom = 0.5f;
    EXPECT_TRUE(fire(ET::MouseDown, 590, 390));
    EXPECT_TRUE(fire(ET::MouseMove, 600, 380));
    // The pointer moved by (10, -10) pixels. Divided by the zoom of 0.5, that is a pan of (20,
    // -20) in graph units, which keeps the graph under the pointer.
    EXPECT_FLOAT_EQ(view()->translation[0], 20);
    EXPECT_FLOAT_EQ(view()->translation[1], -20);
    // The release ends the pan although it reports itself as not handled; the hover check below
    // depends on that, since a pan still running would move the graph instead.
    EXPECT_FALSE(fire(ET::MouseUp, 600, 380));
    // Without a pan, moving over a node hovers it; moving on over it again
    // is not handled.
    VXUI_Point r = centre_of(root);
    EXPECT_TRUE(fire(ET::MouseMove, r.x, r.y));
    EXPECT_EQ(view()->hover_node, root);
    EXPECT_FALSE(fire(ET::MouseMove, r.x + 1, r.y));
}

TEST_F(Graph_View_Test, ZoomStaysBetweenATenthAndOne) {
    graph_view_attach(state, h, &graph);
    // Forty steps are more than the range needs, so the later ones push against the limit and must
    // leave it exact.
    for (int i = 0; i < 40; ++i) fire(ET::MouseWheel, 0, -1);
    EXPECT_FLOAT_EQ(view()->zoom, 0.1f);
    for (int i = 0; i < 40; ++i) fire(ET::MouseWheel, 0, 1);
    EXPECT_FLOAT_EQ(view()->zoom, 1.0f);
    EXPECT_FALSE(fire(ET::MouseWheel, 0, 0));
    // The graph point under the widget's centre stays there.
    const float gx = 300 / view()->zoom - view()->translation[0];
    fire(ET::MouseWheel, 0, -1);
    // Inverts the mapping used by centre_of: the graph x under the widget's middle, 300 of 600, is
    // 300 / zoom - pan. Changing the zoom therefore has to change the pan too.
    EXPECT_NEAR(300 / view()->zoom - view()->translation[0], gx, 1e-3);
    struct Case {
        float value, zoom;
    };
    for (const Case c : {Case{5, 1}, Case{0.01f, 0.1f}, Case{0.5f, 0.5f}}) {
        VXUI_PropertyValue v{};
        v.variant = VXUI_Property_Variant::F32;
        v.f32 = c.value;
        // Setting the property obeys the same limits as the wheel, and an out-of-range value is
        // clamped and reported as a success rather than refused.
        EXPECT_TRUE(vxui_dispatch_set_property(pool(), K::GraphView, pool_index(h), "zoom", &v));
        EXPECT_FLOAT_EQ(view()->zoom, c.zoom);
    }
    // Fit: the whole layout inside the widget, centred; Keypad 0 resets.
    EXPECT_TRUE(key(SC_HOME));
    const float* t = view()->layout->total_size;
    // The tighter axis decides, with a tenth left over as margin. A 1200 by 400 layout would give
    // min(0.5, 1) * 0.9 = 0.45. A small graph is not enlarged past 1.
    EXPECT_FLOAT_EQ(view()->zoom, std::clamp(std::min(600 / t[0], 400 / t[1]) * 0.9f, 0.1f, 1.0f));
    EXPECT_TRUE(key(SC_KP0));
    EXPECT_FLOAT_EQ(view()->zoom, 1);
}

TEST_F(Graph_View_Test, ArrowsAndVimKeysFollowTheEdges) {
    graph_view_attach(state, h, &graph);
    // Every node has a predecessor here (the loop), so no first root exists.
    EXPECT_TRUE(key(SC_DOWN));
    EXPECT_TRUE(view()->selected_nodes.empty());
    GV_Graph tree;
    // Here a is the only root: f and g point at each other, so each has a predecessor.
    const GV_Node_ID a = gv_graph_add_node(&tree, "a", 50, 20), b = gv_graph_add_node(&tree, "b", 50, 20),
                     c = gv_graph_add_node(&tree, "c", 50, 20), d = gv_graph_add_node(&tree, "d", 50, 20),
                     f = gv_graph_add_node(&tree, "f", 50, 20), g = gv_graph_add_node(&tree, "g", 50, 20);
    gv_graph_add_edge(&tree, a, b);
    gv_graph_add_edge(&tree, a, c);
    gv_graph_add_edge(&tree, a, d);
    gv_graph_add_edge(&tree, f, g);
    gv_graph_add_edge(&tree, g, f);  // f's only predecessor comes back round the loop
    graph_view_attach(state, h, &tree);
    view()->selected_nodes = {f};
    EXPECT_TRUE(key(SC_UP));
    // Going up ignores back edges; following one would jump to g, which lies below f.
    EXPECT_EQ(view()->selected_nodes, std::vector<GV_Node_ID>{f});
    // Emptied so that the first step below has to begin at the root.
    view()->selected_nodes.clear();
    struct Step {
        int32_t key;
        GV_Node_ID to;
    };
    // Down and J take the first successor, left and right move between neighbours on a layer, and
    // up and K take the predecessor. The repeated keys test the ends: right on d, left on b and up
    // on a each stay put and are still handled.
    const Step steps[] = {{SC_J, a}, {SC_DOWN, b}, {SC_L, c}, {SC_RIGHT, d}, {SC_RIGHT, d}, {SC_H, c},
                          {SC_LEFT, b}, {SC_LEFT, b}, {SC_UP, a}, {SC_K, a}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        EXPECT_TRUE(key(s.key));
        ASSERT_EQ(view()->selected_nodes.size(), 1u);
        EXPECT_EQ(view()->selected_nodes[0], s.to);
    }
    EXPECT_TRUE(key(SC_ESC));
    EXPECT_TRUE(view()->selected_nodes.empty());
    // A key without a binding is left for others to handle.
    EXPECT_FALSE(key(4));
}

TEST_F(Graph_View_Test, FitLeavesTheZoomAloneWithoutAnythingToFit) {
    GV_Graph empty;
    graph_view_attach(state, h, &empty);
    view()->zoom = 0.7f;
    // The key is taken even though there is nothing to fit.
    EXPECT_TRUE(key(SC_HOME));
    EXPECT_FLOAT_EQ(view()->zoom, 0.7f);
    EXPECT_EQ(widget_type_info(K::GraphView)->describe(pool(), pool_index(h)), "GraphView[0 nodes, 0 layers, zoom=0.70]");
    // An index that holds no view is described as nil.
    EXPECT_EQ(widget_type_info(K::GraphView)->describe(pool(), 9), "GraphView[nil]");
}
