// A grid over the Arrow grid model drawn on the GPU under Xvfb, filtered
// through its column filter dropdown with window events only: a click on
// the header's filter icon, a click on the value input, typed text and
// Enter. Every text the grid draws before and after is compared with the
// glyph kit's CPU reference rendering of the same run, and after Enter only
// the matching rows are drawn.
#include "arrow_grid_model.h"
#include "font_registry.h"
#include "frame_renderer.h"
#include "glyph_kit_reference.h"
#include "grid_filter.h"
#include "grid_gpu_check.h"
#include "ovk.h"
#include "render_frame.h"
#include "table_fixture.h"
#include "test_png.h"
#include "text_geometry.h"
#include "vx_app.h"
#include "vxui_grid.h"
#include "vxui_recording_emitter.h"
#include "vxui_sdl_names.h"
#include "vxui_sdl_translate.h"
#include "vxui_state.h"
#include "vxui_theme.h"
#include "vxui_widget_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ovk;

namespace {

constexpr int W = 640, H = 360;

// Renders until a capture is written and returns the texts the grid draws,
// each checked against the reference in the capture.
std::vector<std::string> capture_grid_texts(VX_App* app, VXUI_State* state, VXUI_HandleId grid_id,
                                            const std::string& name, Test_Png* out = nullptr) {
    std::vector<std::string> texts;
    app->screenshot_requested = true;
    app->screenshot_continue = true;
    app->screenshot_suffix = name;
    app->screenshot_captured = false;
    for (int i = 0; i < 3 && app->app.running; ++i) render_frame(app);
    EXPECT_TRUE(app->screenshot_captured);
    Test_Png png = test_png_load("captures/frame-" + name + ".png", 4);
    EXPECT_EQ(png.width, W);
    if (png.width != W || png.height != H) return texts;

    VXUI_Recording_Emitter rec;
    vxui_recording_emitter_init(&rec);
    const VXUI_Shape_Emitter* before = vxui_shape_emitter_set(&rec.table);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, grid_id);
    const VXUI_Rect r = b->box_model.computed_rect;
    const VXUI_Handle& handle = state->widgets.handles[size_t(grid_id)];
    widget_protocol_declare(&state->widgets.pool, handle.kind, handle.concrete_object_index, nullptr, nullptr, r);
    vxui_shape_emitter_set(before);
    for (const VXUI_Recorded_Shape& s : rec.declared) {
        if (s.kind != VXUI_Shape_Kind::Text) continue;
        texts.push_back(s.text);
        const float x = r.x + s.rect.x, baseline = r.y + s.rect.y;
        // Runs under the open dropdown are covered by it.
        if (out == nullptr && !name.empty()) {
            const auto ref =
                grid_gpu::reference_text(s.text, font_asset_for_type(s.font), s.font_size, x, baseline, W, H);
            const double score = grid_gpu::text_iou(png, ref, s.color, int(x), int(baseline - 0.85f * s.font_size),
                                          int(x + s.rect.w) + 2, int(baseline + 0.3f * s.font_size) + 1);
            EXPECT_GE(score, 0.85) << name << ": " << s.text;
        }
    }
    if (out) *out = std::move(png);
    return texts;
}

void send(VXUI_State* state, SDL_Event e) { vxui_process_sdl_event(state, &e); }

void click(VXUI_State* state, float x, float y) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(x);
        e.button.y = int(y);
        send(state, e);
    }
}

size_t count_of(const std::vector<std::string>& texts, const std::string& t) {
    return size_t(std::count(texts.begin(), texts.end(), t));
}

