// init_app and init_context.
#include "app.h"

#include "log.h"
#include "teardown.h"
#include "texture.h"
#include "vulkan_utils.h"

#include <malloc.h>

#include <cstdlib>

// SDL2's own display mode record, for the exclusive-mode calls that SDL3
// spells differently.
#pragma push_macro("SDL_DisplayMode")
#undef SDL_DisplayMode
using SDL_DisplayMode_SDL2 = SDL_DisplayMode;
#pragma pop_macro("SDL_DisplayMode")

namespace ovk {

namespace {

const char* env_or_not_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : "(not set)";
}

// SDL's video part and the Vulkan loader, as start-up took them: both are
// reference-counted, so a host that started SDL video itself keeps it.
void sdl_video_quit(bool loader_loaded) {
    if (loader_loaded) SDL_Vulkan_UnloadLibrary();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// What every failure after SDL_Init releases: the window when it is ours,
// and SDL. The logger's level returns to where it was.
void release_window_and_sdl(App* app, Log_Level previous_level) {
    if (app->window && app->owns_window) SDL_DestroyWindow(app->window);
    app->window = nullptr;
    app->owns_window = false;
    sdl_video_quit(true);
    log_set_min_level(previous_level);
}

// Large blocks (128 KiB and up) stay mappings of their own, handed back to
// the system when freed. By default the allocator raises that threshold each
// time such a block is freed, up to 32 MiB, and then serves large blocks from
// the heap: the driver's shader compiles and start-up's buffers leave about
// 4 MiB of freed pages there that stay resident for the life of the program.
void keep_large_blocks_mapped() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

// Device creation, the pipeline compiles and the first frame allocate in
// bursts on several threads at once. The allocator grows a thread's heap by
// the page otherwise, each growth a call that holds the process's memory-map
// lock, which every page fault of every other thread waits for. A step of
// 1 MiB brought the second start of the smallest frame program about 20 ms
// closer to the bare driver's for a third of a MiB of resident heap; larger
// steps gained no more and cost more.
constexpr size_t START_UP_HEAP_STEP = 1u << 20;
// The allocator's own step (its documented default).
constexpr size_t SETTLED_HEAP_STEP = 128u << 10;
bool g_start_up_heap = false;

void grow_heaps_in_large_steps() {
    mallopt(M_TOP_PAD, static_cast<int>(START_UP_HEAP_STEP));
    g_start_up_heap = true;
}

void read_window_pixels(SDL_Window* window, int* w, int* h) {
    *w = 0;
    *h = 0;
    SDL_GetWindowSizeInPixels(window, w, h);
}

}  // namespace

Error init_context(Context& ctx, SDL_Window* window, const char* title) {
    Error e = create_instance(ctx, title);
    if (e != Error::Ok) return e;
    if ((e = create_surface(ctx, window)) != Error::Ok) return e;
    if ((e = pick_physical_device(ctx)) != Error::Ok) return e;
    ctx.rebar_info = rebar_detect(ctx.physical_device.memory_properties);
    if ((e = create_logical_device(ctx)) != Error::Ok) return e;
    init_handle_pools(ctx.handle_pools);

    Allocator_Create_Info ci;
    ci.flags = ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT;
    ci.physical_device = ctx.physical_device.device;
    ci.device = ctx.device;
    ci.preferred_block_size =
        renderer_flags.vma_block_mb > 0 ? static_cast<VkDeviceSize>(std::min<int64_t>(renderer_flags.vma_block_mb, 256)) << 20 : 0;
    ci.instance = ctx.instance;
    ci.vulkan_api_version = VK_API_VERSION_1_3;
    VkResult r = vma_create_allocator(&ci, &ctx.vma_allocator);
    if (r != VK_SUCCESS) {
        VX_LOG_ERROR("Failed to create VMA allocator: %s", vk_result_name(r));
        ctx.vma_allocator = nullptr;
        return vk_result_to_error(r);
    }
    init_framebuffer_cache(ctx.framebuffer_cache, ctx.device);
    init_pipeline_cache(ctx);

    int w = 0, h = 0;
    read_window_pixels(window, &w, &h);
    if (w == 0 || h == 0) {
        VX_LOG_WARN("Window size is 0x0, using default 1920x1080");
        w = 1920;
        h = 1080;
    }
    if ((e = create_swapchain(ctx, static_cast<uint32_t>(w), static_cast<uint32_t>(h))) != Error::Ok) return e;
    if ((e = init_upload_paths(ctx)) != Error::Ok) return e;
    return create_frame_resources(ctx);
}

void settle_start_up_heap() {
    if (!g_start_up_heap) return;
    g_start_up_heap = false;
    mallopt(M_TOP_PAD, static_cast<int>(SETTLED_HEAP_STEP));
    malloc_trim(SETTLED_HEAP_STEP);
}

Error init_app(App* app, const char* title, int32_t width, int32_t height, bool fullscreen,
               SDL_Window* host_window) {
    app->title = title ? title : "";
    app->width = width;
    app->height = height;
    app->running = true;
    app->frame_count = 0;
    keep_large_blocks_mapped();
    grow_heaps_in_large_steps();

    parse_flags();
    app->enable_validation = false;
    const Log_Level previous_level = log_min_level();
    log_set_min_level(renderer_flags.quiet ? Log_Level::Fatal : Log_Level::Error);

    if (!app->title.empty()) SDL_SetHint("SDL_APP_NAME", app->title.c_str());
    VX_LOG_INFO("[TRACE] Setting SDL hint: HINT_NO_SIGNAL_HANDLERS=1");
    SDL_SetHint("SDL_NO_SIGNAL_HANDLERS", "1");
    if (renderer_flags.offscreen) {
        VX_LOG_INFO("[TRACE] Setting SDL hint: HINT_VIDEO_DRIVER=offscreen");
        SDL_SetHint("SDL_VIDEO_DRIVER", "offscreen");
    }
    const char* renderdoc = std::getenv("RENDERDOC_HOOK_LIB");
    const bool renderdoc_present = renderdoc && *renderdoc;
    if (renderdoc_present) VX_LOG_INFO("[TRACE] RenderDoc detected via RENDERDOC_HOOK_LIB: %s", renderdoc);

    VX_LOG_INFO("[TRACE] Checking video driver availability...");
    const int drivers = SDL_GetNumVideoDrivers();
    VX_LOG_INFO("[TRACE] SDL reports %d video drivers available", drivers);
    if (drivers < 1) VX_LOG_WARN("[TRACE] WARNING: No video drivers reported by SDL before initialization");
    for (int i = 0; i < drivers; ++i) VX_LOG_INFO("[TRACE]   Video driver %d: %s", i, SDL_GetVideoDriver(i));

    VX_LOG_INFO("[TRACE] Initializing SDL with VIDEO subsystem...");
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        VX_LOG_ERROR("[TRACE] SDL.Init failed with error: %s", SDL_GetError());
        VX_LOG_ERROR("[TRACE] Video driver count before init: %d", drivers);
        VX_LOG_ERROR("[TRACE] RenderDoc detected: %s", renderdoc_present ? "true" : "false");
        VX_LOG_ERROR("[TRACE] DISPLAY environment variable: %s", env_or_not_set("DISPLAY"));
        VX_LOG_ERROR("[TRACE] WAYLAND_DISPLAY environment variable: %s", env_or_not_set("WAYLAND_DISPLAY"));
        VX_LOG_ERROR("Failed to initialize SDL: %s", SDL_GetError());
        log_set_min_level(previous_level);
        return Error::Runtime_Error;
    }
    VX_LOG_INFO("[TRACE] SDL initialized successfully");
    if (!SDL_Vulkan_LoadLibrary(nullptr)) {
        VX_LOG_ERROR("Failed to load Vulkan library: %s", SDL_GetError());
        sdl_video_quit(false);
        log_set_min_level(previous_level);
        return Error::Runtime_Error;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    VX_LOG_INFO("[TRACE] Current SDL video driver: %s", driver ? driver : "(none)");

    SDL_WindowFlags flags;
    if (fullscreen) {
        if (width < 1 || height < 1) {
            if (const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay())) {
                width = mode->w;
                height = mode->h;
                VX_LOG_INFO("Using desktop mode: %d x %d", width, height);
            }
        } else {
            VX_LOG_INFO("Fullscreen requested size: %d x %d", width, height);
        }
        VX_LOG_INFO("Creating fullscreen window");
        flags = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_VULKAN;
    } else {
        VX_LOG_INFO("Creating windowed mode");
        flags = SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    }

