// The MapView kind: projection, the cached lines and squares, checked tile
// offsets, pan and zoom, and markup properties.
#include "../vxui_kinds/kinds_fixture.h"

#include "map_view.h"
#include "text_geometry.h"
#include "vxui_events.h"
#include "vxui_markup_load.h"

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;
using mapping::Geometry_Column;
using mapping::Geometry_Type;
using mapping::Layer;
using mapping::Map_Vertex_Run;

namespace {

// A tile with one layer of the given column.
mapping::Tile tile_of(Geometry_Column column, uint32_t tx = 0, uint32_t ty = 0) {
    // The column is moved in, so a caller's named column is copied at the call and can be used
    // again afterwards.
    mapping::Tile t;
    t.coord = {0, tx, ty};
    Layer layer;
    layer.geometry = std::move(column);
    t.layers.push_back(std::move(layer));
    return t;
}

// Takes x and y interleaved: {10, 20, -5, 7} becomes two Point features. The offset arrays stay
// empty, and feature i is then vertex i.
Geometry_Column points(std::vector<int32_t> xy) {
    Geometry_Column c;
    c.types.assign(xy.size() / 2, Geometry_Type::Point);
    c.vertices = std::move(xy);
    return c;
}

}  // namespace

// Gives every test a 200 x 100 MapView at zoom 1 looking at world (0, 0), so the world origin
// lands on pixel (100, 50) and expected positions can be worked out by hand.
class Map_View_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        text_set_linear_color_output(false);
        map_view_register_widget_kinds();
        h = add(K::MapView, "map");
        // Set by hand because no layout runs here; the pan and projection numbers below depend on
        // this size.
        base(h)->box_model.computed_rect = {0, 0, 200, 100};
        // fire() finds its handlers in the widget's listener list, which stays without them until
        // this call.
        widget_type_info(K::MapView)->register_handlers(state, h, state);
        // A newly pushed view starts at zoom 0.05; at 1, one world unit is one pixel.
        view()->zoom = 1;
    }
    VXUI_MapView* view() { return record<VXUI_MapView>(h); }
    // Draws both passes and requires the same shapes from each. A failed ASSERT leaves just this
    // helper, so the calling test still runs on.
    void show(const std::vector<const mapping::Tile*>& tiles) {
        ASSERT_TRUE(map_view_attach_tiles(state, h, tiles));
        draw(h, 200, 100);
        EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
    }
    // Runs each listener of the type without stopping at the first that handles the event, and
    // reports whether one did. For the wheel, x and y are notches, not a position.
    bool fire(ET type, float x, float y, uint8_t button = 1) {
        VXUI_MouseEvent e{};
        e.head.type = type;
        e.x = x;
        e.y = y;
        e.button = button;
        bool handled = false;
        // Walks a copy of the list, so a handler that adds or removes listeners cannot invalidate
        // the loop.
        for (const VXUI_EventListener& l : std::vector<VXUI_EventListener>(base(h)->event_listeners))
            if (l.event_type == type) handled |= l.handler(&e.head, base(h), l.userdata);
        return handled;
    }
    VXUI_HandleId h = -1;
};

TEST_F(Map_View_Test, WithoutTilesOnlyTheBackgroundIsDrawn) {
    show({});
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_EQ(shapes()[0].color, theme->palette.bg);
    EXPECT_FLOAT_EQ(shapes()[0].rect.w, 200);
}

TEST_F(Map_View_Test, PointsBecomeSquaresCentredOnTheirProjectedPosition) {
    // Tile (1, 0) with extent 0: world x = vx + 4096.
    mapping::Tile t = tile_of(points({10, 20, -5, 7}), 1, 0);
    view()->extent = 0;
    // Cancels the tile's own offset, so pixel x is (vx + 4096 - 4096) * 2 + 100.
    view()->center_x = 4096;
    view()->zoom = 2;
    show({&t});
    const auto fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
    // The background comes first, then one square per point.
    ASSERT_EQ(fills.size(), 3u);
    // The square is 4 pixels wide whatever the zoom, and its corner is half of that before the
    // point: 20 + 100 - 2 = 118.
    EXPECT_FLOAT_EQ(fills[1].rect.x, 10 * 2 + 100 - 2);
    EXPECT_FLOAT_EQ(fills[1].rect.y, 20 * 2 + 50 - 2);
    EXPECT_FLOAT_EQ(fills[1].rect.w, 4);
    EXPECT_FLOAT_EQ(fills[2].rect.x, -5 * 2 + 100 - 2);
    EXPECT_EQ(fills[1].color, theme->palette.accent);
}

