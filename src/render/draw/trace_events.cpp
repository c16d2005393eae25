// Geometry-trace events of the emitters and the draw phase: see the header.
#include "trace_events.h"

#include "geometry_store.h"
#include "instance_records.h"
#include "shape_writers.h"
#include "vx_app.h"

#include <algorithm>

namespace {

// Either a null `ctx` or a context without a `state` gives a null UI state, so the caller can pass
// the result on without testing the chain itself.
const VXUI_State* state_of(const Widget_Geometry_Context* ctx) {
    return ctx && ctx->state ? ctx->state->vxui_state : nullptr;
}

// The switch has no default label, so compilers that check switches over enums can point at a
// newly added cap that has no name here. A value outside the enumerators falls through to the
// final return.
const char* cap_name(Slug_StrokeCapType cap) {
    switch (cap) {
    case Slug_StrokeCap_Flat: return "Flat";
    case Slug_StrokeCap_Triangle: return "Triangle";
    case Slug_StrokeCap_Square: return "Square";
    case Slug_StrokeCap_Round: return "Round";
    }
    return "Unknown";
}

// Works the same way as `cap_name`: each enumerator returns its literal, and anything else reaches
// the return after the switch.
const char* join_name(Slug_StrokeJoinType join) {
    switch (join) {
    case Slug_StrokeJoin_Bevel: return "Bevel";
    case Slug_StrokeJoin_Round: return "Round";
    }
    return "Unknown";
}

// Minima and maxima of the slots and depths of one batch's instances.
template <class Instance, class Curve, class Band>
void instance_stats(std::string_view batch, std::span<const Instance> instances, Curve curve, Band band) {
    // This must stay ahead of the seeding below, which reads `instances[0]`. Returning before the
    // event is constructed also means an empty batch leaves no trace line at all.
    if (instances.empty()) return;
    // The ranges are seeded from the first instance and not from zero. Slots 7, 3 and 9 therefore
    // give 3 and 9, where a zero seed would report a minimum of 0 that no instance has.
    uint32_t curve_min = curve(instances[0]), curve_max = curve_min;
    uint32_t band_min = band(instances[0]), band_max = band_min;
    float z_min = instances[0].z_depth, z_max = z_min;
    for (const Instance& i : instances) {
        curve_min = std::min(curve_min, curve(i));
        curve_max = std::max(curve_max, curve(i));
        band_min = std::min(band_min, band(i));
        band_max = std::max(band_max, band(i));
        // With the running value as the first argument, a NaN depth in a later instance fails the
        // comparison and is passed over, but a NaN in the first instance would stay in both
        // results.
        z_min = std::min(z_min, i.z_depth);
        z_max = std::max(z_max, i.z_depth);
    }
    Trace_Event ev("instance_stats");
    ev.string("batch", batch).integer("instance_count", static_cast<int64_t>(instances.size()));
    ev.integer("curve_min", curve_min).integer("curve_max", curve_max);
    ev.integer("band_min", band_min).integer("band_max", band_max);
    ev.number("z_min", z_min).number("z_max", z_max).finish();
}

}  // namespace

// ---- Widget and font ----------------------------------------------------------

const char* trace_font_display_name(Font_Asset font) {
    // The position of a name is the numeric value of its `Font_Asset`, so the order here must
    // follow the enum. The array is sized by `FONT_ASSET_COUNT`: too many names do not compile,
    // while too few leave null pointers at the end, which the range test below would let through.
    static const char* const names[FONT_ASSET_COUNT] = {
        "Inter Variable", "Inter Variable Italic", "Inter",          "Inter Medium",
        "Inter SemiBold", "Inter Bold",            "JetBrains Mono", "JetBrains Mono Bold",
        "JetBrains Mono Italic", "JetBrains Mono Light", "Roboto Mono"};
    // Widening to a signed 64-bit value lets one range test reject both negative and too large
    // enum values before the table is indexed.
    const auto i = static_cast<int64_t>(font);
    return i >= 0 && i < FONT_ASSET_COUNT ? names[i] : "Unknown";
}

