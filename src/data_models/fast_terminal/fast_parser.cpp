// Parser record, initial state, full reset, the byte-level state machine and
// the reply queue. What each completed sequence does lives in the family files.
#include "fast_parser.h"

#include <algorithm>
#include <cstring>

#include "fast_simd.h"
#include "log.h"

// ---- Palette and colours ----------------------------------------------------

static uint16_t c16(uint32_t v8) { return uint16_t(v8 * 257); }
// Channel levels of the 6x6x6 colour cube: 0, 95, 135, 175, 215 and 255. The first step is 95 and
// the others are 40, so 0 needs a case of its own.
static uint8_t parser_cube_level(int n) { return n == 0 ? 0 : uint8_t(55 + 40 * n); }

// Takes an index from 0 to 255: the first 16 come from the base table, 16 to 231 from the cube and
// 232 to 255 from a grey ramp. Multiplying by 257 repeats the byte, so 0xEE becomes 0xEEEE and
// full 8-bit intensity becomes full 16-bit intensity.
static Xcms_RGB16 builtin_palette_entry(int index) {
    if (index < 16) {
        const Fast_RGB8& c = FAST_BASE_COLORS[index];
        return Xcms_RGB16{c16(c.r), c16(c.g), c16(c.b)};
    }
    if (index < 232) {
        // The offset is a three-digit number in base 6, red first. Index 110 gives 94, digits 2, 3
        // and 4, hence the levels 135, 175 and 215.
        int e = index - 16;
        return Xcms_RGB16{c16(parser_cube_level(e / 36)), c16(parser_cube_level((e / 6) % 6)), c16(parser_cube_level(e % 6))};
    }
    // The ramp goes from 8 at index 232 to 238 at index 255, so it holds neither pure black nor
    // pure white.
    uint32_t g = 8 + 10 * uint32_t(index - 232);
    return Xcms_RGB16{c16(g), c16(g), c16(g)};
}

static const Xcms_RGB16 GREY_E5 = {0xE5E5, 0xE5E5, 0xE5E5};
static const Xcms_RGB16 BLACK16 = {0, 0, 0};

// Fills the tables that the resets copy from, so it has to run before any of them. Entry 1 is
// black in both sets and the others are light grey; among the dynamic colours entry 1 is the one
// OSC 11 sets.
static void parser_init_host_colors(Fast_Parser* p) {
    for (int i = 0; i < 256; i++) p->host_palette[i] = builtin_palette_entry(i);
    for (int i = 0; i < 8; i++) p->host_palette[256 + i] = i == 1 ? BLACK16 : GREY_E5;
    for (int i = 0; i < 10; i++) p->host_dynamic[i] = i == 1 ? BLACK16 : GREY_E5;
}

// Copies the 256 indexed colours only. The eight special colours share the array from 256 on and
// go back one at a time through parser_reset_special_color.
void parser_init_palette(Fast_Parser* p) {
    for (int i = 0; i < 256; i++) p->palette_colors[i] = p->host_palette[i];
}

// The index runs from 0 to 7 and is not checked here.
void parser_reset_special_color(Fast_Parser* p, int index) { parser_special_colors(p)[index] = p->host_palette[256 + index]; }

void parser_reset_dynamic_colors(Fast_Parser* p) {
    for (int i = 0; i < 10; i++) p->dynamic_colors[i] = p->dynamic_defaults[i] = p->host_dynamic[i];
}

void parser_set_host_color(Fast_Parser* p, int index, Xcms_RGB16 colour) {
    // Both arrays hold 264 entries, the last eight being the special colours; an index outside
    // them is ignored.
    if (index < 0 || index >= 256 + 8) return;
    p->host_palette[index] = p->palette_colors[index] = colour;
}

void parser_set_host_dynamic_color(Fast_Parser* p, int index, Xcms_RGB16 colour) {
    if (index < 0 || index >= 10) return;
    p->host_dynamic[index] = p->dynamic_colors[index] = p->dynamic_defaults[index] = colour;
}

// Keeps one bit per column for columns 0 to 255 in four 64-bit words: column c is bit c & 63 of
// word c >> 6. Column 72, for example, is bit 8 of word 1. Stops are set at 8, 16 and so on up to
// 248, and column 0 has none.
void parser_reset_tab_stops(Fast_Parser* p) {
    std::memset(p->tab_stops, 0, sizeof(p->tab_stops));
    for (int c = 8; c < 256; c += 8) p->tab_stops[c >> 6] |= uint64_t(1) << (c & 63);
}

// ---- Alternate buffers -------------------------------------------------------

