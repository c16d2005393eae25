#version 450
// One unit-quad corner per vertex, one segment per instance: the quad is
// stretched along the segment and across it by the line width.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 points;  // p0, p1
layout(location = 2) in vec4 color;
layout(location = 3) in float width;
layout(location = 4) in float z_depth;
layout(location = 5) in uint flags;

layout(set = 0, binding = 0) uniform Globals { mat4 projection; } globals;

layout(location = 0) out vec4 out_color;

void main() {
    vec2 p0 = points.xy;
    vec2 p1 = points.zw;
    vec2 d = p1 - p0;
    float len = length(d);
    vec2 along = len > 0.0 ? d / len : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    vec2 p = p0 + along * (corner.x * len) + across * ((corner.y - 0.5) * width);
    vec4 clip = globals.projection * vec4(p, 0.0, 1.0);
    gl_Position = vec4(clip.xy, 1.0 - z_depth, 1.0);
    out_color = color;
}
