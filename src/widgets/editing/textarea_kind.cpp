// The text area's editing primitives, listeners and key bindings.
//
// The caret and every edit move by whole code points: a step or a deletion
// never stops inside a multi-byte sequence, typed text is made valid UTF-8
// before it is stored, and the length limit cuts at a code-point boundary.
#include "editing_common.h"
#include "editing_widgets.h"

#include <algorithm>

using namespace editing;

namespace {

// Call this after the text has changed and the caret is set. It records where the edit was and how
// many bytes went and came, so the next layout can redo just the touched paragraphs. The hint
// works for a single edit: after two edits without a layout between them, the cache is two
// versions behind and the whole text is laid out.
void after_edit(VXUI_TextArea* a, int64_t position, int64_t removed, int64_t inserted) {
    a->text_version += 1;
    a->edit_position = position;
    a->edit_removed = removed;
    a->edit_inserted = inserted;
    // Has to come after the increment, since the layout accepts the hint only while this equals
    // `text_version`.
    a->edit_version = a->text_version;
    // The old offsets refer to the text before the edit, so the selection is dropped.
    a->selection_start = a->selection_end = -1;
    a->layout_valid = false;
    a->reveal_caret = true;
    // Comes last, so the callback sees the new text with version, hint and selection already
    // settled.
    if (a->on_change) a->on_change(a->text, a->callback_userdata);
}

// `pos` moved forward to the next code-point boundary when it lies inside a
// sequence.
int64_t ceil_boundary(std::string_view s, int64_t pos) {
    // For a two-byte character at bytes 0 and 1, position 1 floors to 0 and moves on to 2, while
    // position 2 is a boundary and stays.
    const int64_t f = utf8_floor(s, pos);
    return f == pos ? pos : utf8_next(s, f);
}

// Focus is not part of this test, so program code can edit an unfocused area through the two
// primitives; the event handlers check focus themselves.
bool editable(const VXUI_TextArea* a) {
    return !kind_has_flag(a->parent, Widget_Flag::Disabled) && !a->read_only;
}

// Restarts the blink with the caret shown, so it stays in sight while the user types or moves.
void touched(VXUI_TextArea* a) {
    a->blink_timer = 0;
    a->show_cursor = true;
}

void dirty_text(VXUI_TextArea* a) { set_dirty(a->parent, {Dirty_Flag::Preferred_Size, Dirty_Flag::Text}); }

const VXUI_Theme_Metrics& metrics() { return theme_get_current()->metrics; }

// Up and Down: the line above or below at the caret's x.
void move_vertically(VXUI_TextArea* a, int64_t direction) {
    // Brings the caret's line and x up to date before they are read. The x comes from the present
    // caret at each step, so it is not remembered across a short line: from x 80 onto a line that
    // ends at 30, the next step starts from 30.
    textarea_update_layout_cache(a, metrics(), a->parent.box_model.computed_rect);
    const int64_t line = a->layout_caret_line;
    const int64_t target = line + direction;
    // On the first or last line the caret stays put, though the key handler still counts the key
    // as handled.
    if (target < 0 || target >= a->layout_line_count) return;
    const auto n = static_cast<int64_t>(a->text.size());
    const TextArea_Line& l = a->layout_lines[static_cast<size_t>(target)];
    const int64_t s = clamp64(l.start, 0, n), e = clamp64(l.trim_end, s, n);
    // An empty line has nothing to measure, so the caret goes to its start.
    if (e - s < 1) {
        a->cursor_position = s;
        return;
    }
    const Offset_At_X hit = textarea_offset_at_x(std::string_view(a->text).substr(static_cast<size_t>(s), static_cast<size_t>(e - s)),
                                                 a->font, vxui_font_size_for(a->font), a->layout_caret_x);
    int64_t column = hit.offset;
    if (!hit.ok) {
        const int64_t from = a->layout_lines[static_cast<size_t>(line)].start;
        column = std::min(std::max<int64_t>(0, a->cursor_position - from), e - s);
    }
    // The column is relative to the line, so `s` turns it into an offset in the text, and the
    // floor keeps it off the inside of a sequence.
    a->cursor_position = utf8_floor(a->text, s + column);
}

void move_to_line_edge(VXUI_TextArea* a, bool end) {
    textarea_update_layout_cache(a, metrics(), a->parent.box_model.computed_rect);
    const int64_t line = a->layout_caret_line;
    if (line < 0 || line >= static_cast<int64_t>(a->layout_lines.size())) {
        a->cursor_position = 0;
        return;
    }
    const auto n = static_cast<int64_t>(a->text.size());
    const TextArea_Line& l = a->layout_lines[static_cast<size_t>(line)];
    const int64_t s = clamp64(l.start, 0, n);
    // End stops at `trim_end`, before trailing blanks and the break: on a line "ab  " it lands at
    // 2, not 4.
    a->cursor_position = end ? clamp64(l.trim_end, s, n) : s;
}

}  // namespace

