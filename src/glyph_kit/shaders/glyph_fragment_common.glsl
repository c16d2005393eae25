#extension GL_EXT_nonuniform_qualifier : require
#extension GL_KHR_shader_subgroup_ballot : require

layout(set = 0, binding = 0) uniform sampler2D curveTextures[];
layout(set = 0, binding = 1) uniform usampler2D bandTextures[];

layout(location = 0) in vec4 vresult_color;
layout(location = 1) in vec4 vresult_texcoord;
layout(location = 2) flat in vec4 vresult_banding;
layout(location = 3) flat in ivec4 vresult_glyph;
layout(location = 4) flat in uint v_curve_index;
layout(location = 5) flat in uint v_band_index;

layout(location = 0) out vec4 fcolor;

// Coverage of a curve-and-band shape at shape-space point p with ppe pixels
// per shape unit. split_halves: fill texels keep each coordinate as a high
// and a low half (3 texels per curve) instead of 2 texels.
float shape_coverage_in(vec2 p, vec2 ppe, bool split_halves, uint ci, uint bi) {
    int band_start = vresult_glyph.x;
    int h_max = vresult_glyph.y & 0xFF;
    int v_max = vresult_glyph.y >> 8;
    int hb = int(clamp(floor(p.y * vresult_banding.y + vresult_banding.w), 0.0, float(h_max)));
    int vb = int(clamp(floor(p.x * vresult_banding.x + vresult_banding.z), 0.0, float(v_max)));
    int band_width = textureSize(bandTextures[bi], 0).x;
    int curve_width = textureSize(curveTextures[ci], 0).x;
    Ray_Sum sums[2];
    sums[0] = Ray_Sum(0.0, 1e30);
    sums[1] = Ray_Sum(0.0, 1e30);
    int headers[2] = int[2](hb, h_max + 1 + vb);
    for (int dir = 0; dir < 2; ++dir) {
        uvec2 header = texelFetch(bandTextures[bi],
                                  texel_at(band_start + headers[dir], band_width), 0).xy;
        for (uint k = 0u; k < header.x; ++k) {
            uvec2 ref = texelFetch(bandTextures[bi],
                                   texel_at(band_start + int(header.y + k), band_width), 0).xy;
            int at = int(ref.y) * curve_width + int(ref.x);
            vec4 t0 = texelFetch(curveTextures[ci], texel_at(at, curve_width), 0);
            vec4 t1 = texelFetch(curveTextures[ci], texel_at(at + 1, curve_width), 0);
            vec2 a = t0.xy, b = t0.zw, c = t1.xy;
            if (split_halves) {
                vec4 t2 = texelFetch(curveTextures[ci], texel_at(at + 2, curve_width), 0);
                a += t1.zw;
                b += t2.xy;
                c += t2.zw;
            }
            a = (a - p) * ppe;
            b = (b - p) * ppe;
            c = (c - p) * ppe;
            if (dir == 0) {
                ray_add(a, b, c, sums[0]);
            } else {
                ray_add(a.yx, b.yx, c.yx, sums[1]);
            }
        }
    }
    return coverage_combine(sums[0], sums[1]);
}

// The texture indices are flat per instance, but a compiler cannot know that
// the invocations running together agree, and the software device then
// fetches lane by lane, which made fills and text several times dearer
// than needed there. Taking the first invocation's indices makes them
// uniform; invocations with other indices take their turn in a later pass of
// the loop, so the result is the same whatever the grouping.
float shape_coverage(vec2 p, vec2 ppe, bool split_halves) {
    for (;;) {
        uint ci = subgroupBroadcastFirst(v_curve_index);
        uint bi = subgroupBroadcastFirst(v_band_index);
        if (ci == v_curve_index && bi == v_band_index) return shape_coverage_in(p, ppe, split_halves, ci, bi);
    }
}
