#include "fast_scrollback.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

void scrollback_init(Scrollback_Buffer* sb, int64_t max_lines, Fast_Allocator allocator) {
    sb->allocator = allocator;
    sb->head = 0;
    sb->count = 0;
    sb->max_lines = 0;
    sb->lines = fast_alloc_array<Scrollback_Line_Compact>(allocator, size_t(max_lines > 0 ? max_lines : 0));
    sb->line_cells = fast_alloc_array<Scrollback_Slot_Cells>(allocator, size_t(max_lines > 0 ? max_lines : 0));
    if (sb->lines && sb->line_cells) {
        sb->max_lines = max_lines;
    } else {
        fast_free(allocator, sb->lines);
        fast_free(allocator, sb->line_cells);
        sb->lines = nullptr;
        sb->line_cells = nullptr;
    }
    sb->view_cells.clear();
    sb->view_line = Scrollback_Line{nullptr, 0, false};
    sb->cell_count_truncated_warned = false;
    sb->last_style_valid = false;
    sb->combining_pool = nullptr;
    cell_style_palette_init(&sb->style_palette, allocator);
}

static void scrollback_release_slot(Scrollback_Buffer* sb, Scrollback_Slot_Cells& sc) {
    if (!sc.holds_marks) return;
    sc.holds_marks = false;
    if (!sb->combining_pool) return;
    for (int64_t i = 0; i < sc.len; i++)
        if (sc.data[i].combining) combining_pool_unref(sb->combining_pool, sc.data[i].combining);
}

static void scrollback_release_all(Scrollback_Buffer* sb) {
    if (!sb->line_cells) return;
    for (int64_t i = 0; i < sb->max_lines; i++) scrollback_release_slot(sb, sb->line_cells[i]);
}

// Takes the slot of the next line (the oldest one once the ring is full),
// drops what it held and makes room for the line's cells; *n is the number
// of cells to store, cut to what a line can hold or to 0 without memory.
static int64_t scrollback_take_slot(Scrollback_Buffer* sb, int64_t count, int64_t* n_out) {
    // head and count stay below max_lines, so one subtraction wraps them.
    int64_t slot;
    if (sb->count < sb->max_lines) {
        slot = sb->head + sb->count;
        if (slot >= sb->max_lines) slot -= sb->max_lines;
        sb->count++;
    } else {
        slot = sb->head;
        if (++sb->head >= sb->max_lines) sb->head = 0;
    }
    int64_t n = count > 0 ? count : 0;
    if (n > 65535) {
        if (!sb->cell_count_truncated_warned) {
            std::fprintf(stderr, "[fast_terminal] Scrollback line cell count %d exceeds max %d; truncating\n", int(count), 65535);
            sb->cell_count_truncated_warned = true;
        }
        n = 65535;
    }
    Scrollback_Slot_Cells& sc = sb->line_cells[slot];
    scrollback_release_slot(sb, sc);  // the line that was here is dropped
    if (sc.cap < n) {
        fast_free(sb->allocator, sc.data);
        sc.data = fast_alloc_array<Fast_Cell_Compact>(sb->allocator, size_t(n));
        sc.cap = sc.data ? n : 0;
        sc.blank_from = sc.blank_to = 0;
        if (!sc.data) n = 0;
    }
    *n_out = n;
    return slot;
}

void scrollback_push_blank(Scrollback_Buffer* sb, int64_t count) { scrollback_push(sb, nullptr, count, false, 0); }

// Cells u .. n - 1 of the slot become blank, written only where the slot
// does not hold blank cells already.
static void scrollback_store_blank_tail(Scrollback_Slot_Cells& sc, int64_t u, int64_t n) {
    const Fast_Cell_Compact blank = {0, 0, 0, 1};
    int64_t bf = sc.blank_from, bt = sc.blank_to;
    int64_t before_known = std::min(n, std::max(u, bf));
    for (int64_t i = u; i < before_known; i++) sc.data[i] = blank;
    for (int64_t i = std::max(before_known, bt); i < n; i++) sc.data[i] = blank;
    // What was known blank past the new text stays so.
    sc.blank_to = std::max(bf, u) <= n && bt > n ? bt : n;
    sc.blank_from = u;
}

// Compared cell against cell rather than against the Cell_Style built from
// the first: the compiler assembles that record's bytes on the stack in
// every pass and reads them back as one word, a stall that took most of the
// time of a flood's scrollback.
static inline bool same_style(const Fast_Cell& a, const Fast_Cell& b) {
    return a.fg == b.fg && a.bg == b.bg && a.attrs == b.attrs && a.ext_attrs == b.ext_attrs && a.underline == b.underline;
}

