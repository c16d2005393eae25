// Instance, surface, device choice, logical device and pipeline cache.
#include "ovk.h"

#include "log.h"
#include "named_file.h"
#include "present_connection.h"
#include "vulkan_utils.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace ovk {

// Brings Vulkan up in steps: instance, surface, physical device, logical device, pipeline cache,
// each storing its result in the Context for the next. The surface must exist before a device is
// picked, because suitability depends on what the device offers for that surface. Scores, queue
// families, extension and feature checks and the cache header test depend on their arguments
// alone; the functions that call Vulkan gather the data and hand it to them. This list serves both
// the suitability check and vkCreateDevice, so a name added here also narrows which devices are
// accepted.
const char* const REQUIRED_DEVICE_EXTENSIONS[7] = {
    VK_KHR_SWAPCHAIN_EXTENSION_NAME,
    VK_KHR_MAINTENANCE1_EXTENSION_NAME,
    VK_KHR_MAINTENANCE2_EXTENSION_NAME,
    VK_KHR_MAINTENANCE3_EXTENSION_NAME,
    VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME,
    VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME,
    VK_KHR_SHADER_NON_SEMANTIC_INFO_EXTENSION_NAME,
};

namespace {

// Used for the instance and recorded in the Context. The 1.1, 1.2 and 1.3 feature structs chained
// at device creation rely on this version.
constexpr uint32_t API_VERSION = VK_API_VERSION_1_3;

// Pairs a feature flag with its name for the log. The pointer to member lets one loop test
// different fields of the same struct through `supported.*field`.
struct Indexing_Requirement {
    VkBool32 VkPhysicalDeviceVulkan12Features::*field;
    const char* name;
};

// Tested before device creation, in this order, so the first missing one can
// be named.
constexpr Indexing_Requirement REQUIRED_INDEXING_FEATURES[] = {
    {&VkPhysicalDeviceVulkan12Features::descriptorBindingSampledImageUpdateAfterBind,
     "descriptorBindingSampledImageUpdateAfterBind"},
    {&VkPhysicalDeviceVulkan12Features::descriptorBindingStorageBufferUpdateAfterBind,
     "descriptorBindingStorageBufferUpdateAfterBind"},
    {&VkPhysicalDeviceVulkan12Features::descriptorBindingUniformBufferUpdateAfterBind,
     "descriptorBindingUniformBufferUpdateAfterBind"},
    {&VkPhysicalDeviceVulkan12Features::descriptorBindingPartiallyBound, "descriptorBindingPartiallyBound"},
    {&VkPhysicalDeviceVulkan12Features::runtimeDescriptorArray, "runtimeDescriptorArray"},
    {&VkPhysicalDeviceVulkan12Features::descriptorBindingVariableDescriptorCount,
     "descriptorBindingVariableDescriptorCount"},
    {&VkPhysicalDeviceVulkan12Features::shaderSampledImageArrayNonUniformIndexing,
     "shaderSampledImageArrayNonUniformIndexing"},
};

}  // namespace

// ---------------------------------------------------------------------------
// Pure rules
// ---------------------------------------------------------------------------

int device_score(GPU_Preference preference, VkPhysicalDeviceType type) {
    // Scores only rank devices against each other. Even 0 beats the starting score of -1 in
    // choose_device, so a virtual GPU is still picked when it is the only suitable device.
    switch (preference) {
    case GPU_Preference::Discrete:
        switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 1000;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 100;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 10;
        default: return 0;
        }
    case GPU_Preference::Integrated:
        switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 100;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1000;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 10;
        default: return 0;
        }
    // A non-CPU device gets 1 rather than being ruled out, so asking for software rendering still
    // yields a device on a machine that has no CPU implementation.
    case GPU_Preference::Software: return type == VK_PHYSICAL_DEVICE_TYPE_CPU ? 1000 : 1;
    }
    // Reached only when the preference holds none of the three enumerators; all devices then tie
    // and the first suitable one wins.
    return 0;
}

const char* device_type_name(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return "INTEGRATED_GPU";
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return "DISCRETE_GPU";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return "VIRTUAL_GPU";
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return "CPU";
    default: return "OTHER";
    }
}

