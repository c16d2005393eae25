#extension GL_EXT_nonuniform_qualifier : require
#extension GL_KHR_shader_subgroup_ballot : require
#extension GL_KHR_shader_subgroup_vote : require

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
// per shape unit. fill: fill texels keep each coordinate as a high and a low
// half (3 texels per curve) instead of 2 texels, and the band run holds a
// solid span and an ink span per horizontal band after its headers.
float shape_coverage_in(vec2 p, vec2 ppe, bool fill, uint ci, uint bi) {
    int band_start = vresult_glyph.x;
    int h_max = vresult_glyph.y & 0xFF;
    int v_max = vresult_glyph.y >> 8;
    float fb = p.y * vresult_banding.y + vresult_banding.w;
    int hb = int(clamp(floor(fb), 0.0, float(h_max)));
    int vb = int(clamp(floor(p.x * vresult_banding.x + vresult_banding.z), 0.0, float(v_max)));
    int band_width = textureSize(bandTextures[bi], 0).x;
    vec2 half_pixel = 0.5 / ppe;
    // Coverage settled without reading curves, or -1. The CPU device runs
    // every branch whose condition differs between the invocations shaded
    // together, masked, so a pixel that returns early spares nothing while
    // its neighbours go on; only a condition that holds for all of them (a
    // vote) skips the curve loops for real.
    float known = -1.0;
    // The bands span the curves' bounds (the quad adds a pixel around
    // them). A pixel whose square lies outside the bounds sees every
    // crossing half a pixel away or more, and a closed outline winds zero
    // times around it: no coverage.
    if (all(greaterThan(vresult_banding.xy, vec2(0.0)))) {
        vec2 lo = -vresult_banding.zw / vresult_banding.xy;
        vec2 hi = (vec2(float(v_max + 1), float(h_max + 1)) - vresult_banding.zw) / vresult_banding.xy;
        if (any(lessThanEqual(p + half_pixel, lo)) || any(greaterThanEqual(p - half_pixel, hi))) known = 0.0;
    }
    if (known < 0.0 && fill && fb >= 0.0 && fb < float(h_max + 1) && half_pixel.y < 0.9) {
        // A pixel whose square lies in its band's solid span is covered: no
        // curve comes near it on either ray, and it is inside. The span keeps a
        // margin of one shape unit above and below the band, which covers the
        // square's height while a pixel is at most 1.8 units tall.
        int spans = band_start + h_max + v_max + 2 + hb;
        vec2 span = vec2(texelFetch(bandTextures[bi], texel_at(spans, band_width), 0).xy) * 0.125;
        // Likewise beside the band's ink span: the same margin keeps every
        // crossing of either ray half a pixel away or more.
        vec2 ink = vec2(texelFetch(bandTextures[bi], texel_at(spans + h_max + 1, band_width), 0).xy) * 0.125;
        if (p.x - half_pixel.x >= span.x && p.x + half_pixel.x <= span.y)
            known = 1.0;
        else if (p.x + half_pixel.x <= ink.x || p.x - half_pixel.x >= ink.y)
            known = 0.0;
    }
    if (subgroupAll(known >= 0.0)) return known;
    if (known >= 0.0) return known;
    int curve_width = textureSize(curveTextures[ci], 0).x;
    Ray_Sum h_sum = Ray_Sum(0.0, 1e30);
    Ray_Sum v_sum = Ray_Sum(0.0, 1e30);
    // One body for both rays: unrolled, the CPU device would compile it
    // twice, and the compile at a pass's first draw is most of a first start.
    [[dont_unroll]] for (int dir = 0; dir < 2; ++dir) {
        Ray_Sum sum = Ray_Sum(0.0, 1e30);
        int header_at = dir == 0 ? hb : h_max + 1 + vb;
        uvec2 header = texelFetch(bandTextures[bi], texel_at(band_start + header_at, band_width), 0).xy;
        // The list runs on from its first texel; curve texels likewise.
        ivec2 entry = texel_at(band_start + int(header.y), band_width);
        for (uint k = 0u; k < header.x; ++k, entry = texel_next(entry, band_width)) {
            ivec2 at = ivec2(texelFetch(bandTextures[bi], entry, 0).xy);
            vec4 t0 = texelFetch(curveTextures[ci], at, 0);
            at = texel_next(at, curve_width);
            vec4 t1 = texelFetch(curveTextures[ci], at, 0);
            vec2 a = t0.xy, b = t0.zw, c = t1.xy;
            if (fill) {
                vec4 t2 = texelFetch(curveTextures[ci], texel_next(at, curve_width), 0);
                a += t1.zw;
                b += t2.xy;
                c += t2.zw;
            }
            a = (a - p) * ppe;
            b = (b - p) * ppe;
            c = (c - p) * ppe;
            if (dir == 1) {
                a = a.yx;
                b = b.yx;
                c = c.yx;
            }
            // The list is ordered by reach along the ray: once a curve ends
            // half a pixel behind the sample, so do all that follow, and
            // they add nothing.
            if (max(max(a.x, b.x), c.x) < -0.5) break;
            ray_add(a, b, c, sum);
        }
        if (dir == 0)
            h_sum = sum;
        else
            v_sum = sum;
    }
    return coverage_combine(h_sum, v_sum);
}

// The texture indices are flat per instance, but a compiler cannot know that
// the invocations running together agree, and the software device then
// fetches lane by lane, which made fills and text several times dearer
// than needed there. Taking the first invocation's indices makes them
// uniform; invocations with other indices take their turn in a later pass of
// the loop, so the result is the same whatever the grouping.
float shape_coverage(vec2 p, vec2 ppe, bool fill) {
    for (;;) {
        uint ci = subgroupBroadcastFirst(v_curve_index);
        uint bi = subgroupBroadcastFirst(v_band_index);
        if (ci == v_curve_index && bi == v_band_index) return shape_coverage_in(p, ppe, fill, ci, bi);
    }
}
