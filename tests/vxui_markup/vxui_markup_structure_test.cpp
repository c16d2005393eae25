// Widget declarations: nesting, TabView tabs, menus, names, failed
// declarations, model blocks and multi-window documents.
#include "grid_interface_registry.h"
#include "text_measure.h"
#include "vxui_markup_load.h"
#include "vxui_theme.h"
#include "vxui_markup_support.h"

#include <malloc.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics (its header is not installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::vector<VXUI_HandleId> children(VXUI_State* s, VXUI_HandleId h) {
    return vxui_tree_get_handle_ptr(&s->widgets, h)->child_indices;
}

}  // namespace

TEST_F(Vxui_Markup_Test, NestingParentsReadinessAndCurrentWidget) {
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget col: VBox { widget inner: Label {} width: 7 }\n"
                      "  height: 9\n"
                      "}\n"
                      "widget second: Panel {}"));
    EXPECT_EQ(children(state, find("w")), (std::vector<VXUI_HandleId>{find("col")}));
    EXPECT_EQ(handle(find("inner")).parent_index, find("col"));
    EXPECT_EQ(handle(find("second")).parent_index, -1);
    // After a nested declaration closes, properties address the enclosing widget.
    EXPECT_FLOAT_EQ(base("col")->box_model.constraints.width, 7.0f);
    EXPECT_FLOAT_EQ(base("w")->box_model.constraints.height, 9.0f);
    EXPECT_FLOAT_EQ(base("inner")->box_model.constraints.width, 0.0f);
    for (const char* n : {"w", "col", "inner", "second"}) {
        EXPECT_EQ(base(n)->lifecycle_state, Widget_Lifecycle_State::Ready) << n;
        EXPECT_TRUE(base(n)->init_called) << n;
        EXPECT_EQ(base(n)->handle_id, find(n)) << n;
    }
    EXPECT_EQ(state->lifecycle_mgr.init_count, 4u);
}

TEST_F(Vxui_Markup_Test, TabViewChildrenBecomeTabs) {
    ASSERT_TRUE(parse("widget tabs: TabView {\n"
                      "  widget lone: Label {}\n"
                      "  widget a: Button { height: 90 }\n"
                      "  widget x: Label {}\n"
                      "  widget b: Button {}\n"
                      "  widget y: Label {}\n"
                      "  widget z: Label {}\n"
                      "}"));
    VXUI_HandleId tabs = find("tabs");
    std::vector<VXUI_HandleId> kids = children(state, tabs);
    ASSERT_EQ(kids.size(), 3u);
    VXUI_HandleId bar = kids[0], first = kids[1], second = kids[2];
    EXPECT_EQ(handle(bar).kind, VXUI_WidgetKind::HBox);
    EXPECT_EQ(handle(bar).name, "TabBar");
    EXPECT_EQ(handle(first).kind, VXUI_WidgetKind::Bare);
    EXPECT_EQ(handle(first).name, "TabContent");
    EXPECT_EQ(children(state, bar), (std::vector<VXUI_HandleId>{find("a"), find("b")}));
    EXPECT_EQ(children(state, first), (std::vector<VXUI_HandleId>{find("x")}));
    EXPECT_EQ(children(state, second), (std::vector<VXUI_HandleId>{find("y"), find("z")}));
    EXPECT_EQ(handle(find("lone")).parent_index, tabs);
    EXPECT_EQ(handle(find("a")).parent_index, bar);
    EXPECT_EQ(handle(find("y")).parent_index, second);

    // The sizes only count for the layout together with their flags.
    const VXUI_WidgetBoxModel& bar_box = vxui_tree_get_widget_base(state, bar)->box_model;
    EXPECT_FLOAT_EQ(bar_box.constraints.height, 40.0f);
    EXPECT_TRUE(bar_box.explicit_flags & vxui_bit(Explicit_Property::Height));
    EXPECT_EQ(bar_box.align_self, VXUI_AlignSelf::Stretch);
    for (const char* n : {"a", "b"}) {
        const VXUI_WidgetBoxModel& box = base(n)->box_model;
        EXPECT_FLOAT_EQ(box.constraints.width, 200.0f) << n;
        EXPECT_FLOAT_EQ(box.constraints.height, 40.0f) << n;
        EXPECT_TRUE(box.explicit_flags & vxui_bit(Explicit_Property::Width)) << n;
        EXPECT_TRUE(box.explicit_flags & vxui_bit(Explicit_Property::Height)) << n;
    }
    EXPECT_EQ(base("a")->box_model.tab_index, 0);
    EXPECT_EQ(base("b")->box_model.tab_index, 1);

    auto* tv = record<VXUI_TabView>("tabs");
    EXPECT_EQ(tv->active_tab_index, 0);
    EXPECT_EQ(tv->tab_button_indices, (std::vector<VXUI_HandleId>{find("a"), find("b")}));
    ASSERT_EQ(tv->tab_content_ranges.size(), 2u);
    EXPECT_EQ(tv->tab_content_ranges[1].start_index, second);
    EXPECT_FALSE(vxui_tree_get_widget_base(state, first)->flags & vxui_bit(Widget_Flag::Hidden));
    EXPECT_TRUE(vxui_tree_get_widget_base(state, second)->flags & vxui_bit(Widget_Flag::Hidden));
    // The structural children are not names of the document.
    EXPECT_EQ(state->widget_names.size(), 7u);
}

