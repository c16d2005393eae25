// C0 and C1 control characters, ESC sequences, and the cursor primitives
// they share with CSI: index, reverse index, backspace and tab.
#include <algorithm>
#include <cstring>

#include "fast_parser.h"

// Carries out single control bytes and short escape sequences on the parser's cursor, modes and
// screen. parser_execute_c0 turns the ESC byte into the Escape state, and parser_dispatch_esc
// later acts on the final byte, going back to Ground unless that byte opens a CSI, DCS, OSC or
// similar string. Downward and upward line motion runs through parser_linefeed and
// parser_reverse_index, which either move the cursor or scroll the region by one. They leave
// wrap_pending alone, so a caller that wants a pending wrap dropped clears it first.
void parser_string_terminator_seen(Fast_Parser* p);

// The lower bound is tested first and hi may lie below lo, which std::clamp does not allow. On a
// screen with no columns clamp64(0, 0, -1) gives -1.
static int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The main and alternate screens have separate slots, so a save on one does not overwrite the
// other's. A second save on the same screen replaces the first.
void parser_save_cursor(Fast_Parser* p) {
    Saved_Cursor& slot = p->modes.alt_screen ? p->cursor_saved_alt : p->cursor_saved;
    // The values are matched to the fields of Saved_Cursor by position, so a field added or moved
    // there needs the same change here and in parser_restore_cursor.
    slot = Saved_Cursor{p->cursor_row,    p->cursor_col, p->wrap_pending,          p->dec_protect,
                        p->modes.auto_wrap, p->modes.origin_mode, p->pen_fg, p->pen_bg,
                        p->pen_attrs,     p->charset_active, uint8_t(p->charset_g0), uint8_t(p->charset_g1),
                        p->pen_ext_attrs, p->pen_underline};
}

// Brings back auto wrap and origin mode as well as position, pen and charsets, so modes set since
// the save are undone. The slot is only read, so the same save can be restored repeatedly.
void parser_restore_cursor(Fast_Parser* p) {
    const Saved_Cursor& slot = p->modes.alt_screen ? p->cursor_saved_alt : p->cursor_saved;
    p->cursor_row = slot.row;
    p->cursor_col = slot.col;
    // The screen may have shrunk since the save.
    if (p->screen) {
        // The inner max keeps the upper bound from falling below 0, which std::clamp requires. A
        // saved row of 40 on a screen now 24 rows high becomes 23.
        p->cursor_row = std::clamp<int64_t>(p->cursor_row, 0, std::max<int64_t>(p->screen->rows - 1, 0));
        p->cursor_col = std::clamp<int64_t>(p->cursor_col, 0, std::max<int64_t>(p->screen->cols - 1, 0));
    }
    p->wrap_pending = slot.wrap_pending;
    p->dec_protect = slot.dec_protect;
    p->modes.auto_wrap = slot.auto_wrap;
    p->modes.origin_mode = slot.origin_mode;
    p->pen_fg = slot.pen_fg;
    p->pen_bg = slot.pen_bg;
    p->pen_attrs = slot.pen_attrs;
    p->charset_active = slot.charset_active;
    p->charset_g0 = Charset(slot.charset_g0);
    p->charset_g1 = Charset(slot.charset_g1);
    p->pen_ext_attrs = slot.pen_ext_attrs;
    p->pen_underline = slot.pen_underline;
}

static void parser_set_tab_stop(Fast_Parser* p) {
    // Tab stops are a bitmap of 256 columns in 64-bit words: column 70 is word 1, bit 6. Columns
    // from 256 on have no bit, and the range check keeps the index inside the array.
    if (p->cursor_col >= 0 && p->cursor_col < 256) p->tab_stops[p->cursor_col >> 6] |= uint64_t(1) << (p->cursor_col & 63);
}

