// The GPU side of the fonts: each face's curve and band textures, the two
// face samplers, and text set 0, the bindless set through which the text
// pipeline reaches every face by its slot index.
#pragma once

#include <cstdint>
#include <map>

#include "descriptor.h"
#include "font_registry.h"
#include "ovk.h"

inline constexpr uint32_t TEXT_MAX_FONT_IMAGES = 128;

// The application's font and text-set fields.
struct Font_GPU_State {
    Font_Scheme_Mode font_scheme_mode = Font_Scheme_Mode::Full;
    Font_Texture_Map* font_textures = nullptr;  // owned
    ovk::Sampler_Handle font_samplers[2] = {};  // 0 curve (linear), 1 band (nearest)
    std::map<uint32_t, Font_Asset> font_index_to_asset;  // slot -> face
    // Set 0 layout of the text pipeline (bindings 0 and 1: 128-element image
    // arrays); none until the pipeline exists.
    VkDescriptorSetLayout text_set0_layout = VK_NULL_HANDLE;
    ovk::Descriptor_Pool_Handle descriptor_pool_text = {};
    ovk::Descriptor_Set_Handle text_set0 = {};
    bool text_set0_ready = false;
};

// The set 0 layout the text pipeline is built with.
ovk::Error font_create_text_set0_layout(ovk::Context& ctx, VkDescriptorSetLayout* out);

// Start-up of the fonts once the device exists: registry, the state's map
// made current (the bootstrap map is discarded) and the face samplers. A
// sampler that cannot be made stays missing; always true.
bool font_system_init(ovk::Context& ctx, Font_GPU_State* state);

// Makes a face's curve and band textures from its full file bytes; false
// (and no textures) when the bytes are unusable or creation fails.
bool font_texture_data_gpu_create(ovk::Context& ctx, Font_Texture_Data* record, Font_Bytes bytes);

// Allocates and fills text set 0 once, creating missing textures.
bool init_eager_text_descriptor_set(ovk::Context& ctx, Font_GPU_State* state);

void font_texture_destroy(ovk::Context& ctx, Font_Texture_Data* record);

// Shutdown: every face with its textures, the samplers, the font system.
void font_gpu_destroy(ovk::Context& ctx, Font_GPU_State* state);
