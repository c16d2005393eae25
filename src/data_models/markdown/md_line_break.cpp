// Decorated strings and their breaking by the glyph kit.
#include "md_line_break.h"

#include <algorithm>
#include <cstdio>

#include "md_layout_fonts.h"
#include "text_measure_procs.h"

namespace {

struct Font_Event {
    int64_t position;
    uint8_t is_end;
    int64_t span_index;
    int32_t slot;
};

// The spans of one kind by start, each with the furthest end of those
// starting no later: a span of that kind encloses a range exactly when the
// last entry starting at or before the range's start reaches its end. One
// sort per paragraph, where a search of every span for each span made a
// paragraph with many spans quadratic.
using Span_Reach = std::vector<std::pair<int64_t, int64_t>>;

void reach_of_kind(const std::vector<MD_Span>& spans, MD_Span_Kind kind, Span_Reach* out) {
    out->clear();
    for (const MD_Span& s : spans)
        if (s.kind == kind) out->push_back({s.start, s.end});
    std::sort(out->begin(), out->end());
    for (size_t i = 1; i < out->size(); ++i) (*out)[i].second = std::max((*out)[i].second, (*out)[i - 1].second);
}

bool enclosed_by(const Span_Reach& reach, const MD_Span& inner) {
    const auto after = std::upper_bound(reach.begin(), reach.end(), inner.start,
                                        [](int64_t start, const std::pair<int64_t, int64_t>& e) { return start < e.first; });
    return after != reach.begin() && std::prev(after)->second >= inner.end;
}

int32_t slot_for_span(const MD_Span& span, const Span_Reach& emphasis, const Span_Reach& strong) {
    switch (span.kind) {
    case MD_Span_Kind::Strong: return enclosed_by(emphasis, span) ? 4 : 1;
    case MD_Span_Kind::Emphasis: return enclosed_by(strong, span) ? 4 : 2;
    case MD_Span_Kind::Code: return 3;
    default: return 0;  // links keep the base font
    }
}

bool changes_font(MD_Span_Kind kind) {
    return kind == MD_Span_Kind::Emphasis || kind == MD_Span_Kind::Strong || kind == MD_Span_Kind::Code ||
           kind == MD_Span_Kind::Link;
}

Font_Asset role_for_style(MD_Text_Style style) {
    const Font_Role& r = font_roles();
    switch (style) {
    case MD_Text_Style::Body: return r.body;
    case MD_Text_Style::Body_Bold: return r.body_bold;
    case MD_Text_Style::Body_Italic: return r.body_italic;
    case MD_Text_Style::Code: return r.code;
    case MD_Text_Style::Code_Bold: return r.code_bold;
    case MD_Text_Style::Code_Italic: return r.code_italic;
    case MD_Text_Style::Heading1: return r.h1;
    case MD_Text_Style::Heading2: return r.h2;
    case MD_Text_Style::Heading3: return r.h3;
    case MD_Text_Style::Heading4: return r.h4;
    case MD_Text_Style::Heading5: return r.h5;
    case MD_Text_Style::Heading6: return r.h6;
    }
    return r.body;
}

MD_Row_Breaker row_breaker = slug_break_text_lines_memo;

}  // namespace

void md_line_break_set_row_breaker(MD_Row_Breaker breaker) {
    row_breaker = breaker ? breaker : slug_break_text_lines_memo;
}

Font_Asset md_font_for_style(MD_Text_Style style) {
    const Markdown_Font_Table* table = markdown_measure_published_table();
    if (!table) return role_for_style(style);
    const int s = static_cast<int>(style);
    return s >= 1 && s <= 11 ? table->styles[s - 1] : table->default_face;
}

