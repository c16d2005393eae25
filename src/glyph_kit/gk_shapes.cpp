// Shape operations: rectangle and circle outlines, fills and strokes into
// the shared atlas texel formats.
//
// Fill curve texels (RGBA16F) hold each coordinate as a high and a low half
// so that shapes thousands of pixels wide keep sub-pixel precision:
//   (x0h, y0h, x1h, y1h), (x2h, y2h, x0l, y0l), (x1l, y1l, x2l, y2l)
// with coordinates in px relative to the shape's bounds. A fill's jacobian
// field carries its gradient: x = t at the vertex, y = colour 1 (r + g*256),
// z = colour 1 (b + a*256), w = 1 for a gradient, 0 for a plain colour.
//
// Stroke texels (RGBA32F): (p0, p1), (p2, h) in px relative to the corner
// of the outline's bounds grown by half the width, where the h of the first
// two curves together are a box (min x, min y, max x, max y) that the
// stroke does not reach by a margin of one px, and the other h are 0; the vertex banding holds (width, flat caps,
// closed, 0) and the jacobian (0, first, count, 0): the run of curves near
// the vertex's quad on a closed outline (count 0: all of them).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gk_bands.h"
#include "gk_half.h"
#include "glyph_kit.h"
#include "log.h"

namespace {

constexpr int32_t fill_texels_per_curve = 3;
constexpr int32_t stroke_texels_per_curve = 2;
constexpr int32_t max_stroke_curves = 16;
constexpr float fill_band_px = 2.5f;  // the band height fills aim at, in shape units
constexpr double pi = 3.14159265358979323846;

// Quadratic of the unit-circle arc from angle a to b (radians, y down).
Slug_QuadraticBezier2D arc_curve(double a, double b) {
    const double m = (a + b) * 0.5;
    const double k = 1.0 / std::cos((b - a) * 0.5);
    return {{{float(std::cos(a)), float(std::sin(a))},
             {float(std::cos(m) * k), float(std::sin(m) * k)},
             {float(std::cos(b)), float(std::sin(b))}}};
}

Slug_QuadraticBezier2D line_curve(Slug_Point2D a, Slug_Point2D b) {
    return {{a, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, b}};
}

bool finite_curves(const Slug_QuadraticBezier2D* curves, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (const auto& p : curves[i].p)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

Slug_Integer2D extent_of(int64_t texels, int32_t width) {
    if (width <= 0) return {0, 0};
    return {static_cast<int32_t>(texels % width), static_cast<int32_t>(texels / width)};
}

uint8_t unorm8(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Everything count and build must agree on for a fill.
struct Fill_Plan {
    bool ok;
    int32_t curve_count;
    Slug_Box2D bounds;  // shape coordinates
    gk::Band_Layout bands;
    int64_t curve_texels;
    int64_t band_texels;
};

Fill_Plan plan_fill(int32_t count, const Slug_QuadraticBezier2D* curves, const Slug_Band_Options* options,
                    Slug_FillWorkspace* ws) {
    Fill_Plan plan{};
    if (!curves || !ws || count <= 0 || count > Slug_Max_Fill_Curves || !finite_curves(curves, count)) return plan;
    plan.bounds = gk::curves_bounds(curves, count);
    if (!(plan.bounds.max.x > plan.bounds.min.x) || !(plan.bounds.max.y > plan.bounds.min.y)) return plan;
    // Curves relative to the bounds; the shader sees the same numbers.
    for (int32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            ws->curveArray[i].p[k].x = curves[i].p[k].x - plan.bounds.min.x;
            ws->curveArray[i].p[k].y = curves[i].p[k].y - plan.bounds.min.y;
        }
    const Slug_Box2D local{{0, 0}, {plan.bounds.max.x - plan.bounds.min.x, plan.bounds.max.y - plan.bounds.min.y}};
    const int32_t wanted = options && options->band_count > 0 ? options->band_count : Slug_Max_Bands;
    // Bands a few pixels tall: a pixel near an edge then meets only the few
    // curves of that stretch, and each band's solid and ink spans hug the
    // outline. Small shapes keep one band per curve.
    const float extent = std::max(local.max.x, local.max.y);
    const int32_t by_size = static_cast<int32_t>(std::min(std::ceil(extent / fill_band_px), 64.0f));
    const int32_t bands = std::clamp(std::min(wanted, std::max(count, by_size)), 1, int32_t{Slug_Max_Bands});
    plan.bands = gk::bands_layout(local, bands, bands);
    plan.band_texels = gk::bands_texel_count(ws->curveArray, count, plan.bands, true);
    if (plan.band_texels > 0xFFFF) {
        VX_LOG_WARN("fill of %d curves needs too much band data; not drawn", count);
        return plan;
    }
    plan.curve_texels = int64_t{count} * fill_texels_per_curve;
    plan.curve_count = count;
    plan.ok = true;
    return plan;
}

bool dest_fits(const Slug_Texture_Dest* dest, int64_t texels, Slug_Texture_Type type) {
    if (!dest || !dest->texels || dest->type != type || dest->width <= 0 || dest->height <= 0 || dest->x < 0 ||
        dest->y < 0 || dest->x >= dest->width || dest->width > 4096 || dest->height > 4096)
        return false;
    const int64_t start = int64_t{dest->y} * dest->width + dest->x;
    return start + texels <= int64_t{dest->width} * dest->height;
}

int64_t dest_start(const Slug_Texture_Dest* dest) { return int64_t{dest->y} * dest->width + dest->x; }

// `first`: the corners' index among the vertices this build writes.
void write_quad(Slug_Geometry_Buffer* geometry, const Slug_Vertex4U (&corners)[4], uint32_t first = 0) {
    auto* v = static_cast<Slug_Vertex4U*>(geometry->vertex_ptr);
    std::memcpy(v, corners, sizeof corners);
    const uint32_t base = geometry->vertex_index + first;
    const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    if (geometry->index_type == Slug_Index_Type_Index32) {
        auto* t = static_cast<uint32_t*>(geometry->triangle_ptr);
        for (int k = 0; k < 6; ++k) t[k] = idx[k];
        geometry->triangle_ptr = t + 6;
    } else {
        auto* t = static_cast<uint16_t*>(geometry->triangle_ptr);
        for (int k = 0; k < 6; ++k) t[k] = static_cast<uint16_t>(idx[k]);
        geometry->triangle_ptr = t + 6;
    }
    geometry->vertex_ptr = v + 4;
}

// Quad corners (0,0) (1,0) (1,1) (0,1) of a box with outward normals.
void quad_corners(Slug_Vertex4U (&out)[4], Slug_Box2D box, Slug_Point2D origin, Slug_Point2D offset) {
    const float xs[4] = {box.min.x, box.max.x, box.max.x, box.min.x};
    const float ys[4] = {box.min.y, box.min.y, box.max.y, box.max.y};
    const float nx[4] = {-1, 1, 1, -1};
    const float ny[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
        out[k] = {};
        out[k].position = {xs[k] + offset.x, ys[k] + offset.y, nx[k], ny[k]};
        out[k].texcoord = {xs[k] - origin.x, ys[k] - origin.y, 0, 0};
        out[k].jacobian = {1, 0, 0, 1};
    }
}

bool boxes_meet(const Slug_Box2D& a, const Slug_Box2D& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

float box_area(const Slug_Box2D& b) {
    return std::max(b.max.x - b.min.x, 0.0f) * std::max(b.max.y - b.min.y, 0.0f);
}

// A box, relative to origin, that stays farther than reach from every
// curve: the shader skips the curves for pixels inside it. The larger of
// two tries: the curves' bounds shrunk about their centre as far as needed
// (closed outlines around their middle), and the bounds cut down piece by
// piece on the side that keeps the most area. All 0 when neither is left.
void stroke_hole(const Slug_QuadraticBezier2D* curves, int32_t count, float reach, Slug_Point2D origin,
                 float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    std::vector<Slug_Box2D> keep_out;
    gk::curve_piece_boxes(curves, count, reach, keep_out);
    const Slug_Box2D bounds = gk::curves_bounds(curves, count);
    const Slug_Point2D centre{(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f};
    const Slug_Point2D half{(bounds.max.x - bounds.min.x) * 0.5f, (bounds.max.y - bounds.min.y) * 0.5f};
    auto scaled = [&](float s) {
        return Slug_Box2D{{centre.x - half.x * s, centre.y - half.y * s},
                          {centre.x + half.x * s, centre.y + half.y * s}};
    };
    auto clear = [&](const Slug_Box2D& box) {
        for (const Slug_Box2D& k : keep_out)
            if (boxes_meet(box, k)) return false;
        return true;
    };
    float lo = 0, hi = 1;
    for (int i = 0; i < 12; ++i) (clear(scaled((lo + hi) * 0.5f)) ? lo : hi) = (lo + hi) * 0.5f;
    Slug_Box2D best = scaled(lo);

    Slug_Box2D box = bounds;
    for (const Slug_Box2D& k : keep_out) {
        if (!boxes_meet(box, k)) continue;
        const Slug_Box2D cuts[4] = {{{k.max.x, box.min.y}, box.max},
                                    {box.min, {k.min.x, box.max.y}},
                                    {{box.min.x, k.max.y}, box.max},
                                    {box.min, {box.max.x, k.min.y}}};
        float best_area = -1;
        for (const Slug_Box2D& cut : cuts)
            if (box_area(cut) > best_area) best_area = box_area(cut), box = cut;
        if (!(best_area > 0)) break;
    }
    if (box_area(box) > box_area(best) && clear(box)) best = box;
    if (!(box_area(best) > 0)) return;
    out[0] = best.min.x - origin.x, out[1] = best.min.y - origin.y;
    out[2] = best.max.x - origin.x, out[3] = best.max.y - origin.y;
}

// The curves that can reach the pixels of curve i's quad, as the shortest
// run (first, count) around the closed outline that holds them all; count
// 0 when that is every curve. Pixels of the quad lie within half the width
// plus a pixel of curve i's hull, and a curve adds to a pixel only within
// half the width plus a pixel, so curves whose hulls are farther apart than
// the width plus stroke_near_margin (two pixels of up to two units each:
// the shader checks the pixel size) cannot matter there.
constexpr float stroke_near_margin = 4.0f;

void stroke_near_curves(const Slug_Box2D* hulls, int32_t count, int32_t i, float half, int32_t* first,
                        int32_t* run) {
    *first = 0;
    *run = 0;
    const float reach = 2.0f * half + stroke_near_margin;
    bool near[max_stroke_curves] = {};
    for (int32_t j = 0; j < count; ++j) {
        const float dx = std::max({hulls[j].min.x - hulls[i].max.x, hulls[i].min.x - hulls[j].max.x, 0.0f});
        const float dy = std::max({hulls[j].min.y - hulls[i].max.y, hulls[i].min.y - hulls[j].max.y, 0.0f});
        near[j] = j == i || dx * dx + dy * dy <= reach * reach;
    }
    int32_t best = count;
    for (int32_t s = 0; s < count; ++s) {
        if (!near[s]) continue;
        int32_t length = 0;
        for (int32_t j = 0; j < count; ++j)
            if (near[j]) length = std::max(length, (j - s + count) % count + 1);
        if (length < best) best = length, *first = s;
    }
    if (best < count) *run = best;
    else *first = 0;
}

bool stroke_ok(const Slug_Stroke_Data* stroke, int32_t count, const Slug_QuadraticBezier2D* curves) {
    return stroke && curves && count > 0 && count <= max_stroke_curves && std::isfinite(stroke->stroke_width) &&
           stroke->stroke_width > 0 && finite_curves(curves, count);
}

}  // namespace

extern "C" {

void slug_set_default_fill_data(Slug_Fill_Data* fill) {
    if (!fill) return;
    std::memset(fill, 0, sizeof *fill);
    fill->fill_color = {1, 1, 1, 1};
    fill->fill_rule_type = Slug_Fill_Rule_Nonzero;
    fill->gradient_type = Slug_Gradient_None;
    fill->gradient_color[0] = {1, 1, 1, 1};
    fill->gradient_color[1] = {1, 1, 1, 1};
}

void slug_set_default_stroke_data(Slug_Stroke_Data* stroke) {
    if (!stroke) return;
    std::memset(stroke, 0, sizeof *stroke);
    stroke->stroke_width = 1.0f;
    stroke->stroke_color = {0, 0, 0, 1};
    stroke->cap_type = Slug_StrokeCap_Flat;
    stroke->join_type = Slug_StrokeJoin_Bevel;
    stroke->miter_limit = 4.0f;
}

int32_t slug_make_rounded_rect_curves(Slug_Point2D min, Slug_Point2D max, Slug_Vector2D radii,
                                      Slug_QuadraticBezier2D* curves) {
    if (!curves || !(max.x > min.x) || !(max.y > min.y) || !std::isfinite(min.x) || !std::isfinite(min.y) ||
        !std::isfinite(max.x) || !std::isfinite(max.y))
        return 0;
    const float rx = std::clamp(std::isfinite(radii.x) ? radii.x : 0.0f, 0.0f, (max.x - min.x) * 0.5f);
    const float ry = std::clamp(std::isfinite(radii.y) ? radii.y : 0.0f, 0.0f, (max.y - min.y) * 0.5f);
    int32_t n = 0;
    if (rx <= 0 || ry <= 0) {
        const Slug_Point2D a{min.x, min.y}, b{max.x, min.y}, c{max.x, max.y}, d{min.x, max.y};
        curves[n++] = line_curve(a, b);
        curves[n++] = line_curve(b, c);
        curves[n++] = line_curve(c, d);
        curves[n++] = line_curve(d, a);
        return n;
    }
    // Clockwise on screen (y down): top edge, top-right corner, right edge...
    const Slug_Point2D centres[4] = {
        {max.x - rx, min.y + ry}, {max.x - rx, max.y - ry}, {min.x + rx, max.y - ry}, {min.x + rx, min.y + ry}};
    for (int corner = 0; corner < 4; ++corner) {
        const double start = -pi / 2 + corner * pi / 2;  // top-right corner starts pointing up
        const Slug_Point2D c = centres[corner];
        const Slug_Point2D prev_end = corner == 0 ? Slug_Point2D{min.x + rx, min.y} : curves[n - 1].p[2];
        const Slug_Point2D arc_start{c.x + float(std::cos(start)) * rx, c.y + float(std::sin(start)) * ry};
        if (prev_end.x != arc_start.x || prev_end.y != arc_start.y) curves[n++] = line_curve(prev_end, arc_start);
        for (int half = 0; half < 2; ++half) {
            Slug_QuadraticBezier2D q = arc_curve(start + half * pi / 4, start + (half + 1) * pi / 4);
            for (auto& p : q.p) p = {c.x + p.x * rx, c.y + p.y * ry};
            if (half == 0) q.p[0] = arc_start;
            curves[n++] = q;
        }
    }
    // The last arc ends where the first edge starts; close it exactly.
    curves[n - 1].p[2] = {min.x + rx, min.y};
    return n;
}

int32_t slug_make_circle_curves(Slug_Point2D centre, Slug_Vector2D radii, Slug_QuadraticBezier2D* curves,
                                int32_t first, int32_t last) {
    first = std::max(first, 0);
    last = std::min(last, 11);
    if (last < first) return 0;
    if (!curves) return last - first + 1;
    int32_t n = 0;
    for (int32_t i = first; i <= last; ++i) {
        Slug_QuadraticBezier2D q = arc_curve(i * pi / 6, (i + 1) * pi / 6);
        for (auto& p : q.p) p = {centre.x + p.x * radii.x, centre.y + p.y * radii.y};
        curves[n++] = q;
    }
    return n;
}

void slug_count_fill(const Slug_Fill_Data*, int32_t curve_count, const Slug_QuadraticBezier2D* curves,
                     Slug_Integer2D curve_atlas_size, Slug_Integer2D* curve_extent, Slug_Integer2D band_atlas_size,
                     Slug_Integer2D* band_extent, int32_t* vertex_count, int32_t* triangle_count,
                     const Slug_Band_Options* bands, Slug_FillWorkspace* workspace) {
    const Fill_Plan plan = plan_fill(curve_count, curves, bands, workspace);
    const bool ok = plan.ok && curve_atlas_size.x > 0 && band_atlas_size.x > 0;
    if (curve_extent) *curve_extent = ok ? extent_of(plan.curve_texels, curve_atlas_size.x) : Slug_Integer2D{0, 0};
    if (band_extent) *band_extent = ok ? extent_of(plan.band_texels, band_atlas_size.x) : Slug_Integer2D{0, 0};
    if (vertex_count) *vertex_count = ok ? 4 : 0;
    if (triangle_count) *triangle_count = ok ? 2 : 0;
}

void slug_build_fill(const Slug_Fill_Data* fill, int32_t curve_count, const Slug_QuadraticBezier2D* curves,
                     const Slug_Texture_Dest* curve_dest, const Slug_Texture_Dest* band_dest,
                     Slug_Geometry_Buffer* geometry, const Slug_Placement* placement,
                     const Slug_Band_Options* bands, Slug_FillWorkspace* workspace) {
    const Fill_Plan plan = plan_fill(curve_count, curves, bands, workspace);
    if (!plan.ok || !geometry || !geometry->vertex_ptr || !geometry->triangle_ptr) return;
    if (!dest_fits(curve_dest, plan.curve_texels, Slug_Texture_Float16) ||
        !dest_fits(band_dest, plan.band_texels, Slug_Texture_Uint16) ||
        plan.band_texels > static_cast<int64_t>(Slug_Curve_Index_Entries / 2)) {
        VX_LOG_WARN("fill texels do not fit their destination; not drawn");
        return;
    }
    // Curve texels, each coordinate as high + low halves.
    auto* curve_out = static_cast<uint16_t*>(curve_dest->texels);
    const int64_t curve_start = dest_start(curve_dest);
    for (int32_t i = 0; i < plan.curve_count; ++i) {
        const Slug_QuadraticBezier2D& c = workspace->curveArray[i];
        const float v[6] = {c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y};
        uint16_t hi[6], lo[6];
        for (int k = 0; k < 6; ++k) {
            hi[k] = gk::float_to_half(v[k]);
            lo[k] = gk::float_to_half(v[k] - gk::half_to_float(hi[k]));
        }
        const uint16_t texels[12] = {hi[0], hi[1], hi[2], hi[3], hi[4], hi[5], lo[0], lo[1], lo[2], lo[3], lo[4], lo[5]};
        const int64_t at = curve_start + int64_t{i} * fill_texels_per_curve;
        std::memcpy(curve_out + at * 4, texels, sizeof texels);
        workspace->curveLocation[i][0] = static_cast<uint16_t>(at % curve_dest->width);
        workspace->curveLocation[i][1] = static_cast<uint16_t>(at / curve_dest->width);
    }
    // Band data is made in the workspace, then copied to its place.
    uint16_t* band_temp = workspace->curveIndexTable;
    if (!gk::bands_write(workspace->curveArray, plan.curve_count, plan.bands, workspace->curveLocation, true,
                         band_temp))
        return;
    const int64_t band_start = dest_start(band_dest);
    std::memcpy(static_cast<uint16_t*>(band_dest->texels) + band_start * 2, band_temp,
                static_cast<size_t>(plan.band_texels) * 4);

    const Slug_Point2D offset = placement ? placement->offset : Slug_Point2D{0, 0};
    Slug_Vertex4U corners[4];
    quad_corners(corners, plan.bounds, plan.bounds.min, offset);
    Slug_Fill_Data defaults;
    slug_set_default_fill_data(&defaults);
    const Slug_Fill_Data& f = fill ? *fill : defaults;
    const bool gradient = f.gradient_type == Slug_Gradient_Linear;
    auto mul = [](const Slug_ColorRGBA& a, const Slug_ColorRGBA& b) {
        return Slug_ColorRGBA{a.red * b.red, a.green * b.green, a.blue * b.blue, a.alpha * b.alpha};
    };
    const Slug_ColorRGBA c0 = gradient ? mul(f.fill_color, f.gradient_color[0]) : f.fill_color;
    const Slug_ColorRGBA c1 = mul(f.fill_color, f.gradient_color[1]);
    for (auto& v : corners) {
        v.banding = {plan.bands.scale_x, plan.bands.scale_y, plan.bands.offset_x, plan.bands.offset_y};
        v.texcoord.z = static_cast<float>(band_start);
        v.texcoord.w = static_cast<float>((plan.bands.h_bands - 1) + (plan.bands.v_bands - 1) * 256);
        v.color = {unorm8(c0.red), unorm8(c0.green), unorm8(c0.blue), unorm8(c0.alpha)};
        if (gradient) {
            // The caller's shape coordinates: texcoord + bounds min.
            const float px = v.texcoord.x + plan.bounds.min.x, py = v.texcoord.y + plan.bounds.min.y;
            const float t = f.gradient_line.x * px + f.gradient_line.y * py + f.gradient_line.z;
            v.jacobian = {t, float(unorm8(c1.red) + unorm8(c1.green) * 256),
                          float(unorm8(c1.blue) + unorm8(c1.alpha) * 256), 1.0f};
        } else {
            v.jacobian = {0, 0, 0, 0};
        }
    }
    write_quad(geometry, corners);
}

void slug_count_stroke(const Slug_Stroke_Data* stroke, uint32_t, int32_t curve_count,
                       const Slug_QuadraticBezier2D* curves, Slug_Integer2D atlas_size, Slug_Integer2D* extent,
                       int32_t* vertex_count, int32_t* triangle_count, int32_t) {
    const bool ok = stroke_ok(stroke, curve_count, curves) && atlas_size.x > 0;
    if (extent) *extent = ok ? extent_of(int64_t{curve_count} * stroke_texels_per_curve, atlas_size.x) : Slug_Integer2D{0, 0};
    if (vertex_count) *vertex_count = ok ? 4 * curve_count : 0;
    if (triangle_count) *triangle_count = ok ? 2 * curve_count : 0;
}

void slug_build_stroke(const Slug_Stroke_Data* stroke, uint32_t flags, int32_t curve_count,
                       const Slug_QuadraticBezier2D* curves, const Slug_Texture_Dest* dest,
                       Slug_Geometry_Buffer* geometry, const Slug_Placement* placement, int32_t) {
    if (!stroke_ok(stroke, curve_count, curves) || !geometry || !geometry->vertex_ptr || !geometry->triangle_ptr)
        return;
    const int64_t texels = int64_t{curve_count} * stroke_texels_per_curve;
    if (!dest_fits(dest, texels, Slug_Texture_Float32)) {
        VX_LOG_WARN("stroke texels do not fit their destination; not drawn");
        return;
    }
    const float half = stroke->stroke_width * 0.5f;
    Slug_Box2D box = gk::curves_bounds(curves, curve_count);
    box.min.x -= half, box.min.y -= half, box.max.x += half, box.max.y += half;
    const Slug_Point2D origin = box.min;
    auto* out = static_cast<float*>(dest->texels);
    const int64_t start = dest_start(dest);
    float hole[4] = {0, 0, 0, 0};
    if (curve_count >= 2) stroke_hole(curves, curve_count, half + 1.0f, origin, hole);
    for (int32_t i = 0; i < curve_count; ++i) {
        const auto& c = curves[i];
        const float hx = i < 2 ? hole[i * 2] : 0.0f, hy = i < 2 ? hole[i * 2 + 1] : 0.0f;
        const float texel[8] = {c.p[0].x - origin.x, c.p[0].y - origin.y, c.p[1].x - origin.x, c.p[1].y - origin.y,
                                c.p[2].x - origin.x, c.p[2].y - origin.y, hx, hy};
        std::memcpy(out + (start + int64_t{i} * stroke_texels_per_curve) * 4, texel, sizeof texel);
    }
    // One quad per curve, over its control points grown by half the width,
    // instead of one over the whole outline, whose inside the stroke never
    // reaches. Every quad's pixels still measure all the curves, so where
    // quads meet they compute the same coverage, and the depth the first
    // one writes keeps the second from blending again.
    const Slug_Point2D offset = placement ? placement->offset : Slug_Point2D{0, 0};
    const bool closed = (flags & Slug_Stroke_Closed) != 0;
    const bool flat = !closed && stroke->cap_type != Slug_StrokeCap_Round;
    const Slug_ColorRGBA& col = stroke->stroke_color;
    Slug_Box2D hulls[max_stroke_curves];
    for (int32_t i = 0; i < curve_count; ++i) hulls[i] = gk::curves_bounds(&curves[i], 1);
    for (int32_t i = 0; i < curve_count; ++i) {
        Slug_Box2D piece = hulls[i];
        piece.min.x -= half, piece.min.y -= half, piece.max.x += half, piece.max.y += half;
        Slug_Vertex4U corners[4];
        quad_corners(corners, piece, origin, offset);
        int32_t near_first = 0, near_count = 0;
        if (closed) stroke_near_curves(hulls, curve_count, i, half, &near_first, &near_count);
        for (auto& v : corners) {
            v.texcoord.z = static_cast<float>(start);
            v.texcoord.w = static_cast<float>(curve_count);
            v.jacobian = {0, static_cast<float>(near_first), static_cast<float>(near_count), 0};
            v.banding = {stroke->stroke_width, flat ? 1.0f : 0.0f, closed ? 1.0f : 0.0f, 0.0f};
            v.color = {unorm8(col.red), unorm8(col.green), unorm8(col.blue), unorm8(col.alpha)};
        }
        write_quad(geometry, corners, 4 * static_cast<uint32_t>(i));
    }
}

}  // extern "C"
