// Geometry-trace events of the renderer core: the widget group every widget
// event embeds, the store buffers' uploads and the batch builder's records
// (draw items, the first stroke vertex of a producer and statistics over its
// stroke vertices). Callers test trace_geometry_active() first.
#pragma once

#include "geometry_trace.h"
#include "glyph_kit.h"

#include <cstdint>
#include <span>
#include <string_view>

struct VXUI_State;

// The widget group: index, name (when not empty), kind and parent of a
// widget of `state`; without one, the scope name as an "Overlay"; with
// neither, nothing. A non-empty `kind_name` stands in for the kind's
// enumerator name.
void trace_geometry_add_widget_info(Trace_Event& ev, const VXUI_State* state, int64_t widget_index,
                                    std::string_view scope_name, std::string_view kind_name = {});

// One copied range of a store buffer ("fill_vertices" ... "text_indices").
void trace_geometry_buffer_upload(std::string_view buffer, uint32_t offset, uint32_t count, uint64_t bytes);

// Draw items are capped per trace; past the cap nothing is built and the
// trace remembers that items were dropped.
inline constexpr uint32_t TRACE_DRAW_ITEM_LIMIT = 4096;
void trace_geometry_emit_draw_item(std::string_view batch, int64_t widget_index, std::string_view widget_name,
                                   std::string_view widget_kind, uint32_t first_index, uint32_t index_count,
                                   int32_t vertex_offset, uint32_t instance_index, uint32_t curve_index,
                                   uint32_t band_index, uint32_t font_index);

// The first vertex, and statistics over all vertices, of one producer's
// stroke geometry. Nothing for an empty span.
void trace_geometry_emit_vertex_sample(const VXUI_State* state, int64_t widget_index, std::string_view widget_name,
                                       std::string_view widget_kind, std::span<const Slug_Vertex4U> vertices);
void trace_geometry_emit_vertex_stats(const VXUI_State* state, int64_t widget_index, std::string_view widget_name,
                                      std::string_view widget_kind, std::span<const Slug_Vertex4U> vertices);

// A draw item of a producer of `state`, named by its widget (name and
// registered type name).
struct Producer_Entry;
void trace_geometry_producer_item(const VXUI_State* state, const Producer_Entry& producer, std::string_view batch,
                                  uint32_t first_index, uint32_t index_count, int32_t vertex_offset,
                                  uint32_t instance_index, uint32_t curve_index, uint32_t font_index);
// The vertex sample and statistics of a producer's stroke vertices.
void trace_geometry_producer_stroke_vertices(const VXUI_State* state, const Producer_Entry& producer);