// Replaces the selection if there is one, otherwise inserts at the caret. The size limit is
// checked before anything changes, so refused input leaves text, caret and selection untouched.
void text_area_insert_text(VXUI_TextArea* a, std::string_view typed) {
    if (!a || !editable(a)) return;
    std::string clean = utf8_sanitize(typed);
    // `s` is a view into `clean`, which must therefore outlive the insertion below.
    std::string_view s = clean;
    const auto n = static_cast<int64_t>(a->text.size());
    const bool has_selection = a->selection_start >= 0 && a->selection_start < a->selection_end;
    if (a->max_length > 0) {
        const int64_t selected = has_selection ? a->selection_end - a->selection_start : 0;
        // Lengths are in bytes, and the selected bytes count as free because they are about to go:
        // a limit of 10 with 8 stored and 3 selected leaves room for 5.
        const int64_t room = a->max_length - n + selected;
        if (room <= 0) return;
        s = utf8_truncate(s, room);
        // The first character may need more bytes than are left, such as a two-byte one with room
        // for 1; then the selection must not be deleted for nothing.
        if (s.empty()) return;
    }
    int64_t point, removed = 0;
    if (has_selection) {
        // set_property can shorten the text without touching the selection, so both ends are
        // limited to `n`. The start is moved back and the end forward to boundaries, so no partial
        // sequence is left behind.
        point = utf8_floor(a->text, std::min(a->selection_start, n));
        const int64_t b = ceil_boundary(a->text, std::min(a->selection_end, n));
        removed = std::max<int64_t>(0, b - point);
        a->text.replace(static_cast<size_t>(point), static_cast<size_t>(removed), s);
    } else {
        point = utf8_floor(a->text, clamp64(a->cursor_position, 0, n));
        a->text.insert(static_cast<size_t>(point), s);
    }
    a->cursor_position = point + static_cast<int64_t>(s.size());
    after_edit(a, point, removed, static_cast<int64_t>(s.size()));
}

// Accepts the ends in either order and beyond the text: 7 and 3 delete bytes 3 to 7, and a start
// of -5 becomes 0. An empty range removes nothing but still sets the caret and reports a change,
// so the key handler checks for something to delete before calling.
void text_area_delete_range(VXUI_TextArea* a, int64_t start, int64_t end) {
    if (!a || !editable(a)) return;
    const auto n = static_cast<int64_t>(a->text.size());
    const int64_t lo0 = std::max<int64_t>(start, 0), hi0 = std::min(end, n);
    const int64_t lo = utf8_floor(a->text, clamp64(std::min(lo0, hi0), 0, n));
    const int64_t hi = ceil_boundary(a->text, clamp64(std::max(lo0, hi0), 0, n));
    a->text.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
    a->cursor_position = lo;
    after_edit(a, lo, hi - lo, 0);
}

bool textarea_on_focus_gained(VXUI_Event*, VXUI_WidgetBase* w, void*) {
    if (!w) return false;
    // The cast relies on the widget base being at the very start of VXUI_TextArea; the other
    // handlers depend on the same layout.
    auto* a = reinterpret_cast<VXUI_TextArea*>(w);
    kind_set_flag(*w, Widget_Flag::Focused, true);
    touched(a);
    a->layout_valid = false;
    const VXUI_Rect r = w->box_model.computed_rect;
    if (r.w > 0 && r.h > 0) {
        const float p = vxui_font_size_for(a->font);
        a->line_height = 1.4f * p > 0 ? 1.4f * p : p;
        const float lh = a->line_height > 0 ? a->line_height : 1.0f;
        // Uses the same formula as the layout cache, so the page keys have a step size from here
        // on. With p 10, height 110 and padding 8, 94 / 14 gives 6 lines; a box lower than one
        // line still gives 1.
        const auto fit = static_cast<int64_t>(std::max(a->line_height, r.h - 2 * metrics().text_input_padding_v) / lh);
        a->visible_lines = fit < 2 ? 1 : fit;
    }
    // Paired with the stop_text_input call on focus loss; both handlers have to stay in step.
    start_text_input();
    dirty_text(a);
    request_redraw();
    return true;
}

