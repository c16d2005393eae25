#include "present_connection.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <vulkan/vulkan_xcb.h>
#include <vulkan/vulkan_xlib.h>

#include <sys/socket.h>

#include <string>
#include <vector>

namespace ovk {

namespace {

// A software driver writes each frame to the server as one image of the
// window's size (4 MB for 1280 x 800). With the socket's default buffer the
// present thread sleeps and wakes a dozen times per frame while the server
// drains it; a buffer that holds a whole frame takes it in one write. The
// system caps the size (net.core.wmem_max); a smaller cap only means more
// of those wake-ups.
constexpr int k_send_buffer_bytes = 16 << 20;

void widen_send_buffer(int fd) {
    if (fd < 0) return;
    const int size = k_send_buffer_bytes;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// Which of the two the connection is: xcb_disconnect and XCloseDisplay are
// not interchangeable.
struct Present_Connection {
    xcb_connection_t* xcb = nullptr;
    Display* xlib = nullptr;
};

bool has_extension(const std::vector<std::string>& list, const char* name) {
    for (const std::string& e : list)
        if (e == name) return true;
    return false;
}

bool surface_over_xcb(VkInstance instance, const char* display_name, Window window, VkSurfaceKHR* surface,
                      Present_Connection* out) {
    auto create = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXcbSurfaceKHR"));
    if (!create) return false;
    xcb_connection_t* c = xcb_connect(display_name, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    widen_send_buffer(xcb_get_file_descriptor(c));
    auto info = VkXcbSurfaceCreateInfoKHR{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR, nullptr, 0, c,
                                          static_cast<xcb_window_t>(window)};
    if (create(instance, &info, nullptr, surface) != VK_SUCCESS) {
        xcb_disconnect(c);
        return false;
    }
    out->xcb = c;
    return true;
}

bool surface_over_xlib(VkInstance instance, const char* display_name, Window window, VkSurfaceKHR* surface,
                       Present_Connection* out) {
    auto create =
        reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    if (!create) return false;
    Display* d = XOpenDisplay(display_name);
    if (!d) return false;
    widen_send_buffer(ConnectionNumber(d));
    auto info = VkXlibSurfaceCreateInfoKHR{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR, nullptr, 0, d, window};
    if (create(instance, &info, nullptr, surface) != VK_SUCCESS) {
        XCloseDisplay(d);
        return false;
    }
    out->xlib = d;
    return true;
}

}  // namespace

bool create_surface_own_connection(VkInstance instance, const std::vector<std::string>& instance_extensions,
                                   SDL_Window* window, VkSurfaceKHR* surface, void** connection) {
    *connection = nullptr;
    if (!window) return false;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) return false;
    // The same server and screen as the window's own connection.
    const char* display_name = DisplayString(wm.info.x11.display);
    Present_Connection made;
    const bool ok =
        (has_extension(instance_extensions, VK_KHR_XCB_SURFACE_EXTENSION_NAME) &&
         surface_over_xcb(instance, display_name, wm.info.x11.window, surface, &made)) ||
        (has_extension(instance_extensions, VK_KHR_XLIB_SURFACE_EXTENSION_NAME) &&
         surface_over_xlib(instance, display_name, wm.info.x11.window, surface, &made));
    if (!ok) return false;
    *connection = new Present_Connection(made);
    return true;
}

void present_connection_close(void* connection) {
    auto* c = static_cast<Present_Connection*>(connection);
    if (!c) return;
    if (c->xcb) xcb_disconnect(c->xcb);
    if (c->xlib) XCloseDisplay(c->xlib);
    delete c;
}

}  // namespace ovk
