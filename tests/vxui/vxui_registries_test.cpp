// Handlers attached by widget name, and the window-template registry.
#include "vxui_handlers.h"
#include "vxui_test_support.h"
#include "vxui_window_registry.h"

#include <algorithm>

namespace {

// These empty functions are never called. The tests only compare their addresses to see which
// handler a map holds.
void click_a(std::string_view, void*) {}
void click_b(std::string_view, void*) {}
void change(std::string_view, bool, void*) {}

TEST_F(Vxui_State_Test, ButtonHandlersReplaceAndRemoveByName) {
    int first = 1, second = 2;
    // The handler is null but the userdata is not, which checks that removing an absent name
    // leaves no stray userdata entry behind.
    vxui_register_button_handler(state, "save", nullptr, &first);  // never registered: no change
    EXPECT_TRUE(state->button_handlers.empty());
    EXPECT_TRUE(state->button_handler_userdata.empty());

    vxui_register_button_handler(state, "save", click_a, &first);
    // Handler and userdata live in two maps under one key, so a second registration must overwrite
    // both. If only the handler changed, click_b would be paired with the address of first.
    vxui_register_button_handler(state, "save", click_b, &second);
    ASSERT_EQ(state->button_handlers.size(), 1u);
    EXPECT_EQ(state->button_handlers.at("save"), click_b);
    EXPECT_EQ(state->button_handler_userdata.at("save"), &second);

    vxui_register_button_handler(state, "save", nullptr, nullptr);
    EXPECT_TRUE(state->button_handlers.empty());
    EXPECT_TRUE(state->button_handler_userdata.empty());

    // The name's bytes are the key, not the caller's buffer.
    std::string name = "my_checkbox";
    vxui_register_checkbox_handler(state, name, change, &first);
    name = "changed";
    EXPECT_EQ(state->checkbox_handlers.at("my_checkbox"), change);
    EXPECT_EQ(state->checkbox_handler_userdata.at("my_checkbox"), &first);
}

TEST(WindowRegistry, TemplatesAreListedOnceAndReplacedByName) {
    VXUI_Window_Registry reg;
    vxui_registry_init(&reg);
    EXPECT_TRUE(vxui_registry_list(&reg).empty());

    VXUI_State* main_a = vxui_init();
    vxui_tree_add_widget(main_a, VXUI_WidgetKind::Window, "main", -1);
    // The registry takes over the prototype state here. The test never destroys main_a, main_b or
    // the unnamed settings state itself.
    vxui_registry_add(&reg, "main", "ui/app.vxui", main_a);
    vxui_registry_add(&reg, "settings", "ui/app.vxui", vxui_init());
    // A second "main" releases the first template and its prototype state.
    VXUI_State* main_b = vxui_init();
    vxui_registry_add(&reg, "main", "ui/other.vxui", main_b);

    std::vector<std::string_view> names = vxui_registry_list(&reg);
    // Sorting makes the comparison independent of the order the registry lists its names in. A
    // "main" listed twice would still fail, since the vector would then hold three names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string_view>{"main", "settings"}));
    EXPECT_EQ(reg.templates.at("main")->prototype, main_b);
    EXPECT_EQ(reg.templates.at("main")->source_path, "ui/other.vxui");

    // These two fields are filled only so that finding them empty after the destroy proves
    // something.
    reg.search_paths.push_back("ui");
    reg.default_name = "main";
    vxui_registry_destroy(&reg);  // the leak checker fails the test if a state stays
    EXPECT_TRUE(reg.templates.empty());
    EXPECT_TRUE(reg.search_paths.empty());
    EXPECT_TRUE(reg.default_name.empty());
}

}  // namespace
