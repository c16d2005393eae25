// The GPU side of the fonts: each face's curve and band textures, the two
// face samplers, and text set 0, the bindless set through which the text
// pipeline reaches every face by its slot index.
#pragma once

#include <cstdint>
#include <map>

#include "descriptor.h"
#include "font_registry.h"
#include "ovk.h"

struct VX_App;

inline constexpr uint32_t TEXT_MAX_FONT_IMAGES = 128;

// The set 0 layout the text pipeline is built with.
ovk::Error font_create_text_set0_layout(ovk::Context& ctx, VkDescriptorSetLayout* out);

// Start-up of the fonts once the device exists: registry, the application's
// map made current (the bootstrap map is discarded) and the face samplers. A
// sampler that cannot be made stays missing; always true.
bool font_system_init(VX_App* app);

// Makes a face's curve and band textures at the sizes its full file bytes
// give, with nothing written yet (font_glyph_uploads.h); false (and no
// textures) when the bytes are unusable or creation fails.
bool font_texture_data_gpu_create(ovk::Context& ctx, Font_Texture_Data* record, Font_Bytes bytes);

// Allocates the application's text set 0 once. A face's textures are made
// and written into its slot on the face's first draw (font_draw_slot), not
// for every mapped face here: a program draws with a few of the faces, and
// each face's textures take one to three MiB of device memory.
bool init_eager_text_descriptor_set(VX_App* app);

// The slot of set 0 that a text draw in `asset` uses (0 for a face without
// a slot). The first call for a slot makes its face's textures and writes
// them into the set, or, before the set exists, leaves that to the set's
// allocation.
uint32_t font_draw_slot(VX_App* app, Font_Asset asset);

// The faces nearly every first screen shows, body text and the faces its
// missing glyphs fall back to, read and checked ahead (start-up does it
// beside the pipeline compiles) and held until the first frame has been
// built: measuring their text and uploading them then read each file once,
// not once each. Only the caller may touch app->start_faces_held meanwhile.
void font_hold_start_faces(VX_App* app);
// Gives the held references back; a held face nothing used is freed.
void font_release_start_faces(VX_App* app);

void font_texture_destroy(VX_App* app, Font_Texture_Data* record);

// Shutdown: every face with its textures, the samplers, the font system.
void font_gpu_destroy(VX_App* app);
