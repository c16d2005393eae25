// The Markdown geometry pass and block emission: see markdown_geometry.h.
//
// Sections: helpers, text lines, list markers, blocks, scrollbar, the pass.
#include "markdown_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "markdown_frame_layout.h"
#include "markdown_trace.h"
#include "md_layout.h"
#include "vx_app.h"
#include "vxui_pool.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

namespace {

// ------------------------------------------------------------------ helpers

float positive_or(float value, float fallback) { return value > 0 ? value : fallback; }

// Only spaces and tabs count as blanks, so a segment with any other whitespace at its edges keeps
// it as part of the run that is drawn.
bool is_space(char c) { return c == ' ' || c == '\t'; }

// The result goes into the span trace records only; the pen position does not depend on it.
int64_t count_blanks(std::string_view s) {
    int64_t n = 0;
    for (char c : s) n += is_space(c) ? 1 : 0;
    return n;
}

// Takes a theme colour, with red in the top byte and alpha in the lowest, and repacks it before
// unpacking. Passing a value that md_pack_color has already converted would reorder its channels a
// second time.
void fill(MD_Emit_Context* e, uint32_t rgba, float x, float y, float w, float h, float radius) {
    md_fill_clipped(e, vxui_color_unpack(md_pack_color(rgba)), x, y, w, h, radius);
}

// Blocks reach past their own box by at most the code background's and the
// quote bar's overhang; a few pixels more keep list markers safe.
constexpr float CULL_MARGIN = 8;

// Whether any of the block's shapes can fall inside the widget.
bool meets_clip(const MD_Emit_Context* e, const MD_Block* b) {
    // A clip without vertical extent means that nothing is clipped, so no block may be culled.
    // md_fill_clipped and md_visible_lines read such a clip the same way.
    if (!(e->clip.y1 > e->clip.y0)) return true;
    const float top = b->computed_y - e->scroll;
    return top + b->computed_h + CULL_MARGIN >= e->clip.y0 && top - CULL_MARGIN <= e->clip.y1;
}

// Padding and corner radius of the background behind inline code, in the same units as the text
// positions.
struct Inline_Code_Box {
    float pad_x, pad_y, radius;
};

// Theme values above 0 win; the others are derived from the paragraph spacing. A spacing of 24
// gives a unit of 4, hence pad_x 4, pad_y 2 and radius 3; a spacing of 12 halves them. A spacing
// that yields no positive unit falls back to 4.
Inline_Code_Box inline_code_box(const MD_Theme* t) {
    float unit = t->paragraph_spacing / 24 * 4;
    if (!(unit > 0)) unit = 4;
    return {positive_or(t->inline_code_padding_x, unit), positive_or(t->inline_code_padding_y, unit * 0.5f),
            positive_or(t->inline_code_radius, unit * 0.75f)};
}

// Span kinds that change the face or the colour. Spans of other kinds still cut a line into
// segments in emit_rich_text_line but have no effect on how those look.
bool span_styles(MD_Span_Kind k) {
    return k == MD_Span_Kind::Emphasis || k == MD_Span_Kind::Strong || k == MD_Span_Kind::Code ||
           k == MD_Span_Kind::Link;
}

// ------------------------------------------------------------------ text lines

struct Line_Style {
    // The font, size and tracking here have to agree with what the layout used to wrap the lines,
    // or the text no longer fits the line ends it stored. `color` is still in theme order and
    // passes through md_pack_color when emitted.
    VXUI_Font_Type font;
    float size, line_height, tracking;
    uint32_t color;
};

// Level 6 and any level outside 1 to 5 take the H6 style.
Line_Style heading_style(const MD_Theme* t, int level) {
    Line_Style s{};
    switch (level) {
    case 1: s = {VXUI_Font_Type::H1, t->font_size_h1, t->line_height_h1, t->tracking_h1, 0}; break;
    case 2: s = {VXUI_Font_Type::H2, t->font_size_h2, t->line_height_h2, t->tracking_h2, 0}; break;
    case 3: s = {VXUI_Font_Type::H3, t->font_size_h3, t->line_height_h3, t->tracking_h3, 0}; break;
    case 4: s = {VXUI_Font_Type::H4, t->font_size_h4, t->line_height_h4, t->tracking_h4, 0}; break;
    case 5: s = {VXUI_Font_Type::H5, t->font_size_h5, t->line_height_h5, t->tracking_h5, 0}; break;
    default: s = {VXUI_Font_Type::H6, t->font_size_h6, t->line_height_h6, t->tracking_h6, 0}; break;
    }
    // A heading without its own line height uses the general factor: size 30 with a factor of 1.5
    // gives 45.
    if (!(s.line_height > 0)) s.line_height = s.size * t->line_height;
    s.color = t->color_heading;
    return s;
}

// Whatever is not a heading is set as body text without tracking. The theme's line_height is a
// factor on the font size here, while the line_height returned is a distance.
Line_Style block_line_style(const MD_Theme* t, const MD_Block* block) {
    if (block->kind == MD_Block_Kind::Heading) return heading_style(t, block->level);
    return {VXUI_Font_Type::Body, t->font_size_body, t->font_size_body * t->line_height, 0, t->color_text};
}

// Centres a box of the font size in the line and puts the baseline three quarters down that box.
// With line_top 100, line_height 24 and size 16 it is 100 + 4 + 12 = 116. emit_rich_text_line
// inverts this sum for code backgrounds, so the two must change together.
float baseline_of(float line_top, float line_height, float size) {
    return line_top + (line_height - size) * 0.5f + size * 0.75f;
}

// Draws the lines the layout wrapped and never wraps anew. Lines outside the clip are passed over,
// but the index i still counts from the block's first line, so the baselines stay put while
// scrolling.
void emit_text_lines(MD_Emit_Context* e, const MD_Block* block, float x, float top, const MD_Text_Context* tc) {
    const Line_Style s = block_line_style(e->t, block);
    // Starts and ends sit in separate arrays; the shorter one sets the count, so that neither is
    // read past its end.
    const int64_t n = int64_t(std::min(block->wrap_line_starts.size(), block->wrap_line_ends.size()));
    const MD_Line_Range range = md_visible_lines(e, top, s.line_height, n);
    const int64_t text_size = int64_t(block->text.size());
    for (int64_t i = range.first; i <= range.last; ++i) {
        const float baseline = baseline_of(top, s.line_height, s.size) + float(i) * s.line_height;
        // Offsets are forced into the text, and an end before its start becomes an empty line,
        // because substr throws when its start lies beyond the text.
        const int64_t start = std::clamp<int64_t>(block->wrap_line_starts[size_t(i)], 0, text_size);
        const int64_t end = std::clamp<int64_t>(std::max(block->wrap_line_ends[size_t(i)], start), start, text_size);
        if (md_tracing(e) && tc) {
            const std::string_view line = std::string_view(block->text).substr(size_t(start), size_t(end - start));
            const float width = size_t(i) < block->wrap_line_widths.size()
                                    ? block->wrap_line_widths[size_t(i)]
                                    : vxui_measure_text(line, s.font, s.size, s.tracking).width;
            md_trace_line(e->ctx, *tc, line, s.size, x, baseline, i, start, end, width,
                          e->origin_x + e->content_w - x, "left");
        }
        // Without spans the line is a single run. Otherwise it is cut at the span boundaries, and
        // both paths use the same baseline and tracking.
        if (block->spans.empty()) {
            markdown_emit_text(e->decl, e->slot, e->ctx, e->mode, tc, s.size, x, baseline, s.tracking,
                               std::string_view(block->text).substr(size_t(start), size_t(end - start)), s.font,
                               md_pack_color(s.color), e->clip);
        } else {
            emit_rich_text_line(e, block, start, end - start, x, baseline, s.size, s.line_height, s.tracking, s.font,
                                s.color, tc);
        }
    }
}

// ---------------------------------------------------------------- list markers

void emit_list_marker(MD_Emit_Context* e, const MD_Block* item, const MD_List_Context* list, float x, float top,
                      const MD_Text_Context* tc) {
    // The marker lines up with the first line of text the item shows. size, line and line_top
    // describe that line: the item's own by default, or the first child's when the item has no
    // text itself.
    const MD_Theme* t = e->t;
    float size = t->font_size_body;
    float line = size * t->line_height;
    float line_top = top;
    if (item->text.empty() && !item->children.empty()) {
        const MD_Block* child = item->children[0];
        size = md_block_font_size(child, t);
        line = size * t->line_height;
        // Code and heading lines have heights of their own; with the body factor the marker would
        // sit higher or lower than the line it belongs to.
        if (child->kind == MD_Block_Kind::Code_Block && t->code_line_height > 0) line = t->code_line_height;
        if (child->kind == MD_Block_Kind::Heading) {
            const float hl = heading_style(t, child->level).line_height;
            if (hl > 0) line = hl;
        }
        // The child's y is a document position, so the scroll is taken off to bring it into the
        // widget's coordinates, in which `top` already is.
        line_top = child->computed_y - e->scroll;
    }
    const uint32_t color = md_pack_color(t->color_text);
    if (list->ordered) {
        char number[32];
        std::snprintf(number, sizeof number, "%lld.", static_cast<long long>(list->number));
        const float width = vxui_measure_text(number, VXUI_Font_Type::Body, size, 0).width;
        // Numbers are right-aligned, so their dots line up whatever the digit count. With x 40, a
        // gap of 6 and a width of 14 the number starts at 20; a number too wide for the room
        // starts at 0 and may run into the text.
        const float at = std::max(x - positive_or(t->list_marker_gap, 6) - width, 0.0f);
        markdown_emit_text(e->decl, e->slot, e->ctx, e->mode, tc, size, at, baseline_of(line_top, line, size), 0,
                           number, VXUI_Font_Type::Body, color, e->clip);
        return;
    }
    // The bullet scales with the text but keeps a radius of at least 2: size 16 with the factor
    // 0.18 gives 2.88, size 10 would give 1.8 and is raised to 2.
    const float radius = std::max(size * positive_or(t->list_bullet_radius_factor, 0.18f), 2.0f);
    // The centre lies half an indent left of the text, yet never so far left that the circle
    // crosses x = 0, since the clip test below would then drop it.
    const float cx = std::max(radius, x - t->list_indent * 0.5f);
    const float cy = baseline_of(line_top, line, size) - size * 0.35f;
    // A circle cannot be cut as text and rectangles are: one that reaches
    // past the widget's edge would be drawn over the widget beside it (the
    // program's top bar), so it is left out until it is wholly inside.
    const VXUI_Text_Clip& c = e->clip;
    if (c.y1 > c.y0 && (cy - radius < c.y0 || cy + radius > c.y1)) return;
    if (c.x1 > c.x0 && (cx - radius < c.x0 || cx + radius > c.x1)) return;
    vxui_shape_circle(e->decl, e->slot, e->ctx, e->mode, vxui_color_unpack(color), cx, cy, radius);
}

}  // namespace

