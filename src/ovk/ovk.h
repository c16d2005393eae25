// The device layer's two records, the device context and the application
// record, and the start-up of the Vulkan instance and device.
#pragma once

#include "async_transfer.h"
#include "flags.h"
#include "handle_pool.h"
#include "persistent_staging.h"
#include "rebar_memory.h"
#include "staging_ring.h"
#include "swapchain.h"
#include "vma.h"
#include "vulkan_types.h"

#include "sdl3.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace ovk {

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct Physical_Device_Info {
    VkPhysicalDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures features{};  // as supported
    VkPhysicalDeviceMemoryProperties memory_properties{};
    std::vector<VkQueueFamilyProperties> queue_family_properties;
};

struct Device_Queues {
    uint32_t graphics_family = 0;
    uint32_t compute_family = 0;
    uint32_t transfer_family = 0;
    VkQueue graphics_queue = VK_NULL_HANDLE;
    VkQueue compute_queue = VK_NULL_HANDLE;
    VkQueue transfer_queue = VK_NULL_HANDLE;
};

constexpr uint32_t NO_QUEUE_FAMILY = 0xFFFFFFFFu;

struct Queue_Family_Indices {
    uint32_t graphics = NO_QUEUE_FAMILY;
    uint32_t compute = NO_QUEUE_FAMILY;
    uint32_t transfer = NO_QUEUE_FAMILY;
    uint32_t present = NO_QUEUE_FAMILY;
};

struct Swapchain_Support {
    VkSurfaceCapabilitiesKHR capabilities{};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> present_modes;
};

// One frame in flight: its command buffer and the objects that order it
// against the swapchain and the next use of the same slot.
struct Frame_Data {
    VkCommandPool command_pool = VK_NULL_HANDLE;  // reset-command-buffer, graphics family
    VkCommandBuffer command_buffer = VK_NULL_HANDLE;
    VkSemaphore image_available_semaphore = VK_NULL_HANDLE;
    VkSemaphore render_finished_semaphore = VK_NULL_HANDLE;
    VkFence in_flight_fence = VK_NULL_HANDLE;  // created signalled
};

struct Swapchain_Info {
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::vector<VkImage> images;
    std::vector<VkImageView> image_views;
    std::vector<VkImageLayout> image_layouts;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags usage = 0;
    VkExtent2D extent{};
    VkPresentModeKHR present_mode = VK_PRESENT_MODE_FIFO_KHR;
};

struct Context {
    VkInstance instance = VK_NULL_HANDLE;
    Physical_Device_Info physical_device;
    VkDevice device = VK_NULL_HANDLE;
    Device_Queues queues;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    // The surface's own window-system connection, when it has one
    // (present_connection.h); closed after the surface.
    void* present_connection = nullptr;
    Swapchain_Info swapchain;
    // While not empty, every draw of the frame is issued once under each of
    // these scissors (the parts of the window the frame draws again); the
    // rectangles never overlap, so no pixel is drawn twice.
    std::vector<VkRect2D> draw_rects;
    GPU_Preference gpu_preference = GPU_Preference::Discrete;

    std::vector<Frame_Data> frames;
    uint32_t current_frame = 0;
    uint64_t total_frames = 0;
    // Steady-clock nanoseconds at which the last frame was queued for
    // presentation; 0 before the first.
    int64_t last_present_ns = 0;
    std::vector<VkFence> images_in_flight;
    std::vector<VkSemaphore> present_semaphores;
    Framebuffer_Cache framebuffer_cache;

    VkDebugUtilsMessengerEXT debug_messenger = VK_NULL_HANDLE;
    bool debug_utils_enabled = false;
    std::FILE* validation_log_file = nullptr;

    std::vector<std::string> instance_extensions;
    std::vector<std::string> device_extensions;
    std::vector<std::string> validation_layers;

    VkPhysicalDeviceFeatures features_10{};
    VkPhysicalDeviceVulkan11Features features_11{};
    VkPhysicalDeviceVulkan12Features features_12{};
    VkPhysicalDeviceVulkan13Features features_13{};
    VkPhysicalDeviceDescriptorIndexingFeatures features_indexing{};
    VkPhysicalDeviceProperties properties_10{};
    VkPhysicalDeviceVulkan11Properties properties_11{};
    VkPhysicalDeviceVulkan12Properties properties_12{};
    VkPhysicalDeviceVulkan13Properties properties_13{};
    uint32_t api_version = 0;

    Handle_Pools handle_pools;
    Allocator vma_allocator = nullptr;
    VkPipelineCache pipeline_cache = VK_NULL_HANDLE;

    // Upload paths: the ReBAR scratch buffer or the staging ring, never both.
    Staging_Ring staging_ring;
    std::vector<Pending_Copy> pending_copies;
    ReBAR_Info rebar_info;
    ReBAR_Upload_Scratch rebar_upload;
    Persistent_Staging* persistent_staging = nullptr;
    Async_Transfer* async_transfer = nullptr;
};

