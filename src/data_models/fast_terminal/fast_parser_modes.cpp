// ANSI and DEC private modes, the alternate screen, XTSAVE/XTRESTORE and DECRQM.
#include <algorithm>
#include <utility>

#include "fast_parser.h"

// Turns numbered mode requests into parser state and reports that state back. parser_set_mode is
// the hub for private modes: it updates a flag, runs side effects such as a screen swap or cursor
// move, and records the request in dec_mode_state. Saving stores current values in a small inline
// table with a map for the overflow; restoring sends them through parser_set_mode again, so side
// effects run again too. Reports read the same flags and fall back to dec_mode_state for numbers
// that have none.
static int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void parser_set_ansi_mode(Fast_Parser* p, int64_t mode, bool v) {
    switch (mode) {
    case 2: p->modes.keyboard_action = v; break;
    case 4: p->modes.insert_mode = v; break;
    case 12: p->modes.send_receive = v; break;
    case 20: p->modes.newline_mode = v; break;
    default: break;
    }
}

// Exchanges pointers instead of copying cells, so the same call both enters and leaves the
// alternate screen. All checks come before the first swap, which keeps the arrays from ending up
// half exchanged.
void parser_swap_alt_screen(Fast_Parser* p) {
    Fast_Screen* s = p->screen;
    if (!screen_has_arrays(s) || !p->alt_screen_cells || !p->alt_screen_line_wrapped || !p->alt_screen_protect_dec ||
        !p->alt_screen_protect_iso)
        return;
    // Both screens must have the same shape, because rows are found by multiplying with the column
    // count. At 24 rows by 80 columns the cell and protection arrays need 1920 entries and the
    // wrap array 24.
    int64_t n = s->rows * s->cols;
    if (p->alt_screen_cells_len != n || p->alt_screen_line_wrapped_len != s->rows || p->alt_screen_protect_dec_len != n ||
        p->alt_screen_protect_iso_len != n)
        return;
    if (!p->alt_screen_row_slot || !p->alt_screen_slot_used) return;
    std::swap(s->cells, p->alt_screen_cells);
    std::swap(s->line_wrapped, p->alt_screen_line_wrapped);
    std::swap(s->protect_dec, p->alt_screen_protect_dec);
    std::swap(s->protect_iso, p->alt_screen_protect_iso);
    // The row-to-slot map belongs to the cells it describes; left behind, it would look up rows in
    // the wrong order.
    std::swap(s->row_slot, p->alt_screen_row_slot);
    std::swap(s->slot_used, p->alt_screen_slot_used);
    // No cell was written, yet every row now shows other contents, so the rows have to be marked
    // by hand.
    screen_mark_all_dirty(s);
}

// Has no effect until mode 40 has allowed column switching. Otherwise region, margins and cursor
// are reset before the size change is requested, so none of them can lie outside the new width.
static void parser_columns_132(Fast_Parser* p, bool v) {
    if (!p->modes.allow_80_132) return;
    p->modes.columns_132 = v;
    // A scroll_bottom of 0 stands for no explicit bottom; decrqss then reports the screen's row
    // count.
    p->scroll_top = 0;
    p->scroll_bottom = 0;
    p->margin_left = 0;
    p->margin_right = v ? 131 : 79;
    p->modes.left_right_margins = false;
    p->wrap_pending = false;
    p->cursor_row = p->cursor_col = 0;
    if (!p->modes.no_clear_columns && p->screen) screen_clear(p->screen);
    int64_t want = v ? 132 : 80;
    if (p->screen && p->screen->cols != want) parser_winops_set_size(p, p->screen->rows, want);
}

