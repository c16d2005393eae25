/*
 * Walks UTF-8 text one character at a time and gives each its font, glyph, pen position and
 * advance. layout_begin prepares a walker, then layout_next is called until it returns false;
 * layout_restart_at moves a prepared walker to another place in the same text. An ASCII character
 * is looked up in the walker's own table first, then in an optional memo that several walkers can
 * share in turn, and last in the fonts' character maps in fallback order. Both caches depend on
 * the current fallback row, so row changes go through set_row.
 */
#include "gk_layout.h"

#include <cmath>
#include <cstring>

namespace gk {

namespace {

const Font_Header* desc_header(const Layout_Context& ctx, int32_t font) {
    return font_header(ctx.descs[font].font_header);
}

// The row is the position of the type in the map's list. An unknown type gets row 0, the same as
// having no map.
int32_t fallback_row(const Layout_Context& ctx, uint32_t font_type) {
    if (!ctx.map || ctx.map->font_type_count <= 0 || !ctx.map->font_type_array) return 0;
    for (int32_t t = 0; t < ctx.map->font_type_count; ++t)
        if (ctx.map->font_type_array[t] == font_type) return t;
    return 0;
}

// Font number k of the fallback order of a row.
int32_t fallback_font(const Layout_Context& ctx, int32_t row, int32_t k) {
    if (!ctx.map || !ctx.map->font_index_table) return k;
    const int32_t sources = ctx.map->font_source_count > 0 ? ctx.map->font_source_count : ctx.font_count;
    if (k >= sources) return -1;
    // The table is stored row by row: with 3 sources, k = 1 of row 2 is element 7. An entry that
    // names a font not loaded becomes -1, which layout_next skips.
    const int32_t font = ctx.map->font_index_table[row * sources + k];
    return font < ctx.font_count ? font : -1;
}

int32_t order_length(const Layout_Context& ctx) {
    if (!ctx.map || !ctx.map->font_index_table || ctx.map->font_source_count <= 0) return ctx.font_count;
    return ctx.map->font_source_count < max_fonts ? ctx.map->font_source_count : max_fonts;
}

// The memo's entry for the walker's row and fallback order; it starts over
// when the order differs from the one it was filled with. Without an order
// the missing-glyph font depends on the map alone, so such rows are not
// remembered.
Slug_Glyph_Memo::Row* memo_row_for(Layout_Walker* w) {
    Slug_Glyph_Memo* memo = w->memo;
    if (!memo || w->row < 0 || w->row >= Slug_Glyph_Memo::rows || w->order_count <= 0) return nullptr;
    Slug_Glyph_Memo::Row* r = &memo->row[w->row];
    bool same = r->order_count == w->order_count;
    for (int32_t k = 0; same && k < w->order_count; ++k) same = r->order[k] == w->order[k];
    if (!same) {
        r->order_count = w->order_count;
        std::memcpy(r->order, w->order, sizeof(int32_t) * static_cast<size_t>(w->order_count));
        // Clearing the known bits is enough: the old fonts and glyphs stay in their arrays but are
        // not read until their bit is set again.
        r->known[0] = r->known[1] = 0;
    }
    return r;
}

// The walker's ASCII entries were resolved with the old row's fonts, so they are dropped along
// with the row.
void set_row(Layout_Walker* w, int32_t row) {
    w->row = row;
    w->ascii_known[0] = w->ascii_known[1] = 0;
    const Layout_Context& ctx = w->ctx;
    w->order_count = order_length(ctx);
    if (ctx.map && ctx.map->font_index_table) {
        // fallback_font for every k, with the row looked up once.
        const int32_t sources = ctx.map->font_source_count > 0 ? ctx.map->font_source_count : ctx.font_count;
        const uint8_t* fonts = ctx.map->font_index_table + static_cast<ptrdiff_t>(row) * sources;
        for (int32_t k = 0; k < w->order_count; ++k)
            w->order[k] = k < sources && fonts[k] < ctx.font_count ? fonts[k] : -1;
    } else {
        for (int32_t k = 0; k < w->order_count; ++k) w->order[k] = fallback_font(ctx, row, k);
    }
    // Must come last, because memo_row_for compares the row and order just set.
    w->memo_row = memo_row_for(w);
}

// Keeps the memo when it was filled over the same faces and missing glyph.
void memo_attach(Slug_Glyph_Memo* memo, const Layout_Context& ctx) {
    // Fonts are compared by the address of their header, not by content, so another font placed at
    // the same address counts as the same one.
    bool same = memo->font_count == ctx.font_count &&
                memo->missing_glyph_index == static_cast<int32_t>(ctx.layout->missing_glyph_index);
    for (int32_t i = 0; same && i < ctx.font_count; ++i) same = memo->headers[i] == ctx.descs[i].font_header;
    if (same) return;
    glyph_memo_reset(memo);
    memo->font_count = ctx.font_count;
    memo->missing_glyph_index = static_cast<int32_t>(ctx.layout->missing_glyph_index);
    for (int32_t i = 0; i < ctx.font_count; ++i) memo->headers[i] = ctx.descs[i].font_header;
}

// "{#font(n)}" at `at`: returns its length and the font type, or 0.
int32_t parse_font_directive(const char* text, int32_t length, int32_t at, uint32_t* type) {
    static const char prefix[] = "{#font(";
    const int32_t plen = sizeof(prefix) - 1;
    // The 3 stands for at least one digit and the closing ")}"; the shortest directive is 10
    // bytes.
    if (text[at] != '{' || length - at < plen + 3 || std::memcmp(text + at, prefix, plen) != 0) return 0;
    int32_t i = at + plen;
    uint32_t value = 0;
    int32_t digits = 0;
    // Nine digits at most keep the value within 32 bits; a tenth then fails the test for ')' and
    // the text is laid out as plain characters.
    while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 9) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || i + 1 >= length || text[i] != ')' || text[i + 1] != '}') return 0;
    *type = value;
    return i + 2 - at;
}

}  // namespace