TEST_F(Vxui_Markup_Test, TabViewWithoutButtonsKeepsOnlyItsBar) {
    ASSERT_TRUE(parse("widget tabs: TabView { widget l: Label {} }"));
    std::vector<VXUI_HandleId> kids = children(state, find("tabs"));
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(handle(kids[0]).name, "TabBar");
    EXPECT_TRUE(record<VXUI_TabView>("tabs")->tab_button_indices.empty());
}

TEST_F(Vxui_Markup_Test, MenuItemsBelongToTheirMenuOnly) {
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget file: Menu { widget open: MenuItem {} widget quit: MenuItem { text: \"Quit\" } }\n"
                      "  widget other: Panel { widget stray: MenuItem {} }\n"
                      "}"));
    auto* menu = record<VXUI_Menu>("file");
    EXPECT_EQ(menu->items, (std::vector<VXUI_UIIndex>{0, 1}));
    EXPECT_EQ(pool()->menuitems[1].text, "Quit");
    EXPECT_EQ(pool()->menuitems[2].parent.name, "stray");
    EXPECT_EQ(state->menu_definitions.at("file"), 0);
}

TEST_F(Vxui_Markup_Test, DuplicateNamesAndFailedDeclarationsKeepSiblingsInPlace) {
    EXPECT_FALSE(parse("widget w: Window {\n"
                       "  widget a: Label {}\n"
                       "  widget a: Panel { text: \"dropped\" widget inside: Label {} }\n"
                       "  widget after: Label {}\n"
                       "  widget bad: Nope { widget inner: Label {} }\n"
                       "  widget last: Label {}\n"
                       "  width: 5\n"
                       "}"));
    EXPECT_EQ(errors, (std::vector<std::string>{"3:3: Duplicate widget name: a", "5:3: Unknown widget type: Nope"}));
    // The failed declarations' members went with them; later siblings stay
    // children of the window, and its own property still reaches it.
    EXPECT_EQ(children(state, find("w")), (std::vector<VXUI_HandleId>{find("a"), find("after"), find("last")}));
    EXPECT_EQ(find("inside"), -1);
    EXPECT_EQ(find("inner"), -1);
    EXPECT_EQ(record<VXUI_Label>("a")->text, "a");
    EXPECT_FLOAT_EQ(base("w")->box_model.constraints.width, 5.0f);
}

TEST_F(Vxui_Markup_Test, DuplicatesAmongManyNamesAreAllFound) {
    std::string text = "widget w: Window {\n";
    for (int i = 0; i < 3000; ++i) text += "widget n" + std::to_string(i) + ": Label {}\n";
    for (int i : {0, 1777, 2999}) text += "widget n" + std::to_string(i) + ": Panel {}\n";
    text += "widget n3000: Panel {}\n}";
    EXPECT_FALSE(parse(text));
    EXPECT_EQ(errors, (std::vector<std::string>{"3002:1: Duplicate widget name: n0",
                                                "3003:1: Duplicate widget name: n1777",
                                                "3004:1: Duplicate widget name: n2999"}));
    EXPECT_EQ(state->widgets.handles.size(), 3002);
}

