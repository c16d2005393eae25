#version 450
// One triangle from the vertex index: the floor program has no buffers.
layout(location = 0) out vec3 color;
void main() {
    const vec2 p[3] = vec2[](vec2(-0.8, 0.8), vec2(0.8, 0.8), vec2(0.0, -0.8));
    color = vec3(gl_VertexIndex == 0, gl_VertexIndex == 1, gl_VertexIndex == 2);
    gl_Position = vec4(p[gl_VertexIndex], 0.0, 1.0);
}
