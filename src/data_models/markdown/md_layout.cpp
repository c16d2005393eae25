// Block layout: the reading column, the vertical flow of blocks with their
// spacing, and the text of paragraphs, list items and headings with the
// height their pictures take below it.
#include "md_layout.h"
#include "md_layout_fonts.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a block tree into vertical positions, heights and line counts for one content width.
// lay_out_top_level walks the root's children and calls layout_block, which picks the step for the
// block's kind and calls itself for the children of quotes, lists and list items. They share the
// running position ctx->y: a block starts at its current value and leaves it at its own bottom
// edge, then the caller adds the gap to the next block. Gaps are mostly multiples of one spacing
// unit from the theme. The document entry points differ in opening a font cache and in stopping
// early.
float body_line(const MD_Theme* t) { return t->font_size_body * t->line_height; }

// One body line of spacing: the paragraph spacing, else a body line.
float unit_spacing(const MD_Theme* t) { return t->paragraph_spacing > 0 ? t->paragraph_spacing : body_line(t); }

// A theme value of zero or less counts as unset and gives way to the unit.
float or_unit(float value, float s) { return value > 0 ? value : s; }

// With a unit of 24 a level 1 heading asks for 96 above it and a level 6 heading for 36; a level
// outside 1 to 6 is treated like level 3.
float heading_before(int level, float s) {
    switch (level) {
    case 1: return 4 * s;
    case 2: return 3 * s;
    case 3:
    case 4: return 2 * s;
    case 5:
    case 6: return 1.5f * s;
    default: return 2 * s;
    }
}

// The space a block asks for below itself. Lists and tables fall to the default and use
// block_spacing as it stands, without the fallback to the unit.
float after_spacing(const MD_Theme* t, const MD_Block* p) {
    const float s = unit_spacing(t);
    switch (p->kind) {
    case MD_Block_Kind::Paragraph:
    case MD_Block_Kind::List_Item: return s;
    case MD_Block_Kind::Heading: return p->level == 1 || p->level == 2 ? s : s / 2;
    case MD_Block_Kind::Code_Block: return or_unit(t->code_block_spacing, s);
    case MD_Block_Kind::Quote: return or_unit(t->quote_spacing, s);
    case MD_Block_Kind::Horizontal_Rule: return 2 * s;
    default: return t->block_spacing;
    }
}

// The space a block asks for above itself. Paragraphs ask for none, so the block before them
// decides the gap.
float before_spacing(const MD_Theme* t, const MD_Block* n) {
    const float s = unit_spacing(t);
    switch (n->kind) {
    case MD_Block_Kind::Heading: return heading_before(n->level, s);
    case MD_Block_Kind::Horizontal_Rule: return 2 * s;
    case MD_Block_Kind::Code_Block: return or_unit(t->code_block_spacing, s);
    case MD_Block_Kind::Quote: return or_unit(t->quote_spacing, s);
    case MD_Block_Kind::List:
    case MD_Block_Kind::Table: return s;
    default: return 0;
    }
}

// The gap between a list item's own text and its first child, which has no previous block to
// compare with.
float first_child_gap(const MD_Theme* t, const MD_Block* child) {
    const float s = unit_spacing(t);
    switch (child->kind) {
    case MD_Block_Kind::Heading:
        if (child->level == 3 || child->level == 4) return 2 * s;
        return heading_before(child->level, s);
    case MD_Block_Kind::Horizontal_Rule: return 2 * s;
    case MD_Block_Kind::Code_Block: return or_unit(t->code_block_spacing, s);
    case MD_Block_Kind::Quote: return or_unit(t->quote_spacing, s);
    case MD_Block_Kind::Table: return s;
    // The same four thirds that block_spacing_between gives a list after a paragraph: 32 for a
    // unit of 24.
    case MD_Block_Kind::List: return 4.0f / 3.0f * s;
    default: return t->paragraph_spacing;
    }
}

struct Heading_Metrics {
    float size, line_height, tracking;
    MD_Text_Style style;
};

// Level 0 and levels above 5 take the level 6 values.
Heading_Metrics heading_metrics(const MD_Theme* t, int level) {
    switch (level) {
    case 1: return {t->font_size_h1, t->line_height_h1, t->tracking_h1, MD_Text_Style::Heading1};
    case 2: return {t->font_size_h2, t->line_height_h2, t->tracking_h2, MD_Text_Style::Heading2};
    case 3: return {t->font_size_h3, t->line_height_h3, t->tracking_h3, MD_Text_Style::Heading3};
    case 4: return {t->font_size_h4, t->line_height_h4, t->tracking_h4, MD_Text_Style::Heading4};
    case 5: return {t->font_size_h5, t->line_height_h5, t->tracking_h5, MD_Text_Style::Heading5};
    default: return {t->font_size_h6, t->line_height_h6, t->tracking_h6, MD_Text_Style::Heading6};
    }
}

