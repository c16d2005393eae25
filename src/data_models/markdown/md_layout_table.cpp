// Code blocks (one line per line feed) and tables (column widths from
// natural and minimum widths, row heights from wrapped cells).
#include "md_layout.h"

#include <algorithm>

namespace {

// Lays out code blocks and tables and returns their heights without moving ctx->y. Code is split
// at line feeds and not wrapped. A table first measures the natural width of its cells, then
// stretches or shrinks the columns to the available width, and last wraps each cell in its final
// column to get the row heights. The natural cell widths are stored in visiting order and read
// back by a running number, so the passes over the cells have to visit them in the same order.
// Without a measure procedure, plain text is estimated at half the font size per byte.
float measure_or_estimate(MD_Measure_Proc measure, std::string_view text, MD_Text_Style style, float f) {
    return measure ? measure(text, style, f, 0.0f) : 0.5f * f * static_cast<float>(text.size());
}

// Measures the bytes from a up to but not including b. Span positions refer to the whole cell
// text, so the rich measure gets the full text with the range, not a cut-out piece.
float cell_width_of(const MD_Block* cell, int64_t a, int64_t b, MD_Text_Style style, float f, float pad,
                    MD_Measure_Proc measure) {
    if (a >= b) return 0.0f;
    const std::string_view text = cell->text;
    if (!cell->spans.empty() && measure)
        return measure_rich_line_width(text, cell->spans, a, b, f, pad, 0.0f, style, measure);
    return measure_or_estimate(measure, text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)), style, f);
}

// Widest line of a cell (split at line feeds).
float cell_natural_width(const MD_Block* cell, MD_Text_Style style, float f, float pad, MD_Measure_Proc measure) {
    const std::string_view text = cell->text;
    const int64_t n = static_cast<int64_t>(text.size());
    float natural = 0;
    int64_t start = 0;
    // Runs one step past the last byte so that the final line, which has no line feed, is measured
    // too: "ab" and "cde" split by a line feed give the ranges 0 to 2 and 3 to 6.
    for (int64_t i = 0; i <= n; ++i) {
        if (i == n || text[static_cast<size_t>(i)] == '\n') {
            natural = std::max(natural, cell_width_of(cell, start, i, style, f, pad, measure));
            start = i + 1;
        }
    }
    return natural;
}

// Widest word of a cell (split at space, tab and line feed). A cell of one
// line and one word is its own widest word.
float cell_minimum_width(const MD_Block* cell, MD_Text_Style style, float f, float pad, MD_Measure_Proc measure,
                         float natural) {
    const std::string_view text = cell->text;
    // One word on one line reuses the natural width and saves a second measurement.
    if (text.find_first_of(" \t\n") == std::string_view::npos) return text.empty() ? 0.0f : natural;
    const int64_t n = static_cast<int64_t>(text.size());
    float minimum = 0;
    int64_t start = 0;
    for (int64_t i = 0; i <= n; ++i) {
        // An imagined space after the end closes the last word. Runs of separators give empty
        // ranges of width 0, which do not change the maximum.
        const char c = i < n ? text[static_cast<size_t>(i)] : ' ';
        if (c == ' ' || c == '\t' || c == '\n') {
            minimum = std::max(minimum, cell_width_of(cell, start, i, style, f, pad, measure));
            start = i + 1;
        }
    }
    return minimum;
}

}  // namespace

float layout_code_block(MD_Layout_Context* ctx, MD_Block* block, int64_t* out_lines) {
    const MD_Theme* t = ctx->theme;
    const float line_h = t->code_line_height > 0 ? t->code_line_height : t->font_size_code * t->line_height;
    const std::string_view text = block->text;
    // Comes before the empty check so that a block whose text has become empty does not keep its
    // old lines.
    block_prepare_wrap_storage(block);
    if (text.empty()) {
        *out_lines = 0;
        return 2 * t->code_padding;
    }
    int64_t start = 0;
    const int64_t n = static_cast<int64_t>(text.size());
    // A line feed at the very end opens one more, empty line: "a" and "b", each followed by a line
    // feed, give three lines.
    for (int64_t i = 0; i <= n; ++i) {
        if (i < n && text[static_cast<size_t>(i)] != '\n') continue;
        block->wrap_line_starts.push_back(start);
        block->wrap_line_ends.push_back(i);
        block->wrap_line_widths.push_back(measure_or_estimate(
            ctx->measure, text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)), MD_Text_Style::Code,
            t->font_size_code));
        start = i + 1;
    }
    const int64_t count = std::max<int64_t>(static_cast<int64_t>(block->wrap_line_starts.size()), 1);
    *out_lines = count;
    // Three lines of 20 with a padding of 12 give 24 + 60 = 84.
    return 2 * t->code_padding + static_cast<float>(count) * line_h;
}

