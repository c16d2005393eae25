// Shape writers: see the header.
#include "shape_writers.h"

#include "trace_events.h"

#include "atlas.h"
#include "debug_draw.h"
#include "log.h"
#include "text_geometry.h"
#include "text_measure.h"
#include "text_slot.h"
#include "vx_app.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

// A 16-bit index reaches vertices 0 to 65535, so a range may end exactly at this count.
constexpr uint32_t U16_VERTEX_LIMIT = 65536;
// Counting and building must use the same options, or the built band data could differ from the
// texels reserved for it.
const Slug_Band_Options FILL_BANDS{32, 0, 1.0f};

// Widgets already warned about a range past 16-bit indices.
std::unordered_set<int64_t>& warned_widgets() {
    // Lives across frames, which is what keeps a warning from repeating;
    // geometry_u16_warnings_reset empties it.
    static std::unordered_set<int64_t> set;
    return set;
}

// The standard sRGB decoding for a channel in 0 to 1: 0.5 becomes about 0.214.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Alpha is the top byte, so 0x00FFFFFF is transparent whatever its other channels hold.
bool transparent(uint32_t color) { return (color >> 24) == 0; }

Slug_ColorRGBA slug_color(uint32_t color) {
    float c[4];
    color_u32_to_linear_rgba(color, c);
    return {c[0], c[1], c[2], c[3]};
}

// A null context gives a null app, so callers need to test only the result.
VX_App* app_of(const Widget_Geometry_Context* ctx) { return ctx ? ctx->state : nullptr; }

// The kit writes texels linearly from the region's corner plus the offset.
Slug_Texture_Dest region_dest(void* texels, Slug_Texture_Type type, uint32_t w, uint32_t h, const Atlas_Item* region,
                              uint32_t offset) {
    // The offset wraps at the atlas width, not at the region's, as atlas_texel_position describes.
    const Slug_Integer2D p = atlas_texel_position(region->x, region->y, offset, w);
    return {texels, type, int32_t(w), int32_t(h), p.x, p.y};
}

// Whether `texels` texels written from the destination's first texel stay
// inside its atlas: the kit is never handed a place it would write past.
bool texels_fit(const Slug_Texture_Dest& d, uint32_t texels) {
    // Ruling out negative values first keeps the unsigned casts below meaningful.
    if (d.x < 0 || d.y < 0 || d.width <= 0 || d.height <= 0) return false;
    // Works in 64 bits so that the product cannot overflow. In an atlas of 8 by 4, a destination
    // at (6, 1) starts at texel 14: 18 texels end exactly at 32 and fit, 19 do not.
    const uint64_t start = uint64_t(d.y) * uint64_t(d.width) + uint64_t(d.x);
    return start + texels <= uint64_t(d.width) * uint64_t(d.height);
}

// Indices come out relative to the shape's own first vertex, so the callers add the vertex offset
// after the build.
Slug_Geometry_Buffer geometry_at(Slug_Vertex4U* verts, uint16_t* indices) {
    return {verts, indices, 0, Slug_Vertex_Type_Vertex4U, Slug_Index_Type_Index16};
}

// Turns shape-relative indices into slot-relative ones: with base 100, index 3 becomes 103. The
// callers have passed geometry_u16_range_ok first, so the sum does not wrap.
void rebase(uint16_t* indices, uint32_t count, uint32_t base) {
    if ((base & 0xFFFF) == 0) return;
    for (uint32_t i = 0; i < count; ++i) indices[i] = static_cast<uint16_t>(indices[i] + base);
}

// The same radius is passed for both axes; callers treat a result of zero or less as no shape.
int32_t rounded_rect_curves(float x, float y, float w, float h, float radius, Slug_QuadraticBezier2D curves[16]) {
    return slug_make_rounded_rect_curves({x, y}, {x + w, y + h}, {radius, radius}, curves);
}

// The corner radius the outline's curves were made with, or -1 when the
// corners are not circular (a box too small for its radius squeezes them
// into ellipses). The box is where the curves' control points lie, which is
// where both shaders place it.
float box_corner_radius(const Slug_QuadraticBezier2D* curves, int32_t n, float w, float h, float radius,
                        float* box_w = nullptr, float* box_h = nullptr) {
    // An infinite or NaN radius counts as square corners, and so does a negative one.
    const float r = std::isfinite(radius) ? std::max(radius, 0.0f) : 0.0f;
    // Each axis limits the radius to half its side. A box of 100 by 20 with radius 15 gives 15 and
    // 10, so it is refused; with radius 10 both are 10 and it qualifies.
    const float rx = std::min(r, w * 0.5f), ry = std::min(r, h * 0.5f);
    if (rx != ry || n <= 0) return -1;
    // The bounds start inverted, so the first control point sets all four.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int32_t i = 0; i < n; ++i)
        for (const Slug_Point2D& p : curves[i].p) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    // The allowance grows with the longer side and never drops below 0.001: a box of 200 by 50 may
    // differ by 0.2. Beyond that the curves do not describe the requested box and the shortcut is
    // refused.
    const float tolerance = 1e-3f * std::max(1.0f, std::max(w, h));
    if (std::fabs((x1 - x0) - w) > tolerance || std::fabs((y1 - y0) - h) > tolerance) return -1;
    // The outputs get the measured size, not the requested one, and are left untouched when the
    // function returns -1.
    if (box_w) *box_w = x1 - x0;
    if (box_h) *box_h = y1 - y0;
    return rx;
}