// Sets the block's height and line count and moves ctx->y itself, so layout_block returns right
// after it instead of running its common ending.
void layout_heading(MD_Layout_Context* ctx, MD_Block* block, float width) {
    const MD_Theme* t = ctx->theme;
    Heading_Metrics m = heading_metrics(t, block->level);
    // The heading's own line height is a length, while the theme's line_height is a factor: 1.5
    // with a size of 20 gives 30.
    if (!(m.line_height > 0)) m.line_height = t->line_height * m.size;
    int64_t lines = 0;
    if (!block->text.empty()) {
        if (ctx->wrap)
            lines = ctx->wrap(block, block->text, block->spans, m.style, width, m.size, m.tracking, m.line_height).lines;
        else
            lines = wrap_block_lines_measured(block, block->text, block->spans, m.style, width, m.size, m.tracking,
                                              md_inline_code_padding(t), ctx->measure);
    }
    // An empty heading still takes the height of one line.
    lines = std::max<int64_t>(lines, 1);
    block->image_top = m.line_height * static_cast<float>(lines);
    block->computed_h = block->image_top + std::max(block->image_height, 0.0f);
    block->computed_lines = lines;
    ctx->y += block->computed_h;
}

MD_Layout_Block_Hook block_hook = nullptr;
int32_t layout_pass_count = 0;

}  // namespace

void md_layout_set_block_hook(MD_Layout_Block_Hook hook) { block_hook = hook; }

void md_layout_observe_block(MD_Layout_Context* ctx, const MD_Block* block, float indent, float max_width) {
    if (block_hook) block_hook(ctx, block, indent, max_width);
}

// Tries the faces cached for the running layout first. With no active cache, or a style whose face
// is missing, the general measurer answers instead.
float md_text_measure(std::string_view text, MD_Text_Style style, float size, float tracking) {
    float width = 0;
    if (md_layout_fonts_measure(text, style, size, tracking, &width)) return width;
    markdown_measure_text(text, static_cast<int32_t>(style), size, tracking, &width);
    return width;
}

// With a quote indent of 12 and neither bar value set, children move in by 12 + 3 + 8 = 23.
float md_quote_child_indent(const MD_Theme* t) {
    const float bar_gap = t->quote_bar_gap > 0 ? t->quote_bar_gap : 8.0f;
    const float bar_width = t->quote_bar_width > 0 ? t->quote_bar_width : 3.0f;
    return t->quote_indent + bar_width + bar_gap;
}

bool md_block_shows_pictures(const MD_Block* block) {
    return block->kind == MD_Block_Kind::Paragraph || block->kind == MD_Block_Kind::Heading ||
           block->kind == MD_Block_Kind::List_Item;
}

// Has to agree with the sizes that layout_heading, layout_code_block and layout_text_block use for
// wrapping and measuring.
float md_block_font_size(const MD_Block* block, const MD_Theme* t) {
    if (block->kind == MD_Block_Kind::Heading) return heading_metrics(t, block->level).size;
    if (block->kind == MD_Block_Kind::Code_Block) return t->font_size_code;
    return t->font_size_body;
}

// Example with body size 16 and paragraph spacing 24, so a grid step of 4: a width of 1000 gives a
// margin of 100 and a column of 800, and a width of 2000 gives 520 and 960.
float compute_reading_column(const MD_Theme* t, float* out_content_width, float x) {
    // Zero, negative and NaN widths all land here and are handed back unchanged with no margin.
    if (!(x > 0)) {
        *out_content_width = x;
        return 0;
    }
    float b = t && t->font_size_body > 0 ? t->font_size_body : 16.0f;
    float s = 24.0f;
    if (t) {
        if (t->paragraph_spacing > 0) s = t->paragraph_spacing;
        else if (t->line_height > 0) s = b * t->line_height;
    }
    float e = s / 6;
    if (!(e > 0)) e = 4;
    // The smallest margin is the largest of a tenth of the width, four grid steps and 16.
    const float m = std::max({0.1f * x, 4 * e, 16.0f});
    const float room = std::max(x - 2 * m, 0.0f);
    // The column is capped at 60 times the body size, 960 for a size of 16.
    const float column = std::min(room, 120 * b / 2);
    float margin = std::max(m, (x - column) / 2);
    // Rounds the margin to the grid step. The content width is then worked out from the rounded
    // margin so that the two still add up: at 1365 wide with a step of 4, 202.5 becomes 204 and
    // the column 957.
    margin = e * std::round(margin / e);
    *out_content_width = std::max(x - 2 * margin, 0.0f);
    return margin;
}

