// The coverage method shared by the reference rasteriser (and mirrored by
// the GLSL shaders): per sample, a horizontal and a vertical ray count the
// signed crossings of the curves of the sample's bands, each crossing
// weighted by how much of the pixel lies beyond it; the nonzero rule
// takes the magnitude. The ray with the nearest crossing decides, so each
// edge is antialiased by the ray that runs across it.
#pragma once

#include <algorithm>
#include <cmath>

namespace gk {

struct Ray_Sum {
    float winding = 0.0f;
    float nearest = 1e30f;  // px distance of the closest crossing
};

// Adds the crossings of a curve (translated so the sample is at the origin
// and scaled to pixels) with the ray along +x. Crossings are found per
// y-monotonic piece with the half-open rule "y > 0", so a curve joint on
// the ray is counted exactly once.
inline void ray_add(float x0, float y0, float x1, float y1, float x2, float y2, Ray_Sum* sum) {
    const float a = y0 - 2.0f * y1 + y2;
    const float b = y0 - y1;
    float ts[3] = {0.0f, 1.0f, 1.0f};
    float ys[3] = {y0, y2, y2};
    int pieces = 1;
    if (a != 0.0f) {
        const float tm = b / a;
        if (tm > 0.0f && tm < 1.0f) {
            ts[1] = tm;
            ys[1] = ((1 - tm) * (1 - tm)) * y0 + (2 * tm * (1 - tm)) * y1 + (tm * tm) * y2;
            ts[2] = 1.0f;
            ys[2] = y2;
            pieces = 2;
        }
    }
    for (int p = 0; p < pieces; ++p) {
        const bool ca = ys[p] > 0.0f, cb = ys[p + 1] > 0.0f;
        if (ca == cb) continue;
        const float ta = ts[p], tb = ts[p + 1];
        float t;
        const float scale = std::fabs(y0) + std::fabs(y1) + std::fabs(y2);
        if (std::fabs(a) <= 1e-6f * scale) {
            t = b != 0.0f ? y0 / (2.0f * b) : 0.5f * (ta + tb);
        } else {
            const float d = std::sqrt(std::max(b * b - a * y0, 0.0f));
            const float t1 = (b - d) / a, t2 = (b + d) / a;
            const float mid = 0.5f * (ta + tb);
            t = std::fabs(t1 - mid) <= std::fabs(t2 - mid) ? t1 : t2;
        }
        t = std::clamp(t, ta, tb);
        const float x = ((1 - t) * (1 - t)) * x0 + (2 * t * (1 - t)) * x1 + (t * t) * x2;
        sum->winding += (cb ? 1.0f : -1.0f) * std::clamp(x + 0.5f, 0.0f, 1.0f);
        sum->nearest = std::min(sum->nearest, std::fabs(x));
    }
}

inline float coverage_combine(const Ray_Sum& h, const Ray_Sum& v) {
    const float ch = std::min(std::fabs(h.winding), 1.0f);
    const float cv = std::min(std::fabs(v.winding), 1.0f);
    // An edge within half a pixel makes its ray's coverage fractional; the
    // ray whose crossing is nearest is the one across that edge.
    if (h.nearest < 0.5f || v.nearest < 0.5f) return h.nearest <= v.nearest ? ch : cv;
    return 0.5f * (ch + cv);
}

}  // namespace gk
