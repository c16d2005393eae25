// SDL3-named layer over SDL2. The code speaks SDL3's names and conventions
// (bool results, windows created without a position, float refresh rates,
// Vulkan calls without a window for the extension list); this header maps
// them onto SDL2. Names that SDL2 already has with SDL3's meaning pass
// through untouched. Include this header, never SDL2's, in project code.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <vector>

using SDL_DisplayID = Uint32;
// SDL2 already declares SDL_WindowFlags as an enumeration, which cannot
// hold or-ed flags in C++; SDL3's is a plain integer.
using Vx_SDL3_WindowFlags = Uint32;
#define SDL_WindowFlags Vx_SDL3_WindowFlags

#define SDL_WINDOW_HIGH_PIXEL_DENSITY SDL_WINDOW_ALLOW_HIGHDPI

// SDL3's display mode: the refresh rate is a float.
struct Vx_SDL3_DisplayMode {
    SDL_DisplayID displayID;
    Uint32 format;
    int w;
    int h;
    float pixel_density;
    float refresh_rate;
};

inline bool vx_sdl3_init(Uint32 flags) {
    if (SDL_Init(flags) != 0) return false;
    // SDL2 starts with text input on; SDL3 starts with it off, per window.
    SDL_StopTextInput();
    return true;
}

inline SDL_Window* vx_sdl3_create_window(const char* title, int w, int h, SDL_WindowFlags flags) {
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
}

// SDL3 returns the instance extensions without needing a window. SDL2 needs
// one only on some platforms; X11 and Wayland answer without it.
inline const char* const* vx_sdl3_vulkan_get_instance_extensions(Uint32* count) {
    static std::vector<const char*> names;
    unsigned n = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &n, nullptr)) {
        if (count) *count = 0;
        return nullptr;
    }
    names.assign(n, nullptr);
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &n, names.data())) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = n;
    return names.data();
}

inline bool vx_sdl3_vulkan_create_surface(SDL_Window* window, VkInstance instance,
                                          const VkAllocationCallbacks* /*allocator*/, VkSurfaceKHR* surface) {
    return SDL_Vulkan_CreateSurface(window, instance, surface) == SDL_TRUE;
}

inline bool vx_sdl3_vulkan_load_library(const char* path) { return SDL_Vulkan_LoadLibrary(path) == 0; }

inline SDL_DisplayID vx_sdl3_get_primary_display() { return 1; }  // SDL2 displays are 0-based; IDs start at 1

inline const Vx_SDL3_DisplayMode* vx_sdl3_get_desktop_display_mode(SDL_DisplayID id) {
    static Vx_SDL3_DisplayMode mode;
    SDL_DisplayMode m{};
    if (id == 0 || SDL_GetDesktopDisplayMode(static_cast<int>(id) - 1, &m) != 0) return nullptr;
    mode = {id, m.format, m.w, m.h, 1.0f, static_cast<float>(m.refresh_rate)};
    return &mode;
}

inline bool vx_sdl3_get_window_size_in_pixels(SDL_Window* window, int* w, int* h) {
    SDL_GetWindowSizeInPixels(window, w, h);
    return true;
}

#define SDL_DisplayMode Vx_SDL3_DisplayMode
#define SDL_Init vx_sdl3_init
#define SDL_CreateWindow vx_sdl3_create_window
#define SDL_Vulkan_GetInstanceExtensions vx_sdl3_vulkan_get_instance_extensions
#define SDL_Vulkan_CreateSurface vx_sdl3_vulkan_create_surface
#define SDL_Vulkan_LoadLibrary vx_sdl3_vulkan_load_library
#define SDL_GetPrimaryDisplay vx_sdl3_get_primary_display
#define SDL_GetDesktopDisplayMode vx_sdl3_get_desktop_display_mode
#define SDL_GetCurrentDisplayMode vx_sdl3_get_desktop_display_mode
#define SDL_GetWindowSizeInPixels vx_sdl3_get_window_size_in_pixels
