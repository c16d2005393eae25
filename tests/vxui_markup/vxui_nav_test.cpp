// State copies for pushed screens and the navigation stack, over templates
// parsed from markup.
#include "vxui_handlers.h"
#include "vxui_markup_load.h"
#include "vxui_nav.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The widgets are chosen for the different kinds of data a clone must handle: plain texts, strings
// owned by editing widgets, a tab view's index arrays, grid parameters and menu definitions. The
// tests look widgets up by these names and compare some of the texts, so renaming one here means
// changing them too.
const char* const FORM = R"(
widget main: Window {
    bg_color: #204060
    widget column: VBox {
        widget title: Label { text: "Title" }
        widget go_second: Button { text: "Next" }
        widget name: TextInput { text: "initial" placeholder: "Name" }
        widget choices: ComboBox { selected_text: "b" items: "a, b, c" }
        widget tabs: TabView {
            widget tab_one: Button { text: "One" }
            widget one_body: Label { text: "first" }
            widget tab_two: Button { text: "Two" }
            widget two_body: Label { text: "second" }
        }
        widget table: Grid { model: { name: "none", rows: "3" } }
        widget menu: Menu { widget open_item: MenuItem { text: "Open" } }
    }
}
)";

// A parse failure is recorded but the state is still returned. The clone tests destroy the result
// themselves, while the navigation test hands it to the registry.
VXUI_State* parse(const char* text) {
    VXUI_State* s = vxui_init();
    EXPECT_TRUE(vxui_parse_markup(text, s));
    return s;
}

// The cast is unchecked: T must be the record type of the named widget's kind, or the base type,
// and the name must exist in the state.
template <class T>
T& record(VXUI_State* s, const char* name) {
    const VXUI_UIIndex i = vxui_find_widget_by_name(s, name);
    EXPECT_GE(i, 0) << name;
    return *reinterpret_cast<T*>(vxui_tree_get_widget_base(s, i));
}

// Walks the arena's linked blocks. The bytes of a block start right after its header, hence b + 1,
// and the end is exclusive. This tells a string stored in the copy from one that merely has equal
// text but still points into the template.
bool inside(const VXUI_String_Arena& arena, const void* p) {
    for (const VXUI_String_Arena_Block* b = arena.first; b; b = b->next) {
        auto* start = reinterpret_cast<const char*>(b + 1);
        if (p >= start && p < start + b->size) return true;
    }
    return false;
}

bool listener_handled(VXUI_Event*, VXUI_WidgetBase*, void*) { return true; }
void on_click(std::string_view, void*) {}

