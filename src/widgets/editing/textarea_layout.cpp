// The text area's line cache: breaking the text into lines (hard breaks LF,
// CR and CR LF; with word wrap also after tab, space and hyphen at the
// content width), line metrics, and the caret's line and x.
//
// After a single edit only the paragraphs it touched are laid out again and
// the starts of the lines behind them are shifted, so a keystroke in a long
// text costs the edited lines, not the whole text.
#include "editing_common.h"
#include "editing_widgets.h"
#include "text_geometry.h"
#include "vx_app_view.h"

#include <algorithm>
#include <cmath>

namespace {

using editing::clamp64;

bool trimmed_char(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool soft_break(char c) { return c == '\t' || c == ' ' || c == '-'; }

int64_t trim_end(std::string_view s, int64_t start, int64_t end) {
    while (end > start && trimmed_char(s[static_cast<size_t>(end - 1)])) --end;
    return end;
}

struct Layout_Params {
    bool wrap;
    float span;
    VXUI_Font_Type font;
    float size;
};

// The caret x of every byte offset of `text`.
std::vector<float> caret_positions(std::string_view text, VXUI_Font_Type font, float size) {
    if (text.empty()) return {0.0f};
    Caret_Positions p = slug_collect_caret_positions_for_font(text, font, vx_app_current(), size);
    if (p.positions.empty()) p.positions.assign(1, 0.0f);
    return std::move(p.positions);
}

// One paragraph [p, hard break) with its break: one line, or with wrap the
// pieces that fit the span (a word wider than the span stays whole).
void layout_paragraph(std::string_view s, int64_t p, int64_t hb, int64_t full, const Layout_Params& lp,
                      std::vector<TextArea_Line>* out) {
    const bool hard = full > hb;
    if (!lp.wrap || hb - p < 2) {
        out->push_back({p, trim_end(s, p, hb), full, 0.0f, hard});
        return;
    }
    const std::string_view content = s.substr(static_cast<size_t>(p), static_cast<size_t>(hb - p));
    const std::vector<float> pos = caret_positions(content, lp.font, lp.size);
    const auto at = [&](int64_t i) { return pos[static_cast<size_t>(std::min<int64_t>(i, int64_t(pos.size()) - 1))]; };
    const auto len = static_cast<int64_t>(content.size());
    int64_t start = 0;
    while (true) {
        const int64_t rest_end = trim_end(content, start, len);
        if (at(rest_end) - at(start) <= lp.span) {
            out->push_back({p + start, p + rest_end, full, at(rest_end) - at(start), hard});
            return;
        }
        int64_t fit = -1, first = -1;
        for (int64_t i = start; i < len; ++i) {
            if (!soft_break(content[static_cast<size_t>(i)])) continue;
            const int64_t cand = i + 1;
            if (cand >= len) break;
            if (first < 0) first = cand;
            if (at(trim_end(content, start, cand)) - at(start) > lp.span) break;
            fit = cand;
        }
        const int64_t cut = fit > start ? fit : first;
        if (cut <= start) {
            out->push_back({p + start, p + rest_end, full, at(rest_end) - at(start), hard});
            return;
        }
        const int64_t te = trim_end(content, start, cut);
        out->push_back({p + start, p + te, p + cut, at(te) - at(start), false});
        start = cut;
    }
}

// Lays out the paragraphs from `begin` (a paragraph start) until one starts
// at `stop` or the text ends; returns where it stopped.
int64_t layout_paragraphs(std::string_view s, int64_t begin, int64_t stop, const Layout_Params& lp,
                          std::vector<TextArea_Line>* out) {
    const auto n = static_cast<int64_t>(s.size());
    int64_t p = begin;
    while (p < n && p != stop) {
        const size_t found = s.find_first_of("\r\n", static_cast<size_t>(p));
        const int64_t hb = found == std::string_view::npos ? n : static_cast<int64_t>(found);
        int64_t full = hb;
        if (hb < n) full = (s[static_cast<size_t>(hb)] == '\r' && hb + 1 < n && s[static_cast<size_t>(hb) + 1] == '\n') ? hb + 2 : hb + 1;
        layout_paragraph(s, p, hb, full, lp, out);
        p = full;
    }
    return p;
}

// The empty line after a final line break, where the caret goes after Enter
// at the end.
void add_final_line(std::string_view s, std::vector<TextArea_Line>* out) {
    const auto n = static_cast<int64_t>(s.size());
    if (out->empty() || (out->back().full_end == n && out->back().hard_break)) out->push_back({n, n, n, 0.0f, false});
}

void full_layout(VXUI_TextArea* a, const Layout_Params& lp) {
    a->layout_lines.clear();  // keeps the storage
    layout_paragraphs(a->text, 0, -1, lp, &a->layout_lines);
    add_final_line(a->text, &a->layout_lines);
    a->layout_rebuilds += 1;
}

// Lays out again only the paragraphs the hinted edit touched; false when the
// hint does not fit the cache (then the caller lays out everything).
bool patch_layout(VXUI_TextArea* a, const Layout_Params& lp) {
    std::vector<TextArea_Line>& lines = a->layout_lines;
    if (lines.empty()) return false;
    const int64_t delta = a->edit_inserted - a->edit_removed;
    const int64_t old_len = a->layout_text_len;
    if (old_len + delta != static_cast<int64_t>(a->text.size())) return false;
    const int64_t pos = a->edit_position, old_end = pos + a->edit_removed;
    if (pos < 0 || old_end > old_len) return false;
    auto line_of = [&](int64_t offset) {
        auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                                   [](int64_t v, const TextArea_Line& l) { return v < l.start; });
        return std::max<int64_t>(0, (it - lines.begin()) - 1);
    };
    int64_t first = line_of(pos);
    // One paragraph more in front: an edit next to a CR can make or break a
    // CR LF pair with the paragraph before.
    while (first > 0 && !lines[static_cast<size_t>(first - 1)].hard_break) --first;
    if (first > 0) {
        --first;
        while (first > 0 && !lines[static_cast<size_t>(first - 1)].hard_break) --first;
    }
    int64_t last = line_of(old_end);
    const auto count = static_cast<int64_t>(lines.size());
    while (last < count - 1 && !lines[static_cast<size_t>(last)].hard_break) ++last;
    const bool to_end = last >= count - 2;  // the last paragraph or the final empty line

    std::vector<TextArea_Line> fresh;
    const int64_t begin = lines[static_cast<size_t>(first)].start;
    if (to_end) {
        layout_paragraphs(a->text, begin, -1, lp, &fresh);
        add_final_line(a->text, &fresh);
        lines.resize(static_cast<size_t>(first));
        lines.insert(lines.end(), fresh.begin(), fresh.end());
        return true;
    }
    const int64_t stop = lines[static_cast<size_t>(last)].full_end + delta;
    if (layout_paragraphs(a->text, begin, stop, lp, &fresh) != stop) return false;
    for (size_t i = static_cast<size_t>(last) + 1; i < lines.size(); ++i) {
        lines[i].start += delta;
        lines[i].trim_end += delta;
        lines[i].full_end += delta;
    }
    lines.erase(lines.begin() + first, lines.begin() + last + 1);
    lines.insert(lines.begin() + first, fresh.begin(), fresh.end());
    return true;
}

// Typed text past the width or the height would otherwise be out of view,
// with no way to bring it back: the view follows the caret, scrolling by
// whole lines so that no line is cut at the top.
void reveal_caret(VXUI_TextArea* a, const VXUI_Theme_Metrics& m, VXUI_Rect rect) {
    a->reveal_caret = false;
    const float view_w = std::max(0.0f, rect.w - 2 * m.text_input_padding_h);
    const float caret_w = m.text_cursor_width;
    float& sx = a->scroll_offset_x;
    if (a->layout_caret_x + caret_w > sx + view_w) sx = a->layout_caret_x + caret_w - view_w;
    if (a->layout_caret_x < sx) sx = a->layout_caret_x;
    sx = std::max(0.0f, sx);

    const float lh = a->line_height;
    if (!(lh > 0)) return;
    const auto line = static_cast<float>(std::max<int64_t>(0, a->layout_caret_line));
    const float lines_shown = std::max(1.0f, std::floor((rect.h - 2 * m.text_input_padding_v) / lh));
    float first = std::floor(a->scroll_offset_y / lh);
    if (line >= first + lines_shown) first = line - lines_shown + 1;
    if (line < first) first = line;
    a->scroll_offset_y = std::max(0.0f, first) * lh;
}

}  // namespace