    if (host_window) {
        app->window = host_window;
        app->owns_window = false;
        VX_LOG_INFO("Using existing window from host");
    } else {
        app->window = SDL_CreateWindow(app->title.c_str(), width, height, flags);
        if (app->window == nullptr) {
            VX_LOG_ERROR("Failed to create window: %s", SDL_GetError());
            sdl_video_quit(true);
            log_set_min_level(previous_level);
            return Error::Runtime_Error;
        }
        app->owns_window = true;
    }

    if (fullscreen && renderer_flags.exclusive_fullscreen) {
        int display = SDL_GetWindowDisplayIndex(app->window);
        if (display >= 0) {
            SDL_DisplayMode_SDL2 wanted{};
            wanted.w = width;
            wanted.h = height;
            SDL_DisplayMode_SDL2 closest{};
            if (SDL_GetClosestDisplayMode(display, &wanted, &closest)) {
                if (SDL_SetWindowDisplayMode(app->window, &closest) == 0)
                    VX_LOG_INFO("Exclusive fullscreen mode set: %d x %d @ %d Hz", closest.w, closest.h,
                                closest.refresh_rate);
                else
                    VX_LOG_WARN("Failed to set fullscreen mode; will use desktop mode");
            } else {
                VX_LOG_WARN("No matching fullscreen mode for: %d x %d", width, height);
            }
            if (SDL_SetWindowFullscreen(app->window, SDL_WINDOW_FULLSCREEN) != 0)
                VX_LOG_WARN("Failed to enter fullscreen; proceeding windowed");
        }
    }

