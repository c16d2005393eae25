// A grid over a Parquet file DuckDB wrote, drawn on the GPU under Xvfb:
// every header name and cell value it emits is compared with the glyph
// kit's CPU reference rendering of the same run (its ink must overlap the
// reference's), before and after a header click sorts the rows.
#include "grid_gpu_check.h"
#include "grid_model_parquet.h"
#include "ovk.h"
#include "vxui_grid.h"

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

using namespace grid_gpu;

TEST(GridDrawGpu, ParquetGridDrawsReadableTextBeforeAndAfterASort) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    grid_register_widget_kinds();
    auto app = std::make_unique<VX_App>();
    vx_app_set_current(app.get());
    app->app.on_vulkan_init = [](App*) { return frame_renderer_init(vx_app_full_current()); };
    ASSERT_EQ(init_app(&app->app, "grid", W, H, false), Error::Ok);
    app->initialized = true;

    Parquet_Grid_Result model = create_parquet_grid_interface(std::string(GRID_FIXTURES) + "/people.parquet");
    ASSERT_TRUE(model.ok);
    VXUI_State* state = vxui_init();
    const VXUI_HandleId window = vxui_tree_add_widget(state, VXUI_WidgetKind::Window, "main", -1);
    vxui_tree_get_widget_base(state, window)->lifecycle_state = Widget_Lifecycle_State::Ready;
    const VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, "data", window);
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, id);
    base->lifecycle_state = Widget_Lifecycle_State::Ready;
    base->box_model.constraints.width = 500;
    base->box_model.constraints.height = 280;
    base->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
    VXUI_Grid* g = reinterpret_cast<VXUI_Grid*>(base);
    g->interface = model.interface;
    g->hot.autosize_columns = true;
    g->hot.default_row_height = 28;  // all six rows in view
    g->hot.show_grid_lines = true;
    app->vxui_state = state;

    const Shot first = capture_and_check(app.get(), state, id, "grid-file-order");
    // Header names, then the rows in file order (the null name draws nothing).
    auto position = [](const Shot& s, const std::string& t) {
        return std::find(s.texts.begin(), s.texts.end(), t) - s.texts.begin();
    };
    for (const char* want : {"id", "name", "score", "Mango", "Apple", "Kiwi", "Banana", "Cherry", "12.50", "-3.25"})
        EXPECT_LT(size_t(position(first, want)), first.texts.size()) << want;
    EXPECT_LT(position(first, "Mango"), position(first, "Apple"));

    model.interface->interaction->on_header_click(1, model.interface->userdata);
    g->data_version++;
    grid_request_redraw(g, state);
    const Shot sorted = capture_and_check(app.get(), state, id, "grid-sorted");
    const char* order[] = {"Apple", "Banana", "Cherry", "Kiwi", "Mango"};
    for (int i = 0; i + 1 < 5; ++i) EXPECT_LT(position(sorted, order[i]), position(sorted, order[i + 1])) << order[i];

    vkDeviceWaitIdle(app->app.ctx.device);
    vxui_destroy(state);
    app->vxui_state = nullptr;
    model.interface->destroy(model.interface->userdata);
    frame_renderer_destroy(app.get());
    render_frame_destroy(app.get());
    shutdown_app(&app->app);
    vx_app_set_current(nullptr);
    font_system_destroy(nullptr);
}

}  // namespace
