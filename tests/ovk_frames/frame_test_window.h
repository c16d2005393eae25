// A window with the renderer on it for one GPU test, working in a folder of
// its own: captures go below the working folder, which other tests share.
#pragma once

#include "font_registry.h"
#include "frame_renderer.h"
#include "ovk.h"
#include "render_frame.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

struct Frame_Test_Window {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    std::filesystem::path dir, previous;
    bool opened = false;

    // A window `title`, width x height; false when the device or the window
    // could not be made.
    bool open(const std::string& title, int width, int height) {
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        std::string folder = title;
        std::replace(folder.begin(), folder.end(), ' ', '_');
        dir = std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        opened = true;
        vx_app_set_current(app.get());
        app->app.on_vulkan_init = [](ovk::App*) { return frame_renderer_init(vx_app_full_current()); };
        if (ovk::init_app(&app->app, title.c_str(), width, height, false) != ovk::Error::Ok) return false;
        app->initialized = true;
        return true;
    }

    // The UI state on screen goes first, then the renderer, the window, the
    // fonts and the folder.
    void close() {
        if (!opened) return;
        opened = false;
        if (app->app.ctx.device) vkDeviceWaitIdle(app->app.ctx.device);
        if (app->vxui_state) vxui_destroy(app->vxui_state);
        app->vxui_state = nullptr;
        frame_renderer_destroy(app.get());
        render_frame_destroy(app.get());
        ovk::shutdown_app(&app->app);
        vx_app_set_current(nullptr);
        font_system_destroy(nullptr);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }

    ~Frame_Test_Window() { close(); }
};