namespace {

int g_factory_calls = 0;
Grid_Model_Params g_last_params;
Grid_Interface g_model{};

Grid_Interface* counting_factory(const Grid_Model_Params* params) {
    ++g_factory_calls;
    g_last_params = params ? *params : Grid_Model_Params{};
    return &g_model;
}

}  // namespace

TEST_F(Vxui_Markup_Test, ModelBlockMakesTheGridModelOnceWhenItCloses) {
    grid_interface_registry_register_if_missing("test_model", counting_factory);
    g_factory_calls = 0;
    // Binding a model measures the header text.
    text_measure_set_procedure([](std::string_view, Font_Asset, float size, float) { return Text_Size{size, size}; });
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget g: Grid { model: { path: \"data/x.parquet\", rows: 20, ratio: 2.5s, on: true,\n"
                      "                            tint: #fff, ref: @w, kind: word, name: \"test_model\" } }\n"
                      "  widget h: Grid { model: { path: \"p\" } }\n"
                      "  widget u: Grid { model: { name: \"unknown_model\" } }\n"
                      "  widget l: Label { model: { name: \"test_model\" } style: { a: 1 } }\n"
                      "}"));
    EXPECT_EQ(g_factory_calls, 1);
    EXPECT_EQ(g_last_params, (Grid_Model_Params{{"path", "data/x.parquet"}, {"rows", "20"}, {"ratio", "2.5s"},
                                                {"on", "true"}, {"tint", "#fff"}, {"ref", "@w"}, {"kind", "word"}}));
    auto* g = record<VXUI_Grid>("g");
    EXPECT_EQ(g->interface, &g_model);
    EXPECT_EQ(g->model_name, "test_model");
    auto* h = record<VXUI_Grid>("h");
    EXPECT_EQ(h->interface, nullptr);
    ASSERT_TRUE(h->model_params);
    EXPECT_EQ(h->model_params->at("path"), "p");
    EXPECT_EQ(record<VXUI_Grid>("u")->interface, nullptr);
    EXPECT_EQ(record<VXUI_Grid>("u")->model_name, "unknown_model");
    g->interface = nullptr;
    text_measure_set_procedure(nullptr);
}

TEST_F(Vxui_Markup_Test, TreemapModelBlock) {
    ASSERT_TRUE(parse("widget w: Window {\n"
                      "  widget a: Treemap { model: { name: ram_processes, refresh_seconds: 2 } }\n"
                      "  widget b: Treemap { model: { refresh_seconds: 3 } model: { refresh_seconds: -1 } }\n"
                      "  widget c: Treemap { model: { refresh_seconds: 3 } model: { refresh_seconds: 2s } }\n"
                      "}"));
    EXPECT_EQ(record<VXUI_Treemap>("a")->model_name, "ram_processes");
    EXPECT_FLOAT_EQ(record<VXUI_Treemap>("a")->refresh_seconds, 2.0f);
    EXPECT_FLOAT_EQ(record<VXUI_Treemap>("b")->refresh_seconds, 3.0f);
    EXPECT_FLOAT_EQ(record<VXUI_Treemap>("c")->refresh_seconds, 3.0f);
}

