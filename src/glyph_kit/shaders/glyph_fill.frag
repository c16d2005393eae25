#version 450
#include "glyph_common.glsl"
#include "glyph_fragment_common.glsl"

// A box with round corners: (0, 0, radius, 2); anything else has no box.
layout(location = 6) flat in vec4 v_box;

// Coverage of a box with round corners of radius r from the signed
// distance to its outline, without reading the curves, which on the CPU
// device are most of a fill's cost; the box is the bands' span. The curves' rays
// antialias with the distance along the nearer axis, so the distance is
// taken along the axis closest to the outline's normal, which keeps the
// edges as the curves draw them.
float rounded_box_coverage(vec2 p, vec2 ppe, float r) {
    int h_max = vresult_glyph.y & 0xFF;
    int v_max = vresult_glyph.y >> 8;
    vec2 lo = -vresult_banding.zw / vresult_banding.xy;
    vec2 hi = (vec2(float(v_max + 1), float(h_max + 1)) - vresult_banding.zw) / vresult_banding.xy;
    vec2 half_size = 0.5 * (hi - lo);
    vec2 q = (abs(p - 0.5 * (lo + hi)) - (half_size - r)) * ppe;
    vec2 corner = max(q, vec2(0.0));
    float reach = length(corner);
    float d = reach + min(max(q.x, q.y), 0.0) - r * 0.5 * (ppe.x + ppe.y);
    float along_axis = reach > 0.0 ? max(corner.x, corner.y) / reach : 1.0;
    return clamp(0.5 - d / along_axis, 0.0, 1.0);
}

void main() {
    vec2 p = vresult_texcoord.xy;
    vec2 ppe = 1.0 / max(fwidth(p), vec2(1e-8));
    // The branch must be taken by all the invocations shaded together for
    // the CPU device to skip the other side (see shape_coverage).
    bool box = v_box.w == 2.0;
    float coverage = 0.0;
    for (;;) {
        bool first = subgroupBroadcastFirst(box);
        if (first == box) {
            if (first)
                coverage = rounded_box_coverage(p, ppe, v_box.z);
            else
                coverage = shape_coverage(p, ppe, true);
            break;
        }
    }
    if (coverage < 1.0 / 255.0) discard;
    vec4 color = vresult_color;
    if (((vresult_glyph.z >> 16) & 1) != 0) {
        int rg = vresult_glyph.z & 0xFFFF, ba = vresult_glyph.w;
        vec4 second = vec4(float(rg & 0xFF), float(rg >> 8), float(ba & 0xFF), float(ba >> 8)) / 255.0;
        color = mix(vresult_color, second, clamp(vresult_texcoord.z, 0.0, 1.0));
    }
    fcolor = vec4(color.rgb, color.a * coverage);
}