// The fill shader can cover a plain-coloured box with circular corners from
// its distance alone instead of walking the curves, which on the CPU device
// is most of a fill's cost. The vertices name the corner radius (the bounds
// come from the banding); the texels stay as they are for everything else
// that reads the fill. Gradients use these fields and keep the curves.
void mark_rounded_box(Slug_Vertex4U* verts, uint32_t count, const Slug_Fill_Data& fill,
                      const Slug_QuadraticBezier2D* curves, int32_t n, float w, float h, float radius) {
    if (fill.gradient_type == Slug_Gradient_Linear) return;
    const float r = box_corner_radius(curves, n, w, h, radius);
    // The vertices stay as built, so the shader goes on walking the curves.
    if (r < 0) return;
    // Replaces the whole jacobian, so it must come after slug_build_fill has written the vertices.
    for (uint32_t i = 0; i < count; ++i) verts[i].jacobian = {0, 0, r, 2};
}

// The same for a closed outline: the stroke shader measures the distance to
// the box instead of to each curve. Its vertices keep the run of curves
// near them; the box's size goes in the fields strokes leave free (the
// height, never 0 for an outline, says the box is there).
void mark_rounded_outline(Slug_Vertex4U* verts, uint32_t count, const Slug_QuadraticBezier2D* curves, int32_t n,
                          float w, float h, float radius) {
    float box_w = 0, box_h = 0;
    const float r = box_corner_radius(curves, n, w, h, radius, &box_w, &box_h);
    if (r < 0) return;
    // Sets just these three fields and keeps the rest of what slug_build_stroke wrote, so it too
    // has to follow the build.
    for (uint32_t i = 0; i < count; ++i) {
        verts[i].jacobian.x = box_w;
        verts[i].jacobian.w = r;
        verts[i].banding.w = box_h;
    }
}

// All zeros means nothing to draw: callers test for fewer than one vertex or triangle. The count
// is of triangles, so index counts are three times as large.
struct Fill_Count {
    int32_t verts = 0, tris = 0;
    uint32_t curve_texels = 0, band_texels = 0;
};

// Called when a shape is declared and again when it is written. The slot knows only its totals, so
// the writer recounts to find out how far this one shape advances the cursor.
Fill_Count count_fill(VX_App* a, const Slug_Fill_Data* fill, const Slug_QuadraticBezier2D* curves, int32_t n) {
    Fill_Count out;
    if (a == nullptr || a->fill_workspace == nullptr || n <= 0) return out;
    const Slug_Integer2D size{int32_t(a->fill_atlas_width), int32_t(a->fill_atlas_height)};
    Slug_Integer2D cext{}, bext{};
    slug_count_fill(fill, n, curves, size, &cext, size, &bext, &out.verts, &out.tris, &FILL_BANDS, a->fill_workspace);
    // The kit reports an extent as full rows plus a remainder; offsets within a region are linear,
    // so it is flattened here.
    out.curve_texels = atlas_extent_texels(cext, a->fill_atlas_width);
    out.band_texels = atlas_extent_texels(bext, a->fill_atlas_width);
    return out;
}

// Adds to what the declaration already holds, so many shapes can share one range. Ten triangles
// add 30 indices.
void declare_fill(Geometry_Decl* decl, const Fill_Count& c) {
    if (decl == nullptr || c.verts < 1 || c.tris < 1) return;
    decl->fill_verts += uint32_t(c.verts);
    decl->fill_indices += 3 * uint32_t(c.tris);
    decl->fill_curve_texels += c.curve_texels;
    decl->fill_band_texels += c.band_texels;
    decl->has_fill = true;
}

// Keeps the extent beside the flattened count because the tracing call wants it in the kit's form.
struct Stroke_Count {
    int32_t verts = 0, tris = 0;
    uint32_t texels = 0;
    Slug_Integer2D extent{0, 0};  // the texels as the kit counts them
};

// Needs no workspace, unlike count_fill, so strokes can be counted when fills cannot.
Stroke_Count count_stroke(VX_App* a, const Slug_Stroke_Data* stroke, uint32_t flags,
                          const Slug_QuadraticBezier2D* curves, int32_t n) {
    Stroke_Count out;
    if (a == nullptr || n <= 0) return out;
    slug_count_stroke(stroke, flags, n, curves, {int32_t(a->stroke_atlas_width), int32_t(a->stroke_atlas_height)},
                      &out.extent, &out.verts, &out.tris, 0);
    out.texels = atlas_extent_texels(out.extent, a->stroke_atlas_width);
    return out;
}

// Empty counts leave the declaration untouched, has_stroke included.
void declare_stroke(Geometry_Decl* decl, const Stroke_Count& c) {
    if (decl == nullptr || c.verts < 1 || c.tris < 1) return;
    decl->stroke_verts += uint32_t(c.verts);
    decl->stroke_indices += 3 * uint32_t(c.tris);
    decl->stroke_texels += c.texels;
    decl->has_stroke = true;
}

