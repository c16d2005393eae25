#version 450
#include "glyph_vertex_common.glsl"

struct SlugInstance {
    vec4 slug_matrix[4];
    uint curve_index;
    uint band_index;
    float z_depth;
    uint pad0;
    vec4 color;
};
layout(std430, set = 1, binding = 0) readonly buffer SlugInstances {
    SlugInstance slug_instances[];
};

void main() {
    SlugInstance inst = slug_instances[gl_InstanceIndex];
    vec4 m0 = inst.slug_matrix[0], m1 = inst.slug_matrix[1], m3 = inst.slug_matrix[3];
    vec2 d = attrib0.zw * pixel_size(m0, m1);
    vec2 p = attrib0.xy + d;
    // The glyph-space coordinate moves with the corner (d texcoord / d position).
    vec2 uv = attrib1.xy + vec2(dot(attrib2.xy, d), dot(attrib2.zw, d));
    gl_Position = clip_position(m0, m1, m3, p, inst.z_depth);
    vresult_color = attrib4 * inst.color;
    vresult_texcoord = vec4(uv, 0.0, 0.0);
    vresult_banding = attrib3;
    vresult_glyph = ivec4(int(attrib1.z), int(attrib1.w), 0, 0);
    v_curve_index = inst.curve_index;
    v_band_index = inst.band_index;
}