// The bottom of the region is exclusive. With scroll_top 2 and bottom 10, a cursor on row 8 moves
// to 9, and one on row 9 stays there while rows 2 to 9 scroll.
void parser_linefeed(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    if (!s) return;
    int64_t bottom = parser_region_bottom(p);
    // Outside the region nothing scrolls: the cursor moves down until the last screen row and then
    // stays.
    if (p->cursor_row < p->scroll_top || p->cursor_row >= bottom) {
        if (p->cursor_row < s->rows - 1) p->cursor_row++;
        return;
    }
    if (p->cursor_row != bottom - 1) {
        p->cursor_row++;
        return;
    }
    if (parser_margins_active(p)) {
        // On the bottom row a cursor outside the left and right margins neither moves nor scrolls,
        // so text beside the band is left alone.
        if (p->cursor_col < p->margin_left || p->cursor_col > p->margin_right) return;
        parser_scroll_up_margins(p, 1, p->scroll_top, bottom, p->margin_left, p->margin_right);
        return;
    }
    parser_scroll_up(p, 1, p->scroll_top, bottom);
}

// Mirror of parser_linefeed: the region scrolls down only when the cursor is on scroll_top. Above
// or below the region the cursor just moves up, stopping at row 0.
void parser_reverse_index(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    if (!s) return;
    int64_t bottom = parser_region_bottom(p);
    if (p->cursor_row < p->scroll_top || p->cursor_row >= bottom) {
        if (p->cursor_row > 0) p->cursor_row--;
        return;
    }
    if (p->cursor_row != p->scroll_top) {
        p->cursor_row--;
        return;
    }
    if (parser_margins_active(p)) {
        if (p->cursor_col < p->margin_left || p->cursor_col > p->margin_right) return;
        parser_scroll_down_margins(p, 1, p->scroll_top, bottom, p->margin_left, p->margin_right);
        return;
    }
    screen_scroll_down(s, 1, p->scroll_top, bottom);
}

void parser_cursor_backward(Fast_Parser* p, int64_t n) {
    if (n < 1) return;
    bool reverse = p->modes.auto_wrap && (p->modes.reverse_wrap_inline || p->modes.reverse_wrap_extend);
    // A pending wrap uses up one step. With reverse wrap on, that step only cancels the wrap;
    // otherwise it also moves. From column 79 with n = 2 the cursor ends at 78 with reverse wrap
    // and at 77 without. CSI D clears the flag before calling, so it skips this branch.
    if (p->wrap_pending) {
        p->wrap_pending = false;
        if (!reverse && p->cursor_col > 0) p->cursor_col--;
        if (n == 1) return;
        n--;
    }
    Fast_Screen* s = p->screen;
    for (int64_t step = 0; step < n; step++) {
        bool margins = parser_margins_active(p);
        // The left margin stops the cursor only when it starts inside the band; elsewhere the
        // limit is column 0. This is worked out again for each step because a wrap changes the
        // column.
        int64_t left = (margins && p->cursor_col >= p->margin_left && p->cursor_col <= p->margin_right) ? p->margin_left : 0;
        if (p->cursor_col > left) {
            p->cursor_col--;
            continue;
        }
        if (!p->modes.auto_wrap || !s || !(p->modes.reverse_wrap_inline || p->modes.reverse_wrap_extend)) return;
        int64_t bottom = parser_region_bottom(p);
        int64_t top_row = 0, last_row = s->rows - 1;
        // Inside the region, reverse wrapping stays among the region's rows; outside it the whole
        // screen is used.
        if (p->cursor_row >= p->scroll_top && p->cursor_row < bottom) {
            top_row = p->scroll_top;
            last_row = bottom - 1;
        }
        if (last_row < top_row) return;
        int64_t row = p->cursor_row - 1;
        // Only the extended mode goes round from the top row to the last one. The inline mode
        // stops here.
        if (row < top_row) {
            if (!p->modes.reverse_wrap_extend) return;
            row = last_row;
        }
        // Inline reverse wrap follows a line back only into a row flagged as wrapped, so it does
        // not cross a hard line break.
        if (p->modes.reverse_wrap_inline && !p->modes.reverse_wrap_extend) {
            if (!screen_row_wrapped(s, row)) return;
        }
        int64_t right = s->cols - 1;
        if (margins) {
            int64_t l = clamp64(p->margin_left, 0, s->cols - 1);
            right = std::min(std::max(l, p->margin_right), s->cols - 1);
        }
        // Landing on the right edge of the row above counts as one step, so the loop goes on from
        // there with the rest of n.
        p->cursor_row = row;
        p->cursor_col = right;
    }
}

