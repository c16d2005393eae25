// The Diff kind's input: mouse selection, fold toggling, the minimap, the
// wheel, keys, and hunk and search-match navigation.
//
// With folding on, `selected_line` always holds a display row: clicks,
// keys, hunk navigation and drawing all count rows as they are shown.
#include "diff_view_internal.h"
#include "vxui_overlay.h"
#include "vxui_state.h"

#include <cmath>

using namespace diff_view;

namespace {

// SDL scancodes.
enum Scancode : int32_t {
    // Scancodes name key positions, not printed letters, so on other keyboard layouts these
    // shortcuts stay on the same physical keys.
    Key_F = 9, Key_M = 16, Key_N = 17, Key_P = 19, Key_Z = 29, Key_Escape = 41, Key_Home = 74, Key_Page_Up = 75,
    Key_End = 77, Key_Page_Down = 78, Key_Right = 79, Key_Left = 80, Key_Down = 81, Key_Up = 82,
};

VXUI_State* as_state(void* userdata) { return static_cast<VXUI_State*>(userdata); }
// Valid only while the base is at offset 0 of the record, as the kind table states.
VXUI_Diff* as_diff(VXUI_WidgetBase* w) { return reinterpret_cast<VXUI_Diff*>(w); }

const std::vector<Diff_Line_Location>& row_map(const VXUI_Diff& d) {
    return d.unified_view ? d.model.line_index.unified_map : d.model.line_index.left_map;
}

// A plain cast rounds toward zero and would turn -0.5, just above the first row, into row 0. Floor
// gives -1, which the range checks reject.
int64_t floor_row(float value) { return static_cast<int64_t>(std::floor(value)); }

// The map row behind a display row: the row itself without folding, the
// region's first row for a placeholder.
int64_t map_row_of(VXUI_Diff* d, int64_t display) {
    // Without folding the row comes back unchecked, so a caller must still test it against the
    // map, as hunk_of_map_row does.
    if (!vxui_diff_folding_active(d)) return display;
    const int64_t actual = diff_fold_visual_to_actual(&d->fold_state, display);
    // This must come before the sign of `actual` is read: for a row outside the mapping, a
    // negative value could be mistaken for a placeholder.
    if (display < 0 || display >= static_cast<int64_t>(d->fold_state.visual_to_actual.size())) return -1;
    if (actual >= 0) return actual;
    const int64_t k = -actual - 1;
    if (k >= static_cast<int64_t>(d->fold_state.regions.size())) return -1;
    return d->fold_state.regions[static_cast<size_t>(k)].start_line;
}

// The display row that shows a map row: itself without folding; the
// placeholder of its region when it is folded away.
int64_t display_row_of(VXUI_Diff* d, int64_t row) {
    if (!vxui_diff_folding_active(d)) return row;
    const Diff_Fold_State& f = d->fold_state;
    // Rows outside the mapping lead to 0 rather than -1, so callers can select the result
    // directly.
    if (row < 0 || row >= static_cast<int64_t>(f.actual_to_visual.size())) return 0;
    const int64_t v = f.actual_to_visual[static_cast<size_t>(row)];
    if (v >= 0) return v;
    // A hidden row has no display row of its own. If row 12 lies in folded region 1, covering rows
    // 10 to 20, the inner loop looks for the entry -2 and returns the index of that placeholder.
    for (size_t k = 0; k < f.regions.size(); ++k) {
        if (f.regions[k].start_line <= row && row < f.regions[k].end_line) {
            for (size_t i = 0; i < f.visual_to_actual.size(); ++i)
                if (f.visual_to_actual[i] == -static_cast<int64_t>(k) - 1) return static_cast<int64_t>(i);
        }
    }
    return 0;
}

// Gives -1 for a row outside the map, including the -1 that map_row_of returns on failure, so the
// two can be chained without a test between them.
int64_t hunk_of_map_row(const VXUI_Diff& d, int64_t row) {
    const std::vector<Diff_Line_Location>& m = row_map(d);
    if (row < 0 || row >= static_cast<int64_t>(m.size())) return -1;
    return m[static_cast<size_t>(row)].hunk_idx;
}

// The first row of the side-by-side map that belongs to hunk h; 0 when none.
int64_t first_left_row_of_hunk(const VXUI_Diff& d, int64_t h) {
    // The hunk_starts table is only used for unified rows, so in the left map the start has to be
    // searched for.
    const std::vector<Diff_Line_Location>& m = d.model.line_index.left_map;
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].hunk_idx == h) return static_cast<int64_t>(i);
    return 0;
}

