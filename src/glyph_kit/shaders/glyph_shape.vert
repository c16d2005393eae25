#version 450
// Fills and strokes: shape space is object pixels, so the dilation moves
// the shape coordinate by the same amount.
#include "glyph_vertex_common.glsl"

layout(location = 6) flat out vec4 v_box;

void main() {
    vec2 d = attrib0.zw * pixel_size(inst_m0, inst_m1);
    gl_Position = clip_position(inst_m0, inst_m1, inst_m3, attrib0.xy + d, uintBitsToFloat(inst_slots.z));
    vresult_color = attrib4;
    // z: the fill gradient's t at this corner.
    vresult_texcoord = vec4(attrib1.xy + d, attrib2.x, 0.0);
    vresult_banding = attrib3;
    // z, w: the gradient's second colour (r + g * 256, b + a * 256), its
    // flag in bit 16 of z.
    vresult_glyph = ivec4(int(attrib1.z), int(attrib1.w), int(attrib2.y) | (int(attrib2.w) << 16), int(attrib2.z));
    // A box with round corners (see the fill and stroke shaders) keeps its
    // size and radius in these fields as they are.
    v_box = attrib2;
    v_curve_index = inst_slots.x;
    v_band_index = inst_slots.y;
}