// The caret position and the selection are kept, so they are still there when focus returns.
bool textarea_on_focus_lost(VXUI_Event*, VXUI_WidgetBase* w, void*) {
    if (!w) return false;
    auto* a = reinterpret_cast<VXUI_TextArea*>(w);
    kind_set_flag(*w, Widget_Flag::Focused, false);
    a->show_cursor = false;
    a->layout_valid = false;
    stop_text_input();
    dirty_text(a);
    request_redraw();
    return true;
}

bool textarea_on_text_input(VXUI_Event* e, VXUI_WidgetBase* w, void*) {
    if (!w || !e) return false;
    auto* a = reinterpret_cast<VXUI_TextArea*>(w);
    const std::string_view text = as_text(e)->text;
    // Returning false leaves the event unhandled. A read-only area is refused here, before the
    // caret blink or the dirty flags are touched.
    if (kind_has_flag(*w, Widget_Flag::Disabled) || !kind_has_flag(*w, Widget_Flag::Focused) || a->read_only ||
        text.empty())
        return false;
    text_area_insert_text(a, text);
    a->layout_valid = false;
    touched(a);
    dirty_text(a);
    request_redraw();
    return true;
}

namespace {

// A selection is a range that Ctrl+A or the editing primitives left; -1 ends
// mean none.
bool has_selection(const VXUI_TextArea* a) {
    // Equal ends also mean no selection, which is the state a mouse click leaves.
    return a->selection_start >= 0 && a->selection_start < a->selection_end;
}

}  // namespace

// A disabled, unfocused or read-only area handles no keys, movement included. The branches sort
// keys into those that move the caret, which drop the selection and reveal the caret, and those
// that change the view or text; the shared steps at the end depend on that split.
bool textarea_on_key_down(VXUI_Event* e, VXUI_WidgetBase* w, void*) {
    if (!w || !e) return false;
    auto* a = reinterpret_cast<VXUI_TextArea*>(w);
    if (kind_has_flag(*w, Widget_Flag::Disabled) || !kind_has_flag(*w, Widget_Flag::Focused) || a->read_only)
        return false;
    using namespace keys;
    const VXUI_KeyEvent* k = as_key(e);
    const auto n = static_cast<int64_t>(a->text.size());
    const bool ctrl = (k->modifiers & VXUI_Mod_Ctrl) != 0;
    bool moved = false, changed_view = false;
    if (key_is(k, sc_left(), kc_left())) {
        // At the start of the text the caret stays, but the key still counts as a move and so
        // clears the selection.
        if (a->cursor_position > 0) a->cursor_position = utf8_prev(a->text, a->cursor_position);
        moved = true;
    } else if (key_is(k, sc_right(), kc_right())) {
        if (a->cursor_position < n) a->cursor_position = utf8_next(a->text, a->cursor_position);
        moved = true;
    } else if (key_is(k, sc_up(), kc_up())) {
        move_vertically(a, -1);
        moved = true;
    } else if (key_is(k, sc_down(), kc_down())) {
        move_vertically(a, +1);
        moved = true;
    } else if (key_is(k, sc_home(), kc_home())) {
        move_to_line_edge(a, false);
        moved = true;
    } else if (key_is(k, sc_end(), kc_end())) {
        move_to_line_edge(a, true);
        moved = true;
    } else if (key_is(k, sc_pageup(), kc_pageup())) {
        // Scrolls the view by a page of whole lines, no further up than 0, and leaves the caret
        // alone. `reveal_caret` is not set here, as the next layout would then scroll back to the
        // caret.
        a->scroll_offset_y = std::max(0.0f, a->scroll_offset_y - static_cast<float>(a->visible_lines) * a->line_height);
        changed_view = true;
    } else if (key_is(k, sc_pagedown(), kc_pagedown())) {
        a->scroll_offset_y += static_cast<float>(a->visible_lines) * a->line_height;
        changed_view = true;
    } else if (key_is(k, sc_return(), kc_return()) || key_is(k, sc_kp_enter(), kc_kp_enter())) {
        // Ctrl+Enter hands over the text without changing it. Plain Enter goes through the same
        // primitive as typing, so the length limit and selection replacement apply to line breaks
        // too.
        if (ctrl) {
            if (a->on_submit) a->on_submit(a->text, a->callback_userdata);
        } else {
            text_area_insert_text(a, "\n");
            a->layout_valid = false;
            changed_view = true;
        }
    } else if (ctrl && key_is(k, sc_a(), kc_a())) {
        // `moved` stays false on purpose of the result: setting it would clear this selection
        // again below. The reveal is therefore requested here.
        a->selection_start = 0;
        a->selection_end = a->cursor_position = n;
        a->reveal_caret = true;
    } else if (has_selection(a) && (key_is(k, sc_backspace(), kc_backspace()) || key_is(k, sc_delete(), kc_delete()))) {
        text_area_delete_range(a, a->selection_start, a->selection_end);
        a->layout_valid = false;
        changed_view = true;
    } else if (key_is(k, sc_backspace(), kc_backspace())) {
        if (a->cursor_position > 0) {
            // Steps back one character and then deletes forward from there: in a text of one
            // single-byte and one two-byte character with the caret at 3, the caret goes to 1 and
            // bytes 1 to 3 are removed.
            a->cursor_position = utf8_prev(a->text, std::min(a->cursor_position, n));
            text_area_delete_range(a, a->cursor_position, utf8_next(a->text, a->cursor_position));
        }
        a->layout_valid = false;
        changed_view = true;
    } else if (key_is(k, sc_delete(), kc_delete())) {
        if (a->cursor_position < n) text_area_delete_range(a, a->cursor_position, utf8_next(a->text, a->cursor_position));
        a->layout_valid = false;
        changed_view = true;
    } else {
        // Keys that mean nothing here, a plain letter for example, are passed on without
        // restarting the blink; typed characters arrive through textarea_on_text_input.
        return false;
    }
    if (moved) {
        a->selection_start = a->selection_end = -1;
        a->reveal_caret = true;
    }
    if (moved || changed_view) dirty_text(a);
    touched(a);
    request_redraw();
    return true;
}

