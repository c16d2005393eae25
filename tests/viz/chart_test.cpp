// The chart: defaults and transforms, panning through the listeners (which
// needs the screen rectangle the widget keeps), wheel zoom, properties, the
// listeners after the pool moved its records, and the drawn frame.
#include "../vxui_kinds/kinds_fixture.h"
#include "chart.h"
#include "viz_register.h"
#include "vxui_events.h"
#include "vxui_markup_load.h"

namespace {

// Drives one chart the way the toolkit does, through dispatched events, property calls, the
// declare and write steps, and markup. The fixture places the chart at (10, 20) with a size of 200
// by 100 and registers its listeners, and the expected pixel and world numbers follow from that
// rectangle. Tests reach the chart through its handle, because the pool may move its records when
// it grows.
class Chart_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        viz_register_widget_kinds();
        h = add(VXUI_WidgetKind::Chart, "chart");
        base(h)->box_model.computed_rect = {10, 20, 200, 100};
        // The rectangle above is written by hand, so events can be sent without a layout pass.
        widget_type_info(VXUI_WidgetKind::Chart)->register_handlers(state, h, state);
    }
    // Looks the record up again on each call; a pointer kept from before another chart is added
    // may be stale.
    VXUI_Chart* chart() { return &pool()->charts[pool_index(h)]; }
    // Returns whether a listener handled the event. Wheel tests pass the wheel step as y.
    bool send(VXUI_EventType type, float x, float y, uint8_t button = 0) {
        VXUI_MouseEvent e{};
        e.head.type = type;
        e.head.widget = h;
        e.x = x;
        e.y = y;
        e.button = button;
        vxui_dispatch_event(state, &e.head);
        return e.head.handled;
    }
    VXUI_HandleId h = -1;
};

TEST_F(Chart_Test, NewChartDefaults) {
    const VXUI_Chart& c = *chart();
    EXPECT_EQ(c.viewport.world_max[0], 1);
    // Until it is synced, a new chart maps the unit world onto 100 by 100 pixels. Element 4 is the
    // y scale and element 7 the y offset, so world y 0 lands on 100 and world y 1 on 0.
    EXPECT_EQ(c.viewport.world_to_screen[0], 100);
    EXPECT_EQ(c.viewport.world_to_screen[4], -100);
    EXPECT_EQ(c.viewport.world_to_screen[7], 100);
    EXPECT_EQ(c.viewport.screen_to_world[7], 1);
    EXPECT_EQ(c.selection.hover_index, -1);
    EXPECT_EQ(c.y_axis.position, Axis_Position::Left);
    EXPECT_EQ(c.x_axis.tick_count_hint, 5);
    EXPECT_EQ(vxui_color_pack(c.grid_color), vxui_color_pack({200, 200, 200, 128}));
    EXPECT_TRUE(c.arena.ready);
    EXPECT_NE(chart_arena_alloc(&chart()->arena, 1 << 20, 64), nullptr);
    EXPECT_EQ(widget_type_info(VXUI_WidgetKind::Chart)->describe(pool(), pool_index(h)),
              "Chart{type=Line, world=[0.00,0.00]-[1.00,1.00]}");
}

TEST_F(Chart_Test, TransformsMapTheWorldOntoTheScreenRectangleAndBack) {
    // The first call takes over the widget's rectangle and reports a change; the second finds the
    // same rectangle and reports none.
    ASSERT_TRUE(chart_sync_screen_rect(chart()));
    EXPECT_FALSE(chart_sync_screen_rect(chart()));
    double sx, sy, wx, wy;
    chart_world_to_screen(&chart()->viewport, 0, 0, &sx, &sy);
    EXPECT_DOUBLE_EQ(sx, 10);
    EXPECT_DOUBLE_EQ(sy, 120);  // y grows upwards in the world
    chart_world_to_screen(&chart()->viewport, 1, 1, &sx, &sy);
    EXPECT_DOUBLE_EQ(sx, 210);
    EXPECT_DOUBLE_EQ(sy, 20);
    // The inverse by hand: (60 - 10) / 200 = 0.25 across, and (120 - 95) / 100 = 0.25 up from the
    // bottom edge.
    chart_screen_to_world(&chart()->viewport, 60, 95, &wx, &wy);
    EXPECT_DOUBLE_EQ(wx, 0.25);
    EXPECT_DOUBLE_EQ(wy, 0.25);
}

