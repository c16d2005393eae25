// Insert and delete of characters, lines and columns, scrolls inside the
// left and right margins, and the rectangle operations with DECRQCRA.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fast_parser.h"

// Edits the cells of the current screen in place for terminal control commands and queues the
// checksum reply. Edits along a row first find the columns they may touch, then release the cells
// that will be lost, move the survivors, blank the gap, mend split wide characters and mark the
// row dirty. That order matters, because a move overwrites cells without giving up their combining
// entries. Rectangle commands instead turn their parameters into zero-based inclusive bounds
// through one shared helper, then work row by row.
static int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A missing parameter reads as 0, so callers apply one default to both an omitted and an explicit
// zero.
static int64_t ps(const Fast_Parser* p, int i) { return i < p->param_count ? p->params[i] : 0; }

// A written space in the pen's colours and attributes. Unlike the codepoint 0 of pen_blank, the
// checksum counts it wherever it stands.
static Fast_Cell space_cell(const Fast_Parser* p) { return Fast_Cell{0x20, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1}; }
// Codepoint 0 marks a cell as never written, though it still carries the pen's colours and
// attributes. Deletes use it for the cells that open up at the right end.
static Fast_Cell pen_blank(const Fast_Parser* p) { return Fast_Cell{0, 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1}; }

// Moves count cells (with both protection flags) inside one row.
static void row_move(Fast_Screen* s, int64_t row, int64_t dst, int64_t src, int64_t count) {
    if (count <= 0) return;
    Fast_Cell* cells = screen_row(s, row);
    uint8_t* pd = screen_row_protect_dec(s, row);
    uint8_t* pi = screen_row_protect_iso(s, row);
    // Source and destination usually overlap, hence memmove. Combining entries travel with the
    // cells and no reference count changes, so the overwritten cells must be released beforehand
    // and the stale copies left behind must be overwritten afterwards.
    std::memmove(cells + dst, cells + src, size_t(count) * sizeof(Fast_Cell));
    std::memmove(pd + dst, pd + src, size_t(count));
    std::memmove(pi + dst, pi + src, size_t(count));
}

// Blanks count cells and clears both protection flags. It does not release what the cells held, so
// callers use it only on cells already released or moved away.
static void row_set(Fast_Screen* s, int64_t row, int64_t first, int64_t count, Fast_Cell cell) {
    if (count <= 0) return;
    cells_fill(screen_row(s, row) + first, count, cell);
    std::memset(screen_row_protect_dec(s, row) + first, 0, size_t(count));
    std::memset(screen_row_protect_iso(s, row) + first, 0, size_t(count));
}

// After cells move inside a row, the seams where moved cells meet cells that
// stayed, or meet the vacated cells, can part a wide character.
static void mend_seams(Fast_Screen* s, int64_t row, std::initializer_list<int64_t> seams, const Fast_Cell& blank) {
    // A seam is named by the column to its right, so a band's far edge is passed as right + 1,
    // which can equal the column count.
    for (int64_t col : seams) screen_mend_wide_seam(s, row, col, blank);
}

// Finds the inclusive columns an edit may touch. With margins active, a cursor outside them gives
// false and the command does nothing; without margins the band is the whole row and the cursor is
// not checked here.
static bool char_band(const Fast_Parser* p, int64_t* left, int64_t* right) {
    const Fast_Screen* s = p->screen;
    if (parser_margins_active(p)) {
        if (p->cursor_col < p->margin_left || p->cursor_col > p->margin_right) return false;
        *left = clamp64(p->margin_left, 0, s->cols - 1);
        *right = clamp64(p->margin_right, *left, s->cols - 1);
    } else {
        *left = 0;
        *right = s->cols - 1;
    }
    return true;
}

void parser_insert_chars(Fast_Parser* p, int64_t n) {
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s) || p->cursor_row < 0 || p->cursor_row >= s->rows || n < 1) return;
    int64_t left, right;
    if (!char_band(p, &left, &right)) return;
    int64_t col = p->cursor_col;
    // Still needed after char_band, which does not test the cursor when margins are off; a column
    // past the row's end stops here.
    if (col < left || col > right) return;
    // Keeps the count within the cells from the cursor to the band's end. At the maximum nothing
    // is left to move, and row_move returns on a count of 0.
    n = std::min(n, right - col + 1);
    screen_release_band(s, p->cursor_row, 1, right + 1 - n, right);  // pushed past the band
    // With right = 79, col = 10 and n = 5, cells 75 to 79 were released, 10 to 74 move to 15 to
    // 79, and 10 to 14 become spaces.
    row_move(s, p->cursor_row, col + n, col, right + 1 - (col + n));
    row_set(s, p->cursor_row, col, n, space_cell(p));
    // Three places can split a pair: before the inserted gap, after it, and at the band's right
    // edge, where cells beyond the margin stay put.
    mend_seams(s, p->cursor_row, {col, col + n, right + 1}, space_cell(p));
    screen_mark_row_dirty(s, p->cursor_row);
}

