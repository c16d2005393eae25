// The finder's listeners: focus, pointer, typed text and keys. Edits go by
// whole code points, so the query and every path it becomes stay valid
// UTF-8 for the text drawing.
#include "editing_common.h"
#include "ff_grid_model.h"
#include "fuzzy_finder.h"
#include "sdl3.h"
#include "vxui_focus.h"
#include "vxui_grid.h"
#include "vxui_state.h"
#include "vxui_widget_overlays.h"

#include <algorithm>
#include <string>

using namespace editing;

namespace {

// A null widget stays null through the cast, so the listeners test the finder they get back, not
// the widget they were given.
VXUI_FuzzyFinder* as_finder(VXUI_WidgetBase* w) { return reinterpret_cast<VXUI_FuzzyFinder*>(w); }

// A grid that is missing, has no interface or has an interface without a core counts as 0 rows, so
// callers handle "no model" and "no results" the same way.
int64_t model_rows(VXUI_Grid* g) { return g && g->interface && g->interface->core ? grid_model_row_count(g) : 0; }

// The query runs first because it can swap the folder and the result model; the dropdown is then
// shown over the new results.
void after_edit(VXUI_FuzzyFinder* f) {
    fuzzy_finder_requery(f);
    fuzzy_finder_show_dropdown(f->state_ref, f);
    set_dirty(f->parent, {Dirty_Flag::Preferred_Size, Dirty_Flag::Text});
    request_redraw();
}

// Returns a view into the caller's text, so it must be copied before that text changes. Only ASCII
// blanks are removed.
std::string_view trim_ascii(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Takes the selected result or, when there is no path to take, the trimmed typed text, so a name
// outside the list can still be entered. The dropdown closes in either case, even if nothing was
// reported.
void choose(VXUI_FuzzyFinder* f) {
    VXUI_State* state = f->state_ref;
    std::string path;
    // A selected row of -1 is raised to 0, so choosing with no selection takes the first result.
    if (f->grid_ctx && f->result_grid)
        path = std::string(ff_grid_path_at_row(f->grid_ctx, std::max<int64_t>(0, f->result_grid->hot.selected_row)));
    if (!path.empty()) {
        // The query text is replaced without running a new query, so the result list still belongs
        // to what was typed before.
        if (f->widget_state) {
            f->widget_state->query_buf = path;
            f->widget_state->cursor_pos = int64_t(path.size());
            set_dirty(f->parent, {Dirty_Flag::Preferred_Size, Dirty_Flag::Text});
            request_redraw();
        }
        if (f->on_select) f->on_select(path, f->callback_userdata);
    } else if (f->widget_state) {
        const std::string typed(trim_ascii(f->widget_state->query_buf));
        if (!typed.empty() && f->on_select) f->on_select(typed, f->callback_userdata);
    }
    fuzzy_finder_close_dropdown(state, f);
}

// Steps the selection by one row and stops at the ends. The dropdown opens even when there are no
// rows to move through.
void move_selection(VXUI_FuzzyFinder* f, int direction) {
    fuzzy_finder_show_dropdown(f->state_ref, f);
    VXUI_Grid* g = f->result_grid;
    const int64_t n = model_rows(g);
    if (n <= 0) return;
    const int64_t sel = g->hot.selected_row;
    // With 5 rows, up from 0 stays at 0 and down from 4 stays at 4. From -1 both directions land
    // on 0, and a stale selection of 9 is pulled back to 4.
    const int64_t row = direction < 0 ? std::min(std::max<int64_t>(sel, 1) - 1, n - 1)
                                      : std::min(std::max<int64_t>(sel, -1) + 1, n - 1);
    g->hot.selected_row = int32_t(row);
    grid_scroll_row_into_view(g, row);
    set_dirty(g->parent, {Dirty_Flag::Geometry});
    request_redraw();
}

// Either code is enough: the scancode matches the key's position, the keycode the letter the
// keyboard layout gives it.
bool ctrl_key(const VXUI_KeyEvent* k, int32_t scancode, int32_t keycode) {
    return (k->modifiers & VXUI_Mod_Ctrl) && (k->scancode == scancode || k->keycode == keycode);
}

}  // namespace

// Inserts at the cursor, a byte offset into the query. With all_selected set, the old query is
// dropped first and the text starts at 0.
void action_insert_text(fuzzy_finder_widget::Widget_State* s, std::string_view text) {
    if (!s || text.empty()) return;
    if (s->all_selected) {
        s->query_buf.clear();
        s->cursor_pos = 0;
        s->all_selected = false;
    }
    const std::string clean = utf8_sanitize(text);
    std::string& q = s->query_buf;
    // The offset is clamped to the query and then moved back to the start of a code point: a
    // cursor of 1 inside a two-byte character becomes 0, so the insertion can't split it.
    const int64_t c = utf8_floor(q, clamp64(s->cursor_pos, 0, int64_t(q.size())));
    q.insert(size_t(c), clean);
    // Advances by the sanitized length, which may differ from the length of the incoming text.
    s->cursor_pos = c + int64_t(clean.size());
}

bool fuzzy_finder_on_focus_lost(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata) {
    VXUI_FuzzyFinder* f = as_finder(w);
    if (!f || !f->widget_state) return false;
    VXUI_State* state = userdata ? as_state(userdata) : f->state_ref;
    // Focus moving into the result grid keeps the dropdown open; otherwise pressing on a result
    // would close the list under the pointer. No event, or no gaining widget, counts as leaving.
    bool into_dropdown = false;
    if (f->dropdown_enabled && state) {
        const VXUI_UIIndex gi = fuzzy_finder_result_grid_index(state, f);
        const VXUI_UIIndex gaining = e ? as_focus(e)->related_widget : -1;
        into_dropdown = gi >= 0 && gaining >= 0 && vxui_widget_is_inside(state, gaining, gi);
    }
    stop_text_input();
    f->widget_state->show_cursor = false;
    if (!into_dropdown) fuzzy_finder_close_dropdown(state, f);
    set_dirty(f->parent, {Dirty_Flag::Geometry});
    request_redraw();
    return true;
}

// Without a state only text input starts; focus and dropdown need one.
bool fuzzy_finder_on_mouse_down(VXUI_Event*, VXUI_WidgetBase* w, void* userdata) {
    VXUI_FuzzyFinder* f = as_finder(w);
    if (!f) return false;
    VXUI_State* state = as_state(userdata);
    if (state) {
        f->state_ref = state;
        if (f->widget_index >= 0) vxui_request_focus(state, f->widget_index, false);
        fuzzy_finder_show_dropdown(state, f);
        // Requested again after the dropdown is shown, so that the finder is the last to ask for
        // the focus and typing goes on reaching the query.
        if (f->widget_index >= 0) vxui_request_focus(state, f->widget_index, false);
    }
    start_text_input();
    return true;
}

// A null event inserts nothing but still reruns the query and shows the dropdown.
bool fuzzy_finder_on_text_input(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata) {
    VXUI_FuzzyFinder* f = as_finder(w);
    if (!f || !f->widget_state) return false;
    if (userdata) f->state_ref = as_state(userdata);
    if (e) action_insert_text(f->widget_state, as_text(e)->text);
    after_edit(f);
    return true;
}

// Returns true for the keys it consumes. Other keys return false; their characters arrive
// separately through fuzzy_finder_on_text_input.
bool fuzzy_finder_on_key_down(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata) {
    VXUI_FuzzyFinder* f = as_finder(w);
    if (!f || !f->widget_state) return false;
    if (userdata) f->state_ref = as_state(userdata);
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_IsTextInputActive()) start_text_input();
    if (!e) return false;
    const VXUI_KeyEvent* k = as_key(e);
    fuzzy_finder_widget::Widget_State* s = f->widget_state;
    VXUI_State* state = f->state_ref;
    // Ctrl+A selects the whole query: the next Backspace, Delete or typed
    // text replaces it, as in a text field.
    if (ctrl_key(k, 4, 97)) {
        // An empty query has nothing to select, so the flag stays false, yet the key is still
        // consumed.
        s->all_selected = !s->query_buf.empty();
        s->cursor_pos = int64_t(s->query_buf.size());
        set_dirty(f->parent, {Dirty_Flag::Geometry});
        request_redraw();
        return true;
    }
    // Must come before the flag is reset below, or Backspace would remove one code point instead
    // of the whole query.
    if (s->all_selected && (key_is(k, 42, 8) || key_is(k, 76, 127))) {
        s->query_buf.clear();
        s->cursor_pos = 0;
        s->all_selected = false;
        after_edit(f);
        return true;
    }
    s->all_selected = false;
    if (key_is(k, 42, 8)) {  // Backspace: one code point
        std::string& q = s->query_buf;
        const int64_t c = std::min<int64_t>(s->cursor_pos, int64_t(q.size()));
        if (c > 0 && !q.empty()) {
            // For "aé" with the cursor at 3, the start is 1 and two bytes go, leaving "a" and the
            // cursor at 1.
            const int64_t start = utf8_prev(q, c);
            q.erase(size_t(start), size_t(c - start));
            s->cursor_pos = start;
        }
        after_edit(f);
        return true;
    }
    // Keycodes of the form 0x40000052 are SDL's scancode with bit 30 set: 0x52 is 82, the scancode
    // beside it.
    if (key_is(k, 82, 0x40000052) || ctrl_key(k, 14, 107)) {
        move_selection(f, -1);
        return true;
    }
    if (key_is(k, 81, 0x40000051) || ctrl_key(k, 13, 106)) {
        move_selection(f, +1);
        return true;
    }
    if (key_is(k, 40, 13) || key_is(k, 88, 0x40000058)) {
        choose(f);
        return true;
    }
    // The dropdown is closed before on_cancel runs, and the query is left as typed.
    if (key_is(k, 41, 27)) {
        fuzzy_finder_close_dropdown(state, f);
        if (f->on_cancel) f->on_cancel(f->callback_userdata);
        return true;
    }
    if (ctrl_key(k, 24, 117)) {
        s->query_buf.clear();
        s->cursor_pos = 0;
        after_edit(f);
        return true;
    }
    if (key_is(k, 75, 0x4000004B) || key_is(k, 78, 0x4000004E)) {
        fuzzy_finder_show_dropdown(state, f);
        fuzzy_finder_move_selection_page(f, key_is(k, 75, 0x4000004B) ? -1 : +1);
        return true;
    }
    if (key_is(k, 74, 0x4000004A)) {
        fuzzy_finder_show_dropdown(state, f);
        fuzzy_finder_select_row(f, 0);
        return true;
    }
    if (key_is(k, 77, 0x4000004D)) {
        if (f->result_grid) {
            fuzzy_finder_show_dropdown(state, f);
            // 12 rows select row 11; an empty model would give -1 and is raised to 0.
            fuzzy_finder_select_row(f, std::max<int64_t>(0, model_rows(f->result_grid) - 1));
        }
        return true;
    }
    return false;
}