TEST(VxuiMultiWindow, EachTopLevelWindowGetsItsOwnState) {
    Multi_Window_Result result;
    ASSERT_TRUE(vxui_parse_markup_windows("widget editor: Window { widget ok: Button {} }\n"
                                          "widget main: Window { widget ok: Button { class: \"btn-primary\" } }\n",
                                          &result));
    ASSERT_EQ(result.windows.size(), 2u);
    EXPECT_EQ(result.windows[0].name, "editor");
    EXPECT_EQ(result.windows[1].name, "main");
    EXPECT_EQ(result.main_name, "main");
    for (Multi_Window_Entry& w : result.windows) {
        EXPECT_EQ(w.state->widgets.handles.size(), 2);
        EXPECT_EQ(vxui_find_widget_by_name(w.state, "ok"), 1);
        EXPECT_EQ(vxui_tree_get_widget_base(w.state, 0)->name, w.name);
    }
    // Classes were applied as each window closed.
    VXUI_WidgetBase* ok = vxui_tree_get_widget_base(result.windows[1].state, 1);
    EXPECT_EQ(ok->bg_color, theme_get_current()->button_primary.base.bg_color);
    for (Multi_Window_Entry& w : result.windows) vxui_destroy(w.state);

    ASSERT_TRUE(vxui_parse_markup_windows("widget a: Window {} widget b: Window {}", &result));
    EXPECT_EQ(result.main_name, "");
    for (Multi_Window_Entry& w : result.windows) vxui_destroy(w.state);

    // A failed document keeps no state.
    EXPECT_FALSE(vxui_parse_markup_windows("widget a: Window {} widget b: Window { widget c: Nope {} }", &result));
    EXPECT_TRUE(result.windows.empty());
}

// Bytes the heap holds now: the sanitizer's allocator in a checked build,
// the C library's otherwise.
size_t heap_bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// An empty window's state costs what it holds, and a document cannot open
// windows without bound: past the limit it is refused at the window's line.
TEST(VxuiMultiWindow, WindowsCostWhatTheyHoldAndAreBounded) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "widget w" + std::to_string(i) + ": Window {}\n";
    Multi_Window_Result result;
    const size_t before = heap_bytes_in_use();
    ASSERT_TRUE(vxui_parse_markup_windows(hundred, &result));
    const size_t per_window = (heap_bytes_in_use() - before) / 100;
    ASSERT_EQ(result.windows.size(), 100u);
    for (Multi_Window_Entry& w : result.windows) vxui_destroy(w.state);
    std::printf("an empty window's state: %zu bytes\n", per_window);
    EXPECT_LT(per_window, size_t(48) << 10);

    std::string many;
    for (int i = 0; i < 20000; ++i) many += "widget w" + std::to_string(i) + ": Window {}\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vxui_parse_markup_windows(many, &result));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.windows.empty());
    const std::string line = std::to_string(VXUI_MAX_TOP_LEVEL_WINDOWS + 1);
    EXPECT_EQ(err.rfind("Parse error at " + line + ":1: more than " + std::to_string(VXUI_MAX_TOP_LEVEL_WINDOWS) +
                            " top-level windows",
                        0),
              0u)
        << err.substr(0, 300);
}

TEST_F(Vxui_Markup_Test, LoadReplacesWidgetsAndReportsEmptyTextAsSuccess) {
    ASSERT_TRUE(vxui_parse_markup("widget w: Window { widget l: Label {} }", state));
    EXPECT_EQ(state->widgets.handles.size(), 2);
    EXPECT_TRUE(vxui_parse_markup("", state));
    EXPECT_EQ(state->widgets.handles.size(), 0);
    EXPECT_TRUE(vxui_parse_markup("/* nothing */", state));
    EXPECT_EQ(state->widgets.handles.size(), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vxui_parse_markup("widget w: Window { widget a: Label { text: \"\\q\" } widget b: Label "
                                   "{ text: \"\\z\" } }",
                                   state));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Parse error at 1:45: invalid escape sequence\nParse error at 1:76: invalid escape sequence\n");
    EXPECT_EQ(state->widgets.handles.size(), 3);  // what was made despite the errors stays
}

// Errors past the hundredth are counted, not held: a hostile document
// cannot grow the error list with its size.
TEST_F(Vxui_Markup_Test, ErrorsPastTheHundredthAreOnlyCounted) {
    std::string text = "widget l: Label { text: \"";
    for (int i = 0; i < 5000; ++i) text += "\\q";
    text += "\" }";
    VXUI_Parse_Context* ctx = vxui_parse_context_create(state, text);
    EXPECT_TRUE(vxui_grammar_parse(text.data(), static_cast<int64_t>(text.size()), ctx, nullptr));
    EXPECT_EQ(ctx->error_count, 5000);
    ASSERT_EQ(ctx->errors.size(), 100u);
    EXPECT_EQ(ctx->errors.back().column, 26 + 2 * 99);
    vxui_parse_context_destroy(ctx);
}