// Cuts the rectangle to the clip before emitting it: y -5 with height 20 and a clip from 0 to 100
// becomes y 0 with height 15. The horizontal edges are looked at only when the clip has vertical
// extent; without that the rectangle goes out uncut.
void md_fill_clipped(MD_Emit_Context* e, VXUI_Color color, float x, float y, float w, float h, float radius) {
    const VXUI_Text_Clip& c = e->clip;
    if (c.y1 > c.y0) {
        const float top = std::max(y, c.y0), bottom = std::min(y + h, c.y1);
        const float left = c.x1 > c.x0 ? std::max(x, c.x0) : x, right = c.x1 > c.x0 ? std::min(x + w, c.x1) : x + w;
        // Nothing is left inside the clip. The negated comparisons also return when a coordinate
        // is NaN.
        if (!(bottom > top) || !(right > left)) return;
        x = left, y = top, w = right - left, h = bottom - top;
    }
    vxui_shape_filled_rect(e->decl, e->slot, e->ctx, e->mode, color, x, y, w, h, radius);
}

// Converts a theme colour, with red in the top byte and alpha in the lowest, to the packed form
// that markdown_emit_text expects: 0x11223380 is read as red 0x11, green 0x22, blue 0x33 and alpha
// 0x80.
uint32_t md_pack_color(uint32_t rgba) {
    return vxui_color_pack({uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
}

// Returns an inclusive range of line indices; a last below first means no lines. Rounding outwards
// keeps lines that are only partly visible: with top -50, line height 20, a clip from 0 to 100 and
// 30 lines, first is floor(2.5) = 2 and last is ceil(7.5) - 1 = 7.
MD_Line_Range md_visible_lines(const MD_Emit_Context* e, float top, float line_height, int64_t count) {
    if (count <= 0) return {0, -1};
    if (!(e->clip.y1 > e->clip.y0) || !(line_height > 0)) return {0, count - 1};
    const double first = std::floor((double(e->clip.y0) - top) / line_height);
    const double last = std::ceil((double(e->clip.y1) - top) / line_height) - 1;
    // Clamped while still double, because converting an out-of-range double to an integer is
    // undefined. The lower bound of -1 for last lets text wholly below the clip come out as {0,
    // -1}, which a caller's loop skips.
    return {int64_t(std::clamp<double>(first, 0, double(count - 1))),
            int64_t(std::clamp<double>(last, -1, double(count - 1)))};
}

// ------------------------------------------------------------ rich text lines

float emit_rich_text_line(MD_Emit_Context* e, const MD_Block* block, int64_t start, int64_t length, float x,
                          float baseline, float size, float line_height, float tracking, VXUI_Font_Type base_font,
                          uint32_t base_color, const MD_Text_Context* tc) {
    // Splits the line at the span boundaries, so that one set of styles holds for a whole segment,
    // then emits the segments from left to right while the pen advances. start and length count
    // bytes of the block's text.
    const MD_Theme* t = e->t;
    const std::string_view text = block->text;
    // Boundaries relative to the line; at most two per span, so a small
    // array on the stack serves most lines.
    std::vector<int64_t> cuts;
    // Room for both line ends and two cuts per span, so that the vector does not grow while it is
    // filled.
    cuts.reserve(block->spans.size() * 2 + 2);
    cuts.push_back(0);
    cuts.push_back(length);
    const int64_t end = start + length;
    for (const MD_Span& span : block->spans) {
        // Spans that miss the line are ignored; one that reaches over its ends is clamped to it.
        // For a line from 10 to 30 and a span from 14 to 18 the cuts are 0, 4, 8 and 20.
        if (span.start >= end || span.end <= start) continue;
        cuts.push_back(std::clamp<int64_t>(span.start - start, 0, length));
        cuts.push_back(std::clamp<int64_t>(span.end - start, 0, length));
    }
    // Nested spans add their cuts out of order, and neighbours share them. Without duplicates
    // there are no empty segments, and an empty line is left with a single cut, so the loop does
    // not run and x is returned.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    const Inline_Code_Box box = inline_code_box(t);
    // The lowest byte is the alpha. An invisible background is not drawn, but its padding still
    // moves the pen, so the text stays in the same place.
    const bool code_bg = (t->color_inline_code_bg & 0xFF) != 0;
    float pen = x;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int64_t a = start + cuts[k], b = start + cuts[k + 1];
        if (a >= b) continue;
        bool italic = false, bold = false, code = false, link = false;
        bool code_starts = false, code_ends = false;
        for (const MD_Span& span : block->spans) {
            if (!span_styles(span.kind) || span.start >= b || span.end <= a) continue;
            switch (span.kind) {
            case MD_Span_Kind::Emphasis: italic = true; break;
            case MD_Span_Kind::Strong: bold = true; break;
            case MD_Span_Kind::Link: link = true; break;
            default:
                code = true;
                // Padding belongs to the ends of the code span and not to its segments. Code from
                // 5 to 15 with bold from 8 to 10 inside gives three segments: the first may get
                // the left padding, the last gets the right one. A part continued from the line
                // before starts without padding.
                code_starts = code_starts || (span.start >= a && span.start < b);
                code_ends = code_ends || (span.end > a && span.end <= b);
                break;
            }
        }
        VXUI_Font_Type font = base_font;
        // Code wins over bold and bold over italic, as there is no face combining them. Bold and
        // italic change only body text; a heading keeps its own face.
        if (code) font = bold ? VXUI_Font_Type::CodeBold : italic ? VXUI_Font_Type::CodeItalic : VXUI_Font_Type::Code;
        else if (base_font == VXUI_Font_Type::Body && bold) font = VXUI_Font_Type::BodyBold;
        else if (base_font == VXUI_Font_Type::Body && italic) font = VXUI_Font_Type::BodyItalic;
        const uint32_t color = md_pack_color(link ? t->color_link : base_color);
        const std::string_view seg = text.substr(size_t(a), size_t(b - a));
        if (code) {
            // A space before the code on the same line already sets it apart, so the left padding
            // is dropped. The test a > start comes first and also keeps the index from falling
            // below 0.
            const bool after_space = a > start && text[size_t(a - 1)] == ' ';
            const float left = code_starts && !after_space ? box.pad_x : 0;
            const float right = code_ends ? box.pad_x : 0;
            // Code is measured without tracking, as the layout measured it.
            const float width = vxui_measure_text(seg, font, size, 0).width;
            if (code_bg) {
                // Goes back from the baseline to the line's top, then up by the padding: baseline
                // 116, size 16 and line height 24 give 100, less pad_y.
                const float y = baseline - (size * 0.75f + (line_height - size) * 0.5f) - box.pad_y;
                fill(e, t->color_inline_code_bg, pen, y, width + left + right, size + 2 * box.pad_y, box.radius);
            }
            markdown_emit_text(e->decl, e->slot, e->ctx, e->mode, tc, size, pen + left, baseline, 0, seg, font, color,
                               e->clip);
            if (md_tracing(e) && tc)
                md_trace_span(e->ctx, *tc,
                              {seg, font, size, pen, pen + left, baseline, width, left + width + right, left, right,
                               start, end, a, b, 0, 0, count_blanks(seg), 0, 0, 0, code, bold, italic, link, color});
            pen += left + width + right;
            continue;
        }
        // Blanks at the edges are measured but not emitted; only the text between them becomes a
        // run. The second loop stops at what the first one took, so a segment of two spaces counts
        // as lead 2 and trail 0, and its inner text is empty with width 0.
        size_t lead = 0, trail = 0;
        while (lead < seg.size() && is_space(seg[lead])) ++lead;
        while (trail < seg.size() - lead && is_space(seg[seg.size() - 1 - trail])) ++trail;
        const float lead_w = lead ? vxui_measure_text(seg.substr(0, lead), font, size, tracking).width : 0;
        const float trail_w = trail ? vxui_measure_text(seg.substr(seg.size() - trail), font, size, tracking).width : 0;
        const std::string_view inner = seg.substr(lead, seg.size() - lead - trail);
        const float width = markdown_emit_text(e->decl, e->slot, e->ctx, e->mode, tc, size, pen + lead_w, baseline,
                                               tracking, inner, font, color, e->clip);
        if (md_tracing(e) && tc)
            md_trace_span(e->ctx, *tc,
                          {inner, font, size, pen, pen + lead_w, baseline, width, lead_w + width + trail_w, 0, 0, start,
                           end, a, b, int64_t(lead), int64_t(trail), count_blanks(seg), lead_w, trail_w, tracking,
                           false, bold, italic, link, color});
        // Same sum as in the trace record above; the blanks need their width here because the run
        // emitted covers the inner text only.
        pen += lead_w + width + trail_w;
    }
    // The pen after the last segment, including code padding and trailing blanks.
    return pen;
}

// ------------------------------------------------------------------- blocks

void emit_block_geometry(MD_Emit_Context* e, const MD_Block* block_in, const MD_List_Context* list, float x,
                         int depth, const MD_Block* parent) {
    // The emission refreshes the highlight cache of code blocks.
    MD_Block* block = const_cast<MD_Block*>(block_in);
    // Walks the block tree depth first. x is the block's left edge in the widget with the column
    // margin included, and grows with the indent of lists and quotes.
    const MD_Theme* t = e->t;
    const float top = block->computed_y - e->scroll;
    // The room up to the column's right edge: origin 20, column width 600 and x 44 leave 576.
    const float available = e->origin_x + e->content_w - x;
    const MD_Text_Context tc{block, parent, depth};
    if (md_tracing(e)) md_trace_block(e->ctx, tc, x, top, available, block->computed_h, x - e->origin_x);
    switch (block->kind) {
    case MD_Block_Kind::Code_Block: {
        // Its lines stay whole: a block wider than the column is moved by
        // the sideways scroll, as a wide table is.
        const float code_x =
            x - md_sideways_shift(e->widget->parent.box_model.scroll_x, md_code_block_width(t, block), available);
        // The shift moves the background left and widens it by as much, so its right edge stays at
        // the column's. With x 44, a shift of 30 and 576 available it runs from 14 over 606 to
        // 620.
        md_emit_code_background(e, block, code_x, top, available + (x - code_x), &tc);
        md_emit_code_lines(e, block, code_x, top, &tc);
        return;
    }
    case MD_Block_Kind::List: {
        // A list_start of 0 numbers from 1. Items are numbered by their place in the list, so
        // those culled below still count: with a start of 3 the item at index 2 is number 5 even
        // if the first two are out of view.
        const int64_t first = block->list_start != 0 ? block->list_start : 1;
        for (size_t i = 0; i < block->children.size(); ++i) {
            const MD_Block* item = block->children[i];
            if (!meets_clip(e, item)) continue;
            const MD_List_Context lc{true, block->list_ordered, int64_t(i) + first};
            // The indent matches the one md_place_embedded_images adds for a list; pictures and
            // text would drift apart if only one changed.
            emit_block_geometry(e, item, &lc, x + t->list_indent, depth + 1, block);
        }
        return;
    }
    case MD_Block_Kind::Table: emit_table_geometry(e, block, x, top, available, depth); return;
    // Rows and cells emit nothing on their own, since the table case hands the whole table to
    // emit_table_geometry.
    case MD_Block_Kind::Table_Row:
    case MD_Block_Kind::Table_Cell: return;
    default: break;
    }
    // A quote's bar, text and children share one indent, the one its
    // children were wrapped at.
    const float quote_x = x + md_quote_child_indent(t);
    if (block->kind == MD_Block_Kind::Quote) {
        // The bar reaches past the quote at both ends: a height of 60 with an overhang of 2 gives
        // a bar of 64 that starts 2 above the block. CULL_MARGIN has to stay larger than this
        // overhang.
        const float overhang = positive_or(t->code_bg_extra_y, 2);
        fill(e, t->color_quote_bar, x + t->quote_indent, top - overhang, positive_or(t->quote_bar_width, 3),
             block->computed_h + 2 * overhang, 0);
    }
    // Only the list case passes a list context. Children further down get null, so a second
    // paragraph in an item does not repeat the marker.
    if (block->kind == MD_Block_Kind::List_Item && list && list->is_list) emit_list_marker(e, block, list, x, top, &tc);
    if (!block->text.empty()) {
        emit_text_lines(e, block, block->kind == MD_Block_Kind::Quote ? quote_x : x, top, &tc);
    }
    // Same corner and width as md_place_embedded_images uses; there the margin is added
    // separately, while x already includes it here.
    md_place_block_pictures(e->widget, block, x, top, available);
    const float child_x = block->kind == MD_Block_Kind::Quote ? quote_x : x;
    for (const MD_Block* child : block->children)
        if (meets_clip(e, child)) emit_block_geometry(e, child, nullptr, child_x, depth + 1, block);
}

// ---------------------------------------------------------------- scrollbar

MD_Scrollbar md_scrollbar_geometry(const VXUI_Theme& theme, float vw, float vh, float content_h, float scroll) {
    MD_Scrollbar s;
    // Set before the early returns, so a caller gets the scroll range even when no bar fits.
    s.max_scroll = std::max(content_h - vh, 0.0f);
    if (!(vh > 0) || !(content_h > vh)) return s;
    // Leaves 2 above and 2 below the track, which is why the thumb's position starts at 2 as well.
    const float track = vh - 4;
    if (!(track > 0)) return s;
    const float sw = positive_or(theme.scrollview.scrollbar_width, 8);
    const float x = vw - sw - 2;
    if (x < 0) return s;
    s.present = true;
    s.x = x;
    s.width = sw;
    s.track_h = track;
    // The thumb takes the visible share of the track but stays large enough to grab. For a view of
    // 400, content of 1600 and a width of 8 the track is 396 and the thumb 99; content of 40000
    // would give 3.96, raised to 24. The track's own length is the upper limit.
    s.thumb_h = std::min(track, std::max(vh / content_h * track, std::max(2 * sw, 24.0f)));
    s.travel = track - s.thumb_h;
    // Guards the division and keeps the thumb on its track when the scroll is out of range. In the
    // example above travel is 297, so a scroll of 600 out of 1200 puts the thumb at 2 + 148.5 =
    // 150.5.
    const float ratio = s.travel > 0 && s.max_scroll > 0 ? std::clamp(scroll / s.max_scroll, 0.0f, 1.0f) : 0.0f;
    s.thumb_y = 2 + ratio * s.travel;
    return s;
}

void md_emit_scrollbar(MD_Emit_Context* e, float vw, float vh) {
    const VXUI_Markdown* w = e->widget;
    const VXUI_Theme& theme = *e->theme;
    const float content_h =
        w->parent.box_model.content_height > 0 ? w->parent.box_model.content_height : w->document->total_height;
    const MD_Scrollbar s = md_scrollbar_geometry(theme, vw, vh, content_h, w->parent.box_model.scroll_y);
    if (!s.present) return;
    const float radius = theme.metrics.radius_small > 0 ? std::min(theme.metrics.radius_small, s.width / 2)
                                                         : s.width / 2;
    const VXUI_Color base = theme.scrollview.scrollbar_color;
    const VXUI_Color hover = theme.scrollview.scrollbar_hover;
    // A hover colour with zero alpha counts as not set; the thumb then keeps its base colour
    // instead of vanishing under the pointer.
    const VXUI_Color thumb = (w->scrollbar_hovered || w->scrollbar_dragging) && hover.alpha != 0 ? hover : base;
    if (base.alpha > 0) {
        // The track is a fainter copy of the thumb's colour: a third of its alpha, at most 60. An
        // alpha of 120 gives 40, and 255 gives 60.
        const VXUI_Color track{base.red, base.green, base.blue, uint8_t(std::min(base.alpha / 3, 60))};
        vxui_shape_filled_rect(e->decl, e->slot, e->ctx, e->mode, track, s.x, 2, s.width, s.track_h, radius);
    }
    vxui_shape_filled_rect(e->decl, e->slot, e->ctx, e->mode, thumb, s.x, s.thumb_y, s.width, s.thumb_h, radius);
}

// ------------------------------------------------------------------- the pass

Geometry_Decl markdown_geometry_pass(VXUI_WidgetPool* pool, VXUI_UIIndex index, Geometry_Slot* slot,
                                     Widget_Geometry_Context* ctx, uint32_t mode, VXUI_Rect rect) {
    // Both passes run the same emission code, so the counts declared match what is written. A
    // write pass relies on an earlier declare pass, which alone scans for pictures and fills the
    // font table that markdown_layout_frame uses.
    Geometry_Decl decl{};
    if (!pool || index < 0 || int64_t(index) >= int64_t(pool->markdowns.size())) return decl;
    VXUI_Markdown* w = &pool->markdowns[index];
    if (!w->document || !w->document->root) return decl;
    const VXUI_Theme& theme = *theme_get_current();
    const bool declare = (mode & VXUI_MODE_DECLARE) != 0;
    if (declare) {
        // Pictures are found and loaded before layout so that their height
        // is reserved; only a new text, a new column width or a finished
        // load can change that, so the walk over every block is not made
        // again in frames that only scroll.
        const MD_Theme derived = md_derive_theme(w->theme, theme);
        // The column at full width, before any narrowing for the scrollbar.
        // md_place_block_pictures shrinks pictures that no longer fit the narrower column.
        float column_w = 0;
        compute_reading_column(&derived, &column_w, rect.w);
        if (w->image_scan_doc != w->document || w->image_scan_revision != w->content_revision ||
            w->image_scan_width != column_w) {
            VX_App* app = ctx ? ctx->state : nullptr;
            bool changed = false;
            // The call stands left of || on purpose: the other way round, the first change would
            // stop the remaining blocks from being scanned.
            for (MD_Block* child : w->document->root->children)
                changed = md_embedded_image_get_or_create(w, child, app, column_w) || changed;
            // The revision is part of the layout's key, so raising it forces a new layout that
            // reserves the pictures' heights. It is recorded after the increase; otherwise the
            // scan's own change would start another scan in the next declare pass.
            if (changed) w->content_revision += 1;
            w->image_scan_doc = w->document;
            w->image_scan_revision = w->content_revision;
            w->image_scan_width = column_w;
        }
    }
    // Has to come before the context is filled: it sets the margin, the column width and the
    // visible range, and clamps the scroll offset, all of which are read below.
    const Markdown_Frame_Layout frame =
        markdown_layout_frame(w, declare ? Markdown_Pass_Mode::Declare : Markdown_Pass_Mode::Write, rect.w, rect.h);
    if (!frame.laid_out || w->visible_end < w->visible_start) return decl;

    // Kept between calls on the same thread so its storage can be reused; e holds its address only
    // for this pass.
    thread_local std::vector<Highlight_Token> scratch;
    MD_Emit_Context e{};
    e.decl = &decl;
    e.slot = slot;
    e.ctx = ctx;
    e.mode = mode;
    e.widget = w;
    // Points into `frame`, which therefore has to stay alive until the emission is done.
    e.t = &frame.typography;
    e.theme = &theme;
    e.origin_x = w->content_margin_x;
    e.content_w = w->parent.box_model.content_width > 0 ? w->parent.box_model.content_width : rect.w;
    e.scroll = w->parent.box_model.scroll_y;
    // The clip is in the widget's own coordinates and starts at 0; the position of `rect` plays no
    // part in this pass.
    e.clip = {0, rect.w, 0, rect.h, true};
    e.scratch = &scratch;
    const std::vector<MD_Block*>& top = w->document->root->children;
    const int64_t last = std::min<int64_t>(w->visible_end, int64_t(top.size()) - 1);
    // Only top-level blocks in the visible range are visited; deeper levels are culled by
    // meets_clip.
    for (int64_t i = std::max<int64_t>(w->visible_start, 0); i <= last; ++i)
        emit_block_geometry(&e, top[size_t(i)], nullptr, e.origin_x, 0, w->document->root);
    // Emitted after the blocks and in widget coordinates, so it does not move with the content.
    md_emit_scrollbar(&e, rect.w, rect.h);
    return decl;
}
