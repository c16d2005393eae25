// The escape-sequence parser: its record, the byte loop and the entry points
// of each family of sequences (each family lives in a file of its own).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast_cell.h"
#include "fast_screen.h"
#include "fast_scrollback.h"
#include "x11_xcms.h"

// What XTVERSION answers: the program's name and version.
constexpr const char* FAST_TERMINAL_NAME_VERSION = "quorin_terminal(0.1.0)";

enum Parser_State : uint8_t {
    Ground = 0,
    Escape = 1,
    Escape_Inter = 2,
    CSI_Entry = 3,
    CSI_Param = 4,
    CSI_Inter = 5,
    CSI_Ignore = 6,
    DCS_Entry = 7,
    DCS_Param = 8,
    DCS_Inter = 9,
    DCS_Passthrough = 10,
    DCS_Ignore = 11,
    OSC_String = 12,
    SOS_PM_APC = 13,
};

enum class Charset : uint8_t { ASCII = 0, DEC_Special = 1, UK = 2 };
enum class Mouse_Mode : uint8_t { None = 0, X10 = 1, Normal = 2, Button = 3, Any = 4 };
enum class Mouse_Encoding : uint8_t { X10 = 0, UTF8 = 1, SGR = 2, URXVT = 3 };

// What DECSC saves and DECRC brings back: besides the position, everything
// that decides how the next character is written, so a program that saves,
// draws in other colours or line-drawing and restores gets its own state
// back.
struct Saved_Cursor {
    int64_t row;
    int64_t col;
    bool wrap_pending;
    bool dec_protect;
    bool auto_wrap;
    bool origin_mode;
    Packed_Color pen_fg;
    Packed_Color pen_bg;
    Cell_Attrs pen_attrs;
    uint8_t charset_active;
    uint8_t charset_g0;  // Charset values
    uint8_t charset_g1;
    uint8_t pen_ext_attrs;  // concealment
    uint8_t pen_underline;  // underline colour index
};

// The slot before any save: the home position with the default pen and
// character sets.
constexpr Saved_Cursor SAVED_CURSOR_HOME = {0, 0, false, false, false, false, PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 0, 0, 0, 0, 0};

struct Title_Stack_Entry {
    std::string icon;
    std::string window;
    bool has_icon;
    bool has_window;
};

// Pushes beyond this depth drop the oldest entry, so a stream of pushes
// without pops cannot use up memory.
constexpr size_t PARSER_TITLE_STACK_MAX = 4096;

struct Dec_Mode_Saved_Entry {
    int64_t mode;
    bool value;
};

struct Parser_Modes {
    bool auto_wrap;
    bool origin_mode;
    bool insert_mode;
    bool cursor_visible;
    bool keyboard_action;
    bool send_receive;
    bool newline_mode;
    bool alt_screen;
    bool alt_screen_saved;
    bool app_cursor_keys;
    bool app_keypad;
    bool backarrow_key;
    bool bracketed_paste;
    bool synchronized_output;
    bool focus_events;
    bool reverse_wrap_inline;
    bool reverse_wrap_extend;
    bool left_right_margins;
    bool more_fix;
    bool allow_80_132;
    bool columns_132;
    bool no_clear_columns;
    Mouse_Mode mouse_tracking;
    Mouse_Encoding mouse_encoding;
};

constexpr int PARSER_MAX_PARAMS = 16;
constexpr int PARSER_STRING_MAX = 255;

struct Fast_Parser {
    Fast_Screen* screen;
    Scrollback_Buffer* scrollback;
    Fast_Cell* alt_screen_cells;
    int64_t alt_screen_cells_len;
    bool* alt_screen_line_wrapped;
    int64_t alt_screen_line_wrapped_len;
    uint8_t* alt_screen_protect_dec;
    int64_t alt_screen_protect_dec_len;
    uint8_t* alt_screen_protect_iso;
    int64_t alt_screen_protect_iso_len;
    // Row-to-slot map and used columns per slot of the inactive buffer,
    // exchanged with the screen's together with the arrays above (see Fast_Screen).
    int32_t* alt_screen_row_slot;
    int32_t* alt_screen_slot_used;
    bool alt_screen_saved;
    Fast_Allocator allocator;
    bool has_allocator;

