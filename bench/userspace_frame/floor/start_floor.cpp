// The floor of start to first frame on this driver: the least a Vulkan
// window program does before a frame is on screen. An SDL window, an
// instance, a device, a swapchain, one pipeline made with a pipeline cache
// kept in the working folder, one clear and one triangle, one present.
// Prints "first frame presented" after the present, then waits for the
// device, saves the cache and ends with status 0; any failure ends it with
// status 1 and a message. The start benchmark runs it as it runs ours.
// With -idle-seconds S it keeps the window open S seconds after the first
// frame, handling its events, so that the weight benchmark can read what
// the driver alone holds in an idle window program.
//
// Usage: start_floor [-idle-seconds S]
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The included text is the array's initialiser. The words are 32-bit because vkCreateShaderModule
// takes a uint32_t pointer, and as these are real arrays, sizeof in make_pipeline gives the byte
// count it needs.
const uint32_t FLOOR_VERT[] =
#include "floor.vert.inc"
    ;
const uint32_t FLOOR_FRAG[] =
#include "floor.frag.inc"
    ;

// A Vulkan record of the given type, zeroed.
template <class T>
T vk(VkStructureType type) {
    // Value-initialising leaves pNext, flags, counts and pointers at zero or null, so callers set
    // only the fields that differ from that.
    T t{};
    t.sType = type;
    return t;
}

// A relative path: make_pipeline finds what save_cache wrote only when both runs start in the same
// working folder.
constexpr const char* CACHE_FILE = "floor_pipeline_cache.bin";

// Returns false in every case, so a caller can report and leave in one statement. Failures that
// carry no VkResult print code 0, and the SDL text may be empty when the error came from Vulkan.
bool fail(const char* what, VkResult r = VK_SUCCESS) {
    std::fprintf(stderr, "start_floor: %s failed (%d) %s\n", what, static_cast<int>(r), SDL_GetError());
    return false;
}

// Handles start null and are filled in order by main, make_device, make_swapchain, make_pipeline
// and present_one_frame. A step that fails leaves the later ones null, which destroy relies on to
// clean up a half-built Floor.
struct Floor {
    SDL_Window* window = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice gpu = VK_NULL_HANDLE;
    // One family that can both draw and present. The device's only queue and the command pool are
    // both made from it.
    uint32_t family = 0;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    // The swapchain owns the images, so they are never destroyed here. The views are ours, and
    // views[i] belongs to images[i], so an acquired index serves for both.
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    VkPipelineCache cache = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    // Acquiring signals the first and the submit waits for it; the submit signals the second and
    // the present waits for that. This chain orders the frame on the GPU.
    VkSemaphore acquired = VK_NULL_HANDLE, rendered = VK_NULL_HANDLE;
    VkFence done = VK_NULL_HANDLE;
};