    int pw = 0, ph = 0;
    read_window_pixels(app->window, &pw, &ph);
    if (pw != 0 && ph != 0) {
        if (fullscreen) VX_LOG_INFO("Actual fullscreen pixel size: %d x %d", pw, ph);
        width = pw;
        height = ph;
    } else {
        VX_LOG_WARN("SDL returned 0x0 window size, keeping requested size: %d x %d", width, height);
    }
    app->width = width;
    app->height = height;
    update_refresh_timing(*app);

    app->ctx.gpu_preference =
        renderer_flags.gpu_preference_set ? renderer_flags.gpu_preference : GPU_Preference::Discrete;
    Error e = init_context(app->ctx, app->window, app->title.c_str());
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to initialize Vulkan context: %s", error_name(e));
        // What the device part made so far is released too; teardown skips
        // what does not exist.
        destroy_context(app->ctx);
        release_window_and_sdl(app, previous_level);
        return e;
    }

    e = create_depth_texture(*app);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to create depth texture: %s", error_name(e));
        app->depth_texture = {};
        destroy_context(app->ctx);
        release_window_and_sdl(app, previous_level);
        return e;
    }
    e = transition_depth_to_attachment(app->ctx, app->depth_texture);
    if (e != Error::Ok) {
        VX_LOG_ERROR("Failed to transition depth texture: %s", error_name(e));
        destroy_texture_handle(app->ctx, app->depth_texture);
        app->depth_texture = {};
        destroy_context(app->ctx);
        release_window_and_sdl(app, previous_level);
        return e;
    }
    app->depth_texture_ready = true;

    app->last_time = static_cast<double>(SDL_GetPerformanceCounter()) /
                     static_cast<double>(SDL_GetPerformanceFrequency());
    if (app->on_vulkan_init && !app->on_vulkan_init(app)) {
        VX_LOG_ERROR("on_vulkan_init callback failed");
        destroy_texture_handle(app->ctx, app->depth_texture);
        app->depth_texture = {};
        app->depth_texture_ready = false;
        destroy_context(app->ctx);
        release_window_and_sdl(app, previous_level);
        return Error::Runtime_Error;
    }
    VX_LOG_INFO("Application initialized successfully!");
    return Error::Ok;
}

void shutdown_app(App* app) {
    if (app->ctx.device) vkDeviceWaitIdle(app->ctx.device);
    destroy_texture_handle(app->ctx, app->depth_texture);
    app->depth_texture = {};
    app->depth_texture_ready = false;
    destroy_context(app->ctx);
    if (app->window && app->owns_window) SDL_DestroyWindow(app->window);
    app->window = nullptr;
    app->owns_window = false;
    sdl_video_quit(true);
}

}  // namespace ovk