    Parser_State state;
    uint16_t params[PARSER_MAX_PARAMS];
    uint8_t param_count;
    uint8_t param_digits;
    uint8_t param_sep[PARSER_MAX_PARAMS];
    bool param_has_value[PARSER_MAX_PARAMS];
    uint8_t intermediate[4];
    uint8_t inter_count;

    Packed_Color pen_fg;
    Packed_Color pen_bg;
    Cell_Attrs pen_attrs;
    uint8_t pen_ext_attrs = 0;
    uint8_t pen_underline = 0;  // index into the screen's underline colours

    Xcms_RGB16 palette_colors[256 + 8];  // 256..263 are the special colours
    Xcms_RGB16 dynamic_colors[10];
    Xcms_RGB16 dynamic_defaults[10];
    // The colours the resets (OSC 104 and 105, the soft and the full reset)
    // go back to: the built-in ones until the host that shows the terminal
    // gives its own (parser_set_host_color), as a window is started with
    // the colours of its theme.
    Xcms_RGB16 host_palette[256 + 8];
    Xcms_RGB16 host_dynamic[10];

    int64_t cursor_row;
    int64_t cursor_col;
    Saved_Cursor cursor_saved;
    Saved_Cursor cursor_saved_alt;
    bool wrap_pending;
    int64_t scroll_top;
    int64_t scroll_bottom;  // 0 = screen height
    int64_t margin_left;
    int64_t margin_right;
    Parser_Modes modes;
    bool sync_output_burst;
    std::unordered_map<int64_t, bool> dec_mode_state;
    std::unordered_map<int64_t, bool> dec_mode_saved;
    Dec_Mode_Saved_Entry dec_mode_saved_inline[32];
    int64_t dec_mode_saved_inline_count;
    uint8_t vt_level;
    bool c1_controls;
    bool dec_protect;
    bool iso_protect;
    int64_t decsasd, decsace, decscl_7bit, decsnls, decslpp, cursor_style, decelf, declfkc, decsmkr, decssdt;
    Fast_Cell last_cell;
    uint8_t last_cell_width;
    bool last_cell_valid;
    std::vector<uint8_t> response_bytes;
    std::vector<size_t> response_ends;  // end offset of each queued reply, for the replies dump
    bool resize_pending;
    int64_t resize_rows;
    int64_t resize_cols;
    int64_t response_trace_remaining, csi_trace_remaining, osc_trace_remaining, dcs_trace_remaining;
    uint8_t utf8_state;
    uint32_t utf8_codepoint;
    uint8_t string_buf[256];
    uint8_t string_len;
    bool string_truncated;
    Parser_State string_pending;
    std::vector<uint8_t> osc52_data;
    uint8_t title_buf[256];
    uint8_t title_len;
    uint8_t icon_buf[256];
    uint8_t icon_len;
    std::deque<Title_Stack_Entry> title_stack;
    bool title_set_hex;
    bool title_query_hex;

    bool winops_iconified;
    int64_t winops_pos_x, winops_pos_y;
    int64_t winops_rows, winops_cols;
    int64_t winops_display_rows, winops_display_cols;
    int64_t winops_char_px_w, winops_char_px_h;
    int64_t winops_window_px_w, winops_window_px_h;
    int64_t winops_screen_px_w, winops_screen_px_h;
    int64_t winops_saved_rows, winops_saved_cols, winops_saved_window_px_w, winops_saved_window_px_h;
    bool winops_maximized, winops_fullscreen;
    // The cell size in pixels the view draws with (fractional widths
    // included); 0 while no view has given one, and the simulated window
    // then has 8 x 16 cells. Resets keep it: it belongs to the window.
    double cell_px_w = 0, cell_px_h = 0;

    Charset charset_g0;
    Charset charset_g1;
    uint8_t charset_active;
    uint64_t tab_stops[4];
};

inline Xcms_RGB16* parser_special_colors(Fast_Parser* p) { return p->palette_colors + 256; }