// The order is forced: the window names the instance extensions, the surface needs the instance,
// and the queue family can only be chosen once there is a surface to test against.
bool make_device(Floor& f) {
    unsigned count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(f.window, &count, nullptr)) return fail("instance extensions");
    std::vector<const char*> extensions(count);
    SDL_Vulkan_GetInstanceExtensions(f.window, &count, extensions.data());
    auto app = vk<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "start_floor";
    // Version 1.3 makes dynamic rendering and synchronization2 core, so vkCmdBeginRendering and
    // vkCmdPipelineBarrier2 can be called without their extensions.
    app.apiVersion = VK_API_VERSION_1_3;
    auto ii = vk<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ii.pApplicationInfo = &app;
    ii.enabledExtensionCount = count;
    ii.ppEnabledExtensionNames = extensions.data();
    if (VkResult r = vkCreateInstance(&ii, nullptr, &f.instance); r != VK_SUCCESS) return fail("instance", r);
    if (!SDL_Vulkan_CreateSurface(f.window, f.instance, &f.surface)) return fail("surface");
    // Room for one handle takes the first device listed. On a machine with two, the call fills one
    // and returns VK_INCOMPLETE, which therefore counts as success below.
    uint32_t gpus = 1;
    VkResult r = vkEnumeratePhysicalDevices(f.instance, &gpus, &f.gpu);
    if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || gpus == 0) return fail("physical device", r);
    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(f.gpu, &families, nullptr);
    std::vector<VkQueueFamilyProperties> props(families);
    vkGetPhysicalDeviceQueueFamilyProperties(f.gpu, &families, props.data());
    // The first family with both graphics and present support wins. Using a single family means
    // the swapchain images never need an ownership transfer between queues.
    bool found = false;
    for (uint32_t i = 0; i < families && !found; ++i) {
        VkBool32 present = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(f.gpu, i, f.surface, &present);
        if ((props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && present) {
            f.family = i;
            found = true;
        }
    }
    if (!found) return fail("queue family");
    const float priority = 1.0f;
    auto qi = vk<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = f.family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    // Being core in 1.3 is not enough: both features must also be switched on here, through pNext,
    // before the frame's commands may use them.
    auto v13 = vk<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    v13.dynamicRendering = VK_TRUE;
    v13.synchronization2 = VK_TRUE;
    const char* swapchain_extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    auto di = vk<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    di.pNext = &v13;
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    di.enabledExtensionCount = 1;
    di.ppEnabledExtensionNames = &swapchain_extension;
    if ((r = vkCreateDevice(f.gpu, &di, nullptr, &f.device)) != VK_SUCCESS) return fail("device", r);
    vkGetDeviceQueue(f.device, f.family, 0, &f.queue);
    return true;
}

bool make_swapchain(Floor& f) {
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(f.gpu, f.surface, &caps);
    uint32_t formats = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(f.gpu, f.surface, &formats, nullptr);
    std::vector<VkSurfaceFormatKHR> list(formats);
    vkGetPhysicalDeviceSurfaceFormatsKHR(f.gpu, f.surface, &formats, list.data());
    if (list.empty()) return fail("surface formats");
    VkSurfaceFormatKHR chosen = list[0];
    // Without a match the first listed format stays. With a UNORM format the clear colour is
    // stored as given, with no sRGB encoding. The colour space is taken from the same entry, since
    // only listed pairs are valid.
    for (const VkSurfaceFormatKHR& s : list)
        if (s.format == VK_FORMAT_B8G8R8A8_UNORM) chosen = s;
    f.format = chosen.format;
    f.extent = caps.currentExtent;
    // A width of UINT32_MAX means the surface has no size of its own and takes the swapchain's, so
    // the size main asked for the window is used.
    if (f.extent.width == UINT32_MAX) f.extent = {640, 400};
    auto si = vk<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    si.surface = f.surface;
    // One image above the minimum, if allowed; a maximum of 0 means no limit. With minimum 2, a
    // maximum of 0 or 3 gives 3 images, while a maximum of 2 gives 2.
    si.minImageCount = caps.maxImageCount == 0 || caps.minImageCount + 1 <= caps.maxImageCount
                           ? caps.minImageCount + 1
                           : caps.minImageCount;
    si.imageFormat = chosen.format;
    si.imageColorSpace = chosen.colorSpace;
    si.imageExtent = f.extent;
    si.imageArrayLayers = 1;
    si.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    si.preTransform = caps.currentTransform;
    si.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // FIFO is the one present mode that Vulkan requires every surface to support, so no query is
    // needed.
    si.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    si.clipped = VK_TRUE;
    if (VkResult r = vkCreateSwapchainKHR(f.device, &si, nullptr, &f.swapchain); r != VK_SUCCESS)
        return fail("swapchain", r);
    // The driver may make more images than the minimum asked for, so the real count is read back.
    uint32_t n = 0;
    vkGetSwapchainImagesKHR(f.device, f.swapchain, &n, nullptr);
    f.images.resize(n);
    vkGetSwapchainImagesKHR(f.device, f.swapchain, &n, f.images.data());
    for (VkImage image : f.images) {
        auto vi = vk<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        vi.image = image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = f.format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        if (VkResult r = vkCreateImageView(f.device, &vi, nullptr, &view); r != VK_SUCCESS)
            return fail("image view", r);
        // Stored as soon as it is made, so that destroy also releases the earlier views if a later
        // one fails.
        f.views.push_back(view);
    }
    return true;
}

