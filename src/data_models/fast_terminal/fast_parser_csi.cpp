// CSI dispatch: cursor movement, erasing, scrolling region and margins, tab
// stops, status and attribute reports, the soft reset and DECRQSS settings.
#include <algorithm>
#include <cstring>

#include "fast_parser.h"

// Acts on a complete CSI sequence once its parameters and intermediates are collected.
// parser_dispatch_csi picks a handler by intermediate, and sequences without one go to
// parser_csi_plain. Parameters count from 1 while the stored cursor, region and margins count from
// 0, so handlers convert between the two. Display, line and character erases meet in
// parser_erase_cells, which spares protected cells and keeps the row's used width in step. Answers
// to the program are built in a Reply and queued on the parser.
static int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A parameter that was not sent reads as 0. Code that must tell that from a 0 sent on purpose asks
// has_value too.
static int64_t ps(const Fast_Parser* p, int i) { return i < p->param_count ? p->params[i] : 0; }
static bool has_value(const Fast_Parser* p, int i) { return i < p->param_count && p->param_has_value[i]; }
// Counts treat a missing or zero parameter as 1, so CSI A and CSI 0 A both move up one row.
static int64_t count_of(const Fast_Parser* p) { return std::max<int64_t>(1, ps(p, 0)); }

// ---- Replies -----------------------------------------------------------------

struct Reply {
    // A fixed buffer that needs no allocation. str and ch drop what does not fit, so an overlong
    // reply is cut short. The longest attribute report takes 38 bytes. There is no terminating
    // zero; len alone marks the end.
    char buf[160];
    size_t len = 0;
    void str(const char* s) {
        while (*s && len < sizeof(buf)) buf[len++] = *s++;
    }
    void ch(char c) {
        if (len < sizeof(buf)) buf[len++] = c;
    }
    void num(int64_t v) { len = append_int_dec(buf, sizeof(buf), len, v); }
    void st(const Fast_Parser* p) {
        size_t n;
        const uint8_t* t = parser_string_terminator(p, &n);
        for (size_t i = 0; i < n; i++) ch(char(t[i]));
    }
    // Queues whatever has been built so far, including nothing: an unknown status request passes a
    // length of 0.
    void send(Fast_Parser* p) { parser_queue_response_bytes(p, buf, len); }
};

// Answers with a list chosen by the emulation level, its first number being 60 plus the level from
// level 2 up. Level 2 sends ESC [ ? 62;1;2;6;9;15;22;29 c.
void parser_report_device_attributes(Fast_Parser* p) {
    static const int L1[] = {1, 2};
    static const int L2[] = {62, 1, 2, 6, 9, 15, 22, 29};
    static const int L3[] = {63, 1, 2, 6, 9, 15, 22, 29};
    static const int L4[] = {64, 1, 2, 6, 9, 15, 16, 17, 18, 21, 22, 28, 29};
    static const int L5[] = {65, 1, 2, 6, 9, 15, 16, 17, 18, 21, 22, 28, 29};
    static const int L0[] = {0};
    // Each n in the switch is a hand count of its array, so a change to a list needs its count
    // changed too. A level outside 1 to 5 reports the single value 0.
    const int* list = L0;
    size_t n = 1;
    switch (p->vt_level) {
    case 1: list = L1; n = 2; break;
    case 2: list = L2; n = 8; break;
    case 3: list = L3; n = 8; break;
    case 4: list = L4; n = 13; break;
    case 5: list = L5; n = 13; break;
    default: break;
    }
    Reply r;
    r.str("\x1b[?");
    for (size_t i = 0; i < n; i++) {
        if (i) r.ch(';');
        r.num(list[i]);
    }
    r.ch('c');
    r.send(p);
}

// With origin mode on, absolute positions are relative to the scrolling
// region and the margins and cannot leave them; otherwise the screen bounds.
static int64_t parser_origin_last_row(const Fast_Parser* p) {
    // The screen is read without a check, so callers must already know there is one;
    // parser_csi_plain returns early without it. The region bottom is exclusive, hence the -1: a
    // bottom of 10 gives last row 9.
    int64_t rows = p->screen->rows;
    if (!p->modes.origin_mode) return rows - 1;
    return std::min(parser_region_bottom(p), rows) - 1;
}