// Numbers without a case change no flag but are still recorded at the end.
void parser_set_mode(Fast_Parser* p, int64_t mode, bool v) {
    Parser_Modes& m = p->modes;
    int64_t cols = p->screen ? p->screen->cols : 0;
    switch (mode) {
    case 1: m.app_cursor_keys = v; break;
    case 3: parser_columns_132(p, v); break;
    case 6:
        // Changing origin mode also homes the cursor: with scroll_top 4, setting it moves to row
        // 4, column 0, and resetting it moves to row 0.
        m.origin_mode = v;
        p->cursor_row = v ? p->scroll_top : 0;
        p->cursor_col = 0;
        break;
    case 7:
        m.auto_wrap = v;
        // A wrap left pending would still break the line if auto-wrap were turned on again before
        // the next character.
        if (!v) p->wrap_pending = false;
        break;
    case 25: m.cursor_visible = v; break;
    case 40: m.allow_80_132 = v; break;
    case 41: m.more_fix = v; break;
    case 45:
        m.reverse_wrap_inline = v;
        // Modes 45 and 1045 exclude each other: setting one clears the other, while resetting one
        // leaves the other as it is.
        if (v) m.reverse_wrap_extend = false;
        break;
    case 47:
        // The swap is its own inverse, so a repeated set without this check would bring the main
        // screen back.
        if (v && !m.alt_screen) {
            parser_swap_alt_screen(p);
            m.alt_screen = true;
        } else if (!v && m.alt_screen) {
            parser_swap_alt_screen(p);
            m.alt_screen = false;
        }
        break;
    case 66: m.app_keypad = v; break;
    case 67: m.backarrow_key = v; break;
    case 69:
        if (p->vt_level >= 4) {
            m.left_right_margins = v;
            if (!v) {
                p->margin_left = 0;
                p->margin_right = cols - 1;
            } else {
                // Forces 0 <= left <= right <= cols - 1. On 80 columns, stored margins 10 and 131
                // become 10 and 79.
                p->margin_left = clamp64(p->margin_left, 0, cols - 1);
                p->margin_right = std::min(std::max(p->margin_left, p->margin_right), cols - 1);
            }
        }
        break;
    case 95:
        if (p->vt_level == 5) m.no_clear_columns = v;
        break;
    // The three tracking modes share one field, so setting one replaces another and resetting any
    // of them turns tracking off.
    case 1000: m.mouse_tracking = v ? Mouse_Mode::Normal : Mouse_Mode::None; break;
    case 1002: m.mouse_tracking = v ? Mouse_Mode::Button : Mouse_Mode::None; break;
    case 1003: m.mouse_tracking = v ? Mouse_Mode::Any : Mouse_Mode::None; break;
    case 1004: m.focus_events = v; break;
    case 1005:
        // Unlike the tracking modes, a reset counts only for the encoding in force: resetting 1005
        // while SGR is active leaves SGR.
        if (v) m.mouse_encoding = Mouse_Encoding::UTF8;
        else if (m.mouse_encoding == Mouse_Encoding::UTF8) m.mouse_encoding = Mouse_Encoding::X10;
        break;
    case 1006:
        if (v) m.mouse_encoding = Mouse_Encoding::SGR;
        else if (m.mouse_encoding == Mouse_Encoding::SGR) m.mouse_encoding = Mouse_Encoding::X10;
        break;
    case 1015:
        if (v) m.mouse_encoding = Mouse_Encoding::URXVT;
        else if (m.mouse_encoding == Mouse_Encoding::URXVT) m.mouse_encoding = Mouse_Encoding::X10;
        break;
    case 1045:
        m.reverse_wrap_extend = v;
        if (v) m.reverse_wrap_inline = false;
        break;
    case 1047:
        if (v && !m.alt_screen) {
            parser_swap_alt_screen(p);
            m.alt_screen = true;
        } else if (!v && m.alt_screen) {
            // Must come before the swap, while the screen still holds the alternate cells;
            // afterwards it would wipe the main screen.
            if (p->screen) screen_clear(p->screen);
            parser_swap_alt_screen(p);
            m.alt_screen = false;
        }
        break;
    case 1048:
        if (v) parser_save_cursor(p);
        else parser_restore_cursor(p);
        break;
    case 1049:
        if (v && !m.alt_screen) {
            parser_save_cursor(p);
            parser_swap_alt_screen(p);
            m.alt_screen = true;
            // Runs after the swap for the same reason: only now are the alternate cells the ones
            // being cleared.
            if (p->screen) screen_clear(p->screen);
        } else if (!v) {
            if (m.alt_screen) {
                if (p->screen) screen_clear(p->screen);
                parser_swap_alt_screen(p);
                m.alt_screen = false;
            }
            // Also when the alternate screen was already left: a program
            // that left it early (dialog does, then draws on the main
            // screen) ends with a second reset and expects the cursor
            // saved on entering back, as xterm restores it.
            parser_restore_cursor(p);
        }
        break;
    case 2004: m.bracketed_paste = v; break;
    case 2026:
        m.synchronized_output = v;
        // Raised on reset as well as on set, so a quick on-off pair leaves a trace although
        // synchronized_output is false again.
        p->sync_output_burst = true;
        break;
    default: break;
    }
    // Holds the last request, not what took effect: mode 3 is recorded here even when mode 40
    // blocked it.
    p->dec_mode_state[mode] = v;
}

