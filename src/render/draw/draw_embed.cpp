// A widget of the tree drawn inside another producer (a grid cell's
// embedded widget). The widget is declared and written through its kind at
// the size of its place, into a temporary slot that continues the host's
// running cursors: its atlas regions start where the host's texels have got
// to, so the texels land in the host's own regions and the vertices that
// address them stay right when copied. Then vertices and instances are
// copied behind the host's cursors, moved to the place, and indices are
// rebased. The host's cursors advance by what the widget declared, so what
// comes after it stays where the declaration put it.
#include "draw_emitter.h"

#include "atlas.h"
#include "vx_app.h"
#include "vxui_state.h"
#include "vxui_theme.h"
#include "vxui_widget_registry.h"

#include <algorithm>

namespace {

// A region `texels` further on, in rows of an atlas `width` wide.
Atlas_Item advanced(const Atlas_Item& r, uint32_t texels, uint32_t width) {
    Atlas_Item out = r;
    const uint64_t p = uint64_t(texels) + uint64_t(uint32_t(r.x));
    out.x = int32_t(p % width);
    out.y = r.y + int32_t(p / width);
    return out;
}

void move_vertices(std::span<Slug_Vertex4U> out, std::span<const Slug_Vertex4U> in, float dx, float dy) {
    std::copy(in.begin(), in.end(), out.begin());
    if (dx == 0 && dy == 0) return;
    for (Slug_Vertex4U& v : out) {
        v.position.x += dx;
        v.position.y += dy;
    }
}

// Copies `nv` vertices and `ni` indices behind the host's positions when
// both fit and stay within 16-bit indices; false (nothing copied) when not.
bool copy_shapes(std::span<Slug_Vertex4U> host_v, std::span<uint16_t> host_i, uint32_t at_v, uint32_t at_i,
                 const std::vector<Slug_Vertex4U>& v, const std::vector<uint16_t>& i, uint32_t nv, uint32_t ni,
                 Widget_Geometry_Context* ctx, float dx, float dy, const char* what) {
    if (nv == 0 || ni == 0) return false;
    if (uint64_t(at_v) + nv > host_v.size() || uint64_t(at_i) + ni > host_i.size()) return false;
    if (!geometry_u16_range_ok(ctx, at_v, nv, what)) return false;
    move_vertices(host_v.subspan(at_v, nv), std::span(v.data(), nv), dx, dy);
    grid_copy_rebased_indices(host_i.subspan(at_i, ni), std::span(i.data(), ni), at_v);
    return true;
}

int font_position(const Geometry_Slot& slot, Font_Asset font) {
    for (int32_t k = 0; k < slot.text_font_count && k < GEOMETRY_MAX_FONTS; ++k)
        if (slot.text_fonts[k] == font) return k;
    return -1;
}

}  // namespace