void trace_geometry_add_context_widget(Trace_Event& ev, const Widget_Geometry_Context* ctx, bool use_scope) {
    // Without a context the event simply gets no widget fields, which is why the emitters below
    // pass `ctx` on unchecked. When `use_scope` is false an empty name takes the place of the
    // scope name.
    if (ctx)
        trace_geometry_add_widget_info(ev, state_of(ctx), ctx->trace_widget_index,
                                       use_scope ? std::string_view(ctx->trace_scope_name) : std::string_view());
}

// ---- Shapes and text ------------------------------------------------------------

void trace_geometry_emit_rect(const Widget_Geometry_Context* ctx, uint32_t color, bool simple, float x, float y,
                              float w, float h, float radius) {
    // Both kinds of rectangle carry the same fields; only the event name tells them apart, so a
    // consumer of the trace has to match on "simple_rect" as well as "rect".
    Trace_Event ev(simple ? "simple_rect" : "rect");
    trace_geometry_add_context_widget(ev, ctx);
    ev.number("x", x).number("y", y).number("w", w).number("h", h).number("radius", radius).color("color", color);
    ev.finish();
}

void trace_geometry_emit_rect_gradient(const Widget_Geometry_Context* ctx, uint32_t color_a, uint32_t color_b,
                                       bool vertical, float x, float y, float w, float h, float radius) {
    Trace_Event ev("rect_gradient");
    trace_geometry_add_context_widget(ev, ctx);
    ev.number("x", x).number("y", y).number("w", w).number("h", h).number("radius", radius);
    ev.string("orientation", vertical ? "vertical" : "horizontal");
    ev.color("color_a", color_a).color("color_b", color_b).finish();
}

void trace_geometry_emit_rect_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y, float w,
                                     float h, float width, float radius) {
    Trace_Event ev("rect_stroke");
    trace_geometry_add_context_widget(ev, ctx);
    // "w" is the width of the rectangle and "width" that of the stroke; the two keys are easily
    // confused when reading a trace.
    ev.number("x", x).number("y", y).number("w", w).number("h", h).number("width", width).number("radius", radius);
    ev.color("color", color).finish();
}

void trace_geometry_emit_line_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x1, float y1, float x2,
                                     float y2, float width) {
    // The event is named "line", without the "_stroke" ending that the rectangle, circle and
    // polyline outlines have.
    Trace_Event ev("line");
    trace_geometry_add_context_widget(ev, ctx);
    ev.number("x1", x1).number("y1", y1).number("x2", x2).number("y2", y2).number("width", width);
    ev.color("color", color).finish();
}

void trace_geometry_emit_circle_fill(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y,
                                     float radius) {
    Trace_Event ev("circle_fill");
    trace_geometry_add_context_widget(ev, ctx);
    ev.number("x", x).number("y", y).number("radius", radius).color("color", color).finish();
}

void trace_geometry_emit_circle_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y,
                                       float radius, float width) {
    Trace_Event ev("circle_stroke");
    trace_geometry_add_context_widget(ev, ctx);
    ev.number("x", x).number("y", y).number("radius", radius).number("width", width).color("color", color).finish();
}

