// The Terminal widget's per-frame build: theme colours and the base
// palette, the row count, the bounded sync of dirty screen rows into the
// model's row cache (under the model's mutex), the rebuild of changed row
// geometry (outside it), totals and offsets, the copy into the slot, the
// instanced text draw list and the cursor. While the view is scrolled back
// the rows come from copies of scrollback lines instead of the live cache.
//
// Sections: theme, history rows, sync pass, build pass, totals, write,
// cursor, the build.
#include "terminal_view.h"

#include "fast_row_cache.h"
#include "fast_terminal.h"
#include "font_registry.h"
#include "sdl3.h"
#include "shape_writers.h"
#include "vx_app.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Nanoseconds of the wall clock. The deadlines of the sync and build passes and the age of the
// last output are measured with it, so output_last_time_ns has to come from the same clock.
int64_t realtime_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr uint8_t GEOMETRY_BIT = uint8_t(vxui_bit(Dirty_Flag::Geometry));

}  // namespace

// ---- Theme ----------------------------------------------------------------------------

uint64_t terminal_theme_palette_hash(const VXUI_Theme* theme) {
    const VXUI_Color_Palette& p = theme->palette;
    // Xor then multiply makes the order count: two colours that swap places give another hash. The
    // list covers the palette colours that derive_hues and make_readable read; a further one used
    // there has to be added here, or its change would not reach the terminal.
    uint64_t h = 0x14650fb0739d0383ull;
    for (VXUI_Color c : {p.bg, p.bg_subtle, p.bg_muted, p.fg, p.fg_muted, p.accent, p.success, p.warning, p.danger,
                         p.neutral_0, p.neutral_100, p.neutral_700, p.neutral_900})
        h = (h ^ uint64_t(vxui_color_pack(c))) * 0x100000001b3ull;
    return h;
}

namespace {

// Times 257 repeats the byte in both halves, so the ends of the range are met exactly: 255 becomes
// 65535 and 128 (0x80) becomes 0x8080.
Xcms_RGB16 rgb16(VXUI_Color c) { return {uint16_t(c.red * 257), uint16_t(c.green * 257), uint16_t(c.blue * 257)}; }

// True when the theme's colours changed since the last call.
bool update_theme_palette(VXUI_Terminal* t, const VXUI_Theme* theme) {
    const uint64_t hash = terminal_theme_palette_hash(theme);
    // The valid flag lets the first call through even if the hash happens to equal the field's
    // initial value.
    if (t->cached_theme_valid && hash == t->cached_theme_palette_hash) return false;
    t->cached_theme_valid = true;
    t->cached_theme_palette_hash = hash;
    t->cached_theme_bg = theme->palette.bg_subtle;
    t->cached_theme_fg = theme->palette.fg;
    t->cached_theme_cursor = theme->palette.accent;
    // Derived before the lock is taken, so the mutex is held just for handing the colours over.
    VXUI_Color base[16];
    terminal_theme_base_colors(theme, base);
    Fast_Terminal* term = t->terminal;
    std::lock_guard<std::mutex> lock(term->mutex);
    // The theme's colours are the ones the terminal starts with, so the
    // resets a program sends (OSC 104, 105, 110-119, the full reset) come
    // back to them and not to the parser's built-in ones.
    Fast_Parser& p = term->parser;
    for (int i = 0; i < 16; ++i) parser_set_host_color(&p, i, rgb16(base[i]));
    // Foreground and background are set twice, as colours 256 and 257 and as dynamic colours 0 and
    // 1. The two places have to stay in step.
    parser_set_host_color(&p, 256, rgb16(theme->palette.fg));
    parser_set_host_color(&p, 257, rgb16(theme->palette.bg_subtle));
    parser_set_host_dynamic_color(&p, 0, rgb16(theme->palette.fg));
    parser_set_host_dynamic_color(&p, 1, rgb16(theme->palette.bg_subtle));
    return true;
}

// ---- History rows --------------------------------------------------------------------------

// The view's offset into the scrollback, kept within what the model holds.
int64_t clamped_offset(const VXUI_Terminal* t, int64_t scrollback_count) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With 120 lines held, an offset of 500 becomes 120.
    return std::clamp<int64_t>(t->scroll_offset, 0, std::max<int64_t>(scrollback_count, 0));
}

