// Geometry-trace events of the renderer core: see the header.
#include "trace_batch_events.h"

#include "geometry_store.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <algorithm>
#include <bit>

namespace {

// Null for a missing state and for an index outside the handle array, which includes the -1 of
// overlay producers. The result points into that array, so it holds only while the array is not
// resized.
const VXUI_Handle* handle_of(const VXUI_State* state, int64_t index) {
    if (state == nullptr || index < 0 || index >= static_cast<int64_t>(state->widgets.handles.size())) return nullptr;
    return &state->widgets.handles[static_cast<size_t>(index)];
}

// The widget group with the producer's name and type name in place of the
// handle's (the same keys, so each occurs once); both appended when the
// index names no widget.
void add_producer_widget(Trace_Event& ev, const VXUI_State* state, int64_t index, std::string_view name,
                         std::string_view kind) {
    const VXUI_Handle* h = handle_of(state, index);
    if (h == nullptr) {
        if (!name.empty()) ev.string("widget_name", name);
        if (!kind.empty()) ev.string("widget_kind", kind);
        return;
    }
    ev.integer("widget_index", index);
    if (!name.empty()) ev.string("widget_name", name);
    // An empty type name falls back to the kind's enumerator name, so an event for a known widget
    // has a widget_kind either way.
    ev.string("widget_kind", kind.empty() ? std::string_view(vxui_widget_kind_name(h->kind)) : kind);
    ev.integer("parent_index", h->parent_index);
}

// Writes the four components as one nested object under `key`, leaving the event open for further
// fields.
void vec4(Trace_Event& ev, std::string_view key, const Slug_Vector4D& v) {
    ev.begin_object(key).number("x", v.x).number("y", v.y).number("z", v.z).number("w", v.w).end_object();
}

}  // namespace

void trace_geometry_add_widget_info(Trace_Event& ev, const VXUI_State* state, int64_t widget_index,
                                    std::string_view scope_name, std::string_view kind_name) {
    // The widget lookup wins, so a scope name is ignored when the index resolves. With index -1
    // and scope "menu" the event gets widget_index -1, widget_name "menu" and kind "Overlay".
    if (const VXUI_Handle* h = handle_of(state, widget_index)) {
        ev.integer("widget_index", widget_index);
        if (!h->name.empty()) ev.string("widget_name", h->name);
        ev.string("widget_kind", kind_name.empty() ? std::string_view(vxui_widget_kind_name(h->kind)) : kind_name);
        ev.integer("parent_index", h->parent_index);
    } else if (!scope_name.empty()) {
        ev.integer("widget_index", -1).string("widget_name", scope_name).string("widget_kind", "Overlay");
    }
}

void trace_geometry_buffer_upload(std::string_view buffer, uint32_t offset, uint32_t count, uint64_t bytes) {
    Trace_Event ev("buffer_upload");
    // `offset` and `count` are in elements while `bytes` is the copied size, so six uint16_t
    // indices show count 6 and bytes 12.
    ev.string("buffer", buffer).integer("offset", offset).integer("count", count);
    ev.integer("bytes", static_cast<int64_t>(bytes)).finish();
}

void trace_geometry_emit_draw_item(std::string_view batch, int64_t widget_index, std::string_view widget_name,
                                   std::string_view widget_kind, uint32_t first_index, uint32_t index_count,
                                   int32_t vertex_offset, uint32_t instance_index, uint32_t curve_index,
                                   uint32_t band_index, uint32_t font_index) {
    // A reference to the trace's own counter, so the increment below carries over to later calls.
    uint32_t& items = trace_geometry_draw_items();
    // At 4095 one more item is written and the counter becomes 4096; the next call only sets the
    // dropped flag. The test comes before the event is built, so a dropped item costs almost
    // nothing.
    if (items >= TRACE_DRAW_ITEM_LIMIT) {
        trace_geometry_draw_items_dropped() = true;
        return;
    }
    items += 1;
    Trace_Event ev("draw_item");
    ev.string("batch", batch).integer("first_index", first_index).integer("index_count", index_count);
    ev.integer("vertex_offset", vertex_offset).integer("instance_index", instance_index);
    ev.integer("curve_index", curve_index).integer("band_index", band_index).integer("font_index", font_index);
    // Overlay producers have index -1, and their items simply lack this key.
    if (widget_index >= 0) ev.integer("widget_index", widget_index);
    if (!widget_name.empty()) ev.string("widget_name", widget_name);
    if (!widget_kind.empty()) ev.string("widget_kind", widget_kind);
    ev.finish();
}

void trace_geometry_emit_vertex_sample(const VXUI_State* state, int64_t widget_index, std::string_view widget_name,
                                       std::string_view widget_kind, std::span<const Slug_Vertex4U> vertices) {
    // front() needs at least one element, so an empty span must leave before it.
    if (vertices.empty()) return;
    const Slug_Vertex4U& v = vertices.front();
    Trace_Event ev("vertex_sample");
    // The batch name is fixed here and in the statistics event, so both expect stroke vertices.
    ev.string("batch", "stroke");
    add_producer_widget(ev, state, widget_index, widget_name, widget_kind);
    vec4(ev, "pos", v.position);
    vec4(ev, "tex", v.texcoord);
    vec4(ev, "banding", v.banding);
    ev.begin_object("color")
        .integer("r", v.color.red)
        .integer("g", v.color.green)
        .integer("b", v.color.blue)
        .integer("a", v.color.alpha)
        .end_object();
    ev.finish();
}

