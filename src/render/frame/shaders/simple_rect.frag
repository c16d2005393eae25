#version 450
layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_local;
layout(location = 2) in vec2 in_half;
layout(location = 3) in float in_radius;
layout(location = 0) out vec4 out_color;

void main() {
    float coverage = 1.0;
    if (in_radius > 0.0) {
        vec2 q = abs(in_local) - (in_half - vec2(in_radius));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - in_radius;
        coverage = clamp(0.5 - d, 0.0, 1.0);
    }
    out_color = vec4(in_color.rgb, in_color.a * coverage);
}
