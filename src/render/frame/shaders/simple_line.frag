#version 450
layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_pos;
layout(location = 2) flat in vec2 in_p0;
layout(location = 3) flat in vec2 in_p1;
layout(location = 4) flat in float in_width;
layout(location = 0) out vec4 out_color;

void main() {
    if (in_width <= 0.0) discard;
    vec2 ab = in_p1 - in_p0;
    float len2 = dot(ab, ab);
    // A segment of no length is its first point.
    float t = len2 > 0.0 ? clamp(dot(in_pos - in_p0, ab) / len2, 0.0, 1.0) : 0.0;
    float d = length(in_pos - (in_p0 + t * ab));
    float aa = fwidth(d);
    float half_width = in_width * 0.5;
    float coverage = 1.0 - smoothstep(half_width - aa, half_width + aa, d);
    if (coverage <= 0.0) discard;
    out_color = vec4(in_color.rgb, in_color.a * coverage);
}