void trace_geometry_emit_polyline_stroke(const Widget_Geometry_Context* ctx, uint32_t color,
                                         const Slug_Stroke_Data& stroke,
                                         std::span<const Slug_QuadraticBezier2D> curves) {
    // These zeros survive only when `curves` is empty; the event is then still written, with a
    // curve count of 0 and a box of four zeros.
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool first = true;
    for (const Slug_QuadraticBezier2D& c : curves)
        for (const Slug_Point2D& p : c.p) {
            // The first point replaces the zeros instead of being compared with them. For points
            // (50, 60) and (80, 90) the minimum is (50, 60); a comparison with the initial values
            // would give (0, 0). All four lines test `first`, so it may be cleared only after
            // them.
            min_x = first ? p.x : std::min(min_x, p.x);
            min_y = first ? p.y : std::min(min_y, p.y);
            max_x = first ? p.x : std::max(max_x, p.x);
            max_y = first ? p.y : std::max(max_y, p.y);
            first = false;
        }
    Trace_Event ev("polyline_stroke");
    trace_geometry_add_context_widget(ev, ctx);
    // The stroke width is reported beside the box and is not added to it: the box bounds the
    // path's points, not the painted outline.
    ev.integer("curve_count", static_cast<int64_t>(curves.size())).number("width", stroke.stroke_width);
    ev.string("join", join_name(stroke.join_type)).string("cap", cap_name(stroke.cap_type)).color("color", color);
    ev.begin_object("bbox")
        .number("min_x", min_x)
        .number("min_y", min_y)
        .number("max_x", max_x)
        .number("max_y", max_y)
        .end_object();
    ev.finish();
}

void trace_geometry_emit_stroke_texel_stats(const Widget_Geometry_Context* ctx, const float* atlas, int32_t start_x,
                                            int32_t start_y, int32_t count_x, int32_t count_y, int32_t atlas_w,
                                            int32_t atlas_h) {
    // A negative atlas size counts as 0, which makes `total` 0 and so rules out the scan below.
    // The products are formed in 64 bits, so two large 32-bit factors cannot overflow.
    const int64_t W = std::max(atlas_w, 0), H = std::max(atlas_h, 0);
    // The rectangle start becomes a linear texel index. In an atlas 128 wide, a start of (5, 2)
    // gives 2 * 128 + 5 = 261.
    const int64_t s = int64_t(start_y) * W + start_x, total = W * H;
    // An extent of `count_x` 3 and `count_y` 1 at width 128 is 131 texels: one full row's worth
    // and three more, running across row ends and not as a block.
    const int64_t n = int64_t(count_y) * W + count_x;
    int64_t nonzero = 0;
    float lo = 0, hi = 0;
    bool any = false;
    // When any of these conditions fails the scan is skipped, but the event is still written, with
    // zero for the count of nonzero texels and for both extremes.
    if (atlas != nullptr && s >= 0 && s < total && n > 0) {
        // The run is cut at the end of the atlas. With 16384 texels, a start at 16380 and `n` of
        // 10, only 4 texels are read. `total - s` is positive here because of the test above.
        const int64_t end = s + std::min(n, total - s);
        for (int64_t t = s; t < end; ++t) {
            const float* texel = atlas + 4 * t;
            bool nz = false;
            for (int k = 0; k < 4; ++k) {
                // A texel counts once however many of its four components are nonzero.
                nz = nz || texel[k] != 0;
                // The extremes run over single components, zeros included, so one unset component
                // in a texel of positive values brings `lo` down to 0. `any` has the role that
                // `first` has in the polyline box.
                lo = any ? std::min(lo, texel[k]) : texel[k];
                hi = any ? std::max(hi, texel[k]) : texel[k];
                any = true;
            }
            if (nz) ++nonzero;
        }
    }
    Trace_Event ev("stroke_texel_stats");
    trace_geometry_add_context_widget(ev, ctx);
    // "texel_count" is the requested `n`, not the number scanned, so it can be larger than the run
    // that was cut at the end of the atlas.
    ev.integer("start_x", start_x).integer("start_y", start_y).integer("texel_count", n);
    ev.integer("atlas_w", atlas_w).integer("atlas_h", atlas_h).integer("nonzero_texels", nonzero);
    ev.number("min_val", lo).number("max_val", hi).finish();
}

