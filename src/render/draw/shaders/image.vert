#version 450
// Image quads: the unit square placed and scaled by the instance's rows,
// showing the part of the texture its uv_rect names.
struct Instance {
    vec4 m0, m1, uv_rect, m3;
    vec4 tint_color;
    float opacity;
    uint texture_index;
    float z_depth;
    uint pad0;
};
layout(std430, set = 1, binding = 0) readonly buffer Instances {
    Instance inst[];
};
layout(set = 1, binding = 1) uniform Globals {
    vec2 viewport;
};

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;

layout(location = 0) out vec2 v_texcoord;
layout(location = 1) out vec4 v_tint_color;
layout(location = 2) out float v_opacity;
layout(location = 3) flat out uint v_texture_index;

void main() {
    Instance i = inst[gl_InstanceIndex];
    vec2 p = position;
    gl_Position = vec4(dot(p, i.m0.xy) + i.m0.w, dot(p, i.m1.xy) + i.m1.w, 1.0 - i.z_depth, dot(p, i.m3.xy) + i.m3.w);
    v_texcoord = i.uv_rect.xy + texcoord * i.uv_rect.zw;
    v_tint_color = i.tint_color;
    v_opacity = i.opacity;
    v_texture_index = i.texture_index;
}