TEST_F(Map_View_Test, ARingOfNVerticesGivesNSegmentsAnOpenLineNMinusOne) {
    Geometry_Column c;
    c.types = {Geometry_Type::Line_String, Geometry_Type::Polygon};
    c.vertices = {0, 0, 10, 0, 10, 10, 0, 10,  // the line
                  20, 20, 30, 20, 30, 30, 20, 30, 25, 35};  // the ring, 5 vertices
    // Feature 0 (line): vertices part_offsets[0..1] = [0, 4). Feature 1
    // (polygon): rings part_offsets[1..2] = [4, 5), and ring 4 is vertices
    // ring_offsets[4..5] = [4, 9).
    c.part_offsets = {0, 4, 5};
    // The polygon's ring range starts at 4 because it shares part_offsets with the line, whose
    // values count vertices. The leading zeros just fill the positions before ring 4.
    c.ring_offsets = {0, 0, 0, 0, 4, 9};
    mapping::Tile t = tile_of(c);
    show({&t});
    int strokes = 0, outlines = 0;
    // Each segment is recorded as its own polyline, and the colour tells lines from outlines. Four
    // line vertices give 3 segments; the five ring vertices give 5, the last one closing the ring.
    for (const auto& p : of_kind(VXUI_Shape_Kind::Polyline)) {
        strokes += p.color == theme->palette.fg_muted;
        outlines += p.color == theme->palette.border;
    }
    EXPECT_EQ(strokes, 3);
    EXPECT_EQ(outlines, 5);
}

