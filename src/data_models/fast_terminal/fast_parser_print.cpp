// Printing: character sets, automatic wrap, insert mode, wide and combining
// characters, the printable-ASCII fast path and REP.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "fast_parser.h"
#include "fast_simd.h"

static const uint16_t DEC_SPECIAL[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

static Charset parser_invoked_charset(const Fast_Parser* p) { return p->charset_active == 1 ? p->charset_g1 : p->charset_g0; }

static uint32_t parser_translate(const Fast_Parser* p, uint32_t c) {
    switch (parser_invoked_charset(p)) {
    case Charset::DEC_Special:
        if (c >= 0x5F && c <= 0x7E) return DEC_SPECIAL[c - 0x5F];
        return c;
    case Charset::UK:
        return c == '#' ? 0xA3 : c;
    default:
        return c;
    }
}

static_assert(sizeof(Fast_Cell) == 20 && offsetof(Fast_Cell, fg) == 8 && offsetof(Fast_Cell, attrs) == 16 &&
                  offsetof(Fast_Cell, underline) == 19,
              "the ASCII fill below writes cells as 8 + 8 + 4 bytes");

// Writes one pen cell per byte. Each 20-byte cell is stored as three words
// (code point with an empty combining index, both colours, attributes with
// width, further attributes and underline colour), fewer stores than field
// by field.
static inline void fast_fill_ascii_cells(Fast_Cell* dst, const uint8_t* bytes, size_t count, const Fast_Cell& pen) {
    uint64_t colours = uint64_t(pen.fg) | (uint64_t(pen.bg) << 32);
    uint32_t tail = uint32_t(pen.attrs) | (uint32_t(1) << 8) | (uint32_t(pen.ext_attrs) << 16) |
                    (uint32_t(pen.underline) << 24);
    unsigned char* out = reinterpret_cast<unsigned char*>(dst);
    for (size_t k = 0; k < count; k++, out += sizeof(Fast_Cell)) {
        uint64_t head = bytes[k];
        std::memcpy(out, &head, 8);
        std::memcpy(out + 8, &colours, 8);
        std::memcpy(out + 16, &tail, 4);
    }
}

struct Print_Bounds {
    int64_t left;
    int64_t right;
    int64_t bottom;
};

static Print_Bounds parser_print_bounds(const Fast_Parser* p) {
    const Fast_Screen* s = p->screen;
    Print_Bounds b{0, s->cols - 1, parser_region_bottom(p)};
    if (parser_margins_active(p)) {
        b.left = std::clamp<int64_t>(p->margin_left, 0, std::max<int64_t>(s->cols - 1, 0));
        b.right = std::min(std::max(b.left, p->margin_right), s->cols - 1);
    }
    return b;
}

void parser_wrap_to_next_line(Fast_Parser* p, int64_t left, int64_t bottom, bool set_wrap_flag) {
    Fast_Screen* s = p->screen;
    if (set_wrap_flag) screen_set_row_wrapped(s, p->cursor_row, true);
    p->cursor_row++;
    if (p->cursor_row >= bottom) {
        parser_scroll_up(p, 1, p->scroll_top, bottom);
        p->cursor_row = bottom - 1;
    }
    p->cursor_col = left;
}

static void parser_put_cell(Fast_Parser* p, int64_t row, int64_t col, uint32_t c, uint8_t width) {
    Fast_Screen* s = p->screen;
    Fast_Cell* cell = screen_row(s, row, col + 1) + col;
    if (cell->combining) combining_pool_unref(&s->combining_pool, cell->combining);
    *cell = Fast_Cell{c, 0, p->pen_fg, p->pen_bg, p->pen_attrs, width, p->pen_ext_attrs, p->pen_underline};
    screen_row_protect_dec(s, row, col + 1)[col] = p->dec_protect ? 1 : 0;
    screen_row_protect_iso(s, row, col + 1)[col] = p->iso_protect ? 1 : 0;
}

static void parser_attach_combining(Fast_Parser* p, uint32_t c) {
    if (c == 0) return;
    Fast_Screen* s = p->screen;
    int64_t col = p->wrap_pending ? p->cursor_col : p->cursor_col - 1;
    if (col < 0 || col >= s->cols) return;
    Fast_Cell* row = screen_row(s, p->cursor_row);
    if (row[col].width == 0) col = col > 0 ? col - 1 : 0;
    Fast_Cell* base = &row[col];
    uint16_t old = base->combining;
    uint16_t index;
    if (old) {
        std::vector<uint32_t> cps = combining_pool_get(&s->combining_pool, old);
        // A full cell keeps the marks it has and drops the new one.
        if (cps.size() >= COMBINING_MAX) return;
        cps.push_back(c);
        index = combining_pool_alloc(&s->combining_pool, cps.data(), cps.size());
        combining_pool_unref(&s->combining_pool, old);
    } else {
        index = combining_pool_alloc(&s->combining_pool, &c, 1);
    }
    base->combining = index;
    screen_mark_row_dirty(s, p->cursor_row);
}

void parser_write_char(Fast_Parser* p, uint32_t c, uint32_t w) {
    c = parser_translate(p, c);
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s) || p->cursor_row < 0 || p->cursor_row >= s->rows) return;
    if (w == 0) {
        parser_attach_combining(p, c);
        return;
    }
    Print_Bounds b = parser_print_bounds(p);
    if (p->wrap_pending) {
        p->wrap_pending = false;
        if (p->modes.auto_wrap) parser_wrap_to_next_line(p, b.left, b.bottom, true);
    }
    if (w == 2 && p->cursor_col > b.right - 1) {
        if (!p->modes.auto_wrap) return;
        parser_wrap_to_next_line(p, b.left, b.bottom, true);
    }
    if (p->cursor_col > b.right) {
        p->cursor_col = b.right;
        if (p->modes.auto_wrap) parser_wrap_to_next_line(p, b.left, b.bottom, true);
    }
    if (p->cursor_row < 0 || p->cursor_row >= s->rows || p->cursor_col < 0) return;
    if (p->modes.insert_mode) parser_insert_chars(p, w);
    int64_t row = p->cursor_row, col = p->cursor_col;
    screen_set_row_wrapped(s, row, false);
    parser_put_cell(p, row, col, c, uint8_t(w));
    p->last_cell = screen_row_read(s, row)[col];
    p->last_cell_width = uint8_t(w);
    p->last_cell_valid = true;
    screen_mark_row_dirty(s, row);
    bool continued = w == 2 && col + 1 <= b.right;
    if (continued) parser_put_cell(p, row, col + 1, 0, 0);
    // Overwriting half of an earlier wide character leaves its other half
    // alone. A lead written without its continuation (a one-column margin)
    // is kept as written, so its right seam is left as it was.
    const Fast_Cell blank = {0x20, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
    screen_mend_wide_seam(s, row, col, blank);
    if (w == 1 || continued) screen_mend_wide_seam(s, row, col + (continued ? 2 : 1), blank);
    if (w == 1) {
        if (col == b.right) {
            p->wrap_pending = p->modes.auto_wrap;
        } else {
            p->cursor_col = col + 1;
            p->wrap_pending = false;
        }
    } else {
        if (col + 1 == b.right) {
            p->cursor_col = b.right;
            p->wrap_pending = p->modes.auto_wrap;
        } else {
            p->cursor_col = col + 2;
            p->wrap_pending = false;
        }
    }
}