// The two wishes are not added; the larger one wins. A paragraph before a level 2 heading at a
// unit of 24 gives max(24, 72) = 72. Either neighbour may be null, and then only the other one
// counts.
float block_spacing_between(const MD_Theme* t, const MD_Block* p, const MD_Block* n) {
    const float s = unit_spacing(t);
    const float a = p ? after_spacing(t, p) : 0.0f;
    if (!n) return std::max(a, 0.0f);
    const float b = before_spacing(t, n);
    float gap = std::max(a, b);
    if (p && (p->kind == MD_Block_Kind::Paragraph || p->kind == MD_Block_Kind::List_Item) &&
        n->kind == MD_Block_Kind::List && s > 0)
        gap = std::max(gap, 4.0f / 3.0f * s);
    // A heading directly under its parent level drops its large space above. At a unit of 24,
    // level 1 to 2 gives 24 instead of 72, and level 3 to 4 gives 12 instead of 48.
    if (p && p->kind == MD_Block_Kind::Heading && n->kind == MD_Block_Kind::Heading) {
        if (p->level == 1 && n->level == 2) return std::max(a, s);
        if ((p->level == 2 && n->level == 3) || (p->level == 3 && n->level == 4)) return std::max(a, s / 2);
    }
    return gap;
}

// Returns the line count and hands back the height of text and pictures together. It leaves ctx->y
// alone; layout_block moves it.
int64_t layout_text_block(MD_Layout_Context* ctx, MD_Block* block, float width, float* out_height) {
    const MD_Theme* t = ctx->theme;
    *out_height = 0;
    // A block with pictures but no text goes on, so that its image_top and height are still set.
    if (block->text.empty() && !(block->image_height > 0)) return 0;
    const float f = t->font_size_body;
    const float lh = t->line_height * f;
    int64_t lines = 0;
    float text_height = 0;
    if (ctx->wrap) {
        if (!block->text.empty()) {
            // The wrap procedure reports its own height, which is used as it is; the measured path
            // below multiplies lines by the line height.
            const MD_Wrap_Result r = ctx->wrap(block, block->text, block->spans, MD_Text_Style::Body, width, f, 0, lh);
            lines = r.lines;
            text_height = r.height;
        }
    } else {
        lines = wrap_block_lines_measured(block, block->text, block->spans, MD_Text_Style::Body, width, f, 0,
                                          md_inline_code_padding(t), ctx->measure);
        text_height = lh * static_cast<float>(lines);
    }
    block->image_top = text_height;
    *out_height = std::max(block->image_height, 0.0f) + text_height;
    return lines;
}