static void parser_free_alt_buffers(Fast_Parser* p) {
    // The buffers are only ever allocated when there is an allocator, so without one there is
    // nothing to give back.
    if (!p->has_allocator) return;
    fast_free(p->allocator, p->alt_screen_cells);
    fast_free(p->allocator, p->alt_screen_line_wrapped);
    fast_free(p->allocator, p->alt_screen_protect_dec);
    fast_free(p->allocator, p->alt_screen_protect_iso);
    fast_free(p->allocator, p->alt_screen_row_slot);
    fast_free(p->allocator, p->alt_screen_slot_used);
    p->alt_screen_cells = nullptr;
    p->alt_screen_line_wrapped = nullptr;
    p->alt_screen_protect_dec = nullptr;
    p->alt_screen_protect_iso = nullptr;
    p->alt_screen_row_slot = nullptr;
    p->alt_screen_slot_used = nullptr;
    p->alt_screen_cells_len = p->alt_screen_line_wrapped_len = 0;
    p->alt_screen_protect_dec_len = p->alt_screen_protect_iso_len = 0;
}

// Zero-filled buffers (all-zero cells, which are not the blank cell, so
// every column counts as used) with each row in the slot of the same number.
static void parser_alloc_alt_buffers(Fast_Parser* p, int64_t rows, int64_t cols) {
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    size_t n = size_t(rows) * size_t(cols);
    p->alt_screen_cells = fast_alloc_array<Fast_Cell>(p->allocator, n);
    p->alt_screen_line_wrapped = fast_alloc_array<bool>(p->allocator, size_t(rows));
    p->alt_screen_protect_dec = fast_alloc_array<uint8_t>(p->allocator, n);
    p->alt_screen_protect_iso = fast_alloc_array<uint8_t>(p->allocator, n);
    p->alt_screen_row_slot = fast_alloc_array<int32_t>(p->allocator, size_t(rows));
    p->alt_screen_slot_used = fast_alloc_array<int32_t>(p->allocator, size_t(rows));
    // All six arrays exist or none does, which lets other code test alt_screen_cells alone. On
    // failure the lengths are zero as well. parser_resize_alt_buffers holds the old arrays in
    // locals meanwhile, so only the new ones are freed here.
    if (!p->alt_screen_cells || !p->alt_screen_line_wrapped || !p->alt_screen_protect_dec || !p->alt_screen_protect_iso ||
        !p->alt_screen_row_slot || !p->alt_screen_slot_used) {
        parser_free_alt_buffers(p);
        return;
    }
    for (int64_t r = 0; r < rows; r++) {
        p->alt_screen_row_slot[r] = int32_t(r);
        p->alt_screen_slot_used[r] = int32_t(cols);
    }
    p->alt_screen_cells_len = int64_t(n);
    p->alt_screen_line_wrapped_len = rows;
    p->alt_screen_protect_dec_len = int64_t(n);
    p->alt_screen_protect_iso_len = int64_t(n);
}

