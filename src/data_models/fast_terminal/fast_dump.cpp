/*
 * Renders a terminal model as text: the visible screen as UTF-8 lines, all cells with their
 * colours and attributes, or queued replies as hex. Both screen renderings fetch rows through
 * screen_row_read and look up a cell's nonzero combining index in the screen's pool. A row that
 * reads as null adds no cells but still gets its line.
 */
#include "fast_dump.h"

#include <cstdio>

const char* const FAST_DUMP_CELLS_FORMAT =
    "cells format:\n"
    "  size ROWS COLS\n"
    "  cursor ROW COL wrap_pending=0|1   (0-based)\n"
    "  then for every row:  row R wrapped=0|1\n"
    "  and for every cell of it:  C U+XXXX[+U+YYYY...] w=W fg=XXXXXXXX bg=XXXXXXXX attrs=XX\n"
    "  (C is the 0-based column; U+0000 is an empty cell; +U+YYYY are combining marks;\n"
    "   fg/bg are packed colours: kind in bits 24-27, 0x10000000 default foreground;\n"
    "   attrs bits: 01 bold 02 italic 04 underline 08 double underline 10 blink\n"
    "   20 inverse 40 strikethrough 80 dim)\n";

void fast_append_utf8(std::string& out, uint32_t cp) {
    // Surrogates and values past 0x10FFFF have no UTF-8 form, so they come out as U+FFFD, the
    // bytes EF BF BD.
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string fast_dump_text(Fast_Terminal* t) {
    std::string out;
    Fast_Screen& s = t->screen;
    for (int64_t r = 0; r < s.rows; r++) {
        std::string line;
        const Fast_Cell* row = screen_row_read(&s, r);
        for (int64_t c = 0; row && c < s.cols; c++) {
            const Fast_Cell& cell = row[c];
            // A zero-width cell directly after a width-2 cell is its right half, and printing it
            // would shift the rest of the line. The c > 0 test keeps row[c - 1] inside the row.
            if (cell.width == 0 && c > 0 && row[c - 1].width == 2) continue;
            if (cell.codepoint == 0) {
                line += ' ';
                continue;
            }
            fast_append_utf8(line, cell.codepoint);
            if (cell.combining)
                for (uint32_t m : combining_pool_get(&s.combining_pool, cell.combining)) fast_append_utf8(line, m);
        }
        // Spaces the program wrote are trimmed like empty cells. A row of nothing but spaces gives
        // npos and becomes an empty line, so output line n stays row n.
        size_t end = line.find_last_not_of(' ');
        line.resize(end == std::string::npos ? 0 : end + 1);
        out += line;
        out += '\n';
    }
    return out;
}

std::string fast_dump_cells(Fast_Terminal* t) {
    std::string out;
    char buf[160];
    Fast_Screen& s = t->screen;
    Fast_Parser& p = t->parser;
    std::snprintf(buf, sizeof(buf), "size %lld %lld\ncursor %lld %lld wrap_pending=%d\n", (long long)s.rows, (long long)s.cols,
                  (long long)p.cursor_row, (long long)p.cursor_col, p.wrap_pending ? 1 : 0);
    out += buf;
    for (int64_t r = 0; r < s.rows; r++) {
        std::snprintf(buf, sizeof(buf), "row %lld wrapped=%d\n", (long long)r, screen_row_wrapped(&s, r) ? 1 : 0);
        out += buf;
        const Fast_Cell* row = screen_row_read(&s, r);
        // Right halves of wide characters are listed here too, so the column numbers run without
        // gaps.
        for (int64_t c = 0; row && c < s.cols; c++) {
            const Fast_Cell& cell = row[c];
            std::snprintf(buf, sizeof(buf), "%lld U+%04X", (long long)c, cell.codepoint);
            out += buf;
            if (cell.combining) {
                for (uint32_t m : combining_pool_get(&s.combining_pool, cell.combining)) {
                    std::snprintf(buf, sizeof(buf), "+U+%04X", m);
                    out += buf;
                }
            }
            std::snprintf(buf, sizeof(buf), " w=%u fg=%08X bg=%08X attrs=%02X\n", cell.width, cell.fg, cell.bg, cell.attrs);
            out += buf;
        }
    }
    return out;
}

std::string fast_dump_replies(const std::vector<std::vector<uint8_t>>& replies) {
    std::string out;
    // Room for the longest piece, a space and two hex digits, plus the terminating zero.
    char buf[4];
    for (const auto& r : replies) {
        for (size_t i = 0; i < r.size(); i++) {
            std::snprintf(buf, sizeof(buf), i ? " %02x" : "%02x", r[i]);
            out += buf;
        }
        out += '\n';
    }
    return out;
}