void parser_delete_chars(Fast_Parser* p, int64_t n) {
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s) || p->cursor_row < 0 || p->cursor_row >= s->rows || n < 1) return;
    int64_t left, right;
    if (!char_band(p, &left, &right)) return;
    int64_t col = p->cursor_col;
    if (col < left || col > right) return;
    n = std::min(n, right - col + 1);
    // Here the lost cells are those at the cursor, not those at the band's end, and they must be
    // released before the move covers them.
    screen_release_band(s, p->cursor_row, 1, col, col + n - 1);
    // With right = 79, col = 10 and n = 5, cells 15 to 79 move to 10 to 74 and 75 to 79 are
    // blanked.
    row_move(s, p->cursor_row, col, col + n, right + 1 - (col + n));
    row_set(s, p->cursor_row, right + 1 - n, n, pen_blank(p));
    mend_seams(s, p->cursor_row, {col, right + 1 - n, right + 1}, space_cell(p));
    screen_mark_row_dirty(s, p->cursor_row);
}

// Inserting or deleting lines is a scroll of the region from the cursor's row down to the
// exclusive bottom: down to insert, up to delete. Rows above the cursor are untouched.
static void parser_lines(Fast_Parser* p, int64_t n, bool insert) {
    Fast_Screen* s = p->screen;
    if (!s) return;
    int64_t bottom = parser_region_bottom(p);
    // A cursor outside the scroll region makes the command a no-op, so lines beyond the region
    // never shift.
    if (p->cursor_row < p->scroll_top || p->cursor_row >= bottom) return;
    if (parser_margins_active(p)) {
        if (p->cursor_col < p->margin_left || p->cursor_col > p->margin_right) return;
        if (insert)
            parser_scroll_down_margins(p, n, p->cursor_row, bottom, p->margin_left, p->margin_right);
        else
            parser_scroll_up_margins(p, n, p->cursor_row, bottom, p->margin_left, p->margin_right);
        return;
    }
    if (insert)
        screen_scroll_down(s, n, p->cursor_row, bottom);
    else
        screen_scroll_up(s, n, p->cursor_row, bottom);
}

void parser_insert_lines(Fast_Parser* p, int64_t n) { parser_lines(p, n, true); }
void parser_delete_lines(Fast_Parser* p, int64_t n) { parser_lines(p, n, false); }

// Scrolls the columns left to right, inclusive, of rows top up to but not including bottom. Cells
// outside those columns stay, so this copies part of each row. The bounds are clamped to the
// screen first, and an empty row range or n below 1 changes nothing.
static void parser_scroll_margins(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom, int64_t left, int64_t right, bool up) {
    Fast_Screen* s = p->screen;
    if (n < 1 || !screen_has_arrays(s)) return;
    top = std::max<int64_t>(top, 0);
    bottom = std::min(bottom, s->rows);
    if (top >= bottom) return;
    left = clamp64(left, 0, s->cols - 1);
    right = clamp64(right, left, s->cols - 1);
    int64_t w = right - left + 1;
    int64_t h = bottom - top;
    // The band's cells scrolled out of the rectangle are dropped.
    screen_release_band(s, up ? top : bottom - std::min(n, h), std::min(n, h), left, right);
    auto band = [&](int64_t r) { return screen_row(s, r) + left; };
    auto take_band = [&](int64_t to, int64_t from) {
        std::memmove(band(to), screen_row_read(s, from) + left, size_t(w) * sizeof(Fast_Cell));
    };
    // When n reaches the height no row survives, so the other branch blanks the whole rectangle
    // and skips the row arithmetic.
    if (n < h) {
        if (up) {
            // Runs downward so each source row is read before it is overwritten. With top = 2,
            // bottom = 10 and n = 3, rows 2 to 6 take rows 5 to 9, and rows 7 to 9 are blanked.
            for (int64_t r = top; r < bottom - n; r++) take_band(r, r + n);
            for (int64_t r = bottom - n; r < bottom; r++) cells_fill(band(r), w, FAST_BLANK_CELL);
        } else {
            // Runs upward for the same reason: r - n must still hold its old cells when row r
            // takes them.
            for (int64_t r = bottom - 1; r >= top + n; r--) take_band(r, r - n);
            for (int64_t r = top; r < top + n; r++) cells_fill(band(r), w, FAST_BLANK_CELL);
        }
    } else {
        for (int64_t r = top; r < bottom; r++) cells_fill(band(r), w, FAST_BLANK_CELL);
    }
    for (int64_t r = top; r < bottom; r++) {
        mend_seams(s, r, {left, right + 1}, FAST_BLANK_CELL);
        // Part of the row now comes from another line or is blank, so its old wrapped mark no
        // longer describes it.
        screen_set_row_wrapped(s, r, false);
        screen_mark_row_dirty(s, r);
    }
    s->scroll_hint = Scroll_Hint{};
}

