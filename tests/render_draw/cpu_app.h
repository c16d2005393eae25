// An application record without a device, with CPU atlases and fonts, on
// which the render-tree pass, the loaders and navigation run as in a frame.
#pragma once

#include "atlas.h"
#include "font_registry.h"
#include "vx_app.h"
#include "vxui_nav.h"
#include "vxui_state.h"

#include <cstdlib>
#include <memory>
#include <string>

// The constructor gives a heap-allocated VX_App a 640 by 480 extent, square atlases with CPU
// arrays beside them, and a fill workspace; the destructor gives back what was made. VX_BUILD_DIR
// must be set, because a std::string cannot be built from a null pointer. No UI state is made or
// freed here, so the user attaches one and destroys it.
struct Cpu_App {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();

    explicit Cpu_App(uint32_t atlas_size = 512) {
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        app->app.ctx.swapchain.extent = {640, 480};
        app->fill_atlas_width = app->fill_atlas_height = app->stroke_atlas_width = app->stroke_atlas_height =
            atlas_size;
        // Widening before the multiplication keeps the product in size_t; the default 512 gives
        // 262144 elements.
        app->fill_curve_cpu.assign(size_t(atlas_size) * atlas_size, {});
        app->fill_band_cpu.assign(size_t(atlas_size) * atlas_size, {});
        app->stroke_curve_cpu.assign(size_t(atlas_size) * atlas_size, {});
        app->fill_curve_atlas = atlas_create(int32_t(atlas_size), int32_t(atlas_size));
        app->fill_band_atlas = atlas_create(int32_t(atlas_size), int32_t(atlas_size));
        app->stroke_curve_atlas = atlas_create(int32_t(atlas_size), int32_t(atlas_size));
        app->fill_workspace = new Slug_FillWorkspace;
    }
    // The record itself is freed after this body, so its raw pointers are still readable here.
    ~Cpu_App() {
        vxui_nav_destroy(&app->nav_stack);
        vxui_registry_destroy(&app->nav_registry);
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas}) atlas_destroy(a);
        delete app->fill_workspace;
        font_system_destroy(nullptr);
    }
    VX_App* operator->() { return app.get(); }
    VX_App* get() { return app.get(); }
};