TEST(State_Clone, CopyOwnsEveryStringAndArrayAndOutlivesItsTemplate) {
    VXUI_State* proto = parse(FORM);
    VXUI_WidgetBase& button = record<VXUI_WidgetBase>(proto, "go_second");
    // The listener's userdata is the template itself, so the test can see below that cloning
    // redirects it to the copy.
    vxui_add_event_listener(&button, {VXUI_EventType::MouseUp, listener_handled, proto, false, true});
    button.classes = {7, 9};
    // Registered so that the later check for empty handlers on the copy means something: the
    // template does have one.
    vxui_register_button_handler(proto, "go_second", on_click, nullptr);

    VXUI_State* copy = vxui_state_clone(proto);
    ASSERT_NE(copy, nullptr);
    // Fatal on mismatch, because the loop below uses one index for both handle arrays.
    ASSERT_EQ(copy->widgets.handles.size(), proto->widgets.handles.size());

    // Names, texts, item strings and menu names live in the copy's storage.
    for (int64_t i = 0; i < copy->widgets.handles.size(); ++i) {
        // Equal text alone would also hold for a view into the template, so the address is checked
        // as well. The name is kept both in the handle and in the widget record, and each must
        // point into the copy's arena.
        EXPECT_EQ(copy->widgets.handles[i].name, proto->widgets.handles[i].name);
        EXPECT_TRUE(inside(copy->string_arena, copy->widgets.handles[i].name.data())) << i;
        EXPECT_TRUE(inside(copy->string_arena, vxui_tree_get_widget_base(copy, VXUI_UIIndex(i))->name.data())) << i;
        EXPECT_EQ(copy->widgets.handles[i].child_indices, proto->widgets.handles[i].child_indices);
    }
    ASSERT_EQ(copy->widget_names, proto->widget_names);
    for (std::string_view name : copy->widget_names) EXPECT_TRUE(inside(copy->string_arena, name.data())) << name;
    EXPECT_TRUE(inside(copy->string_arena, record<VXUI_Label>(copy, "title").text.data()));
    // Editing widgets own their strings: the copy holds equal strings of its own.
    EXPECT_EQ(record<VXUI_TextInput>(copy, "name").placeholder, record<VXUI_TextInput>(proto, "name").placeholder);
    EXPECT_NE(record<VXUI_TextInput>(copy, "name").placeholder.data(),
              record<VXUI_TextInput>(proto, "name").placeholder.data());
    EXPECT_EQ(record<VXUI_ComboBox>(copy, "choices").items, record<VXUI_ComboBox>(proto, "choices").items);

    // Handlers start empty; listeners act on the copy; classes are its own.
    EXPECT_TRUE(copy->button_handlers.empty());
    VXUI_WidgetBase& copied_button = record<VXUI_WidgetBase>(copy, "go_second");
    ASSERT_EQ(copied_button.event_listeners.size(), 1u);
    EXPECT_EQ(copied_button.event_listeners[0].userdata, copy);
    EXPECT_EQ(copied_button.classes, (std::vector<uint16_t>{7, 9}));
    // Equal contents at different addresses show that the vector was duplicated and not shared.
    EXPECT_NE(copied_button.classes.data(), button.classes.data());

    // The tab view's index arrays and the grid's parameters are copies; the
    // grid's model is shared.
    VXUI_TabView& tabs = record<VXUI_TabView>(proto, "tabs");
    VXUI_TabView& copied_tabs = record<VXUI_TabView>(copy, "tabs");
    EXPECT_EQ(copied_tabs.tab_button_indices, tabs.tab_button_indices);
    // Two empty vectors may both return a null data pointer, so the address comparison below needs
    // at least one element.
    ASSERT_FALSE(tabs.tab_button_indices.empty());
    EXPECT_NE(copied_tabs.tab_button_indices.data(), tabs.tab_button_indices.data());
    VXUI_Grid& grid = record<VXUI_Grid>(proto, "table");
    VXUI_Grid& copied_grid = record<VXUI_Grid>(copy, "table");
    EXPECT_EQ(copied_grid.interface, grid.interface);
    // Must hold before the parameters are dereferenced two lines down.
    ASSERT_TRUE(copied_grid.model_params);
    EXPECT_NE(copied_grid.model_params.get(), grid.model_params.get());
    EXPECT_EQ(*copied_grid.model_params, *grid.model_params);
    EXPECT_FALSE(copy->menu_definitions.empty());  // the document's menus come along

    // Editing the copy leaves the template alone, and the copy survives the
    // template (the sanitizers watch the reads).
    record<VXUI_TextInput>(copy, "name").text = vxui_state_store_string(copy, "edited");
    EXPECT_EQ(record<VXUI_TextInput>(proto, "name").text, "initial");
    // The template goes first on purpose. The reads after it cover an edited text, a label inside
    // a tab and a menu item, none of which may still depend on the template's memory.
    vxui_destroy(proto);
    EXPECT_EQ(record<VXUI_TextInput>(copy, "name").text, "edited");
    EXPECT_EQ(record<VXUI_Label>(copy, "one_body").text, "first");
    EXPECT_EQ(record<VXUI_MenuItem>(copy, "open_item").text, "Open");
    vxui_destroy(copy);
}