// Returns an index into `devices`, or -1 when the list is empty or nothing in it is suitable. With
// a Discrete preference and suitable devices integrated, discrete, discrete, the scores are 100,
// 1000, 1000 and the result is 1.
int choose_device(std::span<const Device_Description> devices, GPU_Preference preference) {
    int best = -1;
    int best_score = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i].suitable) continue;
        int score = device_score(preference, devices[i].type);
        // Strictly greater, so on a tie the device listed first is kept.
        if (score > best_score) {
            best_score = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Prefers families that do only the wanted kind of work and falls back to the graphics family. For
// family 0 with graphics, compute and transfer, family 1 with transfer only and family 2 with
// compute and transfer, the result is graphics 0, transfer 1, compute 2.
Queue_Family_Indices choose_queue_families(std::span<const VkQueueFamilyProperties> families,
                                           std::span<const bool> present_support) {
    Queue_Family_Indices q;
    if (families.empty()) return q;
    uint32_t dedicated_compute = NO_QUEUE_FAMILY;
    uint32_t dedicated_transfer = NO_QUEUE_FAMILY;
    for (uint32_t i = 0; i < families.size(); ++i) {
        VkQueueFlags f = families[i].queueFlags;
        bool graphics = f & VK_QUEUE_GRAPHICS_BIT;
        bool compute = f & VK_QUEUE_COMPUTE_BIT;
        bool transfer = f & VK_QUEUE_TRANSFER_BIT;
        // Graphics and present keep the first match, while the two dedicated families below are
        // overwritten by each later match, so the last one wins.
        if (graphics && q.graphics == NO_QUEUE_FAMILY) q.graphics = i;
        if (compute && !graphics) dedicated_compute = i;
        // Excluding compute as well means a dedicated transfer family can never be the dedicated
        // compute family. The two indices are equal only when both fall back to graphics, which
        // create_logical_device depends on.
        if (transfer && !graphics && !compute) dedicated_transfer = i;
        // The bounds test lets `present_support` be shorter than `families`; a family without an
        // entry counts as unable to present.
        if (q.present == NO_QUEUE_FAMILY && i < present_support.size() && present_support[i]) q.present = i;
    }
    // If there is no graphics family either, the fallback passes on NO_QUEUE_FAMILY, so callers
    // must check `graphics` before using these indices.
    q.compute = dedicated_compute != NO_QUEUE_FAMILY ? dedicated_compute : q.graphics;
    q.transfer = dedicated_transfer != NO_QUEUE_FAMILY ? dedicated_transfer : q.graphics;
    return q;
}

// Each required name must match an available one exactly. Extension versions are not compared, and
// an empty `available` list gives false.
bool has_required_device_extensions(std::span<const VkExtensionProperties> available) {
    for (const char* wanted : REQUIRED_DEVICE_EXTENSIONS) {
        bool found = false;
        for (const VkExtensionProperties& e : available)
            if (std::strcmp(e.extensionName, wanted) == 0) found = true;
        if (!found) return false;
    }
    return true;
}

// Returns the name of the first missing feature in table order, or null when all are present. The
// names are string literals, so the pointer stays valid.
const char* missing_descriptor_indexing_feature(const VkPhysicalDeviceVulkan12Features& supported) {
    for (const Indexing_Requirement& r : REQUIRED_INDEXING_FEATURES)
        if (!(supported.*r.field)) return r.name;
    return nullptr;
}

// Looks at stages and operations separately, since a device may support subgroups in compute
// shaders but not in fragment shaders. Returns a phrase for the log, or null when all three tests
// pass.
const char* missing_fragment_subgroup_support(const VkPhysicalDeviceVulkan11Properties& supported) {
    if (!(supported.subgroupSupportedStages & VK_SHADER_STAGE_FRAGMENT_BIT)) return "subgroup operations in fragment shaders";
    if (!(supported.subgroupSupportedOperations & VK_SUBGROUP_FEATURE_BASIC_BIT)) return "basic subgroup operations";
    if (!(supported.subgroupSupportedOperations & VK_SUBGROUP_FEATURE_BALLOT_BIT)) return "subgroup ballot";
    return nullptr;
}

// Builds the feature structs by value and leaves linking them to the caller: a pNext set here to a
// sibling member could point at the wrong object once the result is copied.
Enabled_Features features_to_enable(const VkPhysicalDeviceFeatures& supported_10,
                                    const VkPhysicalDeviceVulkan12Features& supported_12) {
    Enabled_Features e;
    e.features_11.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES;
    e.features_12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    e.features_13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    // Everything the device reports for Vulkan 1.0 is switched on, so this part cannot ask for
    // something unsupported.
    e.features_10 = supported_10;
    e.features_11.shaderDrawParameters = VK_TRUE;

    // The indexing features in REQUIRED_INDEXING_FEATURES have been tested by
    // create_logical_device before this runs. Requesting an unsupported feature makes
    // vkCreateDevice fail, so a new flag here needs a matching test or must be copied from
    // `supported_12` like the last one.
    VkPhysicalDeviceVulkan12Features& f12 = e.features_12;
    f12.descriptorIndexing = VK_TRUE;
    f12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    f12.descriptorBindingUniformBufferUpdateAfterBind = VK_TRUE;
    f12.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
    f12.descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
    f12.descriptorBindingUpdateUnusedWhilePending = VK_TRUE;
    f12.descriptorBindingPartiallyBound = VK_TRUE;
    f12.descriptorBindingVariableDescriptorCount = VK_TRUE;
    f12.runtimeDescriptorArray = VK_TRUE;
    f12.scalarBlockLayout = VK_TRUE;
    f12.timelineSemaphore = VK_TRUE;
    f12.bufferDeviceAddress = VK_TRUE;
    // The frame keeps its depth-only buffer in the depth-only layout, which is
    // legal only with this feature; without it the combined layout is used.
    f12.separateDepthStencilLayouts = supported_12.separateDepthStencilLayouts;

    e.features_13.shaderDemoteToHelperInvocation = VK_TRUE;
    e.features_13.synchronization2 = VK_TRUE;
    e.features_13.dynamicRendering = VK_TRUE;
    return e;
}

// Reads the features stored after vkCreateDevice succeeds, so the answer is meaningful only once
// the logical device exists.
VkImageLayout depth_attachment_layout(const Context& ctx) {
    return ctx.features_12.separateDepthStencilLayouts ? VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL
                                                       : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
}

// Accepts cache data only if it was written for this very device and driver build, as identified
// by vendor, device and UUID. Data that is too short for the header is rejected before anything is
// read from it.
bool pipeline_cache_header_matches(std::span<const uint8_t> data, const VkPhysicalDeviceProperties& props) {
    // headerSize, headerVersion, vendorID, deviceID (4 bytes each), then the UUID.
    constexpr size_t HEADER_SIZE = 16 + VK_UUID_SIZE;
    if (data.size() < HEADER_SIZE) return false;
    uint32_t words[4];
    // Copied out rather than read through a cast pointer, because the byte buffer need not be
    // aligned for uint32_t.
    std::memcpy(words, data.data(), sizeof words);
    // The stored header size must cover the 32 bytes examined here (16 plus a 16-byte UUID) and
    // cannot exceed the data itself. A 100-byte file claiming 20 or 200 fails.
    if (words[0] < HEADER_SIZE || words[0] > data.size()) return false;
    if (words[1] != VK_PIPELINE_CACHE_HEADER_VERSION_ONE) return false;
    if (words[2] != props.vendorID || words[3] != props.deviceID) return false;
    return std::memcmp(data.data() + 16, props.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

// ---------------------------------------------------------------------------
// Instance and surface
// ---------------------------------------------------------------------------

Error create_instance(Context& ctx, const char* application_name) {
    auto app = vk_struct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = application_name;
    app.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    app.pEngineName = "ovk";
    app.engineVersion = VK_MAKE_VERSION(0, 1, 0);
    app.apiVersion = API_VERSION;

    Uint32 count = 0;
    // SDL names the surface extensions its video driver needs, so the window system must be
    // initialised before this call. The array belongs to SDL and is not freed here.
    const char* const* sdl_names = SDL_Vulkan_GetInstanceExtensions(&count);
    if (sdl_names == nullptr) {
        VX_LOG_ERROR("Failed to get SDL Vulkan extensions");
        return Error::Runtime_Error;
    }
    std::vector<const char*> extensions(sdl_names, sdl_names + count);

    VX_LOG_INFO("Requesting Vulkan Instance Extensions:");
    for (const char* name : extensions) VX_LOG_INFO("  - %s", name);
    VX_LOG_INFO("Create Flags: {}");

    auto info = vk_struct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkResult r = vkCreateInstance(&info, nullptr, &ctx.instance);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create Vulkan instance: %s", vk_result_name(r));
        // Closed and cleared together, so later teardown cannot close the same file a second time.
        if (ctx.validation_log_file) {
            std::fclose(ctx.validation_log_file);
            ctx.validation_log_file = nullptr;
        }
        ctx.instance = VK_NULL_HANDLE;
        return vk_result_to_error(r);
    }
    // Recorded only on success; create_surface passes this list on when it tries to open its own
    // connection.
    ctx.instance_extensions.assign(extensions.begin(), extensions.end());
    ctx.api_version = API_VERSION;
    return Error::Ok;
}

// Tries a surface on a connection of its own first and falls back to SDL's surface on the window's
// connection. Only a failure of the second attempt is reported as an error.
Error create_surface(Context& ctx, SDL_Window* window) {
    if (create_surface_own_connection(ctx.instance, ctx.instance_extensions, window, &ctx.surface,
                                      &ctx.present_connection))
        return Error::Ok;
    if (!SDL_Vulkan_CreateSurface(window, ctx.instance, nullptr, &ctx.surface)) {
        VX_LOG_ERROR("Failed to create Vulkan surface");
        return Error::Runtime_Error;
    }
    return Error::Ok;
}

// The surface goes first because it may still use the connection that is closed next. It must run
// while the instance is alive, and clearing both fields keeps a second call from destroying the
// surface again.
void destroy_surface(Context& ctx) {
    if (ctx.surface) vkDestroySurfaceKHR(ctx.instance, ctx.surface, nullptr);
    ctx.surface = VK_NULL_HANDLE;
    present_connection_close(ctx.present_connection);
    ctx.present_connection = nullptr;
}

// ---------------------------------------------------------------------------
// Physical device
// ---------------------------------------------------------------------------

Swapchain_Support query_swapchain_support(Context& ctx, VkPhysicalDevice device) {
    Swapchain_Support s;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, ctx.surface, &s.capabilities);
    uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, ctx.surface, &n, nullptr);
    if (n > 0) {
        s.formats.resize(n);
        vkGetPhysicalDeviceSurfaceFormatsKHR(device, ctx.surface, &n, s.formats.data());
        // The second call may write fewer entries than were counted and updates `n`, so the vector
        // is cut to what was really filled in.
        s.formats.resize(n);
    }
    n = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device, ctx.surface, &n, nullptr);
    if (n > 0) {
        s.present_modes.resize(n);
        vkGetPhysicalDeviceSurfacePresentModesKHR(device, ctx.surface, &n, s.present_modes.data());
        s.present_modes.resize(n);
    }
    return s;
}