// Gives the inactive buffer a new size and keeps its top left part. Old rows are read through
// their slot map and written in row order, so the new buffer starts with row r in slot r. The old
// dimensions must be those the buffer was allocated with, because they are used as the stride into
// the old arrays.
void parser_resize_alt_buffers(Fast_Parser* p, int64_t old_rows, int64_t old_cols, int64_t new_rows, int64_t new_cols) {
    if (!p->has_allocator) return;
    if (new_rows < 0) new_rows = 0;
    if (new_cols < 0) new_cols = 0;
    // The cell count alone does not identify a size: 24 x 80 and 48 x 40 both have 1920 cells, so
    // the row count is compared too. An unchanged size keeps the contents and only drops the saved
    // flag.
    if (p->alt_screen_cells && p->alt_screen_cells_len == new_rows * new_cols && p->alt_screen_line_wrapped_len == new_rows) {
        p->alt_screen_saved = false;
        return;
    }
    // parser_alloc_alt_buffers overwrites the pointers and lengths in the record, so the old ones
    // are kept here for copying and freeing.
    Fast_Cell* old_cells = p->alt_screen_cells;
    int64_t old_cells_len = p->alt_screen_cells_len;
    bool* old_wrapped = p->alt_screen_line_wrapped;
    int64_t old_wrapped_len = p->alt_screen_line_wrapped_len;
    uint8_t* old_dec = p->alt_screen_protect_dec;
    uint8_t* old_iso = p->alt_screen_protect_iso;
    int32_t* old_slot = p->alt_screen_row_slot;
    int32_t* old_used = p->alt_screen_slot_used;
    parser_alloc_alt_buffers(p, new_rows, new_cols);
    // The caller's old size is checked against the recorded lengths before it is used to index the
    // old arrays. If it does not fit, nothing is copied and no combining marks are released.
    bool old_ok = old_cells && old_slot && old_rows >= 0 && old_cols >= 0 && old_cells_len >= old_rows * old_cols &&
                  old_wrapped_len >= old_rows;
    if (p->alt_screen_cells) {
        // New arrays are zero-filled and marked as fully used. Filling in blank cells and a used
        // count of 0 makes whatever the copy below does not reach count as blank.
        cells_fill(p->alt_screen_cells, p->alt_screen_cells_len, FAST_BLANK_CELL);
        std::memset(p->alt_screen_slot_used, 0, size_t(new_rows) * sizeof(int32_t));
        if (old_ok) {
            // Going from 24 x 80 to 30 x 60, for example, keeps 24 rows of 60 columns.
            int64_t kr = old_rows < new_rows ? old_rows : new_rows;
            int64_t kc = old_cols < new_cols ? old_cols : new_cols;
            for (int64_t r = 0; r < kr; r++) {
                // In the old buffer the cells, protection bytes, wrap flag and used count all
                // belong to the slot, not to the row, so each is read with this number. In the new
                // one slot and row are the same.
                int64_t from = old_slot[r];
                std::memcpy(p->alt_screen_cells + r * new_cols, old_cells + from * old_cols, size_t(kc) * sizeof(Fast_Cell));
                std::memcpy(p->alt_screen_protect_dec + r * new_cols, old_dec + from * old_cols, size_t(kc));
                std::memcpy(p->alt_screen_protect_iso + r * new_cols, old_iso + from * old_cols, size_t(kc));
                p->alt_screen_line_wrapped[r] = old_wrapped[from];
                // The used count may not exceed the columns copied: 70 used columns cut to 60
                // become 60. Without an old count the whole copied width is taken as used.
                p->alt_screen_slot_used[r] = int32_t(old_used ? std::min<int64_t>(old_used[from], kc) : kc);
            }
        }
    }
    // Cells cut off by the new size, or all of them when the new buffers could
    // not be had, are gone.
    if (p->screen && old_ok) {
        // Copied cells take their combining indices along, so their pool entries must stay. With
        // no new buffer both limits are 0 and each old cell is released.
        int64_t kr = p->alt_screen_cells ? std::min(old_rows, new_rows) : 0;
        int64_t kc = p->alt_screen_cells ? std::min(old_cols, new_cols) : 0;
        for (int64_t r = 0; r < old_rows; r++) {
            // A kept row releases only its cut-off tail: from 80 to 60 columns that is 20 cells
            // starting at column 60. Rows below the kept ones release from column 0, and when the
            // width grows a kept row releases zero cells.
            int64_t from = r < kr ? kc : 0;
            combining_pool_release_cells(&p->screen->combining_pool, old_cells + old_slot[r] * old_cols + from, old_cols - from);
        }
    }
    // The old cells can go only now, since the release above still reads their combining indices.
    fast_free(p->allocator, old_cells);
    fast_free(p->allocator, old_wrapped);
    fast_free(p->allocator, old_dec);
    fast_free(p->allocator, old_iso);
    fast_free(p->allocator, old_slot);
    fast_free(p->allocator, old_used);
    p->alt_screen_saved = false;
}

// ---- Initial state and resets -------------------------------------------------

static void parser_reset_modes(Fast_Parser* p, bool allow_80_132) {
    // Clears each flag first, so only modes that start switched on need a line below. alt_screen
    // is cleared as well, which is why parser_full_reset leaves the alternate screen before
    // calling this.
    p->modes = Parser_Modes{};
    p->modes.auto_wrap = true;
    p->modes.cursor_visible = true;
    // The two callers differ here: parser_init passes true and parser_full_reset passes false.
    p->modes.allow_80_132 = allow_80_132;
    p->modes.mouse_tracking = Mouse_Mode::None;
    p->modes.mouse_encoding = Mouse_Encoding::X10;
}

// Forgets the parameters, separators and intermediates of the previous sequence. The state and the
// string buffer are left alone, so callers set those themselves.
static void parser_clear_sequence(Fast_Parser* p) {
    std::memset(p->params, 0, sizeof(p->params));
    std::memset(p->param_sep, 0, sizeof(p->param_sep));
    std::memset(p->param_has_value, 0, sizeof(p->param_has_value));
    p->param_count = 0;
    p->param_digits = 0;
    std::memset(p->intermediate, 0, sizeof(p->intermediate));
    p->inter_count = 0;
}

