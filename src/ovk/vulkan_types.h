// Enumerations and small records shared by every file of the device layer.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace ovk {

// The layer's result: every fallible operation returns one. Printed by name.
enum class Error : int64_t {
    Ok = 0,
    Argument_Out_Of_Range = 1,
    Runtime_Error = 2,
    Invalid_Handle = 3,
    IO_Error = 4,
    Invalid_Data = 5,
    Swapchain_Out_Of_Date = 6,
    Feature_Not_Supported = 7,
    Vulkan_Error = 8,
    Out_Of_Memory = 9,
    Invalid_Argument = 10,
    Timeout = 11,
};

const char* error_name(Error error);

enum class GPU_Preference : int64_t {
    Integrated = 0,
    Discrete = 1,
    Software = 2,
};

// The layer's own pixel formats; the values index the Vulkan format table.
enum class Format : uint32_t {
    Invalid = 0,
    R_UN8 = 1,
    R_UI8 = 2,
    R_UI16 = 3,
    R_UI32 = 4,
    R_UN16 = 5,
    R_F16 = 6,
    R_F32 = 7,
    RG_UN8 = 8,
    RG_UI16 = 9,
    RG_UI32 = 10,
    RG_UN16 = 11,
    RG_F16 = 12,
    RG_F32 = 13,
    RGBA_UN8 = 14,
    RGBA_UI32 = 15,
    RGBA_F16 = 16,
    RGBA_F32 = 17,
    RGBA_SRGB8 = 18,
    BGRA_UN8 = 19,
    BGRA_SRGB8 = 20,
    A2B10G10R10_UN = 21,
    A2R10G10B10_UN = 22,
    ETC2_RGB8 = 23,
    ETC2_SRGB8 = 24,
    BC7_RGBA = 25,
    Z_UN16 = 26,
    Z_UN24 = 27,
    Z_F32 = 28,
    Z_UN24_S_UI8 = 29,
    Z_F32_S_UI8 = 30,
    YUV_NV12 = 31,
    YUV_420p = 32,
};

constexpr uint32_t FORMAT_COUNT = 33;

}  // namespace ovk