// Moves the selection without calling on_line_select; only a click on a row does that. The shown
// range is left to the declare pass.
void select_and_show(VXUI_Diff* d, int64_t display, float height) {
    d->selected_line = display;
    vxui_diff_ensure_visible(d, display, height);
}

// Reads the hunk from the new selection, so it must run after select_and_show. A row that belongs
// to no hunk is reported as hunk 0.
void after_hunk_move(VXUI_Diff* d) {
    if (!d->on_hunk_navigate) return;
    const int64_t h = hunk_of_map_row(*d, map_row_of(d, d->selected_line));
    d->on_hunk_navigate(d, h < 0 ? 0 : h, d->callback_userdata);
}

void finish(VXUI_Diff* d, VXUI_State* state) { vxui_request_redraw(&d->parent, state); }

}  // namespace

void vxui_diff_goto_next_hunk(VXUI_Diff* d, float viewport_height) {
    // With nothing selected (-1) the search starts from the first row.
    const int64_t r = std::max<int64_t>(d->selected_line, 0);
    const int64_t current = hunk_of_map_row(*d, map_row_of(d, r));
    // A row without a hunk is treated as if it were in hunk 0, so the target is hunk 1.
    const int64_t t = current >= 0 ? current + 1 : 1;
    // Kept when there is no further hunk: from the last one the selection stays put, but it is
    // still scrolled into view and the callback still runs.
    int64_t row = r;
    const int64_t hunks = d->model.doc ? static_cast<int64_t>(d->model.doc->hunks.size()) : 0;
    if (d->model.doc && t < hunks) {
        const std::vector<int64_t>& starts = d->model.line_index.hunk_starts;
        if (t >= static_cast<int64_t>(starts.size())) row = 0;
        else if (d->unified_view) row = display_row_of(d, starts[static_cast<size_t>(t)]);
        else row = first_left_row_of_hunk(*d, t);
    }
    select_and_show(d, row, viewport_height);
    after_hunk_move(d);
}

void vxui_diff_goto_prev_hunk(VXUI_Diff* d, float viewport_height) {
    const int64_t r = std::max<int64_t>(d->selected_line, 0);
    const int64_t current = hunk_of_map_row(*d, map_row_of(d, r));
    const std::vector<int64_t>& starts = d->model.line_index.hunk_starts;
    // Row 0 is the result when no earlier hunk exists, so going back from the first hunk leads to
    // the top of the diff.
    int64_t row = 0;
    if (current >= 0) {
        // Goes to the start of the hunk before the current one, not to the start of the current
        // one: from the middle of hunk 2 it lands on the first row of hunk 1.
        const int64_t p = current - 1;
        if (p >= 0 && p < static_cast<int64_t>(starts.size()))
            row = d->unified_view ? display_row_of(d, starts[static_cast<size_t>(p)]) : first_left_row_of_hunk(*d, p);
    }
    select_and_show(d, row, viewport_height);
    after_hunk_move(d);
}

void diff_search_next_match(VXUI_Diff* d, float viewport_height) {
    Diff_Search_Results& res = d->search_state.results;
    if (res.matches.empty()) return;
    const int64_t n = static_cast<int64_t>(res.matches.size());
    // Wraps at the end, and an index of -1 starts at the first match. With three matches, 2 is
    // followed by 0.
    res.current_idx = res.current_idx + 1 >= n || res.current_idx < 0 ? 0 : res.current_idx + 1;
    select_and_show(d, res.matches[static_cast<size_t>(res.current_idx)].display_line, viewport_height);
}

void diff_search_prev_match(VXUI_Diff* d, float viewport_height) {
    Diff_Search_Results& res = d->search_state.results;
    if (res.matches.empty()) return;
    const int64_t n = static_cast<int64_t>(res.matches.size());
    // Wraps at the start, so with three matches 0 is followed by 2. An index beyond the list also
    // leads to the last match.
    res.current_idx = res.current_idx <= 0 || res.current_idx > n ? n - 1 : res.current_idx - 1;
    select_and_show(d, res.matches[static_cast<size_t>(res.current_idx)].display_line, viewport_height);
}

namespace {

void set_all_folds(VXUI_Diff* d, bool collapsed) {
    if (!vxui_diff_folding_active(d) || d->fold_state.regions.empty()) return;
    // The mappings are rebuilt once after the loop, and only if some region really changed its
    // state.
    bool changed = false;
    for (Fold_Region& r : d->fold_state.regions) {
        if (r.collapsed != collapsed) changed = true;
        r.collapsed = collapsed;
    }
    if (changed) diff_fold_rebuild_mappings(&d->fold_state);
}

}  // namespace

void vxui_diff_expand_all_folds(VXUI_Diff* d) { set_all_folds(d, false); }
void vxui_diff_collapse_all_folds(VXUI_Diff* d) { set_all_folds(d, true); }