// Flags come first because they can change under another number: setting 1045 clears the flag of
// 45, while dec_mode_state still says 45 was set. Numbers without a case, 47 and 1049 among them,
// yield their last request, or false if there was none.
static bool parser_mode_current(const Fast_Parser* p, int64_t mode) {
    const Parser_Modes& m = p->modes;
    switch (mode) {
    case 1: return m.app_cursor_keys;
    case 3: return m.columns_132;
    case 6: return m.origin_mode;
    case 7: return m.auto_wrap;
    case 25: return m.cursor_visible;
    case 40: return m.allow_80_132;
    case 41: return m.more_fix;
    case 45: return m.reverse_wrap_inline;
    case 66: return m.app_keypad;
    case 67: return m.backarrow_key;
    case 69: return m.left_right_margins;
    case 95: return m.no_clear_columns;
    case 1000: return m.mouse_tracking == Mouse_Mode::Normal;
    case 1002: return m.mouse_tracking == Mouse_Mode::Button;
    case 1003: return m.mouse_tracking == Mouse_Mode::Any;
    case 1004: return m.focus_events;
    case 1005: return m.mouse_encoding == Mouse_Encoding::UTF8;
    case 1006: return m.mouse_encoding == Mouse_Encoding::SGR;
    case 1015: return m.mouse_encoding == Mouse_Encoding::URXVT;
    case 1045: return m.reverse_wrap_extend;
    case 2004: return m.bracketed_paste;
    case 2026: return m.synchronized_output;
    default: {
        auto it = p->dec_mode_state.find(mode);
        return it != p->dec_mode_state.end() && it->second;
    }
    }
}

void parser_xtsave(Fast_Parser* p) {
    for (int i = 0; i < p->param_count; i++) {
        // An omitted parameter is skipped, while an explicit 0 is treated as a mode number.
        if (!p->param_has_value[i] && p->params[i] == 0) continue;
        int64_t mode = p->params[i];
        bool value = parser_mode_current(p, mode);
        bool stored = false;
        for (int64_t k = 0; k < p->dec_mode_saved_inline_count; k++) {
            if (p->dec_mode_saved_inline[k].mode == mode) {
                p->dec_mode_saved_inline[k].value = value;
                stored = true;
                break;
            }
        }
        if (stored) continue;
        // The search above ran first, so a mode already in the table is updated there. Only a new
        // mode arriving after 32 others goes to the map.
        if (p->dec_mode_saved_inline_count < 32)
            p->dec_mode_saved_inline[p->dec_mode_saved_inline_count++] = Dec_Mode_Saved_Entry{mode, value};
        else
            p->dec_mode_saved[mode] = value;
    }
}

// Modes that were never saved are left alone, not reset. Saved values are not used up, so the same
// list can be restored repeatedly.
void parser_xtrestore(Fast_Parser* p) {
    // A restored mode can run a reset-like side effect; work on a copy of the
    // parameter list so the loop never depends on parser state it changes.
    int count = p->param_count;
    uint16_t params[PARSER_MAX_PARAMS];
    bool has[PARSER_MAX_PARAMS];
    for (int i = 0; i < count; i++) {
        params[i] = p->params[i];
        has[i] = p->param_has_value[i];
    }
    for (int i = 0; i < count; i++) {
        if (!has[i] && params[i] == 0) continue;
        int64_t mode = params[i];
        bool found = false, value = false;
        for (int64_t k = 0; k < p->dec_mode_saved_inline_count; k++) {
            if (p->dec_mode_saved_inline[k].mode == mode) {
                found = true;
                value = p->dec_mode_saved_inline[k].value;
                break;
            }
        }
        if (!found) {
            auto it = p->dec_mode_saved.find(mode);
            if (it != p->dec_mode_saved.end()) {
                found = true;
                value = it->second;
            }
        }
        if (found) parser_set_mode(p, mode, value);
    }
}