// Sets up a parser on a screen and scrollback that it uses but does not own. Fields such as
// wrap_pending, utf8_state and string_len are not assigned here, so the record has to start out
// zeroed. Buffers held from an earlier use are not freed, so parser_destroy has to come first when
// a record is used again.
void parser_init(Fast_Parser* p, Fast_Screen* screen, Scrollback_Buffer* scrollback, Fast_Allocator allocator) {
    p->screen = screen;
    p->scrollback = scrollback;
    p->allocator = allocator;
    // This flag decides whether alternate buffers exist and whether replies are queued at all.
    p->has_allocator = allocator.alloc != nullptr;
    p->state = Ground;
    p->pen_fg = PACKED_DEFAULT_FG;
    p->pen_bg = PACKED_DEFAULT_BG;
    p->pen_attrs = 0;
    // The host tables come first because the three resets after them copy from there.
    parser_init_host_colors(p);
    parser_init_palette(p);
    for (int i = 0; i < 8; i++) parser_reset_special_color(p, i);
    parser_reset_dynamic_colors(p);
    int64_t rows = screen ? screen->rows : 0;
    int64_t cols = screen ? screen->cols : 0;
    parser_winops_init(p);
    p->cursor_row = p->cursor_col = 0;
    p->cursor_saved = p->cursor_saved_alt = SAVED_CURSOR_HOME;
    p->scroll_top = 0;
    p->scroll_bottom = 0;
    p->margin_left = 0;
    // Without a screen cols is 0 and this becomes -1, which parser_margins_active treats as no
    // margins, since the left margin is 0.
    p->margin_right = cols - 1;
    parser_reset_modes(p, true);
    p->vt_level = 5;
    p->c1_controls = false;
    p->decscl_7bit = 1;
    p->decsnls = p->decslpp = rows;
    p->cursor_style = 1;
    p->charset_g0 = p->charset_g1 = Charset::ASCII;
    p->charset_active = 0;
    parser_reset_tab_stops(p);
    if (p->has_allocator) parser_alloc_alt_buffers(p, rows, cols);
    p->response_bytes.clear();
    p->response_trace_remaining = p->csi_trace_remaining = p->osc_trace_remaining = p->dcs_trace_remaining = 8;
}

// Swapping with empty containers gives their memory back, which clear() need not do. The screen
// and the scrollback belong to the caller and are left alone.
void parser_destroy(Fast_Parser* p) {
    parser_free_alt_buffers(p);
    std::vector<uint8_t>().swap(p->response_bytes);
    std::vector<size_t>().swap(p->response_ends);
    std::vector<uint8_t>().swap(p->osc52_data);
    std::deque<Title_Stack_Entry>().swap(p->title_stack);
    std::unordered_map<int64_t, bool>().swap(p->dec_mode_state);
    std::unordered_map<int64_t, bool>().swap(p->dec_mode_saved);
}

// Returns the terminal to its starting state: cursor, pen, colours, modes, half-read input and
// both screen buffers. Colours go back to the host's tables, not to the built-in ones. Replies
// already queued are not discarded here.
void parser_full_reset(Fast_Parser* p) {
    // Has to come first: parser_reset_modes clears the alt_screen flag, and after that nothing
    // would tell that the buffers are still exchanged.
    if (p->modes.alt_screen) parser_swap_alt_screen(p);
    int64_t rows = p->screen ? p->screen->rows : 0;
    int64_t cols = p->screen ? p->screen->cols : 0;
    p->state = Ground;
    p->cursor_row = p->cursor_col = 0;
    p->cursor_saved = SAVED_CURSOR_HOME;
    p->cursor_saved_alt = SAVED_CURSOR_HOME;
    p->wrap_pending = false;
    p->scroll_top = 0;
    p->scroll_bottom = 0;
    p->margin_left = 0;
    p->margin_right = p->screen ? cols - 1 : 0;
    p->pen_fg = PACKED_DEFAULT_FG;
    p->pen_bg = PACKED_DEFAULT_BG;
    p->pen_attrs = 0;
    p->pen_ext_attrs = p->pen_underline = 0;
    parser_init_palette(p);
    for (int i = 0; i < 8; i++) parser_reset_special_color(p, i);
    parser_reset_dynamic_colors(p);
    parser_winops_init(p);
    p->title_set_hex = p->title_query_hex = false;
    parser_reset_modes(p, false);
    p->dec_mode_state.clear();
    p->dec_mode_saved.clear();
    p->dec_mode_saved_inline_count = 0;
    p->dec_protect = p->iso_protect = false;
    p->decsasd = p->decsace = 0;
    p->decsnls = p->decslpp = rows;
    p->cursor_style = 1;
    p->last_cell_width = 0;
    p->last_cell_valid = false;
    p->charset_g0 = p->charset_g1 = Charset::ASCII;
    p->charset_active = 0;
    parser_clear_sequence(p);
    // A half-received character and any unfinished string are dropped. With string_pending back at
    // Ground, a string terminator that arrives later finds nothing to dispatch.
    p->utf8_state = 0;
    p->utf8_codepoint = 0;
    p->string_len = 0;
    p->string_truncated = false;
    p->string_pending = Ground;
    p->decelf = p->declfkc = p->decsmkr = p->decssdt = 0;
    parser_reset_tab_stops(p);
    p->alt_screen_saved = false;
    if (p->screen) screen_clear(p->screen);
    // The inactive buffer becomes blank too, writing only the columns in use.
    if (p->alt_screen_cells && p->alt_screen_slot_used && p->alt_screen_line_wrapped_len > 0) {
        int64_t alt_rows = p->alt_screen_line_wrapped_len;
        // The width is not stored, so it is worked out from the lengths: 1920 cells in 24 rows
        // give 80. The length test above rules out a division by zero.
        int64_t alt_cols = p->alt_screen_cells_len / alt_rows;
        Combining_Pool* pool = p->screen ? &p->screen->combining_pool : nullptr;
        // With no combining marks in use there is nothing to release, so the slots are blanked
        // without a pool.
        if (pool && !combining_pool_in_use(pool)) pool = nullptr;
        for (int64_t slot = 0; slot < alt_rows; slot++)
            row_store_blank_slot(p->alt_screen_cells, p->alt_screen_line_wrapped, p->alt_screen_protect_dec,
                                 p->alt_screen_protect_iso, p->alt_screen_slot_used, slot, alt_cols, pool);
    }
    // A screen of another width is sent to 80 columns with its row count unchanged. This comes
    // last, when the fields above already have their reset values.
    if (p->screen && cols != 80) parser_winops_set_size(p, rows, 80);
}

