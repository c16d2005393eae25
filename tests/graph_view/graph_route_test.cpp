// Edge routing and the layered layout of graphs with cycles and self-edges.
#include "gv_edge_route.h"
#include "gv_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Angles are in degrees from the positive x axis and, with y growing downwards, turn clockwise on
// screen. For example, 90 degrees on a radius of 5 around (0, 0) gives (0, 5), which lies below
// the centre.
GV_Point arc_point(const GV_Edge_Segment& a, float degrees) {
    const float t = degrees * 3.14159265f / 180;
    return {a.center.x + a.radius * std::cos(t), a.center.y + a.radius * std::sin(t)};
}

// The tolerance absorbs the rounding of the sines and cosines, and `what` names the joint that
// came apart.
void expect_near(GV_Point a, GV_Point b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3) << what;
}

}  // namespace

TEST(Graph_Route, AlignedNodesGetOneStraightLineEndingFiveUnitsShort) {
    GV_Edge_Path down = gv_edge_path_create(), up = gv_edge_path_create();
    // The ends differ by 0.005 in x, which must still count as aligned. The line stops at y 100 -
    // 5 = 95 but takes the target's x, not the source's.
    gv_edge_path_downward(&down, {50, 20}, {50.005f, 100});
    // Upwards the gap lies on the other side of the target: 10 + 5 = 15.
    gv_edge_path_upward(&up, {50, 120}, {50, 10});
    ASSERT_EQ(down.segments.size(), 1u);
    ASSERT_EQ(up.segments.size(), 1u);
    expect_near(down.segments[0].to, {50.005f, 95}, "forward end");
    expect_near(up.segments[0].to, {50, 15}, "back end");
    GV_Edge_Geometry g = gv_edge_path_to_geometry(down);
    ASSERT_EQ(g.lines.size(), 1u);
    // Conversion to geometry moves the path by half a unit on both axes: x 50 becomes 50.5 and the
    // end at 95 becomes 95.5.
    EXPECT_FLOAT_EQ(g.lines[0].x1, 50.5f);
    EXPECT_FLOAT_EQ(g.lines[0].y2, 95.5f);
    EXPECT_FLOAT_EQ(g.lines[0].width, 1.5f);
}

TEST(Graph_Route, TurnsJoinTheRunsForEveryDirection) {
    struct Case {
        bool upward;
        GV_Point s, e;
        float radius;
    };
    // The radii are half the sideways distance, up to 8: an offset of 10 gives 5 and -12 gives 6,
    // while 40 gives 8 instead of 20. Both signs are covered, because the turns bend the other way
    // when the target is on the left.
    const Case cases[] = {
        {false, {0, 0}, {10, 100}, 5},  {false, {0, 0}, {40, 100}, 8},  {false, {40, 0}, {0, 100}, 8},
        {true, {0, 100}, {10, 0}, 5},   {true, {40, 100}, {0, 0}, 8},   {true, {0, 100}, {-12, 0}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.upward ? "up " : "down ") << c.e.x - c.s.x);
        GV_Edge_Path p = gv_edge_path_create();
        if (c.upward) gv_edge_path_upward(&p, c.s, c.e);
        else gv_edge_path_downward(&p, c.s, c.e);
        // Run, turn, middle run, turn, last run. Fatal because the checks below index up to s[4].
        ASSERT_EQ(p.segments.size(), 5u);
        const auto& s = p.segments;
        EXPECT_EQ(s[1].kind, GV_Segment_Kind::Arc);
        EXPECT_FLOAT_EQ(s[1].radius, c.radius);
        expect_near(s[0].from, c.s, "starts at the source");
        // Each turn is checked through its angles rather than stored end points, so a wrong
        // centre, a swapped start and end, or a wrong quadrant shows up as a gap.
        expect_near(arc_point(s[1], s[1].start_angle), s[0].to, "first turn starts where the run ends");
        expect_near(arc_point(s[1], s[1].end_angle), s[2].from, "first turn ends where the middle run starts");
        expect_near(arc_point(s[3], s[3].start_angle), s[2].to, "second turn starts where the middle run ends");
        expect_near(arc_point(s[3], s[3].end_angle), s[4].from, "second turn ends where the last run starts");
        expect_near(s[4].to, {c.e.x, c.upward ? c.e.y + 5 : c.e.y - 5}, "stops short of the target");
        // The chords of a turn run from its start to its end the short way.
        GV_Edge_Geometry g = gv_edge_path_to_geometry(p);
        // Five points bound four chords. A turn drawn the long way round could still have correct
        // end points in another order, so the first and last are compared with particular runs.
        GV_Point chord[5];
        gv_arc_chord_points(g.arcs[0], chord);
        expect_near(chord[0], {s[0].to.x + 0.5f, s[0].to.y + 0.5f}, "chords start");
        expect_near(chord[4], {s[2].from.x + 0.5f, s[2].from.y + 0.5f}, "chords end");
    }
}

