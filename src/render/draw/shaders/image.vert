#version 450
// Image quads: the unit square placed and scaled by the instance's rows,
// showing the part of the texture its uv_rect names. The instance record
// (Image_Instance) arrives as per-instance attributes: the CPU device
// compiles storage reads at the instance index lane by lane.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 inst_m0;
layout(location = 3) in vec4 inst_m1;
layout(location = 4) in vec4 inst_uv_rect;
layout(location = 5) in vec4 inst_m3;
layout(location = 6) in vec4 inst_tint_color;
layout(location = 7) in uvec4 inst_rest;  // opacity (float bits), texture index, z depth (float bits), unused

layout(location = 0) out vec2 v_texcoord;
layout(location = 1) out vec4 v_tint_color;
layout(location = 2) out float v_opacity;
layout(location = 3) flat out uint v_texture_index;

void main() {
    vec2 p = position;
    float z_depth = uintBitsToFloat(inst_rest.z);
    gl_Position = vec4(dot(p, inst_m0.xy) + inst_m0.w, dot(p, inst_m1.xy) + inst_m1.w, 1.0 - z_depth,
                       dot(p, inst_m3.xy) + inst_m3.w);
    v_texcoord = inst_uv_rect.xy + texcoord * inst_uv_rect.zw;
    v_tint_color = inst_tint_color;
    v_opacity = uintBitsToFloat(inst_rest.x);
    v_texture_index = inst_rest.y;
}