Queue_Family_Indices find_queue_families(Context& ctx, VkPhysicalDevice device) {
    uint32_t n = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &n, nullptr);
    std::vector<VkQueueFamilyProperties> families(n);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &n, families.data());
    families.resize(n);
    // A plain bool array, because std::vector<bool> packs its bits and cannot be viewed as a span
    // of bool. The trailing parentheses set all entries to false.
    std::unique_ptr<bool[]> present(new bool[n > 0 ? n : 1]());
    for (uint32_t i = 0; i < n; ++i) {
        VkBool32 supported = VK_FALSE;
        // Without a surface no query is made, so no family is marked as able to present.
        if (ctx.surface != VK_NULL_HANDLE) vkGetPhysicalDeviceSurfaceSupportKHR(device, i, ctx.surface, &supported);
        present[i] = supported == VK_TRUE;
    }
    return choose_queue_families(families, std::span<const bool>(present.get(), n));
}

bool check_device_extension_support(VkPhysicalDevice device) {
    uint32_t n = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> available(n);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &n, available.data());
    available.resize(n);
    return has_required_device_extensions(available);
}

// Needs a live surface. The extension test comes before the surface queries, so a device lacking
// the swapchain extension is turned down without asking for its formats and modes.
bool is_device_suitable(Context& ctx, VkPhysicalDevice device) {
    if (find_queue_families(ctx, device).graphics == NO_QUEUE_FAMILY) return false;
    if (!check_device_extension_support(device)) return false;
    Swapchain_Support s = query_swapchain_support(ctx, device);
    return !s.formats.empty() && !s.present_modes.empty();
}

