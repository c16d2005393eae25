// The parser's scroll with capture of the leaving rows into the scrollback.
#include <algorithm>

#include "fast_parser.h"

void parser_scroll_up(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom) {
    Fast_Screen* s = p->screen;
    if (!s || n <= 0) return;
    if (p->scrollback && top == 0 && !p->modes.alt_screen && s->cells) {
        int64_t count = std::min(n, std::min(bottom, s->rows));
        for (int64_t i = 0; i < count; i++) {
            const Fast_Cell* row = s->cells + i * s->cols;
            bool wrapped;
            if (s->line_wrapped) {
                wrapped = s->line_wrapped[i];
            } else {
                uint32_t last = s->cols > 0 ? row[s->cols - 1].codepoint : 0;
                wrapped = last != 0 && last != 32;
            }
            scrollback_push(p->scrollback, row, s->cols, wrapped);
        }
    }
    screen_scroll_up(s, n, top, bottom);
}
