// Proves the GPU test environment: a window on the private X server, a
// Vulkan 1.3 instance with the window system's extensions, a surface, and a
// CPU device that reports descriptor indexing.
#include "sdl3.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Matched against VkPhysicalDeviceProperties::vendorID to find the software device, so a machine
// that also lists a hardware GPU is still tested on the CPU one.
constexpr uint32_t lavapipe_vendor_id = 0x10005;

// Pairs SDL_Init with SDL_Quit, and quits only after a successful init. Declare it before the
// other guards: locals are destroyed in reverse order, so SDL then outlives the window and the
// surface.
struct Sdl_Session {
    bool ok = false;
    Sdl_Session() { ok = SDL_Init(SDL_INIT_VIDEO); }
    ~Sdl_Session() {
        if (ok) SDL_Quit();
    }
};

// Frees the window even when a failed ASSERT returns from the test early. A null window, left by a
// failed creation, is skipped.
struct Window_Guard {
    SDL_Window* window = nullptr;
    ~Window_Guard() {
        if (window) SDL_DestroyWindow(window);
    }
};

// Destroys the surface before its instance, because Vulkan requires the objects made from an
// instance to go first. Declared after Window_Guard, it also runs before the window that the
// surface draws to is destroyed.
struct Instance_Guard {
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    ~Instance_Guard() {
        if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
        if (instance) vkDestroyInstance(instance, nullptr);
    }
};

TEST(GpuHarness, RunsUnderPrivateDisplayWithValidation) {
    const char* display = std::getenv("DISPLAY");
    // Fatal rather than EXPECT, here and for the two variables below: building a std::string from
    // a null pointer is undefined behaviour.
    ASSERT_NE(display, nullptr) << "run this test through tests/support/gpu_test_wrapper";
    const char* layers = std::getenv("VK_INSTANCE_LAYERS");
    ASSERT_NE(layers, nullptr);
    // A substring search, since the variable may name several layers in one string.
    EXPECT_NE(std::string(layers).find("VK_LAYER_KHRONOS_validation"), std::string::npos);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    EXPECT_NE(std::string(runtime).find("vx-gpu-test"), std::string::npos);
}

TEST(GpuHarness, WindowInstanceSurfaceAndDescriptorIndexing) {
    Sdl_Session sdl;
    ASSERT_TRUE(sdl.ok) << SDL_GetError();
    ASSERT_TRUE(SDL_Vulkan_LoadLibrary(nullptr)) << SDL_GetError();

    Window_Guard win;
    win.window = SDL_CreateWindow("gpu harness", 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(win.window, nullptr) << SDL_GetError();

    Uint32 ext_count = 0;
    // SDL owns the returned array, so it is passed on to the instance and not freed here.
    const char* const* exts = SDL_Vulkan_GetInstanceExtensions(&ext_count);
    ASSERT_NE(exts, nullptr) << SDL_GetError();
    ASSERT_GT(ext_count, 0u);

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "gpu_harness_test";
    // Asking for 1.3 is what allows the core 1.2 and 1.3 feature structures to be used further
    // down without enabling extensions for them.
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = ext_count;
    ici.ppEnabledExtensionNames = exts;

    Instance_Guard vk;
    ASSERT_EQ(vkCreateInstance(&ici, nullptr, &vk.instance), VK_SUCCESS);
    ASSERT_TRUE(SDL_Vulkan_CreateSurface(win.window, vk.instance, nullptr, &vk.surface)) << SDL_GetError();
    ASSERT_TRUE(vk.surface != VK_NULL_HANDLE);

    uint32_t n = 0;
    // The first call, with a null array, only stores the device count in n; the second fills the
    // vector sized from it.
    ASSERT_EQ(vkEnumeratePhysicalDevices(vk.instance, &n, nullptr), VK_SUCCESS);
    std::vector<VkPhysicalDevice> devices(n);
    ASSERT_EQ(vkEnumeratePhysicalDevices(vk.instance, &n, devices.data()), VK_SUCCESS);

    VkPhysicalDevice cpu = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties props{};
    // The break matters beyond speed: props is shared by the iterations and must still describe
    // the chosen device when its API version is checked after the loop.
    for (VkPhysicalDevice d : devices) {
        vkGetPhysicalDeviceProperties(d, &props);
        if (props.vendorID == lavapipe_vendor_id) {
            cpu = d;
            break;
        }
    }
    ASSERT_TRUE(cpu != VK_NULL_HANDLE) << "no lavapipe device among " << n;
    EXPECT_GE(props.apiVersion, VK_API_VERSION_1_3) << props.deviceName;

    // One query fills the whole chain f2, f12, f13. Each sType tells the driver which structure it
    // has reached through pNext, so a wrong or absent one would leave that structure's features
    // unset.
    VkPhysicalDeviceVulkan12Features f12{};
    f12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    VkPhysicalDeviceVulkan13Features f13{};
    f13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    f12.pNext = &f13;
    VkPhysicalDeviceFeatures2 f2{};
    f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    f2.pNext = &f12;
    vkGetPhysicalDeviceFeatures2(cpu, &f2);
    EXPECT_TRUE(f12.descriptorIndexing);
    EXPECT_TRUE(f12.runtimeDescriptorArray);
    EXPECT_TRUE(f12.shaderSampledImageArrayNonUniformIndexing);
    EXPECT_TRUE(f12.descriptorBindingPartiallyBound);
    EXPECT_TRUE(f13.dynamicRendering);

    // The surface must be presentable from the device's queue family.
    VkBool32 present = VK_FALSE;
    // Family 0 exists on any device, as Vulkan requires at least one queue family.
    ASSERT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(cpu, 0, vk.surface, &present), VK_SUCCESS);
    EXPECT_TRUE(present);
}

