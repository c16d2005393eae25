#version 450
#include "glyph_vertex_common.glsl"

layout(location = 9) in vec4 inst_color;  // multiplies the glyph colours

void main() {
    vec2 d = attrib0.zw * pixel_size(inst_m0, inst_m1);
    vec2 p = attrib0.xy + d;
    // The glyph-space coordinate moves with the corner (d texcoord / d position).
    vec2 uv = attrib1.xy + vec2(dot(attrib2.xy, d), dot(attrib2.zw, d));
    gl_Position = clip_position(inst_m0, inst_m1, inst_m3, p, uintBitsToFloat(inst_slots.z));
    vresult_color = attrib4 * inst_color;
    vresult_texcoord = vec4(uv, 0.0, 0.0);
    vresult_banding = attrib3;
    vresult_glyph = ivec4(int(attrib1.z), int(attrib1.w), 0, 0);
    v_curve_index = inst_slots.x;
    v_band_index = inst_slots.y;
}
