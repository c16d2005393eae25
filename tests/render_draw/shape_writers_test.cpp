// The shape writers against an application record without a device: what
// they declare is what they write, indices are rebased, texels land in the
// slot's atlas regions, skipped shapes leave the cursor alone.
#include "shape_writers.h"

#include "atlas.h"
#include "debug_draw.h"
#include "draw_emitter.h"
#include "../ovk/log_capture.h"
#include "geometry_trace.h"
#include "shared_atlases.h"
#include "font_registry.h"
#include "text_slot.h"
#include "vx_app.h"
#include "vxui_state.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A record with the shared atlases' CPU side and the fill workspace.
struct Shape_Fixture : ::testing::Test {
    // The tests hand writers `app.get()` through `ctx.state`, so the record must outlive each use
    // of `ctx`. Being a fixture member, it is rebuilt for every test.
    std::unique_ptr<VX_App> app = std::make_unique<VX_App>();
    Widget_Geometry_Context ctx;
    // Backing storage for the slot that `slot_for` builds. The slot refers to these arrays and
    // holds no copy, which is why tests can write through the slot and then read the results here.
    std::vector<Slug_Vertex4U> fill_v, stroke_v, text_v;
    std::vector<uint16_t> fill_i, stroke_i, text_i;
    std::vector<Simple_Rect_Instance> rects;
    // Regions handed out by the last `slot_for` call that asked for them. They belong to the
    // atlases and must not be used after TearDown destroys those.
    Atlas_Item* curve = nullptr;
    Atlas_Item* band = nullptr;
    Atlas_Item* stroke = nullptr;

    // The CPU arrays and the atlases must agree on 512x512, because a texel at (x, y) lives at `y
    // * 512 + x` in the array. Colour output is process-wide state, so it is set here and not left
    // to whichever test ran before.
    void SetUp() override {
        app->fill_atlas_width = app->fill_atlas_height = 512;
        app->stroke_atlas_width = app->stroke_atlas_height = 512;
        app->fill_curve_cpu.assign(512 * 512, Slug_Texel16{});
        app->fill_band_cpu.assign(512 * 512, Slug_Band_Texel{});
        app->stroke_curve_cpu.assign(512 * 512, Slug_Texel32{});
        app->fill_curve_atlas = atlas_create(512, 512);
        app->fill_band_atlas = atlas_create(512, 512);
        app->stroke_curve_atlas = atlas_create(512, 512);
        app->fill_workspace = new Slug_FillWorkspace;
        ctx.state = app.get();
        ctx.trace_widget_index = 7;
        set_linear_color_output(false);
    }
    // Runs before the fixture's members are destroyed, so `app` is still alive here. The workspace
    // came from a plain `new` and is deleted by hand; the pointer is then cleared so that the
    // record does not keep a dangling one.
    void TearDown() override {
        atlas_destroy(app->fill_curve_atlas);
        atlas_destroy(app->fill_band_atlas);
        atlas_destroy(app->stroke_curve_atlas);
        delete app->fill_workspace;
        app->fill_workspace = nullptr;
    }

    // A slot sized for `d`, with regions for its texels (when asked).
    Geometry_Slot slot_for(const Geometry_Decl& d, bool regions = true) {
        // Every array gets exactly the declared size, so a writer that needs more than it declared
        // finds no room. The zero fill also lets tests recognise vertices that were never written
        // by their position of 0. A second call resizes the arrays, so a slot from an earlier call
        // must no longer be used.
        fill_v.assign(d.fill_verts, {});
        fill_i.assign(d.fill_indices, 0);
        stroke_v.assign(d.stroke_verts, {});
        stroke_i.assign(d.stroke_indices, 0);
        rects.assign(d.simple_rect_count, {});
        Geometry_Slot s;
        s.valid = true;
        s.fill_verts = fill_v;
        s.fill_indices = fill_i;
        s.stroke_verts = stroke_v;
        s.stroke_indices = stroke_i;
        s.simple_rect_instances = rects;
        s.simple_rect_count = d.simple_rect_count;
        // A declaration without fill texels gets no regions, and the slot's region pointers keep
        // their defaults. Curves and bands live in separate atlases, each region sized by its own
        // declared count.
        if (regions && d.fill_curve_texels) {
            curve = atlas_add(nullptr, app->fill_curve_atlas, int32_t(d.fill_curve_texels), 512, 7).item;
            band = atlas_add(nullptr, app->fill_band_atlas, int32_t(d.fill_band_texels), 512, 7).item;
            s.curve_region = curve;
            s.band_region = band;
        }
        // Strokes have one region and no band region, so a slot for both fills and strokes holds
        // up to three.
        if (regions && d.stroke_texels) {
            stroke = atlas_add(nullptr, app->stroke_curve_atlas, int32_t(d.stroke_texels), 512, 7).item;
            s.stroke_region = stroke;
        }
        // Returning by value is fine because the views inside point at the fixture's vectors, not
        // at the local slot.
        return s;
    }
};

// Packed with alpha in the top byte, then blue, green and red: 0xFF0000FF is a 255, b 0, g 0, r
// 255.
constexpr uint32_t OPAQUE_RED = 0xFF0000FFu;