// Copies the rows shown at `offset` lines back: scrollback lines first, then
// the top of the screen. The caller holds the model's mutex.
void rebuild_history_locked(VXUI_Terminal* t, int64_t rows, int64_t offset) {
    Fast_Terminal* term = t->terminal;
    Scrollback_Buffer* sb = &term->scrollback;
    // The vector owns its rows through raw pointers: surplus rows are destroyed before the resize
    // drops the pointers to them, and added slots are filled right after it.
    for (size_t i = size_t(rows); i < t->history_rows.size(); ++i) {
        row_cache_destroy(t->history_rows[i]);
        delete t->history_rows[i];
    }
    const size_t old = t->history_rows.size();
    t->history_rows.resize(size_t(rows));
    for (size_t i = old; i < t->history_rows.size(); ++i) {
        t->history_rows[i] = new Row_Cache();
        row_cache_init(t->history_rows[i], term->allocator);
    }
    const int64_t count = sb->count;
    for (int64_t r = 0; r < rows; ++r) {
        Row_Cache* rc = t->history_rows[size_t(r)];
        const int64_t line = count - offset + r;
        if (line < count) {
            // The expanded line is read from sb->view_line, which the next expansion uses again,
            // so the row is built from it at once. Its width is cut to the screen's columns, and a
            // line that cannot be expanded becomes an empty row.
            if (line >= 0 && scrollback_expand_line(sb, line))
                row_cache_build_from_cells(rc, sb->view_line.cells,
                                           std::min<int64_t>(sb->view_line.count, term->screen.cols),
                                           sb->combining_pool);
            else
                row_cache_build_from_cells(rc, nullptr, 0);
        } else {
            // A null result gives a row of zero cells, so the column count is not applied to a
            // missing array.
            const Fast_Cell* cells = screen_row_read(&term->screen, line - count);
            row_cache_build_from_cells(rc, cells, cells ? term->screen.cols : 0, &term->screen.combining_pool);
        }
    }
    // A value above zero is what switches terminal_view_row_cache from the live cache to these
    // copies.
    t->history_offset = offset;
}

}  // namespace

void terminal_view_free_history(VXUI_Terminal* t) {
    for (Row_Cache* rc : t->history_rows) {
        row_cache_destroy(rc);
        delete rc;
    }
    // Swapping with an empty vector gives back the storage too, which clear() would keep.
    std::vector<Row_Cache*>().swap(t->history_rows);
    // From here terminal_view_row_cache reads the live cache again and does not look for the
    // deleted rows.
    t->history_offset = 0;
}

// Chooses the source of a drawn row: the history copies while history_offset is above zero, the
// live cache otherwise. Null means there is no such row. The pointer is borrowed, and a history
// row is deleted when the view returns to the bottom or shows fewer rows.
const Row_Cache* terminal_view_row_cache(const VXUI_Terminal* t, int64_t r) {
    if (r < 0) return nullptr;
    if (t->history_offset > 0) return r < int64_t(t->history_rows.size()) ? t->history_rows[size_t(r)] : nullptr;
    if (t->terminal == nullptr || r >= t->terminal->cache.rows) return nullptr;
    return &t->terminal->cache.row_caches[r];
}