TEST(State_Clone, EmptyTemplatesCopyAndSelfContainedKindsAreRefused) {
    VXUI_State* empty = vxui_init();
    VXUI_State* copy = vxui_state_clone(empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->widgets.handles.size(), 0);
    EXPECT_TRUE(copy->widget_names.empty());
    vxui_destroy(copy);
    vxui_destroy(empty);
    EXPECT_EQ(vxui_state_clone(nullptr), nullptr);

    // A record owning a document cannot be shared or duplicated: no copy at
    // all rather than a handle without its record.
    VXUI_State* doc = parse(R"(widget main: Window { widget page: Markdown {} })");
    // The result is null for the whole state, even though the window around the Markdown widget is
    // an ordinary one.
    EXPECT_EQ(vxui_state_clone(doc), nullptr);
    vxui_destroy(doc);
}

// Records the states passed to the release hook, in order. The hook is static to fit a plain
// function pointer, so the object arrives through the userdata. The stored pointers are only
// compared or counted, never dereferenced, as their states may be gone by then.
struct Released {
    std::vector<VXUI_State*> states;
    static void hook(void* self, VXUI_State* s) { static_cast<Released*>(self)->states.push_back(s); }
};

TEST(Nav_Stack, PushCopiesPopDestroysTheTopAndDestroyZeroes) {
    VXUI_Window_Registry registry;
    vxui_registry_init(&registry);
    vxui_registry_add(&registry, "main", "form.vxui", parse(FORM));
    // A registered name with a null prototype, to tell this case apart from an unknown name in the
    // failed pushes below.
    vxui_registry_add(&registry, "empty", "form.vxui", nullptr);
    VXUI_Nav_Stack stack;
    vxui_nav_init(&stack, &registry);
    Released released;
    stack.release = Released::hook;
    stack.release_userdata = &released;
    // An empty stack has index -1, so the first push lands on 0 and the index always names the top
    // entry while the stack is in use.
    EXPECT_EQ(stack.current_index, -1);

    // Unknown names and templates without a prototype change nothing.
    EXPECT_FALSE(vxui_nav_push(&stack, "nowhere"));
    EXPECT_FALSE(vxui_nav_push(&stack, "empty"));
    EXPECT_FALSE(vxui_nav_push(nullptr, "main"));
    EXPECT_EQ(stack.current_index, -1);
    EXPECT_TRUE(stack.entries.empty());

    // The same window three times: three independent states.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(vxui_nav_push(&stack, "main"));
    EXPECT_EQ(stack.current_index, 2);
    VXUI_State* second = stack.entries[1].instance;
    VXUI_State* third = stack.entries[2].instance;
    EXPECT_NE(second, third);
    EXPECT_EQ(stack.entries[2].template_name, "main");
    // Editing the top copy must not show in the one below it, though both came from the same
    // template.
    record<VXUI_TextInput>(third, "name").text = vxui_state_store_string(third, "upper");
    EXPECT_EQ(record<VXUI_TextInput>(second, "name").text, "initial");

    vxui_nav_pop(&stack);
    EXPECT_EQ(stack.current_index, 1);
    EXPECT_EQ(vxui_nav_current(&stack), second);
    // Only the popped state has been released so far; the two below it are still on the stack.
    EXPECT_EQ(released.states, std::vector<VXUI_State*>{third});

    vxui_nav_destroy(&stack);
    // One release from the pop plus two from destroying the remaining entries makes three.
    EXPECT_EQ(released.states.size(), 3u);  // every entry given back to the host first
    EXPECT_TRUE(stack.entries.empty());
    // Destroying leaves the index at 0, not the -1 that initialising sets, so the index alone
    // doesn't tell whether a destroyed stack is empty.
    EXPECT_EQ(stack.current_index, 0);
    EXPECT_EQ(stack.registry, nullptr);
    vxui_nav_destroy(nullptr);
    // The registry is destroyed after the stack, which held a pointer to it.
    vxui_registry_destroy(&registry);
}

}  // namespace
