#version 450
#include "glyph_common.glsl"
#include "glyph_fragment_common.glsl"

void main() {
    vec2 p = vresult_texcoord.xy;
    vec2 ppe = 1.0 / max(fwidth(p), vec2(1e-8));
    float coverage = shape_coverage(p, ppe, true);
    if (coverage < 1.0 / 255.0) discard;
    vec4 color = vresult_color;
    if (((vresult_glyph.z >> 16) & 1) != 0) {
        int rg = vresult_glyph.z & 0xFFFF, ba = vresult_glyph.w;
        vec4 second = vec4(float(rg & 0xFF), float(rg >> 8), float(ba & 0xFF), float(ba >> 8)) / 255.0;
        color = mix(vresult_color, second, clamp(vresult_texcoord.z, 0.0, 1.0));
    }
    fcolor = vec4(color.rgb, color.a * coverage);
}
