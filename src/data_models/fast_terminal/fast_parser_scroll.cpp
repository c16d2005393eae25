// The parser's scroll with capture of the leaving rows into the scrollback.
#include <algorithm>

#include "fast_parser.h"

void parser_scroll_up(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom) {
    Fast_Screen* s = p->screen;
    if (!s || n <= 0) return;
    if (p->scrollback && top == 0 && !p->modes.alt_screen && screen_has_arrays(s)) {
        int64_t count = std::min(n, std::min(bottom, s->rows));
        for (int64_t i = 0; i < count; i++) {
            // Columns past those in use are blank and need no look.
            scrollback_push(p->scrollback, screen_row_read(s, i), s->cols, screen_row_wrapped(s, i), screen_row_used(s, i));
        }
    }
    screen_scroll_up(s, n, top, bottom);
}
