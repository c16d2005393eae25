#include "gk_bands.h"

#include <algorithm>
#include <cmath>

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

int64_t bands_texel_count(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout) {
    int64_t total = layout.h_bands + layout.v_bands;
    for_each_membership(curves, count, layout, [&](int32_t, int32_t) { ++total; });
    return total;
}

bool bands_write(const Slug_QuadraticBezier2D* curves, int32_t count, const Band_Layout& layout,
                 const uint16_t (*curve_locations)[2], uint16_t* out) {
    const int32_t headers = layout.h_bands + layout.v_bands;
    uint32_t counts[2 * 32] = {};
    uint32_t starts[2 * 32] = {};
    for_each_membership(curves, count, layout, [&](int32_t band, int32_t) { ++counts[band]; });
    uint32_t next = static_cast<uint32_t>(headers);
    for (int32_t b = 0; b < headers; ++b) {
        starts[b] = next;
        if (counts[b] > 0xFFFF || next > 0xFFFF) return false;
        out[b * 2] = static_cast<uint16_t>(counts[b]);
        out[b * 2 + 1] = static_cast<uint16_t>(next);
        next += counts[b];
    }
    uint32_t filled[2 * 32] = {};
    for_each_membership(curves, count, layout, [&](int32_t band, int32_t curve) {
        const uint32_t at = starts[band] + filled[band]++;
        out[at * 2] = curve_locations[curve][0];
        out[at * 2 + 1] = curve_locations[curve][1];
    });
    return true;
}

}  // namespace gk