// In a traced write pass every shape records itself once, with the scope
// of its context; outlines follow with the statistics of the texels they
// wrote. The declare pass records nothing.
TEST_F(Shape_Fixture, TracedWritePassRecordsEachShapeOnce) {
    // The process id keeps test processes that run side by side from writing to the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vx_trace_shapes_" + std::to_string(::getpid()) + ".jsonl")).string();
    ASSERT_TRUE(trace_geometry_open(path));
    trace_geometry_frame_begin(1);
    ctx.trace_scope_name = "shapes";
    const VXUI_Point points[3] = {{2, 4}, {20, 30}, {40, -6}};
    // One lambda serves both passes, so the two cannot drift apart in shapes, order or sizes.
    // Fills and strokes need a cursor each, since both kinds count in the same fields (`v_offset`,
    // `i_offset`, `texel_offset`) but fill different arrays.
    auto shapes = [&](Geometry_Decl* d, Geometry_Slot* s, Geometry_Write_Cursor* fc, Geometry_Write_Cursor* sc,
                      uint32_t mode) {
        geometry_emit_gradient_rect(d, s, &ctx, fc, OPAQUE_RED, 0x80FF0000u, false, mode, 0, 0, 40, 20, 4);
        slot_write_circle(d, s, &ctx, fc, OPAQUE_RED, mode, 30, 30, 12);
        slot_write_circle_stroke(d, s, &ctx, sc, OPAQUE_RED, mode, 30, 30, 12, 2);
        geometry_emit_rect_stroke(d, s, &ctx, sc, OPAQUE_RED, mode, 0, 0, 50, 30, 2, 4);
        grid_write_line_stroke(d, s, &ctx, sc, OPAQUE_RED, mode, 0, 0, 10, 10, 1);
        draw_polyline(d, s, &ctx, sc, mode, OPAQUE_RED, points, 3, 1.5f);
    };
    Geometry_Decl d;
    // Mode 1 declares: only `d` is given. Mode 2 writes: only the slot and the cursors are. The
    // trace is already open here, so any event from this pass would break the count checked below.
    shapes(&d, nullptr, nullptr, nullptr, 1);
    Geometry_Slot s = slot_for(d);
    Geometry_Write_Cursor fc, sc;
    shapes(nullptr, &s, &fc, &sc, 2);
    // The frame is ended and the trace closed before the file is read back, so that no event is
    // still waiting to be written.
    trace_geometry_frame_end();
    trace_geometry_close();

    std::vector<nlohmann::json> ev;
    std::ifstream in(path);
    // The trace holds one JSON object per line.
    for (std::string line; std::getline(in, line);) ev.push_back(nlohmann::json::parse(line));
    std::filesystem::remove(path);
    // Six shapes give eight events: the circle outline and the rectangle outline are each followed
    // by a statistics event, while the line and the polyline are not.
    const char* types[] = {"rect_gradient", "circle_fill",        "circle_stroke", "stroke_texel_stats",
                           "rect_stroke",   "stroke_texel_stats", "line",          "polyline_stroke"};
    // An assertion rather than an expectation, since the fixed indices up to `ev[7]` below would
    // otherwise read past the end.
    ASSERT_EQ(ev.size(), std::size(types));
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i]["type"], types[i]);
        EXPECT_EQ(ev[i]["widget_name"], "shapes");
        EXPECT_EQ(ev[i]["widget_kind"], "Overlay");
    }
    EXPECT_EQ(ev[0]["orientation"], "horizontal");
    // 0x80FF0000 unpacks to a 0x80 = 128, b 0xFF = 255, g 0, r 0. The string comparison is stable
    // because nlohmann's default object keeps its keys sorted.
    EXPECT_EQ(ev[0]["color_b"].dump(), R"({"a":128,"b":255,"g":0,"r":0})");
    EXPECT_EQ(ev[2]["width"], 2);
    // The outlines' texels follow one another from the region's corner.
    EXPECT_EQ(ev[3]["start_x"], stroke->x);
    EXPECT_EQ(ev[3]["start_y"], stroke->y);
    EXPECT_GT(ev[3]["nonzero_texels"].get<int>(), 0);
    EXPECT_LE(ev[3]["nonzero_texels"].get<int>(), ev[3]["texel_count"].get<int>());
    // Both positions are flattened to `x + 512 * y` before comparing, because the second outline
    // may start on a later row. From a corner at (0, 0), a first outline of 600 texels would put
    // the next one at (88, 1), and 88 + 512 = 600.
    EXPECT_EQ(ev[5]["start_x"].get<int>() + 512 * ev[5]["start_y"].get<int>(),
              stroke->x + 512 * stroke->y + ev[3]["texel_count"].get<int>());
    EXPECT_GT(ev[5]["nonzero_texels"].get<int>(), 0);
    EXPECT_EQ(ev[6]["x2"], 10);
    // Three points make two segments, with one curve for each.
    EXPECT_EQ(ev[7]["curve_count"], 2);
    EXPECT_EQ(ev[7]["join"], "Round");
    // The box spans the points alone: x from 2 to 40 and y from -6 to 30. The line width of 1.5
    // does not widen it.
    const nlohmann::json& box = ev[7]["bbox"];
    EXPECT_EQ(box["min_x"], 2);
    EXPECT_EQ(box["min_y"], -6);
    EXPECT_EQ(box["max_x"], 40);
    EXPECT_EQ(box["max_y"], 30);
}

