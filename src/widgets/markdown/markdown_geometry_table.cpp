// Tables: header shading, the outline and inner lines, and the cell text
// with its alignment.
#include <algorithm>

#include "markdown_geometry.h"
#include "markdown_trace.h"
#include "md_layout.h"
#include "vxui_text_measure.h"

namespace {

// A theme value of zero selects the fallback, so zero padding or a zero border width cannot be set
// this way. Borders are hidden through a zero alpha in their colour, and their width still counts
// in the table's size.
float positive_or(float value, float fallback) { return value > 0 ? value : fallback; }

// A clip without height counts as no clip, and everything meets it. Touching an edge counts as
// meeting it.
bool meets(const MD_Emit_Context* e, float top, float height) {
    return !(e->clip.y1 > e->clip.y0) || (top + height >= e->clip.y0 && top <= e->clip.y1);
}

// The cell's own alignment wins over its column's. A column past the end of the table's alignment
// list gets Default, which emit_cell draws at the left.
MD_Align cell_alignment(const MD_Block* table, const MD_Block* cell, size_t column) {
    if (cell->cell_align != MD_Align::Default) return cell->cell_align;
    return column < table->table_align.size() ? table->table_align[column] : MD_Align::Default;
}

void emit_cell(MD_Emit_Context* e, const MD_Block* table, const MD_Block* cell, size_t column, float left,
               float row_top, float column_w, VXUI_Font_Type font, const MD_Text_Context* tc) {
    const MD_Theme* t = e->t;
    const float px = positive_or(t->table_cell_padding_x, 4), py = positive_or(t->table_cell_padding_y, 4);
    const float size = t->font_size_body;
    const float line = size * t->line_height;
    // Alignment works inside this width; a column narrower than its two paddings gives 0, not a
    // negative width.
    const float inner = std::max(column_w - 2 * px, 0.0f);
    const MD_Align align = cell_alignment(table, cell, column);
    const int64_t n = int64_t(std::min(cell->wrap_line_starts.size(), cell->wrap_line_ends.size()));
    const MD_Line_Range range = md_visible_lines(e, row_top + py, line, n);
    const int64_t text_size = int64_t(cell->text.size());
    const uint32_t color = md_pack_color(t->color_text);
    for (int64_t i = range.first; i <= range.last; ++i) {
        // Offsets are clamped to the text and to each other, so substr cannot start past the end
        // or get a negative length.
        const int64_t s = std::clamp<int64_t>(cell->wrap_line_starts[size_t(i)], 0, text_size);
        const int64_t end = std::clamp<int64_t>(cell->wrap_line_ends[size_t(i)], s, text_size);
        const std::string_view text = std::string_view(cell->text).substr(size_t(s), size_t(end - s));
        // The layout's width is preferred; a line without one is measured as a single run in the
        // row's font.
        float width = size_t(i) < cell->wrap_line_widths.size() ? cell->wrap_line_widths[size_t(i)]
                                                                 : vxui_measure_text(text, font, size, 0).width;
        float offset = 0;
        // With an inner width of 100 and a line of 60, right alignment moves it by 40 and centring
        // by 20. A line wider than the cell stays at the left padding, so its beginning is not
        // pushed out of the cell.
        if (align == MD_Align::Right) offset = std::max(inner - width, 0.0f);
        else if (align == MD_Align::Center) offset = std::max((inner - width) * 0.5f, 0.0f);
        // Size 16 in a line of 24 puts the baseline 4 + 12 = 16 below the line's top.
        const float baseline = row_top + py + (line - size) * 0.5f + size * 0.75f + float(i) * line;
        if (md_tracing(e) && tc)
            md_trace_line(e->ctx, *tc, text, size, left + px + offset, baseline, i, s, end, width, inner,
                          align == MD_Align::Right ? "right" : align == MD_Align::Center ? "center" : "left");
        if (cell->spans.empty())
            markdown_emit_text(e->decl, e->slot, e->ctx, e->mode, tc, size, left + px + offset, baseline, 0, text,
                               font, color, e->clip);
        else
            emit_rich_text_line(e, cell, s, end - s, left + px + offset, baseline, size, line, 0, font,
                                t->color_text, tc);
    }
}

}  // namespace

