#include "gk_bands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gk_coverage.h"

namespace gk {

namespace {

// A curve belongs to every band its control hull touches, with a small
// margin so that a sample on a band edge never misses a crossing.
void band_span(float lo, float hi, float scale, float offset, int32_t bands, float margin, int32_t* first,
               int32_t* last) {
    float a = std::floor((lo - margin) * scale + offset);
    float b = std::floor((hi + margin) * scale + offset);
    if (std::isnan(a)) a = 0.0f;  // converting a NaN to an integer is undefined
    if (std::isnan(b)) b = static_cast<float>(bands - 1);
    *first = static_cast<int32_t>(std::clamp(a, 0.0f, static_cast<float>(bands - 1)));
    *last = static_cast<int32_t>(std::clamp(b, 0.0f, static_cast<float>(bands - 1)));
}

void hull(const Slug_QuadraticBezier2D& c, float* x0, float* y0, float* x1, float* y1) {
    *x0 = std::min({c.p[0].x, c.p[1].x, c.p[2].x});
    *x1 = std::max({c.p[0].x, c.p[1].x, c.p[2].x});
    *y0 = std::min({c.p[0].y, c.p[1].y, c.p[2].y});
    *y1 = std::max({c.p[0].y, c.p[1].y, c.p[2].y});
}

template <typename Visit>
void for_each_membership(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout,
                         Visit&& visit) {
    const float margin_y = layout.scale_y > 0 ? 1e-3f / layout.scale_y : 1e-3f;
    const float margin_x = layout.scale_x > 0 ? 1e-3f / layout.scale_x : 1e-3f;
    for (int32_t i = 0; i < count; ++i) {
        float x0, y0, x1, y1;
        hull(curves[i], &x0, &y0, &x1, &y1);
        int32_t first, last;
        band_span(y0, y1, layout.scale_y, layout.offset_y, layout.h_bands, margin_y, &first, &last);
        for (int32_t b = first; b <= last; ++b) visit(b, i);
        band_span(x0, x1, layout.scale_x, layout.offset_x, layout.v_bands, margin_x, &first, &last);
        for (int32_t b = first; b <= last; ++b) visit(layout.h_bands + b, i);
    }
}

// Winding number of the curves around (x, y). The point lies in a gap that
// no curve enters, so scaling the distances far up turns every crossing's
// weight into a whole one.
int winding_at(const Slug_QuadraticBezier2D* curves, int32_t count, float x, float y) {
    constexpr float far = 1e4f;
    Ray_Sum sum;
    for (int32_t i = 0; i < count; ++i) {
        const Slug_QuadraticBezier2D& c = curves[i];
        // A curve stays within its control points' heights.
        const float lo = std::min(std::min(c.p[0].y, c.p[1].y), c.p[2].y);
        const float hi = std::max(std::max(c.p[0].y, c.p[1].y), c.p[2].y);
        if (lo > y || hi < y) continue;
        ray_add((c.p[0].x - x) * far, (c.p[0].y - y) * far, (c.p[1].x - x) * far, (c.p[1].y - y) * far,
                (c.p[2].x - x) * far, (c.p[2].y - y) * far, &sum);
    }
    return static_cast<int>(std::lround(sum.winding));
}

// The widest curve-free x range of band b (grown by the margin) that lies
// inside the shape, as whole eighths inside it. pieces: the curves' piece
// boxes in order of their left edges.
void solid_span(const Slug_QuadraticBezier2D* curves, int32_t count, const std::vector<Slug_Box2D>& pieces,
                const Band_Layout& layout, int32_t b, uint16_t out[2]) {
    out[0] = out[1] = 0;
    if (!(layout.scale_y > 0)) return;
    const float y0 = (static_cast<float>(b) - layout.offset_y) / layout.scale_y;
    const float y1 = (static_cast<float>(b + 1) - layout.offset_y) / layout.scale_y;
    const float lo_y = y0 - solid_span_margin, hi_y = y1 + solid_span_margin;
    float best_lo = 0, best_hi = 0;
    float reach = -INFINITY;  // right end of the curves merged so far
    for (const Slug_Box2D& p : pieces) {
        if (p.max.y < lo_y || p.min.y > hi_y) continue;
        const float x0 = p.min.x, x1 = p.max.x;
        if (reach > -INFINITY && x0 > reach && x0 - reach > best_hi - best_lo &&
            winding_at(curves, count, (reach + x0) * 0.5f, (y0 + y1) * 0.5f) != 0) {
            best_lo = reach;
            best_hi = x0;
        }
        reach = std::max(reach, x1);
    }
    const float lo = std::ceil(best_lo * solid_span_unit), hi = std::floor(best_hi * solid_span_unit);
    if (!(lo >= 0 && hi > lo && lo < 65535.0f)) return;
    out[0] = static_cast<uint16_t>(lo);
    out[1] = static_cast<uint16_t>(std::min(hi, 65535.0f));
}

// The x range that band b (grown by the margin) has curves in, as whole
// eighths around it; (65535, 0) when it has none, as then no part of the
// band is inside the shape.
void ink_span(const std::vector<Slug_Box2D>& pieces, const Band_Layout& layout, int32_t b, uint16_t out[2]) {
    out[0] = 0;
    out[1] = 65535;
    if (!(layout.scale_y > 0)) return;
    const float y0 = (static_cast<float>(b) - layout.offset_y) / layout.scale_y;
    const float y1 = (static_cast<float>(b + 1) - layout.offset_y) / layout.scale_y;
    const float lo_y = y0 - solid_span_margin, hi_y = y1 + solid_span_margin;
    float lo = INFINITY, hi = -INFINITY;
    for (const Slug_Box2D& p : pieces) {
        if (p.max.y < lo_y || p.min.y > hi_y) continue;
        lo = std::min(lo, p.min.x);
        hi = std::max(hi, p.max.x);
    }
    if (lo > hi) {
        out[0] = 65535;
        out[1] = 0;
        return;
    }
    const float l = std::floor(lo * solid_span_unit), h = std::ceil(hi * solid_span_unit);
    out[0] = static_cast<uint16_t>(std::clamp(l, 0.0f, 65535.0f));
    out[1] = static_cast<uint16_t>(std::clamp(h, 0.0f, 65535.0f));
}

}  // namespace

Band_Layout bands_layout(Slug_Box2D bounds, int32_t h_bands, int32_t v_bands) {
    Band_Layout layout{};
    layout.h_bands = std::max(1, h_bands);
    layout.v_bands = std::max(1, v_bands);
    const float w = bounds.max.x - bounds.min.x;
    const float h = bounds.max.y - bounds.min.y;
    layout.scale_x = w > 0 ? static_cast<float>(layout.v_bands) / w : 0.0f;
    layout.scale_y = h > 0 ? static_cast<float>(layout.h_bands) / h : 0.0f;
    layout.offset_x = -bounds.min.x * layout.scale_x;
    layout.offset_y = -bounds.min.y * layout.scale_y;
    return layout;
}

void curve_piece_boxes(const Slug_QuadraticBezier2D* curves, int32_t count, float grow, std::vector<Slug_Box2D>& out) {
    auto point_at = [](const Slug_QuadraticBezier2D& c, float t) {
        const float u = 1 - t;
        return Slug_Point2D{u * u * c.p[0].x + 2 * u * t * c.p[1].x + t * t * c.p[2].x,
                            u * u * c.p[0].y + 2 * u * t * c.p[1].y + t * t * c.p[2].y};
    };
    out.clear();
    out.reserve(static_cast<size_t>(count) * 4);
    for (int32_t i = 0; i < count; ++i) {
        const Slug_QuadraticBezier2D& c = curves[i];
        // A line (control point halfway) is its own box; the box of a whole
        // arc is wide, those of its quarters hug it.
        const bool line = c.p[1].x == (c.p[0].x + c.p[2].x) * 0.5f && c.p[1].y == (c.p[0].y + c.p[2].y) * 0.5f;
        const int pieces = line ? 1 : 4;
        for (int k = 0; k < pieces; ++k) {
            const float ta = float(k) / pieces, tb = float(k + 1) / pieces;
            const Slug_Point2D a = point_at(c, ta), b = point_at(c, tb);
            // The piece's control point: where the tangents at its ends meet.
            const Slug_Point2D m = point_at(c, (ta + tb) * 0.5f);
            const Slug_Point2D h{2 * m.x - 0.5f * (a.x + b.x), 2 * m.y - 0.5f * (a.y + b.y)};
            out.push_back({{std::min(std::min(a.x, b.x), h.x) - grow, std::min(std::min(a.y, b.y), h.y) - grow},
                           {std::max(std::max(a.x, b.x), h.x) + grow, std::max(std::max(a.y, b.y), h.y) + grow}});
        }
    }
}

Slug_Box2D curves_bounds(const Slug_QuadraticBezier2D* curves, int32_t count) {
    Slug_Box2D box{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    for (int32_t i = 0; i < count; ++i) {
        for (const Slug_Point2D& p : curves[i].p) {
            box.min.x = std::min(box.min.x, p.x);
            box.min.y = std::min(box.min.y, p.y);
            box.max.x = std::max(box.max.x, p.x);
            box.max.y = std::max(box.max.y, p.y);
        }
    }
    return box;
}

int64_t bands_texel_count(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout,
                          bool solid_spans) {
    int64_t total = layout.h_bands + layout.v_bands + (solid_spans ? 2 * layout.h_bands : 0);
    for_each_membership(curves, count, layout, [&](int32_t, int32_t) { ++total; });
    return total;
}

bool bands_write(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout,
                 const uint16_t (*curve_locations)[2], bool solid_spans, uint16_t* out) {
    const int32_t headers = layout.h_bands + layout.v_bands;
    uint32_t counts[2 * 32] = {};
    for_each_membership(curves, count, layout, [&](int32_t band, int32_t) { ++counts[band]; });
    if (solid_spans) {
        std::vector<Slug_Box2D> pieces;
        curve_piece_boxes(curves, count, 0.0f, pieces);
        std::sort(pieces.begin(), pieces.end(),
                  [](const Slug_Box2D& l, const Slug_Box2D& r) { return l.min.x < r.min.x; });
        for (int32_t b = 0; b < layout.h_bands; ++b) {
            solid_span(curves, count, pieces, layout, b, &out[(headers + b) * 2]);
            ink_span(pieces, layout, b, &out[(headers + layout.h_bands + b) * 2]);
        }
    }
    uint32_t next = static_cast<uint32_t>(headers + (solid_spans ? 2 * layout.h_bands : 0));
    for (int32_t b = 0; b < headers; ++b) {
        if (counts[b] > 0xFFFF || next > 0xFFFF) return false;
        out[b * 2] = static_cast<uint16_t>(counts[b]);
        out[b * 2 + 1] = static_cast<uint16_t>(next);
        next += counts[b];
    }
    // Each list runs from the curve reaching farthest along its band's ray
    // (+x for horizontal bands, +y for vertical ones) to the one reaching
    // least, so a sample stops at the first curve that ends behind it.
    struct Member {
        int32_t band;
        float reach;
        int32_t curve;
    };
    std::vector<Member> members;
    members.reserve(static_cast<size_t>(next - static_cast<uint32_t>(headers)));
    for_each_membership(curves, count, layout, [&](int32_t band, int32_t curve) {
        float x0, y0, x1, y1;
        hull(curves[curve], &x0, &y0, &x1, &y1);
        members.push_back({band, band < layout.h_bands ? x1 : y1, curve});
    });
    std::sort(members.begin(), members.end(), [](const Member& l, const Member& r) {
        if (l.band != r.band) return l.band < r.band;
        return l.reach != r.reach ? l.reach > r.reach : l.curve < r.curve;
    });
    // Sorted by band, each band's members fill its list from its start.
    uint32_t at = static_cast<uint32_t>(headers + (solid_spans ? 2 * layout.h_bands : 0));
    for (const Member& m : members) {
        out[at * 2] = curve_locations[m.curve][0];
        out[at * 2 + 1] = curve_locations[m.curve][1];
        ++at;
    }
    return true;
}

}  // namespace gk