TEST_F(Chart_Test, DraggingWithTheFirstButtonPansTheContentWithThePointer) {
    // A press of button 3 starts no pan, so the move after it is unhandled and the range stays
    // put.
    EXPECT_FALSE(send(VXUI_EventType::MouseDown, 50, 50, 3));
    EXPECT_FALSE(send(VXUI_EventType::MouseMove, 90, 50));
    EXPECT_EQ(chart()->viewport.world_min[0], 0);

    EXPECT_TRUE(send(VXUI_EventType::MouseDown, 50, 50, 1));
    EXPECT_TRUE(send(VXUI_EventType::MouseMove, 70, 60));  // right 20 px, down 10 px
    // A second move shows that the steps add up: each shifts x by 20 / 200 = 0.1.
    EXPECT_TRUE(send(VXUI_EventType::MouseMove, 90, 70));
    const Chart_Viewport& v = chart()->viewport;
    EXPECT_DOUBLE_EQ(v.world_min[0], -0.2);  // 40 px of 200 for a world width of 1
    EXPECT_DOUBLE_EQ(v.world_max[0], 0.8);
    EXPECT_DOUBLE_EQ(v.world_min[1], 0.2);   // 20 px of 100
    EXPECT_TRUE(send(VXUI_EventType::MouseUp, 90, 70, 1));
    EXPECT_EQ(chart()->interaction.mode, Chart_Interaction_Mode::None);
    EXPECT_FALSE(chart()->interaction.drag_start.has_value());
    // The pan is already over, so another release has nothing to end.
    EXPECT_FALSE(send(VXUI_EventType::MouseUp, 90, 70, 1));
    // The point that was under the pointer at the press is under it now.
    double sx, sy;
    // The press at (50, 50) was over world x (50 - 10) / 200 = 0.2 and y (120 - 50) / 100 = 0.7.
    chart_world_to_screen(&v, 0.2, 0.7, &sx, &sy);
    EXPECT_NEAR(sx, 90, 1e-9);
    EXPECT_NEAR(sy, 70, 1e-9);
}

TEST_F(Chart_Test, WheelUpThenDownReturnsTheRange) {
    EXPECT_TRUE(send(VXUI_EventType::MouseWheel, 0, 1));
    // One step up divides the range by 1.1, one step down multiplies it again; the tolerance
    // allows for rounding.
    EXPECT_NEAR(chart()->viewport.world_max[0] - chart()->viewport.world_min[0], 1 / 1.1, 1e-12);
    EXPECT_TRUE(send(VXUI_EventType::MouseWheel, 0, -1));
    EXPECT_NEAR(chart()->viewport.world_min[0], 0, 1e-12);
    EXPECT_NEAR(chart()->viewport.world_max[1], 1, 1e-12);
}

TEST_F(Chart_Test, ListenersFindTheirChartAfterThePoolMoved) {
    const VXUI_Chart* before = chart();
    for (int i = 0; i < 40; ++i) add(VXUI_WidgetKind::Chart, "more");
    // The old pointer is only compared, never read. Without a move the rest of the test would
    // prove nothing.
    ASSERT_NE(chart(), before) << "the pool grew and moved its records";
    EXPECT_TRUE(send(VXUI_EventType::MouseDown, 50, 50, 1));
    EXPECT_EQ(chart()->interaction.mode, Chart_Interaction_Mode::Panning);
    // A listener handed a widget that is not this chart handles nothing.
    VXUI_MouseEvent e{};
    e.head.type = VXUI_EventType::MouseWheel;
    VXUI_WidgetBase other{};
    other.handle_id = h;
    EXPECT_FALSE(chart_on_mouse_wheel(&e.head, &other, state));
    EXPECT_FALSE(chart_on_mouse_wheel(&e.head, base(h), nullptr));
}

TEST_F(Chart_Test, Properties) {
    auto set_string = [&](const char* name, const char* value) {
        VXUI_PropertyValue v{};
        v.variant = VXUI_Property_Variant::String;
        v.string = value;
        return vxui_dispatch_set_property(pool(), VXUI_WidgetKind::Chart, pool_index(h), name, &v);
    };
    EXPECT_TRUE(set_string("chart_type", "scatter"));
    EXPECT_EQ(chart()->chart_type, Chart_Type::Scatter);
    // True means that the property and its value type were accepted, not that anything changed:
    // "pie" is no chart type, and the y axis does not take "time". A wrong value type or an
    // unknown name gives false.
    EXPECT_TRUE(set_string("chart_type", "pie"));
    EXPECT_EQ(chart()->chart_type, Chart_Type::Scatter);
    EXPECT_TRUE(set_string("x_axis", "time"));
    EXPECT_EQ(chart()->x_axis.kind, Axis_Kind::Time);
    EXPECT_TRUE(set_string("y_axis", "time"));
    EXPECT_EQ(chart()->y_axis.kind, Axis_Kind::Linear);
    EXPECT_FALSE(set_string("show_grid", "yes"));
    EXPECT_FALSE(set_string("colour", "red"));
    VXUI_PropertyValue b{};
    b.variant = VXUI_Property_Variant::Bool;
    b.boolean = true;
    EXPECT_TRUE(vxui_dispatch_set_property(pool(), VXUI_WidgetKind::Chart, pool_index(h), "show_grid", &b));
    EXPECT_TRUE(chart()->show_grid);
}