// ---- Reply queue -------------------------------------------------------------

void parser_queue_response_bytes(Fast_Parser* p, const void* bytes, size_t length) {
    // An empty reply leaves no entry, so each end offset closes at least one byte.
    if (length == 0) return;
    if (!p->has_allocator) {
        VX_LOG_WARN("fast_terminal: response allocator missing; dropping response");
        return;
    }
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // Replies lie back to back and only the end offsets separate them: replies of 3 and 5 bytes in
    // an empty queue give the ends 3 and 8.
    p->response_bytes.insert(p->response_bytes.end(), b, b + length);
    p->response_ends.push_back(p->response_bytes.size());
}

// ---- Entering sequences --------------------------------------------------------

void parser_enter_csi(Fast_Parser* p) {
    // The dispatch reads parameters and intermediates from the record, so those of the sequence
    // before must be gone before the first byte is collected.
    parser_clear_sequence(p);
    p->state = CSI_Entry;
}

void parser_enter_dcs(Fast_Parser* p) {
    parser_clear_sequence(p);
    p->string_len = 0;
    p->string_truncated = false;
    p->state = DCS_Entry;
}

void parser_enter_osc(Fast_Parser* p) {
    // The number that opens an OSC string is collected in string_buf with the rest, so the
    // parameter fields are not touched.
    p->string_len = 0;
    p->state = OSC_String;
}

// ---- Byte loop -----------------------------------------------------------------

static void parser_collect_intermediate(Fast_Parser* p, uint8_t b) {
    // Holds private markers as well as intermediates. After four the rest are dropped without
    // notice, and the sequence is still dispatched.
    if (p->inter_count < 4) p->intermediate[p->inter_count++] = b;
}

static void parser_string_append(Fast_Parser* p, uint8_t b) {
    // string_len is a uint8_t, so stopping at 255 also keeps it from wrapping to 0 and overwriting
    // the start. Later bytes are lost and only the flag records it.
    if (p->string_len >= PARSER_STRING_MAX) {
        p->string_truncated = true;
        return;
    }
    p->string_buf[p->string_len++] = b;
}

// Consumes a run of parameter digits and separators starting at i, with
// exactly the effect of handling them one by one, keeping the parameter being
// built in locals; returns the index after the run.
static size_t parser_param_run(Fast_Parser* p, const uint8_t* bytes, size_t i, size_t length) {
    int count = p->param_count;
    int digits = p->param_digits;
    // Picks up the parameter that was open when the last chunk ended, so "12" in one chunk and
    // "34" in the next make 1234.
    uint32_t value = count ? p->params[count - 1] : 0;
    bool has = count ? p->param_has_value[count - 1] : false;
    for (; i < length; i++) {
        uint8_t c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (count == 0) {
                count = 1;
                p->param_sep[0] = 0;
                value = 0;
                has = false;
                digits = 0;
            }
            // Digits after the fifth counted one are ignored, so 123456 reads as 12345. Together
            // with the limit below this keeps the value within uint16_t: 99999 becomes 65535.
            if (digits >= 5) continue;
            has = true;
            // Leading zeros carry no value and use up none of the digits:
            // "0000000004" is 4, as other terminals read it.
            if (value == 0 && c == '0') continue;
            value = value * 10 + uint32_t(c - '0');
            if (value > 65535) value = 65535;
            digits++;
        } else if (c == ';' || c == ':') {
            // When all 16 parameters are taken, a further separator marks the digit count as full.
            // The digits after it are then skipped instead of being added to the sixteenth
            // parameter.
            if (count >= PARSER_MAX_PARAMS) {
                digits = 5;
                continue;
            }
            if (count > 0) {
                p->params[count - 1] = uint16_t(value);
                p->param_has_value[count - 1] = has;
            }
            // A separator is stored with the parameter it precedes, so "38:2" has ':' at index 1.
            // Index 0 holds 0 when the run began with a digit.
            p->param_sep[count] = c;
            count++;
            value = 0;
            has = false;
            digits = 0;
        } else {
            break;
        }
    }
    // The last parameter is stored even if the chunk ended in the middle of it, because the next
    // call reads it back from the record.
    if (count > 0) {
        p->params[count - 1] = uint16_t(value);
        p->param_has_value[count - 1] = has;
    }
    p->param_count = uint8_t(count);
    p->param_digits = uint8_t(digits);
    return i;
}

