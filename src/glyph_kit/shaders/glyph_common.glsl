// Shared by the kit's shaders: instance records, texel addressing and the
// coverage method (the reference rasteriser runs the same steps on the CPU).
#extension GL_EXT_control_flow_attributes : require

// Linear texel index to a texel of a texture `width` texels wide; data may
// wrap from one row to the next. Integer division has no vector form on the
// CPU device, which then divides lane by lane: a float quotient (indices stay
// below 2^24, so it is off by at most one) corrected once is much cheaper.
ivec2 texel_at(int index, int width) {
    int y = int(float(index) / float(width));
    int x = index - y * width;
    if (x < 0) {
        y -= 1;
        x += width;
    } else if (x >= width) {
        y += 1;
        x -= width;
    }
    return ivec2(x, y);
}

// The texel after t in a run that wraps at the row's end.
ivec2 texel_next(ivec2 t, int width) { return t.x + 1 < width ? ivec2(t.x + 1, t.y) : ivec2(0, t.y + 1); }

struct Ray_Sum {
    float winding;
    float nearest;  // px distance of the closest crossing
};

// One y-monotonic piece [ta, tb] of the curve, its ends at heights ya, yb.
void ray_piece(vec2 p0, vec2 p1, vec2 p2, float a, float b, float ta, float tb, float ya, float yb,
               inout Ray_Sum sum) {
    bool ca = ya > 0.0;
    bool cb = yb > 0.0;
    if (ca == cb) return;
    float t;
    float scale = abs(p0.y) + abs(p1.y) + abs(p2.y);
    if (abs(a) <= 1e-6 * scale) {
        t = b != 0.0 ? p0.y / (2.0 * b) : 0.5 * (ta + tb);
    } else {
        float d = sqrt(max(b * b - a * p0.y, 0.0));
        float t1 = (b - d) / a, t2 = (b + d) / a;
        float mid = 0.5 * (ta + tb);
        t = abs(t1 - mid) <= abs(t2 - mid) ? t1 : t2;
    }
    t = clamp(t, ta, tb);
    float x = (1.0 - t) * (1.0 - t) * p0.x + 2.0 * t * (1.0 - t) * p1.x + t * t * p2.x;
    sum.winding += (cb ? 1.0 : -1.0) * clamp(x + 0.5, 0.0, 1.0);
    sum.nearest = min(sum.nearest, abs(x));
}

// Crossings of one curve (sample at the origin, pixel units) with the ray
// along +x, per y-monotonic piece with the half-open rule "y > 0", so a
// joint of two curves on the ray counts once. The one or two pieces go
// through one call in a loop, its bounds picked per piece rather than read
// from small arrays, which the CPU device would keep in memory per lane:
// written out, the three calls tripled what that device compiles of them.
void ray_add(vec2 p0, vec2 p1, vec2 p2, inout Ray_Sum sum) {
    // The curve stays inside its control points' box: a box wholly on one
    // side of the ray has no crossing, and one wholly half a pixel or more
    // behind the sample adds no winding and no crossing nearer than the
    // half pixel the combination looks at.
    if (min(min(p0.y, p1.y), p2.y) > 0.0 || max(max(p0.y, p1.y), p2.y) <= 0.0) return;
    if (max(max(p0.x, p1.x), p2.x) < -0.5) return;
    float a = p0.y - 2.0 * p1.y + p2.y;
    float b = p0.y - p1.y;
    float tm = a != 0.0 ? b / a : -1.0;
    // Split at the turning point tm when it lies inside the curve.
    bool split = tm > 0.0 && tm < 1.0;
    float ym = (1.0 - tm) * (1.0 - tm) * p0.y + 2.0 * tm * (1.0 - tm) * p1.y + tm * tm * p2.y;
    [[dont_unroll]] for (int piece = 0; piece < (split ? 2 : 1); ++piece) {
        bool ends_at_tm = piece == 0 && split;
        ray_piece(p0, p1, p2, a, b, piece == 0 ? 0.0 : tm, ends_at_tm ? tm : 1.0, piece == 0 ? p0.y : ym,
                  ends_at_tm ? ym : p2.y, sum);
    }
}

// Nonzero rule; the ray with the nearest crossing antialiases its edge.
float coverage_combine(Ray_Sum h, Ray_Sum v) {
    float ch = min(abs(h.winding), 1.0);
    float cv = min(abs(v.winding), 1.0);
    if (h.nearest < 0.5 || v.nearest < 0.5) return h.nearest <= v.nearest ? ch : cv;
    return 0.5 * (ch + cv);
}
