#version 450
// Textures, samplers and a storage image in several sets.

layout(location = 0) in vec4 in_color;
layout(location = 1) flat in int in_index;
layout(location = 0) out vec4 out_color;

layout(set = 0, binding = 1) uniform sampler2D albedo;
layout(set = 0, binding = 2) uniform samplerCube sky[4];
layout(set = 1, binding = 1) uniform sampler plain_sampler;
layout(set = 1, binding = 3) uniform texture3D volume;
layout(set = 2, binding = 0, rgba8) uniform writeonly image2D target;

void main() {
    vec4 c = texture(albedo, in_color.xy) + texture(sky[in_index & 3], in_color.xyz) +
             texture(sampler3D(volume, plain_sampler), in_color.xyz);
    imageStore(target, ivec2(gl_FragCoord.xy), c);
    out_color = c * in_color;
}
