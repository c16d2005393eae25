#version 450
layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_corner;  // the unit quad's corner, 0..1
layout(location = 2) in vec2 in_size;
layout(location = 3) in float in_radius;
layout(location = 0) out vec4 out_color;

void main() {
    if (in_radius <= 0.0) {
        out_color = in_color;
        return;
    }
    vec2 p = (in_corner - 0.5) * in_size;
    vec2 half_size = in_size * 0.5;
    float r = min(in_radius, min(half_size.x, half_size.y));
    vec2 q = abs(p) - half_size + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float aa = fwidth(d);
    float coverage = 1.0 - smoothstep(-aa, aa, d);
    if (coverage < 0.01) discard;
    out_color = vec4(in_color.rgb, in_color.a * coverage);
}
