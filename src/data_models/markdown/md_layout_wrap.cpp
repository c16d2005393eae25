// The measured wrap used when the layout has no wrap procedure, the width of
// a rich line and the style of a range of inline text.
#include "md_layout.h"

#include <algorithm>

namespace {

// Text in these styles is measured with zero tracking wherever this test picks the tracking
// argument.
bool is_code_style(MD_Text_Style s) {
    return s == MD_Text_Style::Code || s == MD_Text_Style::Code_Bold || s == MD_Text_Style::Code_Italic;
}

// Ranges are half-open, so ranges that merely touch do not overlap: a span [3, 6) misses [6, 9)
// but hits [5, 9).
bool overlaps(const MD_Span& span, int64_t a, int64_t b) { return span.start < b && span.end > a; }

bool any_overlap(const std::vector<MD_Span>& spans, MD_Span_Kind kind, int64_t a, int64_t b) {
    for (const MD_Span& s : spans)
        if (s.kind == kind && overlaps(s, a, b)) return true;
    return false;
}

// Needs 0 <= a <= b and a within the text: substr throws for a start past the end, and a negative
// length would turn into a huge one.
std::string_view slice(std::string_view text, int64_t a, int64_t b) {
    return text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// Pushes to both arrays together so that they stay the same length. Widths are not stored here;
// the wrap functions add them in a pass of their own after the lines are known.
void add_line(MD_Block* block, int64_t start, int64_t end) {
    block->wrap_line_starts.push_back(start);
    block->wrap_line_ends.push_back(std::max(start, end));
}

// Space widths measured once per call, per style that can end a word.
struct Space_Widths {
    // Indexed by the numeric value of the style, which must stay below 12. Entries are
    // uninitialised until the matching flag in known is set.
    float width[12];
    bool known[12] = {};
    // The cache key is the style alone, so one instance must only ever see a single font size,
    // tracking and measure procedure.
    float get(MD_Text_Style style, float f, float t, MD_Measure_Proc measure) {
        const int i = static_cast<int>(style);
        if (!known[i]) {
            width[i] = measure(" ", style, f, is_code_style(style) ? 0.0f : t);
            known[i] = true;
        }
        return width[i];
    }
};

}  // namespace

// One overlapping byte is enough to style the whole range, so a caller wanting exact styles passes
// ranges without a span edge inside. Code wins over the base, and strong wins over emphasis. A
// base other than Body then hides strong and emphasis: strong text in a Heading2 stays Heading2,
// while code in it becomes Code.
MD_Text_Style span_style_for_range(const std::vector<MD_Span>& spans, int64_t a, int64_t b, MD_Text_Style base) {
    const bool strong = any_overlap(spans, MD_Span_Kind::Strong, a, b);
    const bool emphasis = any_overlap(spans, MD_Span_Kind::Emphasis, a, b);
    if (any_overlap(spans, MD_Span_Kind::Code, a, b))
        return strong ? MD_Text_Style::Code_Bold : emphasis ? MD_Text_Style::Code_Italic : MD_Text_Style::Code;
    if (base != MD_Text_Style::Body) return base;
    return strong ? MD_Text_Style::Body_Bold : emphasis ? MD_Text_Style::Body_Italic : MD_Text_Style::Body;
}

// A theme value of zero or less means "derive it", not "no padding". With no paragraph spacing,
// size 15 and line height 1.2 give 18 / 6 = 3.
float md_inline_code_padding(const MD_Theme* t) {
    if (t->inline_code_padding_x > 0) return t->inline_code_padding_x;
    const float g = t->paragraph_spacing > 0 ? t->paragraph_spacing : t->font_size_body * t->line_height;
    return g > 0 ? g / 6 : 0.0f;
}

// Clearing keeps the capacity, so a block that is wrapped again reuses its storage. The result is
// true on every path.
bool block_prepare_wrap_storage(MD_Block* block) {
    for (auto* v : {&block->wrap_line_starts, &block->wrap_line_ends}) {
        v->clear();
        if (v->capacity() < 16) v->reserve(16);
    }
    block->wrap_line_widths.clear();
    if (block->wrap_line_widths.capacity() < 16) block->wrap_line_widths.reserve(16);
    return true;
}

// Cuts [a, b) at each span edge inside it, so that every piece has a single style, then sums the
// pieces and the padding of code.
float measure_rich_line_width(std::string_view text, const std::vector<MD_Span>& spans, int64_t a, int64_t b,
                              float f, float pad, float t, MD_Text_Style base, MD_Measure_Proc measure) {
    if (a >= b) return 0;
    if (spans.empty()) return measure(slice(text, a, b), base, f, is_code_style(base) ? 0.0f : t);
    std::vector<int64_t> cuts{a, b};
    for (const MD_Span& s : spans) {
        // An empty span strictly inside the range passes the overlap test, hence the separate
        // check.
        if (!overlaps(s, a, b) || s.start == s.end) continue;
        // Clamping keeps the cuts on this line: for the range [10, 20) a span [5, 14) yields the
        // cuts 10, 14 and 20.
        cuts.push_back(std::clamp(s.start, a, b));
        cuts.push_back(std::clamp(s.end, a, b));
    }
    std::sort(cuts.begin(), cuts.end());
    // Adjacent spans share an edge; without this, the repeated cut would give an empty piece to
    // measure.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    float width = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int64_t c0 = cuts[i], c1 = cuts[i + 1];
        const MD_Text_Style style = span_style_for_range(spans, c0, c1, base);
        const bool code = is_code_style(style);
        width += measure(slice(text, c0, c1), style, f, code ? 0.0f : t);
        if (!code) continue;
        // A code piece that follows a space on the same line gets no left padding. Testing c0 > a
        // first also keeps the index from going below zero.
        const bool drop_left = c0 > a && text[static_cast<size_t>(c0 - 1)] == ' ';
        for (const MD_Span& s : spans) {
            if (s.kind != MD_Span_Kind::Code || !overlaps(s, c0, c1)) continue;
            // Padding belongs to the ends of the span, not of the piece. A code span [4, 12) on a
            // line [0, 8) gets no right padding there, as its end lies on a later line.
            if (s.start >= c0 && !drop_left) width += pad;
            if (s.end <= c1) width += pad;
        }
    }
    return width;
}

