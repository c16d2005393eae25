// The model registry and markup binding: the built-ins arrive with the
// first request, an earlier registration of a built-in name wins, names are
// exact, and a factory that cannot build leaves the grid without a model.
#include "grid_interface_registry.h"
#include "text_measure.h"
#include "vxui_grid.h"
#include "vxui_markup_load.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

namespace {

Grid_Interface g_own{};
int g_own_calls = 0;

Grid_Interface* own_hot_functions(const Grid_Model_Params*) {
    ++g_own_calls;
    return &g_own;
}

Grid_Interface* cannot_build(const Grid_Model_Params*) { return nullptr; }

}  // namespace

TEST(Grid_Registry, BuiltinsArriveOnceAndNeverReplaceEarlierNames) {
    grid_register_widget_kinds();
    grid_interface_registry_register_if_missing("hot_functions", own_hot_functions);
    grid_interface_registry_register_if_missing("hot_functions", cannot_build);  // second one ignored
    EXPECT_FALSE(grid_interface_registry_builtins_registered());

    Grid_Registry_Result unknown = grid_interface_registry_create("nothing_here", nullptr);
    EXPECT_FALSE(unknown.found);
    EXPECT_TRUE(grid_interface_registry_builtins_registered());

    Grid_Registry_Result hot = grid_interface_registry_create("hot_functions", nullptr);
    EXPECT_TRUE(hot.found);
    EXPECT_EQ(hot.model, &g_own);
    EXPECT_EQ(g_own_calls, 1);

    EXPECT_FALSE(grid_interface_registry_create("Python_processes", nullptr).found);
    Grid_Registry_Result procs = grid_interface_registry_create("python_processes", nullptr);
    EXPECT_TRUE(procs.found);
    EXPECT_NE(procs.model, nullptr);
    // Made by the registry: lives until exit, like a markup-attached model.
}

TEST(Grid_Registry, MarkupBindsFoundModelsAndLeavesUnknownNamesAlone) {
    grid_interface_registry_register_if_missing("cannot_build", cannot_build);
    text_measure_set_procedure([](std::string_view, Font_Asset, float size, float) { return Text_Size{size, size}; });
    VXUI_State* state = vxui_init();
    ASSERT_TRUE(vxui_parse_markup("widget w: Window {\n"
                                  "  widget a: Grid { model: { name: \"hot_functions\" } }\n"
                                  "  widget b: Grid { model_name: \"hot_functions\" model_name: \"cannot_build\" }\n"
                                  "  widget c: Grid { model_name: \"hot_functions\" model_name: \"unknown\" }\n"
                                  "}",
                                  state));
    auto grid = [&](const char* name) {
        return reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, vxui_find_widget_by_name(state, name)));
    };
    EXPECT_EQ(grid("a")->interface, &g_own);
    EXPECT_GT(grid("a")->hot.header_height, 0);  // measured when the model was bound
    EXPECT_EQ(grid("b")->interface, nullptr);  // found, but nothing could be built
    EXPECT_EQ(grid("c")->interface, &g_own);   // not found: the earlier model stays
    EXPECT_EQ(grid("c")->model_name, "unknown");
    vxui_destroy(state);
    text_measure_set_procedure(nullptr);
}

namespace {

Grid_Interface g_first{}, g_second{};
Grid_Interface* first_factory(const Grid_Model_Params*) { return &g_first; }
Grid_Interface* second_factory(const Grid_Model_Params*) { return &g_second; }

}  // namespace

TEST(Grid_Registry, PlainRegistrationReplacesTheFactoryOfAName) {
    grid_interface_registry_register("replaced_model", first_factory);
    EXPECT_EQ(grid_interface_registry_create("replaced_model", nullptr).model, &g_first);
    grid_interface_registry_register("replaced_model", second_factory);
    EXPECT_EQ(grid_interface_registry_create("replaced_model", nullptr).model, &g_second);
    // A later register_if_missing does not undo the replacement.
    grid_interface_registry_register_if_missing("replaced_model", first_factory);
    EXPECT_EQ(grid_interface_registry_create("replaced_model", nullptr).model, &g_second);
}
