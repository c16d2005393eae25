#version 450
// Strokes read only the curve texture (RGBA32F, two texels per curve):
// coverage comes from the distance to the outline's curves, which gives
// round joins and caps; open outlines with flat caps are cut at their ends.
#include "glyph_common.glsl"
#include "glyph_fragment_common.glsl"

vec2 bezier(vec2 a, vec2 b, vec2 c, float t) { return mix(mix(a, b, t), mix(b, c, t), t); }

// Distance from p to a quadratic: coarse samples, then Newton steps. A
// straight one (control point halfway, as outlines write their sides) is a
// segment: the projection is exact, and the search would find it anyway.
float curve_distance(vec2 p, vec2 a, vec2 b, vec2 c, out float best_t) {
    vec2 chord = c - a;
    float chord2 = dot(chord, chord);
    vec2 bend = a + c - 2.0 * b;
    if (dot(bend, bend) <= 1e-10 * chord2) {
        best_t = chord2 > 0.0 ? clamp(dot(p - a, chord) / chord2, 0.0, 1.0) : 0.0;
        return length(a + chord * best_t - p);
    }
    best_t = 0.0;
    float best = 1e30;
    // Loops, not unrolled: the CPU device compiles each body once at the
    // stroke pass's first draw instead of thirteen times.
    [[dont_unroll]] for (int i = 0; i <= 8; ++i) {
        float t = float(i) / 8.0;
        vec2 q = bezier(a, b, c, t) - p;
        float d = dot(q, q);
        if (d < best) {
            best = d;
            best_t = t;
        }
    }
    [[dont_unroll]] for (int i = 0; i < 4; ++i) {
        vec2 q = bezier(a, b, c, best_t) - p;
        vec2 d1 = 2.0 * mix(b - a, c - b, best_t);
        vec2 d2 = 2.0 * (c - 2.0 * b + a);
        float f = dot(q, d1);
        float g = dot(d1, d1) + dot(q, d2);
        if (abs(g) > 1e-12) best_t = clamp(best_t - f / g, 0.0, 1.0);
    }
    vec2 q = bezier(a, b, c, best_t) - p;
    return length(q);
}

// Coverage of the outline at p; ci is the curve texture, the same in every
// invocation that calls (see main).
float stroke_coverage(vec2 p, float ppe, uint ci) {
    float half_width = vresult_banding.x * 0.5;
    bool flat_caps = vresult_banding.y > 0.5;
    int first = vresult_glyph.x;
    int count = min(vresult_glyph.y, 16);
    int width = textureSize(curveTextures[ci], 0).x;
    float distance = 1e30;
    float cap = 1.0;
    // Past half the width plus half a pixel the coverage is zero; one pixel
    // of margin keeps rounding away from that edge.
    float reach = half_width + 1.0 / ppe;
    ivec2 start = texel_at(first, width);
    // A quad of a closed outline names the run of curves that can reach its
    // pixels (going on from the last curve to the first) while a pixel is
    // at most two units; the writer leaves the others out with that margin.
    int run_first = 0, run = count;
    if (vresult_glyph.w > 0 && ppe >= 0.75) {
        run_first = clamp(vresult_glyph.z, 0, count - 1);
        run = min(vresult_glyph.w, count);
    }
    // Inside the box kept in the first two curves' spare texel halves the
    // stroke is a pixel's width or more away (while a pixel is at most two
    // units): no coverage, whatever the curves.
    if (count >= 2 && ppe >= 0.5 && run == count) {
        ivec2 second = texel_next(start, width);
        vec4 a = texelFetch(curveTextures[ci], second, 0);
        vec4 b = texelFetch(curveTextures[ci], texel_next(texel_next(second, width), width), 0);
        if (all(greaterThan(p, a.zw)) && all(lessThan(p, b.zw))) return 0.0;
    }
    ivec2 at = run_first > 0 ? texel_at(first + 2 * run_first, width) : start;
    for (int k = 0; k < run; ++k) {
        int i = run_first + k;
        if (i >= count) {
            i -= count;
            if (i == 0) at = start;
        }
        vec4 t0 = texelFetch(curveTextures[ci], at, 0);
        at = texel_next(at, width);
        vec4 t1 = texelFetch(curveTextures[ci], at, 0);
        at = texel_next(at, width);
        // A quadratic lies inside its control points' box: when the box is
        // beyond the stroke's reach, so is the curve, and its exact distance
        // cannot change the coverage (zero from reach on). Skipping it spares
        // the sampling for most pixels of a large outline's quad.
        vec2 lo = min(min(t0.xy, t0.zw), t1.xy), hi = max(max(t0.xy, t0.zw), t1.xy);
        if (length(max(max(lo - p, p - hi), vec2(0.0))) < reach) {
            float t;
            distance = min(distance, curve_distance(p, t0.xy, t0.zw, t1.xy, t));
        }
        if (flat_caps && i == 0) {
            vec2 dir = t0.zw - t0.xy;
            if (dot(dir, dir) < 1e-12) dir = t1.xy - t0.xy;
            float along = dot(p - t0.xy, -normalize(dir));
            cap = min(cap, clamp(0.5 - along * ppe, 0.0, 1.0));
        }
        if (flat_caps && i == count - 1) {
            vec2 dir = t1.xy - t0.zw;
            if (dot(dir, dir) < 1e-12) dir = t1.xy - t0.xy;
            float along = dot(p - t1.xy, normalize(dir));
            cap = min(cap, clamp(0.5 - along * ppe, 0.0, 1.0));
        }
    }
    return clamp((half_width - distance) * ppe + 0.5, 0.0, 1.0) * cap;
}

// The outline of a box with round corners: (width, ·, ·, radius) here and
// the height in the banding's w; a height of 0 means no box.
layout(location = 6) flat in vec4 v_box;

// Coverage of that outline from the distance to the box's edge, which is
// what the curves approximate, without reading them. The box lies half the
// stroke's width inside the outline's space.
float outline_box_coverage(vec2 p, float ppe) {
    float half_width = vresult_banding.x * 0.5;
    vec2 half_size = 0.5 * vec2(v_box.x, vresult_banding.w);
    float r = v_box.w;
    vec2 q = abs(p - (half_width + half_size)) - (half_size - r);
    float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
    return clamp((half_width - abs(d)) * ppe + 0.5, 0.0, 1.0);
}

void main() {
    vec2 p = vresult_texcoord.xy;
    float ppe = 1.0 / max(length(fwidth(p)) * 0.70710678, 1e-8);
    float coverage = 0.0;
    // Uniform curve texture index per pass, as in shape_coverage; the box
    // choice likewise, so that the CPU device skips the side not taken.
    bool box = vresult_banding.w > 0.0;
    for (;;) {
        uint ci = subgroupBroadcastFirst(v_curve_index);
        bool first = subgroupBroadcastFirst(box);
        if (ci == v_curve_index && first == box) {
            if (first)
                coverage = outline_box_coverage(p, ppe);
            else
                coverage = stroke_coverage(p, ppe, ci);
            break;
        }
    }
    // Strokes write depth: a fragment without coverage must not hide others.
    if (coverage < 1.0 / 255.0) discard;
    fcolor = vec4(vresult_color.rgb, vresult_color.a * coverage);
}
