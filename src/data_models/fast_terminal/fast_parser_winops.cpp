// XTWINOPS over a simulated window, DECSLPP, and the title stack.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fast_parser.h"

// Keeps a simulated window for the sequences that end in t: parser_dispatch_winops reads the
// parameters, then changes or reports the winops fields. The size is held both in cells and in
// pixels, and one is worked out from the other through the cell size. A new size is passed on
// through resize_rows, resize_cols and resize_pending. A character size of zero means the state
// was never set up, so the dispatcher checks for that first. Titles sit on a bounded stack of
// their own.
static int64_t ps(const Fast_Parser* p, int i) { return i < p->param_count ? p->params[i] : 0; }
// Tells an omitted parameter from an explicit 0, which ps returns alike; ops 4 and 8 treat the two
// differently.
static bool has_value(const Fast_Parser* p, int i) { return i < p->param_count && p->param_has_value[i]; }

// Rounds the total, not the cell, when the fractional width is known: 80 columns of 8.4 pixels
// give 672, where a cell rounded to 8 would give 640.
int64_t parser_winops_px_w(const Fast_Parser* p, int64_t cols) {
    return p->cell_px_w > 0 ? int64_t(std::llround(double(cols) * p->cell_px_w)) : cols * p->winops_char_px_w;
}

int64_t parser_winops_px_h(const Fast_Parser* p, int64_t rows) {
    return p->cell_px_h > 0 ? int64_t(std::llround(double(rows) * p->cell_px_h)) : rows * p->winops_char_px_h;
}

// Whole-pixel character size for op 16 and as a fallback. The floor of 1 matters because
// parser_winops_ensure_defaults takes 0 as not set up and would reset the whole window.
static void winops_char_from_cell(Fast_Parser* p) {
    p->winops_char_px_w = p->cell_px_w > 0 ? std::max<int64_t>(1, std::llround(p->cell_px_w)) : 8;
    p->winops_char_px_h = p->cell_px_h > 0 ? std::max<int64_t>(1, std::llround(p->cell_px_h)) : 16;
}

void parser_winops_init(Fast_Parser* p) {
    int64_t rows = p->screen ? p->screen->rows : 0;
    int64_t cols = p->screen ? p->screen->cols : 0;
    if (rows < 1) rows = 24;
    if (cols < 1) cols = 80;
    p->winops_iconified = false;
    p->winops_pos_x = p->winops_pos_y = 0;
    winops_char_from_cell(p);
    p->winops_rows = p->winops_display_rows = rows;
    p->winops_cols = p->winops_display_cols = cols;
    p->winops_window_px_h = p->winops_screen_px_h = parser_winops_px_h(p, rows);
    p->winops_window_px_w = p->winops_screen_px_w = parser_winops_px_w(p, cols);
    p->winops_saved_rows = p->winops_saved_cols = 0;
    p->winops_saved_window_px_w = p->winops_saved_window_px_h = 0;
    p->winops_maximized = p->winops_fullscreen = false;
}

void parser_winops_set_cell_size(Fast_Parser* p, double width, double height) {
    // The negated comparisons also turn away NaN. An unchanged size returns early, so pixel sizes
    // set by op 4 are not recomputed from the cell counts.
    if (!(width > 0) || !(height > 0) || (width == p->cell_px_w && height == p->cell_px_h)) return;
    p->cell_px_w = width;
    p->cell_px_h = height;
    winops_char_from_cell(p);
    // The cell counts stay and the pixels follow, so no resize is requested.
    p->winops_window_px_h = p->winops_screen_px_h = parser_winops_px_h(p, p->winops_rows);
    p->winops_window_px_w = p->winops_screen_px_w = parser_winops_px_w(p, p->winops_cols);
}

void parser_winops_ensure_defaults(Fast_Parser* p) {
    if (p->winops_char_px_w == 0 || p->winops_char_px_h == 0) parser_winops_init(p);
}

// Sets window and display to the same size and requests the resize itself. Only cols is clamped
// here; rows is stored as given, so op 8 clamps it before the call.
void parser_winops_set_size(Fast_Parser* p, int64_t rows, int64_t cols) {
    cols = std::max<int64_t>(1, cols);
    p->winops_rows = p->winops_display_rows = rows;
    p->winops_cols = p->winops_display_cols = cols;
    p->winops_window_px_h = p->winops_screen_px_h = parser_winops_px_h(p, rows);
    p->winops_window_px_w = p->winops_screen_px_w = parser_winops_px_w(p, cols);
    p->resize_rows = rows;
    p->resize_cols = cols;
    p->resize_pending = true;
}

