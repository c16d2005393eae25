// Line breaking over the same layout walk as the other text operations.
#include <cmath>
#include <cstring>

#include "gk_layout.h"

namespace {

struct Break_Rules {
    int32_t break_count;
    const Slug_Break_Char* breaks;
    int32_t trim_count;
    const uint32_t* trims;
    bool wrap;
    bool soft_hyphen;
    float max_width;
};

const Slug_Break_Char* find_break(const Break_Rules& rules, uint32_t code) {
    for (int32_t i = 0; i < rules.break_count; ++i)
        if (rules.breaks[i].code == code) return &rules.breaks[i];
    return nullptr;
}

bool is_trim(const Break_Rules& rules, uint32_t code) {
    for (int32_t i = 0; i < rules.trim_count; ++i)
        if (rules.trims[i] == code) return true;
    return false;
}

// A break opportunity: where the row would end and the next one start.
struct Opportunity {
    bool valid;
    int32_t full;        // next row's start
    int32_t trim;        // content end
    int32_t last_glyph;  // last character of the row
    float span;
    bool soft_hyphen;
};

// Lays out one row starting at `start`. Returns false when the row is the
// last one of the text.
bool next_row(const gk::Layout_Context& ctx, const Break_Rules& rules, int32_t start, Slug_LineData* row) {
    gk::Layout_Walker walker;
    gk::layout_begin(&walker, ctx, {0, 0}, start);
    std::memset(row, 0, sizeof *row);
    const int32_t first_glyph = walker.index;
    row->base.firstGlyph = first_glyph;
    int32_t content_end = start;
    int32_t last_glyph = first_glyph - 1;  // last character inside the row so far
    float content_span = 0.0f;
    Opportunity opportunity{};
    auto finish = [&](int32_t trim, int32_t full, int32_t last, float span, uint32_t flags) {
        row->trimTextLength = trim;
        row->fullTextLength = full;
        row->base.lastGlyph = last;
        row->glyphCount = last - first_glyph + 1;
        row->lineSpan = span;
        row->lineFlags = flags;
    };
    gk::Layout_Char c;
    while (true) {
        const int32_t before = walker.at;
        if (!gk::layout_next(&walker, &c)) {
            finish(content_end, ctx.text_byte_count, last_glyph, content_span, Slug_Line_Last);
            return false;
        }
        const float width = c.pen_x + c.advance;  // row-relative: rows start at x = 0
        const Slug_Break_Char* brk = c.directive ? nullptr : find_break(rules, c.code);
        if (brk && (brk->flags & Slug_Break_Hard)) {
            int32_t full = c.byte_end;
            if ((brk->flags & Slug_Break_Pair) && full < ctx.text_byte_count && ctx.text[full] == '\n') ++full;
            finish(content_end, full, c.index, content_span, Slug_Line_HardBreak);
            // A text ending in a hard break still has an empty row after it.
            return true;
        }
        if (c.directive) {
            last_glyph = c.index;
            continue;
        }
        const bool trim_char = is_trim(rules, c.code);
        if (!trim_char && rules.wrap && width > rules.max_width && content_end > start) {
            if (opportunity.valid) {
                finish(opportunity.trim, opportunity.full, opportunity.last_glyph, opportunity.span,
                       opportunity.soft_hyphen ? Slug_Line_SoftHyphen : 0u);
            } else {
                finish(content_end, before, last_glyph, content_span, 0);  // no break point: break anywhere
            }
            return true;
        }
        last_glyph = c.index;
        const bool soft_hyphen = rules.soft_hyphen && c.code == 0xAD;
        if (!trim_char) {
            content_end = c.byte_end;
            content_span = width;
        }
        if ((brk && !(brk->flags & Slug_Break_Hard)) || soft_hyphen)
            opportunity = {true, c.byte_end, content_end, c.index, content_span, soft_hyphen};
    }
}

}  // namespace

extern "C" int32_t slug_break_text_lines(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                                         const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                                         uint32_t, float max_width, int32_t break_count,
                                         const Slug_Break_Char* breaks, int32_t trim_count, const uint32_t* trims,
                                         const Slug_LineData* previous, int32_t capacity, Slug_LineData* rows) {
    if (!rows || capacity <= 0 || font_count < 1 || font_count > gk::max_fonts || !descs || !layout || !text ||
        text_byte_count < 0 || !descs[0].font_header || !(layout->font_size > 0))
        return 0;
    if (previous && (previous->lineFlags & Slug_Line_Last)) return 0;
    int32_t start = previous ? previous->fullTextLength : 0;
    if (start < 0 || start > text_byte_count) return 0;
    const gk::Layout_Context ctx{font_count, descs, map, layout, text, text_byte_count};
    const Break_Rules rules{break_count > 0 && breaks ? break_count : 0,
                            breaks,
                            trim_count > 0 && trims ? trim_count : 0,
                            trims,
                            !(layout->layout_flags & Slug_Layout_WrapDisable),
                            (layout->layout_flags & Slug_Layout_SoftHyphen) != 0,
                            max_width};
    int32_t written = 0;
    while (written < capacity) {
        Slug_LineData* row = &rows[written++];
        const bool more = next_row(ctx, rules, start, row);
        if (!more) break;
        if (row->fullTextLength <= start && !(row->lineFlags & Slug_Line_HardBreak)) {
            row->lineFlags |= Slug_Line_Last;  // no progress is possible
            break;
        }
        start = row->fullTextLength;
    }
    return written;
}
