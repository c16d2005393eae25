// Vertex inputs (one 68-byte vertex, then the instance record's fields)
// and the shared transform with the one-pixel dilation of each quad corner
// along its normal.
layout(location = 0) in vec4 attrib0;  // x, y, corner normal
layout(location = 1) in vec4 attrib1;  // shape-space x, y; band or curve location; band max or curve count
layout(location = 2) in vec4 attrib2;  // jacobian (text) or gradient (fills)
layout(location = 3) in vec4 attrib3;  // banding
layout(location = 4) in vec4 attrib4;  // colour, unorm8x4

// The instance record arrives as per-instance attributes rather than from a
// storage buffer indexed by the instance: the CPU device compiles storage
// reads at a divergent index lane by lane with bounds checks, which made
// these vertex stages the largest part of a first start's shader compiling.
// Row 2 of the transform is not read.
layout(location = 5) in vec4 inst_m0;
layout(location = 6) in vec4 inst_m1;
layout(location = 7) in vec4 inst_m3;
layout(location = 8) in uvec4 inst_slots;  // curve slot, band slot, z depth (float bits), unused

layout(set = 1, binding = 1) uniform SlugGlobals {
    vec2 slug_viewport;
};

layout(location = 0) out vec4 vresult_color;
layout(location = 1) out vec4 vresult_texcoord;
layout(location = 2) flat out vec4 vresult_banding;
layout(location = 3) flat out ivec4 vresult_glyph;
layout(location = 4) flat out uint v_curve_index;
layout(location = 5) flat out uint v_band_index;

// Object-space size of one pixel, from the instance matrix and viewport.
vec2 pixel_size(vec4 m0, vec4 m1) {
    vec2 scale = vec2(abs(m0.x), abs(m1.y)) * slug_viewport * 0.5;
    return vec2(scale.x > 0.0 ? 1.0 / scale.x : 0.0, scale.y > 0.0 ? 1.0 / scale.y : 0.0);
}

vec4 clip_position(vec4 m0, vec4 m1, vec4 m3, vec2 p, float z_depth) {
    vec4 q = vec4(p, 0.0, 1.0);
    return vec4(dot(m0, q), dot(m1, q), 1.0 - z_depth, dot(m3, q));
}
