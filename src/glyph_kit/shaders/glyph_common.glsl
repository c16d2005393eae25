// Shared by the kit's shaders: instance records, texel addressing and the
// coverage method (the reference rasteriser runs the same steps on the CPU).

// Linear texel index to a texel of a texture `width` texels wide; data may
// wrap from one row to the next.
ivec2 texel_at(int index, int width) { return ivec2(index % width, index / width); }

struct Ray_Sum {
    float winding;
    float nearest;  // px distance of the closest crossing
};

// Crossings of one curve (sample at the origin, pixel units) with the ray
// along +x, per y-monotonic piece with the half-open rule "y > 0", so a
// joint of two curves on the ray counts once.
void ray_add(vec2 p0, vec2 p1, vec2 p2, inout Ray_Sum sum) {
    float a = p0.y - 2.0 * p1.y + p2.y;
    float b = p0.y - p1.y;
    float ts[3] = float[3](0.0, 1.0, 1.0);
    float ys[3] = float[3](p0.y, p2.y, p2.y);
    int pieces = 1;
    if (a != 0.0) {
        float tm = b / a;
        if (tm > 0.0 && tm < 1.0) {
            ts[1] = tm;
            ys[1] = (1.0 - tm) * (1.0 - tm) * p0.y + 2.0 * tm * (1.0 - tm) * p1.y + tm * tm * p2.y;
            ts[2] = 1.0;
            ys[2] = p2.y;
            pieces = 2;
        }
    }
    for (int k = 0; k < pieces; ++k) {
        bool ca = ys[k] > 0.0;
        bool cb = ys[k + 1] > 0.0;
        if (ca == cb) continue;
        float ta = ts[k], tb = ts[k + 1];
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
}

// Nonzero rule; the ray with the nearest crossing antialiases its edge.
float coverage_combine(Ray_Sum h, Ray_Sum v) {
    float ch = min(abs(h.winding), 1.0);
    float cv = min(abs(v.winding), 1.0);
    if (h.nearest < 0.5 || v.nearest < 0.5) return h.nearest <= v.nearest ? ch : cv;
    return 0.5 * (ch + cv);
}