// Zero or less keeps the present pixel size. Cells are rounded down with a minimum of 1: a height
// of 100 with 16-pixel cells gives 6 rows, while the pixel height stays 100. It requests no
// resize, so the caller has to.
void parser_winops_set_pixel_size(Fast_Parser* p, int64_t height, int64_t width) {
    if (height <= 0) height = p->winops_window_px_h;
    if (width <= 0) width = p->winops_window_px_w;
    p->winops_window_px_h = p->winops_screen_px_h = height;
    p->winops_window_px_w = p->winops_screen_px_w = width;
    const double ch = p->cell_px_h > 0 ? p->cell_px_h : double(p->winops_char_px_h);
    const double cw = p->cell_px_w > 0 ? p->cell_px_w : double(p->winops_char_px_w);
    p->winops_rows = p->winops_display_rows = std::max<int64_t>(1, int64_t(double(height) / ch));
    p->winops_cols = p->winops_display_cols = std::max<int64_t>(1, int64_t(double(width) / cw));
}

static void winops_save(Fast_Parser* p) {
    p->winops_saved_rows = p->winops_rows;
    p->winops_saved_cols = p->winops_cols;
    p->winops_saved_window_px_w = p->winops_window_px_w;
    p->winops_saved_window_px_h = p->winops_window_px_h;
}

static void winops_restore(Fast_Parser* p) {
    // Zero saved sizes mean nothing was saved, and the window is then left alone.
    if (p->winops_saved_rows <= 0 || p->winops_saved_cols <= 0) return;
    p->winops_rows = p->winops_display_rows = p->winops_saved_rows;
    p->winops_cols = p->winops_display_cols = p->winops_saved_cols;
    p->winops_window_px_w = p->winops_screen_px_w = p->winops_saved_window_px_w;
    p->winops_window_px_h = p->winops_screen_px_h = p->winops_saved_window_px_h;
}

static void winops_request_current(Fast_Parser* p) {
    p->resize_rows = p->winops_rows;
    p->resize_cols = p->winops_cols;
    p->resize_pending = true;
}

// Both titles are stored whichever was asked for; has_icon and has_window tell the pop which of
// them count.
void parser_winops_push_titles(Fast_Parser* p, bool icon, bool window) {
    if (!icon && !window) return;
    Title_Stack_Entry e;
    e.icon.assign(reinterpret_cast<const char*>(p->icon_buf), p->icon_len);
    e.window.assign(reinterpret_cast<const char*>(p->title_buf), p->title_len);
    e.has_icon = icon;
    e.has_window = window;
    // At the limit the oldest entry makes room, so the newest push is kept.
    if (p->title_stack.size() >= PARSER_TITLE_STACK_MAX) p->title_stack.pop_front();
    p->title_stack.push_back(std::move(e));
}

// Unwinds until each wanted title has been found or the stack is empty; entries passed on the way
// are gone. With an entry for both below one for the window only, popping the icon discards the
// upper entry and takes the icon from the lower. A title that is not found keeps its present text.
void parser_winops_pop_titles(Fast_Parser* p, bool icon, bool window) {
    bool want_icon = icon, want_window = window;
    while (!p->title_stack.empty() && (want_icon || want_window)) {
        Title_Stack_Entry e = std::move(p->title_stack.back());
        p->title_stack.pop_back();
        if (e.has_icon && want_icon) {
            // The length is stored in a uint8_t, so the cap at 255 keeps the cast from wrapping.
            size_t n = std::min<size_t>(e.icon.size(), 255);
            std::memcpy(p->icon_buf, e.icon.data(), n);
            p->icon_len = uint8_t(n);
            want_icon = false;
        }
        if (e.has_window && want_window) {
            size_t n = std::min<size_t>(e.window.size(), 255);
            std::memcpy(p->title_buf, e.window.data(), n);
            p->title_len = uint8_t(n);
            want_window = false;
        }
    }
}

// Builds a report that ends in t. A count of 1 sends only a; any larger count sends all three, as
// in 8;24;80 for a window of 24 rows and 80 columns.
static void reply_numbers(Fast_Parser* p, int64_t a, int64_t b, int64_t c, int count) {
    char buf[64];
    size_t n = 0;
    buf[n++] = 0x1B;
    buf[n++] = '[';
    n = append_int_dec(buf, sizeof(buf), n, a);
    if (count > 1) {
        buf[n++] = ';';
        n = append_int_dec(buf, sizeof(buf), n, b);
        buf[n++] = ';';
        n = append_int_dec(buf, sizeof(buf), n, c);
    }
    buf[n++] = 't';
    parser_queue_response_bytes(p, buf, n);
}