// Describes each device, lets choose_device decide, then stores the winner's properties, features,
// memory types and queue families in the Context, where device creation, image allocation and the
// cache file name read them.
Error pick_physical_device(Context& ctx) {
    uint32_t n = 0;
    vkEnumeratePhysicalDevices(ctx.instance, &n, nullptr);
    if (n == 0) {
        VX_LOG_ERROR("No Vulkan capable devices found");
        return Error::Runtime_Error;
    }
    std::vector<VkPhysicalDevice> devices(n);
    vkEnumeratePhysicalDevices(ctx.instance, &n, devices.data());
    devices.resize(n);

    // Kept parallel to `devices`, unsuitable ones included, so the index choose_device returns can
    // be used on both.
    std::vector<Device_Description> descriptions(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(devices[i], &props);
        descriptions[i].type = props.deviceType;
        descriptions[i].suitable = is_device_suitable(ctx, devices[i]);
        if (descriptions[i].suitable)
            VX_LOG_INFO("Found device: %s Type: %s Score: %d", props.deviceName, device_type_name(props.deviceType),
                        device_score(ctx.gpu_preference, props.deviceType));
    }
    int chosen = choose_device(descriptions, ctx.gpu_preference);
    // Differs from the earlier error: devices were found, but each of them failed
    // is_device_suitable.
    if (chosen < 0) {
        VX_LOG_ERROR("No suitable Vulkan device found");
        return Error::Runtime_Error;
    }

    Physical_Device_Info& pd = ctx.physical_device;
    pd.device = devices[static_cast<size_t>(chosen)];
    vkGetPhysicalDeviceProperties(pd.device, &pd.properties);
    vkGetPhysicalDeviceFeatures(pd.device, &pd.features);
    vkGetPhysicalDeviceMemoryProperties(pd.device, &pd.memory_properties);
    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(pd.device, &families, nullptr);
    pd.queue_family_properties.resize(families);
    vkGetPhysicalDeviceQueueFamilyProperties(pd.device, &families, pd.queue_family_properties.data());
    ctx.properties_10 = pd.properties;
    ctx.features_10 = pd.features;
    VX_LOG_INFO("Selected device: %s", pd.properties.deviceName);
    return Error::Ok;
}

