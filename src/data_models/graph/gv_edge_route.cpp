// Edge routing: see the header.
#include "gv_edge_route.h"

#include <cmath>

namespace {

// Builds the path of one edge from two end points: a single line when they share an x, otherwise
// three lines joined by two arcs, appended to the path in drawing order. The path is then split
// into separate line and arc lists for drawing, and each arc can be cut into four chords. Arc
// angles are stored as plain start and end values, so the direction of a turn is settled only when
// its chords are computed.
constexpr float PI = 3.14159265358979f;

void line(GV_Edge_Path* p, GV_Point a, GV_Point b) { p->segments.push_back({GV_Segment_Kind::Line, a, b, {}, 0, 0, 0}); }

void arc(GV_Edge_Path* p, GV_Point c, float r, float a0, float a1) {
    p->segments.push_back({GV_Segment_Kind::Arc, {}, {}, c, r, a0, a1});
}

// Below 16 units the two turns share the width: dx = 10 gives radius 5, so the horizontal run
// shrinks to zero length instead of doubling back.
float turn_radius(float dx) { return std::fabs(dx) < 16 ? std::fabs(dx) / 2 : 8; }

}  // namespace

GV_Edge_Path gv_edge_path_create() { return {}; }

void gv_edge_path_destroy(GV_Edge_Path* path) {
    if (path) *path = {};
}

void gv_edge_path_downward(GV_Edge_Path* p, GV_Point s, GV_Point e) {
    if (std::fabs(s.x - e.x) < 0.01f) {
        line(p, s, {e.x, e.y - 5});
        return;
    }
    // From (0,0) to (100,100): m = 50 and r = 8, so the line stops at (0,42), the arc about (8,42)
    // ends at (8,50), and the second turn runs from (92,50) to (100,58).
    const float m = (s.y + e.y) / 2, dx = e.x - s.x, r = turn_radius(dx);
    const float k = dx > 0 ? 1.0f : -1.0f;  // mirrors the turns for a leftward edge
    line(p, s, {s.x, m - r});
    if (dx > 0) arc(p, {s.x + r, m - r}, r, 180, 90);
    else arc(p, {s.x - r, m - r}, r, 0, 90);
    line(p, {s.x + k * r, m}, {e.x - k * r, m});
    if (dx > 0) arc(p, {e.x - r, m + r}, r, 270, 360);
    else arc(p, {e.x + r, m + r}, r, 270, 180);
    line(p, {e.x, m + r}, {e.x, e.y - 5});
}

void gv_edge_path_upward(GV_Edge_Path* p, GV_Point s, GV_Point e) {
    if (std::fabs(s.x - e.x) < 0.01f) {
        line(p, s, {e.x, e.y + 5});
        return;
    }
    const float m = (s.y + e.y) / 2, dx = e.x - s.x, r = turn_radius(dx);
    const float k = dx > 0 ? 1.0f : -1.0f;
    line(p, s, {s.x, m + r});
    // The vertical mirror of the downward turns. The leftward arc's 0 to 270 means 90 degrees
    // backwards, which the chord code recovers.
    if (dx > 0) arc(p, {s.x + r, m + r}, r, 180, 270);
    else arc(p, {s.x - r, m + r}, r, 0, 270);
    line(p, {s.x + k * r, m}, {e.x - k * r, m});
    if (dx > 0) arc(p, {e.x - r, m - r}, r, 90, 0);
    else arc(p, {e.x + r, m - r}, r, 90, 180);
    line(p, {e.x, m - r}, {e.x, e.y + 5});
}

GV_Edge_Geometry gv_edge_path_to_geometry(const GV_Edge_Path& path) {
    GV_Edge_Geometry g;
    for (const GV_Edge_Segment& s : path.segments) {
        if (s.kind == GV_Segment_Kind::Line)
            g.lines.push_back({s.from.x + 0.5f, s.from.y + 0.5f, s.to.x + 0.5f, s.to.y + 0.5f, 1.5f});
        else
            g.arcs.push_back({s.center.x + 0.5f, s.center.y + 0.5f, s.radius, s.start_angle, s.end_angle, 1.5f});
    }
    return g;
}

void gv_edge_geometry_destroy(GV_Edge_Geometry* geometry) {
    if (geometry) *geometry = {};
}

void gv_arc_chord_points(const GV_Arc_Item& a, GV_Point out[5]) {
    const float start = a.start_angle * PI / 180;
    float sweep = (a.end_angle - a.start_angle) * PI / 180;
    // Reduces the sweep to at most half a turn: 0 to 270 becomes -90, not three quarters round. A
    // sweep of exactly -180 is turned into +180 below.
    sweep = std::remainder(sweep, 2 * PI);
    if (sweep <= -PI) sweep += 2 * PI;
    for (int i = 0; i < 5; ++i) {
        const float t = start + sweep * float(i) / 4;
        out[i] = {a.cx + a.radius * std::cos(t), a.cy + a.radius * std::sin(t)};
    }
}
