#version 450
// One unit-quad corner per vertex, one rectangle per instance.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 rect;  // x, y, w, h
layout(location = 2) in vec4 color;
layout(location = 3) in float z_depth;
layout(location = 4) in float radius;
layout(location = 5) in uint flags;

layout(set = 0, binding = 0) uniform Globals { mat4 projection; } globals;

layout(location = 0) out vec4 out_color;
layout(location = 1) out vec2 out_corner;
layout(location = 2) out vec2 out_size;
layout(location = 3) out float out_radius;

void main() {
    vec2 p = rect.xy + corner * rect.zw;
    vec4 clip = globals.projection * vec4(p, 0.0, 1.0);
    // Larger depths are nearer.
    gl_Position = vec4(clip.xy, 1.0 - z_depth, 1.0);
    out_color = color;
    out_corner = corner;
    out_size = rect.zw;
    out_radius = radius;
}
