// The grid demo of the development program: which Grid gets a model, when
// a markup model stays, and the demo model's cells.
#include "grid_interface_registry.h"
#include "grid_model_parquet.h"
#include "vx_dev_app.h"
#include "vx_grid_demo.h"
#include "vxui_grid.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each test gets its own app and UI state. The app only borrows the state through vxui_state, so
// the fixture keeps the pointer and frees the state itself.
class GridDemo : public ::testing::Test {
protected:
    void SetUp() override {
        // Widget kinds are registered before any test calls add_grid, which asks the tree for a
        // Grid widget.
        grid_register_widget_kinds();
        app = std::make_unique<VX_Dev_App>();
        state = vxui_init();
        app->vxui_state = state;
    }
    // The grid interface goes first, while the UI state that the app still points to exists; the
    // state is destroyed after it.
    void TearDown() override {
        vx_app_destroy_grid_interface(app.get());
        vxui_destroy(state);
    }
    // The name is stored in the state's own string storage before the widget is added. The cast
    // from the widget base relies on the id naming a Grid, which holds because the kind is fixed
    // here.
    VXUI_Grid* add_grid(const char* name) {
        const VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, vxui_state_store_string(state, name), -1);
        return reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    }
    std::unique_ptr<VX_Dev_App> app;
    VXUI_State* state = nullptr;
};

// Turns a cell of any kind into text so that one table of strings can check integer, float and
// string columns. An unexpected kind gives "?", which matches no expected cell and fails the test.
std::string text(const Grid_Interface* m, int64_t row, int64_t col) {
    const Grid_Cell_Value v = m->core->get_cell_value(row, col, m->userdata);
    switch (v.kind) {
        case Grid_Cell_Kind::None: return "none";
        case Grid_Cell_Kind::I32: return std::to_string(v.i32);
        case Grid_Cell_Kind::F64: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", v.f64);
            return buf;
        }
        case Grid_Cell_Kind::String: return std::string(v.str);
        default: return "?";
    }
}

TEST_F(GridDemo, TheFirstDataGridGetsTheDemoModel) {
    // A differently named grid comes before the match and a duplicate name after it, so the test
    // covers both choosing by name and stopping at the first match.
    VXUI_Grid* other = add_grid("other");
    VXUI_Grid* first = add_grid("data_grid");
    VXUI_Grid* second = add_grid("data_grid");
    // Both flags start as true so that the false checks below prove that attaching the model
    // resets them.
    first->autosize_columns_done = true;
    first->show_filter_icons = true;
    vx_app_init_grid_interface(app.get());
    // Stops the test here on null, since the model is dereferenced below.
    ASSERT_NE(first->interface, nullptr);
    EXPECT_EQ(first->interface, app->active_grid_interface);
    EXPECT_EQ(other->interface, nullptr);
    EXPECT_EQ(second->interface, nullptr);
    EXPECT_FALSE(first->autosize_columns_done);
    EXPECT_FALSE(first->show_filter_icons);

    const Grid_Interface* m = first->interface;
    EXPECT_EQ(m->core->row_count(Grid_Region::Body, m->userdata), 1000);
    EXPECT_EQ(m->core->column_count(Grid_Region::Column_Header, m->userdata), 5);
    struct Row {
        int64_t row;
        const char* cells[5];
    };
    // The expected cells follow the zero-based row: row 999 shows number 1000 and 999 * 1.23 =
    // 1228.77. Row 1000 is one past the end and must read as empty cells.
    for (const Row& r : {Row{0, {"1", "Item 1", "0.00", "Active", "Description for row 1"}},
                         Row{1, {"2", "Item 2", "1.23", "Pending", "Description for row 2"}},
                         Row{999, {"1000", "Item 1000", "1228.77", "Active", "Description for row 1000"}},
                         Row{1000, {"none", "none", "none", "none", "none"}}}) {
        for (int c = 0; c < 5; ++c) EXPECT_EQ(text(m, r.row, c), r.cells[c]) << r.row << "," << c;
    }
    // Column 5 is one past the last of the five columns; an out-of-range column gives an empty
    // cell, an empty name and the Unknown type.
    EXPECT_EQ(text(m, 0, 5), "none");
    EXPECT_EQ(m->core->get_column_name(7, m->userdata), "");
    EXPECT_EQ(m->core->get_column_type(7, m->userdata), Grid_Column_Type::Unknown);
    EXPECT_EQ(m->core->get_column_type(2, m->userdata), Grid_Column_Type::Float64);
}

TEST_F(GridDemo, AMarkupModelStaysUnlessADataFileIsGiven) {
    VXUI_Grid* g = add_grid("data_grid");
    Grid_Interface* markup = grid_demo_interface_create();
    g->interface = markup;
    vx_app_init_grid_interface(app.get());
    EXPECT_EQ(g->interface, markup);
    // With no active interface the app has not taken the model over, so the test remains its owner
    // and frees it at the end.
    EXPECT_EQ(app->active_grid_interface, nullptr);

    // A data file that cannot be read never shows the demo in its place:
    // the grid is left as it was and the run is marked failed.
    app->grid_data_file = ::testing::TempDir() + "/no_such_file.parquet";
    testing::internal::CaptureStderr();
    vx_app_init_grid_interface(app.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vx: cannot read the grid model file " + app->grid_data_file + ": No such file or directory\n");
    EXPECT_EQ(g->interface, markup);
    EXPECT_EQ(app->active_grid_interface, nullptr);
    EXPECT_TRUE(app->run_failed);
    grid_demo_interface_destroy(markup);
}

TEST_F(GridDemo, ADataFileWithoutADataGridIsSaidAndFreed) {
    add_grid("other");
    Grid_Interface* model = grid_demo_interface_create();
    // The model is handed over as if already loaded, so the file name serves only for the message
    // and no such file has to exist.
    app->grid_file_model = model;
    app->grid_data_file = "flights.parquet";
    testing::internal::CaptureStderr();
    vx_app_init_grid_interface(app.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vx: the markup has no Grid named \"data_grid\"; flights.parquet is not shown\n");
    EXPECT_EQ(app->grid_file_model, nullptr);  // freed: the leak check sees it
    EXPECT_EQ(app->active_grid_interface, nullptr);
    // Unlike an unreadable data file, a missing grid is reported without marking the run as
    // failed.
    EXPECT_FALSE(app->run_failed);
}

}  // namespace
