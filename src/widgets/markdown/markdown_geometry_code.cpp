// Code blocks: the rounded background and the highlighted lines.
#include <algorithm>
#include <numeric>

#include "markdown_geometry.h"
#include "markdown_trace.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

namespace {

// The fallback also replaces zero, a negative value and NaN, since `value > 0` is false for all
// three.
float positive_or(float value, float fallback) { return value > 0 ? value : fallback; }

// Per byte of the visible lines, the token kind that colours it, or -1 for
// the foreground. Tokens come in capture order and may nest (a string and
// its escape): a token that starts later, or is shorter at the same start,
// paints over the one it sits in; of two tokens over the same bytes the
// first captured keeps them.
void paint_tokens(const std::vector<Highlight_Token>& tokens, int64_t from, int64_t to, std::vector<int8_t>* paint,
                  std::vector<uint32_t>* order) {
    // paint[0] stands for byte `from` of the block's text. With from 100 and to 160, the kind of
    // byte 130 is at index 30.
    paint->assign(size_t(to - from), -1);
    order->clear();
    // Only tokens that overlap the window and are not empty take part. Their indices are sorted
    // rather than the tokens, which stay in capture order.
    for (uint32_t i = 0; i < tokens.size(); ++i)
        if (int64_t(tokens[i].start) < to && int64_t(tokens[i].end) > from && tokens[i].start < tokens[i].end)
            order->push_back(i);
    // An outer token has to come before the one inside it, because the fill below overwrites: a
    // string over 10 to 20 is painted first, then its escape over 14 to 16 recolours bytes 14 and
    // 15. The sort must be stable, so that tokens over the same bytes stay in capture order for
    // the duplicate check.
    std::stable_sort(order->begin(), order->end(), [&](uint32_t a, uint32_t b) {
        const Highlight_Token &x = tokens[a], &y = tokens[b];
        if (x.start != y.start) return x.start < y.start;
        return x.end > y.end;
    });
    const Highlight_Token* previous = nullptr;
    for (uint32_t i : *order) {
        const Highlight_Token& tk = tokens[i];
        // Tokens with equal bounds are neighbours after the sort, so comparing with the last
        // painted one finds every repeat.
        if (previous && previous->start == tk.start && previous->end == tk.end) continue;
        previous = &tk;
        // Cutting to the window keeps the fill inside `paint`, and a long comment that began above
        // the first visible line still colours the part in view.
        const int64_t a = std::max<int64_t>(tk.start, from), b = std::min<int64_t>(tk.end, to);
        // A kind has to fit in 0 to 127 here, as a negative entry is read as the foreground.
        std::fill(paint->begin() + (a - from), paint->begin() + (b - from), int8_t(tk.kind));
    }
}

}  // namespace

VXUI_Color md_token_color(const VXUI_Theme& theme, Token_Kind kind) {
    const VXUI_Color_Palette& p = theme.palette;
    switch (kind) {
    case Token_Kind::Variable_Builtin:
    case Token_Kind::Constant:
    case Token_Kind::Constant_Builtin:
    case Token_Kind::Number:
    case Token_Kind::Type:
    case Token_Kind::Type_Builtin: return p.warning;
    case Token_Kind::String:
    case Token_Kind::String_Special: return p.success;
    case Token_Kind::String_Escape:
    case Token_Kind::Tag:
    case Token_Kind::Error: return p.danger;
    case Token_Kind::Comment:
    case Token_Kind::Comment_Doc: return p.fg_muted;
    case Token_Kind::Operator:
    case Token_Kind::Punctuation:
    case Token_Kind::Namespace: return p.fg_subtle;
    case Token_Kind::Keyword:
    case Token_Kind::Keyword_Control:
    case Token_Kind::Keyword_Type:
    case Token_Kind::Keyword_Operator:
    case Token_Kind::Function:
    case Token_Kind::Function_Builtin:
    case Token_Kind::Function_Method:
    case Token_Kind::Attribute:
    case Token_Kind::Label: return p.accent;
    // Kinds without a case look the same as bytes that no token covers.
    default: return p.fg;
    }
}