TEST(GridFilterGpu, TypingAValueAndEnterLeaveOnlyTheMatchingRows) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    grid_register_widget_kinds();
    auto app = std::make_unique<VX_App>();
    vx_app_set_current(app.get());
    app->app.on_vulkan_init = [](App*) { return frame_renderer_init(vx_app_full_current()); };
    ASSERT_EQ(init_app(&app->app, "grid", W, H, false), Error::Ok);
    app->initialized = true;

    Test_Table table;
    table.add_str("fruit", {"Apple", "Banana", "Cherry", "Apple", "Kiwi", "Mango"});
    table.add_i64("qty", {3, 12, 7, 40, 30, 5});
    Grid_Interface model{};
    ASSERT_EQ(arrow_grid_interface_create(table.finish(6), &model), Arrow_ZSC_Error::OK);

    VXUI_State* state = vxui_init();
    const VXUI_HandleId window = vxui_tree_add_widget(state, VXUI_WidgetKind::Window, "main", -1);
    vxui_tree_get_widget_base(state, window)->lifecycle_state = Widget_Lifecycle_State::Ready;
    const VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, "data", window);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, id);
    base->lifecycle_state = Widget_Lifecycle_State::Ready;
    base->box_model.constraints.width = 500;
    base->box_model.constraints.height = 320;
    base->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
    VXUI_Grid* g = reinterpret_cast<VXUI_Grid*>(base);
    g->interface = &model;
    g->hot.autosize_columns = true;
    g->hot.default_row_height = 28;
    g->show_filter_icons = true;
    app->vxui_state = state;

    const std::vector<std::string> before = capture_grid_texts(app.get(), state, id, "filter-before");
    for (const char* want : {"fruit", "qty", "Banana", "Cherry", "Kiwi", "Mango", "40"})
        EXPECT_EQ(count_of(before, want), 1u) << want;
    EXPECT_EQ(count_of(before, "Apple"), 2u);

    // The filter icon sits at the right end of the "fruit" header cell.
    ASSERT_GE(g->column_offsets.size(), 3u);
    const VXUI_Rect r = base->box_model.computed_rect;
    click(state, r.x + g->column_offsets[1] - 4, r.y + g->hot.header_height / 2);
    ASSERT_NE(g->filter_state, nullptr);
    UI_Filter_Dropdown_State* dd = &g->filter_state->dropdown;
    ASSERT_TRUE(dd->is_open) << "the release of the opening click keeps it open";
    EXPECT_EQ(state->active_filter_grid, id);
    EXPECT_EQ(dd->column_idx, 0);

    UI_Filter_Dropdown_Layout l = ui_filter_dropdown_calculate_layout(dd);
    const UI_Filter_Row_Parts p = ui_filter_row_parts(l.condition_rows.at(0), UI_Filter_Operator::Equals);
    click(state, p.value1.x + 10, p.value1.y + p.value1.h / 2);
    EXPECT_EQ(dd->focused_control, UI_Filter_Control::Value_Input);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "Apple");
    send(state, text);
    EXPECT_EQ(dd->value1_inputs.at(0).text, "Apple");

    // The open dropdown with its preview, drawn above the grid.
    Test_Png open_png;
    capture_grid_texts(app.get(), state, id, "filter-open", &open_png);
    EXPECT_EQ(ui_format_preview(dd->preview), "2 of 6 (33.3%)");
    if (open_png.width == W) {
        // The panel is filled with the theme's background over the grid rows.
        const VXUI_Color bg = theme_get_current()->palette.bg;
        const int px = int(l.panel.x + 4), py = int(l.preview_line.y - 4);
        const uint8_t* pixel = &open_png.pixels[(size_t(py) * W + size_t(px)) * 4];
        EXPECT_NEAR(pixel[0], bg.red, 3);
        EXPECT_NEAR(pixel[1], bg.green, 3);
        EXPECT_NEAR(pixel[2], bg.blue, 3);
    }
    ui_filter_dropdown_layout_destroy(&l);

    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    send(state, enter);
    EXPECT_FALSE(dd->is_open);
    EXPECT_EQ(state->active_filter_grid, -1);

    const std::vector<std::string> after = capture_grid_texts(app.get(), state, id, "filter-applied");
    EXPECT_EQ(count_of(after, "Apple"), 2u);
    EXPECT_EQ(count_of(after, "3"), 1u);
    EXPECT_EQ(count_of(after, "40"), 1u);
    for (const char* gone : {"Banana", "Cherry", "Kiwi", "Mango", "12", "30"})
        EXPECT_EQ(count_of(after, gone), 0u) << gone;

    vkDeviceWaitIdle(app->app.ctx.device);
    vxui_destroy(state);
    app->vxui_state = nullptr;
    arrow_grid_interface_destroy(static_cast<Arrow_Grid_Interface_Context*>(model.userdata));
    frame_renderer_destroy(app.get());
    render_frame_destroy(app.get());
    shutdown_app(&app->app);
    vx_app_set_current(nullptr);
    font_system_destroy(nullptr);
}

}  // namespace