Offset_At_X textarea_offset_at_x(std::string_view line, VXUI_Font_Type font, float size, float x) {
    if (line.empty()) return {true, 0, 0.0f};
    const std::vector<float> pos = caret_positions(line, font, size);
    const auto n = static_cast<int64_t>(std::min(line.size() + 1, pos.size()));
    int64_t best = 0;
    float best_d = std::abs(pos[0] - x);
    for (int64_t i = editing::utf8_next(line, 0); i < n; i = editing::utf8_next(line, i)) {
        const float d = std::abs(pos[static_cast<size_t>(i)] - x);
        if (d < best_d) best = i, best_d = d;
        if (i >= static_cast<int64_t>(line.size())) break;
    }
    return {true, best, pos[static_cast<size_t>(best)]};
}

float textarea_update_layout_cache(VXUI_TextArea* a, const VXUI_Theme_Metrics& m, VXUI_Rect rect) {
    const float p = vxui_font_size_for(a->font);
    a->line_height = 1.4f * p > 0 ? 1.4f * p : p;
    const float content_h = rect.h - 2 * m.text_input_padding_v;
    const float lh = a->line_height > 0 ? a->line_height : 1.0f;
    const auto lines_fit = static_cast<int64_t>(std::max(a->line_height, content_h) / lh);
    a->visible_lines = lines_fit < 2 ? 1 : lines_fit;
    const float span = std::max(0.0f, rect.w - 2 * m.text_input_padding_h);
    const Layout_Params lp{a->word_wrap, span, a->font, p};
    const char* ptr = a->text.empty() ? nullptr : a->text.data();
    const auto n = static_cast<int64_t>(a->text.size());

    const bool same_shape = a->layout_font == a->font && a->layout_font_size == p && a->layout_max_span == span &&
                            a->layout_word_wrap == a->word_wrap;
    const bool same_text = a->layout_text_version == a->text_version && a->layout_text_ptr == ptr &&
                           a->layout_text_len == n;
    bool rebuilt = false;
    if (!(a->layout_valid && same_text && same_shape)) {
        const bool hinted = a->edit_version != 0 && a->edit_version == a->text_version &&
                            a->layout_text_version + 1 == a->text_version && !a->layout_lines.empty();
        if (!(same_shape && hinted && patch_layout(a, lp))) full_layout(a, lp);
        a->edit_version = 0;
        a->layout_caret_positions_line = -1;
        a->layout_text_ptr = ptr;
        a->layout_text_version = a->text_version;
        a->layout_text_len = n;
        a->layout_font = a->font;
        a->layout_font_size = p;
        a->layout_max_span = span;
        a->layout_word_wrap = a->word_wrap;
        a->layout_line_count = static_cast<int64_t>(a->layout_lines.size());
        a->layout_offset_x = m.text_input_padding_h;
        a->layout_baseline_offset_y = 0.75f * p + m.text_input_padding_v;
        a->layout_valid = true;
        rebuilt = true;
    }

    const int64_t j = clamp64(a->cursor_position, 0, n);
    if (!rebuilt && j == a->layout_cursor_position) {
        if (a->reveal_caret) reveal_caret(a, m, rect);
        return a->layout_caret_x;
    }
    const std::vector<TextArea_Line>& lines = a->layout_lines;
    const auto k = static_cast<int64_t>(lines.size());
    int64_t line = 0;
    if (k > 0) {
        // The first line whose full end lies past the caret, else the last.
        auto it = std::upper_bound(lines.begin(), lines.end() - 1, j,
                                   [](int64_t v, const TextArea_Line& l) { return v < l.full_end; });
        line = it - lines.begin();
    }
    float caret_x = 0;
    const int64_t s = k > 0 ? clamp64(lines[static_cast<size_t>(line)].start, 0, n) : 0;
    const int64_t e = k > 0 ? clamp64(lines[static_cast<size_t>(line)].trim_end, s, n) : 0;
    if (e - s < 1) {
        a->layout_caret_positions.assign(1, 0.0f);
        a->layout_caret_positions_line = line;
    } else {
        if (rebuilt || line != a->layout_caret_positions_line) {
            a->layout_caret_positions =
                caret_positions(std::string_view(a->text).substr(static_cast<size_t>(s), static_cast<size_t>(e - s)),
                                a->font, p);
            a->layout_caret_positions_line = line;
        }
        const int64_t c = clamp64(j - s, 0, e - s);
        const auto count = static_cast<int64_t>(a->layout_caret_positions.size());
        caret_x = a->layout_caret_positions[static_cast<size_t>(std::min(c, count - 1))];
    }
    a->layout_caret_line = line;
    a->layout_caret_x = caret_x;
    a->layout_cursor_position = j;
    if (a->reveal_caret) reveal_caret(a, m, rect);
    return caret_x;
}