// A whole CSI sequence of digits and separators only, with its final byte
// inside this chunk (the run of a colour change or a cursor move), parsed in
// one pass and dispatched, with exactly the parameters the byte-by-byte path
// collects. `i` is the index after ESC '['; returns the index after the
// final byte, or 0 when the sequence needs the byte-by-byte path (a private
// marker, an intermediate, a control inside, a leading separator, or the
// chunk ends first), which then starts over from `i`.
static size_t parser_csi_whole(Fast_Parser* p, const uint8_t* bytes, size_t i, size_t length) {
    if (i >= length) return 0;
    // A return of 0 further down may leave parameters half filled. That does no harm, as the
    // caller then runs parser_enter_csi, which clears them again.
    parser_clear_sequence(p);
    int count = 0;
    int digits = 0;
    // The subtraction is unsigned, so bytes below '0' wrap to huge values and one comparison
    // checks both ends of the range. Any other first byte goes straight to the final-byte test,
    // which accepts a sequence without parameters such as ESC '[' 'm'.
    if (uint32_t(bytes[i]) - '0' <= 9) {
        for (;;) {
            // At most four digits, so no cap applies and leading zeros need no
            // care; a longer parameter, or one more than the record holds,
            // goes the byte-by-byte way.
            const size_t n = fast_digit_run16(bytes + i, length - i);
            // The length test guarantees a byte after the digits, which is read below as separator
            // or final byte. The count test comes before the store, so a seventeenth parameter is
            // never written.
            if (n > 4 || i + n >= length || count == PARSER_MAX_PARAMS) return 0;
            uint32_t value = 0;
            for (size_t k = 0; k < n; k++) value = value * 10 + (uint32_t(bytes[i + k]) - '0');
            i += n;
            p->params[count] = uint16_t(value);
            // An empty parameter still takes a place: "1;;3" gives three, the middle one with
            // value 0 and marked as not given.
            p->param_has_value[count] = n > 0;
            count++;
            const uint8_t c = bytes[i];
            if (c != ';' && c != ':') {
                // Digits that count, as parser_param_run keeps them.
                digits = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : value ? 1 : 0;
                break;
            }
            // After the sixteenth parameter there is no place for another separator. The next pass
            // then gives up and leaves the sequence to the byte-by-byte path.
            if (count < PARSER_MAX_PARAMS) p->param_sep[count] = c;
            i++;
        }
    }
    const uint8_t f = bytes[i];
    // Final bytes are 0x40 to 0x7E. An intermediate, a private marker or a control character falls
    // outside and takes the slower path.
    if (f < 0x40 || f > 0x7E) return 0;
    p->param_count = uint8_t(count);
    p->param_digits = uint8_t(digits);
    p->state = Ground;
    // SGR, the commonest sequence, goes straight to the pen: without an
    // intermediate it is the plain 'm' of parser_dispatch_csi.
    if (f == 'm' && p->screen)
        parser_select_graphic_rendition(p);
    else
        parser_dispatch_csi(p, f);
    return i + 1;
}

static uint32_t parser_finish_utf8(uint32_t cp, uint32_t* width) {
    if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    *width = fast_char_width(cp);
    return cp;
}

// Ends a string that an ESC interrupted. string_pending tells which kind it was, and string_buf
// still holds the text because the Escape state does not write to it. The field is cleared before
// the dispatch, so a second terminator does nothing more.
static void parser_string_terminated(Fast_Parser* p) {
    Parser_State pending = p->string_pending;
    p->string_pending = Ground;
    p->state = Ground;
    if (pending == DCS_Entry) {
        parser_dispatch_dcs(p);
    } else if (pending == OSC_String) {
        parser_dispatch_osc(p);
        p->string_truncated = false;
    }
}