// The stroke write shared by outlines, rings and polylines: room check,
// build into the slot when it has a region, rebase, advance.
void write_stroke(Geometry_Slot* slot, Widget_Geometry_Context* ctx, const Slug_Stroke_Data* stroke, uint32_t flags,
                  const Slug_QuadraticBezier2D* curves, int32_t n, uint32_t* v_offset, uint32_t* i_offset,
                  uint32_t* texel_offset, const char* what, bool trace_texels = false, const float* box = nullptr) {
    VX_App* a = app_of(ctx);
    // Returning here, or at the checks that follow, advances no offset, so the next shape starts
    // where this one would have.
    if (a == nullptr || slot == nullptr || !slot->valid || slot->stroke_verts.empty() || n <= 0) return;
    const Stroke_Count c = count_stroke(a, stroke, flags, curves, n);
    if (c.verts < 1 || c.tris < 1) return;
    const uint32_t nv = uint32_t(c.verts), ni = 3 * uint32_t(c.tris);
    // The slot's spans are the hard limit; a shape that does not fit is dropped whole rather than
    // cut.
    if (*v_offset + nv > slot->stroke_verts.size() || *i_offset + ni > slot->stroke_indices.size()) return;
    if (!geometry_u16_range_ok(ctx, *v_offset, nv, what)) return;
    // Without a region or CPU texels the build is skipped, but the offsets below still advance, so
    // later shapes keep the places they were counted for.
    if (slot->stroke_region != nullptr && !a->stroke_curve_cpu.empty()) {
        const Slug_Texture_Dest dest =
            region_dest(a->stroke_curve_cpu.data(), Slug_Texture_Float32, a->stroke_atlas_width,
                        a->stroke_atlas_height, slot->stroke_region, texel_offset ? *texel_offset : 0);
        // A shape whose texels would leave the atlas keeps its reserved
        // space unwritten, like one without a region.
        if (texels_fit(dest, c.texels)) {
            Slug_Geometry_Buffer g = geometry_at(&slot->stroke_verts[*v_offset], &slot->stroke_indices[*i_offset]);
            const Slug_Placement place{{0, 0}};
            slug_build_stroke(stroke, flags, n, curves, &dest, &g, &place, 0);
            // box: width, height and corner radius of a closed outline.
            if (box) mark_rounded_outline(&slot->stroke_verts[*v_offset], nv, curves, n, box[0], box[1], box[2]);
            // The base is the offset within this slot's vertex range, not a position in a larger
            // buffer.
            rebase(&slot->stroke_indices[*i_offset], ni, *v_offset);
            if (trace_texels && trace_geometry_active())
                trace_geometry_emit_stroke_texel_stats(ctx, a->stroke_curve_cpu.data()->data, dest.x, dest.y,
                                                       c.extent.x, c.extent.y, dest.width, dest.height);
        }
    }
    *v_offset += nv;
    *i_offset += ni;
    // Advances by the counted texels even when nothing was built. A caller that passes null has
    // each of its strokes start at the region's corner.
    if (texel_offset) *texel_offset += c.texels;
}

}  // namespace

// ---- Cursor and colour ---------------------------------------------------------

void color_u32_to_linear_rgba(uint32_t color, float out[4]) {
    // The lowest byte is the first channel and the top byte is alpha: 0x80FF0000 gives 0, 0, 1 and
    // about 0.502.
    for (int i = 0; i < 4; ++i) out[i] = float((color >> (8 * i)) & 0xFF) / 255.0f;
    if (text_linear_color_output())
        for (int i = 0; i < 3; ++i) out[i] = srgb_to_linear(out[i]);
}

// The switch is kept by the text code, so shapes and text cannot disagree about the colour space.
void set_linear_color_output(bool on) { text_set_linear_color_output(on); }
bool linear_color_output() { return text_linear_color_output(); }

Slug_Integer2D atlas_texel_position(int32_t rx, int32_t ry, uint32_t n, uint32_t width) {
    // Without a width there is no row to wrap to, and the division below would be by zero.
    if (width == 0) return {rx, ry};
    // Texels run on along the atlas row and continue at column 0 of the next row, not at the
    // region's left edge. With width 8, corner (6, 1) and n = 5, the linear position is 11, which
    // gives (3, 2).
    const uint64_t linear = uint64_t(uint32_t(rx)) + n;
    return {int32_t(linear % width), ry + int32_t(linear / width)};
}

// Full rows count at the atlas width and the last, partial row by its x: an extent of (5, 2) in an
// atlas 100 wide is 205 texels.
uint32_t atlas_extent_texels(Slug_Integer2D extent, uint32_t width) {
    return width * uint32_t(extent.y) + uint32_t(extent.x);
}

// A start of 65000 with 536 vertices ends at the limit and passes; 537 fail. The sum is taken in
// 64 bits so that it cannot wrap to a small number. Callers drop the shape on false.
bool geometry_u16_range_ok(const Widget_Geometry_Context* ctx, uint32_t start, uint32_t count, const char* what) {
    if (uint64_t(start) + count <= U16_VERTEX_LIMIT) return true;
    // Calls without a context share the key -1, so they warn once between them.
    const int64_t widget = ctx ? ctx->trace_widget_index : -1;
    // Once per widget: the same shape fails again every frame.
    if (warned_widgets().insert(widget).second) {
        VX_LOG_WARN("u16 overflow: %s vertex offset exceeds 65535", what);
        VX_TRACE("render", "widget %lld: shape of %u vertices at %u skipped", static_cast<long long>(widget), count,
                 start);
    }
    return false;
}

// After this, a widget that still overflows is reported again.
void geometry_u16_warnings_reset() { warned_widgets().clear(); }

// ---- Fills ----------------------------------------------------------------------

