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
#include <deque>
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

    stop_app(app.get(), state);
    model.interface->destroy(model.interface->userdata);
}

// Rows whose texts grow longer further down: "Item <r + 1>" and a
// description that ends past a narrow window's edge.
struct Growing_Rows {
    std::deque<std::string> texts;  // views handed out stay valid
    Grid_Core core;
    Grid_Interface iface;
    Growing_Rows() {
        core.row_count = [](Grid_Region, void*) { return int64_t(1000); };
        core.column_count = [](Grid_Region, void*) { return int64_t(3); };
        core.get_cell_value = [](int64_t r, int64_t c, void* u) {
            auto* m = static_cast<Growing_Rows*>(u);
            m->texts.push_back(c == 0 ? std::to_string(r + 1)
                               : c == 1 ? "Item " + std::to_string(r + 1)
                                        : "Description for row " + std::to_string(r + 1));
            Grid_Cell_Value v{};
            v.kind = Grid_Cell_Kind::String;
            v.str = m->texts.back();
            return v;
        };
        core.get_column_name = [](int64_t c, void*) { return std::string_view(c == 0 ? "ID" : c == 1 ? "Name" : "Description"); };
        core.get_column_type = [](int64_t, void*) { return Grid_Column_Type::String; };
        iface.core = &core;
        iface.userdata = this;
    }
};

// Scrolled 190 rows down in a window too narrow for the descriptions: every
// run drawn matches the reference rendering of its text (a text cut at the
// cell's edge would not), the names read whole after the columns grew, and
// each description is a start of its value followed by the ellipsis.
TEST(GridDrawGpu, ScrolledRowsReadWholeOrEndInAnEllipsis) {
    auto app = start_app("grid");
    ASSERT_NE(app, nullptr);
    Growing_Rows model;
    VXUI_State* state = vxui_init();
    const VXUI_HandleId id = add_sized_grid(state, "data", 260, 280);
    VXUI_Grid* g = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    g->interface = &model.iface;
    g->hot.autosize_columns = true;
    app->vxui_state = state;
    capture_and_check(app.get(), state, id, "grid-growing-top");
    g->hot.scroll_offset_y = 190 * grid_uniform_row_height(g);
    grid_request_redraw(g, state);
    const Shot shot = capture_and_check(app.get(), state, id, "grid-growing-scrolled");
    ASSERT_EQ(g->hot.visible_row_start, 190);

    int names = 0, cut = 0;
    const std::string ellipsis = "\xE2\x80\xA6";
    for (const std::string& t : shot.texts) {
        if (t.rfind("Item ", 0) == 0) {
            const int n = std::atoi(t.c_str() + 5);
            EXPECT_TRUE(n >= 191 && n < 220) << t << ": a cut name";
            ++names;
        } else if (t.size() > ellipsis.size() && t.compare(t.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
            EXPECT_EQ(std::string("Description for row 191").rfind(t.substr(0, t.size() - ellipsis.size()), 0), 0u) << t;
            ++cut;
        } else {
            EXPECT_TRUE(t == "ID" || t == "Name" || t == "Description" || (std::atoi(t.c_str()) >= 191)) << t;
        }
    }
    EXPECT_GE(names, 5);
    EXPECT_EQ(cut, names + 1) << "each row's description and the Description header";

    stop_app(app.get(), state);
}

}  // namespace
