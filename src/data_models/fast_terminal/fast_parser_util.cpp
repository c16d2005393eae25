// Small predicates every family of sequences shares.
#include "fast_parser.h"

// Answers small questions about margins, intermediates and control forms from the parser's fields
// without changing them. The origin is the left margin clamped to the screen: margin 90 on 80
// columns gives 79, and no screen gives 0.
int64_t parser_origin_left(const Fast_Parser* p) {
    if (!parser_margins_active(p)) return 0;
    int64_t cols = p->screen ? p->screen->cols : 0;
    int64_t v = p->margin_left;
    if (v > cols - 1) v = cols - 1;
    if (v < 0) v = 0;
    return v;
}

bool parser_cursor_in_margins(const Fast_Parser* p) {
    return parser_margins_active(p) && p->cursor_col >= p->margin_left && p->cursor_col <= p->margin_right;
}

bool parser_has_intermediate(const Fast_Parser* p, uint8_t byte) {
    for (int i = 0; i < p->inter_count; i++)
        if (p->intermediate[i] == byte) return true;
    return false;
}

bool parser_8bit_recognised(const Fast_Parser* p) { return p->c1_controls || p->decscl_7bit == 0; }

// Takes the two-byte form exactly when parser_8bit_recognised is false; the bytes carry no
// terminating zero.
const uint8_t* parser_string_terminator(const Fast_Parser* p, size_t* length) {
    static const uint8_t seven[2] = {0x1B, '\\'};
    static const uint8_t eight[1] = {0x9C};
    if (!p->c1_controls && p->decscl_7bit != 0) {
        *length = 2;
        return seven;
    }
    *length = 1;
    return eight;
}