void shape_count_filled_rect(Widget_Geometry_Context* ctx, float x, float y, float w, float h, float radius,
                             uint32_t out[4]) {
    // The order is vertices, indices, curve texels, band texels. They are zeroed first so that any
    // early return reads as nothing to draw.
    out[0] = out[1] = out[2] = out[3] = 0;
    VX_App* a = app_of(ctx);
    // Written as a negated comparison so that NaN is refused too; w <= 0 would let it through.
    if (!(w > 0) || !(h > 0) || a == nullptr || a->fill_workspace == nullptr) return;
    Slug_QuadraticBezier2D curves[16];
    const int32_t n = rounded_rect_curves(x, y, w, h, radius, curves);
    Slug_Fill_Data fill;
    // Default data is enough for counting, since the caller's colour is not known here. Gradient
    // rectangles declare their space through this function as well.
    slug_set_default_fill_data(&fill);
    const Fill_Count c = count_fill(a, &fill, curves, n);
    if (c.verts < 1 || c.tris < 1) return;
    out[0] = uint32_t(c.verts);
    out[1] = 3 * uint32_t(c.tris);
    out[2] = c.curve_texels;
    out[3] = c.band_texels;
}

// Bit 1 of mode adds the shape to the declaration and bit 2 writes it to the slot. A caller
// normally declares all its shapes, allocates, then repeats the same calls to write.
void geometry_emit_filled_rect(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                               Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float x, float y,
                               float w, float h, float radius) {
    if (!(w > 0) || !(h > 0) || transparent(color)) return;
    VX_App* a = app_of(ctx);
    // With the batch available a rectangle is a single instance and takes no curve geometry. The
    // answer has to be the same in both passes, or the space would have been counted for the other
    // path.
    if (a && a->simple.simple_rect_ready && a->simple.simple_rect_batch) {
        if ((mode & 1) && decl) {
            decl->simple_rect_count += 1;
            decl->has_simple_rect = true;
        }
        if ((mode & 2) && trace_geometry_active()) trace_geometry_emit_rect(ctx, color, true, x, y, w, h, radius);
        // An instance beyond the counted number is dropped, and the offset moves only when one is
        // written.
        if ((mode & 2) && slot && slot->valid && cursor && cursor->simple_rect_offset < slot->simple_rect_instances.size()) {
            Simple_Rect_Instance& r = slot->simple_rect_instances[cursor->simple_rect_offset++];
            // Resets the fields not assigned below, so nothing stays from an earlier use of the
            // instance.
            r = Simple_Rect_Instance{};
            r.x = x;
            r.y = y;
            r.w = w;
            r.h = h;
            color_u32_to_linear_rgba(color, r.color);
            r.radius = radius;
        }
        return;
    }
    if (mode & 1) {
        uint32_t c[4];
        shape_count_filled_rect(ctx, x, y, w, h, radius, c);
        // Texels are declared only along with vertices and indices, so an empty shape reserves
        // nothing.
        if (decl && c[0] != 0 && c[1] != 0) {
            decl->fill_verts += c[0];
            decl->fill_indices += c[1];
            decl->fill_curve_texels += c[2];
            decl->fill_band_texels += c[3];
            decl->has_fill = true;
        }
    }
    if ((mode & 2) && a) {
        // Traced before the write, so a rectangle the writer then refuses still appears in the
        // trace.
        if (trace_geometry_active()) trace_geometry_emit_rect(ctx, color, false, x, y, w, h, radius);
        Slug_Fill_Data fill;
        slug_set_default_fill_data(&fill);
        fill.fill_color = slug_color(color);
        grid_write_filled_rect_with_fill_data(slot, ctx, cursor, &fill, x, y, w, h, radius);
    }
}

// Recounts the shape, checks it against the slot, builds it at the cursor and moves the cursor on.
// Several shapes share one slot this way, provided they are written in one run with the same
// cursor.
void grid_write_filled_rect_with_fill_data(Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                           Geometry_Write_Cursor* cursor, const Slug_Fill_Data* fill, float x,
                                           float y, float w, float h, float radius) {
    VX_App* a = app_of(ctx);
    // An empty vertex span means the slot has no fill part. None of these cases moves the cursor.
    if (slot == nullptr || !slot->valid || slot->fill_verts.empty() || !(w > 0) || !(h > 0) || a == nullptr ||
        cursor == nullptr)
        return;
    Slug_QuadraticBezier2D curves[16];
    const int32_t n = rounded_rect_curves(x, y, w, h, radius, curves);
    if (n <= 0) return;
    Slug_Fill_Data copy = *fill;
    const Fill_Count c = count_fill(a, &copy, curves, n);
    if (c.verts < 1 || c.tris < 1) return;
    const uint32_t nv = uint32_t(c.verts), ni = 3 * uint32_t(c.tris);
    // Both ranges are checked before anything is written, so a shape is never left with vertices
    // but no indices.
    if (cursor->v_offset + nv > slot->fill_verts.size() || cursor->i_offset + ni > slot->fill_indices.size()) return;
    if (!geometry_u16_range_ok(ctx, cursor->v_offset, nv, "grid fill")) return;
    if (slot->curve_region && slot->band_region && !a->fill_curve_cpu.empty()) {
        const uint32_t W = a->fill_atlas_width, H = a->fill_atlas_height;
        const Slug_Texture_Dest cd =
            region_dest(a->fill_curve_cpu.data(), Slug_Texture_Float16, W, H, slot->curve_region, cursor->texel_offset);
        const Slug_Texture_Dest bd = region_dest(a->fill_band_cpu.data(), Slug_Texture_Uint16, W, H, slot->band_region,
                                                 cursor->band_texel_offset);
        // The vertices refer to curve and band data together, so one misfit means neither is
        // built.
        if (texels_fit(cd, c.curve_texels) && texels_fit(bd, c.band_texels)) {
            Slug_Geometry_Buffer g =
                geometry_at(&slot->fill_verts[cursor->v_offset], &slot->fill_indices[cursor->i_offset]);
            // No shift is needed, because the curves were made at their final position.
            const Slug_Placement place{{0, 0}};
            slug_build_fill(&copy, n, curves, &cd, &bd, &g, &place, &FILL_BANDS, a->fill_workspace);
            mark_rounded_box(&slot->fill_verts[cursor->v_offset], nv, copy, curves, n, w, h, radius);
            // Done last, since the build numbers the indices from the shape's own first vertex.
            rebase(&slot->fill_indices[cursor->i_offset], ni, cursor->v_offset);
        }
        // Moves on even when the texels did not fit, keeping later shapes aligned with the
        // declaration. Without regions the texel offsets stay, while the vertex and index offsets
        // below advance all the same.
        cursor->texel_offset += c.curve_texels;
        cursor->band_texel_offset += c.band_texels;
    }
    cursor->v_offset += nv;
    cursor->i_offset += ni;
}

