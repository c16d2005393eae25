// The geometry trace's Markdown records: see the header.
#include "markdown_trace.h"

#include "font_registry.h"
#include "trace_events.h"

#include <cstdio>

namespace {

// Just these three faces count as code; md_trace_text uses this to recognise code outside a code
// block.
bool code_font(VXUI_Font_Type f) {
    return f == VXUI_Font_Type::Code || f == VXUI_Font_Type::CodeBold || f == VXUI_Font_Type::CodeItalic;
}

// The widget (by index only) and the block group.
void open_event(Trace_Event& ev, const Widget_Geometry_Context* ctx, const MD_Text_Context* tc) {
    trace_geometry_add_context_widget(ev, ctx, false);
    // Both the text context and its block may be missing. The record then still has its block
    // fields, with index -1 and kind "Unknown", so a reader finds the same keys in either case.
    const MD_Block* b = tc ? tc->block : nullptr;
    ev.integer("depth", tc ? tc->depth : 0);
    if (b) {
        ev.integer("block_index", b->flat_index).string("block_kind", md_block_kind_name(b->kind));
        if (b->kind == MD_Block_Kind::Heading) ev.integer("block_level", b->level);
        // Fields that mean something for one kind only are left out for the others, as is the
        // language of a code block that names none.
        if (b->kind == MD_Block_Kind::List) ev.boolean("list_ordered", b->list_ordered).integer("list_start", b->list_start);
        if (b->kind == MD_Block_Kind::Code_Block && !b->language.empty()) ev.string("code_language", b->language);
    } else {
        ev.integer("block_index", -1).string("block_kind", "Unknown");
    }
    // A block without a parent is recorded as -1.
    ev.integer("parent_block_index", tc && tc->parent ? tc->parent->flat_index : -1);
}

}  // namespace

// Writes the begin and end records back to back with the same rectangle, so the pair marks the
// block's extent and does not enclose the records of its contents.
void md_trace_block(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, float x, float y, float w, float h,
                    float indent) {
    for (const char* type : {"markdown_block_begin", "markdown_block_end"}) {
        // A fresh event for each pass of the loop, because finish() closes the record.
        Trace_Event ev(type);
        open_event(ev, ctx, &tc);
        ev.number("x", x).number("y", y).number("w", w).number("h", h).number("indent", indent).finish();
    }
}

void md_trace_code_background(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, float x, float y,
                              float w, float h, float radius, uint32_t color) {
    Trace_Event ev("markdown_rect");
    open_event(ev, ctx, &tc);
    ev.number("x", x).number("y", y).number("w", w).number("h", h).number("radius", radius);
    // The record type is a general rectangle; the role is what tells a reader that it is the code
    // background.
    ev.string("role", "code_bg").color("color", color).finish();
}

// Takes a line index that counts from 0 and records it in three forms: as it is, as a number from
// 1, and as that number padded with zeros.
void md_trace_line(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, std::string_view text,
                   float font_size, float x, float y, int64_t line_index, int64_t line_start, int64_t line_end,
                   float line_width, float max_width, const char* align) {
    char padded[32];
    // Six digits make the numbers sort as text: index 0 gives "000001" and index 12 gives
    // "000013". A larger number simply grows wider, and 32 bytes hold the longest 64-bit value.
    std::snprintf(padded, sizeof padded, "%06lld", static_cast<long long>(line_index + 1));
    Trace_Event ev("markdown_line");
    open_event(ev, ctx, &tc);
    ev.short_text("text", text, "text_truncated");
    ev.number("font_size", font_size).number("x", x).number("y", y);
    ev.integer("line_index", line_index).integer("line_no", line_index + 1).string("line_no_padded", padded);
    ev.integer("line_start", line_start).integer("line_end", line_end);
    ev.number("line_width", line_width).number("max_width", max_width).string("align", align).finish();
}

// Copies the placement that the caller worked out and measures nothing itself, so the record is
// only as right as the fields of the span it is given.
void md_trace_span(const Widget_Geometry_Context* ctx, const MD_Text_Context& tc, const MD_Trace_Span& s) {
    Trace_Event ev("markdown_span");
    open_event(ev, ctx, &tc);
    ev.short_text("text", s.text, "text_truncated");
    // The font type is first mapped to its asset, so the trace names the font behind the type and
    // not the type itself.
    ev.string("font", trace_font_display_name(font_asset_for_type(s.font))).number("font_size", s.font_size);
    ev.number("x_before", s.x_before).number("x", s.x).number("y", s.y).number("w", s.w).number("advance", s.advance);
    ev.number("pad_left", s.pad_left).number("pad_right", s.pad_right);
    ev.integer("line_start", s.line_start).integer("line_end", s.line_end);
    // The length is derived here: a segment from 5 to 12 has length 7.
    ev.integer("seg_start", s.seg_start).integer("seg_end", s.seg_end).integer("seg_len", s.seg_end - s.seg_start);
    ev.integer("leading_spaces", s.leading_spaces).integer("trailing_spaces", s.trailing_spaces);
    ev.integer("space_count", s.space_count);
    ev.number("leading_space_w", s.leading_space_w).number("trailing_space_w", s.trailing_space_w);
    ev.number("tracking", s.tracking);
    // Separate flags, not one style, because a segment can be bold, italic and a link at once.
    ev.boolean("has_code", s.has_code).boolean("has_bold", s.has_bold).boolean("has_italic", s.has_italic);
    ev.boolean("has_link", s.has_link).color("color", s.color).finish();
}

// Unlike the other records this one takes the context by pointer, as text may be drawn without any
// block; open_event copes with the null.
void md_trace_text(const Widget_Geometry_Context* ctx, const MD_Text_Context* tc, std::string_view text,
                   VXUI_Font_Type font, float font_size, float x, float y, uint32_t color, const VXUI_Text_Clip& clip) {
    // Either sign is enough: a code block counts whatever its font, and inline code in a paragraph
    // counts by its font.
    const bool is_code = (tc && tc->block && tc->block->kind == MD_Block_Kind::Code_Block) || code_font(font);
    Trace_Event ev("markdown_text");
    open_event(ev, ctx, tc);
    ev.short_text("text", text, "text_truncated");
    ev.string("font", trace_font_display_name(font_asset_for_type(font)));
    ev.number("font_size", font_size).number("x", x).number("y", y).boolean("is_code", is_code);
    ev.color("color", color);
    // The clip object is written only when clipping is on, so its absence in a record means that
    // the text was not clipped.
    if (clip.enabled) {
        ev.begin_object("clip")
            .number("left", clip.x0)
            .number("right", clip.x1)
            .number("top", clip.y0)
            .number("bottom", clip.y1)
            .end_object();
    }
    // Kept apart from the chain above because the optional clip object has to be closed before the
    // record ends.
    ev.finish();
}