// Moves to the first stop after the cursor and short of the right edge, or to the edge if there is
// none. With stops at 8 and 16, column 8 goes to 16. A cursor already at or past the edge does not
// move.
void parser_horizontal_tab_move(Fast_Parser* p) {
    int64_t cols = p->screen ? p->screen->cols : 0;
    int64_t right = parser_margins_active(p) ? p->margin_right : cols - 1;
    for (int64_t c = p->cursor_col + 1; c < 256 && c < right; c++) {
        if ((p->tab_stops[c >> 6] >> (c & 63)) & 1) {
            p->cursor_col = c;
            return;
        }
    }
    if (p->cursor_col < right) p->cursor_col = right;
}

static void parser_horizontal_tab(Fast_Parser* p) {
    // With more_fix on, the delayed wrap happens before the tab, so the tab is measured from the
    // start of the next line instead of being lost at the right edge.
    if (p->wrap_pending && p->modes.more_fix) {
        p->wrap_pending = false;
        if (p->modes.auto_wrap && p->screen) {
            int64_t left = parser_margins_active(p) ? clamp64(p->margin_left, 0, p->screen->cols - 1) : 0;
            parser_wrap_to_next_line(p, left, parser_region_bottom(p), false);
        }
    }
    parser_horizontal_tab_move(p);
}

// Callers use this only while margins are active. With margin_left 10, column 12 returns to 10 and
// column 4 returns to 0, unless origin mode forces the margin.
static int64_t parser_target_left(Fast_Parser* p) {
    int64_t cols = p->screen ? p->screen->cols : 0;
    if (p->modes.origin_mode) return clamp64(p->margin_left, 0, cols - 1);
    return p->cursor_col >= p->margin_left ? p->margin_left : 0;
}

static void parser_carriage_return(Fast_Parser* p) {
    p->wrap_pending = false;
    if (parser_margins_active(p))
        p->cursor_col = parser_target_left(p);
    else
        p->cursor_col = 0;
}

static void parser_next_line(Fast_Parser* p) {
    p->wrap_pending = false;
    if (!parser_margins_active(p)) {
        p->cursor_col = 0;
        parser_linefeed(p);
        return;
    }
    // The target depends on the current column, so it is taken before the cursor moves.
    int64_t target = parser_target_left(p);
    if (p->cursor_col >= p->margin_left && p->cursor_col <= p->margin_right) {
        // The column is set before the linefeed because parser_linefeed scrolls the band only when
        // the cursor is within the margins.
        p->cursor_col = target;
        parser_linefeed(p);
        return;
    }
    if (p->screen) {
        int64_t bottom = parser_region_bottom(p);
        // Outside the margins the cursor moves down without scrolling and stops on the last row of
        // the region, or of the screen if it is outside the region.
        int64_t last = (p->cursor_row >= p->scroll_top && p->cursor_row < bottom) ? bottom - 1 : p->screen->rows - 1;
        if (p->cursor_row < last) p->cursor_row++;
    }
    p->cursor_col = target;
}