TEST(Graph_Layout, CyclesAndSelfEdgesAreLaidOutAndBecomeBackEdges) {
    GV_Graph g;
    // The checks below rely on insertion order: nodes[0] is a, edges[2] is c to a and edges[3] is
    // the self-edge. Refused edges must not take a place in between.
    const GV_Node_ID a = gv_graph_add_node(&g, "a", 60, 20), b = gv_graph_add_node(&g, "b", 60, 20),
                     c = gv_graph_add_node(&g, "c", 60, 20), d = gv_graph_add_node(&g, "d", 40, 20);
    ASSERT_TRUE(gv_graph_add_edge(&g, a, b));
    ASSERT_TRUE(gv_graph_add_edge(&g, b, c, GV_Edge_Type::True_Branch));
    ASSERT_TRUE(gv_graph_add_edge(&g, c, a));  // closes the loop
    ASSERT_TRUE(gv_graph_add_edge(&g, b, b));  // self-edge
    ASSERT_TRUE(gv_graph_add_edge(&g, b, d, GV_Edge_Type::False_Branch));
    EXPECT_FALSE(gv_graph_add_edge(&g, a, b));   // already there
    EXPECT_FALSE(gv_graph_add_edge(&g, a, 99));  // no such node
    GV_Layout layout;
    gv_layout_build(&layout, &g);
    // The edges c to a and b to b do not push nodes down. What remains puts a on 0, b on 1, and
    // both c and d on 2.
    EXPECT_EQ(layout.num_layers, 3);
    EXPECT_EQ(g.nodes[0].layer, 0);
    EXPECT_EQ(g.nodes[1].layer, 1);
    EXPECT_EQ(g.nodes[2].layer, 2);
    EXPECT_EQ(g.nodes[3].layer, 2);
    // Building the layout rewrites the types in the graph itself; edges that close no cycle keep
    // their branch type, as edges[1] does.
    EXPECT_EQ(g.edges[2].type, GV_Edge_Type::Backedge);
    EXPECT_EQ(g.edges[3].type, GV_Edge_Type::Backedge);  // the self-edge closes a cycle too
    EXPECT_EQ(g.edges[1].type, GV_Edge_Type::True_Branch);
    // Each node's predecessor list repeats the edge type, so the rewrite has to reach that entry
    // as well as g.edges.
    EXPECT_EQ(g.nodes[0].predecessors[0].type, GV_Edge_Type::Backedge);
    for (const GV_Edge& e : g.edges) {
        const GV_Layout_Node* from = gv_layout_get_node_by_block(&layout, e.source);
        const GV_Layout_Node* to = gv_layout_get_node_by_block(&layout, e.target);
        ASSERT_TRUE(from && to);
        GV_Edge_Path p = gv_edge_path_create();
        // Edges leave from the middle of the source's bottom and arrive at the middle of the
        // target's top, also for back edges and for the self-edge, whose two points lie on one
        // node.
        const GV_Point s{from->pos[0] + from->size[0] / 2, from->pos[1] + from->size[1]};
        const GV_Point t{to->pos[0] + to->size[0] / 2, to->pos[1]};
        if (e.type == GV_Edge_Type::Backedge) gv_edge_path_upward(&p, s, t);
        else gv_edge_path_downward(&p, s, t);
        EXPECT_LE(p.segments.size(), 5u);
    }
    // Layers lie below each other, inside the total size.
    const GV_Layout_Node* top = gv_layout_get_node_by_block(&layout, a);
    const GV_Layout_Node* bottom = gv_layout_get_node_by_block(&layout, d);
    EXPECT_LT(top->pos[1] + top->size[1], bottom->pos[1]);
    EXPECT_LE(bottom->pos[1] + bottom->size[1], layout.total_size[1]);
    EXPECT_EQ(gv_layout_get_node_by_block(&layout, 42), nullptr);
    // Back edges still count as predecessors: a is reached only by the edge from c, and that is
    // enough to keep it from being a root.
    EXPECT_EQ(gv_graph_get_roots(&g), std::vector<GV_Node_ID>{});  // every node has a predecessor
    gv_layout_destroy(&layout);
    EXPECT_EQ(layout.num_layers, 0);
}

TEST(Graph_Layout, ALongRingIsLaidOutWithoutRecursion) {
    GV_Graph g;
    // The ring is one chain with a layer per node, so a walk that recursed along the edges would
    // need 100000 nested calls.
    constexpr int n = 100000;
    for (int i = 0; i < n; ++i) gv_graph_add_node(&g, "", 10, 10);
    // The remainder turns the last edge into 99999 to 0. It closes the ring and is the one back
    // edge counted below.
    for (int i = 0; i < n; ++i) gv_graph_add_edge(&g, i, (i + 1) % n);
    GV_Layout layout;
    gv_layout_build(&layout, &g);
    EXPECT_EQ(layout.num_layers, n);
    int back = 0;
    for (const GV_Edge& e : g.edges) back += e.type == GV_Edge_Type::Backedge;
    EXPECT_EQ(back, 1);
}
