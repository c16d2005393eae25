// The window-system connection the driver presents through.
//
// On X11 the surface gets a connection of its own instead of the one the
// frame loop reads its events from. A software driver writes each frame to
// the server as one large image from its present thread, holding the
// connection's lock meanwhile, and the loop's event check would sleep on
// that lock; the driver's present replies would wake the loop's poll too.
// Apart from the window, nothing is shared between the two connections.
#pragma once

#include "sdl3.h"

#include <string>
#include <vector>

namespace ovk {

// Makes the surface of the window over a connection of its own when the
// window is on X11 and the instance has the xcb or Xlib surface extension.
// *connection then holds it until present_connection_close. False when
// that is not possible (another window system, no second connection): the
// caller then makes the surface the usual way.
bool create_surface_own_connection(VkInstance instance, const std::vector<std::string>& instance_extensions,
                                   SDL_Window* window, VkSurfaceKHR* surface, void** connection);

// Closes what create_surface_own_connection opened, after the surface and
// the swapchains made over it are gone. Null does nothing.
void present_connection_close(void* connection);

}  // namespace ovk