TEST_F(Chart_Test, DrawsBackgroundFrameAndTheRenderBufferInItsOwnCoordinates) {
    // With this theme colour fully transparent, the chart falls back to its own dark background.
    theme->palette.bg_subtle = {0, 0, 0, 0};
    draw(h, 200, 100);
    ASSERT_EQ(shapes().size(), 2u);
    EXPECT_EQ(vxui_color_pack(shapes()[0].color), vxui_color_pack({30, 35, 45, 255}));
    EXPECT_EQ(shapes()[1].kind, VXUI_Shape_Kind::Rect_Stroke);
    // The chart gets only a pointer to this local buffer, so the pointer is cleared before the
    // test ends.
    Chart_Render_Buffer rb{};
    rb.rects.push_back({30, 40, 5, 6, {1, 2, 3, 255}, 0});
    rb.points.push_back({60, 70, 3, {4, 5, 6, 255}});
    chart()->render_buffer = &rb;
    base(h)->box_model.computed_rect = {10, 20, 200, 100};
    // Drops the two shapes already recorded; the next pass then yields background, frame, one
    // rectangle and one circle.
    vxui_recording_emitter_clear(&rec);
    Geometry_Snapshot snap = widget_protocol_declare(pool(), VXUI_WidgetKind::Chart, pool_index(h), nullptr, nullptr,
                                                     {10, 20, 200, 100});
    widget_protocol_write(pool(), VXUI_WidgetKind::Chart, pool_index(h), &snap, &slot, nullptr);
    ASSERT_EQ(shapes().size(), 4u);
    // The buffer holds window coordinates and the shapes are relative to the chart: 30 - 10 = 20
    // and 40 - 20 = 20.
    EXPECT_EQ(shapes()[2].rect.x, 20);
    EXPECT_EQ(shapes()[2].rect.y, 20);
    EXPECT_EQ(shapes()[3].kind, VXUI_Shape_Kind::Circle);
    // The centre moves to 60 - 10 = 50, and the circle's rectangle starts one radius, 3, to the
    // left.
    EXPECT_EQ(shapes()[3].rect.x, 50 - 3);
    chart()->render_buffer = nullptr;
    widget_type_info(VXUI_WidgetKind::Chart)->destroy(pool(), pool_index(h));
    EXPECT_FALSE(chart()->arena.ready);
}

}  // namespace

// Bare-word values in a markup file reach the chart's own properties;
// quoted texts never do, nor does a quoted source on a kind other than
// Markdown. Words the kind does not know leave it unchanged.
TEST_F(Chart_Test, BareWordsReachTheKindsOwnPropertiesQuotedTextsDoNot) {
    struct Case {
        const char* what;
        const char* properties;
        Chart_Type type;
        Axis_Kind x, y;
    } cases[] = {
        {"quoted", "chart_type: \"bar\" x_axis: \"log\" y_axis: \"log\"", Chart_Type::Line, Axis_Kind::Linear,
         Axis_Kind::Linear},
        {"bare words", "chart_type: scatter x_axis: time", Chart_Type::Scatter, Axis_Kind::Time, Axis_Kind::Linear},
        {"unknown words", "chart_type: pie y_axis: weekly", Chart_Type::Line, Axis_Kind::Linear, Axis_Kind::Linear},
        {"quoted after a bare word", "chart_type: area chart_type: \"bar\"", Chart_Type::Area, Axis_Kind::Linear,
         Axis_Kind::Linear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(vxui_parse_markup(std::string("widget w: Window {\n  widget c: Chart { ") + c.properties +
                                          " }\n}",
                                      state));
        // Parsing replaces the widgets already there, both the fixture's chart and the previous
        // case's, so index 0 is the new chart and h is not used here.
        ASSERT_EQ(pool()->charts.size(), 1u);
        EXPECT_EQ(pool()->charts[0].chart_type, c.type);
        EXPECT_EQ(pool()->charts[0].x_axis.kind, c.x);
        EXPECT_EQ(pool()->charts[0].y_axis.kind, c.y);
    }
    ASSERT_TRUE(vxui_parse_markup("widget w: Window {\n"
                                  "  widget f: FlameGraph { source: \"profiles/run 1.folded\" row_height: 16 }\n"
                                  "  widget i: Image { scale_mode: \"tile\" }\n"
                                  "}",
                                  state));
    ASSERT_EQ(pool()->flamegraphs.size(), 1u);
    // The quoted source is held back while the bare number beside it arrives, so the widget's
    // properties were read.
    EXPECT_EQ(pool()->flamegraphs[0].model_source, "");
    EXPECT_EQ(pool()->flamegraphs[0].row_height, 16);
    // Only the bare word chooses a scale mode.
    ASSERT_EQ(pool()->images.size(), 1u);
    EXPECT_NE(pool()->images[0].scale_mode, ImageScaleMode::Tile);
}
