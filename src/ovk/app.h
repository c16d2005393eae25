// Application start-up: from nothing to a window with a Vulkan 1.3 device,
// swapchain, frames, upload paths and a depth buffer, then the
// application's own GPU start-up through on_vulkan_init.
#pragma once

#include "ovk.h"

namespace ovk {

// `host_window`, when given, is used instead of creating one and stays the
// caller's: start-up never destroys it. Every failure has released what
// start-up made and logged why.
Error init_app(App* app, const char* title, int32_t width, int32_t height, bool fullscreen,
               SDL_Window* host_window = nullptr);

// The device part of start-up: instance to frame resources.
Error init_context(Context& ctx, SDL_Window* window, const char* title);

// Once the first frame has been presented: the heaps grow by the allocator's
// usual step again and the start-up slack at their tops goes back to the
// system. Only the first call does anything.
void settle_start_up_heap();

// The application's shut-down after its own GPU objects are released: the
// depth texture, the context (with the leak report), the window when
// start-up created it, and SDL.
void shutdown_app(App* app);

}  // namespace ovk