MD_Font_Set md_heading_font_set(Font_Texture_Map* map, int level) {
    MD_Font_Set set;
    MD_Text_Style base = MD_Text_Style::Body;
    if (level >= 1 && level <= 5) base = static_cast<MD_Text_Style>(static_cast<int>(MD_Text_Style::Heading1) + level - 1);
    else if (level != 0) base = MD_Text_Style::Heading6;
    const MD_Text_Style styles[MD_FONT_SET_COUNT] = {base, MD_Text_Style::Body_Bold, MD_Text_Style::Body_Italic,
                                                     MD_Text_Style::Code, MD_Text_Style::Body_Bold};
    set.valid = true;
    for (int i = 0; i < MD_FONT_SET_COUNT; ++i) {
        set.keys[i] = md_font_for_style(styles[i]);
        if (!font_get_desc(map, set.keys[i], &set.descs[i]) || !set.descs[i].font_header) set.valid = false;
        set.type_array[i] = static_cast<uint32_t>(i);
        // Each slot's own font first, then the others in order.
        set.index_table[i * MD_FONT_SET_COUNT] = static_cast<uint8_t>(i);
        int k = 1;
        for (int j = 0; j < MD_FONT_SET_COUNT; ++j)
            if (j != i) set.index_table[i * MD_FONT_SET_COUNT + k++] = static_cast<uint8_t>(j);
    }
    set.font_map = {MD_FONT_SET_COUNT, MD_FONT_SET_COUNT, set.type_array, set.index_table};
    return set;
}

void md_decorate_text(std::string_view text, const std::vector<MD_Span>& spans, MD_Decorated_Text* out) {
    out->text.clear();
    out->offsets.clear();
    out->is_directive.clear();
    out->directives.clear();
    const int64_t n = static_cast<int64_t>(text.size());
    // Called for every block with a font change: the scratch lists keep
    // their storage from one block to the next.
    thread_local std::vector<Font_Event> events;
    thread_local std::vector<int32_t> stack;
    thread_local Span_Reach emphasis, strong;
    events.clear();
    stack.clear();
    reach_of_kind(spans, MD_Span_Kind::Emphasis, &emphasis);
    reach_of_kind(spans, MD_Span_Kind::Strong, &strong);
    for (size_t i = 0; i < spans.size(); ++i) {
        if (!changes_font(spans[i].kind)) continue;
        const int64_t start = std::clamp<int64_t>(spans[i].start, 0, n);
        const int64_t end = std::clamp<int64_t>(spans[i].end, 0, n);
        if (start >= end) continue;
        const int32_t slot = slot_for_span(spans[i], emphasis, strong);
        events.push_back({start, 0, static_cast<int64_t>(i), slot});
        events.push_back({end, 1, static_cast<int64_t>(i), slot});
    }
    std::sort(events.begin(), events.end(), [](const Font_Event& a, const Font_Event& b) {
        if (a.position != b.position) return a.position < b.position;
        if (a.is_end != b.is_end) return a.is_end > b.is_end;
        return a.span_index < b.span_index;
    });
    // Each font change adds one directive of ten bytes.
    const size_t expected = text.size() + events.size() * 10;
    out->text.reserve(expected);
    out->offsets.reserve(expected);
    out->is_directive.reserve(expected);
    auto copy_text = [&](int64_t from, int64_t to) {
        if (to <= from) return;
        out->text.append(text.data() + from, static_cast<size_t>(to - from));
        for (int64_t i = from; i < to; ++i) out->offsets.push_back(i);
        out->is_directive.insert(out->is_directive.end(), static_cast<size_t>(to - from), 0);
    };
    int64_t copied = 0;
    for (const Font_Event& e : events) {
        copy_text(copied, e.position);
        copied = e.position;
        if (!e.is_end) {
            stack.push_back(e.slot);
        } else {
            const auto it = std::find(stack.rbegin(), stack.rend(), e.slot);
            if (it != stack.rend()) stack.erase(std::next(it).base());
        }
        // Slots are 0..4: one digit.
        const int32_t slot = stack.empty() ? 0 : stack.back();
        char directive[] = "{#font(0)}";
        directive[7] = static_cast<char>('0' + slot);
        out->directives.push_back({static_cast<int64_t>(out->text.size()), slot});
        const size_t len = sizeof directive - 1;
        out->text.append(directive, len);
        out->offsets.insert(out->offsets.end(), len, e.position);
        out->is_directive.insert(out->is_directive.end(), len, 1);
    }
    copy_text(copied, n);
}