// The right margin is a limit only when origin mode and margins are both on. The clamp keeps the
// result at or right of the origin column and on the screen.
static int64_t parser_origin_last_col(const Fast_Parser* p) {
    int64_t cols = p->screen->cols;
    if (!p->modes.origin_mode || !parser_margins_active(p)) return cols - 1;
    return clamp64(p->margin_right, parser_origin_left(p), cols - 1);
}

// Reports positions from 1, and relative to the region and left margin under origin mode. With
// scroll_top 4, row 6 is reported as 7 - 4 = 3. A cursor above or left of the origin is reported
// as 1 rather than zero or less.
static void parser_cursor_report_values(const Fast_Parser* p, int64_t* row, int64_t* col) {
    *row = p->cursor_row + 1;
    *col = p->cursor_col + 1;
    if (p->modes.origin_mode) {
        *row = std::max<int64_t>(1, *row - p->scroll_top);
        *col = std::max<int64_t>(1, *col - parser_origin_left(p));
    }
}

static void parser_dsr(Fast_Parser* p) {
    int64_t v = ps(p, 0);
    Reply r;
    // Status 5 gets the fixed "ready" answer and 6 gets the cursor position. The position must be
    // read at this moment, as later output moves the cursor.
    if (v == 5) {
        r.str("\x1b[0n");
    } else if (v == 6) {
        int64_t row, col;
        parser_cursor_report_values(p, &row, &col);
        r.str("\x1b[");
        r.num(row);
        r.ch(';');
        r.num(col);
        r.ch('R');
    }
    r.send(p);
}

static void parser_dec_dsr(Fast_Parser* p) {
    Reply r;
    switch (ps(p, 0)) {
    case 6: {
        int64_t row, col;
        parser_cursor_report_values(p, &row, &col);
        r.str("\x1b[?");
        r.num(row);
        r.ch(';');
        r.num(col);
        // From level 4 on the report carries a page number, fixed at 1 here; lower levels get the
        // shorter form.
        r.str(p->vt_level < 4 ? "R" : ";1R");
        break;
    }
    case 15: r.str("\x1b[?13n"); break;
    case 25: r.str("\x1b[?20n"); break;
    case 26:
        // The keyboard report grows with the level: two values below level 3, three at level 3 and
        // four above it.
        if (p->vt_level < 3) r.str("\x1b[?27;1n");
        else if (p->vt_level == 3) r.str("\x1b[?27;1;0n");
        else r.str("\x1b[?27;1;0;1n");
        break;
    case 55: r.str("\x1b[?50n"); break;
    case 56: r.str("\x1b[?57;1n"); break;
    case 62: r.str("\x1b[0*{"); break;
    case 63:
        r.str("\x1bP");
        // The request's second parameter is sent back as an identifier so the program can match
        // the answer to its question. It is 0 if none was given.
        r.num(ps(p, 1));
        r.str("!~0000");
        r.st(p);
        break;
    case 75: r.str("\x1b[?70n"); break;
    case 85: r.str("\x1b[?83n"); break;
    default: break;
    }
    r.send(p);
}

// ---- Erasing -------------------------------------------------------------------

