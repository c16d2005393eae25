// The flame graph: hit search, click-zoom against drag, wheel zoom about the
// pointer, scrolling limits, and what the geometry pass draws.
#include "../vxui_kinds/kinds_fixture.h"
#include "flame_test_builder.h"
#include "viz_register.h"
#include "vxui_events.h"

namespace {

// Drives a flame graph of four boxes with synthetic mouse events and checks the view, the hover
// state and the recorded shapes. SetUp places the widget at the origin, 400 by 100, so event
// coordinates are widget coordinates and 4 pixels are 1% of the profile at full view. Rows are 20
// pixels high, which puts y = 5, 25 and 45 in rows 0, 1 and 2. Most tests call the event handler
// directly through send(); one goes through the dispatch. Node numbers are looked up by name, so
// the tests don't depend on the builder's numbering.
class Flame_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        viz_register_widget_kinds();
        h = add(VXUI_WidgetKind::FlameGraph, "flame");
        base(h)->box_model.computed_rect = {0, 0, 400, 100};
        // main 100: parse 60 (lex 30), eval 40.
        flamegraph_attach_model(fg(), flame_test_build({{{"main", "parse", "lex"}, 30},
                                                        {{"main", "parse"}, 30},
                                                        {{"main", "eval"}, 40}}));
        // The lambda captures nothing and reaches the `clicked` list through callback_userdata,
        // which is set just below.
        fg()->on_node_click = [](uint32_t node, const VXUI_Event*, void* user) {
            static_cast<std::vector<uint32_t>*>(user)->push_back(node);
        };
        fg()->callback_userdata = &clicked;
    }
    VXUI_FlameGraph* fg() { return record<VXUI_FlameGraph>(h); }
    // Returns the handler's own verdict on whether it used the event. For a wheel event x and y
    // carry the scroll amount, not a position, so a test that zooms about a point must send a
    // MouseMove there first.
    bool send(VXUI_EventType type, float x, float y, uint8_t button = 0, uint8_t mods = 0) {
        VXUI_MouseEvent e{};
        e.head.type = type;
        e.head.widget = h;
        e.x = x;
        e.y = y;
        e.button = button;
        e.modifiers = mods;
        return flamegraph_handle_event(pool(), pool_index(h), &e.head);
    }
    // Goes from node to function id to interned string and returns the first match in creation
    // order.
    uint32_t node_named(const std::string& name) {
        const Flame_Model* m = fg()->model;
        for (uint32_t k = 0; k < m->nodes.size(); ++k)
            if (m->string_table.strings[m->nodes[k].func_id] == name) return k;
        return FLAME_NODE_NONE;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& s : of_kind(VXUI_Shape_Kind::Text)) out.push_back(s.text);
        return out;
    }
    VXUI_HandleId h = -1;
    std::vector<uint32_t> clicked;
};

TEST_F(Flame_Test, HoverFindsTheBoxUnderThePointer) {
    EXPECT_TRUE(send(VXUI_EventType::MouseMove, 300, 25));  // row 1, 75% across: eval
    EXPECT_EQ(fg()->hovered_node, node_named("eval"));
    EXPECT_TRUE(send(VXUI_EventType::MouseMove, 100, 45));  // row 2 at 25%: lex
    EXPECT_EQ(fg()->hovered_node, node_named("lex"));
    EXPECT_TRUE(send(VXUI_EventType::MouseMove, 300, 45));  // nothing under eval
    EXPECT_EQ(fg()->hovered_node, FLAME_NODE_NONE);
    // Puts the pointer over main again, so that MouseLeave has a hovered box to clear.
    send(VXUI_EventType::MouseMove, 10, 5);
    EXPECT_TRUE(send(VXUI_EventType::MouseLeave, 10, 5));
    EXPECT_EQ(fg()->hovered_node, FLAME_NODE_NONE);
}

