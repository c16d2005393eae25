// Routing of one edge between placed nodes: a vertical run from the start,
// a horizontal run halfway, a vertical run into the end, joined by
// quarter-circle turns. A fixed number of segments per edge, whatever the
// graph looks like.
#pragma once

#include <cstdint>
#include <vector>

struct GV_Point {
    float x = 0, y = 0;
};

enum class GV_Segment_Kind : uint8_t { Line = 0, Arc = 1 };

// Angles in degrees: 0 points to +x, 90 to +y (down on screen).
struct GV_Edge_Segment {
    GV_Segment_Kind kind = GV_Segment_Kind::Line;
    GV_Point from, to;  // line
    GV_Point center;    // arc
    float radius = 0, start_angle = 0, end_angle = 0;
};

struct GV_Edge_Path {
    std::vector<GV_Edge_Segment> segments;
};

struct GV_Line_Item {
    float x1, y1, x2, y2, width;
};

struct GV_Arc_Item {
    float cx, cy, radius, start_angle, end_angle, width;
};

struct GV_Edge_Geometry {
    std::vector<GV_Line_Item> lines;
    std::vector<GV_Arc_Item> arcs;
};

GV_Edge_Path gv_edge_path_create();
void gv_edge_path_destroy(GV_Edge_Path* path);

// A forward edge from `start` (bottom centre of the source) to `end` (top
// centre of the target), stopping 5 units above the target.
void gv_edge_path_downward(GV_Edge_Path* path, GV_Point start, GV_Point end);
// A back edge, stopping 5 units below the target's top centre.
void gv_edge_path_upward(GV_Edge_Path* path, GV_Point start, GV_Point end);

// Lines and arcs moved by half a unit onto pixel centres, width 1.5.
GV_Edge_Geometry gv_edge_path_to_geometry(const GV_Edge_Path& path);
void gv_edge_geometry_destroy(GV_Edge_Geometry* geometry);

// The five points of an arc's four chords: the sweep taken the short way
// round, cut into quarters.
void gv_arc_chord_points(const GV_Arc_Item& arc, GV_Point out[5]);
