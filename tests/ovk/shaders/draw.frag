#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Colour = one element of a bindless texture array times a uniform tint.

layout(set = 0, binding = 0) uniform Tint { vec4 tint; } u;
layout(set = 0, binding = 1) uniform sampler2D textures[];
layout(push_constant) uniform Push { uint index; } push;
layout(location = 0) out vec4 out_color;

void main() { out_color = texture(textures[nonuniformEXT(push.index)], vec2(0.5)) * u.tint; }