TEST_F(Flame_Test, AShortPressZoomsIntoTheBoxAndADragOnlyPans) {
    send(VXUI_EventType::MouseMove, 300, 25);
    EXPECT_TRUE(send(VXUI_EventType::MouseDown, 300, 25, 1));
    // The release is 4 pixels from the press, just under the 5 that make a drag, so it still
    // counts as a click.
    EXPECT_TRUE(send(VXUI_EventType::MouseUp, 304, 25, 1));
    // eval starts after parse's 60 of 100 samples and holds the other 40, so the view becomes 0.6
    // to 1.0.
    EXPECT_FLOAT_EQ(fg()->view_x, 0.6f);
    EXPECT_FLOAT_EQ(fg()->view_width, 0.4f);
    EXPECT_EQ(fg()->selected_node, node_named("eval"));
    EXPECT_EQ(clicked, std::vector<uint32_t>{node_named("eval")});

    // Right-click release: the whole profile again.
    EXPECT_TRUE(send(VXUI_EventType::MouseUp, 10, 10, 3));
    EXPECT_EQ(fg()->view_x, 0);
    EXPECT_EQ(fg()->view_width, 1);

    // A drag of 5 pixels or more pans and is no click.
    fg()->view_width = 0.5f;
    EXPECT_TRUE(send(VXUI_EventType::MouseDown, 200, 25, 1));
    EXPECT_TRUE(send(VXUI_EventType::MouseMove, 160, 25));
    EXPECT_FLOAT_EQ(fg()->view_x, 0.05f);  // 40 px of 400 at half the profile
    EXPECT_TRUE(send(VXUI_EventType::MouseUp, 160, 25, 1));
    // The one entry is the earlier click on eval; the drag's release added none.
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_FLOAT_EQ(fg()->view_width, 0.5f);
    // Dragging never moves the view outside the profile.
    send(VXUI_EventType::MouseDown, 0, 25, 1);
    send(VXUI_EventType::MouseMove, -4000, 25);
    // The drag asks for 0.05 + 4000 / 400 * 0.5 = 5.05. The largest start that keeps a view of
    // width 0.5 inside the profile is 1 - 0.5.
    EXPECT_FLOAT_EQ(fg()->view_x, 0.5f);
    send(VXUI_EventType::MouseUp, -4000, 25, 1);
    EXPECT_FALSE(send(VXUI_EventType::MouseDown, 0, 25, 2)) << "only the first button drags";
}

TEST_F(Flame_Test, PointerInputReachesTheGraphThroughTheDispatch) {
    widget_type_info(VXUI_WidgetKind::FlameGraph)->register_handlers(state, h, state);
    VXUI_MouseEvent e{};
    e.head.type = VXUI_EventType::MouseMove;
    e.head.widget = h;
    e.x = 300;
    e.y = 25;
    vxui_dispatch_event(state, &e.head);
    // The handler's return value isn't visible from here, so the event's own flag shows that it
    // was used.
    EXPECT_TRUE(e.head.handled);
    EXPECT_EQ(fg()->hovered_node, node_named("eval"));
}

TEST_F(Flame_Test, WheelZoomKeepsThePointFixedAndStaysInRange) {
    send(VXUI_EventType::MouseMove, 100, 5);  // world x 0.25
    // Sixty steps are more than it takes to reach the narrowest view, and steps at the limit still
    // count as handled.
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(send(VXUI_EventType::MouseWheel, 0, 1, 0, VXUI_Mod_Ctrl));
    EXPECT_FLOAT_EQ(fg()->view_width, 0.001f);
    // The pointer is a quarter of the way across, so view_x plus a quarter of the width has to
    // stay 0.25. At width 0.001 that puts view_x near 0.24975.
    EXPECT_NEAR(fg()->view_x + 100.0f / 400 * fg()->view_width, 0.25f, 1e-5);
    for (int i = 0; i < 60; ++i) send(VXUI_EventType::MouseWheel, 0, -1, 0, VXUI_Mod_Ctrl);
    EXPECT_EQ(fg()->view_width, 1);
    EXPECT_EQ(fg()->view_x, 0);
}