// Turns the point into a line by its y and into an offset by its x, using the cached lines, so the
// layout is refreshed first.
bool textarea_on_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void*) {
    if (!w || !e || kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    auto* a = reinterpret_cast<VXUI_TextArea*>(w);
    const VXUI_MouseEvent* m = as_mouse(e);
    const VXUI_Rect r = w->box_model.computed_rect;
    const VXUI_Theme_Metrics& mt = metrics();
    textarea_update_layout_cache(a, mt, r);
    const float d = m->y - r.y - mt.text_input_padding_v + a->scroll_offset_y;
    const float lh = a->line_height > 0 ? a->line_height : 1.0f;
    const int64_t last = std::max<int64_t>(1, a->layout_line_count) - 1;
    const int64_t line = clamp64(static_cast<int64_t>(std::max(0.0f, d) / lh), 0, last);
    const auto n = static_cast<int64_t>(a->text.size());
    int64_t offset = 0;
    if (line < static_cast<int64_t>(a->layout_lines.size())) {
        const TextArea_Line& l = a->layout_lines[static_cast<size_t>(line)];
        const int64_t s = clamp64(l.start, 0, n), e2 = clamp64(l.trim_end, s, n);
        offset = s;
        if (e2 - s >= 1) {
            // The x relative to the line's own start, with the horizontal scroll added back. The
            // search takes the nearest character boundary, so a click on the right half of a glyph
            // puts the caret behind it.
            const float x = m->x - r.x - a->layout_offset_x + a->scroll_offset_x;
            const Offset_At_X hit = textarea_offset_at_x(
                std::string_view(a->text).substr(static_cast<size_t>(s), static_cast<size_t>(e2 - s)), a->font,
                vxui_font_size_for(a->font), x);
            offset = s + hit.offset;
        }
    }
    offset = clamp64(offset, 0, n);
    // Equal ends clear the selection while the caret moves.
    a->cursor_position = a->selection_start = a->selection_end = offset;
    a->reveal_caret = true;
    touched(a);
    dirty_text(a);
    request_redraw();
    return true;
}
