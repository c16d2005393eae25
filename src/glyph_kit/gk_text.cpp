// Text operations: defaults, counting and building glyph quads, measuring,
// caret positions and caret location.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gk_layout.h"
#include "log.h"

namespace {

using gk::Layout_Char;
using gk::Layout_Context;
using gk::Layout_Walker;

// Gate for the functions here that walk text: each starts its walker only after this passes. Empty
// text is refused like a missing pointer, so callers must have their own empty result ready (zero
// counts, width 0, zeroed carets) before or instead of walking.
bool context_ok(int32_t font_count, const Slug_Font_Desc* descs, const Slug_Layout_Data* layout, const char* text,
                int32_t length) {
    if (font_count < 1 || font_count > gk::max_fonts || !descs || !layout || !text || length <= 0) return false;
    // Each descriptor needs a header, even for a font the text may never pick, because a
    // character's font is known only once the walk reaches it.
    for (int32_t i = 0; i < font_count; ++i)
        if (!descs[i].font_header) return false;
    // Infinity would pass the comparison with 0, so it needs the isfinite test.
    return std::isfinite(layout->font_size) && layout->font_size > 0;
}

// One glyph quad in pixels after clipping, with how far each side moved.
struct Quad {
    float x0, y0, x1, y1;       // px
    // A set flag means that side was moved onto a clip plane. The build then gives its two corners
    // a zero normal across that side.
    bool trim_l, trim_t, trim_r, trim_b;
};

// The quad of a drawn character, or false when there is none (no outline,
// or clipped away). Counting and building both use this, so they agree.
// Clip planes are relative to the run's start (the pen).
bool glyph_quad(const Layout_Char& c, const Slug_Layout_Data* layout, float em_px, Slug_Point2D pen, Quad* q) {
    // This test comes first because callers index their per-font arrays with c.font once a quad is
    // accepted. Refusing h_bands == 0 also keeps the packed h_bands - 1 in the build from going
    // negative.
    if (c.font < 0 || !c.glyph || c.glyph->h_bands == 0) return false;
    const gk::Glyph* g = c.glyph;
    // Glyph bounds are in em units and y is added without a flip. With em_px 20 and the
    // character's pen at x = 100, bounds of 0.1 to 0.6 become 102 to 112 px.
    q->x0 = c.pen_x + g->min_x * em_px;
    q->x1 = c.pen_x + g->max_x * em_px;
    q->y0 = c.pen_y + g->min_y * em_px;
    q->y1 = c.pen_y + g->max_y * em_px;
    q->trim_l = q->trim_t = q->trim_r = q->trim_b = false;
    // Written as a negated > so that a NaN side is refused along with an empty or inverted box.
    if (!(q->x1 > q->x0) || !(q->y1 > q->y0)) return false;
    const uint32_t flags = layout->layout_flags;
    if (flags & Slug_Layout_ClippingPlanes) {
        // right <= left means no horizontal clip (vertical only).
        if (layout->clip_right > layout->clip_left) {
            // With pen.x 100 and planes at 0 and 50, the limits are 100 and 150. A quad from 140
            // to 160 is cut to 140 to 150 and marked trim_r.
            const float left = pen.x + layout->clip_left, right = pen.x + layout->clip_right;
            if (q->x0 < left) q->x0 = left, q->trim_l = true;
            if (q->x1 > right) q->x1 = right, q->trim_r = true;
        }
        // Vertical clipping needs both flags, since this test sits inside the one for
        // Slug_Layout_ClippingPlanes.
        if ((flags & Slug_Layout_VerticalClip) && layout->clip_bottom > layout->clip_top) {
            const float top = pen.y + layout->clip_top, bottom = pen.y + layout->clip_bottom;
            if (q->y0 < top) q->y0 = top, q->trim_t = true;
            if (q->y1 > bottom) q->y1 = bottom, q->trim_b = true;
        }
        // A quad wholly beyond a plane comes out of the clamps inverted: 155 to 165 against a
        // right limit of 150 becomes 155 to 150. This second test drops it.
        if (!(q->x1 > q->x0) || !(q->y1 > q->y0)) return false;
    }
    return true;
}

// Only the first of the two text colours is used. NaN and negative channels become 0 through the
// negated comparison, and 0.5 becomes 128 (127.5 rounded up).
Slug_Color4U color_of(const Slug_Layout_Data* layout) {
    auto channel = [](float v) {
        if (!(v > 0)) return uint8_t{0};
        if (v >= 1) return uint8_t{255};
        return static_cast<uint8_t>(std::lround(v * 255.0f));
    };
    const Slug_ColorRGBA& c = layout->text_color.color[0];
    return {channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha)};
}