void geometry_emit_gradient_rect(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                 Geometry_Write_Cursor* cursor, uint32_t first, uint32_t second, bool vertical,
                                 uint32_t mode, float x, float y, float w, float h, float radius) {
    // One visible end is enough, because the gradient can fade from or to a transparent colour.
    if (!(w > 0) || !(h > 0) || (transparent(first) && transparent(second))) return;
    // There is no instance path for gradients, so the space is always counted as curve geometry.
    if (mode & 1) {
        uint32_t c[4];
        shape_count_filled_rect(ctx, x, y, w, h, radius, c);
        if (decl && c[0] != 0 && c[1] != 0) {
            decl->fill_verts += c[0];
            decl->fill_indices += c[1];
            decl->fill_curve_texels += c[2];
            decl->fill_band_texels += c[3];
            decl->has_fill = true;
        }
    }
    if (!(mode & 2)) return;
    if (app_of(ctx) && trace_geometry_active())
        trace_geometry_emit_rect_gradient(ctx, first, second, vertical, x, y, w, h, radius);
    Slug_Fill_Data fill;
    slug_set_default_fill_data(&fill);
    fill.fill_color = {1, 1, 1, 1};
    fill.gradient_type = Slug_Gradient_Linear;
    fill.gradient_color[0] = slug_color(first);
    fill.gradient_color[1] = slug_color(second);
    // t = a * px + b * py + c: 0 at the first edge, 1 at the opposite one.
    fill.gradient_line = vertical ? Slug_Bivector3D{0, 1.0f / h, -y / h} : Slug_Bivector3D{1.0f / w, 0, -x / w};
    grid_write_filled_rect_with_fill_data(slot, ctx, cursor, &fill, x, y, w, h, radius);
}

// Works like the rectangle writer, except that the shape is built in temporary arrays and moved to
// its centre afterwards.
void slot_write_circle(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                       Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float cx, float cy,
                       float radius) {
    if (!(radius > 0)) return;
    VX_App* a = app_of(ctx);
    if (a == nullptr || a->fill_workspace == nullptr) return;
    Slug_QuadraticBezier2D curves[32];
    // Made around the origin, so the counts depend on the radius and not on where the circle
    // stands.
    const int32_t n = slug_make_circle_curves({0, 0}, {radius, radius}, curves, 0, 11);
    Slug_Fill_Data fill;
    slug_set_default_fill_data(&fill);
    if (mode & 1) declare_fill(decl, count_fill(a, &fill, curves, n));
    if ((mode & 2) && trace_geometry_active()) trace_geometry_emit_circle_fill(ctx, color, cx, cy, radius);
    if (!(mode & 2) || slot == nullptr || !slot->valid || slot->fill_verts.empty() || cursor == nullptr) return;
    fill.fill_color = slug_color(color);
    // The same curves as in the declaring pass give the same counts, which the cursor depends on.
    const Fill_Count c = count_fill(a, &fill, curves, n);
    if (c.verts < 1 || c.tris < 1) return;
    const uint32_t nv = uint32_t(c.verts), ni = 3 * uint32_t(c.tris);
    if (cursor->v_offset + nv > slot->fill_verts.size() || cursor->i_offset + ni > slot->fill_indices.size()) return;
    // Without regions the circle is left out and no offset moves, unlike in the rectangle writer,
    // which still advances its vertices and indices.
    if (!slot->curve_region || !slot->band_region || a->fill_curve_cpu.empty()) return;
    if (!geometry_u16_range_ok(ctx, cursor->v_offset, nv, "circle fill")) return;
    // Built at the origin into the reusable arrays, then moved while copied.
    a->fill_temp_vertices.resize(nv);
    // Sized in triangles, each holding three indices.
    a->fill_temp_triangles.resize(uint32_t(c.tris));
    const uint32_t W = a->fill_atlas_width, H = a->fill_atlas_height;
    const Slug_Texture_Dest cd =
        region_dest(a->fill_curve_cpu.data(), Slug_Texture_Float16, W, H, slot->curve_region, cursor->texel_offset);
    const Slug_Texture_Dest bd =
        region_dest(a->fill_band_cpu.data(), Slug_Texture_Uint16, W, H, slot->band_region, cursor->band_texel_offset);
    // The kit wants a flat run of 16-bit indices, so the triangle array is passed as one. This
    // relies on a triangle being exactly three packed uint16_t.
    Slug_Geometry_Buffer g = geometry_at(a->fill_temp_vertices.data(),
                                         reinterpret_cast<uint16_t*>(a->fill_temp_triangles.data()));
    const Slug_Placement place{{0, 0}};
    slug_build_fill(&fill, n, curves, &cd, &bd, &g, &place, &FILL_BANDS, a->fill_workspace);
    // A circle is a box of twice the radius whose corners take up half of each side: radius 10
    // gives a box of 20 by 20 with corner radius 10, so the distance shortcut applies.
    mark_rounded_box(a->fill_temp_vertices.data(), nv, fill, curves, n, 2 * radius, 2 * radius, radius);
    for (uint32_t i = 0; i < nv; ++i) {
        Slug_Vertex4U v = a->fill_temp_vertices[i];
        // Only the position moves. The other vertex fields and the texels stay in the coordinates
        // around the origin in which the curves were built.
        v.position.x += cx;
        v.position.y += cy;
        slot->fill_verts[cursor->v_offset + i] = v;
    }
    // Copies and rebases in one step; the range check above keeps the sums within 16 bits.
    for (uint32_t t = 0; t < uint32_t(c.tris); ++t)
        for (int k = 0; k < 3; ++k)
            slot->fill_indices[cursor->i_offset + 3 * t + k] =
                static_cast<uint16_t>(a->fill_temp_triangles[t].index[k] + cursor->v_offset);
    cursor->v_offset += nv;
    cursor->i_offset += ni;
    cursor->texel_offset += c.curve_texels;
    cursor->band_texel_offset += c.band_texels;
}

