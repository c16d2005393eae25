// Geometry-trace events of the emitters and the draw phase: see the header.
#include "trace_events.h"

#include "atlas.h"
#include "geometry_store.h"
#include "instance_records.h"
#include "shape_writers.h"
#include "vx_app.h"
#include "vxui_state.h"

namespace {

const VXUI_State* state_of(const Widget_Geometry_Context* ctx) {
    return ctx && ctx->state ? ctx->state->vxui_state : nullptr;
}

void widget_of(Trace_Event& ev, const Widget_Geometry_Context* ctx) {
    if (ctx) trace_geometry_add_widget_info(ev, state_of(ctx), ctx->trace_widget_index, ctx->trace_scope_name);
}

void atlas_stats(Trace_Event& ev, std::string_view name, const Atlas* atlas, int64_t bytes_per_texel) {
    ev.begin_object(name);
    if (atlas == nullptr) {
        ev.boolean("present", false);
        ev.end_object();
        return;
    }
    int64_t used_rows = 0;
    for (const Atlas_Shelf& s : atlas->shelves) used_rows += s.height;
    ev.boolean("present", true)
        .integer("width", atlas->width)
        .integer("height", atlas->height)
        .integer("shelf_count", static_cast<int64_t>(atlas->shelves.size()))
        .integer("used_rows", used_rows)
        .number("fragmentation", atlas->height > 0 ? 1.0 - double(used_rows) / double(atlas->height) : 0.0)
        .integer("dirty_regions", static_cast<int64_t>(atlas->dirty_regions.size()))
        .boolean("full_dirty", atlas->full_dirty);
    if (bytes_per_texel > 0)
        ev.integer("bytes_per_pixel", bytes_per_texel)
            .integer("bytes_total", int64_t(atlas->width) * atlas->height * bytes_per_texel);
    ev.end_object();
}

}  // namespace

const char* trace_font_display_name(Font_Asset font) {
    static const char* const names[FONT_ASSET_COUNT] = {
        "Inter Variable", "Inter Variable Italic", "Inter",          "Inter Medium",
        "Inter SemiBold", "Inter Bold",            "JetBrains Mono", "JetBrains Mono Bold",
        "JetBrains Mono Italic", "JetBrains Mono Light", "Roboto Mono"};
    const auto i = static_cast<int64_t>(font);
    return i >= 0 && i < FONT_ASSET_COUNT ? names[i] : "Unknown";
}

void trace_geometry_add_widget_info(Trace_Event& ev, const VXUI_State* state, int64_t widget_index,
                                    std::string_view scope_name) {
    if (state && widget_index >= 0 && widget_index < static_cast<int64_t>(state->widgets.handles.size())) {
        const VXUI_Handle& h = state->widgets.handles[static_cast<size_t>(widget_index)];
        ev.integer("widget_index", widget_index);
        if (!h.name.empty()) ev.string("widget_name", h.name);
        ev.string("widget_kind", vxui_widget_kind_name(h.kind));
        ev.integer("parent_index", h.parent_index);
    } else if (!scope_name.empty()) {
        ev.integer("widget_index", -1).string("widget_name", scope_name).string("widget_kind", "Overlay");
    }
}

void trace_geometry_emit_rect(const Widget_Geometry_Context* ctx, uint32_t color, bool simple, float x, float y,
                              float w, float h, float radius) {
    Trace_Event ev(simple ? "simple_rect" : "rect");
    widget_of(ev, ctx);
    ev.number("x", x).number("y", y).number("w", w).number("h", h).number("radius", radius).color("color", color);
    ev.finish();
}

void trace_geometry_emit_rect_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y, float w,
                                     float h, float width, float radius) {
    Trace_Event ev("rect_stroke");
    widget_of(ev, ctx);
    ev.number("x", x).number("y", y).number("w", w).number("h", h).number("width", width).number("radius", radius);
    ev.color("color", color).finish();
}

void trace_geometry_emit_text(const Widget_Geometry_Context* ctx, std::string_view text, Font_Asset font, float size,
                              float x, float y, uint32_t color, const Geometry_Text_Clip& clip) {
    Trace_Event ev("text");
    widget_of(ev, ctx);
    ev.string("text", text).string("font", trace_font_display_name(font));
    ev.number("font_size", size).number("x", x).number("y", y).color("color", color);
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

void trace_geometry_emit_indirect_commands(std::string_view batch,
                                           const std::vector<Draw_Indexed_Indirect_Command>& commands) {
    Trace_Event ev("indirect_commands");
    ev.string("batch", batch).integer("command_count", static_cast<int64_t>(commands.size()));
    uint64_t indices = 0, instances = 0;
    for (const auto& c : commands) {
        indices += c.indexCount;
        instances += c.instanceCount;
    }
    ev.integer("total_indices", static_cast<int64_t>(indices)).integer("total_instances", static_cast<int64_t>(instances));
    ev.finish();
}

void trace_geometry_emit_draw_call(std::string_view batch, uint32_t draw_count, bool set0_ready, bool set1_ready) {
    Trace_Event ev("draw_call");
    ev.string("batch", batch).integer("draw_count", draw_count).boolean("set0_ready", set0_ready);
    ev.boolean("set1_ready", set1_ready).finish();
}

void trace_geometry_emit_draw_skip(std::string_view batch, std::string_view reason, uint32_t draw_count,
                                   bool pipeline_ready) {
    Trace_Event ev("draw_skip");
    ev.string("batch", batch).string("reason", reason).integer("draw_count", draw_count);
    ev.boolean("pipeline_ready", pipeline_ready).finish();
}

void trace_geometry_emit_frame_summary(const VX_App* app, const VXUI_State* state) {
    Trace_Event ev("frame_summary");
    if (state) {
        const Geometry_Store& s = state->geometry_store;
        uint64_t text_v = 0, text_i = 0;
        for (int i = 0; i < GEOMETRY_MAX_FONTS; ++i) {
            text_v += s.total_text_v[i];
            text_i += s.total_text_i[i];
        }
        ev.begin_object("store")
            .integer("producer_count", static_cast<int64_t>(s.producers.size()))
            .integer("fill_vertices", s.total_fill_v)
            .integer("fill_indices", s.total_fill_i)
            .integer("stroke_vertices", s.total_stroke_v)
            .integer("stroke_indices", s.total_stroke_i)
            .integer("text_vertices", static_cast<int64_t>(text_v))
            .integer("text_indices", static_cast<int64_t>(text_i))
            .integer("simple_rects", s.total_simple_rect)
            .integer("simple_lines", s.total_simple_line)
            .end_object();
        ev.integer("widget_count", static_cast<int64_t>(state->widgets.handles.size()));
    } else {
        ev.null("store");
    }
    if (app) {
        ev.begin_object("draw")
            .integer("simple_rects", app->last_simple_rect_count)
            .integer("simple_lines", app->last_simple_line_count)
            .integer("text_instances", app->last_text_count)
            .end_object();
        ev.begin_object("atlases");
        atlas_stats(ev, "fill_curve", app->fill_curve_atlas, 8);
        atlas_stats(ev, "fill_band", app->fill_band_atlas, 4);
        atlas_stats(ev, "stroke_curve", app->stroke_curve_atlas, 16);
        ev.end_object();
    }
    ev.integer("draw_items", trace_geometry_draw_items());
    ev.boolean("draw_items_dropped", trace_geometry_draw_items_dropped());
    ev.finish();
}
