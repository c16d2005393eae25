// Cubic outlines become quadratics within the font compiler's tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "gk_outline.h"

namespace {

// Turns random cubics into chains of quadratics and checks that the chains join up and stay close
// to the curves. The cubic is evaluated directly at evenly spaced parameters, and each point's
// distance to the nearest quadratic of the chain is measured on short chords. The largest distance
// over the whole test decides the result.
gk::Point_D cubic_at(const gk::Point_D p[4], double t) {
    const double u = 1 - t;
    return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
            u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

// Distance from a point to a quadratic, by dense sampling of short chords.
double distance_to(const Slug_QuadraticBezier2D& q, gk::Point_D p) {
    double best = 1e30;
    auto at = [&](double t) {
        const double u = 1 - t;
        return gk::Point_D{u * u * q.p[0].x + 2 * u * t * q.p[1].x + t * t * q.p[2].x,
                           u * u * q.p[0].y + 2 * u * t * q.p[1].y + t * t * q.p[2].y};
    };
    gk::Point_D a = at(0);
    for (int i = 1; i <= 400; ++i) {
        const gk::Point_D b = at(i / 400.0);
        const double vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
        const double len = vx * vx + vy * vy;
        // The projection is clamped to the chord's ends, and a chord of zero length uses its start
        // instead of dividing by zero. For the chord (0,0)-(2,0) and the point (3,1), 6 / 4 = 1.5
        // becomes 1 and the distance is hypot(1, 1).
        const double s = len > 0 ? std::clamp((wx * vx + wy * vy) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(wx - s * vx, wy - s * vy));
        a = b;
    }
    return best;
}

}  // namespace

TEST(Outline, CubicsBecomeQuadraticsWithinAThousandthOfAnEm) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coordinate(-0.5, 1.5);  // em units, as glyphs are
    double worst = 0;
    for (int round = 0; round < 200; ++round) {
        gk::Point_D p[4];
        for (auto& q : p) q = {coordinate(rng), coordinate(rng)};
        std::vector<Slug_QuadraticBezier2D> out;
        // The conversion is asked for half the error allowed at the end, which leaves room for
        // float rounding and the chord sampling.
        gk::cubic_to_quadratics(p[0], p[1], p[2], p[3], 0.5e-3, &out);
        ASSERT_FALSE(out.empty());
        EXPECT_FLOAT_EQ(out.front().p[0].x, float(p[0].x));
        EXPECT_FLOAT_EQ(out.back().p[2].y, float(p[3].y));
        for (size_t i = 1; i < out.size(); ++i) {
            // Joints are compared exactly: neighbours must share the same float values, as even a
            // rounding gap would open the outline.
            EXPECT_EQ(out[i].p[0].x, out[i - 1].p[2].x) << "a continuous chain";
            EXPECT_EQ(out[i].p[0].y, out[i - 1].p[2].y);
        }
        for (int s = 0; s <= 64; ++s) {
            const gk::Point_D c = cubic_at(p, s / 64.0);
            double d = 1e30;
            for (const auto& q : out) d = std::min(d, distance_to(q, c));
            worst = std::max(worst, d);
        }
    }
    EXPECT_LT(worst, 1e-3);
    std::printf("worst cubic-to-quadratic distance: %.6f em\n", worst);
}
