// Line breaking over the same layout walk as the other text operations.
#include <cmath>
#include <cstring>

#include "gk_layout.h"

namespace {

constexpr uint32_t ascii_limit = 128;

struct Break_Rules {
    int32_t break_count;
    const Slug_Break_Char* breaks;
    int32_t trim_count;
    const uint32_t* trims;
    bool wrap;
    bool soft_hyphen;
    float max_width;
    // Every character is checked against both lists: for ASCII the answers
    // are looked up once per call (break: 1 + its first index, 0 for none).
    uint8_t ascii_break[ascii_limit];
    bool ascii_trim[ascii_limit];
};

void index_ascii(Break_Rules* rules) {
    std::memset(rules->ascii_break, 0, sizeof rules->ascii_break);
    std::memset(rules->ascii_trim, 0, sizeof rules->ascii_trim);
    // Backwards, so that the first of duplicate entries wins as in a scan.
    for (int32_t i = rules->break_count - 1; i >= 0; --i)
        if (rules->breaks[i].code < ascii_limit && i < 255)
            rules->ascii_break[rules->breaks[i].code] = static_cast<uint8_t>(i + 1);
    for (int32_t i = 0; i < rules->trim_count; ++i)
        if (rules->trims[i] < ascii_limit) rules->ascii_trim[rules->trims[i]] = true;
}

const Slug_Break_Char* find_break(const Break_Rules& rules, uint32_t code) {
    if (code < ascii_limit && rules.break_count < 255) {
        const uint8_t at = rules.ascii_break[code];
        return at ? &rules.breaks[at - 1] : nullptr;
    }
    for (int32_t i = 0; i < rules.break_count; ++i)
        if (rules.breaks[i].code == code) return &rules.breaks[i];
    return nullptr;
}

bool is_trim(const Break_Rules& rules, uint32_t code) {
    if (code < ascii_limit) return rules.ascii_trim[code];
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
    gk::Layout_Resume resume;  // the walk at `full`
};

// Lays out one row starting at `start`, where the walk stands at `*resume`
// when given. Returns false when the row is the last one of the text;
// otherwise `*resume` becomes the walk at the next row's start.
// `walker` is reused from row to row so that it keeps its lookups.
bool next_row(const gk::Layout_Context& ctx, const Break_Rules& rules, int32_t start, bool resumed,
              gk::Layout_Resume* resume, gk::Layout_Walker& walker, Slug_LineData* row, Slug_Glyph_Memo* memo) {
    if (resumed)
        gk::layout_restart_at(&walker, {0, 0}, *resume);
    else
        gk::layout_begin(&walker, ctx, {0, 0}, start, memo);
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
        const gk::Layout_Resume before_walk = gk::layout_resume_point(walker);
        const int32_t before = walker.at;
        if (!gk::layout_next_inline(&walker, &c)) {
            finish(content_end, ctx.text_byte_count, last_glyph, content_span, Slug_Line_Last);
            return false;
        }
        const float width = c.pen_x + c.advance;  // row-relative: rows start at x = 0
        const Slug_Break_Char* brk = c.directive ? nullptr : find_break(rules, c.code);
        if (brk && (brk->flags & Slug_Break_Hard)) {
            int32_t full = c.byte_end;
            *resume = gk::layout_resume_point(walker);
            if ((brk->flags & Slug_Break_Pair) && full < ctx.text_byte_count && ctx.text[full] == '\n') {
                ++full;
                ++resume->at;  // the line feed is one character of its own
                ++resume->index;
            }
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
                *resume = opportunity.resume;
            } else {
                finish(content_end, before, last_glyph, content_span, 0);  // no break point: break anywhere
                *resume = before_walk;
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
            opportunity = {true, c.byte_end, content_end, c.index, content_span, soft_hyphen,
                           gk::layout_resume_point(walker)};
    }
}

int32_t break_lines(Slug_Glyph_Memo* memo, int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                    const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count, float max_width,
                    int32_t break_count, const Slug_Break_Char* breaks, int32_t trim_count, const uint32_t* trims,
                    const Slug_LineData* previous, int32_t capacity, Slug_LineData* rows) {
    if (!rows || capacity <= 0 || font_count < 1 || font_count > gk::max_fonts || !descs || !layout || !text ||
        text_byte_count < 0 || !descs[0].font_header || !(layout->font_size > 0))
        return 0;
    if (previous && (previous->lineFlags & Slug_Line_Last)) return 0;
    int32_t start = previous ? previous->fullTextLength : 0;
    if (start < 0 || start > text_byte_count) return 0;
    const gk::Layout_Context ctx{font_count, descs, map, layout, text, text_byte_count};
    Break_Rules rules{break_count > 0 && breaks ? break_count : 0,
                      breaks,
                      trim_count > 0 && trims ? trim_count : 0,
                      trims,
                      !(layout->layout_flags & Slug_Layout_WrapDisable),
                      (layout->layout_flags & Slug_Layout_SoftHyphen) != 0,
                      max_width,
                      {},
                      {}};
    index_ascii(&rules);
    int32_t written = 0;
    gk::Layout_Resume resume{};
    bool resumed = false;
    gk::Layout_Walker walker;
    while (written < capacity) {
        Slug_LineData* row = &rows[written++];
        const bool more = next_row(ctx, rules, start, resumed, &resume, walker, row, memo);
        if (!more) break;
        if (row->fullTextLength <= start && !(row->lineFlags & Slug_Line_HardBreak)) {
            row->lineFlags |= Slug_Line_Last;  // no progress is possible
            break;
        }
        start = row->fullTextLength;
        resumed = resume.at == start;
    }
    return written;
}

}  // namespace

extern "C" int32_t slug_break_text_lines(int32_t font_count, const Slug_Font_Desc* descs, const Slug_FontMap* map,
                                         const Slug_Layout_Data* layout, const char* text, int32_t text_byte_count,
                                         uint32_t, float max_width, int32_t break_count,
                                         const Slug_Break_Char* breaks, int32_t trim_count, const uint32_t* trims,
                                         const Slug_LineData* previous, int32_t capacity, Slug_LineData* rows) {
    return break_lines(nullptr, font_count, descs, map, layout, text, text_byte_count, max_width, break_count, breaks,
                       trim_count, trims, previous, capacity, rows);
}

extern "C" int32_t slug_break_text_lines_memo(Slug_Glyph_Memo* memo, int32_t font_count, const Slug_Font_Desc* descs,
                                              const Slug_FontMap* map, const Slug_Layout_Data* layout,
                                              const char* text, int32_t text_byte_count, float max_width,
                                              int32_t break_count, const Slug_Break_Char* breaks, int32_t trim_count,
                                              const uint32_t* trims, const Slug_LineData* previous, int32_t capacity,
                                              Slug_LineData* rows) {
    return break_lines(memo, font_count, descs, map, layout, text, text_byte_count, max_width, break_count, breaks,
                       trim_count, trims, previous, capacity, rows);
}

extern "C" Slug_Glyph_Memo* slug_glyph_memo_create() {
    auto* memo = new Slug_Glyph_Memo;
    gk::glyph_memo_reset(memo);
    return memo;
}

extern "C" void slug_glyph_memo_destroy(Slug_Glyph_Memo* memo) { delete memo; }