// ---- Strokes ----------------------------------------------------------------------

Slug_Stroke_Data shape_stroke_data(uint32_t color, float width) {
    // Shared by the counting and the writing side of outlines and lines. Caps and joins add
    // geometry, so a style set on one side alone would make the counts disagree.
    Slug_Stroke_Data s;
    slug_set_default_stroke_data(&s);
    s.stroke_width = width;
    s.stroke_color = slug_color(color);
    s.cap_type = Slug_StrokeCap_Round;
    s.join_type = Slug_StrokeJoin_Round;
    s.miter_limit = 0;
    return s;
}

// Returns the texels and puts vertices and indices in the out parameters, all zero when there is
// nothing to draw. Radius comes before width here, the reverse of slot_write_rect_stroke.
uint32_t rect_stroke_geometry_counts(Widget_Geometry_Context* ctx, uint32_t color, uint32_t* verts,
                                     uint32_t* indices, float x, float y, float w, float h, float radius,
                                     float width) {
    *verts = *indices = 0;
    VX_App* a = app_of(ctx);
    if (!(w > 0) || !(h > 0) || !(width > 0) || a == nullptr) return 0;
    Slug_QuadraticBezier2D curves[16];
    const int32_t n = rounded_rect_curves(x, y, w, h, radius, curves);
    if (n <= 0) return 0;
    const Slug_Stroke_Data stroke = shape_stroke_data(color, width);
    // The closed flag has to match the one used when writing, since an open path would get caps
    // and a different count.
    const Stroke_Count c = count_stroke(a, &stroke, Slug_Stroke_Closed, curves, n);
    if (c.verts < 1 || c.tris < 1) return 0;
    *verts = uint32_t(c.verts);
    *indices = 3 * uint32_t(c.tris);
    return c.texels;
}

// Takes three separate offsets rather than a cursor, and leaves all of them alone when it refuses
// a shape.
void slot_write_rect_stroke(Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t color, uint32_t* v_offset,
                            uint32_t* i_offset, uint32_t* texel_offset, float x, float y, float w, float h,
                            float width, float radius) {
    if (slot == nullptr || !slot->valid || slot->stroke_verts.empty()) return;
    if (transparent(color) || !(width > 0) || !(w > 0) || !(h > 0) || app_of(ctx) == nullptr) return;
    Slug_QuadraticBezier2D curves[16];
    const int32_t n = rounded_rect_curves(x, y, w, h, radius, curves);
    const Slug_Stroke_Data stroke = shape_stroke_data(color, width);
    // Lets write_stroke mark the vertices for the box shortcut; box_corner_radius still decides
    // whether the outline qualifies.
    const float box[3] = {w, h, radius};
    write_stroke(slot, ctx, &stroke, Slug_Stroke_Closed, curves, n, v_offset, i_offset, texel_offset,
                 "rectangle outline", true, box);
}

void slot_write_circle_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                              Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float cx, float cy,
                              float radius, float width) {
    if (transparent(color) || !(width > 0) || !(radius > 0)) return;
    VX_App* a = app_of(ctx);
    if (a == nullptr) return;
    Slug_QuadraticBezier2D curves[32];
    // Unlike the filled circle, the outline is made at its real centre, so it needs no move after
    // the build.
    const int32_t n = slug_make_circle_curves({cx, cy}, {radius, radius}, curves, 0, 11);
    const Slug_Stroke_Data stroke = shape_stroke_data(color, width);
    if (mode & 1) declare_stroke(decl, count_stroke(a, &stroke, Slug_Stroke_Closed, curves, n));
    if ((mode & 2) && trace_geometry_active()) trace_geometry_emit_circle_stroke(ctx, color, cx, cy, radius, width);
    // The circle seen as a box with sides of twice the radius, which qualifies for the same
    // shortcut as a rectangle.
    const float box[3] = {2 * radius, 2 * radius, radius};
    if ((mode & 2) && cursor)
        write_stroke(slot, ctx, &stroke, Slug_Stroke_Closed, curves, n, &cursor->v_offset, &cursor->i_offset,
                     &cursor->texel_offset, "circle outline", true, box);
}

