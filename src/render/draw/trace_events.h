// Geometry-trace events of the shape emitters and the draw phase. Callers
// test trace_geometry_active() first, so these run only in traced frames.
//
// Sections: widget and font, shapes and text, draw phase, frame summary.
#pragma once

#include "font_registry.h"
#include "geometry_trace.h"
#include "trace_batch_events.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct VX_App;
struct VXUI_State;
struct Widget_Geometry_Context;
struct Geometry_Text_Clip;
struct Draw_Indexed_Indirect_Command;
struct Fill_Instance;
struct Text_Instance;

// ---- Widget and font ----------------------------------------------------------

// "Inter Variable" ... "Roboto Mono"; "Unknown" outside the table.
const char* trace_font_display_name(Font_Asset font);

// The widget group of a shape drawn with `ctx`: its widget index, or its
// scope name as an "Overlay" (with `use_scope`).
void trace_geometry_add_context_widget(Trace_Event& ev, const Widget_Geometry_Context* ctx, bool use_scope = true);

// ---- Shapes and text ------------------------------------------------------------

void trace_geometry_emit_rect(const Widget_Geometry_Context* ctx, uint32_t color, bool simple, float x, float y,
                              float w, float h, float radius);
void trace_geometry_emit_rect_gradient(const Widget_Geometry_Context* ctx, uint32_t color_a, uint32_t color_b,
                                       bool vertical, float x, float y, float w, float h, float radius);
void trace_geometry_emit_rect_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y, float w,
                                     float h, float width, float radius);
void trace_geometry_emit_line_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x1, float y1, float x2,
                                     float y2, float width);
void trace_geometry_emit_circle_fill(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y,
                                     float radius);
void trace_geometry_emit_circle_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y,
                                       float radius, float width);
// A stroked path of `color` (packed); its bounding box covers every point
// of the curves, control points too.
void trace_geometry_emit_polyline_stroke(const Widget_Geometry_Context* ctx, uint32_t color,
                                         const Slug_Stroke_Data& stroke,
                                         std::span<const Slug_QuadraticBezier2D> curves);
// Statistics over the texels of the stroke curve atlas (four floats each,
// `atlas_w` x `atlas_h`, row-major) that an outline wrote: `count_x`,
// `count_y` is the written extent from (start_x, start_y), counted linearly
// as count_y rows plus count_x texels.
void trace_geometry_emit_stroke_texel_stats(const Widget_Geometry_Context* ctx, const float* atlas, int32_t start_x,
                                            int32_t start_y, int32_t count_x, int32_t count_y, int32_t atlas_w,
                                            int32_t atlas_h);
void trace_geometry_emit_text(const Widget_Geometry_Context* ctx, std::string_view text, Font_Asset font, float size,
                              float x, float y, uint32_t color, const Geometry_Text_Clip& clip);

// ---- Draw phase -------------------------------------------------------------------

// "chunked_full_staging_limit_<n>_chunks" and "force_full_layout_undefined"
// are the reasons an atlas upload went differently; empty for none.
void trace_geometry_emit_atlas_upload(std::string_view atlas, bool full_upload, uint64_t dirty_regions,
                                      uint64_t bytes, std::string_view reason);
// At most 4096 commands are listed; a longer list is marked "truncated".
inline constexpr size_t TRACE_COMMAND_LIMIT = 4096;
void trace_geometry_emit_indirect_commands(std::string_view batch,
                                           std::span<const Draw_Indexed_Indirect_Command> commands);
// Nothing for an empty list.
void trace_geometry_emit_fill_instance_stats(std::string_view batch, std::span<const Fill_Instance> instances);
void trace_geometry_emit_text_instance_stats(std::string_view batch, std::span<const Text_Instance> instances);
void trace_geometry_emit_draw_call(std::string_view batch, uint32_t draw_count, bool set0_ready, bool set1_ready);
void trace_geometry_emit_draw_skip(std::string_view batch, std::string_view reason, uint32_t draw_count,
                                   bool pipeline_ready);

// ---- Frame summary ----------------------------------------------------------------

// The last event of every traced frame; without a UI state it has no
// "store".
void trace_geometry_emit_frame_summary(const VX_App* app, const VXUI_State* state);