// The size is in bytes, not words. The caller owns the module; a null handle means failure.
VkShaderModule module(VkDevice device, const uint32_t* code, size_t size) {
    auto mi = vk<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    mi.codeSize = size;
    mi.pCode = code;
    VkShaderModule m = VK_NULL_HANDLE;
    return vkCreateShaderModule(device, &mi, nullptr, &m) == VK_SUCCESS ? m : VK_NULL_HANDLE;
}

// Must follow make_swapchain, whose format is built into the pipeline. The extent is not: viewport
// and scissor are set while recording.
bool make_pipeline(Floor& f) {
    // A missing file reads as empty, and the cache then starts empty, as on a first run. Vulkan
    // checks the header of the saved data and starts empty too if it comes from another device or
    // driver.
    std::ifstream in(CACHE_FILE, std::ios::binary);
    const std::vector<char> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto ci = vk<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    ci.initialDataSize = saved.size();
    ci.pInitialData = saved.empty() ? nullptr : saved.data();
    if (VkResult r = vkCreatePipelineCache(f.device, &ci, nullptr, &f.cache); r != VK_SUCCESS)
        return fail("pipeline cache", r);
    // Left zeroed: the shaders get no descriptor sets and no push constants.
    auto li = vk<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    if (VkResult r = vkCreatePipelineLayout(f.device, &li, nullptr, &f.layout); r != VK_SUCCESS)
        return fail("pipeline layout", r);
    const VkShaderModule vs = module(f.device, FLOOR_VERT, sizeof FLOOR_VERT);
    const VkShaderModule fs = module(f.device, FLOOR_FRAG, sizeof FLOOR_FRAG);
    if (!vs || !fs) return fail("shader modules");
    VkPipelineShaderStageCreateInfo stages[2] = {
        vk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
        vk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";
    // Left zeroed: no vertex buffers are bound, so the vertex shader has to produce the triangle
    // without vertex attributes.
    auto vertex_input = vk<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    auto assembly = vk<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport = vk<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // The counts are still required although the values are dynamic; the viewport and scissor
    // pointers may stay null.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    // The zeroed fields mean filled polygons and no culling, so the triangle's winding does not
    // matter. The line width must be 1 even though no lines are drawn.
    auto raster = vk<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.lineWidth = 1.0f;
    auto multisample = vk<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState attachment{};
    // All four channels. The zeroed mask would leave the triangle unwritten; blending itself stays
    // off.
    attachment.colorWriteMask = 0xf;
    auto blend = vk<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;
    const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamic = vk<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;
    // Stands in for a render pass, which stays null in the pipeline info. The format must equal
    // that of the view rendered into, hence f.format for both.
    auto rendering = vk<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &f.format;
    auto pi = vk<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    pi.pNext = &rendering;
    pi.stageCount = 2;
    pi.pStages = stages;
    pi.pVertexInputState = &vertex_input;
    pi.pInputAssemblyState = &assembly;
    pi.pViewportState = &viewport;
    pi.pRasterizationState = &raster;
    pi.pMultisampleState = &multisample;
    pi.pColorBlendState = &blend;
    pi.pDynamicState = &dynamic;
    pi.layout = f.layout;
    // The result is kept so that the modules are destroyed on success and failure alike; a
    // finished pipeline no longer needs them.
    const VkResult r = vkCreateGraphicsPipelines(f.device, f.cache, 1, &pi, nullptr, &f.pipeline);
    vkDestroyShaderModule(f.device, vs, nullptr);
    vkDestroyShaderModule(f.device, fs, nullptr);
    return r == VK_SUCCESS || fail("pipeline", r);
}

// Records a layout change for one image. It is used twice per frame: undefined to colour
// attachment before drawing, and colour attachment to present source after it.
void barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to) {
    auto b = vk<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    // The first barrier has no earlier work to wait for, but this stage equals the submit's wait
    // stage. That places the layout change after the acquire semaphore; an earlier stage could let
    // it run while the image is still being shown.
    b.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Coming from the undefined layout there are no earlier writes to make available, and the old
    // contents may be discarded.
    b.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? 0 : VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    // Going to present needs no access mask, because the semaphore that the present waits for
    // makes the writes visible.
    b.dstAccessMask = to == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR ? 0 : VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    auto d = vk<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    d.imageMemoryBarrierCount = 1;
    d.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cmd, &d);
}

