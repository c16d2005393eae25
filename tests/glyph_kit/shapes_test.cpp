// Shape operations: outlines, fills into the shared atlas formats (drawn
// back with the reference rasteriser) and strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "glyph_kit.h"
#include "glyph_kit_reference.h"
#include "gk_half.h"

namespace {

// Read as a half float, 0xFFFF is a NaN, so no finite coordinate encodes to it. A texel counts as
// written as soon as one of its components differs from this value.
constexpr uint16_t sentinel = 0xFFFF;

// Stands in for the two shared textures, both of the same size and stored row by row. The
// destinations and the rasteriser take raw pointers into the vectors, so an Atlas must outlive the
// build and the drawing that use it.
struct Atlas {
    int32_t width, height;
    std::vector<Slug_Texel16> curves;
    std::vector<Slug_Band_Texel> bands;
    // The sizes come from the parameters w and h, and the first factor is widened to size_t before
    // the multiplication.
    Atlas(int32_t w, int32_t h) : width(w), height(h), curves(size_t(w) * h), bands(size_t(w) * h) {
        for (auto& t : curves) std::fill(std::begin(t.data), std::end(t.data), sentinel);
        for (auto& t : bands) std::fill(std::begin(t.data), std::end(t.data), sentinel);
    }
};

// Number of texels that differ from the sentinel, and the span they cover.
template <typename Texel>
void written_span(const std::vector<Texel>& texels, int64_t* first, int64_t* last, int64_t* count) {
    *first = -1, *last = -1, *count = 0;
    // Leaves first and last at -1 when nothing was written. For a run without holes last - first +
    // 1 equals count, which is how a caller can prove that texels wrap from one row to the next
    // without a gap.
    for (size_t i = 0; i < texels.size(); ++i) {
        bool touched = false;
        for (uint16_t v : texels[i].data) touched |= v != sentinel;
        if (!touched) continue;
        if (*first < 0) *first = int64_t(i);
        *last = int64_t(i);
        // Counts texels, not components: a texel with one changed component adds the same 1 as a
        // texel with four.
        ++*count;
    }
}

// Has room for exactly one quad, four vertices and two triangles of three indices, which is what
// the fills built here are expected to produce.
struct Built_Fill {
    Slug_Vertex4U quad[4];
    uint16_t indices[6];
    Slug_Integer2D curve_extent, band_extent;
    int32_t vertices, triangles;
};

// Runs the count and then the build on the same curves, fill data, band options and workspace, and
// returns the geometry together with the counted sizes. A null fill selects the library defaults.
// The two positions say at which texel of the atlas the curve and band data begin.
Built_Fill build_fill(const std::vector<Slug_QuadraticBezier2D>& curves, Atlas* atlas, Slug_Integer2D curve_at,
                      Slug_Integer2D band_at, Slug_Point2D offset, Slug_FillWorkspace* ws,
                      const Slug_Fill_Data* fill = nullptr) {
    // Zeroed first, so that a build that writes no vertices leaves a quad of zeros rather than
    // indeterminate values.
    Built_Fill out{};
    Slug_Fill_Data defaults;
    slug_set_default_fill_data(&defaults);
    const Slug_Fill_Data* f = fill ? fill : &defaults;
    // Shared by the count and the build, because the tests compare the counted extents with the
    // texels really written.
    const Slug_Band_Options bands{32, 0, 1.0f};
    const Slug_Integer2D size{atlas->width, atlas->height};
    // An extent is a number of whole rows in y plus a remainder in x: with a width of 64, the
    // extent {5, 2} means 2 * 64 + 5 = 133 texels.
    slug_count_fill(f, int32_t(curves.size()), curves.data(), size, &out.curve_extent, size, &out.band_extent,
                    &out.vertices, &out.triangles, &bands, ws);
    const Slug_Texture_Dest curve_dest{atlas->curves.data(), Slug_Texture_Float16, atlas->width, atlas->height,
                                       curve_at.x, curve_at.y};
    const Slug_Texture_Dest band_dest{atlas->bands.data(), Slug_Texture_Uint16, atlas->width, atlas->height,
                                      band_at.x, band_at.y};
    // The build advances vertex_ptr and triangle_ptr past what it writes. Both start in the local
    // result, so they may be used only before it is returned by value.
    Slug_Geometry_Buffer geometry{out.quad, out.indices, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
    const Slug_Placement placement{offset};
    slug_build_fill(f, int32_t(curves.size()), curves.data(), &curve_dest, &band_dest, &geometry, &placement, &bands,
                    ws);
    // The distance the pointers moved is the number of vertices and indices written, which has to
    // match the count made beforehand.
    EXPECT_EQ(static_cast<Slug_Vertex4U*>(geometry.vertex_ptr) - out.quad, out.vertices);
    EXPECT_EQ(static_cast<uint16_t*>(geometry.triangle_ptr) - out.indices, out.triangles * 3);
    return out;
}

// Checks the drawn coverage against a signed distance (negative inside):
// pixels well inside are covered, pixels well outside are empty, and the
// total matches the area.
template <typename Distance>
void expect_coverage(const std::vector<uint8_t>& pixels, int w, int h, Distance distance, double area) {
    // Sums coverage as a fraction of a pixel, so the total is an area in square pixels.
    double total = 0;
    int wrong_inside = 0, wrong_outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distances are taken at pixel centres, which lie half a unit from the integer
            // coordinates.
            const float d = distance(x + 0.5f, y + 0.5f);
            const uint8_t c = pixels[size_t(y) * w + x];
            total += c / 255.0;
            // The corner of a pixel is about 0.707 from its centre, so beyond 0.75 the whole
            // square lies on one side of a smooth edge. Pixels nearer than that may be partly
            // covered and are judged only through the total. The limit of 250 leaves a little room
            // for rounding inside, while outside the coverage must be exactly 0.
            if (d < -0.75f && c < 250) ++wrong_inside;
            if (d > 0.75f && c > 0) ++wrong_outside;
        }
    EXPECT_EQ(wrong_inside, 0);
    EXPECT_EQ(wrong_outside, 0);
    // An area of 0 means that the image shows just a part of the shape, so there is no known total
    // to compare with.
    if (area > 0) {
        EXPECT_NEAR(total, area, area * 0.004 + 2.0);
    }
}

// Signed distance to a rectangle with corner radius r. It measures to the rectangle shrunk by r on
// each side and then subtracts r. For a box 100 by 60 with r = 12, the middle of the right edge
// gives qx = 12 and qy = -18, so 12 + 0 - 12 = 0; the centre gives qx = -38 and qy = -18, so 0 -
// 18 - 12 = -30, the depth below the nearest edge.
float rounded_rect_distance(float px, float py, Slug_Point2D min, Slug_Point2D max, float r) {
    const float cx = (min.x + max.x) * 0.5f, cy = (min.y + max.y) * 0.5f;
    const float hx = (max.x - min.x) * 0.5f, hy = (max.y - min.y) * 0.5f;
    const float qx = std::fabs(px - cx) - hx + r, qy = std::fabs(py - cy) - hy + r;
    // The hypot term applies outside the shrunk rectangle and gives the round corners; the min
    // term applies inside it, where both q values are negative. At most one of the two is
    // non-zero.
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// The tests that loop over cases hand one workspace to successive builds, so a build must not
// depend on what the previous one left in it.
std::unique_ptr<Slug_FillWorkspace> make_workspace() { return std::make_unique<Slug_FillWorkspace>(); }

}  // namespace

TEST(Shapes, OutlineCurveCounts) {
    Slug_QuadraticBezier2D curves[16];
    // Without a radius there is one curve per side; with one, two arcs per corner are added, so 4
    // + 4 * 2 = 12.
    EXPECT_EQ(slug_make_rounded_rect_curves({0, 0}, {10, 10}, {0, 0}, curves), 4);
    EXPECT_EQ(slug_make_rounded_rect_curves({0, 0}, {10, 10}, {3, 3}, curves), 12);
    // A radius of 50 does not fit a square 10 wide. The result must still fit the array of 16 that
    // callers provide.
    EXPECT_LE(slug_make_rounded_rect_curves({0, 0}, {10, 10}, {50, 50}, curves), 16) << "radius clamped";
    // A rectangle without width yields no curves, and callers must be ready for a count of zero or
    // less.
    EXPECT_LE(slug_make_rounded_rect_curves({0, 0}, {0, 10}, {3, 3}, curves), 0);
    // A null destination still returns the number of curves, so a caller can ask for the size
    // first.
    EXPECT_EQ(slug_make_circle_curves({0, 0}, {1, 1}, nullptr, 0, 11), 12);
    EXPECT_EQ(slug_make_circle_curves({5, 5}, {2, 2}, curves, 0, 11), 12);
    // Closed: each curve starts where the previous ended.
    const int32_t n = slug_make_rounded_rect_curves({1, 2}, {30, 20}, {4, 6}, curves);
    // For i = 0 the index wraps to the last curve, which also checks the closing joint. The
    // comparison is exact: joined ends must be the same floats, not just close ones.
    for (int32_t i = 0; i < n; ++i) {
        const auto& end = curves[(i + n - 1) % n].p[2];
        EXPECT_EQ(curves[i].p[0].x, end.x);
        EXPECT_EQ(curves[i].p[0].y, end.y);
    }
}

TEST(Shapes, FillOfARoundedRectangleCoversTheExpectedPixels) {
    auto ws = make_workspace();
    Atlas atlas(64, 64);
    const Slug_Point2D min{10.3f, 20.7f}, max{110.3f, 80.7f};
    const float r = 12.0f;
    std::vector<Slug_QuadraticBezier2D> curves(16);
    // Shrinks the vector from its capacity to the number of curves made, since build_fill takes
    // the curve count from size().
    curves.resize(slug_make_rounded_rect_curves(min, max, {r, r}, curves.data()));
    // Written near the end of a row, so the texels wrap to the next one.
    const Built_Fill fill = build_fill(curves, &atlas, {60, 3}, {50, 5}, {0, 0}, ws.get());
    // These are assertions because the drawing below reads the quad and makes no sense without it.
    ASSERT_EQ(fill.vertices, 4);
    ASSERT_EQ(fill.triangles, 2);
    int64_t first, last, count;
    written_span(atlas.curves, &first, &last, &count);
    // Row 3, column 60 is texel 3 * 64 + 60 = 252, four texels before the end of that row.
    EXPECT_EQ(first, 3 * 64 + 60);
    EXPECT_EQ(count, int64_t(64) * fill.curve_extent.y + fill.curve_extent.x);
    EXPECT_EQ(last - first + 1, count);
    written_span(atlas.bands, &first, &last, &count);
    EXPECT_EQ(first, 5 * 64 + 50);
    EXPECT_EQ(count, int64_t(64) * fill.band_extent.y + fill.band_extent.x);

    std::vector<uint8_t> pixels(140 * 110, 0);
    Slug_Coverage_Image image{140, 110, pixels.data()};
    slug_reference_render_fill(fill.quad, atlas.curves.data(), 64, 64, atlas.bands.data(), 64, 64, &image);
    // The rectangle less what the four rounded corners cut off: 6000 - 0.858 * 144, about 5876.4.
    // The tolerance in expect_coverage is then about 25.5 square pixels.
    const double area = 100.0 * 60.0 - (4.0 - M_PI) * r * r;
    expect_coverage(
        pixels, 140, 110, [&](float x, float y) { return rounded_rect_distance(x, y, min, max, r); }, area);
}

// Builds a shape with coordinates beyond 3000 and draws just its bottom-right corner, so a
// rounding error in the stored curves would show as a shifted edge.
TEST(Shapes, EdgesOfAShapeThousandsOfPixelsWideStayExact) {
    // Half floats alone are 2 px apart above 2048; the far edge of this
    // rectangle must still land where it is.
    auto ws = make_workspace();
    Atlas atlas(64, 64);
    const Slug_Point2D min{100.25f, 100.25f}, max{3150.75f, 1700.5f};
    std::vector<Slug_QuadraticBezier2D> curves(16);
    curves.resize(slug_make_rounded_rect_curves(min, max, {20, 20}, curves.data()));
    // Puts the right edge at 3150.75 - 3100 = 50.75 and the bottom edge at 1700.5 - 1650 = 50.5 in
    // the image.
    const Slug_Point2D offset{-3100.0f, -1650.0f};  // the image shows the bottom-right corner
    const Built_Fill fill = build_fill(curves, &atlas, {0, 0}, {0, 32}, offset, ws.get());
    std::vector<uint8_t> pixels(100 * 100, 0);
    Slug_Coverage_Image image{100, 100, pixels.data()};
    slug_reference_render_fill(fill.quad, atlas.curves.data(), 64, 64, atlas.bands.data(), 64, 64, &image);
    expect_coverage(
        pixels, 100, 100,
        [&](float x, float y) { return rounded_rect_distance(x - offset.x, y - offset.y, min, max, 20.0f); }, 0.0);
    // Pixel column 50 straddles the right edge (at x = 50.75 in the image).
    EXPECT_NEAR(pixels[size_t(20) * 100 + 50] / 255.0, 0.75, 0.02);
}

TEST(Shapes, FillOfACircleCoversTheExpectedPixelsAtAnyPlacement) {
    auto ws = make_workspace();
    struct Case {
        Slug_Point2D centre;
        float radius;
        Slug_Point2D offset;   // placement
        int w, h;
        // True when the whole circle lies in the image, so that its area can be checked. In the
        // last case the centre falls at x = 1600 - 3000 = -1400 and only the right edge, at x =
        // 100, passes through the image.
        bool whole;
    } cases[] = {
        {{0, 0}, 40.0f, {60.5f, 50.25f}, 120, 110, true},
        {{0, 0}, 3.0f, {8.0f, 8.0f}, 16, 16, true},
        {{1600, 1600}, 1500.0f, {-3000.0f, -1550.0f}, 160, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        // Wide and low, unlike the square atlases elsewhere, so a mix-up of width and height would
        // read the wrong texels.
        Atlas atlas(512, 8);
        std::vector<Slug_QuadraticBezier2D> curves(12);
        slug_make_circle_curves(c.centre, {c.radius, c.radius}, curves.data(), 0, 11);
        const Built_Fill fill = build_fill(curves, &atlas, {500, 1}, {7, 3}, c.offset, ws.get());
        std::vector<uint8_t> pixels(size_t(c.w) * c.h, 0);
        Slug_Coverage_Image image{c.w, c.h, pixels.data()};
        slug_reference_render_fill(fill.quad, atlas.curves.data(), 512, 8, atlas.bands.data(), 512, 8, &image);
        // Distance to the true circle, less the inward bulge of 12
        // quadratic arcs (about 1/1000 of the radius) as tolerance.
        const float bulge = c.radius * 1.0e-3f;
        expect_coverage(
            pixels, c.w, c.h,
            [&](float x, float y) {
                // Takes the image point back into shape space by undoing the placement offset.
                const float sx = x - c.offset.x, sy = y - c.offset.y;
                const float d = std::hypot(sx - c.centre.x, sy - c.centre.y) - c.radius;
                // A distance of 0 falls in neither the inside nor the outside check, so pixels in
                // the bulge zone are not judged.
                return std::fabs(d) < bulge ? 0.0f : d;
            },
            c.whole ? M_PI * c.radius * c.radius : 0.0);
    }
}

// Covers three refusals: no curves, one curve more than Slug_Max_Fill_Curves, and a destination
// that is too small. In each case the call must report or write nothing.
TEST(Shapes, FillRefusesWhatItCannotDrawAndCountsAgree) {
    auto ws = make_workspace();
    const Slug_Band_Options bands{32, 0, 1.0f};
    // Preset to -1 so that the zeros expected below must have been written by the call.
    Slug_Integer2D ce{-1, -1}, be{-1, -1};
    int32_t v = -1, t = -1;
    std::vector<Slug_QuadraticBezier2D> none;
    slug_count_fill(nullptr, 0, none.data(), {64, 64}, &ce, {64, 64}, &be, &v, &t, &bands, ws.get());
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ce.x + ce.y + be.x + be.y, 0);
    std::vector<Slug_QuadraticBezier2D> too_many(Slug_Max_Fill_Curves + 1);
    slug_count_fill(nullptr, int32_t(too_many.size()), too_many.data(), {64, 64}, &ce, {64, 64}, &be, &v, &t, &bands,
                    ws.get());
    EXPECT_EQ(v, 0);
    // A destination too small for the counted texels gets nothing.
    Atlas tiny(8, 2);
    std::vector<Slug_QuadraticBezier2D> circle(12);
    slug_make_circle_curves({0, 0}, {5, 5}, circle.data(), 0, 11);
    Slug_Vertex4U quad[4];
    uint16_t indices[6];
    Slug_Geometry_Buffer geometry{quad, indices, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
    const Slug_Texture_Dest cd{tiny.curves.data(), Slug_Texture_Float16, 8, 2, 0, 0};
    const Slug_Texture_Dest bd{tiny.bands.data(), Slug_Texture_Uint16, 8, 2, 0, 0};
    slug_build_fill(nullptr, 12, circle.data(), &cd, &bd, &geometry, nullptr, &bands, ws.get());
    // An unmoved vertex pointer means that no quad was emitted, so nothing would be drawn from
    // texels that were not stored.
    EXPECT_EQ(geometry.vertex_ptr, static_cast<void*>(quad));
    int64_t first, last, count;
    written_span(tiny.curves, &first, &last, &count);
    EXPECT_EQ(count, 0);
}

TEST(Shapes, LinearGradientTravelsWithTheFillVertices) {
    auto ws = make_workspace();
    Atlas atlas(64, 64);
    std::vector<Slug_QuadraticBezier2D> curves(16);
    // A zero radius gives a plain rectangle, so the quad's corners lie at x = 0 and x = 100, the
    // two ends of the gradient.
    curves.resize(slug_make_rounded_rect_curves({0, 0}, {100, 10}, {0, 0}, curves.data()));
    Slug_Fill_Data fill;
    slug_set_default_fill_data(&fill);
    fill.gradient_type = Slug_Gradient_Linear;
    fill.gradient_line = {0.01f, 0.0f, 0.0f};  // t = x / 100
    fill.gradient_color[0] = {1, 0, 0, 1};
    fill.gradient_color[1] = {0, 0, 1, 1};
    const Built_Fill built = build_fill(curves, &atlas, {0, 0}, {0, 8}, {5, 5}, ws.get(), &fill);
    // The gradient is evaluated in shape space, before the placement: corner 0 gives 0.01 * 0 = 0
    // although its position is moved to 5, and corner 1 gives 0.01 * 100 = 1.
    EXPECT_FLOAT_EQ(built.quad[0].jacobian.x, 0.0f);
    EXPECT_FLOAT_EQ(built.quad[1].jacobian.x, 1.0f);
    EXPECT_EQ(built.quad[0].color.red, 255);
    // Two 8-bit channels share one float, the second multiplied by 256. The result, 65535, is well
    // within the integers a float holds exactly.
    EXPECT_FLOAT_EQ(built.quad[0].jacobian.z, 255.0f + 255.0f * 256.0f) << "colour 1: blue and alpha";
    EXPECT_FLOAT_EQ(built.quad[0].jacobian.w, 1.0f);
    EXPECT_FLOAT_EQ(built.quad[0].position.x, 5.0f) << "placement moves the vertices";
}

// Each curve of a stroke costs two texels, four vertices and two triangles, whether the outline is
// closed or open. The test checks these counts, where the texels land and what the vertices carry.
TEST(Shapes, StrokeTexelsAndQuadForClosedAndOpenOutlines) {
    Slug_Stroke_Data stroke;
    slug_set_default_stroke_data(&stroke);
    EXPECT_EQ(stroke.cap_type, Slug_StrokeCap_Flat);
    EXPECT_EQ(stroke.join_type, Slug_StrokeJoin_Bevel);
    EXPECT_FLOAT_EQ(stroke.miter_limit, 4.0f);
    stroke.stroke_width = 2.0f;
    struct Case {
        uint32_t flags;
        std::vector<Slug_QuadraticBezier2D> curves;
    };
    std::vector<Slug_QuadraticBezier2D> rect(16);
    rect.resize(slug_make_rounded_rect_curves({10, 10}, {50, 30}, {4, 4}, rect.data()));
    const Case cases[] = {
        {Slug_Stroke_Closed, rect},
        {0, {{{{0, 5}, {20, 5}, {40, 5}}}}},                          // a grid line
        {0, {{{{0, 5}, {2, 7}, {4, 9}}}, {{{4, 9}, {8, 4}, {12, 0}}}}},  // a check mark
    };
    for (const Case& c : cases) {
        const int32_t n = int32_t(c.curves.size());
        Slug_Integer2D extent;
        int32_t v, t;
        slug_count_stroke(&stroke, c.flags, n, c.curves.data(), {16, 16}, &extent, &v, &t, 0);
        EXPECT_EQ(v, 4 * n);
        EXPECT_EQ(t, 2 * n);
        EXPECT_EQ(16 * extent.y + extent.x, 2 * n);
        std::vector<Slug_Texel32> texels(16 * 16);
        // The marker -7 is absent from the outlines' coordinates, so a changed first component
        // shows that a texel was written.
        for (auto& x : texels) std::fill(std::begin(x.data), std::end(x.data), -7.0f);
        // Starts at the last texel of row 2, index 2 * 16 + 15 = 47, so the data wraps to the next
        // row after one texel.
        const Slug_Texture_Dest dest{texels.data(), Slug_Texture_Float32, 16, 16, 15, 2};
        // Room for 16 curves, the most a stroke may have: 16 * 4 vertices here and 16 * 6 indices
        // below.
        Slug_Vertex4U quad[64];
        uint16_t indices[96];
        // The 10 is the vertex index to start from, as when the quads are appended to a mesh that
        // already holds ten vertices. The emitted indices must include it.
        Slug_Geometry_Buffer geometry{quad, indices, 10, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
        slug_build_stroke(&stroke, c.flags, n, c.curves.data(), &dest, &geometry, nullptr, 0);
        ASSERT_EQ(static_cast<Slug_Vertex4U*>(geometry.vertex_ptr) - quad, v);
        ASSERT_EQ(static_cast<uint16_t*>(geometry.triangle_ptr) - indices, 3 * t);
        int written = 0;
        for (size_t i = 0; i < texels.size(); ++i)
            if (texels[i].data[0] != -7.0f) {
                ++written;
                EXPECT_GE(int64_t(i), 2 * 16 + 15);
                EXPECT_LT(int64_t(i), 2 * 16 + 15 + 2 * n);
            }
        EXPECT_EQ(written, 2 * n);
        // A quad per curve holds that curve grown by half the width, with
        // indices from vertex_index on, all in one shape space.
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            const Slug_QuadraticBezier2D& q = c.curves[size_t(k)];
            const Slug_Vertex4U* corner = &quad[4 * k];
            // The box of the three control points encloses a quadratic curve. It grows by half of
            // the width 2: the grid line from (0, 5) to (40, 5) gets corners (-1, 4) and (41, 6).
            EXPECT_FLOAT_EQ(corner[0].position.x, std::min({q.p[0].x, q.p[1].x, q.p[2].x}) - 1.0f);
            EXPECT_FLOAT_EQ(corner[0].position.y, std::min({q.p[0].y, q.p[1].y, q.p[2].y}) - 1.0f);
            EXPECT_FLOAT_EQ(corner[2].position.x, std::max({q.p[0].x, q.p[1].x, q.p[2].x}) + 1.0f);
            EXPECT_FLOAT_EQ(corner[2].position.y, std::max({q.p[0].y, q.p[1].y, q.p[2].y}) + 1.0f);
            // Each quad begins with its first corner and ends with its fourth: for k = 1 the
            // indices run from 14 to 17.
            EXPECT_EQ(indices[6 * k], 10 + 4 * k);
            EXPECT_EQ(indices[6 * k + 5], 10 + 4 * k + 3);
            for (int j = 0; j < 4; ++j) {
                // Position less texcoord is the origin of the shape space. It must be equal in all
                // the quads, since they refer to the same stored curves.
                EXPECT_FLOAT_EQ(corner[j].position.x - corner[j].texcoord.x, quad[0].position.x - quad[0].texcoord.x);
                EXPECT_FLOAT_EQ(corner[j].position.y - corner[j].texcoord.y, quad[0].position.y - quad[0].texcoord.y);
                EXPECT_FLOAT_EQ(corner[j].texcoord.w, float(n));
                EXPECT_FLOAT_EQ(corner[j].banding.z, c.flags & Slug_Stroke_Closed ? 1.0f : 0.0f);
            }
        }
    }
    // More than 16 curves per outline is not drawn.
    std::vector<Slug_QuadraticBezier2D> many(17, Slug_QuadraticBezier2D{{{0, 0}, {1, 1}, {2, 2}}});
    int32_t v = -1, t = -1;
    Slug_Integer2D extent;
    // One curve over the limit: the count reports no vertices instead of a shortened outline.
    slug_count_stroke(&stroke, 0, 17, many.data(), {16, 16}, &extent, &v, &t, 0);
    EXPECT_EQ(v, 0);
}

namespace {

// Turns a contour to run the other way. Both steps are needed: the order of the curves is reversed
// and the ends of each are swapped, so that each curve still starts where the previous one ended.
// The middle control point stays.
std::vector<Slug_QuadraticBezier2D> reversed(std::vector<Slug_QuadraticBezier2D> curves) {
    std::reverse(curves.begin(), curves.end());
    for (auto& c : curves) std::swap(c.p[0], c.p[2]);
    return curves;
}

// Makes a closed polygon of straight curves: the control point is the midpoint of the ends, and
// the modulo joins the last point to the first.
std::vector<Slug_QuadraticBezier2D> polygon(std::initializer_list<Slug_Point2D> points) {
    std::vector<Slug_Point2D> p(points);
    std::vector<Slug_QuadraticBezier2D> curves;
    for (size_t i = 0; i < p.size(); ++i) {
        const Slug_Point2D a = p[i], b = p[(i + 1) % p.size()];
        curves.push_back({{a, {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, b}});
    }
    return curves;
}

// A coordinate is stored as the sum of two half floats, a coarse and a fine part, which may sit in
// different texels. For example 3150.75 does not fit one half, but 3150 + 0.75 does.
float half_pair(const Slug_Texel16& t, int hi, const Slug_Texel16& u, int lo) {
    return gk::half_to_float(t.data[hi]) + gk::half_to_float(u.data[lo]);
}

}  // namespace

// The fill shader takes a pixel whose square lies in its band's solid span
// as covered and one wholly beside its band's ink span as empty without
// looking at the curves, and stops a band's list at the first curve that
// ends behind the pixel. The shortcuts must agree with the full computation
// of the reference rasteriser.
TEST(Shapes, SolidSpansInkSpansAndListOrderAgreeWithTheFullCoverage) {
    auto ws = make_workspace();
    std::vector<Slug_QuadraticBezier2D> rect(16), pill(16), outer(12), inner(12);
    rect.resize(slug_make_rounded_rect_curves({10, 10}, {110, 70}, {12, 12}, rect.data()));
    // The radius is half of the side of 70, so the corner arcs meet and the outline is a circle.
    pill.resize(slug_make_rounded_rect_curves({10, 10}, {80, 80}, {35, 35}, pill.data()));
    slug_make_circle_curves({60, 50}, {40, 40}, outer.data(), 0, 11);
    slug_make_circle_curves({60, 50}, {20, 20}, inner.data(), 0, 11);
    std::vector<Slug_QuadraticBezier2D> ring = outer;
    // The inner circle runs against the outer one, so their windings cancel and the middle becomes
    // a hole. A solid span must not reach across it.
    for (const auto& c : reversed(inner)) ring.push_back(c);
    std::vector<Slug_QuadraticBezier2D> overlap = rect;  // the same square twice: winding 2 inside
    // This square lies wholly inside the rounded rectangle, so its edges run through covered
    // ground and border no empty area.
    for (const auto& c : polygon({{20, 20}, {60, 20}, {60, 60}, {20, 60}})) overlap.push_back(c);
    struct Case {
        const char* name;
        std::vector<Slug_QuadraticBezier2D> curves;
        // Keeps the test from passing with spans that are correct but empty. For the U shape one
        // span per band can take at most one leg and the base, 1500 + 3000 of 6000 pixels.
        double min_share;  // of the fully covered pixels that the spans must take
    } cases[] = {
        {"rounded rectangle", rect, 0.6},
        {"circle of two arcs per corner", pill, 0.5},
        {"ring", ring, 0.3},
        // One span per band: of two legs, the wider one.
        {"U shape", polygon({{10, 10}, {40, 10}, {40, 60}, {80, 60}, {80, 10}, {110, 10}, {110, 90}, {10, 90}}), 0.35},
        {"overlapping squares", overlap, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Atlas atlas(64, 64);
        // Written near a row's end so that the lists wrap.
        const Built_Fill fill = build_fill(c.curves, &atlas, {61, 1}, {57, 20}, {0, 0}, ws.get());
        ASSERT_EQ(fill.vertices, 4);
        std::vector<uint8_t> pixels(130 * 110, 0);
        Slug_Coverage_Image image{130, 110, pixels.data()};
        slug_reference_render_fill(fill.quad, atlas.curves.data(), 64, 64, atlas.bands.data(), 64, 64, &image);

        const Slug_Vertex4U& q = fill.quad[0];
        // A linear index into the whole band texture, so lists that wrap to the next row need no
        // special treatment.
        const int64_t band_start = int64_t(q.texcoord.z);
        // Both band counts, each less one, are packed into one float with the horizontal one in
        // the low byte: 7943 is 31 * 256 + 7, so 8 horizontal and 32 vertical bands.
        const int h_bands = (int(q.texcoord.w) & 0xFF) + 1, v_bands = (int(q.texcoord.w) >> 8) + 1;
        auto band_texel = [&](int64_t i) { return atlas.bands[size_t(band_start + i)]; };
        int claimed = 0, full = 0, wrong = 0;
        int cleared = 0, empty = 0, clear_wrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t cov = pixels[size_t(y) * image.width + x];
                full += cov == 255;
                empty += cov == 0;
                // Moves the pixel centre into the space of the texcoords, in which the spans and
                // the curves are stored.
                const float u = q.texcoord.x + (x + 0.5f - q.position.x), v = q.texcoord.y + (y + 0.5f - q.position.y);
                const float fb = v * q.banding.y + q.banding.w;
                // Tested as a float before the conversion, because int() truncates towards zero
                // and would turn -0.5 into band 0.
                if (!(fb >= 0 && fb < h_bands)) continue;
                // The headers of all bands come first, then one solid span and after those one ink
                // span per horizontal band. With 8 and 32 bands the solid spans begin at 40 and
                // the ink spans at 48.
                const Slug_Band_Texel span = band_texel(h_bands + v_bands + int(fb));
                // Span ends are in eighths of a unit, so 80 means 10.0. The whole width of the
                // pixel must fit. The band is chosen by the pixel's centre alone, so a span must
                // also hold for pixels that reach into the neighbouring band.
                if (u - 0.5f >= span.data[0] / 8.0f && u + 0.5f <= span.data[1] / 8.0f) {
                    ++claimed;
                    wrong += cov != 255;
                }
                const Slug_Band_Texel ink = band_texel(2 * h_bands + v_bands + int(fb));
                if (u + 0.5f <= ink.data[0] / 8.0f || u - 0.5f >= ink.data[1] / 8.0f) {
                    ++cleared;
                    clear_wrong += cov != 0;
                }
            }
        EXPECT_EQ(wrong, 0) << "pixels a span takes as covered that are not";
        EXPECT_GE(claimed, c.min_share * full) << claimed << " of " << full;
        EXPECT_EQ(clear_wrong, 0) << "pixels an ink span takes as empty that are not";
        // The image reaches well beyond every shape: most empty pixels in the
        // bands' rows lie beside the ink.
        EXPECT_GT(cleared, 0) << "of " << empty;

        // Each list: horizontal bands by the curves' largest x, vertical
        // ones by their largest y, farthest first.
        for (int b = 0; b < h_bands + v_bands; ++b) {
            // A header holds the number of entries and the offset of the list, counted from the
            // first band texel.
            const Slug_Band_Texel header = band_texel(b);
            // Infinity lets the first entry pass; equal reaches are accepted after that.
            float previous = INFINITY;
            for (int k = 0; k < header.data[0]; ++k) {
                const Slug_Band_Texel ref = band_texel(header.data[1] + k);
                // An entry names the curve's first texel by column and row. Made linear, the next
                // two texels can be reached across a row's end.
                const int64_t at = int64_t(ref.data[1]) * 64 + ref.data[0];
                const Slug_Texel16 &t0 = atlas.curves[size_t(at)], &t1 = atlas.curves[size_t(at + 1)],
                                   &t2 = atlas.curves[size_t(at + 2)];
                const bool horizontal = b < h_bands;
                // The largest of the three control points' coordinates, x for horizontal bands and
                // y for vertical ones. The points' coarse parts lie in t0 and the first half of
                // t1, the fine parts in the rest.
                const float reach = horizontal ? std::max({half_pair(t0, 0, t1, 2), half_pair(t0, 2, t2, 0),
                                                           half_pair(t1, 0, t2, 2)})
                                               : std::max({half_pair(t0, 1, t1, 3), half_pair(t0, 3, t2, 1),
                                                           half_pair(t1, 1, t2, 3)});
                EXPECT_LE(reach, previous) << "band " << b << " entry " << k;
                previous = reach;
            }
        }
    }
}

// A quad of a closed outline names the run of curves the stroke shader
// measures for its pixels: every curve that comes within reach of a pixel
// of the quad (half the width plus a pixel, with pixels up to 1.33 units
// wide) must be in it, or the stroke would lose ink there.
TEST(Shapes, StrokeQuadRunsHoldEveryCurveWithinReach) {
    std::vector<Slug_QuadraticBezier2D> rect(16), thin(16), square(16), circle(12);
    rect.resize(slug_make_rounded_rect_curves({10, 10}, {120, 80}, {8, 8}, rect.data()));
    thin.resize(slug_make_rounded_rect_curves({10, 10}, {90, 16}, {3, 3}, thin.data()));
    square.resize(slug_make_rounded_rect_curves({10, 10}, {50, 50}, {0, 0}, square.data()));
    slug_make_circle_curves({50, 50}, {35, 35}, circle.data(), 0, 11);
    struct Case {
        const char* name;
        float width;
        std::vector<Slug_QuadraticBezier2D> curves;
        // The false case matters too: with a width of 40 the quad of the top side reaches down to
        // y = 30, and the opposite side at y = 50 is within the reach of 21.34, so a shorter run
        // would be wrong.
        bool some_run;  // at least one quad measures fewer than all curves
    } cases[] = {
        {"rounded rectangle", 3, rect, true},
        {"thin rounded rectangle", 3, thin, true},
        {"square corners", 4, square, true},
        {"circle", 2, circle, true},
        {"wide stroke on a small square", 40, square, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slug_Stroke_Data stroke;
        slug_set_default_stroke_data(&stroke);
        stroke.stroke_width = c.width;
        const int32_t n = int32_t(c.curves.size());
        std::vector<Slug_Texel32> texels(64 * 4);
        const Slug_Texture_Dest dest{texels.data(), Slug_Texture_Float32, 64, 4, 0, 0};
        Slug_Vertex4U quad[64];
        uint16_t indices[96];
        Slug_Geometry_Buffer geometry{quad, indices, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
        slug_build_stroke(&stroke, Slug_Stroke_Closed, n, c.curves.data(), &dest, &geometry, nullptr, 0);
        ASSERT_EQ(static_cast<Slug_Vertex4U*>(geometry.vertex_ptr) - quad, 4 * n);
        // Slightly more than the 1.33 promised, to stay on the strict side: a width of 3 gives a
        // reach of 2.84.
        const float pixel = 1.34f, reach = c.width * 0.5f + pixel;
        bool some_run = false;
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            const int first = int(quad[4 * k].jacobian.y), run = int(quad[4 * k].jacobian.z);
            // The run must be the same at the four corners, so that interpolation across the quad
            // leaves it unchanged.
            for (int j = 1; j < 4; ++j) {
                EXPECT_EQ(quad[4 * k + j].jacobian.y, quad[4 * k].jacobian.y);
                EXPECT_EQ(quad[4 * k + j].jacobian.z, quad[4 * k].jacobian.z);
            }
            // A length of 0 stands for the whole outline, which is why other runs must be shorter
            // than n.
            if (run == 0) continue;  // all curves
            some_run = true;
            ASSERT_GE(first, 0);
            ASSERT_LT(first, n);
            ASSERT_LT(run, n);
            std::vector<bool> in_run(size_t(n), false);
            // Runs wrap past the last curve: with n = 12, a first of 11 and a length of 3 they
            // hold curves 11, 0 and 1.
            for (int r = 0; r < run; ++r) in_run[size_t((first + r) % n)] = true;
            EXPECT_TRUE(in_run[size_t(k)]) << "the quad's own curve";
            // Pixel centres over the quad grown by a pixel.
            const float x0 = quad[4 * k].position.x - pixel, y0 = quad[4 * k].position.y - pixel;
            const float x1 = quad[4 * k + 2].position.x + pixel, y1 = quad[4 * k + 2].position.y + pixel;
            for (float y = y0; y <= y1; y += 0.5f)
                for (float x = x0; x <= x1; x += 0.5f)
                    for (int j = 0; j < n; ++j) {
                        // Curves in the run are measured by the shader anyway; only one left out
                        // could cost ink.
                        if (in_run[size_t(j)]) continue;
                        const auto& q = c.curves[size_t(j)];
                        for (int i = 0; i <= 64; ++i) {
                            const float t = i / 64.0f, u = 1 - t;
                            const float px = u * u * q.p[0].x + 2 * u * t * q.p[1].x + t * t * q.p[2].x;
                            const float py = u * u * q.p[0].y + 2 * u * t * q.p[1].y + t * t * q.p[2].y;
                            if (std::hypot(px - x, py - y) < reach) {
                                ADD_FAILURE() << "curve " << j << " reaches (" << x << ", " << y << ")";
                                // Pushes the four inner loop counters past their ends, so one
                                // failure is reported per quad instead of thousands. The loop over
                                // the quads goes on.
                                i = 64, j = n, y = y1 + 1, x = x1 + 1;
                            }
                        }
                    }
        }
        EXPECT_EQ(some_run, c.some_run);
    }
}

// The stroke shader discards pixels inside the box kept with the first two
// curves without measuring: no point of it may come within the stroke's
// half width plus a pixel of the outline.
TEST(Shapes, StrokeEmptyBoxStaysAPixelClearOfTheStroke) {
    std::vector<Slug_QuadraticBezier2D> rect(16), square(16), circle(12);
    rect.resize(slug_make_rounded_rect_curves({10, 10}, {120, 80}, {8, 8}, rect.data()));
    square.resize(slug_make_rounded_rect_curves({10, 10}, {50, 50}, {0, 0}, square.data()));
    slug_make_circle_curves({50, 50}, {35, 35}, circle.data(), 0, 11);
    struct Case {
        const char* name;
        uint32_t flags;
        float width;
        std::vector<Slug_QuadraticBezier2D> curves;
        // The square's inside is 40 wide; half of the width 4 plus a pixel takes 3 from each side
        // and leaves 34 by 34, of which four fifths are asked for. The open outlines ask for no
        // area, but a box they do get must still keep clear.
        double min_area;  // the box at least this large
    } cases[] = {
        {"rounded rectangle", Slug_Stroke_Closed, 3, rect, 0.6 * 110 * 70},
        {"circle", Slug_Stroke_Closed, 2, circle, 0.3 * 70 * 70},
        {"square corners", Slug_Stroke_Closed, 4, square, 0.8 * 34 * 34},
        {"check mark", 0, 2, {{{{0, 5}, {2, 7}, {4, 9}}}, {{{4, 9}, {8, 4}, {12, 0}}}}, 0},
        {"grid line", 0, 1, {{{{0, 5}, {20, 5}, {40, 5}}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slug_Stroke_Data stroke;
        slug_set_default_stroke_data(&stroke);
        stroke.stroke_width = c.width;
        const int32_t n = int32_t(c.curves.size());
        std::vector<Slug_Texel32> texels(64 * 4);
        // Starts two texels before the row's end: curve 0 takes texels 62 and 63, and curve 1
        // wraps to 64 and 65.
        const Slug_Texture_Dest dest{texels.data(), Slug_Texture_Float32, 64, 4, 62, 0};
        Slug_Vertex4U quad[64];
        uint16_t indices[96];
        Slug_Geometry_Buffer geometry{quad, indices, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
        slug_build_stroke(&stroke, c.flags, n, c.curves.data(), &dest, &geometry, nullptr, 0);
        ASSERT_EQ(static_cast<Slug_Vertex4U*>(geometry.vertex_ptr) - quad, 4 * n);
        // The box is stored relative to the same origin as the texcoords, so this brings it back
        // to the coordinates of the curves.
        const Slug_Point2D origin{quad[0].position.x - quad[0].texcoord.x, quad[0].position.y - quad[0].texcoord.y};
        float box[4] = {0, 0, 0, 0};
        // The box's lower corner is kept with curve 0 and its upper corner with curve 1. A single
        // curve has no place for the second half, so its box stays empty.
        if (n >= 2) {
            const Slug_Texel32 &a = texels[62 + 1], &b = texels[64 + 1];  // second texels of curves 0 and 1
            box[0] = a.data[2] + origin.x, box[1] = a.data[3] + origin.y;
            box[2] = b.data[2] + origin.x, box[3] = b.data[3] + origin.y;
        }
        // Each side is clamped on its own, because two negative sides would otherwise multiply to
        // a positive area.
        const double area = std::max(box[2] - box[0], 0.0f) * std::max(box[3] - box[1], 0.0f);
        EXPECT_GE(area, c.min_area);
        if (area <= 0) continue;
        // The box's edges finely (the nearest point lies there unless a
        // curve enters the box) and its inside coarsely.
        std::vector<Slug_Point2D> points;
        for (float x = box[0]; x <= box[2]; x += 0.25f) points.push_back({x, box[1]}), points.push_back({x, box[3]});
        for (float y = box[1]; y <= box[3]; y += 0.25f) points.push_back({box[0], y}), points.push_back({box[2], y});
        for (float y = box[1]; y <= box[3]; y += 2.0f)
            for (float x = box[0]; x <= box[2]; x += 2.0f) points.push_back({x, y});
        float nearest = INFINITY;
        for (const Slug_Point2D& p : points)
            for (const auto& q : c.curves)
                for (int i = 0; i <= 256; ++i) {
                    const float t = i / 256.0f, s = 1 - t;
                    const float px = s * s * q.p[0].x + 2 * s * t * q.p[1].x + t * t * q.p[2].x;
                    const float py = s * s * q.p[0].y + 2 * s * t * q.p[1].y + t * t * q.p[2].y;
                    nearest = std::min(nearest, std::hypot(px - p.x, py - p.y));
                }
        // The smallest distance over the sampled points, with a small allowance for rounding: a
        // width of 3 needs 2.5 less 0.001.
        EXPECT_GE(nearest, c.width * 0.5f + 1.0f - 1e-3f);
    }
}