void parser_scroll_up_margins(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom, int64_t left, int64_t right) {
    parser_scroll_margins(p, n, top, bottom, left, right, true);
}

void parser_scroll_down_margins(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom, int64_t left, int64_t right) {
    parser_scroll_margins(p, n, top, bottom, left, right, false);
}

// Does for every row of the scroll region what the character edits do for the cursor's row,
// starting at the same column in each. The cursor must lie inside the region and, when margins are
// active, between them.
static void parser_columns(Fast_Parser* p, bool insert) {
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s)) return;
    int64_t bottom = std::min(parser_region_bottom(p), s->rows);
    if (p->cursor_row < p->scroll_top || p->cursor_row >= bottom) return;
    int64_t left, right;
    if (!char_band(p, &left, &right)) return;
    // Reads its count straight from the parameters, so a missing or zero value becomes 1 here.
    int64_t count = std::max<int64_t>(1, ps(p, 0));
    int64_t n = std::min(count, right - left + 1);
    // A cursor past the last column is pulled back to it, where the character edits would return.
    int64_t start = clamp64(p->cursor_col, left, right);
    int64_t span = right - start + 1;
    n = std::min(n, span);
    for (int64_t r = std::max<int64_t>(p->scroll_top, 0); r < bottom; r++) {
        screen_release_band(s, r, 1, insert ? right + 1 - n : start, insert ? right : start + n - 1);
        if (insert) {
            row_move(s, r, start + n, start, span - n);
            row_set(s, r, start, n, space_cell(p));
            mend_seams(s, r, {start, start + n, right + 1}, space_cell(p));
        } else {
            row_move(s, r, start, start + n, span - n);
            row_set(s, r, right + 1 - n, n, pen_blank(p));
            mend_seams(s, r, {start, right + 1 - n, right + 1}, space_cell(p));
        }
        screen_mark_row_dirty(s, r);
    }
}

void parser_insert_columns(Fast_Parser* p) { parser_columns(p, true); }
void parser_delete_columns(Fast_Parser* p) { parser_columns(p, false); }

// ---- Rectangles -------------------------------------------------------------------

struct Rect {
    // Zero-based screen coordinates. Test empty before looping or computing a size from the
    // bounds.
    int64_t top, left, bottom, right;  // inclusive
    bool empty;
};

// Pt, Pl, Pb, Pr at parameter index first..first+3.
static Rect parser_rect(const Fast_Parser* p, int first, bool zero_is_one_for_far) {
    const Fast_Screen* s = p->screen;
    int64_t pt = ps(p, first), pl = ps(p, first + 1), pb = ps(p, first + 2), pr = ps(p, first + 3);
    // Near edges default to 1. Far edges default to the screen's last row and column, or to 1 when
    // the caller asks for that. On a 24 by 80 screen, 2;3;0;0 gives rows 1 to 23 and columns 2 to
    // 79.
    if (pt == 0) pt = 1;
    if (pl == 0) pl = 1;
    if (pb == 0) pb = zero_is_one_for_far ? 1 : s->rows;
    if (pr == 0) pr = zero_is_one_for_far ? 1 : s->cols;
    // The offsets are added after the defaults, so a defaulted far edge can pass the screen's end;
    // the clamps below bring it back.
    if (p->modes.origin_mode) {
        pt += p->scroll_top;
        pb += p->scroll_top;
        pl += parser_origin_left(p);
        pr += parser_origin_left(p);
    }
    Rect r;
    // A start beyond the screen is capped to the last row or column, not reported as empty: on 24
    // rows, 30 to 40 becomes row 23 alone. Callers that must tell the difference check for
    // themselves.
    r.top = std::min(pt - 1, s->rows - 1);
    r.left = std::min(pl - 1, s->cols - 1);
    r.bottom = clamp64(pb - 1, 0, s->rows - 1);
    r.right = clamp64(pr - 1, 0, s->cols - 1);
    // Reversed bounds end up here: top 10 with bottom 5 gives 9 and 4, which is empty.
    r.empty = r.bottom < r.top || r.right < r.left;
    return r;
}

