// Samplers from a small descriptor of filters, addressing and anisotropy.
#pragma once

#include "handle_pool.h"
#include "vulkan_types.h"

namespace ovk {

struct Context;

struct Sampler {
    VkSampler vk_sampler = VK_NULL_HANDLE;
};

enum class Sampler_Address_Mode : uint8_t {
    Repeat = 0,
    Clamp_To_Edge = 1,
    Mirrored_Repeat = 2,
};

struct Sampler_Desc {
    uint8_t min_filter = 0;  // 0 nearest, else linear
    uint8_t mag_filter = 0;  // 0 nearest, else linear
    uint8_t mip_filter = 0;  // 2 linear, else nearest
    Sampler_Address_Mode address_u = Sampler_Address_Mode::Repeat;
    Sampler_Address_Mode address_v = Sampler_Address_Mode::Repeat;
    Sampler_Address_Mode address_w = Sampler_Address_Mode::Repeat;
    uint8_t max_anisotropy = 0;  // 0 off; 2, 4, 8, 16; anything else on at 1
};
static_assert(sizeof(Sampler_Desc) == 7);

// The Vulkan creation parameters a descriptor gives.
VkSamplerCreateInfo sampler_create_info(const Sampler_Desc& desc);

Error create_sampler(Context& ctx, const Sampler_Desc& desc, Sampler_Handle* out);
void destroy_sampler_handle(Context& ctx, Sampler_Handle handle);

}  // namespace ovk