// Writes as much of the printable run at the start of bytes as stays on the
// screen, with exactly the effect of parser_write_char per byte; returns the
// number of bytes consumed.
size_t parser_write_ascii_run(Fast_Parser* p, const uint8_t* bytes, size_t length) {
    size_t run = fast_printable_run(bytes, length);
    if (run == 0) return 0;
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s)) return run;
    if (parser_invoked_charset(p) != Charset::ASCII) {
        for (size_t i = 0; i < run; i++) parser_write_char(p, bytes[i], 1);
        return run;
    }
    const Print_Bounds b = parser_print_bounds(p);
    const bool auto_wrap = p->modes.auto_wrap;
    const Fast_Cell pen = {0, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1, p->pen_ext_attrs, p->pen_underline};
    const uint8_t pd = p->dec_protect ? 1 : 0;
    const uint8_t pi = p->iso_protect ? 1 : 0;
    size_t i = 0;
    while (i < run) {
        if (p->wrap_pending) {
            p->wrap_pending = false;
            if (auto_wrap) parser_wrap_to_next_line(p, b.left, b.bottom, true);
        }
        if (p->cursor_col > b.right) {
            p->cursor_col = b.right;
            if (auto_wrap) parser_wrap_to_next_line(p, b.left, b.bottom, true);
        }
        int64_t row = p->cursor_row;
        if (row < 0 || row >= s->rows || p->cursor_col < 0) return i;
        int64_t col = p->cursor_col;
        // Cells from col up to the right bound take one byte each; the last
        // cell of the stretch leaves a wrap pending (or is overwritten again
        // without auto-wrap).
        int64_t room = b.right - col + 1;
        size_t take = size_t(std::min<int64_t>(room, int64_t(run - i)));
        int64_t end = col + int64_t(take);
        // Every array was checked above and the row is on the screen: one
        // look-up of its slot serves them all.
        const int64_t slot = screen_slot(s, row);
        const int64_t base = slot * s->cols;
        screen_slot_touch(s, slot, end);
        Fast_Cell* line = s->cells + base;
        Fast_Cell* dst = line + col;
        // Overwritten cells release their combining entries; while the pool
        // holds no live entry there is nothing to look for.
        if (s->combining_pool.entries.size() > s->combining_pool.free_list.size() + 1) {
            for (size_t k = 0; k < take; k++)
                if (dst[k].combining) combining_pool_unref(&s->combining_pool, dst[k].combining);
        }
        fast_fill_ascii_cells(dst, bytes + i, take, pen);
        // Only the cells at the two ends of the stretch can have been half
        // of a wide character whose other half survives.
        if (screen_wide_seam_broken(line, s->cols, col)) screen_mend_wide_seam_cells(s, row, col, pen);
        if (screen_wide_seam_broken(line, s->cols, end)) screen_mend_wide_seam_cells(s, row, end, pen);
        std::memset(s->protect_dec + base + col, pd, take);
        std::memset(s->protect_iso + base + col, pi, take);
        s->line_wrapped[slot] = false;
        screen_mark_row_dirty(s, row);
        int64_t last_col = col + int64_t(take) - 1;
        p->last_cell = dst[take - 1];
        p->last_cell_width = 1;
        p->last_cell_valid = true;
        i += take;
        if (last_col == b.right) {
            p->cursor_col = b.right;
            p->wrap_pending = auto_wrap;
            if (!auto_wrap) {
                // Without auto-wrap the rest of the run lands on the last cell;
                // only the final byte survives there.
                if (i < run) {
                    Fast_Cell c = pen;
                    c.codepoint = bytes[run - 1];
                    dst[take - 1] = c;
                    p->last_cell = c;
                    i = run;
                }
            }
        } else {
            p->cursor_col = last_col + 1;
            p->wrap_pending = false;
        }
    }
    return run;
}

void parser_repeat_last(Fast_Parser* p, int64_t count) {
    if (!p->last_cell_valid) return;
    int64_t n = std::max<int64_t>(1, count);
    Packed_Color fg = p->pen_fg, bg = p->pen_bg;
    Cell_Attrs attrs = p->pen_attrs;
    p->pen_fg = p->last_cell.fg;
    p->pen_bg = p->last_cell.bg;
    p->pen_attrs = p->last_cell.attrs;
    // Translated code points lie outside every set's translated range, so
    // passing them through the invoked set again leaves them unchanged.
    for (int64_t i = 0; i < n; i++) parser_write_char(p, p->last_cell.codepoint, p->last_cell_width);
    p->pen_fg = fg;
    p->pen_bg = bg;
    p->pen_attrs = attrs;
}