void trace_geometry_emit_text(const Widget_Geometry_Context* ctx, std::string_view text, Font_Asset font, float size,
                              float x, float y, uint32_t color, const Geometry_Text_Clip& clip) {
    Trace_Event ev("text");
    trace_geometry_add_context_widget(ev, ctx);
    ev.string("text", text).string("font", trace_font_display_name(font));
    ev.number("font_size", size).number("x", x).number("y", y).color("color", color);
    // A disabled clip leaves the key out altogether, so its limits never appear in the trace as if
    // they applied.
    if (clip.enabled) {
        ev.begin_object("clip")
            .number("left", clip.left)
            .number("right", clip.right)
            .number("top", clip.top)
            .number("bottom", clip.bottom)
            .end_object();
    }
    ev.finish();
}

// ---- Draw phase -------------------------------------------------------------------

void trace_geometry_emit_atlas_upload(std::string_view atlas, bool full_upload, uint64_t dirty_regions,
                                      uint64_t bytes, std::string_view reason) {
    Trace_Event ev("atlas_upload");
    ev.string("atlas", atlas).boolean("full_upload", full_upload);
    ev.integer("dirty_regions", static_cast<int64_t>(dirty_regions)).integer("bytes", static_cast<int64_t>(bytes));
    if (!reason.empty()) ev.string("reason", reason);
    ev.finish();
}

void trace_geometry_emit_indirect_commands(std::string_view batch,
                                           std::span<const Draw_Indexed_Indirect_Command> commands) {
    Trace_Event ev("indirect_commands");
    ev.string("batch", batch).integer("count", static_cast<int64_t>(commands.size()));
    // "count" above keeps the full length. For 5000 commands the event says count 5000, truncated
    // true and limit 4096, and lists the first 4096; shorter lists carry neither extra key.
    if (commands.size() > TRACE_COMMAND_LIMIT)
        ev.boolean("truncated", true).integer("limit", static_cast<int64_t>(TRACE_COMMAND_LIMIT));
    ev.begin_array("commands");
    // `first` requires a count no larger than the span, which the minimum guarantees for short and
    // empty lists. An empty list yields an empty array.
    for (const Draw_Indexed_Indirect_Command& c : commands.first(std::min(commands.size(), TRACE_COMMAND_LIMIT))) {
        ev.begin_object()
            .integer("index_count", c.indexCount)
            .integer("instance_count", c.instanceCount)
            .integer("first_index", c.firstIndex)
            .integer("vertex_offset", c.vertexOffset)
            .integer("first_instance", c.firstInstance)
            .end_object();
    }
    ev.end_array().finish();
}

void trace_geometry_emit_fill_instance_stats(std::string_view batch, std::span<const Fill_Instance> instances) {
    // The accessors hide that the two instance types name their fields differently: slots here,
    // indices for text. Both end up under the same curve and band keys.
    instance_stats(
        batch, instances, [](const Fill_Instance& i) { return i.curve_slot; },
        [](const Fill_Instance& i) { return i.band_slot; });
}

void trace_geometry_emit_text_instance_stats(std::string_view batch, std::span<const Text_Instance> instances) {
    instance_stats(
        batch, instances, [](const Text_Instance& i) { return i.curve_index; },
        [](const Text_Instance& i) { return i.band_index; });
}

void trace_geometry_emit_draw_call(std::string_view batch, uint32_t draw_count, bool set0_ready, bool set1_ready) {
    Trace_Event ev("draw_call");
    // "pipeline_ready" is constant here, since this event reports a draw that takes place;
    // `trace_geometry_emit_draw_skip` takes the flag from its caller instead.
    ev.string("batch", batch).integer("draw_count", draw_count).boolean("pipeline_ready", true);
    ev.boolean("set0_ready", set0_ready).boolean("set1_ready", set1_ready).finish();
}

void trace_geometry_emit_draw_skip(std::string_view batch, std::string_view reason, uint32_t draw_count,
                                   bool pipeline_ready) {
    Trace_Event ev("draw_skip");
    ev.string("batch", batch).string("reason", reason).integer("draw_count", draw_count);
    ev.boolean("pipeline_ready", pipeline_ready).finish();
}