// The caller supplies stroke data and flags, and must pass the same ones in both modes so that the
// counts match. No box is given, since a free path has no rectangle to measure against.
void grid_write_polyline_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                                Geometry_Write_Cursor* cursor, const Slug_Stroke_Data* stroke, uint32_t flags,
                                std::span<const Slug_QuadraticBezier2D> curves, uint32_t mode) {
    VX_App* a = app_of(ctx);
    if (a == nullptr || curves.empty()) return;
    const int32_t n = int32_t(curves.size());
    if (mode & 1) declare_stroke(decl, count_stroke(a, stroke, flags, curves.data(), n));
    if ((mode & 2) && cursor)
        write_stroke(slot, ctx, stroke, flags, curves.data(), n, &cursor->v_offset, &cursor->i_offset,
                     &cursor->texel_offset, "grid polyline stroke");
}

void grid_write_line_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                            Geometry_Write_Cursor* cursor, uint32_t color, uint32_t mode, float x0, float y0, float x1,
                            float y1, float width) {
    if (transparent(color) || !(width > 0)) return;
    // The width test above lets infinity through and the coordinates have had no test at all, so
    // non-finite values are stopped here before they reach the kit or an instance.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(width))
        return;
    VX_App* a = app_of(ctx);
    if (a == nullptr) return;
    // Placed ahead of the branch, so a line is traced whichever path draws it.
    if ((mode & 2) && trace_geometry_active()) trace_geometry_emit_line_stroke(ctx, color, x0, y0, x1, y1, width);
    // As with rectangles, the choice must not change between declaring and writing.
    if (a->simple.simple_line_ready && a->simple.simple_line_batch) {
        if ((mode & 1) && decl) {
            decl->simple_line_count += 1;
            decl->has_simple_line = true;
        }
        // Two limits apply, the span itself and the slot's own line count; a line past either is
        // dropped.
        if ((mode & 2) && slot && slot->valid && cursor && cursor->simple_line_offset < slot->simple_line_instances.size() &&
            cursor->simple_line_offset < slot->simple_line_count) {
            Simple_Line_Instance& l = slot->simple_line_instances[cursor->simple_line_offset++];
            l = Simple_Line_Instance{};
            l.p0[0] = x0;
            l.p0[1] = y0;
            l.p1[0] = x1;
            l.p1[1] = y1;
            color_u32_to_linear_rgba(color, l.color);
            l.width = width;
        }
        return;
    }
    const Slug_Stroke_Data stroke = shape_stroke_data(color, width);
    // A straight line as a quadratic curve, with its control point halfway: from (0, 0) to (10, 4)
    // it lies at (5, 2).
    const Slug_QuadraticBezier2D curve{{{x0, y0}, {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}, {x1, y1}}};
    // Flags of 0 leave the path open, so its two ends get the round caps.
    if (mode & 1) declare_stroke(decl, count_stroke(a, &stroke, 0, &curve, 1));
    if ((mode & 2) && cursor)
        write_stroke(slot, ctx, &stroke, 0, &curve, 1, &cursor->v_offset, &cursor->i_offset, &cursor->texel_offset,
                     "grid line stroke");
}

void grid_copy_rebased_indices(std::span<uint16_t> dst, std::span<const uint16_t> src, uint32_t base) {
    // A destination that is too short receives nothing at all.
    if (dst.size() < src.size()) return;
    for (size_t i = 0; i < src.size(); ++i) {
        const uint64_t v = uint64_t(src[i]) + base;
        // Stops at the first index that no longer fits 16 bits. With base 65530 the indices 4, 5
        // and 6 write 65534 and 65535 and stop at the third; the rest of dst keeps its old
        // contents.
        if (v > 0xFFFF) return;
        dst[i] = uint16_t(v);
    }
}

// ---- Traced emitters ------------------------------------------------------------

