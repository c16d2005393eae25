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
// each checked against the reference in the capture (with `out`, the
// capture is handed back and the runs under the open dropdown not checked).
std::vector<std::string> capture_grid_texts(VX_App* app, VXUI_State* state, VXUI_HandleId grid_id,
                                            const std::string& name, Test_Png* out = nullptr) {
    return grid_gpu::capture_and_check(app, state, grid_id, name, W, H, out).texts;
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
    auto app = grid_gpu::start_app("grid", W, H);
    ASSERT_NE(app, nullptr);

    Test_Table table;
    table.add_str("fruit", {"Apple", "Banana", "Cherry", "Apple", "Kiwi", "Mango"});
    table.add_i64("qty", {3, 12, 7, 40, 30, 5});
    Grid_Interface model{};
    ASSERT_EQ(arrow_grid_interface_create(table.finish(6), &model), Arrow_ZSC_Error::OK);

    VXUI_State* state = vxui_init();
    const VXUI_HandleId id = grid_gpu::add_sized_grid(state, "data", 500, 320);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, id);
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