bool vxui_diff_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Diff* d = as_diff(widget);
    const VXUI_MouseEvent* m = mouse_of(event);
    // Mouse positions and this rectangle share one coordinate space, so subtracting its origin
    // gives positions inside the widget.
    const VXUI_Rect r = d->parent.box_model.computed_rect;
    const int64_t total = vxui_diff_total_rows(*d);
    // Tested before the rows, because the row calculation below looks only at y and would take
    // clicks on the minimap too. The test of `total` keeps the division away from zero.
    if (d->show_minimap && m->x - r.x >= r.w - d->minimap_width && total > 0) {
        // Must be the same step that the minimap is drawn with. In a height of 300, 100 rows give
        // a step of 3, and a click at 250 selects row 83; 1000 rows give a step of 1 and row 250.
        const float s = std::max(r.h / static_cast<float>(total), 1.0f);
        const int64_t row = std::min(std::max(floor_row((m->y - r.y) / s), int64_t{0}), total - 1);
        select_and_show(d, row, r.h);
        finish(d, as_state(userdata));
        return true;
    }
    if (!(d->line_height > 0)) return false;
    // With an offset of 30 and a line height of 20, a click 45 below the top hits row 3, since 75
    // / 20 is 3.75.
    const int64_t row = floor_row((m->y - r.y + d->scroll_offset_y) / d->line_height);
    if (row < 0 || row >= total) return false;
    if (vxui_diff_folding_active(d)) {
        const int64_t actual = diff_fold_visual_to_actual(&d->fold_state, row);
        // A click on a placeholder toggles its region and returns, so it neither selects the row
        // nor calls on_line_select.
        if (actual < 0) {
            diff_fold_toggle_region(&d->fold_state, -actual - 1);
            // Counted again because the toggle changed the number of display rows; `total` still
            // holds the old number, and the offset must be limited by the new one.
            const float rows = static_cast<float>(vxui_diff_total_rows(*d));
            d->scroll_offset_y =
                std::min(std::max(d->scroll_offset_y, 0.0f), std::max(d->line_height * rows - r.h, 0.0f));
            vxui_diff_update_visible_range(d, r.h);
            d->parent.dirty_flags = static_cast<uint8_t>(
                d->parent.dirty_flags | vxui_bit(Dirty_Flag::Preferred_Size) | vxui_bit(Dirty_Flag::Text));
            finish(d, as_state(userdata));
            return true;
        }
    }
    d->selected_line = row;
    // The callback receives a display row, which differs from the map row when folded regions lie
    // above it.
    if (d->on_line_select) d->on_line_select(d, row, d->callback_userdata);
    finish(d, as_state(userdata));
    return true;
}

bool vxui_diff_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Diff* d = as_diff(widget);
    VXUI_State* state = as_state(userdata);
    const VXUI_MouseEvent* m = mouse_of(event);
    const VXUI_Rect r = d->parent.box_model.computed_rect;
    const int64_t total = vxui_diff_total_rows(*d);
    const int64_t old_hover = d->hover_line;
    const bool old_minimap = d->minimap_hover;
    if (d->show_minimap && m->x - r.x >= r.w - d->minimap_width) {
        d->minimap_hover = true;
        d->minimap_hover_y = m->y - r.y;
        // Over the minimap no row counts as hovered, so a tint left from the last move disappears.
        d->hover_line = -1;
    } else {
        d->minimap_hover = false;
        d->minimap_hover_y = -1;
        const int64_t row =
            d->line_height > 0 ? floor_row((m->y - r.y + d->scroll_offset_y) / d->line_height) : int64_t{-1};
        d->hover_line = row >= 0 && row < total ? row : -1;
    }
    // The hovered row is part of the widget's own drawing, under the row's
    // text: a fill over the text hid it.
    if (old_hover != d->hover_line) vxui_request_redraw(&d->parent, state);
    // The indicator, 2 high around the pointer, goes to the overlay and not into the widget's
    // geometry, so following the pointer needs no redraw of the rows.
    if (d->minimap_hover && d->minimap_hover_y >= 0 && d->minimap_hover_y < r.h && state) {
        vxui_overlay_submit_fill(state, {r.x + r.w - d->minimap_width, r.y + d->minimap_hover_y - 1, d->minimap_width, 2,
                                         theme_get_current()->diff.line_number_fg, 0});
    }
    const bool changed = old_hover != d->hover_line || old_minimap != d->minimap_hover;
    // The scene is marked even when the hover state is unchanged, as long as something is hovered:
    // the indicator moves within the minimap without changing either compared value.
    if ((changed || d->hover_line >= 0 || d->minimap_hover) && state && state->mark_scene_dirty)
        state->mark_scene_dirty(state->scene_dirty_userdata);
    return true;
}

