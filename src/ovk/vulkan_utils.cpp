/*
 * Translates formats and results between the layer's enums and Vulkan's, and adds small helpers
 * for assertions, object names and memory types. Formats go both ways through one table, which
 * format_to_vk indexes and vk_format_to_format searches. Results go one way, to a printable name
 * or to the coarser Error. No state is kept between calls, and an unknown format or result yields
 * a fallback value.
 */
#include "vulkan_utils.h"

#include "log.h"
#include "ovk.h"

#include <cstdlib>

namespace ovk {

namespace {

// An entry's position is the numeric value of its Format: RGBA_UN8 is 14, and entry 14 is
// VK_FORMAT_R8G8B8A8_UNORM. An entry missing at the end would still compile and read as zero,
// which is VK_FORMAT_UNDEFINED.
constexpr VkFormat FORMAT_TABLE[FORMAT_COUNT] = {
    VK_FORMAT_UNDEFINED,
    VK_FORMAT_R8_UNORM,
    VK_FORMAT_R8_UINT,
    VK_FORMAT_R16_UINT,
    VK_FORMAT_R32_UINT,
    VK_FORMAT_R16_UNORM,
    VK_FORMAT_R16_SFLOAT,
    VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R8G8_UNORM,
    VK_FORMAT_R16G16_UINT,
    VK_FORMAT_R32G32_UINT,
    VK_FORMAT_R16G16_UNORM,
    VK_FORMAT_R16G16_SFLOAT,
    VK_FORMAT_R32G32_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM,
    VK_FORMAT_R32G32B32A32_UINT,
    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R32G32B32A32_SFLOAT,
    VK_FORMAT_R8G8B8A8_SRGB,
    VK_FORMAT_B8G8R8A8_UNORM,
    VK_FORMAT_B8G8R8A8_SRGB,
    VK_FORMAT_A2B10G10R10_UNORM_PACK32,
    VK_FORMAT_A2R10G10B10_UNORM_PACK32,
    VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK,
    VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK,
    VK_FORMAT_BC7_UNORM_BLOCK,
    VK_FORMAT_D16_UNORM,
    VK_FORMAT_X8_D24_UNORM_PACK32,
    VK_FORMAT_D32_SFLOAT,
    VK_FORMAT_D24_UNORM_S8_UINT,
    VK_FORMAT_D32_SFLOAT_S8_UINT,
    VK_FORMAT_G8_B8R8_2PLANE_420_UNORM,
    VK_FORMAT_G8_B8_R8_3PLANE_420_UNORM,
};

}  // namespace

const char* error_name(Error error) {
    switch (error) {
    case Error::Ok: return "Ok";
    case Error::Argument_Out_Of_Range: return "Argument_Out_Of_Range";
    case Error::Runtime_Error: return "Runtime_Error";
    case Error::Invalid_Handle: return "Invalid_Handle";
    case Error::IO_Error: return "IO_Error";
    case Error::Invalid_Data: return "Invalid_Data";
    case Error::Swapchain_Out_Of_Date: return "Swapchain_Out_Of_Date";
    case Error::Feature_Not_Supported: return "Feature_Not_Supported";
    case Error::Vulkan_Error: return "Vulkan_Error";
    case Error::Out_Of_Memory: return "Out_Of_Memory";
    case Error::Invalid_Argument: return "Invalid_Argument";
    case Error::Timeout: return "Timeout";
    }
    // Reached only by a value cast from outside the enum. Without a default above, compilers that
    // check enum switches can report a forgotten enumerator.
    return "Unknown_Error";
}

VkFormat format_to_vk(Format format) {
    uint32_t index = static_cast<uint32_t>(format);
    // Guards the table read against cast values: 32 is the last valid index, 33 is refused.
    // Format::Invalid is index 0 and gives VK_FORMAT_UNDEFINED without logging.
    if (index >= FORMAT_COUNT) {
        VX_LOG_ERROR("Unhandled format: %u", index);
        return VK_FORMAT_UNDEFINED;
    }
    return FORMAT_TABLE[index];
}

Format vk_format_to_format(VkFormat format) {
    // No VkFormat appears twice in the table, so the first match is the only one.
    // VK_FORMAT_UNDEFINED matches entry 0 and returns Format::Invalid without logging.
    for (uint32_t i = 0; i < FORMAT_COUNT; ++i)
        if (FORMAT_TABLE[i] == format) return static_cast<Format>(i);
    VX_LOG_ERROR("Unhandled VkFormat: %d", static_cast<int>(format));
    return Format::Invalid;
}

const char* vk_result_name(VkResult result) {
// The label and its text come from the same token, so they cannot drift apart. Two aliases of one
// value cannot both be listed, because duplicate case labels do not compile.
#define OVK_RESULT_NAME(r) \
    case r: return #r
    switch (result) {
        OVK_RESULT_NAME(VK_SUCCESS);
        OVK_RESULT_NAME(VK_NOT_READY);
        OVK_RESULT_NAME(VK_TIMEOUT);
        OVK_RESULT_NAME(VK_EVENT_SET);
        OVK_RESULT_NAME(VK_EVENT_RESET);
        OVK_RESULT_NAME(VK_INCOMPLETE);
        OVK_RESULT_NAME(VK_SUBOPTIMAL_KHR);
        OVK_RESULT_NAME(VK_THREAD_IDLE_KHR);
        OVK_RESULT_NAME(VK_THREAD_DONE_KHR);
        OVK_RESULT_NAME(VK_OPERATION_DEFERRED_KHR);
        OVK_RESULT_NAME(VK_OPERATION_NOT_DEFERRED_KHR);
        OVK_RESULT_NAME(VK_ERROR_OUT_OF_HOST_MEMORY);
        OVK_RESULT_NAME(VK_ERROR_OUT_OF_DEVICE_MEMORY);
        OVK_RESULT_NAME(VK_ERROR_INITIALIZATION_FAILED);
        OVK_RESULT_NAME(VK_ERROR_DEVICE_LOST);
        OVK_RESULT_NAME(VK_ERROR_MEMORY_MAP_FAILED);
        OVK_RESULT_NAME(VK_ERROR_LAYER_NOT_PRESENT);
        OVK_RESULT_NAME(VK_ERROR_EXTENSION_NOT_PRESENT);
        OVK_RESULT_NAME(VK_ERROR_FEATURE_NOT_PRESENT);
        OVK_RESULT_NAME(VK_ERROR_INCOMPATIBLE_DRIVER);
        OVK_RESULT_NAME(VK_ERROR_TOO_MANY_OBJECTS);
        OVK_RESULT_NAME(VK_ERROR_FORMAT_NOT_SUPPORTED);
        OVK_RESULT_NAME(VK_ERROR_FRAGMENTED_POOL);
        OVK_RESULT_NAME(VK_ERROR_UNKNOWN);
        OVK_RESULT_NAME(VK_ERROR_SURFACE_LOST_KHR);
        OVK_RESULT_NAME(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR);
        OVK_RESULT_NAME(VK_ERROR_OUT_OF_DATE_KHR);
        OVK_RESULT_NAME(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR);
        OVK_RESULT_NAME(VK_ERROR_VALIDATION_FAILED_EXT);
        OVK_RESULT_NAME(VK_ERROR_INVALID_SHADER_NV);
        OVK_RESULT_NAME(VK_ERROR_OUT_OF_POOL_MEMORY);
        OVK_RESULT_NAME(VK_ERROR_INVALID_EXTERNAL_HANDLE);
        OVK_RESULT_NAME(VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT);
        OVK_RESULT_NAME(VK_ERROR_FRAGMENTATION);
        OVK_RESULT_NAME(VK_ERROR_NOT_PERMITTED_KHR);
        OVK_RESULT_NAME(VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT);
        OVK_RESULT_NAME(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS);
    default: break;
    }
#undef OVK_RESULT_NAME
    return "Unknown VkResult value";
}

Error vk_result_to_error(VkResult result) {
    switch (result) {
    case VK_SUCCESS: return Error::Ok;
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_TOO_MANY_OBJECTS:
    case VK_ERROR_OUT_OF_POOL_MEMORY: return Error::Argument_Out_Of_Range;
    // Non-error statuses such as VK_TIMEOUT and VK_SUBOPTIMAL_KHR land here too, so a caller that
    // accepts them has to test the VkResult before converting it.
    default: return Error::Runtime_Error;
    }
}

void fatal_assert_failed(const char* message) {
    VX_LOG_FATAL("%s", message);
    // abort is what keeps the [[noreturn]] promise, whatever the logger does.
    std::abort();
}

void set_debug_object_name(const Context& ctx, VkObjectType type, uint64_t handle, const char* name) {
    if (!ctx.debug_utils_enabled || ctx.device == VK_NULL_HANDLE || name == nullptr || name[0] == '\0') return;
    // An extension function has to be looked up by name; the lookup runs on each call and gives
    // null when the device does not offer it.
    auto fn = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetDeviceProcAddr(ctx.device, "vkSetDebugUtilsObjectNameEXT"));
    if (fn == nullptr) return;
    auto info = vk_struct<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name;
    fn(ctx.device, &info);
}

bool find_memory_type(const VkPhysicalDeviceMemoryProperties& props, uint32_t type_bits, VkMemoryPropertyFlags flags,
                      uint32_t* out_index) {
    // The second bound keeps both the array index and the shift below 32.
    for (uint32_t i = 0; i < props.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        if (!(type_bits & (1u << i))) continue;
        // Comparing with flags demands every requested bit while allowing extra ones; flags of 0
        // accept the first allowed type. With type_bits 0b110, type 0 is skipped, and if type 1
        // lacks a requested bit but type 2 has them all, the result is 2.
        if ((props.memoryTypes[i].propertyFlags & flags) == flags) {
            *out_index = i;
            return true;
        }
    }
    return false;
}

}  // namespace ovk