// ---------------------------------------------------------------------------
// Logical device
// ---------------------------------------------------------------------------

Error create_logical_device(Context& ctx) {
    VkPhysicalDevice pd = ctx.physical_device.device;
    Queue_Family_Indices families = find_queue_families(ctx, pd);

    // Each queue info keeps a pointer to this variable, so it has to live until vkCreateDevice has
    // returned.
    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queue_infos;
    auto add_queue = [&](uint32_t family) {
        auto q = vk_struct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        q.queueFamilyIndex = family;
        q.queueCount = 1;
        q.pQueuePriorities = &priority;
        queue_infos.push_back(q);
    };
    add_queue(families.graphics);
    // Vulkan allows a family to appear only once in this list. With graphics 0, compute 2 and
    // transfer 0, only families 0 and 2 are added.
    if (families.compute != families.graphics) add_queue(families.compute);
    if (families.transfer != families.graphics && families.transfer != families.compute) add_queue(families.transfer);

    auto supported_13 = vk_struct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    auto supported_12 = vk_struct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    auto supported_11 = vk_struct<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    // The structs are linked before the query so that a single call fills them all; one left out
    // of the chain would keep its initial values and look unsupported.
    supported_11.pNext = &supported_12;
    supported_12.pNext = &supported_13;
    auto supported = vk_struct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    supported.pNext = &supported_11;
    vkGetPhysicalDeviceFeatures2(pd, &supported);

    if (const char* missing = missing_descriptor_indexing_feature(supported_12)) {
        VX_LOG_ERROR("Device is missing required descriptor indexing feature:  %s", missing);
        return Error::Feature_Not_Supported;
    }

    auto subgroup = vk_struct<VkPhysicalDeviceVulkan11Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES);
    auto properties = vk_struct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties.pNext = &subgroup;
    vkGetPhysicalDeviceProperties2(pd, &properties);
    if (const char* missing = missing_fragment_subgroup_support(subgroup)) {
        VX_LOG_ERROR("Device is missing required subgroup support: %s", missing);
        return Error::Feature_Not_Supported;
    }

    Enabled_Features enabled = features_to_enable(ctx.physical_device.features, supported_12);
    // The 1.0 features travel inside this struct at the head of the chain. Vulkan does not allow
    // pEnabledFeatures to be set alongside it.
    auto chain = vk_struct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    chain.features = enabled.features_10;
    chain.pNext = &enabled.features_11;
    // Linked here, where `enabled` has its final address. It must stay in scope until
    // vkCreateDevice returns.
    enabled.features_11.pNext = &enabled.features_12;
    enabled.features_12.pNext = &enabled.features_13;
    enabled.features_13.pNext = nullptr;

    auto info = vk_struct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.pNext = &chain;
    info.queueCreateInfoCount = static_cast<uint32_t>(queue_infos.size());
    info.pQueueCreateInfos = queue_infos.data();
    info.enabledExtensionCount = static_cast<uint32_t>(std::size(REQUIRED_DEVICE_EXTENSIONS));
    info.ppEnabledExtensionNames = REQUIRED_DEVICE_EXTENSIONS;
    VkResult r = vkCreateDevice(pd, &info, nullptr, &ctx.device);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create logical device: %s", vk_result_name(r));
        ctx.device = VK_NULL_HANDLE;
        return vk_result_to_error(r);
    }

    Device_Queues& q = ctx.queues;
    q.graphics_family = families.graphics;
    q.compute_family = families.compute;
    q.transfer_family = families.transfer;
    vkGetDeviceQueue(ctx.device, families.graphics, 0, &q.graphics_queue);
    // Roles that share a family share one VkQueue, since only one was created per family. Vulkan
    // requires access to a queue to be synchronised by the application, so such roles cannot
    // submit from separate threads without a common lock.
    if (families.compute == families.graphics) q.compute_queue = q.graphics_queue;
    else vkGetDeviceQueue(ctx.device, families.compute, 0, &q.compute_queue);
    // Transfer equals compute only when both fell back to graphics, so the graphics queue is the
    // right one in either case.
    if (families.transfer == families.graphics || families.transfer == families.compute)
        q.transfer_queue = q.graphics_queue;
    else vkGetDeviceQueue(ctx.device, families.transfer, 0, &q.transfer_queue);

    ctx.device_extensions.assign(std::begin(REQUIRED_DEVICE_EXTENSIONS), std::end(REQUIRED_DEVICE_EXTENSIONS));
    ctx.features_11 = enabled.features_11;
    ctx.features_12 = enabled.features_12;
    ctx.features_13 = enabled.features_13;
    // The copied links point at locals of this function and would dangle after it returns.
    ctx.features_11.pNext = ctx.features_12.pNext = ctx.features_13.pNext = nullptr;
    return Error::Ok;
}