// There is one border more than there are columns: three columns of 100 with a border of 1 make
// 304. Without column widths the result is 0, not the width of a lone border.
float md_table_width(const MD_Theme* t, const MD_Block* table) {
    const float bw = positive_or(t->table_border_width, 1);
    float w = float(table->table_column_widths.size() + 1) * bw;
    for (float c : table->table_column_widths) w += c;
    return table->table_column_widths.empty() ? 0 : w;
}

// With a width of 700 in 600 available, a scroll of 50 shifts by 50 and one of 150 by 100. A block
// that fits does not move, so one scroll value can serve blocks of different widths.
float md_sideways_shift(float scroll_x, float width, float available) {
    return std::min(std::max(scroll_x, 0.0f), std::max(width - available, 0.0f));
}

namespace {

// The widest run past the column of `block` (at `indent` from the column's
// left edge) and of the blocks inside it, with the indents the layout gave
// them.
float widest_overflow_below(const MD_Block* block, const MD_Theme* t, float indent, float column) {
    // The result is negative when the block fits; the maximum taken by the callers drops it.
    // Blocks inside a table are not looked at.
    if (block->kind == MD_Block_Kind::Table) return indent + md_table_width(t, block) - column;
    if (block->kind == MD_Block_Kind::Code_Block) return indent + md_code_block_width(t, block) - column;
    // Indents add up on the way down, so a code block in a quote in a list is charged for both,
    // while `column` stays the full width.
    float child_indent = indent;
    if (block->kind == MD_Block_Kind::List) child_indent += t->list_indent;
    else if (block->kind == MD_Block_Kind::Quote) child_indent += md_quote_child_indent(t);
    float overflow = 0;
    for (const MD_Block* child : block->children)
        overflow = std::max(overflow, widest_overflow_below(child, t, child_indent, column));
    return overflow;
}

}  // namespace

float md_widest_overflow(const VXUI_Markdown* w, const MD_Theme* t) {
    if (!w->document || !w->document->root) return 0;
    // The outer maximum matters when the root is itself a table or code block that fits, as a
    // container already gives at least 0.
    return std::max(widest_overflow_below(w->document->root, t, 0, w->parent.box_model.content_width), 0.0f);
}