// Run only by the gpu_harness_catches_validation_errors check, which expects
// the wrapper to fail it: the call is harmless to the driver but breaks a
// valid-usage rule (a queue family index past the device's count).
TEST(GpuHarness, DISABLED_ProvokeValidationError) {
    Sdl_Session sdl;
    ASSERT_TRUE(sdl.ok) << SDL_GetError();
    Window_Guard win;
    win.window = SDL_CreateWindow("gpu harness", 64, 64, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(win.window, nullptr) << SDL_GetError();
    Uint32 ext_count = 0;
    const char* const* exts = SDL_Vulkan_GetInstanceExtensions(&ext_count);
    ASSERT_NE(exts, nullptr);
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = ext_count;
    ici.ppEnabledExtensionNames = exts;
    Instance_Guard vk;
    ASSERT_EQ(vkCreateInstance(&ici, nullptr, &vk.instance), VK_SUCCESS);
    ASSERT_TRUE(SDL_Vulkan_CreateSurface(win.window, vk.instance, nullptr, &vk.surface));
    // Room for one device is enough here. With more present the call returns VK_INCOMPLETE and
    // still writes the first, which is why both results are accepted.
    uint32_t n = 1;
    VkPhysicalDevice device = VK_NULL_HANDLE;
    VkResult r = vkEnumeratePhysicalDevices(vk.instance, &n, &device);
    ASSERT_TRUE(r == VK_SUCCESS || r == VK_INCOMPLETE);
    ASSERT_EQ(n, 1u);
    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
    VkBool32 present = VK_FALSE;
    // A device with one family has index 0 only, so this asks about index 8. The result is
    // ignored, since the call itself is what the validation layer has to report.
    vkGetPhysicalDeviceSurfaceSupportKHR(device, families + 7, vk.surface, &present);
}

// Ends its binary with a thread of its own still running: the binary must
// fail and name it (see gpu_harness_catches_threads_left_running).
TEST(GpuHarness, DISABLED_LeaveAThreadRunning) {
    // Detached because destroying a std::thread that is still joinable would call std::terminate,
    // ending the binary before the check for leftover threads could name this one.
    std::thread([] {
        // Linux allows 15 characters for a thread name; a longer one makes the call fail and
        // leaves the old name in place.
        pthread_setname_np(pthread_self(), "left_running");
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
}

}  // namespace