namespace {

// ---- Sync pass -------------------------------------------------------------------------------

struct Frame {
    VXUI_Terminal* t = nullptr;
    Fast_Terminal* term = nullptr;
    // Rows drawn in this frame. It can be smaller than the screen's row count when the widget is
    // lower than the screen.
    int64_t L = 0;
    int64_t start_ns = 0;
    // Used twice: the sync pass counts it from start_ns, the build pass from its own beginning, so
    // together they may take about double.
    int64_t budget_ns = 0;
    bool synced = false;         // a sync pass ran in this call
    bool scrolled = false;       // row geometry moved
    bool any_rebuilt = false;
    int64_t cursor_row = 0;      // clamped to the rows
    // Rows a scroll brought into view. Both passes handle them before their timed loops, so they
    // do not wait for a later frame.
    std::vector<int64_t> exposed;
};

// Brings one cached row up to date and clears its dirty mark; the caller holds the model's mutex.
// Validity is read before the update because the update may change it, and a row that was invalid
// needs new geometry even if the update reports no difference. The touched flag is set here and
// not reset, so it adds up over a whole pass.
void sync_row(Frame& f, int64_t r, bool* touched) {
    Screen_Cache& cache = f.term->cache;
    Fast_Screen& screen = f.term->screen;
    const bool invalid = r >= cache.rows || !cache.row_caches[r].valid;
    if (invalid || screen_row_dirty(&screen, r)) {
        const bool rebuilt = screen_cache_update_row(&cache, &screen, r);
        *touched = true;
        if (invalid || rebuilt) f.t->row_geom_dirty[size_t(r)] = 1;
    }
    screen_clear_row_dirty(&screen, r);
}

// Lists the rows a scroll leaves without old content, after cutting the region to the L drawn
// rows. For region 0 to 24 and 3 lines, Down gives rows 0 to 2 and the other direction 21 to 23;
// with 20 drawn rows the latter are 17 to 19. A scroll as long as the region or longer lists the
// whole of it.
void exposed_rows(const Scroll_Hint& h, int64_t L, std::vector<int64_t>* out) {
    const int64_t top = std::max<int64_t>(h.top, 0), end = std::min(L, h.bottom);
    if (h.lines <= 0 || top >= end) return;
    int64_t first = top, last = end;
    if (h.lines < end - top) {
        if (h.dir == Scroll_Dir::Down) last = top + h.lines;
        else first = end - h.lines;
    }
    for (int64_t r = first; r < last; ++r) out->push_back(r);
}

// Copies changed screen rows into the row cache in order of urgency: the pending scroll, the
// cursor's row and the one above, the exposed rows, then a walk around the remaining rows until
// the budget ends. The walk's position is kept in row_cache_sync_row for the next frame.
void sync_pass(Frame& f) {
    VXUI_Terminal* t = f.t;
    const int64_t L = f.L;
    if (t->row_cache_sync_row >= L) t->row_cache_sync_row = 0;
    if (t->row_geom_build_row >= L) t->row_geom_build_row = 0;
    // While output_sync_active is set the cache is left as it was, and the pending flag stays set
    // so that the rows are picked up afterwards.
    if (!t->row_cache_sync_pending || t->output_sync_active) return;
    f.synced = true;
    bool touched = false;
    int64_t visited = 0, first_visited = 0;
    {
        std::lock_guard<std::mutex> lock(f.term->mutex);
        Fast_Terminal* term = f.term;
        // A size the model took on its own (an application's request) leaves
        // the cache at the old size; rows past it could never be synced.
        if (term->cache.rows != term->screen.rows || term->cache.cols != term->screen.cols)
            screen_cache_resize(&term->cache, term->screen.rows, term->screen.cols);
        if (term->cache_stale.load() != 0) {
            // With the stale mark set, the pending hint is dropped and no cached row is moved by
            // it.
            term->screen.scroll_hint = Scroll_Hint{};
        } else {
            Scroll_Hint hint{};
            if (screen_cache_apply_scroll(&term->cache, &term->screen, &hint)) {
                touched = true;
                // While scrolled back the rows on screen are history rows:
                // the live rows' geometry is rebuilt when the view returns.
                if (t->history_offset == 0 && terminal_row_geom_apply_scroll(t, hint, L, t->row_geom_cell_h))
                    f.scrolled = true;
                else
                    terminal_row_geom_mark_dirty_range(t, hint, L);
                exposed_rows(hint, L, &f.exposed);
            }
        }
        if (L > 0) {
            // The cursor may stand below the drawn rows, so it is clamped before it is used as a
            // row index.
            f.cursor_row = std::clamp<int64_t>(term->parser.cursor_row, 0, L - 1);
            sync_row(f, f.cursor_row, &touched);
            if (f.cursor_row >= 1) sync_row(f, f.cursor_row - 1, &touched);
        }
        for (int64_t r : f.exposed) sync_row(f, r, &touched);
        // Both walks begin at the first exposed row, so the rows next to it are the first to
        // follow.
        if (!f.exposed.empty()) t->row_cache_sync_row = t->row_geom_build_row = f.exposed.front();
        // Counted from the start of the frame, so time spent waiting for the mutex uses up budget
        // as well.
        const int64_t deadline = f.start_ns + f.budget_ns;
        bool complete = true;
        int64_t r = t->row_cache_sync_row;
        first_visited = r;
        for (int64_t i = 0; i < L; ++i) {
            // When output_sync_pending is set the deadline is ignored: the held-back output is
            // copied in one pass instead of being spread over several frames.
            if (!t->output_sync_pending && realtime_ns() >= deadline) {
                complete = false;
                break;
            }
            sync_row(f, r, &touched);
            ++visited;
            // Goes round past the end: with 24 rows and a start at 20 the order is 20 to 23, then
            // 0 to 19.
            r = r + 1 < L ? r + 1 : 0;
        }
        // After a break this is the first row not visited, where the next pass goes on; after a
        // full round it is the starting row again.
        t->row_cache_sync_row = r;
        // The pending flags are cleared after a full round and no sooner. With no rows the loop
        // does not run and the pass counts as complete.
        if (complete) {
            t->row_cache_sync_pending = false;
            if (t->output_sync_pending) {
                t->output_sync_pending = false;
                t->output_pending_render = false;
            }
            term->cache_stale.exchange(0);
        }
    }
    // Publishes the part the walk visited. Because the walk goes round, start plus count may pass
    // L: start 20 and count 10 of 24 rows means 20 to 23 and 0 to 5. The generation is raised
    // last, so a reader that sees it change finds the other values stored.
    if (visited > 0) {
        f.term->viewport_hint_start_row.store(int32_t(first_visited));
        f.term->viewport_hint_count.store(int32_t(visited));
        f.term->viewport_hint_dirty.store(touched ? 1u : 0u);
        f.term->viewport_hint_gen.fetch_add(1);
    }
    if (touched) f.any_rebuilt = true;  // the history rows below follow the live screen
}

// Brings the history rows in line with the scroll offset: taken anew when the
// offset changed, the screen changed or the row count changed; dropped (and
// every row rebuilt from the live cache) when the view is back at the bottom.
void update_history(Frame& f, bool screen_changed) {
    VXUI_Terminal* t = f.t;
    int64_t offset;
    {
        std::lock_guard<std::mutex> lock(f.term->mutex);
        // The model may hold fewer lines than when the view was scrolled, so the offset is clamped
        // under the same lock that the copy is made under.
        offset = clamped_offset(t, f.term->scrollback.count);
        if (offset == 0 && t->history_offset == 0) return;
        const bool stale = offset != t->history_offset || (offset > 0 && screen_changed) ||
                           (offset > 0 && int64_t(t->history_rows.size()) != f.L) ||
                           (offset > 0 && f.term->scrollback.count != t->last_scrollback_count);
        if (!stale) return;
        if (offset > 0) rebuild_history_locked(t, f.L, offset);
        t->last_scrollback_count = f.term->scrollback.count;
    }
    // Done after the lock is released, as the copies belong to the view and not to the model.
    if (offset == 0) terminal_view_free_history(t);
    t->last_scroll_offset = offset;
    // The rows now have other contents or come from the other source, so geometry built before
    // does not fit any of them.
    std::fill(t->row_geom_dirty.begin(), t->row_geom_dirty.end(), uint8_t(1));
}

// ---- Build pass ---------------------------------------------------------------------------------

void build_pass(Frame& f, const Terminal_Row_Style& style_in, Widget_Geometry_Context* ctx, Xcms_RGB16* palette) {
    VXUI_Terminal* t = f.t;
    int64_t cursor_row;
    uint32_t underline_colors[256];
    size_t underline_count;
    {
        // Palette, underline colours and cursor are copied in one go, so the rows can be built
        // after the lock is released, from colours that do not change midway.
        std::lock_guard<std::mutex> lock(f.term->mutex);
        std::copy(f.term->parser.palette_colors, f.term->parser.palette_colors + 256, palette);
        const std::vector<Packed_Color>& table = f.term->screen.underline_colors;
        // The limit is the size of the local array; further underline colours are left out.
        underline_count = std::min<size_t>(table.size(), 256);
        std::copy_n(table.begin(), underline_count, underline_colors);
        cursor_row = f.term->parser.cursor_row;
    }
    // After a sync pass its cursor row is kept, since that is the row it brought up to date.
    // Without one the row has not been set yet.
    if (!f.synced && f.L > 0) f.cursor_row = std::clamp<int64_t>(cursor_row, 0, f.L - 1);
    Terminal_Row_Style style = style_in;
    // The style points into this call's arrays, so a row must not keep these pointers after the
    // build.
    style.palette = palette;
    style.underline_colors = underline_colors;
    style.underline_color_count = underline_count;
    // Builds one row if it is dirty or not valid. An index outside the drawn rows is ignored,
    // which lets the calls below pass cursor_row - 1 without a check when the cursor is in row 0.
    auto build = [&](int64_t r) {
        if (r < 0 || r >= f.L) return;
        Terminal_Row_Geometry& row = t->row_geom[size_t(r)];
        if (!t->row_geom_dirty[size_t(r)] && row.valid) return;
        // The row's vertical position goes into its geometry, so a row that moves needs its
        // geometry shifted or built anew.
        terminal_row_geom_prepare(&row, t, terminal_view_row_cache(t, r), style, float(r) * style.cell_h, ctx);
        t->row_geom_upload_dirty[size_t(r)] = 1;
        ++t->rows_built;
        // Another hash means the row's sizes changed. The rows after it then start elsewhere in
        // the slot, so copying this row alone would not do.
        if (row.decl_hash != t->row_geom_decl_hash[size_t(r)]) {
            t->row_geom_decl_hash[size_t(r)] = row.decl_hash;
            t->row_geom_full_copy = true;
        }
        t->row_geom_dirty[size_t(r)] = 0;
        f.any_rebuilt = true;
    };
    // These rows are built whatever the time; the deadline is set after them.
    for (int64_t r : f.exposed) build(r);
    build(f.cursor_row);
    build(f.cursor_row - 1);
    const int64_t deadline = realtime_ns() + f.budget_ns;
    int64_t r = t->row_geom_build_row;
    for (int64_t i = 0; i < f.L; ++i) {
        if (realtime_ns() >= deadline) break;
        build(r);
        r = r + 1 < f.L ? r + 1 : 0;
    }
    // Rows the deadline cut off stay dirty, which keeps the cache invalid and brings another
    // frame; that frame goes on from this row.
    t->row_geom_build_row = r;
}

// ---- Totals ----------------------------------------------------------------------------------------

void build_offsets(VXUI_Terminal* t, int64_t L) {
    // The totals are summed first because the second loop looks up each row's fonts in the
    // finished total.
    Geometry_Decl total{};
    for (int64_t r = 0; r < L; ++r) geometry_decl_accumulate(&total, &t->row_geom[size_t(r)].decl);
    t->row_geom_decl = total;
    const uint64_t hash = terminal_decl_hash(total);
    if (hash != t->row_geom_decl_hash_total) t->row_geom_full_copy = true;
    t->row_geom_decl_hash_total = hash;
    if (L < 1) return;
    if (int64_t(t->row_geom_offsets.size()) < L) t->row_geom_offsets.resize(size_t(L));
    Terminal_Row_Geometry_Offsets run{};
    for (int64_t r = 0; r < L; ++r) {
        // Stored before the row's own sizes are added, so it is where the row begins: fill vertex
        // counts of 4, 0 and 8 give offsets 0, 4 and 4 with a total of 12.
        t->row_geom_offsets[size_t(r)] = run;
        const Geometry_Decl& d = t->row_geom[size_t(r)].decl;
        run.fill_v_offset += d.fill_verts;
        run.fill_i_offset += d.fill_indices;
        run.stroke_v_offset += d.stroke_verts;
        run.stroke_i_offset += d.stroke_indices;
        run.simple_rect_offset += d.simple_rect_count;
        run.simple_line_offset += d.simple_line_count;
        for (int32_t i = 0; i < d.text_font_count && i < GEOMETRY_MAX_FONTS; ++i) {
            // A font's index in the row need not be its index in the total. If a row's first font
            // is the third of the total, its text_verts[0] is added at position 2.
            const int64_t k = terminal_text_draw_font_slot(nullptr, &total, d.text_fonts[i]);
            if (k < 0) continue;
            run.text_v_offsets[k] += d.text_verts[i];
            run.text_i_offsets[k] += d.text_indices[i];
        }
    }
}

// Fits the per-row arrays to L and, on a change, starts everything derived from them over. The
// arrays must keep the same length, because the passes index them with one row number.
void resize_buffers(VXUI_Terminal* t, int64_t L) {
    const size_t n = size_t(std::max<int64_t>(L, 0));
    if (int64_t(n) == t->row_geom_rows && t->row_geom.size() == n && t->row_geom_dirty.size() == n) return;
    // Rows that fall away are destroyed while they are still reachable; the resize comes after.
    for (size_t r = n; r < t->row_geom.size(); ++r) terminal_row_geom_destroy(&t->row_geom[r]);
    t->row_geom.resize(n);
    t->row_geom_dirty.assign(n, 1);
    t->row_geom_offsets.assign(n, Terminal_Row_Geometry_Offsets{});
    t->row_geom_upload_dirty.assign(n, 0);
    t->row_geom_decl_hash.assign(n, 0);
    t->row_geom_rows = int64_t(n);
    t->row_geom_cache_valid = false;
    t->row_geom_base_offsets = {};
    t->row_geom_decl = {};
    t->row_geom_decl_hash_total = 0;
    t->row_geom_full_copy = true;
    // Added rows may not have been read from the screen in an earlier pass, so a new sync is asked
    // for.
    t->row_cache_sync_pending = true;
    t->terminal_text_draws.clear();
    t->terminal_text_instances.clear();
    t->row_cache_sync_row = t->row_geom_build_row = 0;
}

// ---- Write ---------------------------------------------------------------------------------------------

void write_rows(VXUI_Terminal* t, int64_t L, Geometry_Slot* slot, Geometry_Write_Cursor* cursor) {
    // Text offsets stay zero here: the start of each font's text is taken from the slot, not from
    // the write cursor.
    Terminal_Row_Geometry_Offsets base{};
    base.fill_v_offset = cursor->v_offset;
    base.fill_i_offset = cursor->i_offset;
    base.simple_rect_offset = cursor->simple_rect_offset;
    base.simple_line_offset = cursor->simple_line_offset;
    const bool full = !t->row_geom_cache_valid || t->row_geom_full_copy || int64_t(t->row_geom_offsets.size()) < L ||
                      int64_t(t->row_geom_upload_dirty.size()) < L;
    if (full) {
        // One set of offsets is passed through all rows, so each row lands behind the one before
        // it.
        Terminal_Row_Geometry_Offsets c = base;
        for (int64_t r = 0; r < L; ++r) terminal_row_geom_copy_to_slot(&t->row_geom[size_t(r)], slot, &t->row_geom_decl, &c);
        t->row_geom_full_copy = true;  // the store uploads the whole range
    } else {
        for (int64_t r = 0; r < L; ++r) {
            if (!t->row_geom_upload_dirty[size_t(r)]) continue;
            const Terminal_Row_Geometry_Offsets& o = t->row_geom_offsets[size_t(r)];
            // A copy is changed, so the stored offsets stay relative to the first row and serve
            // the next frame too.
            Terminal_Row_Geometry_Offsets c = o;
            c.fill_v_offset += base.fill_v_offset;
            c.fill_i_offset += base.fill_i_offset;
            c.simple_rect_offset += base.simple_rect_offset;
            c.simple_line_offset += base.simple_line_offset;
            terminal_row_geom_copy_to_slot(&t->row_geom[size_t(r)], slot, &t->row_geom_decl, &c);
        }
    }
    const Geometry_Decl& d = t->row_geom_decl;
    // Moved on by the totals and not by what was copied, so whatever is drawn next lands behind
    // the rows even when few or none were written.
    cursor->v_offset = base.fill_v_offset + d.fill_verts;
    cursor->i_offset = base.fill_i_offset + d.fill_indices;
    cursor->simple_rect_offset = base.simple_rect_offset + d.simple_rect_count;
    cursor->simple_line_offset = base.simple_line_offset + d.simple_line_count;

    // The instanced draws the renderer issues for this widget.
    t->terminal_text_draws.clear();
    t->terminal_text_instances.clear();
    if (L < 1 || int64_t(t->row_geom_offsets.size()) < L) return;
    for (int64_t r = 0; r < L; ++r) {
        const Terminal_Row_Geometry& row = t->row_geom[size_t(r)];
        if (!row.valid || row.text_draws.empty()) continue;
        // A row's draws count instances from the row's own start. If the first row has 80
        // instances, a draw at 5 in the second row becomes 85 in the joined list.
        const uint32_t preceding = uint32_t(t->terminal_text_instances.size());
        t->terminal_text_instances.insert(t->terminal_text_instances.end(), row.text_instances.begin(),
                                          row.text_instances.end());
        for (const Terminal_Text_Draw& draw : row.text_draws) {
            if (draw.index_count == 0 || draw.instance_count == 0) continue;
            const int64_t s = terminal_text_draw_font_slot(nullptr, &t->row_geom_decl, draw.font);
            if (s < 0) continue;
            Terminal_Text_Draw out = draw;
            // The vertex offset is the font's start in the slot for all rows; the row's own place
            // enters through first_index alone.
            out.vertex_offset = slot->text_v_offsets[s];
            out.first_index = draw.first_index + slot->text_i_offsets[s] + t->row_geom_offsets[size_t(r)].text_i_offsets[s];
            out.instance_offset = draw.instance_offset + preceding;
            t->terminal_text_draws.push_back(out);
        }
    }
}

// Asks for another frame to finish work the budget cut off. Without a current app just the
// widget's flag is set.
void request_frame(VXUI_Terminal* t) {
    t->parent.dirty_flags |= GEOMETRY_BIT;
    if (VX_App_View* app = vx_app_current()) app->scene_dirty = app->render_requested = app->rebuild_next_frame = true;
}

}  // namespace