TEST_F(Shape_Fixture, FilledRectangleTakesTheSimplePathWhenItsPipelineIsReady) {
    // The simple path is chosen from the record, so a batch pointer and the ready flag are enough
    // to select it here without a device.
    ovk::Simple_Rect_Batch batch;
    app->simple.simple_rect_batch = &batch;
    app->simple.simple_rect_ready = true;
    Geometry_Decl d;
    // After the colour come the mode (1), x 2, y 3, width 40, height 20 and radius 4. The write
    // below repeats the call with mode 2.
    geometry_emit_filled_rect(&d, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 2, 3, 40, 20, 4);
    EXPECT_EQ(d.simple_rect_count, 1u);
    EXPECT_TRUE(d.has_simple_rect);
    // The two paths exclude each other: an instance is counted instead of kit vertices, never in
    // addition to them.
    EXPECT_EQ(d.fill_verts, 0u);
    Geometry_Slot s = slot_for(d);
    Geometry_Write_Cursor cursor;
    geometry_emit_filled_rect(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 2, 3, 40, 20, 4);
    EXPECT_EQ(cursor.simple_rect_offset, 1u);
    EXPECT_EQ(rects[0].x, 2);
    EXPECT_EQ(rects[0].w, 40);
    EXPECT_EQ(rects[0].radius, 4);
    EXPECT_EQ(rects[0].z_depth, 0);
    EXPECT_EQ(rects[0].flags, 0u);
    EXPECT_FLOAT_EQ(rects[0].color[0], 1.0f);
    // A full instance array drops the rectangle.
    geometry_emit_filled_rect(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 2, 3, 40, 20, 4);
    EXPECT_EQ(cursor.simple_rect_offset, 1u);
    // The batch is a local of this test, while the record lives on into TearDown, so the pointer
    // has to go before the batch does.
    app->simple.simple_rect_batch = nullptr;
}

// Two kit fills into one slot: the written amounts are the declared ones,
// the second shape's indices start at the first shape's vertex count, and
// the texels land inside the regions.
TEST_F(Shape_Fixture, KitFillsWriteWhatTheyDeclaredWithRebasedIndices) {
    Geometry_Decl d;
    geometry_emit_filled_rect(&d, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 0, 0, 40, 20, 6);
    // `d` accumulates over calls, so the first shape's share has to be read before the circle is
    // declared.
    const uint32_t first_verts = d.fill_verts;
    slot_write_circle(&d, nullptr, &ctx, nullptr, 0xFF00FF00u, 1, 30, 30, 12);
    ASSERT_TRUE(d.has_fill);
    ASSERT_GT(first_verts, 0u);
    Geometry_Slot s = slot_for(d);
    Geometry_Write_Cursor cursor;
    geometry_emit_filled_rect(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 0, 0, 40, 20, 6);
    EXPECT_EQ(cursor.v_offset, first_verts);
    // Marks where the circle's indices begin, so that the loop below looks at the second shape
    // only.
    const uint32_t first_indices = cursor.i_offset;
    slot_write_circle(nullptr, &s, &ctx, &cursor, 0xFF00FF00u, 2, 30, 30, 12);
    EXPECT_EQ(cursor.v_offset, d.fill_verts);
    EXPECT_EQ(cursor.i_offset, d.fill_indices);
    // Curve texels and band texels advance separately, because they go to regions in different
    // atlases.
    EXPECT_EQ(cursor.texel_offset, d.fill_curve_texels);
    EXPECT_EQ(cursor.band_texel_offset, d.fill_band_texels);
    // Starting from the opposite extremes lets the first index replace both values.
    uint16_t lowest = 0xFFFF, highest = 0;
    for (uint32_t i = first_indices; i < d.fill_indices; ++i) {
        lowest = std::min(lowest, fill_i[i]);
        highest = std::max(highest, fill_i[i]);
    }
    // The circle's own index 0 must come out as the first shape's vertex count. With 4 vertices
    // before it, its 0 becomes 4; without rebasing, the lowest would be 0 and the circle would
    // draw with the rectangle's vertices.
    EXPECT_EQ(lowest, first_verts);
    EXPECT_LT(highest, d.fill_verts);
    // The circle was built at the origin and moved to its centre.
    float min_x = 1e9f;
    for (uint32_t i = first_verts; i < d.fill_verts; ++i) min_x = std::min(min_x, fill_v[i].position.x);
    // The left edge belongs at 30 - 12 = 18, and the tolerance leaves room for a small margin
    // around the shape. A circle left at the origin would start near -12 and fail clearly.
    EXPECT_NEAR(min_x, 30 - 12, 1.5f);
    // Texels written at the regions' corners.
    const Slug_Texel16& t = app->fill_curve_cpu[size_t(curve->y) * 512 + curve->x];
    EXPECT_TRUE(t.data[0] != 0 || t.data[1] != 0 || t.data[2] != 0 || t.data[3] != 0);
}

