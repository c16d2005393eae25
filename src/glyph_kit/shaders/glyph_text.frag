#version 450
#include "glyph_common.glsl"
#include "glyph_fragment_common.glsl"

void main() {
    vec2 p = vresult_texcoord.xy;
    vec2 ppe = 1.0 / max(fwidth(p), vec2(1e-8));
    float coverage = shape_coverage(p, ppe, false);
    // Text writes depth: a fragment without coverage must not hide others.
    if (coverage < 1.0 / 255.0) discard;
    fcolor = vec4(vresult_color.rgb, vresult_color.a * coverage);
}
