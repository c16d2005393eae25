#version 450
// Fills and strokes: shape space is object pixels, so the dilation moves
// the shape coordinate by the same amount.
#include "glyph_vertex_common.glsl"

layout(location = 6) flat out vec4 v_box;

struct SlugInstance {
    vec4 slug_matrix[4];
    uint curve_index;
    uint band_index;
    float z_depth;
    uint pad0;
};
layout(std430, set = 1, binding = 0) readonly buffer SlugInstances {
    SlugInstance slug_instances[];
};

void main() {
    SlugInstance inst = slug_instances[gl_InstanceIndex];
    vec4 m0 = inst.slug_matrix[0], m1 = inst.slug_matrix[1], m3 = inst.slug_matrix[3];
    vec2 d = attrib0.zw * pixel_size(m0, m1);
    gl_Position = clip_position(m0, m1, m3, attrib0.xy + d, inst.z_depth);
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
    v_curve_index = inst.curve_index;
    v_band_index = inst.band_index;
}