// Walks every drawn quad, in text order, with the per-range vertex cap
// applied the same way for counting and building.
template <typename Visit>
void for_each_quad(const Layout_Context& ctx, Slug_Point2D pen, Visit&& visit, Slug_Point2D* exit = nullptr) {
    Layout_Walker walker;
    gk::layout_begin(&walker, ctx, pen);
    // Vertices accepted so far for each font, because each font fills its own geometry buffer. The
    // tally starts again with each call.
    int32_t vertices[gk::max_fonts] = {};
    bool warned = false;
    Layout_Char c;
    while (gk::layout_next(&walker, &c)) {
        // A character without a font borrows font 0's scale only to avoid a negative index;
        // glyph_quad refuses it before the value matters.
        const float em_px = walker.size * ctx.descs[c.font < 0 ? 0 : c.font].font_scale;
        Quad q;
        if (!glyph_quad(c, ctx.layout, em_px, pen, &q)) continue;
        // A glyph over the cap is skipped but the walk goes on, so other fonts still get their
        // quads and the exit pen still covers the whole text.
        if (vertices[c.font] + 4 > gk::max_range_vertices) {
            if (!warned)
                VX_LOG_WARN("text needs more than %d vertices in one font range; the rest is clipped",
                            gk::max_range_vertices);
            warned = true;
            continue;
        }
        vertices[c.font] += 4;
        visit(c, q, em_px);
    }
    // Taken from the walker and not from the quads, so spaces and clipped or skipped glyphs still
    // move the exit position.
    if (exit) *exit = {walker.pen_x, walker.pen_y};
}

}  // namespace