// ---- The build ------------------------------------------------------------------------------------------

void terminal_row_geom_build(Geometry_Decl* out, VXUI_Terminal* t, const VXUI_Theme* theme, Geometry_Slot* slot,
                             Widget_Geometry_Context* ctx, VXUI_Rect bounds, uint32_t mode) {
    if (theme == nullptr) theme = theme_get_current();
    VX_App* app = ctx ? ctx->state : nullptr;
    const bool declare = mode & TERMINAL_MODE_DECLARE;
    // A write without a usable slot is dropped, while a declare in the same call still runs.
    const bool write = (mode & TERMINAL_MODE_WRITE) && slot && slot->valid;
    Geometry_Write_Cursor cursor{};
    const uint32_t bg = vxui_color_pack(theme->palette.bg_subtle);

    // 1. Background.
    if (declare) geometry_emit_filled_rect(out, nullptr, ctx, nullptr, bg, TERMINAL_MODE_DECLARE, 0, 0, bounds.w, bounds.h, 0);
    if (write) geometry_emit_filled_rect(nullptr, slot, ctx, &cursor, bg, TERMINAL_MODE_WRITE, 0, 0, bounds.w, bounds.h, 0);
    // Without a terminal the widget is its background alone.
    if (t == nullptr || t->terminal == nullptr) return;
    Terminal_Row_Geometry_Offsets base{};
    if (declare) {
        base.fill_v_offset = out->fill_verts;
        base.fill_i_offset = out->fill_indices;
        base.simple_rect_offset = out->simple_rect_count;
        base.simple_line_offset = out->simple_line_count;
    } else {
        base.fill_v_offset = cursor.v_offset;
        base.fill_i_offset = cursor.i_offset;
        base.simple_rect_offset = cursor.simple_rect_offset;
        base.simple_line_offset = cursor.simple_line_offset;
    }
    // If the geometry ahead of the rows changed size, the rows start elsewhere in the slot, and
    // those already there have to be copied again.
    if (std::memcmp(&base, &t->row_geom_base_offsets, sizeof base) != 0) t->row_geom_full_copy = true;
    t->row_geom_base_offsets = base;

    // 2, 3. Theme colours, faces and cell size.
    bool full_rebuild = update_theme_palette(t, theme);
    const Terminal_Cell_Metrics metrics = terminal_cell_metrics(theme);
    const Font_Asset faces[4] = {font_asset_for_type(VXUI_Font_Type::Code), font_asset_for_type(VXUI_Font_Type::CodeBold),
                                 font_asset_for_type(VXUI_Font_Type::CodeItalic),
                                 font_asset_for_type(VXUI_Font_Type::CodeLight)};
    float cw = 0, ch = 0;
    terminal_compute_cell_size(t, faces[0], app, metrics, &cw, &ch);
    const bool simple_rect = app && app->simple.simple_rect_ready && app->simple.simple_rect_batch;
    // These values go into the geometry of the rows, so a change in any of them makes the built
    // rows unusable. They are stored right after the comparison for the next frame.
    if (cw != t->row_geom_cell_w || ch != t->row_geom_cell_h || metrics.font_size != t->row_geom_font_size ||
        faces[0] != t->row_geom_font || faces[1] != t->row_geom_font_bold || faces[2] != t->row_geom_font_italic ||
        faces[3] != t->row_geom_font_light || simple_rect != t->row_geom_simple_rect)
        full_rebuild = true;
    t->row_geom_cell_w = cw;
    t->row_geom_cell_h = ch;
    t->row_geom_font_size = metrics.font_size;
    t->row_geom_font = faces[0];
    t->row_geom_font_bold = faces[1];
    t->row_geom_font_italic = faces[2];
    t->row_geom_font_light = faces[3];
    t->row_geom_simple_rect = simple_rect;
    if (full_rebuild) t->row_geom_cache_valid = false;

    // 4. Row count: a partly visible last row is drawn too.
    int64_t screen_rows;
    {
        std::lock_guard<std::mutex> lock(t->terminal->mutex);
        screen_rows = t->terminal->screen.rows;
    }
    // At a height of 500 and cells of 18 this gives 27 whole rows plus 1, limited by the screen's
    // rows. The clamp comes before the conversion to an integer, so a huge quotient cannot
    // overflow it, and a cell height of zero gives no rows.
    int64_t L = ch > 0 ? std::min<int64_t>(int64_t(std::clamp(bounds.h / ch, 0.0f, float(TERMINAL_MAX_GRID))) + 1,
                                           screen_rows)
                       : 0;
    L = std::max<int64_t>(L, 0);
    // Has to come before the passes, since they use row numbers below L as indices without
    // checking the array sizes.
    resize_buffers(t, L);

    Frame f;
    f.t = t;
    f.term = t->terminal;
    f.L = L;
    f.start_ns = realtime_ns();
    {
        // In nanoseconds: 50 rows get 2 ms plus 1 ms, and from 300 rows on it stays at 8 ms.
        int64_t budget = L <= 0 ? 2000000 : L > 100000 ? 8000000 : 2000000 + std::min<int64_t>(L * 20000, 6000000);
        // Output within the last 100 ms counts as streaming and raises the budget to 16 ms, as
        // does output that is waiting to be shown.
        const bool streaming = t->output_last_time_ns > 0 && f.start_ns - t->output_last_time_ns <= 100000000;
        if (streaming || t->output_pending_render || t->output_sync_pending) budget = 16000000;
        f.budget_ns = budget;
    }

    // 5. Sync and build (declare only).
    if (declare) {
        sync_pass(f);
        // At this point any_rebuilt still means that the sync pass found changes on the screen. It
        // is reset below so that it then tells whether row geometry was built.
        update_history(f, f.any_rebuilt);
        if (full_rebuild) std::fill(t->row_geom_dirty.begin(), t->row_geom_dirty.end(), uint8_t(1));
        f.any_rebuilt = false;
        // The palette pointer is null here and is set by build_pass in its own copy. The value
        // after the cell size is three quarters of the font size plus half the spare height: 14
        // for size 16 in a cell 20 high.
        Terminal_Row_Style style{t->cached_theme_bg, t->cached_theme_fg, faces[0], faces[1], faces[2], faces[3],
                                 cw, ch, 0.75f * metrics.font_size + 0.5f * (ch - metrics.font_size),
                                 metrics.font_size, nullptr};
        Xcms_RGB16 palette[256];
        build_pass(f, style, ctx, palette);
        // 6. Totals and offsets.
        if (f.any_rebuilt || f.scrolled || full_rebuild) build_offsets(t, L);
        // 7. Validity.
        if (t->row_cache_sync_pending && !t->output_sync_active) {
            t->row_geom_cache_valid = false;
        } else {
            // Reached also while output is being held back: a sync that is waiting for that does
            // not make the cache invalid, so it does not request frame after frame.
            bool valid = true;
            for (int64_t r = 0; r < L && valid; ++r) valid = !t->row_geom_dirty[size_t(r)] && t->row_geom[size_t(r)].valid;
            t->row_geom_cache_valid = valid;
        }
        if (!t->row_geom_cache_valid) request_frame(t);
        // 8.
        geometry_decl_accumulate(out, &t->row_geom_decl);
    } else if (!t->row_geom_cache_valid) {
        // A call that does not declare builds no rows, so it can do no more than ask for a frame
        // that does.
        request_frame(t);
    }
    // 9.
    if (write) write_rows(t, L, slot, &cursor);

    // 10. Cursor.
    int64_t crow, ccol, cols;
    bool visible;
    {
        std::lock_guard<std::mutex> lock(t->terminal->mutex);
        crow = t->terminal->parser.cursor_row;
        ccol = t->terminal->parser.cursor_col;
        visible = t->terminal->parser.modes.cursor_visible;
        cols = t->terminal->screen.cols;
    }
    crow += t->history_offset;  // scrolled back, the live rows sit lower
    // With the view 20 lines back and 24 rows drawn, a cursor in row 5 would be at row 25 and is
    // left out.
    if (!visible || crow < 0 || crow >= L || ccol < 0 || ccol >= cols) return;
    const uint32_t accent = vxui_color_pack(theme->palette.accent);
    const float x = float(ccol) * cw, y = float(crow) * ch;
    if (declare) {
        geometry_emit_filled_rect(out, nullptr, ctx, nullptr, accent, TERMINAL_MODE_DECLARE, x, y, cw, ch, 0);
        if (SDL_Window* focus = SDL_GetKeyboardFocus()) {
            // SDL takes the area in window coordinates, hence the widget's origin is added. It
            // reaches from the cursor to the widget's right edge.
            const SDL_Rect area{int(bounds.x + x), int(bounds.y + y), int(bounds.w - x), int(ch)};
            SDL_SetTextInputArea(focus, &area, 0);
        }
    }
    // write_rows has moved the write cursor past the rows, so this rectangle does not overwrite
    // their geometry.
    if (write) geometry_emit_filled_rect(nullptr, slot, ctx, &cursor, accent, TERMINAL_MODE_WRITE, x, y, cw, ch, 0);
}