TEST_F(Flame_Test, ScrollingStopsAtTheLastRow) {
    base(h)->box_model.computed_rect = {0, 0, 400, 30};  // three rows of 20 in 30 px
    send(VXUI_EventType::MouseWheel, 0, -5);
    // The rows take 60 pixels and 30 are visible, so the offset can't pass 60 - 30.
    EXPECT_EQ(fg()->scroll_y, 30);
    send(VXUI_EventType::MouseWheel, 0, 5);
    EXPECT_EQ(fg()->scroll_y, 0);
}

TEST_F(Flame_Test, WithoutAModelMovesAndWheelsAreIgnored) {
    flamegraph_attach_model(fg(), nullptr);
    EXPECT_FALSE(send(VXUI_EventType::MouseMove, 10, 10));
    EXPECT_FALSE(send(VXUI_EventType::MouseWheel, 0, 1));
    EXPECT_TRUE(geometry_decl_is_empty(draw(h, 400, 100)));
    EXPECT_EQ(widget_type_info(VXUI_WidgetKind::FlameGraph)->describe(pool(), pool_index(h)), "FlameGraph[no data]");
}

TEST_F(Flame_Test, BoxesAndLabels) {
    draw(h, 400, 100);
    EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
    EXPECT_EQ(of_kind(VXUI_Shape_Kind::Filled_Rect).size(), 4u);
    // Row by row, then left to right: eval comes before lex although lex's node was created first.
    EXPECT_EQ(labels(), (std::vector<std::string>{"main", "parse", "eval", "lex"}));
    EXPECT_EQ(widget_type_info(VXUI_WidgetKind::FlameGraph)->describe(pool(), pool_index(h)),
              "FlameGraph[4 nodes, depth=2, view=0.00-1.00]");
    // lex is 30% of the width: 39 pixels has no label, 40 has.
    for (const auto& [width, has] : {std::pair{130.0f, false}, std::pair{133.34f, true}}) {
        draw(h, width, 100);
        const auto l = labels();
        EXPECT_EQ(std::find(l.begin(), l.end(), "lex") != l.end(), has) << width;
    }
}

// The cases fix the alpha at 255 for depth 0, 140 for 64 and 25 for 128, after which it stays at
// 25. Red, green and blue don't change with depth, and a missing name gets the colour of an empty
// one.
TEST(FlameColours, HashPicksTheColourAndDepthFadesIt) {
    struct Case {
        const char* name;
        bool has_name;
        uint32_t depth;
        VXUI_Color want;
    };
    // FNV-1a of "" is 0x811C9DC5 (index 5), of "a" 0xE40C292C (index 4).
    const Case cases[] = {
        {"", false, 0, {192, 57, 43, 255}},  {"", true, 0, {192, 57, 43, 255}},  {"a", true, 0, {211, 84, 0, 255}},
        {"a", true, 64, {211, 84, 0, 140}},  {"a", true, 128, {211, 84, 0, 25}}, {"a", true, 900, {211, 84, 0, 25}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vxui_color_pack(flamegraph_box_color(c.name, c.has_name, c.depth)), vxui_color_pack(c.want))
            << c.name << " " << c.depth;
    }
}

TEST_F(Flame_Test, AtMostFiveHundredBoxesInRowOrder) {
    std::vector<Flame_Stack> stacks;
    // Each name is different, so this makes 700 roots side by side in row 0, none merged.
    for (int i = 0; i < 700; ++i) stacks.push_back({{"f" + std::to_string(i)}, 1});
    flamegraph_attach_model(fg(), flame_test_build(stacks));
    // Without a minimum width no box is dropped for being narrow, which leaves the box limit as
    // the only reason to draw fewer than 700.
    fg()->min_visible_width = 0;
    draw(h, 4000, 100);
    const auto boxes = of_kind(VXUI_Shape_Kind::Filled_Rect);
    ASSERT_EQ(boxes.size(), size_t(FLAME_MAX_BOXES));
    EXPECT_LT(boxes.front().rect.x, boxes.back().rect.x);
}

}  // namespace
