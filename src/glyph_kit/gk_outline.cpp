/*
 * Turns a cubic into a chain of quadratics by recursive halving: a piece whose error bound fits
 * the tolerance is appended, any other is split at its midpoint, first half first, so the output
 * runs from p0 to p3.
 */
#include "gk_outline.h"

#include <cmath>

namespace gk {

namespace {

Point_D lerp(Point_D a, Point_D b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

void convert(Point_D p0, Point_D c1, Point_D c2, Point_D p3, double tolerance, int depth,
             std::vector<Slug_QuadraticBezier2D>* out) {
    // One quadratic with control (3 (c1 + c2) - p0 - p3) / 4 is within
    // sqrt(3)/36 |p3 - 3 c2 + 3 c1 - p0| of the cubic.
    const double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x;
    const double dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
    // Each halving divides (dx, dy) by 8: a length of 100 gives 4.81, then 0.60, then 0.075, so a
    // tolerance of 0.1 takes four quadratics.
    const double error = std::sqrt(3.0) / 36.0 * std::sqrt(dx * dx + dy * dy);
    // The depth limit ends the recursion at 65536 pieces, whatever the tolerance.
    if (error <= tolerance || depth >= 16) {
        const Point_D q{(3 * (c1.x + c2.x) - p0.x - p3.x) / 4, (3 * (c1.y + c2.y) - p0.y - p3.y) / 4};
        out->push_back({{{float(p0.x), float(p0.y)}, {float(q.x), float(q.y)}, {float(p3.x), float(p3.y)}}});
        return;
    }
    const Point_D a = lerp(p0, c1, 0.5), b = lerp(c1, c2, 0.5), c = lerp(c2, p3, 0.5);
    const Point_D d = lerp(a, b, 0.5), e = lerp(b, c, 0.5), m = lerp(d, e, 0.5);
    convert(p0, a, d, m, tolerance, depth + 1, out);
    convert(m, e, c, p3, tolerance, depth + 1, out);
}

}  // namespace

void cubic_to_quadratics(Point_D p0, Point_D c1, Point_D c2, Point_D p3, double tolerance,
                         std::vector<Slug_QuadraticBezier2D>* out) {
    convert(p0, c1, c2, p3, tolerance, 0, out);
}

}  // namespace gk