// ---- Record, byte loop, replies (fast_parser.cpp) --------------------------
void parser_init(Fast_Parser* p, Fast_Screen* screen, Scrollback_Buffer* scrollback, Fast_Allocator allocator);
void parser_destroy(Fast_Parser* p);
void parser_feed(Fast_Parser* p, const uint8_t* bytes, size_t length);
// Feeds up to and including the first sequence that asks for a size change
// (resize_pending) and returns the number of bytes taken: the caller makes
// the change before the rest is laid out. Takes all bytes when none asks.
size_t parser_feed_until_resize(Fast_Parser* p, const uint8_t* bytes, size_t length);
void parser_queue_response_bytes(Fast_Parser* p, const void* bytes, size_t length);
void parser_full_reset(Fast_Parser* p);
void parser_init_palette(Fast_Parser* p);
void parser_resize_alt_buffers(Fast_Parser* p, int64_t old_rows, int64_t old_cols, int64_t new_rows, int64_t new_cols);
void parser_enter_csi(Fast_Parser* p);
void parser_enter_dcs(Fast_Parser* p);
void parser_enter_osc(Fast_Parser* p);
bool parser_8bit_recognised(const Fast_Parser* p);
void parser_reset_tab_stops(Fast_Parser* p);
void parser_reset_dynamic_colors(Fast_Parser* p);
void parser_reset_special_color(Fast_Parser* p, int index);
// The host's colour for palette entry `index` (0..255, 256..263 for the
// special colours): shown from now on and restored by every reset.
void parser_set_host_color(Fast_Parser* p, int index, Xcms_RGB16 colour);
// The same for dynamic colour `index` (0 for OSC 10, 1 for OSC 11, ...),
// which also becomes the colour OSC 110-119 restore.
void parser_set_host_dynamic_color(Fast_Parser* p, int index, Xcms_RGB16 colour);
uint32_t fast_char_width(uint32_t codepoint);

// ---- Helpers shared by the families (fast_parser_util.h) -------------------
inline bool parser_margins_active(const Fast_Parser* p) {
    return p->vt_level >= 4 && p->modes.left_right_margins && p->margin_right >= p->margin_left;
}
inline int64_t parser_region_bottom(const Fast_Parser* p) {
    int64_t rows = p->screen ? p->screen->rows : 0;
    return p->scroll_bottom == 0 ? rows : p->scroll_bottom;
}
int64_t parser_origin_left(const Fast_Parser* p);
bool parser_cursor_in_margins(const Fast_Parser* p);
bool parser_has_intermediate(const Fast_Parser* p, uint8_t byte);
const uint8_t* parser_string_terminator(const Fast_Parser* p, size_t* length);

// ---- Control characters and ESC (fast_parser_control.cpp) ------------------
void parser_execute_c0(Fast_Parser* p, uint8_t byte);
void parser_execute_c1(Fast_Parser* p, uint8_t byte);
void parser_dispatch_esc(Fast_Parser* p, uint8_t final_byte);
void parser_linefeed(Fast_Parser* p);
void parser_reverse_index(Fast_Parser* p);
void parser_cursor_backward(Fast_Parser* p, int64_t n);
void parser_horizontal_tab_move(Fast_Parser* p);
void parser_save_cursor(Fast_Parser* p);
void parser_restore_cursor(Fast_Parser* p);

// ---- CSI (fast_parser_csi.cpp) ----------------------------------------------
void parser_dispatch_csi(Fast_Parser* p, uint8_t final_byte);
void parser_erase_cells(Fast_Parser* p, int64_t row, int64_t first_col, int64_t last_col, Fast_Cell templ, bool keep_iso,
                        bool keep_dec);
void parser_soft_reset(Fast_Parser* p);
void parser_report_device_attributes(Fast_Parser* p);

// ---- SGR (fast_parser_sgr.cpp) ----------------------------------------------
void parser_select_graphic_rendition(Fast_Parser* p);
Packed_Color parser_parse_extended_color(Fast_Parser* p, int index, int* consumed);