// Needs everything the earlier steps made. True means the present was accepted by the queue, not
// that the image has already reached the screen.
bool present_one_frame(Floor& f) {
    auto pi = vk<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pi.queueFamilyIndex = f.family;
    if (VkResult r = vkCreateCommandPool(f.device, &pi, nullptr, &f.pool); r != VK_SUCCESS)
        return fail("command pool", r);
    auto ai = vk<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = f.pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (VkResult r = vkAllocateCommandBuffers(f.device, &ai, &cmd); r != VK_SUCCESS)
        return fail("command buffer", r);
    auto si = vk<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    auto fi = vk<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    if (vkCreateSemaphore(f.device, &si, nullptr, &f.acquired) != VK_SUCCESS ||
        vkCreateSemaphore(f.device, &si, nullptr, &f.rendered) != VK_SUCCESS ||
        vkCreateFence(f.device, &fi, nullptr, &f.done) != VK_SUCCESS)
        return fail("synchronisation objects");
    // Waits without a time limit. A suboptimal swapchain can still be shown, so here and at the
    // present it counts as success.
    uint32_t index = 0;
    if (VkResult r = vkAcquireNextImageKHR(f.device, f.swapchain, UINT64_MAX, f.acquired, VK_NULL_HANDLE, &index);
        r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR)
        return fail("acquire", r);
    auto bi = vk<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &bi);
    barrier(cmd, f.images[index], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    auto color = vk<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    color.imageView = f.views[index];
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The clear overwrites the whole render area, which is why the image may start from the
    // undefined layout.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    color.clearValue.color = {{0.125f, 0.188f, 0.25f, 1.0f}};
    auto ri = vk<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    ri.renderArea = {{0, 0}, f.extent};
    ri.layerCount = 1;
    ri.colorAttachmentCount = 1;
    ri.pColorAttachments = &color;
    vkCmdBeginRendering(cmd, &ri);
    const VkViewport vp{0, 0, static_cast<float>(f.extent.width), static_cast<float>(f.extent.height), 0, 1};
    const VkRect2D scissor{{0, 0}, f.extent};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, f.pipeline);
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRendering(cmd);
    // Recorded after rendering has ended, since a layout change is not allowed inside it, and the
    // present requires this layout.
    barrier(cmd, f.images[index], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    vkEndCommandBuffer(cmd);
    // Only colour output waits for the acquired image; earlier stages such as vertex work may
    // start at once.
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    auto submit = vk<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &f.acquired;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &f.rendered;
    if (VkResult r = vkQueueSubmit(f.queue, 1, &submit, f.done); r != VK_SUCCESS) return fail("submit", r);
    auto present = vk<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &f.rendered;
    present.swapchainCount = 1;
    present.pSwapchains = &f.swapchain;
    present.pImageIndices = &index;
    if (VkResult r = vkQueuePresentKHR(f.queue, &present); r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR)
        return fail("present", r);
    return true;
}