// Ground-state handling of one byte; returns how many bytes were consumed.
static size_t parser_ground(Fast_Parser* p, const uint8_t* bytes, size_t length) {
    uint8_t b = bytes[0];
    // utf8_state counts the continuation bytes still to come. It lives in the record, so a
    // character may be split between chunks.
    if (p->utf8_state > 0) {
        if ((b & 0xC0) == 0x80) {
            // Each continuation byte adds 6 bits: E2 82 AC goes through 0x02 and 0x82 to 0x20AC.
            p->utf8_codepoint = (p->utf8_codepoint << 6) | (b & 0x3F);
            if (--p->utf8_state == 0) {
                uint32_t w = 1;
                uint32_t cp = parser_finish_utf8(p->utf8_codepoint, &w);
                parser_write_char(p, cp, w);
            }
            return 1;
        }
        // The character was cut short, so one U+FFFD stands for it and the current byte is then
        // handled afresh below: C3 41 prints U+FFFD and 'A'.
        p->utf8_state = 0;
        parser_write_char(p, 0xFFFD, 1);
    }
    if (b < 0x20) {
        parser_execute_c0(p, b);
        return 1;
    }
    if (b <= 0x7E) {
        // Insert mode takes the characters one by one. When the run writer takes nothing, the
        // single write below still consumes a byte; returning 0 would leave the byte loop stuck.
        if (!p->modes.insert_mode) {
            size_t n = parser_write_ascii_run(p, bytes, length);
            if (n > 0) return n;
        }
        parser_write_char(p, b, 1);
        return 1;
    }
    // DEL prints nothing and does nothing.
    if (b == 0x7F) return 1;
    // 0x80 to 0x9F are control characters only while 8-bit controls are recognised; otherwise they
    // are stray bytes, shown as U+FFFD.
    if (b <= 0x9F) {
        if (parser_8bit_recognised(p))
            parser_execute_c1(p, b);
        else
            parser_write_char(p, 0xFFFD, 1);
        return 1;
    }
    // A continuation byte without a lead byte, or a byte that cannot start a character; each one
    // gives its own U+FFFD.
    if (b <= 0xBF || b >= 0xF8) {
        parser_write_char(p, 0xFFFD, 1);
        return 1;
    }
    // The lead byte says how many bytes follow, and its low bits start the code point. Nothing is
    // written until the last of them arrives.
    if (b <= 0xDF) {
        p->utf8_state = 1;
        p->utf8_codepoint = b & 0x1F;
    } else if (b <= 0xEF) {
        p->utf8_state = 2;
        p->utf8_codepoint = b & 0x0F;
    } else {
        p->utf8_state = 3;
        p->utf8_codepoint = b & 0x07;
    }
    return 1;
}