void scrollback_push(Scrollback_Buffer* sb, const Fast_Cell* cells, int64_t count, bool wrapped, int64_t used) {
    if (!sb || sb->max_lines <= 0) return;
    int64_t n;
    int64_t slot = scrollback_take_slot(sb, count, &n);
    Scrollback_Slot_Cells& sc = sb->line_cells[slot];
    sc.len = n;
    int64_t u = std::clamp<int64_t>(used, 0, n);
    Fast_Cell_Compact* out = sc.data;
    uint16_t any_mark = 0;
    for (int64_t i = 0; i < u;) {
        const Fast_Cell& c = cells[i];
        uint16_t id;
        const Cell_Style style{c.fg, c.bg, c.attrs, 0, c.ext_attrs, c.underline};
        if (sb->last_style_valid && sb->last_style == style) {
            id = sb->last_style_id;
        } else {
            id = cell_style_palette_intern(&sb->style_palette, c.fg, c.bg, c.attrs, c.ext_attrs, c.underline);
            if (id == CELL_STYLE_INVALID) id = 0;
            sb->last_style = style;
            sb->last_style_id = id;
            sb->last_style_valid = true;
        }
        // The rest of a run of the same style needs no palette at all.
        do {
            const Fast_Cell& d = cells[i];
            out[i].codepoint = d.codepoint;
            out[i].combining = d.combining;
            out[i].style_id = id;
            out[i].width = d.width;
            any_mark |= d.combining;
            i++;
        } while (i < u && same_style(cells[i], c));
    }
    scrollback_store_blank_tail(sc, u, n);
    // The row stays on the screen's side until its caller drops it there, so
    // the stored line is one more holder of its marks.
    if (any_mark && sb->combining_pool) {
        for (int64_t i = 0; i < u; i++)
            if (out[i].combining) combining_pool_ref(sb->combining_pool, out[i].combining);
        sc.holds_marks = true;
    }
    sb->lines[slot] = Scrollback_Line_Compact{uint32_t(slot), uint16_t(n), uint8_t(wrapped ? 1 : 0), 0};
}

void scrollback_clear(Scrollback_Buffer* sb) {
    if (!sb) return;
    scrollback_release_all(sb);
    if (sb->lines) std::memset(sb->lines, 0, size_t(sb->max_lines) * sizeof(Scrollback_Line_Compact));
    sb->head = 0;
    sb->count = 0;
    sb->view_cells.clear();
    sb->view_line = Scrollback_Line{nullptr, 0, false};
    sb->cell_count_truncated_warned = false;
}

void scrollback_destroy(Scrollback_Buffer* sb) {
    if (!sb) return;
    scrollback_release_all(sb);
    if (sb->line_cells) {
        for (int64_t i = 0; i < sb->max_lines; i++) fast_free(sb->allocator, sb->line_cells[i].data);
    }
    fast_free(sb->allocator, sb->line_cells);
    fast_free(sb->allocator, sb->lines);
    std::vector<Fast_Cell>().swap(sb->view_cells);
    cell_style_palette_destroy(&sb->style_palette);
    sb->lines = nullptr;
    sb->line_cells = nullptr;
    sb->head = sb->count = sb->max_lines = 0;
    sb->view_line = Scrollback_Line{nullptr, 0, false};
    sb->cell_count_truncated_warned = false;
    sb->last_style_valid = false;
}

const Scrollback_Line_Compact* scrollback_line(const Scrollback_Buffer* sb, int64_t age, const Fast_Cell_Compact** cells) {
    if (!sb || age < 0 || age >= sb->count || sb->max_lines <= 0) return nullptr;
    int64_t slot = (sb->head + age) % sb->max_lines;
    if (cells) *cells = sb->line_cells[slot].data;
    return &sb->lines[slot];
}

bool scrollback_expand_line(Scrollback_Buffer* sb, int64_t age) {
    const Fast_Cell_Compact* cc = nullptr;
    const Scrollback_Line_Compact* line = scrollback_line(sb, age, &cc);
    if (!line) return false;
    sb->view_cells.resize(line->cell_count);
    for (int64_t i = 0; i < line->cell_count; i++) {
        Cell_Style st = cc[i].style_id < sb->style_palette.entries.size() ? sb->style_palette.entries[cc[i].style_id]
                                                                          : sb->style_palette.entries[0];
        sb->view_cells[size_t(i)] = Fast_Cell{cc[i].codepoint, cc[i].combining, st.fg, st.bg, st.attrs, cc[i].width,
                                              st.ext_attrs, st.underline};
    }
    sb->view_line = Scrollback_Line{sb->view_cells.data(), line->cell_count, (line->flags & 1) != 0};
    return true;
}
