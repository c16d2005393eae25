/*
 * Checks the lookups that convert formats in both directions and those that turn Vulkan result
 * codes into names and library errors. The format tests capture the log, because an unmapped value
 * is reported there as well as through a neutral return value.
 */
#include "log_capture.h"
#include "vulkan_utils.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ovk;

namespace {

TEST(FormatTable, EveryFormatRoundTrips) {
    Log_Capture log;
    // Relies on Format values running without gaps from 0 to FORMAT_COUNT - 1. An unmapped value
    // would also leave an error line, so the log must end up empty.
    for (uint32_t i = 0; i < FORMAT_COUNT; ++i) {
        Format f = static_cast<Format>(i);
        EXPECT_EQ(vk_format_to_format(format_to_vk(f)), f) << i;
    }
    EXPECT_EQ(format_to_vk(Format::Z_UN24), VK_FORMAT_X8_D24_UNORM_PACK32);
    EXPECT_EQ(format_to_vk(Format::YUV_420p), VK_FORMAT_G8_B8_R8_3PLANE_420_UNORM);
    EXPECT_EQ(vk_format_to_format(VK_FORMAT_D32_SFLOAT_S8_UINT), Format::Z_F32_S_UI8);
    EXPECT_TRUE(log.lines.empty());
}

TEST(FormatTable, UnmappedValuesGiveTheNeutralValueAndAnError) {
    Log_Capture log;
    // The logged numbers are the raw enum values; VK_FORMAT_R8G8B8_UNORM is 23.
    EXPECT_EQ(vk_format_to_format(VK_FORMAT_R8G8B8_UNORM), Format::Invalid);
    EXPECT_EQ(format_to_vk(static_cast<Format>(33)), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR Unhandled VkFormat: 23", "ERROR Unhandled format: 33"}));
}

TEST(ResultTable, NamesAndErrors) {
    EXPECT_STREQ(vk_result_name(VK_SUCCESS), "VK_SUCCESS");
    EXPECT_STREQ(vk_result_name(VK_ERROR_OUT_OF_POOL_MEMORY), "VK_ERROR_OUT_OF_POOL_MEMORY");
    EXPECT_STREQ(vk_result_name(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS), "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS");
    EXPECT_STREQ(vk_result_name(VK_ERROR_NOT_PERMITTED_KHR), "VK_ERROR_NOT_PERMITTED_KHR");
    // A real Vulkan code that the name table lacks gives a fixed string.
    EXPECT_STREQ(vk_result_name(VK_ERROR_COMPRESSION_EXHAUSTED_EXT), "Unknown VkResult value");

    struct Mapping {
        VkResult result;
        Error error;
    };
    // VK_TIMEOUT is not an error code in Vulkan, yet it maps to Runtime_Error here.
    const Mapping table[] = {
        {VK_SUCCESS, Error::Ok},
        {VK_ERROR_OUT_OF_HOST_MEMORY, Error::Argument_Out_Of_Range},
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, Error::Argument_Out_Of_Range},
        {VK_ERROR_TOO_MANY_OBJECTS, Error::Argument_Out_Of_Range},
        {VK_ERROR_OUT_OF_POOL_MEMORY, Error::Argument_Out_Of_Range},
        {VK_ERROR_DEVICE_LOST, Error::Runtime_Error},
        {VK_ERROR_FRAGMENTATION, Error::Runtime_Error},
        {VK_TIMEOUT, Error::Runtime_Error},
    };
    for (const Mapping& m : table) EXPECT_EQ(vk_result_to_error(m.result), m.error) << vk_result_name(m.result);
    EXPECT_STREQ(error_name(Error::Feature_Not_Supported), "Feature_Not_Supported");
}

}  // namespace
