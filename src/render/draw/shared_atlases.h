// The shared fill and stroke atlases: the textures all widget fills (curve
// RGBA16F, band RG16UI) and strokes (curve RGBA32F; its band texture is never
// read) draw from, their CPU mirrors the shape writers fill, their shelf
// allocators, the fill descriptor set, and growth by doubling.
#pragma once

#include <cstdint>

struct VX_App;
struct Geometry_Store;

// The atlases start at the smallest size and grow with the content: the
// first screens of the programs take from none to about 14,000 texels of an
// atlas (of 262,144 at 512 x 512), and every texel of an atlas is resident
// once it is first uploaded.
inline constexpr uint32_t ATLAS_MIN_SIZE = 128;
inline constexpr uint32_t ATLAS_MAX_SIZE = 4096;

// The size rule of atlas creation: a requested width of 0 means 128; the
// width is clamped to 128..4096; a requested height of 0 means the requested
// width (before clamping), also clamped.
void shared_atlas_size(uint32_t requested_width, uint32_t requested_height, uint32_t* width, uint32_t* height);
// Growth: 128 below 128, twice the width up to 2048, 4096 beyond.
uint32_t shared_atlas_grown_size(uint32_t width);

// Creation from the requested sizes in the record (0 at start-up). False
// when a texture cannot be made (nothing of the pair is left then).
bool vx_app_init_shared_fill_resources(VX_App* app);
bool init_shared_stroke_resources(VX_App* app);
// The fill pipeline's set 0 with the fill textures. Messages on standard
// error when the pipeline has no set layouts or the set cannot be had.
bool create_shared_fill_descriptor_set(VX_App* app);

void destroy_shared_fill_resources(VX_App* app);
void destroy_shared_stroke_resources(VX_App* app);

// Grows the atlases whose grow-pending flag is set: waits for the frames in
// flight, releases every cached geometry of the UI state on screen, and
// recreates each requested pair at the next size (at 4096 the request only
// clears its flag). Returns whether an atlas was recreated; the caller then
// marks every widget's geometry and text dirty. A pair that cannot be made
// again leaves the application without it and does not count as grown.
bool shared_atlases_grow_pending(VX_App* app);
// Whether an atlas with a grow request is below the largest size, so that
// shared_atlases_grow_pending would make it larger.
bool shared_atlases_can_grow(const VX_App* app);

// Gives back the ranges and atlas regions of every cache entry of `store`
// (widgets and overlay), so that nothing cached survives: the next
// collection declares and writes everything again.
void geometry_store_release_cached(Geometry_Store* store, VX_App* app);

// The fill workspace of the kit and its temporary arrays.
bool init_fill_workspace(VX_App* app);
void destroy_fill_workspace(VX_App* app);
