// Lines that scrolled off the top of the main screen, newest last, in a
// fixed ring of compact cells with interned styles.
#pragma once

#include <cstdint>
#include <vector>

#include "fast_cell.h"

struct Scrollback_Line_Compact {
    uint32_t cell_offset;  // ring slot
    uint16_t cell_count;
    uint8_t flags;  // bit 0: the row was wrapped
    uint8_t _pad;
};

struct Scrollback_Slot_Cells {
    Fast_Cell_Compact* data;
    int64_t len;
    int64_t cap;
    bool holds_marks;  // some cell holds a reference into the combining pool
    // Stored cells blank_from .. blank_to - 1 are known to be blank cells of
    // the default style, so a later line need not write them again.
    int64_t blank_from;
    int64_t blank_to;
};

struct Scrollback_Line {
    Fast_Cell* cells;
    int64_t count;
    bool wrapped;
};

struct Scrollback_Buffer {
    Scrollback_Line_Compact* lines;
    Scrollback_Slot_Cells* line_cells;
    int64_t head;
    int64_t count;
    int64_t max_lines;
    Cell_Style_Palette style_palette;
    Scrollback_Line view_line;
    std::vector<Fast_Cell> view_cells;
    bool cell_count_truncated_warned;
    Fast_Allocator allocator;
    // One-entry memo in front of the palette: a pushed row is mostly runs of
    // one style, so most cells skip the hash lookup.
    Cell_Style last_style;
    uint16_t last_style_id;
    bool last_style_valid;
    // The screen's pool that the lines' combining indices point into. When
    // set, every stored line holds its own references, given back when the
    // line leaves the ring; when null the indices are stored as they are.
    Combining_Pool* combining_pool;
};

void scrollback_init(Scrollback_Buffer* sb, int64_t max_lines, Fast_Allocator allocator);
// Cells from `used` on are known to be blank cells (default colours, no
// attributes): they are stored without being looked at, and not written at
// all where the slot already holds blank cells from an earlier line, so a
// screen scrolling empty or short rows costs no work per column.
void scrollback_push(Scrollback_Buffer* sb, const Fast_Cell* cells, int64_t count, bool wrapped, int64_t used = INT64_MAX);
// A row of `count` blank cells that is not wrapped.
void scrollback_push_blank(Scrollback_Buffer* sb, int64_t count);
void scrollback_clear(Scrollback_Buffer* sb);
void scrollback_destroy(Scrollback_Buffer* sb);

// Line with age k (0 = oldest), or nullptr.
const Scrollback_Line_Compact* scrollback_line(const Scrollback_Buffer* sb, int64_t age, const Fast_Cell_Compact** cells);
// Expands the line with age k into view_line (cells with their colours); false when out of range.
bool scrollback_expand_line(Scrollback_Buffer* sb, int64_t age);
