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
    auto app = start_app("grid");
    ASSERT_NE(app, nullptr);

    Parquet_Grid_Result model = create_parquet_grid_interface(std::string(GRID_FIXTURES) + "/people.parquet");
    ASSERT_TRUE(model.ok);
    VXUI_State* state = vxui_init();
    const VXUI_HandleId id = add_sized_grid(state, "data", 500, 280);
    VXUI_Grid* g = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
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