// Yields the DECRQM status: 1 for set, 2 for reset, 4 for permanently reset.
static int parser_dec_mode_report_value(const Fast_Parser* p, int64_t mode) {
    const Parser_Modes& m = p->modes;
    auto from = [](bool b) { return b ? 1 : 2; };
    switch (mode) {
    case 1: return from(m.app_cursor_keys);
    case 3: return from(m.columns_132);
    case 6: return from(m.origin_mode);
    case 7: return from(m.auto_wrap);
    case 25: return from(m.cursor_visible);
    case 66: return from(m.app_keypad);
    case 67: return from(m.backarrow_key);
    // Testing for exactly 3 is enough, since parser_report_mode does not answer at lower levels.
    case 69: return p->vt_level == 3 ? 4 : from(m.left_right_margins);
    case 95: return p->vt_level < 5 ? 4 : from(m.no_clear_columns);
    case 60: return 4;
    // Modes this parser acts on or records are never permanently reset:
    // before a program first sets them they are reset, which is what a
    // program probing for synchronized output or bracketed paste looks for.
    case 40: case 41: case 45: case 1000: case 1002: case 1003: case 1004: case 1005: case 1006: case 1015:
    case 1045: case 2004: case 2026:
        return from(parser_mode_current(p, mode));
    // All three share one flag, so entering through 1049 makes 47 report as set too.
    case 47: case 1047: case 1049: return from(m.alt_screen);
    case 1001: case 1048: {
        auto it = p->dec_mode_state.find(mode);
        return from(it != p->dec_mode_state.end() && it->second);
    }
    default: break;
    }
    // These numbers have no flag but count as recognised. Before any request mode 8 reports 2 and
    // mode 9999 reports 4; once set, either reports 1.
    static const int64_t reset_known[] = {4, 5, 8, 18, 19, 34, 35, 36, 42, 57, 61, 64, 68, 73, 81, 106};
    bool known = mode >= 96 && mode <= 104;
    for (int64_t k : reset_known) known |= k == mode;
    auto it = p->dec_mode_state.find(mode);
    if (it != p->dec_mode_state.end()) return from(it->second);
    return known ? 2 : 4;
}

// Answers for the first parameter only, taking a missing one as 0. With private mode 2004 set, the
// reply is ESC [ ? 2004 ; 1 $ y.
void parser_report_mode(Fast_Parser* p, bool dec_private) {
    if (p->vt_level < 3) return;
    int64_t mode = p->param_count > 0 ? p->params[0] : 0;
    int pm;
    if (dec_private) {
        pm = parser_dec_mode_report_value(p, mode);
    } else {
        switch (mode) {
        case 2: pm = p->modes.keyboard_action ? 1 : 2; break;
        case 4: pm = p->modes.insert_mode ? 1 : 2; break;
        case 12: pm = p->modes.send_receive ? 1 : 2; break;
        case 20: pm = p->modes.newline_mode ? 1 : 2; break;
        default: pm = 4; break;
        }
    }
    // The single-byte writes below are unchecked and rely on this size: even a 20-character number
    // gives only 27 bytes.
    char buf[32];
    size_t n = 0;
    buf[n++] = 0x1B;
    buf[n++] = '[';
    if (dec_private) buf[n++] = '?';
    n = append_int_dec(buf, sizeof(buf), n, mode);
    buf[n++] = ';';
    n = append_int_dec(buf, sizeof(buf), n, pm);
    buf[n++] = '$';
    buf[n++] = 'y';
    parser_queue_response_bytes(p, buf, n);
}
