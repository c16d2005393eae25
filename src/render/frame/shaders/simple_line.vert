#version 450
// One unit-quad corner per vertex, one segment per instance: the quad covers
// the segment's bounding box grown by half the width and one unit more, so
// the fragment shader can fade the edges by their distance to the segment.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 points;  // p0, p1
layout(location = 2) in vec4 color;
layout(location = 3) in float width;
layout(location = 4) in float z_depth;
layout(location = 5) in uint flags;

layout(set = 0, binding = 0) uniform Globals { mat4 projection; } globals;

layout(location = 0) out vec4 out_color;
layout(location = 1) out vec2 out_pos;
layout(location = 2) flat out vec2 out_p0;
layout(location = 3) flat out vec2 out_p1;
layout(location = 4) flat out float out_width;

void main() {
    vec2 p0 = points.xy;
    vec2 p1 = points.zw;
    float grow = width * 0.5 + 1.0;
    vec2 lo = min(p0, p1) - vec2(grow);
    vec2 hi = max(p0, p1) + vec2(grow);
    vec2 p = mix(lo, hi, corner);
    vec4 clip = globals.projection * vec4(p, 0.0, 1.0);
    // Larger depths are nearer.
    gl_Position = vec4(clip.xy, 1.0 - z_depth, 1.0);
    out_color = color;
    out_pos = p;
    out_p0 = p0;
    out_p1 = p1;
    out_width = width;
}