void trace_geometry_emit_vertex_stats(const VXUI_State* state, int64_t widget_index, std::string_view widget_name,
                                      std::string_view widget_kind, std::span<const Slug_Vertex4U> vertices) {
    // The bounds below are seeded from vertices[0], so an empty span has to return first.
    if (vertices.empty()) return;
    int64_t glyph_nonzero = 0, banding_nonzero = 0;
    // Starting from the first vertex instead of zero keeps the bounds true to the data: z values 3
    // and 5 give a minimum of 3, not 0.
    float z_min = vertices[0].texcoord.z, z_max = z_min, w_min = vertices[0].texcoord.w, w_max = w_min;
    for (const Slug_Vertex4U& v : vertices) {
        // These floats carry packed bits but are compared as numbers. A pattern that reads as
        // negative zero counts as zero, and one that reads as NaN counts as nonzero.
        if (v.texcoord.z != 0 || v.texcoord.w != 0) ++glyph_nonzero;
        if (v.banding.x != 0 || v.banding.y != 0 || v.banding.z != 0 || v.banding.w != 0) ++banding_nonzero;
        z_min = std::min(z_min, v.texcoord.z);
        z_max = std::max(z_max, v.texcoord.z);
        w_min = std::min(w_min, v.texcoord.w);
        w_max = std::max(w_max, v.texcoord.w);
    }
    // The first vertex's glyph location and curve count, as the stroke
    // shader unpacks them from the bits of its texture coordinate.
    const uint32_t z_bits = std::bit_cast<uint32_t>(vertices[0].texcoord.z);
    // bit_cast keeps all 32 bits as stored; a numeric conversion to an integer would change them.
    const uint32_t w_bits = std::bit_cast<uint32_t>(vertices[0].texcoord.w);
    Trace_Event ev("vertex_stats");
    ev.string("batch", "stroke");
    add_producer_widget(ev, state, widget_index, widget_name, widget_kind);
    ev.integer("vertex_count", static_cast<int64_t>(vertices.size()));
    ev.integer("glyph_nonzero", glyph_nonzero).integer("banding_nonzero", banding_nonzero);
    ev.number("tex_z_min", z_min).number("tex_z_max", z_max).number("tex_w_min", w_min).number("tex_w_max", w_max);
    ev.integer("tex_z_bits", z_bits).integer("tex_w_bits", w_bits);
    // Each word holds two 16-bit halves, low half first: z_bits 0x00030005 gives glyph_x 5 and
    // glyph_y 3.
    ev.integer("glyph_x", z_bits & 0xFFFF).integer("glyph_y", z_bits >> 16);
    ev.integer("glyph_z", w_bits & 0xFFFF).integer("glyph_w", w_bits >> 16);
    // Three bits from bit 25 up, so the value lies in 0 to 7. They are also part of glyph_w:
    // w_bits 0x06000000 gives curve_count 3 and glyph_w 0x0600.
    ev.integer("curve_count", (w_bits >> 25) & 7);
    ev.finish();
}

void trace_geometry_producer_item(const VXUI_State* state, const Producer_Entry& p, std::string_view batch,
                                  uint32_t first_index, uint32_t index_count, int32_t vertex_offset,
                                  uint32_t instance_index, uint32_t curve_index, uint32_t font_index) {
    // For an overlay producer this is null, so name and kind stay empty and the draw item leaves
    // those keys out.
    const VXUI_Handle* h = handle_of(state, p.widget_index);
    // The kind is the registered type name, not the enumerator name, and band_index is passed as
    // 0.
    trace_geometry_emit_draw_item(batch, p.widget_index, h ? std::string_view(h->name) : std::string_view(),
                                  h ? vxui_widget_type_name(h->kind) : std::string_view(), first_index, index_count,
                                  vertex_offset, instance_index, curve_index, 0, font_index);
}

void trace_geometry_producer_stroke_vertices(const VXUI_State* state, const Producer_Entry& p) {
    // The smaller of the slot's span and the declared count, so the reads stay inside the span and
    // skip vertices beyond the declaration: a span of 100 with 64 declared gives 64.
    const size_t n = std::min<size_t>(p.slot.stroke_verts.size(), p.snapshot.decl.stroke_verts);
    if (!p.slot.valid || n == 0) return;
    const std::span<const Slug_Vertex4U> verts(p.slot.stroke_verts.data(), n);
    const VXUI_Handle* h = handle_of(state, p.widget_index);
    const std::string_view name = h ? std::string_view(h->name) : std::string_view();
    const std::string_view kind = h ? vxui_widget_type_name(h->kind) : std::string_view();
    // Both events get the same trimmed span, so the sampled vertex is also the one whose bits the
    // statistics unpack.
    trace_geometry_emit_vertex_sample(state, p.widget_index, name, kind, verts);
    trace_geometry_emit_vertex_stats(state, p.widget_index, name, kind, verts);
}