// With `stop_at_resize`, returns right after the sequence that asked for a
// size change, so that the caller can make it before the bytes after it.
static size_t parser_feed_bytes(Fast_Parser* p, const uint8_t* bytes, size_t length, bool stop_at_resize) {
    // A request already waiting on entry must not stop the loop, or the call would return after
    // the first byte or sequence it handled.
    const bool resize_asked_before = p->resize_pending;
    size_t i = 0;
    while (i < length) {
        uint8_t b = bytes[i];
        switch (p->state) {
        case Ground:
            // CSI introducers are the most common control in shell output;
            // take ESC '[' in one step (same effect as through Escape).
            if (b == 0x1B && p->utf8_state == 0 && i + 1 < length && bytes[i + 1] == '[') {
                const size_t after = parser_csi_whole(p, bytes, i + 2, length);
                if (after == 0) {
                    parser_enter_csi(p);
                    i += 2;
                    continue;
                }
                i = after;
                if (stop_at_resize && !resize_asked_before && p->resize_pending) return i;
                continue;
            }
            i += parser_ground(p, bytes + i, length - i);
            continue;
        case Escape:
            // A control character inside a sequence is carried out at once, and the sequence goes
            // on unless the handler changes the state.
            if (b < 0x20) {
                parser_execute_c0(p, b);
            } else if (b < 0x30) {
                parser_collect_intermediate(p, b);
                p->state = Escape_Inter;
            } else if (b < 0x7F) {
                // Set before the dispatch, because the dispatched sequence may choose the next
                // state itself, as parser_enter_csi does.
                p->state = Ground;
                parser_dispatch_esc(p, b);
            } else {
                p->state = Ground;
            }
            break;
        case Escape_Inter:
            if (b < 0x20) {
                parser_execute_c0(p, b);
            } else if (b < 0x30) {
                parser_collect_intermediate(p, b);
            } else if (b < 0x7F) {
                p->state = Ground;
                parser_dispatch_esc(p, b);
            } else {
                p->state = Ground;
            }
            break;
        case CSI_Entry:
            if (b < 0x20) {
                parser_execute_c0(p, b);
            } else if (b >= '0' && b <= '9') {
                // Same as starting the first parameter with this digit.
                p->state = CSI_Param;
                i = parser_param_run(p, bytes, i, length);
                continue;
            } else if (b >= '<' && b <= '?') {
                parser_collect_intermediate(p, b);
                p->state = CSI_Param;
            } else if (b == ';') {
                p->params[0] = 0;
                p->params[1] = 0;
                p->param_sep[0] = 0;
                p->param_sep[1] = ';';
                p->param_count = 2;
                p->param_digits = 0;
                p->param_has_value[0] = false;
                p->param_has_value[1] = false;
                p->state = CSI_Param;
            } else if (b < 0x30) {
                parser_collect_intermediate(p, b);
                p->state = CSI_Inter;
            } else if (b >= 0x40 && b <= 0x7E) {
                p->state = Ground;
                parser_dispatch_csi(p, b);
            } else {
                p->state = CSI_Ignore;
            }
            break;
        case CSI_Param:
            if ((b >= '0' && b <= '9') || b == ';' || b == ':') {
                // The run moves i past its last byte, so the increment at the end of the loop must
                // be skipped.
                i = parser_param_run(p, bytes, i, length);
                continue;
            }
            if (b < 0x20) {
                parser_execute_c0(p, b);
            } else if (b < 0x30) {
                parser_collect_intermediate(p, b);
                p->state = CSI_Inter;
            } else if (b >= 0x40 && b <= 0x7E) {
                p->state = Ground;
                parser_dispatch_csi(p, b);
            } else {
                p->state = CSI_Ignore;
            }
            break;
        case CSI_Inter:
            if (b < 0x20) {
                parser_execute_c0(p, b);
            } else if (b < 0x30) {
                parser_collect_intermediate(p, b);
            } else if (b >= 0x40 && b <= 0x7E) {
                p->state = Ground;
                parser_dispatch_csi(p, b);
            } else {
                p->state = CSI_Ignore;
            }
            break;
        // Swallows the rest of a malformed sequence up to its final byte, so that its tail is not
        // printed as text. Nothing is dispatched.
        case CSI_Ignore:
            if (b < 0x20)
                parser_execute_c0(p, b);
            else if (b >= 0x40 && b <= 0x7E)
                p->state = Ground;
            break;
        case DCS_Entry:
        case DCS_Param:
        case DCS_Inter:
        case DCS_Passthrough:
        case DCS_Ignore:
            // ESC may be the first half of the string terminator, so the string is only remembered
            // as pending and is dispatched when the terminator is complete. The intermediate count
            // is reset because Escape appends to the same list.
            if (b == 0x1B) {
                p->string_pending = DCS_Entry;
                p->state = Escape;
                p->inter_count = 0;
            } else if (b == 0x9C && parser_8bit_recognised(p)) {
                p->state = Ground;
                p->string_pending = Ground;
                parser_dispatch_dcs(p);
            } else {
                // Control characters in the body, BEL among them, are stored and not carried out.
                parser_string_append(p, b);
            }
            break;
        case OSC_String:
            if (b == 0x1B) {
                p->string_pending = OSC_String;
                p->state = Escape;
                p->inter_count = 0;
            } else if (b == 0x07 || (b == 0x9C && parser_8bit_recognised(p))) {
                p->state = Ground;
                parser_dispatch_osc(p);
                p->string_truncated = false;
                p->string_pending = Ground;
            } else {
                parser_string_append(p, b);
            }
            break;
        // The contents are thrown away, not collected, and an ESC here does not set
        // string_pending, so these strings have no dispatch of their own.
        case SOS_PM_APC:
            if (b == 0x1B) {
                p->state = Escape;
                p->inter_count = 0;
            } else if (b == 0x9C && parser_8bit_recognised(p)) {
                p->state = Ground;
            }
            break;
        default:
            p->state = Ground;
            break;
        }
        i++;
        // Apart from the whole CSI sequences above, sequences are only ever
        // dispatched on this path, never on the runs of text and parameters.
        if (stop_at_resize && !resize_asked_before && p->resize_pending) return i;
    }
    return i;
}

void parser_feed(Fast_Parser* p, const uint8_t* bytes, size_t length) { parser_feed_bytes(p, bytes, length, false); }

size_t parser_feed_until_resize(Fast_Parser* p, const uint8_t* bytes, size_t length) {
    return parser_feed_bytes(p, bytes, length, true);
}

// Called by the ESC dispatch for ST.
void parser_string_terminator_seen(Fast_Parser* p) { parser_string_terminated(p); }