extern "C" {

void slug_set_default_layout_data(Slug_Layout_Data* layout) {
    if (!layout) return;
    // Clearing first leaves layout_flags at 0, so neither kind of clipping applies until the
    // caller asks for it.
    std::memset(layout, 0, sizeof *layout);
    layout->font_type = 0;
    layout->font_size = 1.0f;
    layout->font_stretch = 1.0f;
    layout->text_scale = {1.0f, 1.0f};
    layout->text_color.color[0] = {1.0f, 1.0f, 1.0f, 1.0f};
    layout->text_color.color[1] = {1.0f, 1.0f, 1.0f, 1.0f};
    layout->text_alignment = Slug_Alignment_Left;
    layout->geometry_type = Slug_Geometry_Quads;
    layout->effect_type = Slug_Effect_None;
    layout->object_scale = {1.0f, 1.0f};
    layout->missing_glyph_index = 0;
}

void slug_count_text_geometry(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                              const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                              int32_t* vertex_counts, int32_t* triangle_counts, const void*, int32_t) {
    // Counts are cleared before anything is checked, so a refused call reports zeros instead of
    // old values.
    for (int32_t i = 0; i < font_count && i < gk::max_fonts; ++i) {
        if (vertex_counts) vertex_counts[i] = 0;
        if (triangle_counts) triangle_counts[i] = 0;
    }
    if (!vertex_counts || !triangle_counts || !context_ok(font_count, descs, layout, text, text_byte_count)) return;
    const Layout_Context ctx{font_count, descs, map, layout, text, text_byte_count};
    // Clip planes move with the pen, so the caller's pen is not needed to decide what is clipped.
    // Three visible glyphs in font 0 and one in font 1 give 12 vertices and 6 triangles, then 4
    // and 2.
    for_each_quad(ctx, {0, 0}, [&](const Layout_Char& c, const Quad&, float) {
        vertex_counts[c.font] += 4;
        triangle_counts[c.font] += 2;
    });
}

void slug_build_text(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                     const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count, Slug_Point2D pen,
                     Slug_Geometry_Buffer* buffers, Slug_Box2D* bbox, Slug_Point2D* exit_position, const void*,
                     int32_t) {
    slug_build_text_noting(font_count, descs, map, layout, text, text_byte_count, pen, buffers, bbox, exit_position,
                           nullptr, nullptr);
}

void slug_build_text_noting(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                            const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                            Slug_Point2D pen, Slug_Geometry_Buffer* buffers, Slug_Box2D* bbox,
                            Slug_Point2D* exit_position, Slug_Glyph_Note note, void* note_user) {
    // Starts inverted so that the first quad replaces both corners. If nothing is drawn the caller
    // gets it back this way, with min above max.
    Slug_Box2D box{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    // Set before the check, so a refused call leaves the caller's pen where it was.
    if (exit_position) *exit_position = pen;
    if (!context_ok(font_count, descs, layout, text, text_byte_count)) {
        if (bbox) *bbox = box;
        return;
    }
    const Layout_Context ctx{font_count, descs, map, layout, text, text_byte_count};
    const Slug_Color4U color = color_of(layout);
    uint32_t written[gk::max_fonts] = {};
    Slug_Point2D exit{};
    for_each_quad(
        ctx, pen,
        [&](const Layout_Char& c, const Quad& q, float em_px) {
            // The box grows before the buffers are looked at, so passing null buffers still yields
            // the bounds. It uses the clipped sides.
            box.min.x = std::min(box.min.x, q.x0);
            box.min.y = std::min(box.min.y, q.y0);
            box.max.x = std::max(box.max.x, q.x1);
            box.max.y = std::max(box.max.y, q.y1);
            if (note) {
                const gk::Font_Header* header = gk::font_header(descs[c.font].font_header);
                // The glyph's index is its distance from the start of the font's glyph array, so
                // c.glyph must point into the array of this same descriptor.
                note(note_user, c.font, static_cast<int32_t>(c.glyph - gk::font_glyphs(header)));
            }
            if (!buffers) return;
            Slug_Geometry_Buffer& buffer = buffers[c.font];
            // Only this font's glyphs are left out when its buffer has no memory; the walk
            // continues for the others.
            if (!buffer.vertex_ptr || !buffer.triangle_ptr) return;
            const gk::Glyph* g = c.glyph;
            const float inv = 1.0f / em_px;
            const float band_z = static_cast<float>(g->band_location);
            // Both band counts share one float, each less one: 8 horizontal and 4 vertical bands
            // give 7 + 3 * 256 = 775.
            const float band_w = static_cast<float>((g->h_bands - 1) + (g->v_bands - 1) * 256);
            const float xs[4] = {q.x0, q.x1, q.x1, q.x0};
            const float ys[4] = {q.y0, q.y0, q.y1, q.y1};
            // Corners run top left, top right, bottom right, bottom left. With trim_r set, corners
            // 1 and 2 get 0 while 0 and 3 keep -1.
            const float nx[4] = {q.trim_l ? 0.f : -1.f, q.trim_r ? 0.f : 1.f, q.trim_r ? 0.f : 1.f,
                                 q.trim_l ? 0.f : -1.f};
            const float ny[4] = {q.trim_t ? 0.f : -1.f, q.trim_t ? 0.f : -1.f, q.trim_b ? 0.f : 1.f,
                                 q.trim_b ? 0.f : 1.f};
            auto* v = static_cast<Slug_Vertex4U*>(buffer.vertex_ptr);
            for (int k = 0; k < 4; ++k) {
                v[k].position = {xs[k], ys[k], nx[k], ny[k]};
                // Maps the pixel position back to em units: x = 112 with the pen at 100 and em_px
                // 20 gives 0.6. Starting from the clipped corner makes a cut quad show the
                // matching part of the glyph, not a squeezed whole.
                v[k].texcoord = {(xs[k] - c.pen_x) * inv, (ys[k] - c.pen_y) * inv, band_z, band_w};
                v[k].jacobian = {inv, 0.0f, 0.0f, inv};
                v[k].banding = {g->band_scale_x, g->band_scale_y, g->band_offset_x, g->band_offset_y};
                v[k].color = color;
            }
            // vertex_index is not advanced here, so written carries the offset within this call.
            // With vertex_index 8, the third glyph of a font starts at 16 and its indices are 16,
            // 17, 18, 16, 18, 19.
            const uint32_t base = buffer.vertex_index + written[c.font];
            const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
            if (buffer.index_type == Slug_Index_Type_Index32) {
                auto* t = static_cast<uint32_t*>(buffer.triangle_ptr);
                for (int k = 0; k < 6; ++k) t[k] = idx[k];
                buffer.triangle_ptr = t + 6;
            } else {
                auto* t = static_cast<uint16_t*>(buffer.triangle_ptr);
                for (int k = 0; k < 6; ++k) t[k] = static_cast<uint16_t>(idx[k]);
                buffer.triangle_ptr = t + 6;
            }
            // The caller's own buffer pointers move on, ending just past the last vertex and index
            // written.
            buffer.vertex_ptr = v + 4;
            written[c.font] += 4;
        },
        &exit);
    if (bbox) *bbox = box;
    if (exit_position) *exit_position = exit;
}

float slug_measure_text(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                        const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count, int32_t,
                        const void*, const void*, const void*, int32_t) {
    return slug_measure_text_memo(nullptr, font_count, descs, map, layout, text, text_byte_count);
}

// Returns the widest line, not the sum. Lines start from pen 0, so the pen at each hard break is
// that line's width, and the walker's final pen covers the last line: 40, 75 and 60 give 75.
// Clipping has no effect here, since no quads are made.
float slug_measure_text_memo(Slug_Glyph_Memo* memo, int32_t font_count, const Slug_Font_Desc* descs,
                             const Slug_FontMap* map, const Slug_Layout_Data* layout, const char* text,
                             int32_t text_byte_count) {
    if (!context_ok(font_count, descs, layout, text, text_byte_count)) return 0.0f;
    const Layout_Context ctx{font_count, descs, map, layout, text, text_byte_count};
    Layout_Walker walker;
    gk::layout_begin(&walker, ctx, {0, 0}, 0, memo);
    Layout_Char c;
    float widest = 0.0f;
    while (gk::layout_next_inline(&walker, &c))
        if (c.hard_break) widest = std::max(widest, c.pen_x);
    return std::max(widest, walker.pen_x);
}

void slug_get_text_positions(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                             const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                             int32_t offset_count, const int32_t* offsets, Slug_Text_Position* positions,
                             int32_t) {
    if (!offsets || !positions || offset_count <= 0) return;
    // Zeroed ahead of the check so that a refused call still leaves defined positions.
    std::memset(positions, 0, sizeof(Slug_Text_Position) * static_cast<size_t>(offset_count));
    if (!context_ok(font_count, descs, layout, text, text_byte_count)) return;
    const Layout_Context ctx{font_count, descs, map, layout, text, text_byte_count};
    // Caret of every byte offset 0..n; a byte inside a character takes the
    // caret of the character's start.
    std::vector<Slug_Text_Position> carets(static_cast<size_t>(text_byte_count) + 1);
    Layout_Walker walker;
    gk::layout_begin(&walker, ctx, {0, 0});
    Layout_Char c;
    while (gk::layout_next(&walker, &c)) {
        const Slug_Text_Position at{c.pen_x, c.pen_y, c.advance, c.index, c.line, c.byte_start};
        // A three-byte character at byte 4 fills entries 4, 5 and 6 with the same caret, whose
        // byte offset is 4.
        for (int32_t b = c.byte_start; b < c.byte_end; ++b) carets[b] = at;
    }
    // The extra last entry is the caret after the final character, which the walk itself never
    // visits.
    carets[text_byte_count] = {walker.pen_x, walker.pen_y, 0.0f, walker.index, walker.line, text_byte_count};
    for (int32_t i = 0; i < offset_count; ++i) {
        // Negative offsets take the first caret and offsets past the end take the last. Each is a
        // separate lookup, so they may come unsorted or repeated.
        const int32_t o = std::clamp(offsets[i], 0, text_byte_count);
        positions[i] = carets[o];
    }
}

int32_t slug_locate_text_position(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                                  const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                                  float x, Slug_Location_Data* location, int32_t) {
    Slug_Location_Data best{0, 0, 0.0f, 0.0f};
    if (context_ok(font_count, descs, layout, text, text_byte_count)) {
        const Layout_Context ctx{font_count, descs, map, layout, text, text_byte_count};
        Layout_Walker walker;
        gk::layout_begin(&walker, ctx, {0, 0});
        Layout_Char c;
        // The search starts from the caret at 0, so a later one must be strictly nearer. With
        // carets at 0, 10 and 20, x = 15 ties and stays at 10, while 16 picks 20.
        float best_distance = std::fabs(x);
        bool ended = false;
        // The first line only: the caller hit-tests one line.
        while (gk::layout_next(&walker, &c)) {
            const float d = std::fabs(x - c.pen_x);
            if (d < best_distance) best_distance = d, best = {c.byte_start, c.index, c.pen_x, c.pen_y};
            // Tested after the distance, so the caret just before the break can still win for an x
            // beyond the line's end.
            if (c.hard_break) {
                ended = true;
                break;
            }
        }
        // The end of the text counts only when no break stopped the walk; otherwise it belongs to
        // a later line.
        if (!ended && std::fabs(x - walker.pen_x) < best_distance)
            best = {text_byte_count, walker.index, walker.pen_x, walker.pen_y};
    }
    // Written even when the input was refused, as offset 0 at position 0.
    if (location) *location = best;
    return best.text_offset;
}

}  // extern "C"
