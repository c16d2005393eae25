// Outline conversion for the font compiler: cubic segments to quadratics.
#pragma once

#include <vector>

#include "glyph_kit.h"

namespace gk {

struct Point_D {
    double x, y;
};

// Appends quadratics that stay within `tolerance` of the cubic p0 c1 c2 p3
// (same units as the points), splitting it in halves as needed.
void cubic_to_quadratics(Point_D p0, Point_D c1, Point_D c2, Point_D p3, double tolerance,
                         std::vector<Slug_QuadraticBezier2D>* out);

}  // namespace gk