// Gives up silently on failure, as a missing cache only makes the next start slower. The first
// call asks for the size, the second fetches the data.
void save_cache(const Floor& f) {
    size_t size = 0;
    if (vkGetPipelineCacheData(f.device, f.cache, &size, nullptr) != VK_SUCCESS || size == 0) return;
    std::vector<char> data(size);
    if (vkGetPipelineCacheData(f.device, f.cache, &size, data.data()) != VK_SUCCESS) return;
    std::ofstream(CACHE_FILE, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
}

// Releases in reverse order of creation and works for a Floor that stopped at any step, because
// Vulkan's destroy calls ignore null handles.
void destroy(Floor& f) {
    if (f.device) {
        // The frame may still be in flight, and nothing it uses may be destroyed before the device
        // is idle.
        vkDeviceWaitIdle(f.device);
        if (f.cache) save_cache(f);
        vkDestroyFence(f.device, f.done, nullptr);
        vkDestroySemaphore(f.device, f.rendered, nullptr);
        vkDestroySemaphore(f.device, f.acquired, nullptr);
        // This also frees the command buffer allocated from the pool.
        vkDestroyCommandPool(f.device, f.pool, nullptr);
        vkDestroyPipeline(f.device, f.pipeline, nullptr);
        vkDestroyPipelineLayout(f.device, f.layout, nullptr);
        vkDestroyPipelineCache(f.device, f.cache, nullptr);
        for (VkImageView v : f.views) vkDestroyImageView(f.device, v, nullptr);
        vkDestroySwapchainKHR(f.device, f.swapchain, nullptr);
        vkDestroyDevice(f.device, nullptr);
    }
    // The surface must outlive the swapchain made on it and go before its instance.
    if (f.surface) vkDestroySurfaceKHR(f.instance, f.surface, nullptr);
    if (f.instance) vkDestroyInstance(f.instance, nullptr);
    if (f.window) SDL_DestroyWindow(f.window);
    SDL_Quit();
}

// Keeps the window's events handled for `seconds`, or until it is closed.
void idle(double seconds) {
    // Fractions count: 0.5 gives 500 ms. The 64-bit tick count does not wrap in practice.
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
    for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
        SDL_Event e;
        // Sleeps until an event comes or the remaining time is over, so an idle window uses almost
        // no CPU. Each event wakes the loop, which then waits only for what is left.
        if (SDL_WaitEventTimeout(&e, static_cast<int>(end - now)) && e.type == SDL_QUIT) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    double idle_seconds = 0;
    // The bound guarantees that a value follows the option, so a trailing -idle-seconds is
    // ignored. The last one given wins, and text that is not a number reads as 0, meaning no
    // idling.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-idle-seconds") == 0) idle_seconds = std::strtod(argv[i + 1], nullptr);
    // Must come before SDL_Init. Otherwise SDL turns SIGINT and SIGTERM into quit events, which
    // are only read while idling; with the hint they keep their default action and end the
    // process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fail("SDL_Init");
        return 1;
    }
    Floor f;
    f.window = SDL_CreateWindow("Floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 400, SDL_WINDOW_VULKAN);
    // Short-circuiting stops at the first step that fails, which has by then printed its own
    // message.
    const bool ok = (f.window || fail("window")) && make_device(f) && make_swapchain(f) && make_pipeline(f) &&
                    present_one_frame(f);
    if (ok) {
        std::puts("first frame presented");
        // Output to a pipe is held in a buffer, so without the flush a waiting parent would see
        // the line only when the program exits, after the idling and clean-up.
        std::fflush(stdout);
        if (idle_seconds > 0) idle(idle_seconds);
    }
    // Runs on failure too, and after the message, so clean-up and saving the cache are not part of
    // the time to the first frame.
    destroy(f);
    return ok ? 0 : 1;
}