// ---------------------------------------------------------------------------
// Pipeline cache
// ---------------------------------------------------------------------------

std::string pipeline_cache_path(const Context& ctx) {
    char name[64];
    std::snprintf(name, sizeof name, "pipeline_cache_%04X_%04X.bin", ctx.physical_device.properties.vendorID,
                  ctx.physical_device.properties.deviceID);
    return name;
}

// Tries to seed the cache from the file and otherwise creates an empty one, so a missing, foreign
// or rejected file costs compile time but does not stop start-up. Needs the logical device and the
// stored physical device properties.
void init_pipeline_cache(Context& ctx) {
    auto info = vk_struct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    std::string data;
    // Read from the working folder: only a regular file of bounded size,
    // never through a link, and without waiting on a FIFO.
    const Named_File_Result read =
        named_file_read(pipeline_cache_path(ctx), MAX_PIPELINE_CACHE_BYTES, &data, Named_File_Links::Refuse);
    // Logged as an error: device start-up shows nothing below that level,
    // and something planted under the cache's name should be seen.
    if (!read.ok() && read.error != Named_File_Error::Not_Found)
        VX_LOG_ERROR("Ignoring pipeline cache file %s: %s", pipeline_cache_path(ctx).c_str(),
                    named_file_reason(read, MAX_PIPELINE_CACHE_BYTES).c_str());
    if (read.ok() && !data.empty()) {
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        // Checked before the driver sees the data, so a file from another device or driver gets
        // its own warning and is never passed on.
        if (pipeline_cache_header_matches(bytes, ctx.physical_device.properties)) {
            info.initialDataSize = data.size();
            // Points into `data`, which therefore has to outlive the create call.
            info.pInitialData = data.data();
            VkResult r = vkCreatePipelineCache(ctx.device, &info, nullptr, &ctx.pipeline_cache);
            if (r == VK_SUCCESS) return;
            VX_LOG_WARN("Failed to create pipeline cache from file, using empty cache: %s", vk_result_name(r));
        } else {
            VX_LOG_WARN("Pipeline cache file was not written for this device, using empty cache: %s",
                        pipeline_cache_path(ctx).c_str());
        }
    }
    // Reached when there was no usable file or the driver refused its contents. The size and
    // pointer may still describe that file, so they are cleared before the empty cache is created.
    info.initialDataSize = 0;
    info.pInitialData = nullptr;
    ctx.pipeline_cache = VK_NULL_HANDLE;
    vkCreatePipelineCache(ctx.device, &info, nullptr, &ctx.pipeline_cache);
}

}  // namespace ovk