// Column and row sizes are settled first, from the layout or from fallbacks. Header shading,
// borders and cell text then follow in that order, all stepping by the same widths, heights and
// border, so a change to one step has to be made in all of them.
void emit_table_geometry(MD_Emit_Context* e, const MD_Block* table, float x, float top, float available, int depth) {
    const MD_Theme* t = e->t;
    const float bw = positive_or(t->table_border_width, 1);
    const float py = positive_or(t->table_cell_padding_y, 4);
    const float body_line = t->font_size_body * t->line_height;
    std::vector<const MD_Block*> rows;
    for (const MD_Block* child : table->children)
        if (child->kind == MD_Block_Kind::Table_Row) rows.push_back(child);
    // The layout's widths decide the number of columns; the table's own count serves only without
    // them, a negative one as 0.
    const size_t n = !table->table_column_widths.empty() ? table->table_column_widths.size()
                                                         : size_t(std::max<int64_t>(table->table_column_count, 0));
    const size_t r = !table->table_row_heights.empty() ? table->table_row_heights.size() : rows.size();
    // This also protects the division by n below.
    if (n == 0 || r == 0) return;
    // Widths and heights the layout did not give live for this pass only.
    std::vector<float> widths = table->table_column_widths;
    if (widths.empty()) {
        // The borders come off before the split: 604 available, three columns and a border of 1
        // give 200 each. If nothing is left, each column takes four body sizes.
        float even = std::max(available - float(n + 1) * bw, 0.0f) / float(n);
        if (!(even > 0)) even = 4 * t->font_size_body;
        widths.assign(n, even);
    }
    std::vector<float> heights = table->table_row_heights;
    if (heights.empty()) heights.assign(r, body_line + 2 * py);
    float W = float(n + 1) * bw, H = float(r + 1) * bw;
    for (float w : widths) W += w;
    for (float h : heights) H += h;
    if (!(W > 0) || !(H > 0)) return;
    // A table whose widest words alone are wider than the column runs past
    // it; the widget's sideways scroll brings its right part into view.
    x -= md_sideways_shift(e->widget->parent.box_model.scroll_x, W, available);

    // The count is limited to r because it indexes `heights` below.
    const size_t header_rows = size_t(std::clamp<int64_t>(table->table_header_rows, 0, int64_t(r)));
    // The low byte of the colour word is its alpha; a fully transparent colour emits no shapes.
    if ((t->color_table_header_bg & 0xFF) != 0) {
        // Starting below the top border and adding a border after each row keeps the shading
        // between the lines. `y` advances for rows out of view too, or later rows would slide up.
        float y = top + bw;
        const VXUI_Color c = vxui_color_unpack(md_pack_color(t->color_table_header_bg));
        for (size_t i = 0; i < header_rows; ++i) {
            if (meets(e, y, heights[i])) md_fill_clipped(e, c, x + bw, y, std::max(W - 2 * bw, 0.0f), heights[i], 0);
            y += heights[i] + bw;
        }
    }
    if ((t->color_table_border & 0xFF) != 0 && bw > 0) {
        const VXUI_Color c = vxui_color_unpack(md_pack_color(t->color_table_border));
        // A table scrolled partly out of view draws its outline as four bars
        // cut to the widget, so that no border lands over what lies outside
        // the widget; the inner lines are cut the same way.
        const VXUI_Text_Clip& clip = e->clip;
        // A clip without height never cuts, and one without width is tested only vertically.
        const bool cut = clip.y1 > clip.y0 && (top < clip.y0 || top + H > clip.y1 ||
                                                (clip.x1 > clip.x0 && (x < clip.x0 || x + W > clip.x1)));
        if (!cut) {
            vxui_shape_rect_stroke(e->decl, e->slot, e->ctx, e->mode, c, x, top, W, H, bw, 0);
        } else {
            md_fill_clipped(e, c, x, top, W, bw, 0);
            md_fill_clipped(e, c, x, top + H - bw, W, bw, 0);
            md_fill_clipped(e, c, x, top, bw, H, 0);
            md_fill_clipped(e, c, x + W - bw, top, bw, H, 0);
        }
        // Only the inner lines are drawn here, as the outline has the outer ones. With a border of
        // 1 and a first column of 100, the first line stands at x + 101.
        float lx = x;
        for (size_t k = 0; k + 1 < n; ++k) {
            lx += bw + widths[k];
            md_fill_clipped(e, c, lx, top, bw, H, 0);
        }
        float ly = top;
        for (size_t k = 0; k + 1 < r; ++k) {
            ly += bw + heights[k];
            md_fill_clipped(e, c, x, ly, W, bw, 0);
        }
    }
    float row_top = top + bw;
    // `r` may differ from the number of row blocks: the first bound protects `rows`, the second
    // `heights`. Heights without a row block leave an empty row in the grid.
    for (size_t i = 0; i < rows.size() && i < r; ++i) {
        const MD_Block* row = rows[i];
        if (meets(e, row_top, heights[i])) {
            const VXUI_Font_Type font = i < size_t(std::max<int64_t>(table->table_header_rows, 0))
                                            ? VXUI_Font_Type::BodyBold
                                            : VXUI_Font_Type::Body;
            const MD_Text_Context tc{row, table, depth + 1};
            float left = x + bw;
            size_t column = 0;
            for (const MD_Block* cell : row->children) {
                // Children of other kinds do not use up a column.
                if (cell->kind != MD_Block_Kind::Table_Cell) continue;
                // Cells beyond the last column are dropped, as they have no width; a row with too
                // few cells leaves its remaining columns empty.
                if (column >= n) break;
                emit_cell(e, table, cell, column, left, row_top, widths[column], font, &tc);
                left += widths[column] + bw;
                ++column;
            }
        }
        // The step is taken for skipped rows as well, which keeps the text in line with the
        // borders.
        row_top += heights[i] + bw;
    }
}