void parser_erase_cells(Fast_Parser* p, int64_t row, int64_t first, int64_t last, Fast_Cell templ, bool keep_iso, bool keep_dec) {
    // first and last are both inclusive. A row off the screen is ignored, and columns are cut to
    // the screen, so callers can pass a cursor column without checking it.
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s) || row < 0 || row >= s->rows) return;
    first = clamp64(first, 0, s->cols - 1);
    last = std::min(last, s->cols - 1);
    if (last < first) return;
    bool whole_row = first == 0 && last == s->cols - 1;
    // Only the default blank counts. A template with a pen colour has to be written across the
    // whole span, because untouched cells would not show that colour.
    bool to_blank = fast_cell_equal(templ, FAST_BLANK_CELL);
    // Erasing a whole row to the blank cell writes only the columns in use,
    // so a full-screen erase costs what it changes.
    if (whole_row && to_blank && ((!keep_iso && !keep_dec) || screen_row_blank(s, row))) {
        // Display and line erases always set one keep flag, so they reach this shortcut only when
        // the row is already blank. Protected text therefore cannot be lost here.
        screen_blank_row(s, row);
        screen_mark_row_dirty(s, row);
        return;
    }
    // Blank cells past the columns in use stay as they are.
    int64_t end = to_blank ? std::min(last + 1, screen_row_used(s, row)) : last + 1;
    Fast_Cell* cells = screen_row(s, row, end);
    uint8_t* pd = screen_row_protect_dec(s, row, end);
    uint8_t* pi = screen_row_protect_iso(s, row, end);
    bool kept = false;
    // With 10 columns in use, blanking columns 5 to 79 visits only 5 to 9, while a coloured
    // template visits 5 to 79. If the span starts past the used columns the loop does not run.
    for (int64_t c = first; c < end; c++) {
        // A protected cell is skipped whole, its protection included. Remembering that one was
        // kept stops the used width from shrinking past it below.
        if ((keep_iso && pi[c]) || (keep_dec && pd[c])) {
            kept = true;
            continue;
        }
        // The cell's reference to its combining marks is dropped before the overwrite, or the pool
        // entry would never be given back.
        if (cells[c].combining) combining_pool_unref(&s->combining_pool, cells[c].combining);
        cells[c] = templ;
        pd[c] = 0;
        pi[c] = 0;
    }
    // Either edge of the span can cut a two-column character in half, so both boundaries, first
    // and last + 1, are looked at once the cells are written.
    screen_mend_wide_seam(s, row, first, templ);
    screen_mend_wide_seam(s, row, last + 1, templ);
    // An emptied row no longer continues onto the next one. Left set, the flag would let inline
    // reverse wrap in parser_cursor_backward move back into it. A partial erase keeps the flag.
    if (whole_row) screen_set_row_wrapped(s, row, false);
    // An erase to the end of the row with nothing kept leaves blank cells from
    // its first column on.
    if (to_blank && !kept && last == s->cols - 1) {
        int32_t& used = s->slot_used[screen_slot(s, row)];
        // The width only ever shrinks here: with 60 columns used, erasing from 20 makes it 20,
        // while erasing from 70 leaves it at 60. It is stored by slot, not by screen row, hence
        // the lookup.
        if (used > first) used = int32_t(first);
    }
    screen_mark_row_dirty(s, row);
}