bool vxui_diff_on_mouse_leave(VXUI_Event*, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Diff* d = as_diff(widget);
    // Nothing was hovered, so a redraw would change nothing.
    if (d->hover_line < 0 && !d->minimap_hover) return false;
    d->hover_line = -1;
    d->minimap_hover = false;
    d->minimap_hover_y = -1;
    vxui_request_redraw(&d->parent, as_state(userdata));
    return false;
}

bool vxui_diff_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Diff* d = as_diff(widget);
    const VXUI_Rect r = d->parent.box_model.computed_rect;
    // For a wheel event this field holds the amount turned, not a position. A positive amount
    // scrolls toward the top, three rows per unit: with a line height of 20, -1 adds 60 to the
    // offset.
    const float wheel = mouse_of(event)->y;
    const float rows = static_cast<float>(vxui_diff_total_rows(*d));
    d->scroll_offset_y = std::min(std::max(d->scroll_offset_y - wheel * d->line_height * 3, 0.0f),
                                  std::max(rows * d->line_height - r.h, 0.0f));
    if (!(d->scroll_offset_x >= 0)) d->scroll_offset_x = 0;
    vxui_diff_update_visible_range(d, r.h);
    finish(d, as_state(userdata));
    return true;
}

bool vxui_diff_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Diff* d = as_diff(widget);
    const VXUI_KeyEvent* k = key_of(event);
    const float h = d->parent.box_model.computed_rect.h;
    const bool shift = k->modifiers & VXUI_Mod_Shift, ctrl = k->modifiers & VXUI_Mod_Ctrl;
    const int64_t total = vxui_diff_total_rows(*d);
    // Counts only rows that fit completely: a height of 110 with rows of 20 gives 5. Without a
    // line height the page is 0 and the page keys do not move.
    const int64_t page = d->line_height > 0 ? floor_row(h / d->line_height) : 0;
    const bool has_matches = !d->search_state.results.matches.empty();
    switch (k->scancode) {
    case Key_F:
        if (!ctrl) return false;
        d->search_active = true;
        break;
    case Key_M: d->show_minimap = !d->show_minimap; break;
    case Key_N:
        // Search matches take precedence over hunks while there are any. Shift reverses the
        // direction for matches only; without matches the key with Shift is left unhandled.
        if (has_matches) {
            if (shift) diff_search_prev_match(d, h);
            else diff_search_next_match(d, h);
        } else {
            if (shift) return false;
            vxui_diff_goto_next_hunk(d, h);
        }
        break;
    case Key_P:
        // Goes backwards with or without Shift.
        if (has_matches) diff_search_prev_match(d, h);
        else vxui_diff_goto_prev_hunk(d, h);
        break;
    case Key_Z:
        // Tests the flag only. If the fold state has no model, set_all_folds does nothing, yet the
        // key still counts as handled.
        if (!d->folding_enabled) return false;
        if (shift) vxui_diff_collapse_all_folds(d);
        else vxui_diff_expand_all_folds(d);
        break;
    case Key_Escape:
        if (!d->search_active) return false;
        d->search_active = false;
        // Dropping the matches also returns the N and P keys to hunk navigation.
        diff_search_results_destroy(&d->search_state.results);
        d->search_state.query_len = 0;
        break;
    case Key_Home: select_and_show(d, 0, h); break;
    // In an empty diff this selects row 0, as Home does.
    case Key_End: select_and_show(d, std::max<int64_t>(total - 1, 0), h); break;
    case Key_Page_Up:
    case Key_Page_Down:
        if (total > 0) {
            const int64_t s = d->selected_line < 1 ? 0 : d->selected_line;
            const int64_t to = k->scancode == Key_Page_Up ? s - page : s + page;
            // Clamped to the existing rows: with 40 rows and a page of 10, Page Down from row 35
            // selects row 39.
            select_and_show(d, std::min(std::max<int64_t>(to, 0), total - 1), h);
        }
        break;
    case Key_Down:
        // With nothing selected, -1 is first raised to 0, so Down selects row 1, or row 0 if there
        // is only one.
        if (total > 0) select_and_show(d, std::min(std::max<int64_t>(d->selected_line, 0) + 1, total - 1), h);
        break;
    case Key_Up:
        if (total > 0) select_and_show(d, std::min(std::max<int64_t>(d->selected_line - 1, 0), total - 1), h);
        break;
    default: return false;
    }
    // Reached by each handled key, even when the selection did not move; unhandled keys have
    // returned false before this.
    finish(d, as_state(userdata));
    return true;
}
