// A Terminal widget in a real UI state over a detached terminal model, drawn
// through the renderer's collection on the CPU (no device): fonts from the
// build's resources, the shared atlases, and the simple-rectangle path
// marked ready so that rectangles are instances.
#pragma once

#include "fast_replay.h"
#include "fast_terminal.h"
#include "font_registry.h"
#include "render_tree.h"
#include "geometry_cache.h"
#include "geometry_collect.h"
#include "ready_widget.h"
#include "terminal_view.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

struct Terminal_Fixture : ::testing::Test {
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    VXUI_State* state = nullptr;
    Fast_Terminal* model = nullptr;
    VXUI_HandleId handle = -1;
    int dummy_batch = 0;  // stands for the simple-rectangle batch the device would make

    void SetUp() override {
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        terminal_view_register_widget_kinds();
        app->font_textures = font_current_map();
        app->app.ctx.swapchain.extent = {1024, 768};
        const uint32_t size = 512;
        app->fill_atlas_width = app->fill_atlas_height = app->stroke_atlas_width = app->stroke_atlas_height = size;
        app->fill_curve_cpu.assign(size_t(size) * size, {});
        app->fill_band_cpu.assign(size_t(size) * size, {});
        app->stroke_curve_cpu.assign(size_t(size) * size, {});
        app->fill_curve_atlas = atlas_create(int32_t(size), int32_t(size));
        app->fill_band_atlas = atlas_create(int32_t(size), int32_t(size));
        app->stroke_curve_atlas = atlas_create(int32_t(size), int32_t(size));
        app->fill_workspace = new Slug_FillWorkspace;
        app->simple.simple_rect_ready = true;
        app->simple.simple_rect_batch = reinterpret_cast<ovk::Simple_Rect_Batch*>(&dummy_batch);
        state = vxui_init();
        add(VXUI_WidgetKind::Window, -1, 0, 0);
    }
    void TearDown() override {
        vxui_destroy(state);
        if (model) fast_terminal_destroy(model);
        app->simple.simple_rect_batch = nullptr;
        for (Atlas* a : {app->fill_curve_atlas, app->fill_band_atlas, app->stroke_curve_atlas}) atlas_destroy(a);
        delete app->fill_workspace;
        font_system_destroy(nullptr);
    }
    VXUI_HandleId add(VXUI_WidgetKind kind, VXUI_HandleId parent, float w, float h) {
        return add_ready_widget(state, kind, "term", parent, w, h);
    }
    // A terminal of rows x cols shown in a widget of w x h.
    VXUI_Terminal* make(int64_t rows, int64_t cols, float w, float h, bool resize_on_layout = false) {
        Fast_Terminal_Error e;
        model = fast_terminal_create_detached(rows, cols, fast_allocator_default(), &e);
        EXPECT_NE(model, nullptr);
        handle = add(VXUI_WidgetKind::Terminal, 0, w, h);
        VXUI_Terminal* t = widget();
        const Widget_Type_Info* info = widget_type_info(VXUI_WidgetKind::Terminal);
        EXPECT_TRUE(info->init(&state->widgets.pool, state->widgets.handles[handle].concrete_object_index));
        t->resize_on_layout = resize_on_layout;
        terminal_view_attach(t, model);
        return t;
    }
    VXUI_Terminal* widget() {
        return reinterpret_cast<VXUI_Terminal*>(vxui_tree_get_widget_base(state, handle));
    }
    void feed(const std::string& s) {
        fast_replay_feed(model, reinterpret_cast<const uint8_t*>(s.data()), s.size(), nullptr);
        // What the terminal program does when output arrived.
        widget()->row_cache_sync_pending = true;
        widget()->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Geometry));
    }
    // One frame; the store's dirty lists are emptied afterwards, as the draw
    // phase's uploads would, unless `keep_uploads`.
    void frame(bool keep_uploads = false) {
        vxui_render_tree(app.get(), state);
        if (keep_uploads) return;
        Geometry_Store& s = state->geometry_store;
        for (auto* d : {&s.fill_vertices.dirty, &s.stroke_vertices.dirty, &s.text_vertices.dirty}) d->clear();
        for (auto* d : {&s.fill_indices.dirty, &s.stroke_indices.dirty, &s.text_indices.dirty}) d->clear();
    }
    // Frames until every visible row is synced and built.
    int settle() {
        int n = 0;
        do {
            frame();
            ++n;
        } while (!widget()->row_geom_cache_valid && n < 50);
        return n;
    }
    Geometry_Cache_Entry& entry() { return state->geometry_store.cache_entries[size_t(handle)]; }
};