bool draw_embed_widget(Draw_Emitter* e, Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                       uint32_t mode, const VXUI_Embedded_Widget* w) {
    if (!e || !w || !e->ui_state || !ctx || !ctx->state || e->embed_depth >= DRAW_MAX_EMBED_DEPTH) return false;
    VXUI_WidgetPool* pool = &e->ui_state->widgets.pool;
    // Kind and index come from model data: checked here, since the pool
    // access itself stops the program on a bad one.
    if (!vxui_pool_has_widget(pool, w->kind, w->index)) return false;
    const Widget_Protocol_Entry* protocol = widget_protocol_entry(w->kind);
    if (protocol->registered != 1 || !protocol->declare || !protocol->write) return false;
    if (!(w->w > 0) || !(w->h > 0)) return true;

    struct Depth {
        int& d;
        explicit Depth(int& x) : d(x) { ++d; }
        ~Depth() { --d; }
    } depth(e->embed_depth);

    const Geometry_Snapshot snap =
        widget_protocol_declare(pool, w->kind, w->index, theme_get_current(), ctx, VXUI_Rect{0, 0, w->w, w->h});
    const Geometry_Decl& d = snap.decl;
    if (geometry_decl_is_empty(d)) return true;
    if (mode & VXUI_MODE_DECLARE) geometry_decl_accumulate(decl, &d);
    if (!(mode & VXUI_MODE_WRITE) || !slot || !slot->valid) return true;

    // The temporary slot, sized from the widget's declaration. Every level
    // gets its scratch at once: a deeper level (a widget embedding another)
    // must not move the record this level still reads after the write.
    if (e->embed_scratch.size() < size_t(DRAW_MAX_EMBED_DEPTH)) e->embed_scratch.resize(DRAW_MAX_EMBED_DEPTH);
    Draw_Embed_Scratch& s = e->embed_scratch[size_t(e->embed_depth - 1)];
    s.fill_verts.assign(d.fill_verts, Slug_Vertex4U{});
    s.fill_indices.assign(d.fill_indices, 0);
    s.stroke_verts.assign(d.stroke_verts, Slug_Vertex4U{});
    s.stroke_indices.assign(d.stroke_indices, 0);
    s.simple_rects.assign(d.simple_rect_count, Simple_Rect_Instance{});
    s.simple_lines.assign(d.simple_line_count, Simple_Line_Instance{});
    Geometry_Slot tmp;
    tmp.valid = true;
    tmp.fill_verts = s.fill_verts;
    tmp.fill_indices = s.fill_indices;
    tmp.stroke_verts = s.stroke_verts;
    tmp.stroke_indices = s.stroke_indices;
    tmp.simple_rect_instances = s.simple_rects;
    tmp.simple_rect_count = d.simple_rect_count;
    tmp.simple_line_instances = s.simple_lines;
    tmp.simple_line_count = d.simple_line_count;
    const int32_t fonts = std::clamp(d.text_font_count, 0, GEOMETRY_MAX_FONTS);
    tmp.text_font_count = fonts;
    for (int32_t i = 0; i < fonts; ++i) {
        tmp.text_fonts[i] = d.text_fonts[i];
        s.text_verts[i].assign(d.text_verts[i], Slug_Vertex4U{});
        s.text_indices[i].assign(d.text_indices[i], 0);
        tmp.text_verts[i] = s.text_verts[i];
        tmp.text_indices[i] = s.text_indices[i];
    }
    const VX_App* app = ctx->state;
    Atlas_Item curve, band, stroke;
    if (app->fill_atlas_width != 0 && slot->curve_region && slot->band_region) {
        curve = advanced(*slot->curve_region, e->fill_cursor.texel_offset, app->fill_atlas_width);
        band = advanced(*slot->band_region, e->fill_cursor.band_texel_offset, app->fill_atlas_width);
        tmp.curve_region = &curve;
        tmp.band_region = &band;
    }
    if (app->stroke_atlas_width != 0 && slot->stroke_region) {
        stroke = advanced(*slot->stroke_region, e->stroke_cursor.texel_offset, app->stroke_atlas_width);
        tmp.stroke_region = &stroke;
    }

    // The widget writes from the start of the temporary slot; the host's
    // cursors come back afterwards.
    const Geometry_Write_Cursor host_fill = e->fill_cursor, host_stroke = e->stroke_cursor;
    const Text_Slot_Usage host_text = e->text_usage;
    e->fill_cursor = {};
    e->stroke_cursor = {};
    e->text_usage = {};
    widget_protocol_write(pool, w->kind, w->index, &snap, &tmp, ctx);
    const Geometry_Write_Cursor wrote_fill = e->fill_cursor, wrote_stroke = e->stroke_cursor;
    const Text_Slot_Usage wrote_text = e->text_usage;
    e->fill_cursor = host_fill;
    e->stroke_cursor = host_stroke;
    e->text_usage = host_text;

    const float dx = w->x, dy = w->y;
    Geometry_Write_Cursor& fc = e->fill_cursor;
    Geometry_Write_Cursor& sc = e->stroke_cursor;
    copy_shapes(slot->fill_verts, slot->fill_indices, fc.v_offset, fc.i_offset, s.fill_verts, s.fill_indices,
                std::min(wrote_fill.v_offset, d.fill_verts), std::min(wrote_fill.i_offset, d.fill_indices), ctx, dx,
                dy, "embedded widget fill");
    fc.v_offset += d.fill_verts;
    fc.i_offset += d.fill_indices;
    fc.texel_offset += d.fill_curve_texels;
    fc.band_texel_offset += d.fill_band_texels;

    copy_shapes(slot->stroke_verts, slot->stroke_indices, sc.v_offset, sc.i_offset, s.stroke_verts,
                s.stroke_indices, std::min(wrote_stroke.v_offset, d.stroke_verts),
                std::min(wrote_stroke.i_offset, d.stroke_indices), ctx, dx, dy, "embedded widget stroke");
    sc.v_offset += d.stroke_verts;
    sc.i_offset += d.stroke_indices;
    sc.texel_offset += d.stroke_texels;

    const uint32_t rects = std::min(wrote_fill.simple_rect_offset, d.simple_rect_count);
    if (rects > 0 && uint64_t(fc.simple_rect_offset) + rects <= slot->simple_rect_instances.size()) {
        for (uint32_t i = 0; i < rects; ++i) {
            Simple_Rect_Instance r = s.simple_rects[i];
            r.x += dx;
            r.y += dy;
            slot->simple_rect_instances[fc.simple_rect_offset + i] = r;
        }
    }
    fc.simple_rect_offset += d.simple_rect_count;

    const uint32_t lines = std::min(wrote_stroke.simple_line_offset, d.simple_line_count);
    if (lines > 0 && uint64_t(sc.simple_line_offset) + lines <= slot->simple_line_instances.size()) {
        for (uint32_t i = 0; i < lines; ++i) {
            Simple_Line_Instance l = s.simple_lines[i];
            l.p0[0] += dx;
            l.p0[1] += dy;
            l.p1[0] += dx;
            l.p1[1] += dy;
            slot->simple_line_instances[sc.simple_line_offset + i] = l;
        }
    }
    sc.simple_line_offset += d.simple_line_count;

    // Text per font; a font the host has no range for is left out, and the
    // host's text positions move only by what was copied.
    for (int32_t i = 0; i < fonts; ++i) {
        const int k = font_position(*slot, d.text_fonts[i]);
        if (k < 0) continue;
        const uint32_t nv = std::min(wrote_text.verts[i], d.text_verts[i]);
        const uint32_t ni = std::min(wrote_text.indices[i], d.text_indices[i]);
        if (!copy_shapes(slot->text_verts[k], slot->text_indices[k], e->text_usage.verts[k], e->text_usage.indices[k],
                         s.text_verts[i], s.text_indices[i], nv, ni, ctx, dx, dy, "embedded widget text"))
            continue;
        e->text_usage.verts[k] += nv;
        e->text_usage.indices[k] += ni;
    }
    e->text_usage.total_vertices = int32_t(e->text_usage.verts[0]);
    e->text_usage.total_indices = int32_t(e->text_usage.indices[0]);
    return true;
}
