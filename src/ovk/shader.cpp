/*
 * Checks SPIR-V bytes for size, has the driver build a module from them, and stores the module
 * with its bytes behind a pool handle. The contents of the code are not examined here. Destruction
 * looks the handle up and releases the Vulkan module, the pool entry and the record, in that
 * order.
 */
#include "shader.h"

#include "flags.h"
#include "log.h"
#include "ovk.h"
#include "vulkan_utils.h"

#include <chrono>
#include <cstring>
#include <new>

namespace ovk {

Error create_shader_module_from_data(Context& ctx, const void* code, size_t size, Shader_Module_Handle* out) {
    *out = {};
    if (code == nullptr || size == 0) {
        VX_LOG_ERROR("Invalid shader data: nil or empty");
        return Error::Invalid_Data;
    }
    // Also guards the copy below: 10 bytes would give 2 words, 8 bytes of room, and the memcpy
    // would write past them.
    if (size % 4 != 0) {
        VX_LOG_ERROR("Invalid SPIR-V data: size must be multiple of 4, got %zu", size);
        return Error::Invalid_Data;
    }
    // The driver reads the code as 32-bit words: hand it an aligned copy.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + size);
    // Needed only during vkCreateShaderModule, which does not keep pCode; the byte copy is what
    // the record retains.
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), code, size);

    auto ci = vk_struct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    ci.codeSize = size;
    ci.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    const auto start = std::chrono::steady_clock::now();
    VkResult r = vkCreateShaderModule(ctx.device, &ci, nullptr, &module);
    const auto end = std::chrono::steady_clock::now();
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create shader module: %s", vk_result_name(r));
        return vk_result_to_error(r);
    }
    if (renderer_flags.log_render)
        VX_LOG_INFO("[timing] vk.CreateShaderModule: %.2f ms (size=%zu bytes)",
                    std::chrono::duration<double, std::milli>(end - start).count(), size);

    Shader_Module_Data* data = new (std::nothrow) Shader_Module_Data();
    if (!data) {
        // The record would have owned the module, so without it the module must be destroyed here
        // or it leaks.
        vkDestroyShaderModule(ctx.device, module, nullptr);
        return Error::Out_Of_Memory;
    }
    data->vk_module = module;
    data->spirv_data = std::move(copy);
    *out = allocate_handle(ctx.handle_pools.shader_modules, data);
    return Error::Ok;
}

void destroy_shader_module_handle(Context& ctx, Shader_Module_Handle handle) {
    // The found flag, not the pointer, decides whether the handle is live; an unknown handle does
    // nothing.
    bool found = false;
    Shader_Module_Data* data = get_shader_module(ctx.handle_pools, handle, &found);
    if (!found) return;
    if (data->vk_module) vkDestroyShaderModule(ctx.device, data->vk_module, nullptr);
    free_handle(ctx.handle_pools.shader_modules, handle);
    delete data;
}

}  // namespace ovk
