/*
 * Turns a small sampler descriptor into Vulkan creation parameters, then into a Vulkan sampler
 * held by a heap object behind a pool handle. The translation is a function of its own and touches
 * no device state. Creation and destruction share the context's sampler pool, which maps the
 * handle back to the object.
 */
#include "sampler.h"

#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <new>

namespace ovk {

namespace {

// Repeat takes the default branch, along with any value outside the enum.
VkSamplerAddressMode address_mode(Sampler_Address_Mode mode) {
    switch (mode) {
    case Sampler_Address_Mode::Clamp_To_Edge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case Sampler_Address_Mode::Mirrored_Repeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

}  // namespace

VkSamplerCreateInfo sampler_create_info(const Sampler_Desc& d) {
    auto si = vk_struct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    si.magFilter = d.mag_filter ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    si.minFilter = d.min_filter ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    si.mipmapMode = d.mip_filter == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    si.addressModeU = address_mode(d.address_u);
    si.addressModeV = address_mode(d.address_v);
    si.addressModeW = address_mode(d.address_w);
    si.mipLodBias = 0.0f;
    // Any nonzero value turns anisotropy on, but the switch accepts just four levels: 8 gives 8.0,
    // while 3 gives enabled with a maximum of 1.0.
    si.anisotropyEnable = d.max_anisotropy != 0 ? VK_TRUE : VK_FALSE;
    switch (d.max_anisotropy) {
    case 2: si.maxAnisotropy = 2.0f; break;
    case 4: si.maxAnisotropy = 4.0f; break;
    case 8: si.maxAnisotropy = 8.0f; break;
    case 16: si.maxAnisotropy = 16.0f; break;
    default: si.maxAnisotropy = 1.0f; break;
    }
    si.compareEnable = VK_FALSE;
    si.compareOp = VK_COMPARE_OP_NEVER;
    si.minLod = 0.0f;
    // Far above the level count of any real mip chain, so sampling is not held to a lower level.
    si.maxLod = 1000.0f;
    si.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    si.unnormalizedCoordinates = VK_FALSE;
    return si;
}

Error create_sampler(Context& ctx, const Sampler_Desc& desc, Sampler_Handle* out) {
    *out = {};
    const VkSamplerCreateInfo si = sampler_create_info(desc);
    Sampler* sampler = new (std::nothrow) Sampler();
    if (!sampler) return Error::Out_Of_Memory;
    VkResult r = vkCreateSampler(ctx.device, &si, nullptr, &sampler->vk_sampler);
    if (r != VK_SUCCESS) {
        // No handle has been allocated yet, so the bare object is all there is to undo.
        delete sampler;
        VX_LOG_ERROR("Failed to create sampler: %s", vk_result_name(r));
        return vk_result_to_error(r);
    }
    *out = allocate_handle(ctx.handle_pools.samplers, sampler);
    return Error::Ok;
}

void destroy_sampler_handle(Context& ctx, Sampler_Handle handle) {
    Sampler* sampler = get_sampler(ctx.handle_pools, handle);
    // A handle that finds no sampler is ignored.
    if (!sampler || sampler->vk_sampler == VK_NULL_HANDLE) return;
    vkDestroySampler(ctx.device, sampler->vk_sampler, nullptr);
    free_handle(ctx.handle_pools.samplers, handle);
    delete sampler;
}

}  // namespace ovk