// The line count it hands back is the sum over the rows of each row's tallest cell.
float layout_table(MD_Layout_Context* ctx, MD_Block* block, float available, int64_t* out_lines) {
    const MD_Theme* t = ctx->theme;
    *out_lines = 0;
    std::vector<MD_Block*> rows;
    for (MD_Block* child : block->children)
        if (child->kind == MD_Block_Kind::Table_Row) rows.push_back(child);
    // A positive stored count is kept; otherwise the row with the most cells sets it, and the
    // result is stored in the block below.
    int64_t c = block->table_column_count;
    if (c <= 0) {
        c = 0;
        for (const MD_Block* row : rows) {
            int64_t cells = 0;
            for (const MD_Block* cell : row->children) cells += cell->kind == MD_Block_Kind::Table_Cell;
            c = std::max(c, cells);
        }
    }
    // A table without rows or columns takes no height and drops the sizes of an earlier run.
    if (rows.empty() || c <= 0) {
        block->table_column_widths.clear();
        block->table_row_heights.clear();
        return 0;
    }
    block->table_column_count = c;
    // Keeps the alignments already present and fills added columns with the default.
    block->table_align.resize(static_cast<size_t>(c), MD_Align::Default);

    const float h = 2 * (t->table_cell_padding_x > 0 ? t->table_cell_padding_x : 4.0f);
    const float v = 2 * (t->table_cell_padding_y > 0 ? t->table_cell_padding_y : 4.0f);
    const float bw = t->table_border_width > 0 ? t->table_border_width : 1.0f;
    const float f = t->font_size_body;
    const float lh = t->line_height * f;
    const float pad = md_inline_code_padding(t);

    // The least width of a column, one "M" plus padding, so a column of empty cells still has
    // room.
    const float mc = h + (ctx->measure ? ctx->measure("M", MD_Text_Style::Body, f, 0.0f) : 0.6f * f);
    // This is a reference into the block: whatever the steps below leave in it are the final
    // column widths.
    std::vector<float>& natural = block->table_column_widths;
    natural.assign(static_cast<size_t>(c), mc);
    std::vector<float> minimum(static_cast<size_t>(c), mc);

    // Header rows are bold and may be wider, so measuring and wrapping have to take the style from
    // the same place.
    auto row_style = [&](size_t r) {
        return static_cast<int64_t>(r) < block->table_header_rows ? MD_Text_Style::Body_Bold : MD_Text_Style::Body;
    };
    // Numbers only real cells, from the left. A row with too few cells simply leaves its last
    // columns untouched.
    auto for_each_cell = [&](const MD_Block* row, auto&& fn) {
        int64_t col = 0;
        for (MD_Block* cell : row->children) {
            if (cell->kind != MD_Block_Kind::Table_Cell) continue;
            if (col >= c) break;  // cells past the column count are ignored
            fn(cell, static_cast<size_t>(col++));
        }
    };
    // Natural text width of every cell, in row order, for the one-line case
    // below.
    std::vector<float> cell_natural;
    for (size_t r = 0; r < rows.size(); ++r) {
        for_each_cell(rows[r], [&](const MD_Block* cell, size_t col) {
            const float nw = cell_natural_width(cell, row_style(r), f, pad, ctx->measure);
            cell_natural.push_back(nw);
            natural[col] = std::max(natural[col], nw + h);
        });
    }

    // What is left for the columns after the c + 1 vertical borders: 600 wide with three columns
    // and a border of 1 leaves 596.
    const float u = available - static_cast<float>(c + 1) * bw;
    float total = 0;
    for (float w : natural) total += w;
    // A table narrower than the room grows in proportion: columns of 100 and 200 in 450 become 150
    // and 300. If no room is left at all, the natural widths stay.
    if (u > 0 && total > 0 && total < u) {
        for (float& w : natural) w += w / total * (u - total);
    } else if (u > 0 && total > u) {
        // Only a table that has to shrink needs its minimum widths: the
        // widest word of every cell. Every column shrinks toward them, the
        // first one too, so a wide table wraps its cells inside the column
        // instead of losing its last columns past the edge.
        size_t cell_number = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            for_each_cell(rows[r], [&](const MD_Block* cell, size_t col) {
                const float mw =
                    cell_minimum_width(cell, row_style(r), f, pad, ctx->measure, cell_natural[cell_number++]);
                minimum[col] = std::max(minimum[col], mw + h);
            });
        }
        float min_sum = 0, slack = 0;
        for (size_t i = 0; i < natural.size(); ++i) {
            min_sum += minimum[i];
            slack += std::max(natural[i] - minimum[i], 0.0f);
        }
        // Not even the widest words fit, so the columns stop at their minimum and the table may
        // run past the available width.
        if (u <= min_sum && min_sum > 0) {
            natural = minimum;
        } else {
            for (size_t i = 0; i < natural.size(); ++i) {
                const float extra = std::max(natural[i] - minimum[i], 0.0f);
                // Each column gets its minimum plus a share of the remaining room in proportion to
                // what it could give up. Natural widths 300 and 100 with minimums 100 and 50 in
                // 250 give 180 and 70. The first form avoids dividing by a slack of zero.
                natural[i] = slack <= 0 ? minimum[i] + (u - min_sum) / static_cast<float>(c)
                                        : minimum[i] + extra / slack * (u - min_sum);
            }
        }
    }

    // Where each column's text starts, for the layout's observer.
    std::vector<float> text_x(static_cast<size_t>(c));
    // The context width less the available width is the table's indent; the left border and the
    // left padding follow.
    float column_x = ctx->width - available + bw + h / 2;
    for (size_t i = 0; i < text_x.size(); ++i) {
        text_x[i] = column_x;
        // One column width and one border lead from one text start to the next, since the padding
        // is part of the width.
        column_x += natural[i] + bw;
    }

    block->table_row_heights.clear();
    float height = bw * static_cast<float>(rows.size() + 1);
    int64_t lines = 0;
    size_t cell_number = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Starts at one line plus padding, so a row without cells still has height.
        float row_h = v + lh;
        int64_t row_lines = 1;
        for_each_cell(rows[r], [&](const MD_Block* const_cell, size_t col) {
            MD_Block* cell = const_cast<MD_Block*>(const_cell);
            // The column width includes the padding on both sides, so it comes off before
            // wrapping.
            const float inner = std::max(natural[col] - h, 0.0f);
            const float text_width = cell_natural[cell_number++];
            int64_t cell_lines = 0;
            // The shortcut needs text that fits, has no line feed and does not end in a space;
            // other non-empty cells go through the wrap procedure.
            if (ctx->wrap && !cell->text.empty() && text_width <= inner &&
                cell->text.find('\n') == std::string::npos && cell->text.back() != ' ') {
                // Measured already and it fits: one line, no breaking needed
                // (and no room reserved for more).
                cell->wrap_line_starts.clear();
                cell->wrap_line_ends.clear();
                cell->wrap_line_widths.clear();
                cell->wrap_line_starts.push_back(0);
                cell->wrap_line_ends.push_back(static_cast<int64_t>(cell->text.size()));
                cell->wrap_line_widths.push_back(text_width);
                cell_lines = 1;
            } else if (ctx->wrap) {
                if (!cell->text.empty())
                    cell_lines = ctx->wrap(cell, cell->text, cell->spans, row_style(r), inner, f, 0.0f, lh).lines;
            } else {
                cell_lines = wrap_block_lines_measured(cell, cell->text, cell->spans, row_style(r), inner, f, 0.0f,
                                                       pad, ctx->measure);
            }
            // An empty cell has no lines from the wrap procedure but still counts as one.
            cell_lines = std::max<int64_t>(cell_lines, 1);
            cell->computed_lines = cell_lines;
            md_layout_observe_block(ctx, cell, text_x[col], inner);
            // The tallest cell sets the row: three lines of 24 with 8 of padding give 80.
            row_h = std::max(row_h, static_cast<float>(cell_lines) * lh + v);
            row_lines = std::max(row_lines, cell_lines);
        });
        block->table_row_heights.push_back(row_h);
        height += row_h;
        lines += row_lines;
    }
    *out_lines = lines;
    return height;
}