float md_code_block_width(const MD_Theme* t, const MD_Block* block) {
    float widest = 0;
    for (float w : block->wrap_line_widths) widest = std::max(widest, w);
    // The layout's line widths are used when one of them is positive. Otherwise, as before layout,
    // the text is split at its newlines and each line is measured.
    if (!(widest > 0)) {
        std::string_view rest = block->text;
        while (true) {
            const size_t nl = rest.find('\n');
            // For the last line `nl` is npos, and substr then takes all that remains.
            widest = std::max(widest, vxui_measure_text(rest.substr(0, nl), VXUI_Font_Type::Code, t->font_size_code, 0)
                                          .width);
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }
    return std::max(widest + 2 * t->code_padding, 0.0f);
}

void md_emit_code_background(MD_Emit_Context* e, const MD_Block* block, float x, float top, float available,
                             const MD_Text_Context* tc) {
    const MD_Theme* t = e->t;
    const float extra = positive_or(t->code_bg_extra_y, 2);
    // The background fills the column at least: with 600 available, a widest line of 700 and
    // padding 12 it becomes 724 wide.
    const float width = std::max(available, md_code_block_width(t, block));
    const uint32_t c = md_pack_color(t->color_code_bg);
    if (tc && md_tracing(e))
        md_trace_code_background(e->ctx, *tc, x, top - extra, width, block->computed_h + 2 * extra,
                                 positive_or(t->code_block_radius, 4), c);
    // The extra height goes above and below without moving the text: a block 100 high with an
    // extra of 2 is painted from top - 2, 104 high.
    md_fill_clipped(e, vxui_color_unpack(c), x, top - extra, width, block->computed_h + 2 * extra,
                    positive_or(t->code_block_radius, 4));
}

void md_emit_code_lines(MD_Emit_Context* e, MD_Block* block, float x, float top, const MD_Text_Context* tc) {
    const MD_Theme* t = e->t;
    const float size = t->font_size_code;
    const float line_h = positive_or(t->code_line_height, size * t->line_height);
    const float lines_top = top + t->code_padding;
    const float x0 = x + t->code_padding;
    // Taking the shorter of the two arrays keeps both in range for each line index below.
    const int64_t n = int64_t(std::min(block->wrap_line_starts.size(), block->wrap_line_ends.size()));
    const MD_Line_Range range = md_visible_lines(e, lines_top, line_h, n);
    // Leaving here spares a block with no line in view the token look-up.
    if (range.last < range.first) return;
    VXUI_Markdown* w = e->widget;
    const std::vector<Highlight_Token>& tokens = highlight_block_tokens(
        &w->highlight_ctx, block, w->content_revision, &w->highlight_cap_warning_shown, e->scratch);
    const int64_t text_size = int64_t(block->text.size());
    // Offsets are forced into 0 <= start <= end <= text size, so that the substr calls and the
    // paint window hold even if the wrap data does not match the text.
    auto line_bounds = [&](int64_t i) {
        const int64_t s = std::clamp<int64_t>(block->wrap_line_starts[size_t(i)], 0, text_size);
        return std::pair<int64_t, int64_t>{s, std::clamp<int64_t>(block->wrap_line_ends[size_t(i)], s, text_size)};
    };
    // One window covers all visible lines. Indexing it by `run - from` relies on the lines being
    // stored in text order.
    const int64_t from = line_bounds(range.first).first;
    const int64_t to = std::max(from, line_bounds(range.last).second);
    // The buffers keep their capacity between blocks; paint_tokens resets both on each call.
    thread_local std::vector<int8_t> paint;
    thread_local std::vector<uint32_t> order;
    paint_tokens(tokens, from, to, &paint, &order);

    const VXUI_Color fg = e->theme->palette.fg;
    const std::string_view text = block->text;
    for (int64_t i = range.first; i <= range.last; ++i) {
        const auto [s, end] = line_bounds(i);
        // The glyph box is centred in the line and the baseline put at three quarters of the size:
        // for size 14 in a line of 20 it lies 3 + 10.5 = 13.5 below the line's top.
        const float baseline = lines_top + (line_h - size) * 0.5f + size * 0.75f + float(i) * line_h;
        float pen = x0;
        int64_t run = s;
        // Each stretch of bytes with one kind becomes one text run, and the pen moves on by what
        // the emitter returns. An empty line emits nothing.
        while (run < end) {
            const int8_t kind = paint[size_t(run - from)];
            int64_t stop = run + 1;
            while (stop < end && paint[size_t(stop - from)] == kind) ++stop;
            const VXUI_Color c = kind < 0 ? fg : md_token_color(*e->theme, Token_Kind(kind));
            pen += markdown_emit_text(e->decl, e->slot, e->ctx, e->mode, tc, size, pen, baseline, 0,
                                      text.substr(size_t(run), size_t(stop - run)), VXUI_Font_Type::Code,
                                      vxui_color_pack(c), e->clip);
            run = stop;
        }
    }
}