TEST_F(Map_View_Test, InconsistentOffsetsSkipTheFeatureWithItsDiagnosticAndKeepTheRest) {
    struct Case {
        const char* name;
        Geometry_Column column;
        // Compared as text, so rewording a message in the map code means changing it here too.
        const char* diagnostic;
    };
    auto base_column = [](Geometry_Type type) {
        Geometry_Column c;
        c.types = {type};
        c.vertices = {0, 0, 1, 1, 2, 2, 3, 3};
        return c;
    };
    std::vector<Case> cases;
    {
        Geometry_Column c = base_column(Geometry_Type::Line_String);
        // Feature 0 needs entries 0 and 1, its start and its end.
        c.part_offsets = {0};
        cases.push_back({"part offsets too short", c, "feature index out of range for part_offsets"});
    }
    {
        Geometry_Column c = base_column(Geometry_Type::Line_String);
        // Both values lie within the four vertices, so the order alone is what gets refused.
        c.part_offsets = {3, 1};
        cases.push_back({"reversed", c, "topology: start > end in part_offsets"});
    }
    {
        Geometry_Column c = base_column(Geometry_Type::Line_String);
        // Read as a signed 32-bit number this would be negative and pass an upper bound check
        // against the four vertices.
        c.part_offsets = {0, 4000000000u};
        cases.push_back({"past the vertices", c, "topology: vertex range exceeds vertex buffer"});
    }
    {
        Geometry_Column c = base_column(Geometry_Type::Multi_Line_String);
        // The feature claims parts 0 to 8, while part_offsets describes a single part.
        c.geometry_offsets = {0, 9};
        c.part_offsets = {0, 1};
        cases.push_back({"parts past part offsets", c, "sub-geometry range exceeds part_offsets"});
    }
    {
        Geometry_Column c = base_column(Geometry_Type::Multi_Line_String);
        c.geometry_offsets = {0};
        c.part_offsets = {0, 1};
        cases.push_back({"geometry offsets too short", c, "feature index out of range for geometry_offsets"});
    }
    {
        Geometry_Column c = base_column(Geometry_Type::Polygon);
        // Three rings need four ring offsets, and there are two.
        c.part_offsets = {0, 3};
        c.ring_offsets = {0, 2};
        cases.push_back({"rings past ring offsets", c, "ring range exceeds ring_offsets"});
    }
    {
        Geometry_Column c = base_column(Geometry_Type::Multi_Polygon);
        c.geometry_offsets = {0, 1};
        c.part_offsets = {0, 1};
        // Feature 0 leads to part 0, that to ring 0, and the ring claims vertices [0, 9000) out of
        // four. The first two steps are valid, so the last one has to be checked as well.
        c.ring_offsets = {0, 9000};
        cases.push_back({"ring past the vertices", c, "topology: vertex range exceeds vertex buffer"});
    }
    {
        Geometry_Column c = base_column(Geometry_Type::Polygon);
        cases.push_back({"missing columns", c, "missing offsets"});
    }
    {
        // Points through part offsets, the last pointing past the vertices.
        Geometry_Column c;
        c.types = {Geometry_Type::Multi_Point};
        c.vertices = {0, 0, 1, 1};
        c.part_offsets = {0, 7, 8};
        cases.push_back({"points past the vertices", c, "topology: vertex range exceeds vertex buffer (point layer)"});
    }
    {
        Geometry_Column c;
        c.types = {Geometry_Type::Multi_Point};
        c.vertices = {0, 0, 1, 1};
        c.geometry_offsets = {0, 1, 2};
        // Part 0 covers rings [0, 5), but ring_offsets describes one ring.
        c.part_offsets = {0, 5};
        c.ring_offsets = {0, 1};
        cases.push_back({"point rings past ring offsets", c, "ring range exceeds ring_offsets"});
    }
    {
        Geometry_Column c;
        c.types = {Geometry_Type::Multi_Point};
        c.vertices = {0, 0, 1, 1};
        // The feature's part range runs from 2 to 1, and through part_offsets its vertex range is
        // reversed too.
        c.geometry_offsets = {2, 1, 2};
        c.part_offsets = {0, 1, 2};
        cases.push_back({"point parts reversed", c, "topology: start > end in geometry\u2192part\u2192vertex"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Map_Vertex_Run> runs;
        const char* diagnostic = nullptr;
        EXPECT_FALSE(map_feature_runs(c.column, 0, &runs, &diagnostic));
        EXPECT_TRUE(runs.empty());
        EXPECT_STREQ(diagnostic, c.diagnostic);
        // The view skips the feature and still draws the next tile's point.
        mapping::Tile bad = tile_of(c.column), good = tile_of(points({1, 1}));
        // Set directly, without attaching, so that the rebuild's count of skipped features can be
        // read.
        view()->tiles = {&bad, &good};
        EXPECT_EQ(map_view_rebuild_cache(view(), theme, 200, 100), 1);
        EXPECT_TRUE(view()->render_lines.empty());
        EXPECT_EQ(view()->render_rects.size(), 1u);
        // The view holds pointers to tiles that die with this iteration.
        view()->tiles.clear();
    }
}

TEST_F(Map_View_Test, WheelZoomStaysInRangeAndOnlyTheLeftButtonPans) {
    view()->zoom = 50;
    // A notch is reported as handled even when the zoom already stands at its limit of 100.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(fire(ET::MouseWheel, 0, 1));
    EXPECT_FLOAT_EQ(view()->zoom, 100);
    for (int i = 0; i < 200; ++i) fire(ET::MouseWheel, 0, -1);
    EXPECT_FLOAT_EQ(view()->zoom, 0.0001f);

    view()->zoom = 2;
    EXPECT_FALSE(fire(ET::MouseDown, 10, 10, 3));
    // The right button started no drag, so the move is not handled and the centre stays.
    EXPECT_FALSE(fire(ET::MouseMove, 30, 30));
    EXPECT_DOUBLE_EQ(view()->center_x, 0);
    EXPECT_TRUE(fire(ET::MouseDown, 10, 10));
    EXPECT_TRUE(fire(ET::MouseMove, 30, 0));
    // The pointer went from (10, 10) to (30, 0). At zoom 2 that is 10 world units right and 5 up,
    // and the centre moves the opposite way so the map follows the pointer.
    EXPECT_DOUBLE_EQ(view()->center_x, -10);
    EXPECT_DOUBLE_EQ(view()->center_y, 5);
    EXPECT_TRUE(view()->viewport_dirty);
    EXPECT_TRUE(fire(ET::MouseUp, 30, 0));
    // The first release ended the drag, so a second has nothing to end.
    EXPECT_FALSE(fire(ET::MouseUp, 30, 0));
}

TEST_F(Map_View_Test, TheCacheIsReusedUntilTheViewOrTheSizeChanges) {
    mapping::Tile t = tile_of(points({0, 0}));
    show({&t});
    EXPECT_FLOAT_EQ(view()->render_rects[0].x, 100 - 2);
    view()->render_rects[0].x = -50;  // a stale cache would keep this
    draw(h, 200, 100);
    EXPECT_FLOAT_EQ(view()->render_rects[0].x, -50);
    draw(h, 300, 100);  // resized: the projection's centre moved
    EXPECT_FLOAT_EQ(view()->render_rects[0].x, 150 - 2);
}

TEST_F(Map_View_Test, MarkupPropertiesOutliveTheEndOfTheDeclaration) {
    VXUI_State* s = vxui_init();
    ASSERT_TRUE(vxui_parse_markup("widget main: Window {\n  widget map: MapView {\n    zoom: 2.5\n    lineWidth: 3.0\n  }\n}\n", s));
    const VXUI_MapView& v = s->widgets.pool.map_views[0];
    EXPECT_FLOAT_EQ(v.zoom, 2.5f);
    EXPECT_FLOAT_EQ(v.line_width, 3.0f);
    // The markup does not name the extent, so it keeps its default.
    EXPECT_EQ(v.extent, 4096u);
    vxui_destroy(s);
    // A record pushed straight into an empty pool shows the defaults without markup or fixture
    // changing them.
    VXUI_WidgetPool pushed{};
    const VXUI_Push_Result r = vxui_pool_push_map_view(&pushed, "m");
    EXPECT_EQ(pushed.map_views[r.index].parent.bg_color, (VXUI_Color{30, 36, 46, 255}));
    EXPECT_FLOAT_EQ(pushed.map_views[r.index].zoom, 0.05f);
    EXPECT_TRUE(pushed.map_views[r.index].data_dirty);
}