float geometry_emit_text(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                         std::string_view text, Font_Asset font, float size, float x, float baseline, float tracking,
                         uint32_t color, uint32_t mode, Text_Slot_Usage* usage, const Geometry_Text_Clip& clip) {
    // Returns the run's width in either mode, so callers can lay out from the result; runs refused
    // while writing give 0.
    if (text.empty()) return 0;
    VX_App* a = app_of(ctx);
    // The kit takes the clip relative to the run's origin, y down.
    Text_Clip kit_clip{0, 0, 0, 0, false};
    // An enabled clip that is empty on both axes is treated as no clip. With x = 90 and baseline =
    // 50, a clip left of 100 becomes 10 and a top of 40 becomes -10.
    if (clip.enabled && (clip.left < clip.right || clip.top < clip.bottom))
        kit_clip = {clip.left - x, clip.right - x, clip.top - baseline, clip.bottom - baseline, true};
    // Recorded in either mode, before anything can refuse the run.
    if (Debug_Draw_List* list = debug_draw_list_of(ctx))
        debug_draw_add_text(list, text, x, baseline, size, clip, kit_clip, color);
    Text_Geometry_Counts counts{};
    // Counted with the clip applied, so both modes must be given the same clip, size and tracking.
    const bool counted = slug_count_text(text, font, a, kit_clip, &counts, size, tracking);
    uint32_t total_v = 0, total_i = 0;
    if (counted)
        for (int32_t i = 0; i < counts.font_count && i < GEOMETRY_MAX_FONTS; ++i) {
            total_v += counts.verts[i];
            total_i += counts.indices[i];
        }
    // A run with nothing to draw, or one that could not be counted, skips both modes and is still
    // measured at the end.
    if (counted && total_v != 0 && total_i != 0) {
        if ((mode & 1) && decl) {
            // The run and the declaration number their fonts separately. If the declaration holds
            // A and B and the run reports B and C, B is added to entry 1 and C becomes entry 2.
            for (int32_t i = 0; i < counts.font_count && i < GEOMETRY_MAX_FONTS; ++i) {
                int32_t k = 0;
                while (k < decl->text_font_count && decl->text_fonts[k] != counts.fonts[i]) ++k;
                if (k == decl->text_font_count) {
                    if (decl->text_font_count >= GEOMETRY_MAX_FONTS) continue;  // a 17th font is dropped
                    decl->text_fonts[decl->text_font_count++] = counts.fonts[i];
                }
                decl->text_verts[k] += counts.verts[i];
                decl->text_indices[k] += counts.indices[i];
            }
            decl->has_text = decl->text_font_count > 0;
        }
        if (mode & 2) {
            if (ctx == nullptr || slot == nullptr || !slot->valid) return 0;
            if (trace_geometry_active()) trace_geometry_emit_text(ctx, text, font, size, x, baseline, color, clip);
            // A view of the slot for this run alone, indexed by the run's own font order. It
            // starts behind the space that usage records for earlier runs.
            Geometry_Slot narrowed;
            int64_t font_map[GEOMETRY_MAX_FONTS];
            if (!text_geometry_counts_by_font(*slot, nullptr, counts, usage, &narrowed, font_map)) return 0;
            // Each font's part must stay within 16-bit indices of its range.
            for (int32_t i = 0; i < counts.font_count && i < GEOMETRY_MAX_FONTS; ++i)
                if (font_map[i] >= 0 && !geometry_u16_range_ok(ctx, narrowed.text_v_offsets[i], counts.verts[i],
                                                               "text run"))
                    return 0;
            // Receive the vertices and indices really written per font, which may be fewer than
            // were counted.
            int32_t wv[GEOMETRY_MAX_FONTS], wi[GEOMETRY_MAX_FONTS];
            const float width =
                write_text_to_slot(&narrowed, text, font, color, a, size, x, baseline, tracking, kit_clip, wv, wi);
            for (int32_t i = 0; i < counts.font_count && i < GEOMETRY_MAX_FONTS; ++i) {
                // A font without a place in the slot has no range to tidy.
                if (font_map[i] < 0) continue;
                std::span<Slug_Vertex4U> v = narrowed.text_verts[i];
                std::span<uint16_t> ix = narrowed.text_indices[i];
                // Counted space the writer left empty draws nothing stale.
                if (uint32_t(wv[i]) < counts.verts[i] && counts.verts[i] <= v.size())
                    std::memset(&v[wv[i]], 0, (counts.verts[i] - wv[i]) * sizeof(Slug_Vertex4U));
                // Zeroed indices make triangles whose corners are all the same vertex, so they
                // cover no area.
                if (uint32_t(wi[i]) < counts.indices[i] && counts.indices[i] <= ix.size())
                    std::memset(&ix[wi[i]], 0, (counts.indices[i] - wi[i]) * sizeof(uint16_t));
            }
            if (usage) {
                int32_t cv[GEOMETRY_MAX_FONTS], ci[GEOMETRY_MAX_FONTS];
                // Adds the counted amounts, not the written ones, so the next run starts behind
                // this run's full share. Entries past the run's fonts are set to 0 so that no
                // element is left uninitialised.
                for (int32_t i = 0; i < GEOMETRY_MAX_FONTS; ++i) {
                    cv[i] = i < counts.font_count ? int32_t(counts.verts[i]) : 0;
                    ci[i] = i < counts.font_count ? int32_t(counts.indices[i]) : 0;
                }
                text_font_totals_add(usage, counts.font_count, font_map, cv, ci);
            }
            // A width of exactly 0 falls through to measuring.
            if (width != 0 || std::isnan(width)) return width;
        }
    }
    // Reached in counting mode too, so a caller gets a width before anything is written.
    return measure_text_with_asset(text, font, a ? a->font_textures : nullptr, size, tracking).width;
}

// Joins the count and the write of an outline behind the same mode bits as the fills. Outlines
// have no instance path and always take stroke geometry.
void geometry_emit_rect_stroke(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                               Geometry_Write_Cursor* stroke_cursor, uint32_t color, uint32_t mode, float x, float y,
                               float w, float h, float width, float radius) {
    if (transparent(color) || !(width > 0) || !(w > 0) || !(h > 0)) return;
    if (mode & 1) {
        uint32_t v = 0, i = 0;
        // Radius goes before width in this call and after it in the write below.
        const uint32_t texels = rect_stroke_geometry_counts(ctx, color, &v, &i, x, y, w, h, radius, width);
        if (decl && v != 0 && i != 0) {
            decl->stroke_verts += v;
            decl->stroke_indices += i;
            decl->stroke_texels += texels;
            decl->has_stroke = true;
        }
    }
    if ((mode & 2) && app_of(ctx) && trace_geometry_active())
        trace_geometry_emit_rect_stroke(ctx, color, x, y, w, h, width, radius);
    if ((mode & 2) && app_of(ctx) && stroke_cursor)
        slot_write_rect_stroke(slot, ctx, color, &stroke_cursor->v_offset, &stroke_cursor->i_offset,
                               &stroke_cursor->texel_offset, x, y, w, h, width, radius);
}

// ---- Modal filter -----------------------------------------------------------------

bool modal_fill_filter(const Producer_Entry* entry, void*) {
    // Keeps producers that have a valid slot and real fill geometry. One that holds just strokes,
    // text or simple instances has no fill indices and is passed over.
    return entry->slot.valid && entry->snapshot.decl.fill_indices != 0;
}