MD_Wrap_Result md_build_decorated_string(MD_Block* block, std::string_view text, const std::vector<MD_Span>& spans,
                                         MD_Text_Style style, float max_width, float font_size, float tracking,
                                         float line_height) {
    int level = 0;
    if (style >= MD_Text_Style::Heading1 && style <= MD_Text_Style::Heading6)
        level = static_cast<int>(style) - static_cast<int>(MD_Text_Style::Heading1) + 1;
    MD_Font_Set scratch;
    const MD_Font_Set& set = *md_layout_break_set(level, &scratch);
    if (!set.valid) return {0, 0.0f};

    // Text without a font change is broken as it stands, with the identity
    // as offset map.
    bool font_changes = false;
    for (const MD_Span& s : spans) font_changes |= changes_font(s.kind) && s.start < s.end;
    thread_local MD_Decorated_Text decorated;
    if (font_changes) md_decorate_text(text, spans, &decorated);
    const bool directives = font_changes && decorated.text.size() != text.size();
    const std::string_view broken = directives ? std::string_view(decorated.text) : text;
    auto offset_of = [&](int32_t i) { return directives ? decorated.offsets[static_cast<size_t>(i)] : int64_t(i); };
    auto is_directive = [&](int32_t i) { return directives && decorated.is_directive[static_cast<size_t>(i)]; };

    static const Slug_Layout_Data defaults = [] {
        Slug_Layout_Data d;
        slug_set_default_layout_data(&d);
        return d;
    }();
    Slug_Layout_Data layout = defaults;
    layout.font_size = font_size / get_font_cap_height(set.descs[0].font_header);
    layout.text_tracking = tracking;
    layout.text_leading = font_size > 0 ? line_height / font_size : 0.0f;
    layout.layout_flags |= Slug_Layout_SoftHyphen | (directives ? Slug_Layout_FormatDirectives : 0u);

    static const Slug_Break_Char breaks[] = {{' ', 0}, {'\t', 0}, {'-', 0}, {'\n', Slug_Break_Hard}};
    static const uint32_t trims[] = {' ', '\t'};
    const char* chars = broken.data();
    const int32_t length = static_cast<int32_t>(broken.size());

    block->wrap_line_starts.clear();
    block->wrap_line_ends.clear();
    block->wrap_line_widths.clear();
    // Room for the rows a text of this length likely needs (an average
    // glyph is about half the size wide), at most 16 before growing.
    const float guess = max_width > 0 ? static_cast<float>(text.size()) * 0.5f * font_size / max_width : 16.0f;
    const size_t rows_guess = guess < 15.0f ? static_cast<size_t>(guess) + 1 : 16;
    block->wrap_line_starts.reserve(rows_guess);
    block->wrap_line_ends.reserve(rows_guess);
    block->wrap_line_widths.reserve(rows_guess);

    const int64_t n = static_cast<int64_t>(text.size());
    constexpr int32_t chunk = 64;
    Slug_LineData rows[chunk];
    // Each call of the kit gets the text from where the last one stopped.
    // Handed the whole text and the last row instead, the kit would step
    // over everything before that row again on every call, and one long
    // paragraph would take time quadratic in its length. The font in effect
    // where a call starts is the last directive's before it.
    int32_t base = 0;
    size_t next_directive = 0;
    int32_t row_start = 0;
    int64_t last_end = -1;
    Slug_Glyph_Memo* memo = md_layout_break_memo(level);
    for (;;) {
        if (directives) {
            while (next_directive < decorated.directives.size() && decorated.directives[next_directive].at < base)
                layout.font_type = static_cast<uint32_t>(decorated.directives[next_directive++].slot);
        }
        const int32_t got = row_breaker(memo, set.count, set.descs, &set.font_map, &layout, chars + base,
                                        length - base, max_width + 5.0f, 4, breaks, 2, trims, nullptr, chunk, rows);
        for (int32_t r = 0; r < got; ++r) {
            const Slug_LineData& row = rows[r];
            const int32_t first = row_start;
            const int32_t last = base + row.trimTextLength - 1;
            row_start = base + row.fullTextLength;
            if (last < first || first >= length) continue;
            int64_t start = std::max<int64_t>(offset_of(first), 0);
            // A directive byte stands for the position where the following
            // text starts: a line ending in one ends there, not a byte later.
            int64_t end = is_directive(last) ? offset_of(last) : offset_of(last) + 1;
            start = std::min(start, n);
            end = std::min(end, n);
            if (end <= start || end <= last_end) continue;
            block->wrap_line_starts.push_back(start);
            block->wrap_line_ends.push_back(end);
            block->wrap_line_widths.push_back(row.lineSpan);
            last_end = end;
        }
        if (got < chunk || (rows[chunk - 1].lineFlags & Slug_Line_Last)) break;
        base = row_start;
    }
    const int64_t count = static_cast<int64_t>(block->wrap_line_starts.size());
    return {count, static_cast<float>(count) * line_height};
}