// ---- Modes (fast_parser_modes.cpp) ------------------------------------------
void parser_set_mode(Fast_Parser* p, int64_t mode, bool value);
void parser_set_ansi_mode(Fast_Parser* p, int64_t mode, bool value);
void parser_swap_alt_screen(Fast_Parser* p);
void parser_report_mode(Fast_Parser* p, bool dec_private);
void parser_xtsave(Fast_Parser* p);
void parser_xtrestore(Fast_Parser* p);

// ---- OSC and DCS (fast_parser_strings.cpp) ---------------------------------
void parser_dispatch_osc(Fast_Parser* p);
void parser_dispatch_dcs(Fast_Parser* p);
void parser_set_title_text(Fast_Parser* p, uint8_t* dst, uint8_t* dst_len, const uint8_t* text, size_t length);
void parser_reply_color(Fast_Parser* p, int prefix, int index, Xcms_RGB16 color);
void parser_reply_osc52(Fast_Parser* p, const uint8_t* selection, size_t selection_len);
void parser_reply_label(Fast_Parser* p, const char* prefix, const uint8_t* bytes, size_t length, bool hex);
void parser_set_osc52_data(Fast_Parser* p, const uint8_t* text, size_t length);
size_t append_int_dec(char* buffer, size_t capacity, size_t pos, int64_t value);

// ---- Printing (fast_parser_print.cpp) ---------------------------------------
void parser_write_char(Fast_Parser* p, uint32_t codepoint, uint32_t width);
size_t parser_write_ascii_run(Fast_Parser* p, const uint8_t* bytes, size_t length);
void parser_repeat_last(Fast_Parser* p, int64_t count);
void parser_wrap_to_next_line(Fast_Parser* p, int64_t left, int64_t bottom, bool set_wrap_flag);

// ---- Scrolling with capture (fast_parser_scroll.cpp) -----------------------
void parser_scroll_up(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom);

// ---- Editing (fast_parser_edit.cpp) -----------------------------------------
void parser_insert_chars(Fast_Parser* p, int64_t n);
void parser_delete_chars(Fast_Parser* p, int64_t n);
void parser_insert_lines(Fast_Parser* p, int64_t n);
void parser_delete_lines(Fast_Parser* p, int64_t n);
void parser_insert_columns(Fast_Parser* p);
void parser_delete_columns(Fast_Parser* p);
void parser_scroll_up_margins(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom, int64_t left, int64_t right);
void parser_scroll_down_margins(Fast_Parser* p, int64_t n, int64_t top, int64_t bottom, int64_t left, int64_t right);
void parser_fill_rect(Fast_Parser* p);
void parser_erase_rect(Fast_Parser* p);
void parser_selective_erase_rect(Fast_Parser* p);
void parser_execute_deccra(Fast_Parser* p);
void parser_checksum_rect(Fast_Parser* p);

// ---- Window operations (fast_parser_winops.cpp) -----------------------------
void parser_winops_init(Fast_Parser* p);
void parser_winops_ensure_defaults(Fast_Parser* p);
void parser_winops_set_pixel_size(Fast_Parser* p, int64_t height, int64_t width);
void parser_winops_set_size(Fast_Parser* p, int64_t rows, int64_t cols);
// The pixel width of `cols` cells and the height of `rows` cells.
int64_t parser_winops_px_w(const Fast_Parser* p, int64_t cols);
int64_t parser_winops_px_h(const Fast_Parser* p, int64_t rows);
// The view's cell size in pixels; the simulated window's cell and pixel
// sizes follow it, so the reports tell where the cells really are.
void parser_winops_set_cell_size(Fast_Parser* p, double width, double height);
void parser_winops_push_titles(Fast_Parser* p, bool icon, bool window);
void parser_winops_pop_titles(Fast_Parser* p, bool icon, bool window);
void parser_dispatch_winops(Fast_Parser* p);

// ---- Capability table (fast_tcap_table.cpp) ---------------------------------
struct Fast_Tcap_Entry {
    const char* name;
    const char* value;
};
extern const Fast_Tcap_Entry FAST_TCAP_TABLE[];
extern const size_t FAST_TCAP_COUNT;
