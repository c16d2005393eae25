// A grid of dropdown cells drawn on the GPU under Xvfb, driven by presses
// through the widget tree's input path: a press on a cell opens the list of
// its options below it, a press on an option closes the list and the cell
// shows the choice. Every text run of the grid and of the list is compared
// with the glyph kit's CPU reference rendering.
#include "grid_gpu_check.h"
#include "ovk.h"
#include "vxui_grid.h"
#include "vxui_grid_defaults.h"
#include "vxui_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace ovk;

namespace {

using namespace grid_gpu;

// One column of dropdown cells over three fruit names; a choice is written
// back into the row by the grid's dropdown callback.
struct Fruit_Model {
    std::vector<std::string_view> options{"Apple", "Kiwi", "Mango"};
    std::vector<int64_t> chosen{0, 1, 0};
    Grid_Core core;
    Grid_Interface iface;
    Grid_Style_Interface style;

    Fruit_Model() {
        core.row_count = [](Grid_Region r, void* ud) {
            return r == Grid_Region::Body ? int64_t(self(ud)->chosen.size()) : 0;
        };
        core.column_count = [](Grid_Region r, void*) {
            return r == Grid_Region::Body || r == Grid_Region::Column_Header ? int64_t(1) : 0;
        };
        core.get_cell_value = [](int64_t row, int64_t, void* ud) {
            Fruit_Model* m = self(ud);
            Grid_Cell_Value v{};
            if (row < 0 || row >= int64_t(m->chosen.size())) return v;
            v.kind = Grid_Cell_Kind::Dropdown;
            v.dropdown = {m->chosen[size_t(row)], m->options, true};
            return v;
        };
        core.get_column_name = [](int64_t, void*) { return std::string_view("Fruit"); };
        core.get_column_type = [](int64_t, void*) { return Grid_Column_Type::Unknown; };
        iface.core = &core;
        iface.userdata = this;
        style = *grid_default_style_interface();
        style.get_cell_style = [](const Grid_Cell_Context* ctx, const Grid_Cell_Value* v, Grid_Column_Type t,
                                  void* ud) {
            Grid_Cell_Style s = grid_default_get_cell_style(ctx, v, t, ud);
            s.renderer = Grid_Cell_Renderer::Dropdown;
            return s;
        };
        // Wide enough for every option beside the dropdown mark.
        style.get_column_width = [](Grid_Region, int64_t, void*) { return 160.0f; };
    }
    static Fruit_Model* self(void* ud) { return static_cast<Fruit_Model*>(ud); }
};

struct Owner {
    Fruit_Model* model;
    VXUI_State* state;
};

void click(VXUI_State* state, float x, float y) {
    vxui_handle_mouse_move(state, 0, x, y, x, y);
    vxui_handle_mouse_down(state, 1, 1, 0, x, y, x, y);
    vxui_handle_mouse_up(state, 1, 0, x, y, x, y);
}

bool contains(const Shot& s, const std::string& text) {
    return std::find(s.texts.begin(), s.texts.end(), text) != s.texts.end();
}

TEST(GridDropdownGpu, APressOpensTheOptionsAndAChoiceShowsInTheCell) {
    auto app = start_app("grid-dropdown");
    ASSERT_NE(app, nullptr);

    Fruit_Model model;
    VXUI_State* state = vxui_init();
    const VXUI_HandleId id = add_sized_grid(state, "fruit", 300, 200);
    VXUI_Grid* g = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    g->interface = &model.iface;
    g->style_interface = &model.style;
    g->hot.default_row_height = 28;
    Owner owner{&model, state};
    g->dropdown_select_userdata = &owner;
    g->on_dropdown_select = [](VXUI_UIIndex grid_index, int64_t row, int64_t, int64_t option, void* ud) {
        auto* o = static_cast<Owner*>(ud);
        o->model->chosen[size_t(row)] = option;
        auto* grid = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(o->state, grid_index));
        grid->data_version++;
        grid->all_cells_dirty = true;
        grid_request_redraw(grid, o->state);
    };
    app->vxui_state = state;

    const Shot closed = capture_and_check(app.get(), state, id, "dropdown-closed");
    EXPECT_TRUE(contains(closed, "Kiwi"));
    EXPECT_FALSE(contains(closed, "Mango"));

    // A press on the second row's cell: the list opens right below it.
    g = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    const VXUI_Rect r = g->parent.box_model.computed_rect;
    const float cell_top = r.y + g->hot.header_height + 28;
    click(state, r.x + 20, cell_top + 14);
    ASSERT_GE(state->dropdown_grid_index, 0);
    const VXUI_Rect list = vxui_tree_get_widget_base(state, state->dropdown_grid_index)->box_model.computed_rect;
    EXPECT_EQ(list.y, cell_top + 28);
    const Shot open = capture_and_check(app.get(), state, state->dropdown_grid_index, "dropdown-open");
    EXPECT_EQ(open.texts, (std::vector<std::string>{"Apple", "Kiwi", "Mango"}));

    // A press on "Mango", the list's third row.
    click(state, list.x + 20, list.y + 2 * 28 + 14);
    EXPECT_EQ(model.chosen[1], 2);
    EXPECT_EQ(state->dropdown_interface, nullptr);
    const Shot chosen = capture_and_check(app.get(), state, id, "dropdown-chosen");
    EXPECT_TRUE(contains(chosen, "Mango"));
    EXPECT_FALSE(contains(chosen, "Kiwi"));

    stop_app(app.get(), state);
}

}  // namespace
