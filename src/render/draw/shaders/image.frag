#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 0) uniform sampler2D image_textures[256];

layout(location = 0) in vec2 v_texcoord;
layout(location = 1) in vec4 v_tint_color;
layout(location = 2) in float v_opacity;
layout(location = 3) flat in uint v_texture_index;

layout(location = 0) out vec4 fragColor;

void main() {
    if (v_texture_index >= 256u) discard;
    vec4 s = texture(image_textures[nonuniformEXT(v_texture_index)], v_texcoord);
    if (s.a <= 0.001) discard;
    vec4 c = s * v_tint_color;
    c.a *= v_opacity;
    if (c.a <= 0.001) discard;
    fragColor = c;
}