struct App;
using On_Vulkan_Init = bool (*)(App* app);

struct App {
    Context ctx;
    SDL_Window* window = nullptr;
    On_Vulkan_Init on_vulkan_init = nullptr;
    std::string title;
    int32_t width = 0;
    int32_t height = 0;
    bool enable_validation = false;
    double last_time = 0.0;
    float delta_time = 0.0f;
    int64_t frame_count = 0;
    double display_refresh_hz = 0.0;
    double frame_time_target = 0.0;
    bool running = false;
    bool minimized = false;
    bool render_requested = false;
    // Set by an event's handler when the event changes nothing on screen
    // by itself (a key passed on to another process, whose answer is drawn
    // when it arrives): that event does not make the pass draw. The loop
    // clears it around every event.
    bool event_needs_no_frame = false;
    // The time (loop clock, seconds) by which a pass must run although no
    // event came; 0 when nothing asked. See loop_wake.h.
    double pass_deadline = 0.0;
    bool pending_resize = false;
    double last_resize_time = 0.0;
    int32_t resize_width = 0;
    int32_t resize_height = 0;
    VkRenderPass render_pass = VK_NULL_HANDLE;
    Texture_Handle depth_texture;
    VkFormat depth_vk_format = VK_FORMAT_UNDEFINED;
    bool depth_texture_ready = false;
    Swapchain_Retry swapchain_retry;
    // Start-up owns the window only when it created it.
    bool owns_window = false;
};

// ---------------------------------------------------------------------------
// Device choice as pure rules, so they can be checked over made-up devices
// ---------------------------------------------------------------------------

extern const char* const REQUIRED_DEVICE_EXTENSIONS[7];

int device_score(GPU_Preference preference, VkPhysicalDeviceType type);
const char* device_type_name(VkPhysicalDeviceType type);

struct Device_Description {
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    bool suitable = false;
};
// Index of the best suitable device (the first among equal scores), or -1.
int choose_device(std::span<const Device_Description> devices, GPU_Preference preference);

// `present_support[i]` tells whether family i can present to the surface;
// shorter than the family list means no.
Queue_Family_Indices choose_queue_families(std::span<const VkQueueFamilyProperties> families,
                                           std::span<const bool> present_support);

bool has_required_device_extensions(std::span<const VkExtensionProperties> available);

// The first of the descriptor-indexing features the layer cannot run
// without that `supported` lacks, or null.
const char* missing_descriptor_indexing_feature(const VkPhysicalDeviceVulkan12Features& supported);

// The glyph and shape fragment shaders make their texture index uniform with
// subgroup ballot operations; what of that `supported` lacks, or null.
const char* missing_fragment_subgroup_support(const VkPhysicalDeviceVulkan11Properties& supported);

// The feature chain the logical device is created with, built from what the
// device supports. The caller links next pointers (see create_logical_device).
struct Enabled_Features {
    VkPhysicalDeviceFeatures features_10{};
    VkPhysicalDeviceVulkan11Features features_11{};
    VkPhysicalDeviceVulkan12Features features_12{};
    VkPhysicalDeviceVulkan13Features features_13{};
};
Enabled_Features features_to_enable(const VkPhysicalDeviceFeatures& supported_10,
                                    const VkPhysicalDeviceVulkan12Features& supported_12);

// The layout a depth-only attachment is kept in: the depth-only layout needs
// separateDepthStencilLayouts, otherwise the combined one serves.
VkImageLayout depth_attachment_layout(const Context& ctx);

// A pipeline cache blob is handed to the driver only when its header was
// written for this very device.
bool pipeline_cache_header_matches(std::span<const uint8_t> data, const VkPhysicalDeviceProperties& properties);

// ---------------------------------------------------------------------------
// Start-up steps, in the order init_context runs them
// ---------------------------------------------------------------------------

Error create_instance(Context& ctx, const char* application_name);
Error create_surface(Context& ctx, SDL_Window* window);
// The surface and the connection made for it, once its swapchains are gone.
void destroy_surface(Context& ctx);
Swapchain_Support query_swapchain_support(Context& ctx, VkPhysicalDevice device);
Queue_Family_Indices find_queue_families(Context& ctx, VkPhysicalDevice device);
bool check_device_extension_support(VkPhysicalDevice device);
bool is_device_suitable(Context& ctx, VkPhysicalDevice device);
Error pick_physical_device(Context& ctx);
Error create_logical_device(Context& ctx);
// The cache lives in the working folder as a file of at most this size; a
// larger file, a FIFO, a device or a link under its name is logged and
// ignored, and start-up goes on with an empty cache.
inline constexpr uint64_t MAX_PIPELINE_CACHE_BYTES = uint64_t(64) << 20;
std::string pipeline_cache_path(const Context& ctx);
void init_pipeline_cache(Context& ctx);

}  // namespace ovk
