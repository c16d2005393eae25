// The geometry trace's records of a Markdown widget's pieces: blocks, the
// code background, wrapped lines, the segments of lines with spans and the
// text runs. Callers test trace_geometry_active() and the write mode first.
#pragma once

#include "markdown_emit_text.h"

#include <string_view>

// One segment of a line with spans, as emit_rich_text_line placed it.
struct MD_Trace_Span {
    std::string_view text;  // the drawn part (code keeps its blanks)
    VXUI_Font_Type font;
    float font_size, x_before, x, y, w, advance, pad_left, pad_right;
    int64_t line_start, line_end, seg_start, seg_end;
    int64_t leading_spaces, trailing_spaces, space_count;
    float leading_space_w, trailing_space_w, tracking;
    bool has_code, has_bold, has_italic, has_link;
    uint32_t color;  // packed, red in the low byte
};

void md_trace_block(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, float x, float y, float w, float h,
                    float indent);
void md_trace_code_background(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, float x, float y,
                              float w, float h, float radius, uint32_t color);
// `align` is "left", "center" or "right".
void md_trace_line(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, std::string_view text,
                   float font_size, float x, float y, int64_t line_index, int64_t line_start, int64_t line_end,
                   float line_width, float max_width, const char* align);
void md_trace_span(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, const MD_Trace_Span& span);
void md_trace_text(const Widget_Geometry_Context* ctx, const MD_Text_Context* tc, std::string_view text,
                   VXUI_Font_Type font, float font_size, float x, float y, uint32_t color, const VXUI_Text_Clip& clip);