// Writes the block's position, height and line count. Containers move ctx->y while laying out
// their children, other kinds only return a height, and the common ending brings both to the same
// bottom edge.
void layout_block(MD_Layout_Context* ctx, MD_Block* block, float indent) {
    const MD_Theme* t = ctx->theme;
    const float y0 = ctx->y;
    block->computed_y = y0;
    block->computed_lines = 0;
    // Each level of indent narrows the text. Tables depend on this exact difference, because
    // layout_table recovers the indent from it.
    const float aw = ctx->width - indent;
    float height = 0;
    int64_t lines = 0;
    switch (block->kind) {
    case MD_Block_Kind::Paragraph: lines = layout_text_block(ctx, block, aw, &height); break;
    case MD_Block_Kind::Heading:
        layout_heading(ctx, block, aw);
        md_layout_observe_block(ctx, block, indent, aw);
        return;
    case MD_Block_Kind::Code_Block: height = layout_code_block(ctx, block, &lines); break;
    case MD_Block_Kind::Quote: {
        if (block->children.empty()) {
            height = body_line(t);
            break;
        }
        const float child_indent = indent + md_quote_child_indent(t);
        for (size_t i = 0; i < block->children.size(); ++i) {
            MD_Block* child = block->children[i];
            layout_block(ctx, child, child_indent);
            lines += child->computed_lines;
            // Quote children are separated only by what the earlier child asks for below itself;
            // the space a heading wants above it is not used here.
            if (i + 1 < block->children.size()) ctx->y += after_spacing(t, child);
        }
        // A quote is never shorter than one body line, even when its children have no height.
        height = std::max(ctx->y - y0, body_line(t));
        break;
    }
    case MD_Block_Kind::List:
        for (size_t i = 0; i < block->children.size(); ++i) {
            MD_Block* child = block->children[i];
            layout_block(ctx, child, indent + t->list_indent);
            lines += child->computed_lines;
            if (i + 1 < block->children.size()) {
                const float a = after_spacing(t, child);
                ctx->y += a > 0 ? a : t->paragraph_spacing;
            }
        }
        height = ctx->y - y0;
        break;
    case MD_Block_Kind::List_Item: {
        float text_height = 0;
        lines = layout_text_block(ctx, block, aw, &text_height);
        if (block->children.empty()) {
            height = text_height;
            break;
        }
        ctx->y += text_height;
        ctx->y += first_child_gap(t, block->children[0]);
        for (size_t i = 0; i < block->children.size(); ++i) {
            MD_Block* child = block->children[i];
            if (i > 0) ctx->y += block_spacing_between(t, block->children[i - 1], child);
            // Children keep the item's own indent; a nested list adds list_indent itself when it
            // lays out its items.
            layout_block(ctx, child, indent);
            lines += child->computed_lines;
        }
        height = ctx->y - y0;
        break;
    }
    case MD_Block_Kind::Table: height = layout_table(ctx, block, aw, &lines); break;
    case MD_Block_Kind::Horizontal_Rule: height = t->block_spacing; break;
    default: height = body_line(t); break;
    }
    block->computed_h = height;
    // A block that has height but no lines, such as a rule, an empty quote or a paragraph of
    // pictures only, counts as one line.
    block->computed_lines = lines <= 0 && height > 0 ? 1 : lines;
    // Set from the start position, not added to, because container kinds have already moved
    // ctx->y.
    ctx->y = y0 + height;
    // Comes last so that the observer sees the final height and line count.
    md_layout_observe_block(ctx, block, indent, aw);
}

namespace {

bool lay_out_top_level(MD_Document* document, const MD_Theme* theme, float content_width, MD_Measure_Proc measure,
                       MD_Wrap_Proc wrap, float stop_below) {
    // The values follow the field order of MD_Layout_Context; reordering its fields would mix up
    // width and y.
    MD_Layout_Context ctx{content_width, theme, 0.0f, measure, wrap};
    ctx.pass = ++layout_pass_count;
    const std::vector<MD_Block*>& top = document->root->children;
    bool stopped = false;
    for (size_t i = 0; i < top.size(); ++i) {
        layout_block(&ctx, top[i], 0.0f);
        // Tested before the next gap is added, so the stored height ends at a block's bottom edge.
        // With a limit of 500, a block ending at 480 goes on, and one ending at 620 stops the run
        // unless it is the last, which counts as finished.
        if (stop_below > 0 && ctx.y > stop_below && i + 1 < top.size()) {
            stopped = true;
            break;
        }
        if (i + 1 < top.size()) ctx.y += block_spacing_between(theme, top[i], top[i + 1]);
    }
    document->total_height = ctx.y;
    return stopped;
}

}  // namespace

float layout_document_with(MD_Document* document, const MD_Theme* theme, float content_width, MD_Measure_Proc measure,
                           MD_Wrap_Proc wrap) {
    // A limit of 0 turns early stopping off. No font cache is opened here, so md_text_measure
    // passed in without a surrounding scope uses the general measurer.
    lay_out_top_level(document, theme, content_width, measure, wrap, 0.0f);
    return document->total_height;
}

float layout_document(MD_Document* document, const MD_Theme* theme, float content_width) {
    MD_Layout_Fonts fonts;
    // Declared after the fonts so that it is destroyed first: the active pointer is restored
    // before the cache it pointed to goes away.
    MD_Layout_Fonts_Scope scope(&fonts);
    return layout_document_with(document, theme, content_width, md_text_measure, md_build_decorated_string);
}

bool layout_document_until(MD_Document* document, const MD_Theme* theme, float content_width, float stop_below,
                           float* out_height) {
    MD_Layout_Fonts fonts;
    MD_Layout_Fonts_Scope scope(&fonts);
    const bool stopped =
        lay_out_top_level(document, theme, content_width, md_text_measure, md_build_decorated_string, stop_below);
    *out_height = document->total_height;
    return stopped;
}
