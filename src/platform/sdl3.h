// SDL3-named layer over SDL2. The code speaks SDL3's names and conventions
// (bool results, windows created without a position, float refresh rates,
// Vulkan calls without a window for the extension list); this header maps
// them onto SDL2. Names that SDL2 already has with SDL3's meaning pass
// through untouched. Include this header, never SDL2's, in project code.
#pragma once

// Vulkan's own header first, so SDL uses the real Vulkan types instead of
// declaring its own opaque handles.
#include <vulkan/vulkan.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <vector>

using SDL_DisplayID = Uint32;
// SDL2 already declares SDL_WindowFlags as an enumeration, which cannot hold
// or-ed flags in C++; SDL3's is a 64-bit integer.
using Vx_SDL3_WindowFlags = Uint64;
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

inline SDL_Window* vx_sdl3_create_window(const char* title, int w, int h, Vx_SDL3_WindowFlags flags) {
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            static_cast<Uint32>(flags));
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

// The mode the display runs now; differs from the desktop mode while a
// window holds exclusive fullscreen.
inline const Vx_SDL3_DisplayMode* vx_sdl3_get_current_display_mode(SDL_DisplayID id) {
    static Vx_SDL3_DisplayMode mode;
    SDL_DisplayMode m{};
    if (id == 0 || SDL_GetCurrentDisplayMode(static_cast<int>(id) - 1, &m) != 0) return nullptr;
    mode = {id, m.format, m.w, m.h, 1.0f, static_cast<float>(m.refresh_rate)};
    return &mode;
}

inline bool vx_sdl3_get_window_size_in_pixels(SDL_Window* window, int* w, int* h) {
    SDL_GetWindowSizeInPixels(window, w, h);
    return true;
}

// ---- Keyboard modifier state ------------------------------------------------
// SDL3 spells the modifier bits SDL_KMOD_*; the values are SDL2's.
#define SDL_KMOD_NONE KMOD_NONE
#define SDL_KMOD_LSHIFT KMOD_LSHIFT
#define SDL_KMOD_RSHIFT KMOD_RSHIFT
#define SDL_KMOD_LCTRL KMOD_LCTRL
#define SDL_KMOD_RCTRL KMOD_RCTRL
#define SDL_KMOD_LALT KMOD_LALT
#define SDL_KMOD_RALT KMOD_RALT
#define SDL_KMOD_LGUI KMOD_LGUI
#define SDL_KMOD_RGUI KMOD_RGUI
#define SDL_KMOD_NUM KMOD_NUM
#define SDL_KMOD_CAPS KMOD_CAPS
#define SDL_KMOD_MODE KMOD_MODE
#define SDL_KMOD_SHIFT KMOD_SHIFT
#define SDL_KMOD_CTRL KMOD_CTRL
#define SDL_KMOD_ALT KMOD_ALT
#define SDL_KMOD_GUI KMOD_GUI
using Vx_SDL3_Keymod = Uint16;
inline Vx_SDL3_Keymod vx_sdl3_get_mod_state() { return static_cast<Vx_SDL3_Keymod>(SDL_GetModState()); }
inline void vx_sdl3_set_mod_state(Vx_SDL3_Keymod m) { SDL_SetModState(static_cast<SDL_Keymod>(m)); }

// ---- System cursors ------------------------------------------------------------
// SDL3 names the cursor shapes after CSS; SDL2 after their look.
#define SDL_SYSTEM_CURSOR_DEFAULT SDL_SYSTEM_CURSOR_ARROW
#define SDL_SYSTEM_CURSOR_POINTER SDL_SYSTEM_CURSOR_HAND
#define SDL_SYSTEM_CURSOR_TEXT SDL_SYSTEM_CURSOR_IBEAM
#define SDL_SYSTEM_CURSOR_MOVE SDL_SYSTEM_CURSOR_SIZEALL
#define SDL_SYSTEM_CURSOR_EW_RESIZE SDL_SYSTEM_CURSOR_SIZEWE
#define SDL_SYSTEM_CURSOR_NS_RESIZE SDL_SYSTEM_CURSOR_SIZENS

// SDL3's SDL_SetCursor reports success as a bool.
inline bool vx_sdl3_set_cursor(SDL_Cursor* cursor) {
    SDL_SetCursor(cursor);
    return true;
}

// ---- Text input ------------------------------------------------------------------
// SDL3 places the input-method area per window with a cursor offset; SDL2
// has one area for the focused window.
inline bool vx_sdl3_set_text_input_area(SDL_Window* /*window*/, const SDL_Rect* rect, int /*cursor*/) {
    SDL_SetTextInputRect(rect);
    return true;
}

#define SDL_SetTextInputArea vx_sdl3_set_text_input_area
#define SDL_Keymod Vx_SDL3_Keymod
#define SDL_GetModState vx_sdl3_get_mod_state
#define SDL_SetModState vx_sdl3_set_mod_state
#define SDL_SetCursor vx_sdl3_set_cursor
#define SDL_DisplayMode Vx_SDL3_DisplayMode
#define SDL_Init vx_sdl3_init
#define SDL_CreateWindow vx_sdl3_create_window
#define SDL_Vulkan_GetInstanceExtensions vx_sdl3_vulkan_get_instance_extensions
#define SDL_Vulkan_CreateSurface vx_sdl3_vulkan_create_surface
#define SDL_Vulkan_LoadLibrary vx_sdl3_vulkan_load_library
#define SDL_GetPrimaryDisplay vx_sdl3_get_primary_display
#define SDL_GetDesktopDisplayMode vx_sdl3_get_desktop_display_mode
#define SDL_GetCurrentDisplayMode vx_sdl3_get_current_display_mode
#define SDL_GetWindowSizeInPixels vx_sdl3_get_window_size_in_pixels