static void parser_erase_display(Fast_Parser* p, int64_t mode, bool selective) {
    Fast_Screen* s = p->screen;
    if (!s) return;
    // Erased cells take the current pen colours, so an erase under a coloured pen paints the area
    // and cannot use the cheap blank-row route.
    Fast_Cell blank = {0, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
    Fast_Cell space = {0x20, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
    // A plain erase respects ISO protection and a selective one respects DEC protection. The two
    // kinds are tracked apart, and each erase ignores the other.
    bool keep_iso = !selective, keep_dec = selective;
    int64_t row = p->cursor_row;
    bool on_screen = row >= 0 && row < s->rows;
    switch (mode) {
    case 0:
        if (on_screen) parser_erase_cells(p, row, p->cursor_col, s->cols - 1, blank, keep_iso, keep_dec);
        // The lower bound of 0 covers a cursor row above the screen, where the whole screen counts
        // as lying below the cursor.
        for (int64_t r = std::max<int64_t>(row + 1, 0); r < s->rows; r++)
            parser_erase_cells(p, r, 0, s->cols - 1, blank, keep_iso, keep_dec);
        break;
    case 1:
        // The min stops the loop at the last screen row if the cursor row lies beyond it.
        for (int64_t r = 0; r < std::min(row, s->rows); r++) parser_erase_cells(p, r, 0, s->cols - 1, blank, keep_iso, keep_dec);
        if (on_screen) parser_erase_cells(p, row, 0, p->cursor_col, space, keep_iso, keep_dec);
        break;
    case 2:
        for (int64_t r = 0; r < s->rows; r++) parser_erase_cells(p, r, 0, s->cols - 1, blank, keep_iso, keep_dec);
        break;
    case 3:
        // Mode 3 clears only the scrollback and leaves the visible rows alone. The selective form
        // does nothing.
        if (!selective && p->scrollback) scrollback_clear(p->scrollback);
        break;
    default:
        break;
    }
}

static void parser_erase_line(Fast_Parser* p, int64_t mode, bool selective) {
    Fast_Screen* s = p->screen;
    if (!s || p->cursor_row < 0 || p->cursor_row >= s->rows) return;
    Fast_Cell blank = {0, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
    Fast_Cell space = {0x20, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
    bool keep_iso = !selective, keep_dec = selective;
    switch (mode) {
    // The cell under the cursor belongs to both halves: with the cursor at column 5 of 80, mode 0
    // erases 5 to 79 and mode 1 erases 0 to 5.
    case 0: parser_erase_cells(p, p->cursor_row, p->cursor_col, s->cols - 1, blank, keep_iso, keep_dec); break;
    case 1: parser_erase_cells(p, p->cursor_row, 0, p->cursor_col, space, keep_iso, keep_dec); break;
    case 2: parser_erase_cells(p, p->cursor_row, 0, s->cols - 1, blank, keep_iso, keep_dec); break;
    default: break;
    }
}

// ---- Region, margins, resets ---------------------------------------------------

static void parser_decstbm(Fast_Parser* p) {
    p->wrap_pending = false;
    int64_t rows = p->screen->rows;
    int64_t top = std::max<int64_t>(1, ps(p, 0));
    // A bottom past the screen (a program that assumes more lines than the
    // window has) means the last line, as other terminals take it.
    int64_t bottom = ps(p, 1) == 0 ? rows : std::min(ps(p, 1), rows);
    // A region needs at least two rows. A bad pair changes neither the old region nor the cursor
    // position.
    if (top >= bottom) return;
    p->scroll_top = top - 1;
    // An inclusive bottom counted from 1 equals an exclusive one counted from 0, so nothing is
    // subtracted. CSI 5;10 r stores 4 and 10, covering rows 4 to 9.
    p->scroll_bottom = bottom;
    p->cursor_row = p->modes.origin_mode ? top - 1 : 0;
    p->cursor_col = 0;
}

// While margins are in force every CSI s sets them, missing parameters
// meaning the whole width, so a bare CSI s returns them to full width;
// read as a cursor save it would leave nothing short of a reset that could.
static void parser_csi_s(Fast_Parser* p) {
    if (!parser_margins_active(p)) {
        // Without margins this is the cursor save. Two or more parameters mean the program wanted
        // margins, so the saved cursor is left untouched.
        if (p->param_count < 2) parser_save_cursor(p);
        return;
    }
    int64_t cols = p->screen->cols;
    int64_t left = std::max<int64_t>(1, ps(p, 0));
    int64_t right = ps(p, 1) == 0 ? cols : ps(p, 1);
    // The band must be at least two columns wide; otherwise the present margins stay.
    if (right <= left) return;
    p->margin_left = std::min(left - 1, cols - 1);
    // Both margins are stored inclusive. On 80 columns, CSI 11;70 s stores 10 and 69, and a right
    // value of 200 is cut to 79.
    p->margin_right = std::min(std::max(right - 1, p->margin_left), cols - 1);
}

// Returns modes, pen, margins, charsets and tab stops to their defaults but writes no cells, and
// the cursor stays where it is apart from being brought inside the screen. It also works without a
// screen, taking rows and columns as 0.
void parser_soft_reset(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    int64_t rows = s ? s->rows : 0, cols = s ? s->cols : 0;
    p->state = Ground;
    p->wrap_pending = false;
    if (s) {
        p->cursor_row = clamp64(p->cursor_row, 0, std::max<int64_t>(rows - 1, 0));
        p->cursor_col = clamp64(p->cursor_col, 0, std::max<int64_t>(cols - 1, 0));
    }
    // Both slots go to the home state, so a restore after the reset cannot bring back an older pen
    // or mode on either screen.
    p->cursor_saved = SAVED_CURSOR_HOME;
    p->cursor_saved_alt = SAVED_CURSOR_HOME;
    p->scroll_top = 0;
    p->scroll_bottom = 0;
    p->margin_left = 0;
    p->margin_right = cols - 1;
    p->pen_fg = PACKED_DEFAULT_FG;
    p->pen_bg = PACKED_DEFAULT_BG;
    p->pen_attrs = 0;
    p->pen_ext_attrs = p->pen_underline = 0;
    parser_reset_dynamic_colors(p);
    p->title_set_hex = p->title_query_hex = false;
    // Which screen is showing is a fact about the display, not a setting to default. It is carried
    // across the wipe of modes; otherwise saves and restores would use the wrong slot.
    bool alt = p->modes.alt_screen;
    p->modes = Parser_Modes{};
    // These defaults must follow the assignment above, which replaces the whole structure.
    p->modes.auto_wrap = true;
    p->modes.cursor_visible = true;
    p->modes.allow_80_132 = true;
    p->modes.alt_screen = alt;
    p->dec_mode_state.clear();
    p->dec_mode_saved.clear();
    p->dec_mode_saved_inline_count = 0;
    p->vt_level = 5;
    p->c1_controls = false;
    p->dec_protect = p->iso_protect = false;
    p->decsasd = p->decsace = 0;
    p->decscl_7bit = 1;
    p->decsnls = p->decslpp = rows;
    p->cursor_style = 1;
    p->last_cell_width = 0;
    p->last_cell_valid = false;
    p->charset_g0 = p->charset_g1 = Charset::ASCII;
    p->charset_active = 0;
    p->decelf = p->declfkc = p->decsmkr = p->decssdt = 0;
    parser_reset_tab_stops(p);
}

static void parser_decscl(Fast_Parser* p) {
    // Values 61 to 65 become levels 1 to 5; others leave the level as it is.
    if (has_value(p, 0) && ps(p, 0) >= 61 && ps(p, 0) <= 65) p->vt_level = uint8_t(ps(p, 0) - 60);
    // A second parameter of 1 selects 7-bit controls, while 0 or 2 selects 8-bit. If it is missing
    // the present choice stays.
    if (has_value(p, 1) && ps(p, 1) <= 2) {
        if (ps(p, 1) == 1) {
            p->decscl_7bit = 1;
            p->c1_controls = false;
        } else {
            p->decscl_7bit = 0;
            p->c1_controls = true;
        }
    }
    // The reset runs even when neither parameter was accepted.
    parser_full_reset(p);
}

// The has_value test covers a parameter whose place exists but was left empty, as well as one past
// the end.
static int64_t value_or_zero(const Fast_Parser* p) { return has_value(p, 0) ? ps(p, 0) : 0; }

// ---- Dispatch ---------------------------------------------------------------------

static void parser_csi_plain(Fast_Parser* p, uint8_t f) {
    Fast_Screen* s = p->screen;
    // Without a screen even the status and attribute requests below go unanswered.
    if (!s) return;
    // The commonest sequence needs none of the cursor figures below.
    if (f == 'm') {
        parser_select_graphic_rendition(p);
        return;
    }
    int64_t rows = s->rows, cols = s->cols;
    int64_t n = count_of(p);
    int64_t bottom = parser_region_bottom(p);
    // Decided from the row before any movement: a cursor that starts inside the region stops at
    // its edge, and one outside can go as far as the screen edge.
    bool in_region = p->cursor_row >= p->scroll_top && p->cursor_row < bottom;
    switch (f) {
    case '@':
        p->wrap_pending = false;
        parser_insert_chars(p, n);
        break;
    case 'A': {
        p->wrap_pending = false;
        // With a region of rows 5 to 9, CSI 20 A from row 7 stops at 5, while from row 12 it
        // passes through the region to row 0.
        int64_t limit = in_region ? p->scroll_top : 0;
        p->cursor_row = std::max(p->cursor_row - n, limit);
        break;
    }
    case 'B': {
        p->wrap_pending = false;
        int64_t limit = in_region ? bottom - 1 : rows - 1;
        p->cursor_row = std::min(p->cursor_row + n, limit);
        break;
    }
    case 'C':
    case 'a': {
        p->wrap_pending = false;
        // The right margin holds the cursor only if it starts inside the band; past the margin it
        // can go on to the last column.
        int64_t limit = parser_cursor_in_margins(p) ? p->margin_right : cols - 1;
        p->cursor_col = std::min(p->cursor_col + n, limit);
        break;
    }
    case 'D':
        p->wrap_pending = false;
        parser_cursor_backward(p, n);
        break;
    case 'E':
    case 'F': {
        p->wrap_pending = false;
        p->cursor_col = parser_margins_active(p) ? p->margin_left : 0;
        if (f == 'E')
            p->cursor_row = std::min(p->cursor_row + n, in_region ? bottom - 1 : rows - 1);
        else
            p->cursor_row = std::max(p->cursor_row - n, in_region ? p->scroll_top : int64_t(0));
        break;
    }
    case 'G':
    case '`':
        p->wrap_pending = false;
        // n is at least 1, so n - 1 is a column from 0. Under origin mode with a left margin of
        // 10, CSI 5 G lands on 4 + 10 = 14.
        p->cursor_col = clamp64(n - 1 + (p->modes.origin_mode ? parser_origin_left(p) : 0), 0, parser_origin_last_col(p));
        break;
    case 'H':
    case 'f': {
        p->wrap_pending = false;
        int64_t row = std::max<int64_t>(1, ps(p, 0)) - 1;
        int64_t col = std::max<int64_t>(1, ps(p, 1)) - 1;
        // Offsets are added before clamping, so an overlarge position ends on the last row of the
        // region or the right margin instead of leaving them.
        if (p->modes.origin_mode) {
            row += p->scroll_top;
            col += parser_origin_left(p);
        }
        p->cursor_row = clamp64(row, 0, parser_origin_last_row(p));
        p->cursor_col = clamp64(col, 0, parser_origin_last_col(p));
        break;
    }
    case 'I':
        p->wrap_pending = false;
        // Each tab advances at least one column or stays put, so more than cols rounds could
        // change nothing. The bound keeps a huge count cheap.
        for (int64_t i = 0; i < n && i < cols; i++) parser_horizontal_tab_move(p);
        break;
    case 'J':
        parser_erase_display(p, ps(p, 0), false);
        break;
    case 'K':
        parser_erase_line(p, ps(p, 0), false);
        break;
    case 'L':
        p->wrap_pending = false;
        parser_insert_lines(p, n);
        break;
    case 'M':
        p->wrap_pending = false;
        parser_delete_lines(p, n);
        break;
    case 'P':
        p->wrap_pending = false;
        parser_delete_chars(p, n);
        break;
    case 'S':
        p->wrap_pending = false;
        if (parser_margins_active(p))
            parser_scroll_up_margins(p, n, p->scroll_top, bottom, p->margin_left, p->margin_right);
        else
            parser_scroll_up(p, n, p->scroll_top, bottom);
        break;
    case 'T':
        p->wrap_pending = false;
        if (parser_margins_active(p))
            parser_scroll_down_margins(p, n, p->scroll_top, bottom, p->margin_left, p->margin_right);
        else
            screen_scroll_down(s, n, p->scroll_top, bottom);
        break;
    case 'X': {
        p->wrap_pending = false;
        Fast_Cell space = {0x20, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
        // The span is inclusive: from column 10, a count of 5 erases 10 to 14. The cursor does not
        // move.
        int64_t last = std::min(p->cursor_col + n - 1, cols - 1);
        parser_erase_cells(p, p->cursor_row, p->cursor_col, last, space, true, false);
        break;
    }
    case 'Z':
        p->wrap_pending = false;
        for (int64_t i = 0; i < n && p->cursor_col > 0; i++) {
            // The search starts one column to the left, so a stop under the cursor is not found
            // again, and no higher than 255, the last column in the bitmap. With stops at 8 and
            // 16, column 16 goes to 8; with none, to 0.
            int64_t c = std::min<int64_t>(p->cursor_col - 1, 255);
            while (c > 0 && !((p->tab_stops[c >> 6] >> (c & 63)) & 1)) c--;
            p->cursor_col = c;
        }
        break;
    case 'b':
        // The raw parameter is passed instead of n, so a missing or zero count reaches
        // parser_repeat_last as 0.
        parser_repeat_last(p, ps(p, 0));
        break;
    case 'c':
        parser_report_device_attributes(p);
        break;
    case 'd':
        p->wrap_pending = false;
        p->cursor_row = clamp64(n - 1 + (p->modes.origin_mode ? p->scroll_top : 0), 0, parser_origin_last_row(p));
        break;
    case 'e':
        p->wrap_pending = false;
        // Unlike CSI B, this ignores the scrolling region and stops only at the last screen row.
        p->cursor_row = std::min(p->cursor_row + n, rows - 1);
        break;
    case 'g':
        if (ps(p, 0) == 0) {
            // Clears just the stop under the cursor, using the same word and bit split as
            // parser_set_tab_stop: column 70 is word 1, bit 6.
            if (p->cursor_col >= 0 && p->cursor_col < 256) p->tab_stops[p->cursor_col >> 6] &= ~(uint64_t(1) << (p->cursor_col & 63));
        } else if (ps(p, 0) == 3) {
            std::memset(p->tab_stops, 0, sizeof(p->tab_stops));
        }
        break;
    case 'h':
    case 'l':
        // One sequence can carry several modes, which are applied one by one in the order sent.
        for (int i = 0; i < p->param_count; i++) parser_set_ansi_mode(p, p->params[i], f == 'h');
        break;
    case 'n':
        parser_dsr(p);
        break;
    case 'r':
        parser_decstbm(p);
        break;
    case 's':
        parser_csi_s(p);
        break;
    case 't':
        parser_dispatch_winops(p);
        break;
    case 'u':
        parser_restore_cursor(p);
        break;
    default:
        break;
    }
}

// The J and K forms here are the selective erases: they pass true, which spares cells with DEC
// protection where the plain forms spare ISO protection.
static void parser_csi_question(Fast_Parser* p, uint8_t f) {
    switch (f) {
    case 'J':
        parser_erase_display(p, ps(p, 0), true);
        break;
    case 'K':
        parser_erase_line(p, ps(p, 0), true);
        break;
    case 'h':
    case 'l':
        for (int i = 0; i < p->param_count; i++) parser_set_mode(p, p->params[i], f == 'h');
        break;
    case 'n':
        parser_dec_dsr(p);
        break;
    case 'p': {
        Reply r;
        r.str("\x1b[?");
        r.num(ps(p, 0));
        r.str(";2$y");
        r.send(p);
        break;
    }
    case 'r':
        parser_xtrestore(p);
        break;
    case 's':
        parser_xtsave(p);
        break;
    default:
        break;
    }
}

static void parser_csi_greater(Fast_Parser* p, uint8_t f) {
    if (f == 'c') {
        // The first number of the answer follows the emulation level, as in ESC [ > 64;314;0 c at
        // level 5. Levels without a case send 0.
        int pp = 0;
        switch (p->vt_level) {
        case 2: pp = 1; break;
        case 3: pp = 24; break;
        case 4: pp = 41; break;
        case 5: pp = 64; break;
        default: break;
        }
        Reply r;
        r.str("\x1b[>");
        r.num(pp);
        r.str(";314;0c");
        r.send(p);
    } else if (f == 'q') {
        // XTVERSION: the program's name and version, so a program can tell
        // which terminal it runs in when the capability table says xterm.
        if (ps(p, 0) != 0) return;
        Reply r;
        r.str("\x1bP>|");
        r.str(FAST_TERMINAL_NAME_VERSION);
        r.st(p);
        r.send(p);
    } else if (f == 't' || f == 'T') {
        for (int i = 0; i < p->param_count; i++) {
            // An omitted parameter must not count as 0, which would switch the hex setting for
            // titles.
            if (!p->param_has_value[i]) continue;
            int v = p->params[i];
            // The t form turns a setting on with 0 or 1 and off with 2 or 3. The T form only turns
            // settings off, so 0 and 2 mean the same there, as do 1 and 3.
            if (f == 't') {
                if (v == 0) p->title_set_hex = true;
                else if (v == 1) p->title_query_hex = true;
                else if (v == 2) p->title_set_hex = false;
                else if (v == 3) p->title_query_hex = false;
            } else {
                if (v == 0 || v == 2) p->title_set_hex = false;
                else if (v == 1 || v == 3) p->title_query_hex = false;
            }
        }
    }
}

static void parser_csi_dollar(Fast_Parser* p, uint8_t f) {
    switch (f) {
    // The '?' tells a request about a private DEC mode from one about an ANSI mode. This is why
    // parser_dispatch_csi tests '$' before '?'.
    case 'p': parser_report_mode(p, parser_has_intermediate(p, '?')); break;
    case 'v': parser_execute_deccra(p); break;
    case 'x': parser_fill_rect(p); break;
    case 'z': parser_erase_rect(p); break;
    case '{': parser_selective_erase_rect(p); break;
    case '}': p->decsasd = value_or_zero(p); break;
    case '~': p->decssdt = value_or_zero(p); break;
    default: break;
    }
}

// The tests run in order and the first match wins, so a sequence with several intermediates goes
// to the earliest branch that accepts it. One that none accepts is dropped: CSI 2 A with a space
// before the A does not move the cursor.
void parser_dispatch_csi(Fast_Parser* p, uint8_t f) {
    p->state = Ground;
    if (p->inter_count == 0) {
        parser_csi_plain(p, f);
        return;
    }
    if (parser_has_intermediate(p, '>')) {
        parser_csi_greater(p, f);
        return;
    }
    if (parser_has_intermediate(p, '!')) {
        if (f == 'p') parser_soft_reset(p);
        return;
    }
    if (parser_has_intermediate(p, '*') && f == 'y') {
        parser_checksum_rect(p);
        return;
    }
    // strchr also finds the zero that ends its string, so the test f != 0 keeps a zero byte out of
    // this branch.
    if (parser_has_intermediate(p, '$') && std::strchr("pvxz{}~", f) && f != 0) {
        parser_csi_dollar(p, f);
        return;
    }
    if (parser_has_intermediate(p, '\'') && (f == '}' || f == '~')) {
        if (f == '}') parser_insert_columns(p);
        else parser_delete_columns(p);
        return;
    }
    if (parser_has_intermediate(p, '"') && (f == 'p' || f == 'q')) {
        if (f == 'p') parser_decscl(p);
        else p->dec_protect = has_value(p, 0) && ps(p, 0) == 1;
        // Only an explicit 1 turns protection on; a missing value or any other number turns it
        // off.
        return;
    }
    if (parser_has_intermediate(p, '+') && (f == 'r' || f == 'q')) {
        if (f == 'r') p->decsmkr = value_or_zero(p);
        else p->decelf = value_or_zero(p);
        return;
    }
    if (parser_has_intermediate(p, ' ') && f == 'q') {
        // A missing or zero style becomes 1, the same value parser_soft_reset sets.
        p->cursor_style = (has_value(p, 0) && ps(p, 0) != 0) ? ps(p, 0) : 1;
        return;
    }
    if (parser_has_intermediate(p, '*') && (f == '}' || f == '|' || f == 'x')) {
        if (f == '}') p->declfkc = value_or_zero(p);
        else if (f == 'x') p->decsace = value_or_zero(p);
        else if (p->screen) p->decsnls = (has_value(p, 0) && ps(p, 0) != 0) ? ps(p, 0) : p->screen->rows;
        return;
    }
    if (parser_has_intermediate(p, '?')) {
        // A '?' in first place selects the private commands. If another intermediate came before
        // it, the final byte is treated as a plain command.
        if (p->intermediate[0] == '?')
            parser_csi_question(p, f);
        else
            parser_csi_plain(p, f);
    }
}