void parser_fill_rect(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s)) return;
    int64_t pc = ps(p, 0);
    if (pc == 0) pc = 0x20;
    // Parameter 0 is the fill character, so the rectangle starts at index 1.
    Rect r = parser_rect(p, 1, false);
    if (r.empty) return;
    Fast_Cell c = {uint32_t(pc), 0, p->pen_fg, p->pen_bg, p->pen_attrs, 1};
    for (int64_t row = r.top; row <= r.bottom; row++) {
        Fast_Cell* cells = screen_row(s, row);
        uint8_t* pd = screen_row_protect_dec(s, row);
        uint8_t* pi = screen_row_protect_iso(s, row);
        for (int64_t col = r.left; col <= r.right; col++) {
            // The cell is about to be overwritten, so its hold on a combining entry has to be
            // given up first.
            if (cells[col].combining) combining_pool_unref(&s->combining_pool, cells[col].combining);
            cells[col] = c;
            // Filled cells take the protection currently set on the parser, as typed text would,
            // while row_set clears it.
            pd[col] = p->dec_protect ? 1 : 0;
            pi[col] = p->iso_protect ? 1 : 0;
        }
        // Every filled cell has width 1, so a wide character can only be cut at the two outer
        // edges.
        mend_seams(s, row, {r.left, r.right + 1}, c);
        screen_mark_row_dirty(s, row);
    }
}

static void parser_erase_rect_common(Fast_Parser* p, bool selective) {
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s)) return;
    Rect r = parser_rect(p, 0, false);
    if (r.empty) return;
    for (int64_t row = r.top; row <= r.bottom; row++) parser_erase_cells(p, row, r.left, r.right, space_cell(p), false, selective);
}

void parser_erase_rect(Fast_Parser* p) { parser_erase_rect_common(p, false); }
void parser_selective_erase_rect(Fast_Parser* p) { parser_erase_rect_common(p, true); }

void parser_execute_deccra(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s)) return;
    int64_t pps = ps(p, 4) == 0 ? 1 : ps(p, 4);
    int64_t ppd = ps(p, 7) == 0 ? 1 : ps(p, 7);
    // Parameters 4 and 7 are the source and destination pages. Only page 1 is accepted, and any
    // other value leaves the screen as it was.
    if (pps != 1 || ppd != 1) return;
    Rect src = parser_rect(p, 0, false);
    if (src.empty) return;
    int64_t dt = ps(p, 5) == 0 ? 1 : ps(p, 5);
    int64_t dl = ps(p, 6) == 0 ? 1 : ps(p, 6);
    if (p->modes.origin_mode) {
        dt += p->scroll_top;
        dl += parser_origin_left(p);
    }
    dt -= 1;
    dl -= 1;
    int64_t h = src.bottom - src.top + 1, w = src.right - src.left + 1;
    // Cells and flags are copied out before anything is written, so an overlapping destination
    // cannot change the values still to be copied.
    std::vector<Fast_Cell> cells(size_t(h * w));
    std::vector<uint8_t> pd(size_t(h * w)), pi(size_t(h * w));
    for (int64_t r = 0; r < h; r++) {
        int64_t row = src.top + r;
        std::memcpy(&cells[size_t(r * w)], screen_row_read(s, row) + src.left, size_t(w) * sizeof(Fast_Cell));
        std::memcpy(&pd[size_t(r * w)], screen_row_protect_dec_read(s, row) + src.left, size_t(w));
        std::memcpy(&pi[size_t(r * w)], screen_row_protect_iso_read(s, row) + src.left, size_t(w));
    }
    for (int64_t r = 0; r < h; r++) {
        int64_t row = dt + r;
        if (row < 0 || row >= s->rows) continue;
        Fast_Cell* dst = screen_row(s, row);
        uint8_t* dst_pd = screen_row_protect_dec(s, row);
        uint8_t* dst_pi = screen_row_protect_iso(s, row);
        for (int64_t c = 0; c < w; c++) {
            int64_t col = dl + c;
            // Parts of the copy that fall off the screen are dropped, not shifted: with 80
            // columns, a width of 10 at column 75 writes only 75 to 79.
            if (col < 0 || col >= s->cols) continue;
            // The copy leaves the source in place, so it is one more holder
            // of the source's combining entry.
            const Fast_Cell& from = cells[size_t(r * w + c)];
            // The new reference is taken before the old one is dropped, so an entry named by both
            // cells does not reach zero in between.
            combining_pool_ref(&s->combining_pool, from.combining);
            combining_pool_unref(&s->combining_pool, dst[col].combining);
            dst[col] = from;
            dst_pd[col] = pd[size_t(r * w + c)];
            dst_pi[col] = pi[size_t(r * w + c)];
        }
        // Both ends: a copied lone half, or a destination pair cut by the copy.
        mend_seams(s, row, {std::max<int64_t>(dl, 0), std::min(dl + w, s->cols)}, pen_blank(p));
        screen_mark_row_dirty(s, row);
    }
}