// Estimates every byte as half the font size wide and breaks at byte counts, ignoring words: width
// 100 at size 10 allows 20 bytes a line. The block's arrays must be empty on entry, because the
// last loop adds a width for every line stored.
int64_t wrap_text_lines_simple(MD_Block* block, std::string_view text, float max_width, float f) {
    int64_t k = static_cast<int64_t>(max_width / (0.5f * f));
    // At least one byte per line; a limit of 0 would add an empty line before the first byte.
    if (k < 2) k = 1;
    const int64_t n = static_cast<int64_t>(text.size());
    int64_t start = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (text[static_cast<size_t>(i)] == '\n') {
            add_line(block, start, i);
            start = i + 1;
        } else if (i - start >= k) {
            add_line(block, start, i);
            start = i;
        }
    }
    // Runs even when nothing is left, so text ending in a newline gets an empty last line here.
    add_line(block, start, n);
    for (size_t i = 0; i < block->wrap_line_starts.size(); ++i)
        block->wrap_line_widths.push_back(
            0.5f * f * static_cast<float>(block->wrap_line_ends[i] - block->wrap_line_starts[i]));
    return static_cast<int64_t>(block->wrap_line_starts.size());
}

// Greedy wrap: words are placed while they fit, and the finished lines are measured again at the
// end. Returns the number of lines, 0 for empty text.
int64_t wrap_block_lines_measured(MD_Block* block, std::string_view text, const std::vector<MD_Span>& spans,
                                  MD_Text_Style base, float W, float f, float t, float pad, MD_Measure_Proc measure) {
    const int64_t n = static_cast<int64_t>(text.size());
    if (!block_prepare_wrap_storage(block) || n == 0) return 0;
    // Written as a negation so that a NaN width also ends up here, as one unbroken line.
    if (!(W > 0)) {
        add_line(block, 0, n);
    } else if (!measure) {
        // Returns directly because the simple wrap has already stored the widths; the loop at the
        // end would add them twice.
        return wrap_text_lines_simple(block, text, W, f);
    } else {
        const bool rich = !spans.empty();
        Space_Widths spaces;
        auto byte_at = [&](int64_t i) { return text[static_cast<size_t>(i)]; };
        // Width of the word [ws, we), its code padding included.
        auto word_width = [&](int64_t ws, int64_t we, float line_width, bool* right_pad) {
            *right_pad = false;
            if (!rich) return measure(slice(text, ws, we), base, f, t);
            // The word is measured in one style even if a span covers just part of it. The stored
            // line widths come from the piecewise measure instead, so they can differ from the
            // sums used for breaking.
            const MD_Text_Style style = span_style_for_range(spans, ws, we, base);
            float w = measure(slice(text, ws, we), style, f, is_code_style(style) ? 0.0f : t);
            bool left = false;
            for (const MD_Span& s : spans) {
                if (s.kind != MD_Span_Kind::Code || !overlaps(s, ws, we)) continue;
                if (s.start >= ws) left = true;
                if (s.end <= we) *right_pad = true;
            }
            // Same rule as in measure_rich_line_width: no left padding after a space, unless the
            // word opens the line.
            if (left && ws > 0 && byte_at(ws - 1) == ' ' && line_width > 0) left = false;
            return w + (left ? pad : 0.0f) + (*right_pad ? pad : 0.0f);
        };
        // The gap takes the style of the word's last byte. Words are never empty, so we - 1 is a
        // valid index.
        auto space_after = [&](int64_t we) {
            if (!rich) return spaces.get(base, f, t, measure);
            MD_Text_Style s = span_style_for_range(spans, we - 1, we, base);
            return spaces.get(s, f, t, measure);
        };

        // lw is the width up to the last placed word, without trailing spaces; last_word_end is
        // where the line would end if broken now.
        int64_t line_start = 0, last_word_end = 0;
        bool line_has_word = false;
        float lw = 0;
        int64_t i = 0;
        while (i < n) {
            const char c = byte_at(i);
            // Skipped spaces add nothing to lw, so a run of them counts as a single space in the
            // fit test.
            if (c == ' ') {
                ++i;
                continue;
            }
            if (c == '\n') {
                // A line without words is stored as empty, even if it holds spaces.
                add_line(block, line_start, line_has_word ? last_word_end : line_start);
                line_start = i + 1;
                line_has_word = false;
                lw = 0;
                ++i;
                continue;
            }
            const int64_t ws = i;
            while (i < n && byte_at(i) != ' ' && byte_at(i) != '\n') ++i;
            const int64_t we = i;
            bool right_pad = false;
            float ww = word_width(ws, we, lw, &right_pad);
            const float space = space_after(we);
            // With W 100, lw 60 and a space of 4, a word of 36 still fits and one of 40 breaks.
            // The spaces at the break belong to neither line.
            if (lw > 0 && lw + space + ww > W) {
                add_line(block, line_start, last_word_end);
                line_start = ws;
                // Measured again because the word now opens a line and may regain its left
                // padding.
                lw = word_width(ws, we, 0.0f, &right_pad);
            } else if (ww > W && lw == 0) {
                // Too wide for any line: split between bytes.
                float piece = 0;
                int64_t piece_start = ws;
                for (int64_t j = ws; j < we; ++j) {
                    const MD_Text_Style style = rich ? span_style_for_range(spans, j, j + 1, base) : base;
                    const float bw = measure(slice(text, j, j + 1), style, f, is_code_style(style) ? 0.0f : t);
                    // The second condition leaves at least one byte on each line, even when that
                    // byte alone is wider than W.
                    if (piece + bw > W && j > piece_start) {
                        add_line(block, line_start, j);
                        line_start = piece_start = j;
                        piece = bw;
                    } else {
                        piece += bw;
                    }
                }
                if (right_pad) {
                    if (piece + pad > W && line_start < piece_start) {
                        add_line(block, line_start, piece_start);
                        line_start = piece_start;
                    }
                    piece += pad;
                }
                // The last piece stays open, so following words can join it.
                lw = piece;
            } else {
                lw += ww + (lw > 0 ? space : 0.0f);
            }
            last_word_end = we;
            line_has_word = true;
        }
        // After a final newline line_start equals n, and no empty line is added.
        if (line_start < n) add_line(block, line_start, line_has_word ? last_word_end : n);
    }
    for (size_t k = 0; k < block->wrap_line_starts.size(); ++k) {
        const int64_t a = block->wrap_line_starts[k], b = block->wrap_line_ends[k];
        // measure can be null here only for the single unbroken line.
        block->wrap_line_widths.push_back(measure ? measure_rich_line_width(text, spans, a, b, f, pad, t, base, measure)
                                                  : 0.5f * f * static_cast<float>(b - a));
    }
    return static_cast<int64_t>(block->wrap_line_starts.size());
}
