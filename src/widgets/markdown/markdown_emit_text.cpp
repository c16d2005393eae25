#include "markdown_emit_text.h"

#include "geometry_trace.h"
#include "markdown_trace.h"
#include "vxui_text_measure.h"

float markdown_emit_text(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx, uint32_t mode,
                         const MD_Text_Context* text_ctx, float font_size, float x, float baseline, float tracking,
                         std::string_view text, VXUI_Font_Type font, uint32_t color, VXUI_Text_Clip clip) {
    if (text.empty()) return 0;
    if ((mode & VXUI_MODE_WRITE) && ctx && ctx->state && trace_geometry_active())
        md_trace_text(ctx, text_ctx, text, font, font_size, x, baseline, color, clip);
    VXUI_Text_Run run;
    run.text = text;
    run.font = font;
    run.font_size = font_size;
    run.x = x;
    run.baseline = baseline;
    run.letter_spacing = tracking;
    run.color = color;
    run.clip = clip;
    vxui_shape_text(decl, slot, ctx, mode, run);
    // The advance is the measured width in both passes: the writer's own
    // advance may differ from the declare pass's measurement in the last
    // bits, and a run placed differently could lose or gain a glyph at the
    // clip edge, so that the counts declared would no longer be the counts
    // written. The layout wrapped the lines with the same measurement.
    return vxui_measure_text(text, font, font_size, tracking).width;
}