// Any malformed sequence gives U+FFFD and consumes one byte, so a caller's loop moves forward and
// picks up again at the next byte. at must be below length.
uint32_t utf8_decode(const char* text, int32_t length, int32_t at, int32_t* consumed) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char c = s[at];
    *consumed = 1;
    if (c < 0x80) return c;
    int32_t need;
    uint32_t code, min;
    if ((c & 0xE0) == 0xC0) {
        need = 1, code = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2, code = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3, code = c & 0x07, min = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (int32_t k = 1; k <= need; ++k) {
        if (at + k >= length || (s[at + k] & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (s[at + k] & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    // Surrogates and values past U+10FFFF are refused too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
    *consumed = need + 1;
    return code;
}

namespace {

void begin_common(Layout_Walker* w, const Layout_Context& ctx, Slug_Point2D pen, Slug_Glyph_Memo* memo) {
    w->ctx = ctx;
    w->memo = memo;
    w->memo_row = nullptr;
    // Must run before memo->space is read below, since it clears that glyph when the fonts have
    // changed.
    if (memo) memo_attach(memo, ctx);
    const Slug_Layout_Data* layout = ctx.layout;
    w->size = layout->font_size;
    w->tracking_px = layout->text_tracking * w->size;
    const Font_Header* primary = desc_header(ctx, 0);
    const float line_em = layout->text_leading > 0 ? layout->text_leading : primary->line_height;
    w->line_advance = line_em * w->size;
    const Glyph* space = memo ? memo->space : nullptr;
    if (!space) space = font_glyph(primary, slug_get_glyph_index(primary, ' '));
    if (memo) memo->space = space;
    // A tab is a fixed advance, not a stop: at size 20 with a space of 0.25 em and no tab_size it
    // is 4 * 0.25 * 20 = 20 px.
    w->tab_advance = (layout->tab_size > 0 ? layout->tab_size : 4.0f * space->advance) * w->size;
    w->line = 0;
    w->pen_x = w->start_x = pen.x;
    w->pen_y = pen.y;
}

}  // namespace

void glyph_memo_reset(Slug_Glyph_Memo* memo) {
    memo->font_count = 0;
    memo->missing_glyph_index = 0;
    memo->space = nullptr;
    // memo_row_for accepts only positive order counts, so -1 matches none and the row is refilled
    // on first use.
    for (Slug_Glyph_Memo::Row& r : memo->row) r.order_count = -1;
}

// Keeps the context, sizes and memo from layout_begin, so the resume point must belong to the same
// text. An unchanged row also keeps the walker's ASCII table.
void layout_restart_at(Layout_Walker* w, Slug_Point2D pen, const Layout_Resume& resume) {
    w->line = 0;
    w->pen_x = w->start_x = pen.x;
    w->pen_y = pen.y;
    if (resume.row != w->row) set_row(w, resume.row);
    w->at = resume.at;
    w->index = resume.index;
}

void layout_begin(Layout_Walker* w, const Layout_Context& ctx, Slug_Point2D pen, int32_t start_byte,
                  Slug_Glyph_Memo* memo) {
    begin_common(w, ctx, pen, memo);
    const Slug_Layout_Data* layout = ctx.layout;
    // Set directly, as skipped directives may still change it; set_row builds the order once,
    // after the loop.
    w->row = fallback_row(ctx, layout->font_type);
    w->at = 0;
    w->index = 0;
    // Starting later (line breaking) skips characters without laying them
    // out: rows are measured from their own start, but font directives
    // before the start still select the font type.
    while (w->at < start_byte && w->at < ctx.text_byte_count) {
        uint32_t type;
        const int32_t dlen = (layout->layout_flags & Slug_Layout_FormatDirectives)
                                 ? parse_font_directive(ctx.text, ctx.text_byte_count, w->at, &type)
                                 : 0;
        if (dlen > 0) {
            w->row = fallback_row(ctx, type);
            w->at += dlen;
        } else {
            int32_t used;
            utf8_decode(ctx.text, ctx.text_byte_count, w->at, &used);
            w->at += used;
        }
        // A directive counts as one character, as it does in layout_next, so indices agree
        // wherever the walk starts.
        ++w->index;
    }
    set_row(w, w->row);
}

bool layout_next(Layout_Walker* w, Layout_Char* out) {
    const Layout_Context& ctx = w->ctx;
    if (w->at >= ctx.text_byte_count) return false;
    const uint32_t flags = ctx.layout->layout_flags;
    out->byte_start = w->at;
    out->index = w->index++;
    out->code = 0;
    out->font = -1;
    out->glyph = nullptr;
    out->pen_x = w->pen_x;
    out->pen_y = w->pen_y;
    out->advance = 0.0f;
    out->line = w->line;
    out->hard_break = false;
    out->directive = false;

    uint32_t type;
    const int32_t dlen =
        (flags & Slug_Layout_FormatDirectives) ? parse_font_directive(ctx.text, ctx.text_byte_count, w->at, &type) : 0;
    // A directive is reported without glyph or advance, so the byte ranges handed out still join
    // up without gaps.
    if (dlen > 0) {
        const int32_t row = fallback_row(ctx, type);
        if (row != w->row) set_row(w, row);
        w->at += dlen;
        out->byte_end = w->at;
        out->code = '{';
        out->directive = true;
        return true;
    }
    int32_t used = 1;
    const auto lead = static_cast<unsigned char>(ctx.text[w->at]);
    const uint32_t code = lead < 0x80 ? lead : utf8_decode(ctx.text, ctx.text_byte_count, w->at, &used);
    w->at += used;
    out->byte_end = w->at;
    out->code = code;
    // The break itself keeps the pen position and line it was reached at, since out was filled
    // before the pen moves.
    if (code == '\n') {
        out->hard_break = true;
        w->pen_x = w->start_x;
        w->pen_y += w->line_advance;
        ++w->line;
        return true;
    }
    if (code == '\t') {
        out->advance = w->tab_advance + w->tracking_px;
        w->pen_x += out->advance;
        return true;
    }
    // These characters get no glyph, advance or tracking, but are still reported.
    if (code < 0x20 || code == 0x7F || (code == 0xAD && (flags & Slug_Layout_SoftHyphen))) return true;

    const bool ascii = code < 128;
    // One bit per code in two 64-bit words: 'A' (65) is bit 1 of word 1.
    if (ascii && (w->ascii_known[code >> 6] >> (code & 63) & 1)) {
        out->font = w->ascii_font[code];
        out->glyph = w->ascii_glyph[code];
        out->advance = w->ascii_advance[code];
        w->pen_x += out->advance;
        return true;
    }
    Slug_Glyph_Memo::Row* memo = ascii ? w->memo_row : nullptr;
    int32_t font = -1;
    const Glyph* glyph = nullptr;
    // The memo holds no advance, because size, tracking and font scale can differ between walkers;
    // it is worked out below.
    if (memo && (memo->known[code >> 6] >> (code & 63) & 1)) {
        font = memo->font[code];
        glyph = memo->glyph[code];
    } else {
        int32_t glyph_index = 0;
        for (int32_t k = 0; k < w->order_count; ++k) {
            const int32_t f = w->order[k];
            if (f < 0) continue;
            const int32_t g = slug_get_glyph_index(ctx.descs[f].font_header, code);
            if (g != 0) {
                font = f;
                glyph_index = g;
                break;
            }
        }
        if (font < 0) {
            // No font has the character: the first font of the order shows the missing glyph, or
            // font 0 if that slot is unusable.
            font = w->order_count > 0 ? w->order[0] : fallback_font(ctx, w->row, 0);
            if (font < 0) font = 0;
            glyph_index = ctx.layout->missing_glyph_index;
        }
        glyph = font_glyph(desc_header(ctx, font), glyph_index);
        if (memo) {
            memo->font[code] = font;
            memo->glyph[code] = glyph;
            memo->known[code >> 6] |= uint64_t{1} << (code & 63);
        }
    }
    out->font = font;
    out->glyph = glyph;
    out->advance = glyph->advance * w->size * ctx.descs[font].font_scale + w->tracking_px;
    w->pen_x += out->advance;
    // The stored advance already includes tracking, so a later hit adds it to the pen as it is.
    if (ascii) {
        w->ascii_font[code] = font;
        w->ascii_glyph[code] = glyph;
        w->ascii_advance[code] = out->advance;
        w->ascii_known[code >> 6] |= uint64_t{1} << (code & 63);
    }
    return true;
}

}  // namespace gk
