// A grid in the renderer's per-frame collection: rows whose custom cells
// measure new heights are drawn anew although no dirty flag says so.
#include "../render_draw/cpu_app.h"

#include "geometry_cache.h"
#include "render_tree.h"
#include "ready_widget.h"
#include "vxui_grid.h"
#include "vxui_grid_cell_types.h"
#include "vxui_grid_defaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One column of custom cells as tall as `height` says, five rows.
struct Tall_Cells {
    // Static because the callbacks capture nothing and could not reach a member of one object. It
    // is shared by all instances, so a test sets it before drawing.
    static inline float height = 24;
    Grid_Core core;
    Grid_Interface iface;
    // A copy of the default style, so replacing a callback below leaves the shared default
    // untouched.
    Grid_Style_Interface style = *grid_default_style_interface();
    Tall_Cells() {
        core.row_count = [](Grid_Region r, void*) { return r == Grid_Region::Body ? int64_t(5) : int64_t(0); };
        core.column_count = [](Grid_Region, void*) { return int64_t(1); };
        core.get_column_name = [](int64_t, void*) { return std::string_view("cells"); };
        core.get_custom_content = [](int64_t, int64_t, void*) {
            Custom_Content c;
            c.render = [](Custom_Render_Context*, int64_t, int64_t, void*) {};
            c.get_height = [](int64_t, int64_t, void*, float) { return height; };
            return c;
        };
        // Takes the default style and changes only the renderer, which marks every cell as custom.
        style.get_cell_style = [](const Grid_Cell_Context* c, const Grid_Cell_Value* v, Grid_Column_Type t, void*) {
            Grid_Cell_Style s = grid_default_get_cell_style(c, v, t, nullptr);
            s.renderer = Grid_Cell_Renderer::Custom;
            return s;
        };
        // Points into this same object, so a copied Tall_Cells would still refer to the core of
        // the first one.
        iface.core = &core;
    }
};

TEST(Grid_Collect, ChangedCustomRowHeightsRedrawACleanGrid) {
    grid_register_widget_kinds();
    Cpu_App app;
    VXUI_State* state = vxui_init();
    app->vxui_state = state;
    add_ready_widget(state, VXUI_WidgetKind::Window, "main", -1);
    const VXUI_HandleId id = add_ready_widget(state, VXUI_WidgetKind::Grid, "grid", 0, 300, 200);
    Tall_Cells cells;
    auto* g = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    g->interface = &cells.iface;
    g->style_interface = &cells.style;
    g->hot.has_variable_heights = true;
    g->hot.default_row_height = 20;  // the cells are taller
    g->hot.header_height = 20;

    Tall_Cells::height = 24;
    // Two frames let the grid settle before the baseline is taken: row 0 must then have the
    // measured 24 and not the default 20.
    vxui_render_tree(app.get(), state);
    vxui_render_tree(app.get(), state);
    ASSERT_FLOAT_EQ(grid_get_row_height(g, 0), 24);
    // Held by reference so that the last check reads the entry as the final frame left it.
    const Geometry_Cache_Entry& entry = state->geometry_store.cache_entries[size_t(id)];
    ASSERT_TRUE(entry.valid);
    const uint64_t signature = grid_geometry_signature(g);

    // Steady frames: the heights are asked again, nothing is redrawn.
    testing::internal::CaptureStdout();
    vxui_render_tree(app.get(), state);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("force update"), std::string::npos);
    EXPECT_EQ(grid_geometry_signature(g), signature);

    // The cells grow while the grid's flags stay clean.
    Tall_Cells::height = 40;
    // With no flag set beforehand, the redraw that follows can only be credited to the newly
    // measured heights.
    ASSERT_EQ(g->parent.dirty_flags, 0);
    testing::internal::CaptureStdout();
    vxui_render_tree(app.get(), state);
    const std::string out = testing::internal::GetCapturedStdout();
    // Matches the whole trace line with this grid's id, so the wording is part of the test. It
    // also backs the steady-frame check, which would pass unnoticed if "force update" were
    // reworded.
    EXPECT_NE(out.find("[grid_height_trace] widget=" + std::to_string(id) +
                       " dynamic row heights changed -> force update\n"),
              std::string::npos)
        << out;
    EXPECT_FLOAT_EQ(grid_get_row_height(g, 0), 40);
    EXPECT_NE(grid_geometry_signature(g), signature) << "the grid was declared with the new rows";
    EXPECT_TRUE(entry.valid);

    // The app outlives the state, so it lets go of the pointer before the state is destroyed. The
    // cells are still alive at that point, as the grid holds pointers into them.
    app->vxui_state = nullptr;
    vxui_destroy(state);
}

}  // namespace
