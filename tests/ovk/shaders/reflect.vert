#version 450
// Every kind of thing the reflection records, on the vertex side.

layout(location = 0) in vec2 in_position;
layout(location = 1) in uvec4 in_color;

layout(location = 0) out vec4 out_color;
layout(location = 1) flat out int out_index;

layout(set = 0, binding = 0) uniform Globals {
    vec3 light;
    float weights[8];
    mat4 projection;
    double exact;
    int count;
} globals;

layout(set = 1, binding = 0) readonly buffer Read_Only {
    uint read_header;
    vec4 items[];
} read_only;

layout(set = 1, binding = 2) writeonly buffer Write_Only {
    uvec2 written[4];
} write_only;

layout(push_constant) uniform Push {
    layout(offset = 16) vec4 tint;
    uint index;
} push;

layout(constant_id = 3) const float SCALE = 2.0;

void main() {
    vec4 position = globals.projection * vec4(in_position * SCALE, 0.0, 1.0);
    float sum = 0.0;
    for (int i = 0; i < 8; ++i) sum += globals.weights[i];
    out_color = vec4(globals.light, sum) * push.tint + vec4(read_only.items[push.index].x + float(read_only.read_header)) +
                vec4(in_color) + vec4(float(globals.exact) + float(globals.count));
    write_only.written[gl_VertexIndex & 3] = uvec2(push.index);
    out_index = gl_VertexIndex;
    gl_Position = position;
}