// Back index and forward index share the region and band computation.
static void parser_back_forward_index(Fast_Parser* p, bool back) {
    // The cursor simply steps sideways until it reaches the edge of the band. There the contents
    // shift by one column instead: right for back index, left for forward index.
    p->wrap_pending = false;
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s)) return;
    int64_t bottom = parser_region_bottom(p);
    int64_t top = 0, end = s->rows;
    if (p->cursor_row >= p->scroll_top && p->cursor_row < bottom) {
        top = p->scroll_top;
        end = bottom;
    }
    if (top >= end) return;
    bool margins = parser_margins_active(p);
    int64_t left = margins ? clamp64(p->margin_left, 0, s->cols - 1) : 0;
    int64_t right = margins ? clamp64(p->margin_right, left, s->cols - 1) : s->cols - 1;
    if (margins && (p->cursor_col < p->margin_left || p->cursor_col > p->margin_right)) {
        if (back && p->cursor_col > 0) p->cursor_col--;
        if (!back && p->cursor_col < s->cols - 1) p->cursor_col++;
        return;
    }
    if (back && p->cursor_col > left) {
        p->cursor_col--;
        return;
    }
    if (!back && p->cursor_col < right) {
        p->cursor_col++;
        return;
    }
    end = std::min(end, s->rows);
    for (int64_t r = std::max<int64_t>(top, 0); r < end; r++) {
        int64_t w = right - left;
        // The cell about to be pushed out is released before memmove overwrites it. For back index
        // over columns 0 to 4, column 4 is released, 0 to 3 move to 1 to 4, and column 0 is
        // filled.
        screen_release_band(s, r, 1, back ? right : left, back ? right : left);
        Fast_Cell* row = screen_row(s, r);
        uint8_t* pd = screen_row_protect_dec(s, r);
        uint8_t* pi = screen_row_protect_iso(s, r);
        if (back) {
            std::memmove(row + left + 1, row + left, size_t(w) * sizeof(Fast_Cell));
            // Both protection bytes move with their cells; otherwise protection would stay at the
            // old column and cover different text.
            std::memmove(pd + left + 1, pd + left, size_t(w));
            std::memmove(pi + left + 1, pi + left, size_t(w));
            row[left] = Fast_Cell{0x20, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
            pd[left] = pi[left] = 0;
        } else {
            std::memmove(row + left, row + left + 1, size_t(w) * sizeof(Fast_Cell));
            std::memmove(pd + left, pd + left + 1, size_t(w));
            std::memmove(pi + left, pi + left + 1, size_t(w));
            row[right] = Fast_Cell{0, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
            pd[right] = pi[right] = 0;
        }
        screen_mark_row_dirty(s, r);
    }
}

static void parser_decaln(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    if (!s) return;
    if (screen_has_arrays(s)) {
        // Combining marks are held by reference in the pool, so they are given back before the
        // fill overwrites the cells that point to them.
        combining_pool_release_cells(&s->combining_pool, s->cells, s->rows * s->cols);
        cells_fill(s->cells, s->rows * s->cols, Fast_Cell{'E', 0, PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 1});
        std::memset(s->line_wrapped, 0, size_t(s->rows) * sizeof(bool));
        // Every column now holds an E, so each slot counts as fully used. parser_erase_cells skips
        // columns past the used count when erasing to blank, and would otherwise leave some of
        // them on screen.
        for (int64_t slot = 0; slot < s->rows; slot++) s->slot_used[slot] = int32_t(s->cols);
        screen_mark_all_dirty(s);
    }
    p->wrap_pending = false;
    p->cursor_row = p->cursor_col = 0;
    p->scroll_top = 0;
    p->scroll_bottom = 0;
    p->margin_left = 0;
    p->margin_right = s->cols - 1;
    p->modes.left_right_margins = false;
}

void parser_execute_c0(Fast_Parser* p, uint8_t byte) {
    switch (byte) {
    case 0x08:
        parser_cursor_backward(p, 1);
        break;
    case 0x09:
        parser_horizontal_tab(p);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        p->wrap_pending = false;
        // The column is set before the linefeed because parser_linefeed checks it against the
        // margins when deciding whether to scroll.
        if (p->modes.newline_mode) p->cursor_col = parser_margins_active(p) ? p->margin_left : 0;
        parser_linefeed(p);
        break;
    case 0x0D:
        parser_carriage_return(p);
        break;
    case 0x0E:
        // Shift out and shift in only choose between G1 and G0. What those sets contain is loaded
        // by ESC ) and ESC ( in parser_dispatch_esc.
        p->charset_active = 1;
        break;
    case 0x0F:
        p->charset_active = 0;
        break;
    case 0x1B:
        p->state = Escape;
        // Intermediates left from an earlier sequence must go, because parser_dispatch_esc takes a
        // nonzero count as a different family of sequences.
        p->inter_count = 0;
        break;
    default:
        break;
    }
}

// Each byte handled here is the final byte of an ESC form plus 0x40, as 0x9B is '[' (0x5B) plus
// 0x40. The state is not reset to Ground, so a code such as 0x88 leaves it as it was.
void parser_execute_c1(Fast_Parser* p, uint8_t byte) {
    switch (byte) {
    case 0x84:
        parser_linefeed(p);
        break;
    case 0x85:
        p->cursor_col = 0;
        parser_linefeed(p);
        break;
    case 0x88:
        parser_set_tab_stop(p);
        break;
    case 0x8D:
        parser_reverse_index(p);
        break;
    case 0x90:
        parser_enter_dcs(p);
        break;
    case 0x96:
        p->iso_protect = true;
        break;
    case 0x97:
        p->iso_protect = false;
        break;
    case 0x98:
    case 0x9E:
    case 0x9F:
        p->state = SOS_PM_APC;
        break;
    case 0x9A:
        parser_report_device_attributes(p);
        break;
    case 0x9B:
        parser_enter_csi(p);
        break;
    case 0x9D:
        parser_enter_osc(p);
        break;
    default:
        break;
    }
}

// Designators other than 'A' and '0' select ASCII, so an unsupported set still gives readable
// text.
static Charset parser_charset_for(uint8_t final_byte) {
    if (final_byte == 'A') return Charset::UK;
    if (final_byte == '0') return Charset::DEC_Special;
    return Charset::ASCII;
}

void parser_dispatch_esc(Fast_Parser* p, uint8_t f) {
    // Ground is set first so that the cases that open a string or a CSI can replace it; set
    // afterwards, it would cancel them.
    p->state = Ground;
    if (p->inter_count > 0) {
        uint8_t i0 = p->intermediate[0];
        if (i0 == ' ' && f == 'F') {
            p->c1_controls = false;
            p->decscl_7bit = 1;
        } else if (i0 == ' ' && f == 'G') {
            p->c1_controls = true;
            p->decscl_7bit = 0;
        } else if (i0 == '#' && f == '8') {
            parser_decaln(p);
        } else if (i0 == '(') {
            p->charset_g0 = parser_charset_for(f);
        } else if (i0 == ')') {
            p->charset_g1 = parser_charset_for(f);
        }
        // Returns even when nothing matched, so a final byte after an intermediate never reaches
        // the switch below. ESC # 8 must not also restore the cursor as ESC 8 does.
        return;
    }
    switch (f) {
    case '6':
        parser_back_forward_index(p, true);
        break;
    case '7':
        parser_save_cursor(p);
        break;
    case '8':
        parser_restore_cursor(p);
        break;
    // DECKPAM and DECKPNM: the keypad mode a curses program asks for when it
    // turns its keypad on (the terminal description's keypad strings use
    // these), which the keyboard follows.
    case '=':
        p->modes.app_keypad = true;
        break;
    case '>':
        p->modes.app_keypad = false;
        break;
    case '9':
        parser_back_forward_index(p, false);
        break;
    case 'D':
        p->wrap_pending = false;
        parser_linefeed(p);
        break;
    case 'E':
        parser_next_line(p);
        break;
    case 'H':
        parser_set_tab_stop(p);
        break;
    case 'M':
        p->wrap_pending = false;
        parser_reverse_index(p);
        break;
    case 'P':
        parser_enter_dcs(p);
        break;
    case 'V':
        p->iso_protect = true;
        break;
    case 'W':
        p->iso_protect = false;
        break;
    case 'X':
    case '^':
    case '_':
        p->state = SOS_PM_APC;
        break;
    case 'Z':
        parser_report_device_attributes(p);
        break;
    case '[':
        parser_enter_csi(p);
        break;
    case '\\':
        parser_string_terminator_seen(p);
        break;
    case ']':
        parser_enter_osc(p);
        break;
    case 'c':
        // The level and control width are set before the full reset, the same order parser_decscl
        // uses.
        p->vt_level = 5;
        p->c1_controls = false;
        p->decscl_7bit = 1;
        parser_full_reset(p);
        break;
    default:
        break;
    }
}