// xterm's checksum, which programs that test a terminal (vttest) compare
// with: each cell counts the low 8 bits of its character, the right half
// of a wide character 0xFF, plus 0x10 underline, 0x20 inverse, 0x40 blink
// and 0x80 bold; cells never written count nothing except the rectangle's
// first, which counts as a space; the reply is the negated 16-bit sum.
static uint16_t checksum_cells(const Fast_Screen* s, int64_t top, int64_t left, int64_t bottom, int64_t right) {
    uint32_t total = 0;
    bool first = true;
    for (int64_t row = top; row <= bottom; row++) {
        const Fast_Cell* cells = screen_row_read(s, row);
        for (int64_t col = left; col <= right; col++) {
            const Fast_Cell& c = cells[col];
            // A right half has width 0 and counts as written whatever its codepoint.
            const bool written = c.width == 0 || c.codepoint != 0;
            uint32_t ch = c.width == 0 ? 0xFF : (c.codepoint == 0 ? 0x20 : (c.codepoint & 0xFF));
            if (written) {
                if (c.attrs & Attr_Underline) ch += 0x10;
                if (c.attrs & Attr_Inverse) ch += 0x20;
                if (c.attrs & Attr_Blink) ch += 0x40;
                if (c.attrs & Attr_Bold) ch += 0x80;
            }
            // Attributes were added only for written cells, so an unwritten first cell gives
            // exactly 0x20, and a rectangle with nothing written replies FFE0.
            if (first || written) total += ch;
            first = false;
        }
    }
    // Unsigned arithmetic wraps, so the cast keeps the negated sum modulo 65536. A lone plain A is
    // 0x41 and gives 0xFFBF; in bold it is 0xC1 and gives 0xFF3F.
    return uint16_t(0u - total);
}

void parser_checksum_rect(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    // Requests with fewer than six parameters get no reply. Parameter 0 is the identifier echoed
    // back, parameter 1 is not read, and the rectangle starts at index 2.
    if (!screen_has_arrays(s) || p->param_count < 6) return;
    Rect r = parser_rect(p, 2, true);
    // A rectangle that starts past the screen is empty, not its last cell.
    const int64_t top = std::max<int64_t>(ps(p, 2), 1) + (p->modes.origin_mode ? p->scroll_top : 0);
    const int64_t left = std::max<int64_t>(ps(p, 3), 1) + (p->modes.origin_mode ? parser_origin_left(p) : 0);
    const bool outside = top > s->rows || left > s->cols;
    // An empty or outside rectangle still gets a reply, with sum 0, so the program waiting for it
    // is not left hanging.
    const uint16_t sum = (r.empty || outside) ? 0 : checksum_cells(s, r.top, r.left, r.bottom, r.right);
    char buf[64];
    size_t n = 0;
    buf[n++] = 0x1B;
    buf[n++] = 'P';
    n = append_int_dec(buf, sizeof(buf), n, ps(p, 0));
    buf[n++] = '!';
    buf[n++] = '~';
    static const char* d = "0123456789ABCDEF";
    // Sends the highest four bits first and keeps leading zeros, so the sum is always four digits.
    for (int sh = 12; sh >= 0; sh -= 4) buf[n++] = d[(sum >> sh) & 0xF];
    size_t stn;
    const uint8_t* st = parser_string_terminator(p, &stn);
    for (size_t i = 0; i < stn; i++) buf[n++] = char(st[i]);
    parser_queue_response_bytes(p, buf, n);
}