// Boxes with circular corners tell the shaders their size and radius, so
// that coverage comes from the distance to the box; everything else (corners
// squeezed into ellipses, gradients, open lines) keeps the curves, and the
// outline quads keep the run of curves near them.
TEST_F(Shape_Fixture, BoxesWithCircularCornersNameThemselvesToTheShaders) {
    // Selects the writer in `emit` below; the last three kinds write to the stroke arrays, the
    // others to the fill arrays.
    enum Kind { Fill, Gradient, Circle, Outline, Ring, Polyline };
    struct Case {
        const char* what;
        Kind kind;
        float w, h, radius;
        float box_radius;  // -1: no box
    };
    // A radius is limited by half of each side. With 40x20 and radius 15 the height allows only
    // 10, so the corner is no longer circular and no box is expected. With 30x30 and radius 40
    // both sides allow 15, so the corners stay circular and the box radius is 15. The 50x30
    // outline with radius 20 fails like the first, since half its height is 15.
    const Case cases[] = {
        {"rounded fill", Fill, 40, 20, 6, 6},
        {"square fill", Fill, 40, 20, 0, 0},
        {"fill whose corners are squeezed", Fill, 40, 20, 15, -1},
        {"square fill rounded to a circle", Fill, 30, 30, 40, 15},
        {"gradient fill", Gradient, 40, 20, 6, -1},
        {"disc", Circle, 24, 24, 12, 12},
        {"rounded outline", Outline, 50, 30, 4, 4},
        {"outline whose corners are squeezed", Outline, 50, 30, 20, -1},
        {"ring", Ring, 20, 20, 10, 10},
        {"open polyline", Polyline, 0, 0, 0, -1},
    };
    // The middle control point is the midpoint of the two ends, so this curve is a straight
    // segment.
    const Slug_QuadraticBezier2D line[1] = {{{{0, 0}, {10, 5}, {20, 10}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slug_Stroke_Data polyline = shape_stroke_data(OPAQUE_RED, 2);
        auto emit = [&](Geometry_Decl* d, Geometry_Slot* s, Geometry_Write_Cursor* cur, uint32_t mode) {
            switch (c.kind) {
            case Fill: geometry_emit_filled_rect(d, s, &ctx, cur, OPAQUE_RED, mode, 3, 4, c.w, c.h, c.radius); break;
            case Gradient:
                geometry_emit_gradient_rect(d, s, &ctx, cur, OPAQUE_RED, 0xFF00FF00u, true, mode, 3, 4, c.w, c.h,
                                            c.radius);
                break;
            case Circle: slot_write_circle(d, s, &ctx, cur, OPAQUE_RED, mode, 30, 30, c.radius); break;
            case Outline: geometry_emit_rect_stroke(d, s, &ctx, cur, OPAQUE_RED, mode, 3, 4, c.w, c.h, 2, c.radius); break;
            case Ring: slot_write_circle_stroke(d, s, &ctx, cur, OPAQUE_RED, mode, 30, 30, c.radius, 2); break;
            case Polyline: grid_write_polyline_stroke(d, s, &ctx, cur, &polyline, 0, line, mode); break;
            }
        };
        Geometry_Decl d;
        emit(&d, nullptr, nullptr, 1);
        // Sizes the shared arrays anew for this case, leaving the slots of earlier cases stale.
        // Their atlas regions stay taken until TearDown, so all cases together have to fit into
        // 512x512.
        Geometry_Slot s = slot_for(d);
        Geometry_Write_Cursor cursor;
        emit(nullptr, &s, &cursor, 2);
        // Picks the vertex array to inspect; the other one is empty, as each case emits a single
        // shape.
        const bool stroke = c.kind == Outline || c.kind == Ring || c.kind == Polyline;
        const std::vector<Slug_Vertex4U>& verts = stroke ? stroke_v : fill_v;
        ASSERT_FALSE(verts.empty());
        for (const Slug_Vertex4U& v : verts) {
            if (!stroke) {
                // Fill vertices mark a box with the value 2 in `jacobian.w` and carry the radius
                // in `jacobian.z`. Outline vertices use other fields, checked further down.
                const bool box = v.jacobian.w == 2;
                EXPECT_EQ(box, c.box_radius >= 0);
                if (box) {
                    EXPECT_FLOAT_EQ(v.jacobian.z, c.box_radius);
                }
                continue;
            }
            // Outline vertices have no separate mark: a height above zero in `banding.w` is what
            // says "box". The width is then in `jacobian.x` and the radius in `jacobian.w`. For
            // the ring, width and height are its diameter, 20.
            EXPECT_EQ(v.banding.w > 0, c.box_radius >= 0);
            if (c.box_radius >= 0) {
                EXPECT_NEAR(v.jacobian.x, c.w, 1e-4f);
                EXPECT_NEAR(v.banding.w, c.h, 1e-4f);
                EXPECT_FLOAT_EQ(v.jacobian.w, c.box_radius);
            }
        }
    }
}

// Shapes that draw nothing neither declare nor write.
TEST_F(Shape_Fixture, EmptyOrTransparentShapesAddNothing) {
    struct Case {
        const char* what;
        uint32_t color;
        float w, h, width;
    };
    // Each row spoils one property and leaves the others drawable, so a failure points at a single
    // check. 0x00FFFFFF is white with alpha 0.
    const Case cases[] = {
        {"zero width", OPAQUE_RED, 0, 10, 1}, {"zero height", OPAQUE_RED, 10, 0, 1},
        {"transparent", 0x00FFFFFFu, 10, 10, 1}, {"no line width", OPAQUE_RED, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry_Decl d;
        // A filled rectangle has no line width, so in the last case it would rightly be declared
        // and the result would not be empty. Only the outline is tried there.
        if (c.width > 0) geometry_emit_filled_rect(&d, nullptr, &ctx, nullptr, c.color, 1, 0, 0, c.w, c.h, 0);
        geometry_emit_rect_stroke(&d, nullptr, &ctx, nullptr, c.color, 1, 0, 0, c.w, c.h, c.width, 0);
        EXPECT_TRUE(geometry_decl_is_empty(d));
    }
}

TEST_F(Shape_Fixture, OutlineWithoutRegionReservesItsSpaceAndOneThatDoesNotFitIsSkipped) {
    Geometry_Decl d;
    geometry_emit_rect_stroke(&d, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 0, 0, 50, 30, 2, 4);
    ASSERT_TRUE(d.has_stroke);
    // Passing false leaves the slot without a stroke region, although the declaration asked for
    // texels.
    Geometry_Slot s = slot_for(d, false);
    Geometry_Write_Cursor cursor;
    geometry_emit_rect_stroke(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 0, 0, 50, 30, 2, 4);
    // The cursor advances by the full declared amounts even though nothing is written. Shapes that
    // follow therefore land where the declaration counted them.
    EXPECT_EQ(cursor.v_offset, d.stroke_verts);
    EXPECT_EQ(cursor.i_offset, d.stroke_indices);
    EXPECT_EQ(cursor.texel_offset, d.stroke_texels);
    for (const Slug_Vertex4U& v : stroke_v) EXPECT_EQ(v.position.x, 0);  // nothing written
    // No room left: the next outline is dropped and the cursor stays.
    geometry_emit_rect_stroke(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 0, 0, 50, 30, 2, 4);
    EXPECT_EQ(cursor.v_offset, d.stroke_verts);
}

// A shape whose range would pass 65,536 vertices is skipped, never split
// and never fatal; the frame goes on.
TEST_F(Shape_Fixture, ShapesPastSixteenBitIndicesAreSkipped) {
    // Declared only to learn how many vertices and indices one outline takes.
    Geometry_Decl one;
    geometry_emit_rect_stroke(&one, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 0, 0, 50, 30, 2, 4);
    // The array reaches beyond 65,536 entries on purpose: the shape would fit into the storage, so
    // only the index limit can refuse it.
    std::vector<Slug_Vertex4U> verts(65536 + 64);
    std::vector<uint16_t> indices(one.stroke_indices * 2);
    Geometry_Slot s;
    s.valid = true;
    s.stroke_verts = verts;
    s.stroke_indices = indices;
    Geometry_Write_Cursor cursor;
    // One vertex too far. For a shape of 4 vertices this gives 65533, so its last vertex would be
    // number 65536, which a uint16_t cannot hold.
    cursor.v_offset = 65536 - one.stroke_verts + 1;
    // The record of warnings already given outlives a test, so it is cleared to make the result
    // independent of test order.
    geometry_u16_warnings_reset();
    geometry_emit_rect_stroke(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 0, 0, 50, 30, 2, 4);
    // The slot has no stroke region, but that alone would still move the cursor, so an unmoved
    // cursor does show the skip.
    EXPECT_EQ(cursor.v_offset, 65536 - one.stroke_verts + 1);
    EXPECT_EQ(cursor.i_offset, 0u);
    EXPECT_FALSE(geometry_u16_range_ok(&ctx, 65535, 2, "again"));  // warned once, still refused
    // The limit is on the end of the range: 65534 + 2 = 65536 passes, with 65535 as the highest
    // index, while 65535 + 2 = 65537 does not.
    EXPECT_TRUE(geometry_u16_range_ok(&ctx, 65534, 2, "fits"));
}

// Each of the grid's writers names itself when its shape is skipped.
TEST_F(Shape_Fixture, GridWritersPastSixteenBitIndicesSayWhichWriterSkipped) {
    const Slug_QuadraticBezier2D line[1] = {{{{0, 0}, {10, 5}, {20, 10}}}};
    const Slug_Stroke_Data polyline = shape_stroke_data(OPAQUE_RED, 2);
    enum Writer { Line, Fill, Polyline };
    // The messages are compared word for word, so changing a writer's warning text means changing
    // it here too.
    const struct {
        Writer writer;
        const char* message;
    } cases[] = {
        {Line, "u16 overflow: grid line stroke vertex offset exceeds 65535"},
        {Fill, "u16 overflow: grid fill vertex offset exceeds 65535"},
        {Polyline, "u16 overflow: grid polyline stroke vertex offset exceeds 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto emit = [&](Geometry_Decl* d, Geometry_Slot* sl, Geometry_Write_Cursor* cur, uint32_t mode) {
            switch (c.writer) {
            case Line: grid_write_line_stroke(d, sl, &ctx, cur, OPAQUE_RED, mode, 0, 0, 10, 10, 1); break;
            // The fixture sets no simple rectangle batch, so this call takes the kit path, where
            // the index limit applies.
            case Fill: geometry_emit_filled_rect(d, sl, &ctx, cur, OPAQUE_RED, mode, 3, 4, 40, 20, 0); break;
            case Polyline: grid_write_polyline_stroke(d, sl, &ctx, cur, &polyline, 0, line, mode); break;
            }
        };
        Geometry_Decl one;
        emit(&one, nullptr, nullptr, 1);
        const uint32_t nv = c.writer == Fill ? one.fill_verts : one.stroke_verts;
        ASSERT_GT(nv, 0u);
        std::vector<Slug_Vertex4U> verts(65536 + 64);
        // A writer declares either fill or stroke indices, so the larger count is the one in use.
        std::vector<uint16_t> indices(std::max(one.fill_indices, one.stroke_indices) * 2);
        Geometry_Slot sl;
        sl.valid = true;
        // Fill and stroke views can share one storage because each case writes only one of the two
        // kinds.
        sl.fill_verts = sl.stroke_verts = verts;
        sl.fill_indices = sl.stroke_indices = indices;
        Geometry_Write_Cursor cursor;
        cursor.v_offset = 65536 - nv + 1;
        // Must come before the skipped write: a warning is given once, and one left over from an
        // earlier test would keep the expected message from appearing.
        geometry_u16_warnings_reset();
        Log_Capture log;
        emit(nullptr, &sl, &cursor, 2);
        EXPECT_EQ(cursor.v_offset, 65536 - nv + 1) << "skipped";
        // Comparing the whole list also rules out a second warning for the same shape.
        EXPECT_EQ(log.messages(Log_Level::Warning), std::vector<std::string>{c.message});
        // The next shape of the same producer still fits and is written.
        cursor.v_offset = 65536 - nv;
        emit(nullptr, &sl, &cursor, 2);
        // The offset itself may reach 65536, since it is one past the last vertex; the highest
        // index in use is 65535.
        EXPECT_EQ(cursor.v_offset, 65536u);
    }
}

// Switches process-wide state, so the second half also puts the setting back to what the other
// tests expect.
TEST(Colors, ConversionDecodesSrgbOnlyWhenLinearOutputIsOn) {
    float c[4];
    set_linear_color_output(true);
    color_u32_to_linear_rgba(0x80FF8000u, c);  // r 0, g 128, b 255, a 128
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    // 128 / 255 is 0.502, and the sRGB curve maps it to ((0.502 + 0.055) / 1.055)^2.4, about
    // 0.2159. The ends of the range, 0 and 1, map to themselves.
    EXPECT_NEAR(c[1], 0.2159f, 1e-4);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);  // alpha is never decoded
    set_linear_color_output(false);
    color_u32_to_linear_rgba(0x80FF8000u, c);
    EXPECT_FLOAT_EQ(c[1], 128.0f / 255.0f);
}

TEST(Atlas_Addressing, TexelsRunOnFromTheRegionCornerInRowsOfTheAtlasWidth) {
    EXPECT_EQ(atlas_texel_position(10, 4, 0, 512).x, 10);
    // 1300 texels are two full rows of 512 (1024) and 276 more, so the position is x 276 on row 4
    // + 2 = 6.
    const Slug_Integer2D p = atlas_texel_position(0, 4, 1300, 512);
    EXPECT_EQ(p.x, 1300 - 1024);
    EXPECT_EQ(p.y, 6);
    // The reverse direction: two full rows and 5 texels are 2 * 512 + 5 = 1029.
    EXPECT_EQ(atlas_extent_texels({5, 2}, 512), 1029u);
}

TEST(Shared_Atlases, SizesAreClampedAndGrowByDoubling) {
    struct Case {
        uint32_t w, h, want_w, want_h;
    };
    // Sizes are held between 128 and 4096, and a height of 0 takes over the resulting width:
    // 1024x0 becomes 1024x1024 and 100x0 becomes 128x128. Values inside the range are kept as they
    // are, without rounding: 300 and 600 stay.
    const Case cases[] = {{0, 0, 128, 128},      {100, 0, 128, 128},      {8000, 300, 4096, 300},
                          {8000, 60, 4096, 128}, {1024, 0, 1024, 1024}, {600, 5000, 600, 4096}};
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        shared_atlas_size(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    // A size below the minimum goes to 128 first, not to twice its value, which would be 200.
    EXPECT_EQ(shared_atlas_grown_size(100), 128u);
    EXPECT_EQ(shared_atlas_grown_size(128), 256u);
    EXPECT_EQ(shared_atlas_grown_size(256), 512u);
    EXPECT_EQ(shared_atlas_grown_size(512), 1024u);
    EXPECT_EQ(shared_atlas_grown_size(1024), 2048u);
    EXPECT_EQ(shared_atlas_grown_size(2048), 4096u);
    EXPECT_EQ(shared_atlas_grown_size(4096), 4096u);  // no change at the top
}

// Text runs: the declaration counts per font, the write lands behind the
// producer's earlier runs, a declare-only call returns the measured width.
TEST_F(Shape_Fixture, TextRunsDeclareAndWriteBehindEachOther) {
    // The fonts are found relative to the program's path, so the test needs `VX_BUILD_DIR` to be
    // set in the environment.
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    Geometry_Decl d;
    const Geometry_Text_Clip no_clip;
    const float width = geometry_emit_text(&d, nullptr, &ctx, "Hello", Font_Asset::Inter_Regular, 14, 0, 14, 0,
                                           0xFF000000u, 1, nullptr, no_clip);
    EXPECT_GT(width, 20.0f);
    geometry_emit_text(&d, nullptr, &ctx, "World", Font_Asset::Inter_Regular, 14, 0, 30, 0, 0xFF000000u, 1, nullptr,
                       no_clip);
    // Both runs use the same font, so they share one entry and their counts add up in it.
    ASSERT_EQ(d.text_font_count, 1);
    EXPECT_EQ(d.text_verts[0], 2u * 5 * 4);  // two runs of five glyphs, four vertices each
    EXPECT_TRUE(d.has_text);
    text_v.assign(d.text_verts[0], {});
    text_i.assign(d.text_indices[0], 0);
    Geometry_Slot s;
    s.valid = true;
    s.text_verts[0] = text_v;
    s.text_indices[0] = text_i;
    s.text_font_count = 1;
    // Array 0 of the slot must stand for the same font as entry 0 of the declaration, hence the
    // copy.
    s.text_fonts[0] = d.text_fonts[0];
    // Plays the part of the cursor for text: it must start at zero and be passed on unchanged from
    // run to run, because the next run starts at the count it holds.
    Text_Slot_Usage usage{};
    geometry_emit_text(nullptr, &s, &ctx, "Hello", Font_Asset::Inter_Regular, 14, 0, 14, 0, 0xFF000000u, 2, &usage,
                       no_clip);
    EXPECT_EQ(usage.verts[0], 20u);
    geometry_emit_text(nullptr, &s, &ctx, "World", Font_Asset::Inter_Regular, 14, 0, 30, 0, 0xFF000000u, 2, &usage,
                       no_clip);
    EXPECT_EQ(usage.verts[0], 40u);
    // Two runs of 20 vertices use the indices 0 to 39. Without rebasing, the second run would stop
    // at 19 and draw the first run's glyphs again.
    EXPECT_EQ(*std::max_element(text_i.begin(), text_i.end()), 39);  // the second run's indices are rebased
    EXPECT_GT(text_v[39].position.y, text_v[0].position.y);            // and it lies on its own baseline
    // The font system is not part of the record, so TearDown does not release it.
    font_system_destroy(nullptr);
}

// While the UI state's debug draw list is on, every text run is recorded
// under the context its producer set, up to the list's capacity.
TEST_F(Shape_Fixture, TextRunsAreRecordedInTheDebugDrawListUpToItsCapacity) {
    font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
    VXUI_State* ui = vxui_init();
    app->vxui_state = ui;
    // Refers into `ui`, so it must not be used once `ui` is destroyed at the end of the test.
    Debug_Draw_List& list = ui->geometry_store.debug_draws;
    Geometry_Decl d;
    Geometry_Text_Clip clip;
    // Left equals right and top equals bottom, so the clip is switched on but encloses nothing.
    clip.left = clip.right = 5;
    clip.top = clip.bottom = 8;
    clip.enabled = true;
    // Longer than the 32 characters an entry keeps, to show that the text is cut and not refused.
    const std::string long_text(40, 'x');

    geometry_emit_text(&d, nullptr, &ctx, "off", Font_Asset::Inter_Regular, 14, 3, 20, 0, 0xFF0000FFu, 1, nullptr, clip);
    EXPECT_EQ(list.count, 0) << "nothing is recorded while the list is off";

    list.enabled = true;
    // Set after the first emit; the entry below takes its group, row 4 and column -1 from here.
    debug_draw_set_context(&ctx, "Grid", Debug_Draw_Group_Type::Grid_Row, 4, -1);
    geometry_emit_text(&d, nullptr, &ctx, long_text, Font_Asset::Inter_Regular, 14, 3, 20, 0, 0xFF0000FFu, 1, nullptr,
                       clip);
    ASSERT_EQ(list.count, 1);
    const Debug_Draw_Entry& e = list.entries[0];
    EXPECT_EQ(e.draw_type, Debug_Draw_Type::Text);
    EXPECT_EQ(e.group_type, Debug_Draw_Group_Type::Grid_Row);
    EXPECT_EQ(e.group_index, 4);
    EXPECT_EQ(e.col_index, -1);
    // The entry holds -1 although SetUp gave the context a `trace_widget_index` of 7.
    EXPECT_EQ(e.widget_index, -1);
    EXPECT_EQ(e.widget_kind, VXUI_WidgetKind::Grid);
    EXPECT_EQ(e.text, std::string(32, 'x'));
    EXPECT_FLOAT_EQ(e.x, 3);
    // The run was emitted at y 20 with size 14, and the entry holds the top edge: 20 - 14 = 6. The
    // height of 21 is one and a half times the size.
    EXPECT_FLOAT_EQ(e.y, 6);
    EXPECT_FLOAT_EQ(e.h, 21);
    // An empty clip is no clip to the kit, but the entry keeps it.
    EXPECT_TRUE(e.has_clip);
    EXPECT_FLOAT_EQ(e.clip_left, 5);
    // The clip's right edge was 5; the 0 here shows that the kit was given no clip, while
    // `clip_left` keeps what the caller passed.
    EXPECT_FLOAT_EQ(e.slug_clip_right, 0);
    EXPECT_FLOAT_EQ(e.color[0], 1.0f);
    EXPECT_FLOAT_EQ(e.color[1], 0.0f);
    EXPECT_FLOAT_EQ(e.color[3], 1.0f);

    geometry_emit_text(&d, nullptr, &ctx, "", Font_Asset::Inter_Regular, 14, 3, 20, 0, 0xFF0000FFu, 1, nullptr, clip);
    EXPECT_EQ(list.count, 1) << "an empty run is no run";
    // Starts at 1 because the long text already holds entry 0, so the loop fills the list exactly.
    for (int i = 1; i < DEBUG_DRAW_CAPACITY; ++i)
        geometry_emit_text(&d, nullptr, &ctx, "a", Font_Asset::Inter_Regular, 14, 0, 20, 0, 0xFF0000FFu, 1, nullptr,
                           clip);
    EXPECT_EQ(list.count, DEBUG_DRAW_CAPACITY);
    // A full list is not yet an overflow; the flag is raised by the first run that has to be
    // dropped.
    EXPECT_FALSE(list.overflow);
    geometry_emit_text(&d, nullptr, &ctx, "a", Font_Asset::Inter_Regular, 14, 0, 20, 0, 0xFF0000FFu, 1, nullptr, clip);
    EXPECT_EQ(list.count, DEBUG_DRAW_CAPACITY);
    EXPECT_TRUE(list.overflow);

    // The record must let go of the state before the state is destroyed.
    app->vxui_state = nullptr;
    vxui_destroy(ui);
    font_system_destroy(nullptr);
}

}  // namespace

namespace {

// A straight line is one simple-line instance when that pipeline is ready,
// else a kit stroke that writes what it declared; transparent or thin lines
// and lines through non-finite points add nothing.
TEST_F(Shape_Fixture, LinesTakeTheSimplePathOrAStrokeAndSkipWhatCannotDraw) {
    Geometry_Decl d;
    grid_write_line_stroke(&d, nullptr, &ctx, nullptr, 0x000000FFu, 1, 0, 0, 10, 0, 1);  // alpha 0
    grid_write_line_stroke(&d, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 0, 0, 10, 0, 0);   // width 0
    grid_write_line_stroke(&d, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 0, NAN, 10, 0, 1);
    // One check covers all three calls, since `d` accumulates and would show whatever any of them
    // had added.
    EXPECT_TRUE(geometry_decl_is_empty(d));

    // The fixture sets no simple line batch, so this line is declared as a kit stroke.
    grid_write_line_stroke(&d, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 0, 5, 40, 5, 1);
    ASSERT_TRUE(d.has_stroke);
    Geometry_Slot s = slot_for(d);
    Geometry_Write_Cursor cursor;
    grid_write_line_stroke(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 0, 5, 40, 5, 1);
    EXPECT_EQ(cursor.v_offset, d.stroke_verts);
    EXPECT_EQ(cursor.i_offset, d.stroke_indices);
    EXPECT_EQ(cursor.texel_offset, d.stroke_texels);

    ovk::Simple_Line_Batch batch;
    app->simple.simple_line_batch = &batch;
    app->simple.simple_line_ready = true;
    Geometry_Decl lines;
    grid_write_line_stroke(&lines, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 1, 2, 3, 4, 1.5f);
    EXPECT_EQ(lines.simple_line_count, 1u);
    EXPECT_TRUE(lines.has_simple_line);
    EXPECT_EQ(lines.stroke_verts, 0u);
    std::vector<Simple_Line_Instance> instances(1);
    // Built by hand because `slot_for` provides no simple line instances.
    Geometry_Slot ls;
    ls.valid = true;
    ls.simple_line_instances = instances;
    ls.simple_line_count = 1;
    Geometry_Write_Cursor lc;
    grid_write_line_stroke(nullptr, &ls, &ctx, &lc, OPAQUE_RED, 2, 1, 2, 3, 4, 1.5f);
    grid_write_line_stroke(nullptr, &ls, &ctx, &lc, OPAQUE_RED, 2, 1, 2, 3, 4, 1.5f);  // no room: dropped
    EXPECT_EQ(lc.simple_line_offset, 1u);
    // The line runs from (1, 2) to (3, 4), so `p0[0]` is the first x and `p1[1]` the last y.
    EXPECT_EQ(instances[0].p0[0], 1);
    EXPECT_EQ(instances[0].p1[1], 4);
    EXPECT_EQ(instances[0].width, 1.5f);
    EXPECT_EQ(instances[0].z_depth, 0);
    EXPECT_EQ(instances[0].flags, 0u);
    // The batch is a local, so the record must not keep its address into TearDown.
    app->simple.simple_line_batch = nullptr;
    app->simple.simple_line_ready = false;
}

TEST(Rebased_Indices, CopyStopsAtTheFirstIndexPastSixteenBits) {
    const uint16_t src[] = {0, 1, 2, 5, 3};
    std::vector<uint16_t> dst(5, 7);
    // With base 65532 the indices 0, 1 and 2 become 65532 to 65534, and 5 would become 65537, so
    // copying ends there. The 3 after it would fit as 65535 but is left out too, and the old 7s
    // remain.
    grid_copy_rebased_indices(dst, src, 65532);
    EXPECT_EQ(dst, (std::vector<uint16_t>{65532, 65533, 65534, 7, 7}));
    // The destination holds four entries and the source five, so nothing is copied at all, not
    // even the part that would fit.
    std::vector<uint16_t> shorter(4, 9);
    grid_copy_rebased_indices(shorter, src, 0);
    EXPECT_EQ(shorter, std::vector<uint16_t>(4, 9));
}

// A region placed so that the shape's texels would run past the end of the
// atlas: nothing is written into the arrays, and the space stays reserved.
TEST_F(Shape_Fixture, TexelsThatWouldLeaveTheAtlasAreNotWritten) {
    Geometry_Decl d;
    geometry_emit_rect_stroke(&d, nullptr, &ctx, nullptr, OPAQUE_RED, 1, 0, 0, 50, 30, 2, 4);
    ASSERT_GT(d.stroke_texels, 0u);
    Geometry_Slot s = slot_for(d);
    // A copy is moved, so the atlas's own item keeps its place. The slot points at this local,
    // which must therefore outlive the write.
    Atlas_Item late = *s.stroke_region;
    late.x = 511;
    late.y = 511;  // the atlas's last texel
    s.stroke_region = &late;
    // A snapshot to compare against byte by byte, which catches a stray write anywhere in the
    // array and not only near the region. The last texel has index 511 * 512 + 511 = 262143 of
    // 262144.
    const std::vector<Slug_Texel32> before(app->stroke_curve_cpu.begin(), app->stroke_curve_cpu.end());
    Geometry_Write_Cursor cursor;
    geometry_emit_rect_stroke(nullptr, &s, &ctx, &cursor, OPAQUE_RED, 2, 0, 0, 50, 30, 2, 4);
    // As with a missing region, the cursor moves on by the declared amount, so later shapes keep
    // their places.
    EXPECT_EQ(cursor.v_offset, d.stroke_verts);
    EXPECT_EQ(std::memcmp(before.data(), app->stroke_curve_cpu.data(), before.size() * sizeof(Slug_Texel32)), 0);
    for (const Slug_Vertex4U& v : stroke_v) EXPECT_EQ(v.position.x, 0);
}

}  // namespace
