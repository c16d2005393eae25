// Geometry-trace events of the shape emitters and the draw phase. Callers
// test trace_geometry_active() first, so these run only in traced frames.
#pragma once

#include "font_registry.h"
#include "geometry_trace.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct VX_App;
struct VXUI_State;
struct Widget_Geometry_Context;
struct Geometry_Text_Clip;
struct Draw_Indexed_Indirect_Command;

// "Inter Variable" ... "Roboto Mono".
const char* trace_font_display_name(Font_Asset font);

// The widget group: index, name (when not empty), kind and parent of a
// widget of the application's UI state; without one, the scope name as an
// "Overlay"; with neither, nothing.
void trace_geometry_add_widget_info(Trace_Event& ev, const VXUI_State* state, int64_t widget_index,
                                    std::string_view scope_name);

void trace_geometry_emit_rect(const Widget_Geometry_Context* ctx, uint32_t color, bool simple, float x, float y,
                              float w, float h, float radius);
void trace_geometry_emit_rect_stroke(const Widget_Geometry_Context* ctx, uint32_t color, float x, float y, float w,
                                     float h, float width, float radius);
void trace_geometry_emit_text(const Widget_Geometry_Context* ctx, std::string_view text, Font_Asset font, float size,
                              float x, float y, uint32_t color, const Geometry_Text_Clip& clip);

void trace_geometry_emit_indirect_commands(std::string_view batch,
                                           const std::vector<Draw_Indexed_Indirect_Command>& commands);
void trace_geometry_emit_draw_call(std::string_view batch, uint32_t draw_count, bool set0_ready, bool set1_ready);
void trace_geometry_emit_draw_skip(std::string_view batch, std::string_view reason, uint32_t draw_count,
                                   bool pipeline_ready);

// The last event of every traced frame.
void trace_geometry_emit_frame_summary(const VX_App* app, const VXUI_State* state);