void parser_dispatch_winops(Fast_Parser* p) {
    parser_winops_ensure_defaults(p);
    int64_t op = ps(p, 0), p2 = ps(p, 1), p3 = ps(p, 2);
    // A lone parameter of 24 or more is a number of lines, not an operation: 36 sets 36 rows and
    // keeps the columns. It has to be caught before the switch, which would ignore it.
    if (p->param_count == 1 && has_value(p, 0) && op >= 24) {
        parser_winops_set_size(p, op, p->winops_cols);
        p->decslpp = op;
        return;
    }
    switch (op) {
    case 1: p->winops_iconified = false; break;
    case 2: p->winops_iconified = true; break;
    case 3:
        p->winops_pos_x = has_value(p, 1) ? p2 : 0;
        p->winops_pos_y = has_value(p, 2) ? p3 : 0;
        break;
    case 4: {
        // An omitted value keeps the window's size and an explicit 0 takes the screen's.
        // Parameters 4;480 set the height to 480 and keep the width, which makes 30 rows with
        // 16-pixel cells.
        int64_t h = !has_value(p, 1) ? p->winops_window_px_h : (p2 == 0 ? p->winops_screen_px_h : p2);
        int64_t w = !has_value(p, 2) ? p->winops_window_px_w : (p3 == 0 ? p->winops_screen_px_w : p3);
        parser_winops_set_pixel_size(p, h, w);
        winops_request_current(p);
        break;
    }
    case 8: {
        // Same rule as op 4, counted in cells. parser_winops_set_size requests the resize, so no
        // separate request follows.
        int64_t rows = !has_value(p, 1) ? p->winops_rows : (p2 == 0 ? p->winops_display_rows : p2);
        int64_t cols = !has_value(p, 2) ? p->winops_cols : (p3 == 0 ? p->winops_display_cols : p3);
        rows = std::max<int64_t>(1, rows);
        cols = std::max<int64_t>(1, cols);
        parser_winops_set_size(p, rows, cols);
        break;
    }
    case 9:
        if (p2 == 0) {
            // Restores only from the maximized state, so a repeated 9;0 neither changes the size
            // nor requests a resize.
            if (p->winops_maximized) {
                winops_restore(p);
                p->winops_maximized = false;
                winops_request_current(p);
            }
        } else if (p2 >= 1 && p2 <= 3) {
            // 1 takes both display dimensions, 2 only the height and 3 only the width; the other
            // dimension stays as it is.
            int64_t rows = p2 == 3 ? p->winops_rows : p->winops_display_rows;
            int64_t cols = p2 == 2 ? p->winops_cols : p->winops_display_cols;
            // Has to come before parser_winops_set_size, which overwrites the values being saved.
            winops_save(p);
            p->winops_maximized = true;
            parser_winops_set_size(p, rows, cols);
        }
        break;
    case 10: {
        // 2 toggles, so it is resolved against the present state into either enter or leave.
        // Entering twice saves only once, which keeps the size from before full screen.
        bool enter = p2 == 1 || (p2 == 2 && !p->winops_fullscreen);
        bool leave = p2 == 0 || (p2 == 2 && p->winops_fullscreen);
        if (p2 > 2) break;
        if (leave && p->winops_fullscreen) {
            winops_restore(p);
            p->winops_fullscreen = false;
            winops_request_current(p);
        } else if (enter && !p->winops_fullscreen) {
            winops_save(p);
            p->winops_fullscreen = true;
            parser_winops_set_size(p, p->winops_display_rows, p->winops_display_cols);
        }
        break;
    }
    case 11: reply_numbers(p, p->winops_iconified ? 2 : 1, 0, 0, 1); break;
    // Position goes out as x then y, while the size reports below put height before width.
    case 13: reply_numbers(p, 3, p->winops_pos_x, p->winops_pos_y, 3); break;
    case 14: reply_numbers(p, 4, p->winops_window_px_h, p->winops_window_px_w, 3); break;
    case 15: reply_numbers(p, 5, p->winops_screen_px_h, p->winops_screen_px_w, 3); break;
    case 16: reply_numbers(p, 6, p->winops_char_px_h, p->winops_char_px_w, 3); break;
    case 18: reply_numbers(p, 8, p->winops_rows, p->winops_cols, 3); break;
    case 19: reply_numbers(p, 9, p->winops_display_rows, p->winops_display_cols, 3); break;
    // The title and the label were written by whatever ran in the terminal;
    // a report of them would reach the shell as typed input, so it answers
    // with an empty text, as terminals do unless told otherwise.
    case 20: parser_reply_label(p, "\x1b]L", nullptr, 0, p->title_query_hex); break;
    case 21: parser_reply_label(p, "\x1b]l", nullptr, 0, p->title_query_hex); break;
    case 22:
    case 23: {
        // 0 selects both titles, 1 the icon label and 2 the window title; larger values are
        // ignored.
        bool icon = p2 == 0 || p2 == 1;
        bool window = p2 == 0 || p2 == 2;
        if (p2 > 2) break;
        if (op == 22) parser_winops_push_titles(p, icon, window);
        else parser_winops_pop_titles(p, icon, window);
        break;
    }
    default: break;
    }
}
