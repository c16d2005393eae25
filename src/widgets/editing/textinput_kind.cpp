// The one-line text input: its kind row, caret cache, listeners, key
// bindings, caret overlay and caret blink.
//
// Like the text area it steps and deletes by code point and stores typed text
// only as valid UTF-8. It leaves keys it has no binding for unhandled, so Tab
// and Escape still reach the focus chain and the application, and a disabled
// input takes no keys, text or clicks even while it holds the focus.
#include "editing_common.h"
#include "editing_rows.h"
#include "editing_widgets.h"
#include "text_geometry.h"
#include "vx_app_view.h"
#include "vxui_kinds.h"
#include "vxui_overlay.h"

#include <algorithm>

using namespace editing;

namespace {

using PV = VXUI_Property_Variant;

VXUI_TextInput& record(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return kind_record(pool->textinputs, index); }

bool disabled(const VXUI_WidgetBase* w) { return kind_has_flag(*w, Widget_Flag::Disabled); }

void touched(VXUI_TextInput* t) {
    t->blink_timer = 0;
    t->show_cursor = true;
}

void dirty_text(VXUI_TextInput* t) { set_dirty(t->parent, {Dirty_Flag::Preferred_Size, Dirty_Flag::Text}); }

void changed(VXUI_TextInput* t) {
    t->text_version += 1;
    t->layout_valid = false;
}

// Caret and selection ends inside the text and on code-point boundaries.
void normalise(VXUI_TextInput* t) {
    const auto n = static_cast<int64_t>(t->text.size());
    t->cursor_position = utf8_floor(t->text, clamp64(t->cursor_position, 0, n));
    for (int64_t* end : {&t->selection_start, &t->selection_end}) {
        if (*end < 0) *end = t->cursor_position;
        if (*end > n) *end = n;
        *end = utf8_floor(t->text, *end);
    }
}

void collapse_to(VXUI_TextInput* t, int64_t pos) { t->cursor_position = t->selection_start = t->selection_end = pos; }

// Removes [a, b) and puts the caret at a.
void remove_range(VXUI_TextInput* t, int64_t a, int64_t b) {
    t->text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    collapse_to(t, a);
    changed(t);
}

std::vector<float> caret_positions(std::string_view text, VXUI_Font_Type font, float size) {
    if (text.empty()) return {0.0f};
    Caret_Positions p = slug_collect_caret_positions_for_font(text, font, vx_app_current(), size);
    if (p.positions.empty()) p.positions.assign(1, 0.0f);
    return std::move(p.positions);
}

// ---- Kind row ------------------------------------------------------------------

VXUI_Size_Policies size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Fixed}; }

VXUI_Intrinsic_Size intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    record(pool, index);
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {m.width_text_input, m.height_text_input};
}

void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    make_focusable(base);
    add_listeners(base, userdata,
                  {{VXUI_EventType::FocusGained, textinput_on_focus_gained},
                   {VXUI_EventType::FocusLost, textinput_on_focus_lost},
                   {VXUI_EventType::TextInput, textinput_on_text_input},
                   {VXUI_EventType::KeyDown, textinput_on_key_down},
                   {VXUI_EventType::MouseDown, textinput_on_mouse_down}});
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return kind_rect_contains(record(pool, index).parent, x, y);
}

bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_TextInput& t = record(pool, index);
    if (!v) return false;
    if (name == "text" && v->variant == PV::String) {
        t.text = utf8_sanitize(v->string);
        changed(&t);
    } else if (name == "placeholder" && v->variant == PV::String) {
        t.placeholder = v->string;
    } else if (name == "font" && v->variant == PV::Font) {
        t.font = v->font;
    } else {
        return false;
    }
    return true;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_TextInput& t = record(pool, index);
    return kind_format("TextInput[text='%s', cursor=%ld]", t.text.c_str(), static_cast<long>(t.cursor_position));
}

bool init(VXUI_WidgetPool*, VXUI_UIIndex) { return true; }

Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    return kind_snapshot(bounds, textinput_build_geometry(pool, index, theme, nullptr, ctx, bounds, VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    if (!slot || !slot->valid || !snapshot) return;
    textinput_build_geometry(pool, index, nullptr, slot, ctx, snapshot->bounds, VXUI_MODE_WRITE);
}

}  // namespace

Widget_Type_Entry textinput_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::TextInput;
    row.info = editing_row_info<VXUI_TextInput>(offsetof(VXUI_WidgetPool, textinputs), "TextInput", false);
    row.info.get_size_policy = size_policy;
    row.info.get_intrinsic_size = intrinsic_size;
    row.info.register_handlers = register_handlers;
    row.info.hit_test = hit_test;
    row.info.set_property = set_property;
    row.info.describe = describe;
    row.info.init = init;
    row.protocol = {declare, write};
    return row;
}

// ---- Caret cache -----------------------------------------------------------------

void textinput_update_caret_cache(VXUI_TextInput* t, float p, float offset_x, float baseline) {
    const char* ptr = t->text.empty() ? nullptr : t->text.data();
    const auto n = static_cast<int64_t>(t->text.size());
    const int64_t j = clamp64(t->cursor_position, 0, n);
    const bool current = t->layout_valid && t->layout_text_ptr == ptr && t->layout_text_version == t->text_version &&
                         t->layout_text_len == n && t->layout_font == t->font && t->layout_font_size == p &&
                         static_cast<int64_t>(t->layout_caret_positions.size()) == n + 1;
    if (current && j == t->layout_cursor_position && offset_x == t->layout_offset_x &&
        baseline == t->layout_baseline_offset_y)
        return;
    if (!current) {
        t->layout_caret_positions = caret_positions(t->text, t->font, p);
        t->layout_text_ptr = ptr;
        t->layout_text_version = t->text_version;
        t->layout_text_len = n;
        t->layout_font = t->font;
        t->layout_font_size = p;
    }
    const auto count = static_cast<int64_t>(t->layout_caret_positions.size());
    t->layout_caret_x = count > 0 ? t->layout_caret_positions[static_cast<size_t>(clamp64(j, 0, count - 1))]
                                  : vxui_measure_text(std::string_view(t->text).substr(0, static_cast<size_t>(j)), t->font, p, 0).width;
    t->layout_cursor_position = j;
    t->layout_offset_x = offset_x;
    t->layout_baseline_offset_y = baseline;
    t->layout_valid = true;
}

void textinput_submit_caret_overlay(VXUI_State* state, VXUI_TextInput* t, VXUI_Text_Debug debug) {
    const VXUI_WidgetBase& base = t->parent;
    const bool markers = debug.caret_markers || debug.line_breaks;
    if (!kind_has_flag(base, Widget_Flag::Focused) || disabled(&base) || !(t->show_cursor || markers)) return;
    const VXUI_Rect r = base.box_model.computed_rect;
    if (r.w <= 0 || r.h <= 0) return;
    const VXUI_Theme& th = *theme_get_current();
    const VXUI_Theme_Metrics& m = th.metrics;
    const float p = vxui_font_size_for(t->font);
    const float content_h = std::max(p, r.h - 2 * m.text_input_padding_v);
    textinput_update_caret_cache(t, p, m.text_input_padding_h, m.text_input_padding_v + (content_h - p) * 0.5f + 0.75f * p);
    const float cw = m.text_cursor_width;
    const float left = r.x + t->layout_offset_x;
    const float right = std::max(left, r.x + r.w - t->layout_offset_x - cw);
    const float x = std::clamp(left + t->layout_caret_x - cw * 0.5f, left, right);
    const float top = r.y + t->layout_baseline_offset_y - 0.75f * p;
    const float height = std::min(p + 2, content_h);
    if (t->show_cursor) {
        const VXUI_Color c = visible(th.textinput.cursor_color) ? th.textinput.cursor_color : th.palette.accent;
        vxui_overlay_submit_fill(state, Overlay_Fill_Item{x, top, cw, height, c, 0.0f});
    }
    if (!markers) return;
    std::vector<float> measured;
    std::span<const float> positions = t->layout_caret_positions;
    if (positions.empty()) positions = measured = caret_positions(t->text, t->font, p);
    if (positions.empty()) return;
    submit_text_debug_markers(state, {left, r.x + r.w - t->layout_offset_x, left, top, height, positions, positions.back()},
                              debug.caret_markers, debug.line_breaks);
}

// ---- Listeners -------------------------------------------------------------------

bool textinput_on_focus_gained(VXUI_Event*, VXUI_WidgetBase* w, void*) {
    if (!w) return false;
    auto* t = reinterpret_cast<VXUI_TextInput*>(w);
    start_text_input();
    touched(t);
    t->layout_valid = false;
    dirty_text(t);
    request_redraw();
    return true;
}

bool textinput_on_focus_lost(VXUI_Event*, VXUI_WidgetBase* w, void*) {
    if (!w) return false;
    auto* t = reinterpret_cast<VXUI_TextInput*>(w);
    stop_text_input();
    t->show_cursor = false;
    t->selection_start = t->selection_end = t->cursor_position;
    t->layout_valid = false;
    dirty_text(t);
    request_redraw();
    return true;
}

bool textinput_on_mouse_down(VXUI_Event* e, VXUI_WidgetBase* w, void*) {
    if (!e || !w || disabled(w)) return false;
    auto* t = reinterpret_cast<VXUI_TextInput*>(w);
    int64_t offset = 0;
    if (!t->text.empty()) {
        const float x = as_mouse(e)->x - w->box_model.computed_rect.x - theme_get_current()->metrics.text_input_padding_h;
        if (x > 0) offset = textarea_offset_at_x(t->text, t->font, vxui_font_size_for(t->font), x).offset;
    }
    collapse_to(t, offset);
    touched(t);
    t->layout_valid = false;
    dirty_text(t);
    request_redraw();
    return true;
}

bool textinput_on_text_input(VXUI_Event* e, VXUI_WidgetBase* w, void*) {
    if (!e || !w || disabled(w)) return false;
    auto* t = reinterpret_cast<VXUI_TextInput*>(w);
    normalise(t);
    const int64_t a = std::min(t->selection_start, t->selection_end), b = std::max(t->selection_start, t->selection_end);
    if (a < b) remove_range(t, a, b);
    const std::string typed = utf8_sanitize(as_text(e)->text);
    t->text.insert(static_cast<size_t>(t->cursor_position), typed);
    collapse_to(t, t->cursor_position + static_cast<int64_t>(typed.size()));
    changed(t);
    touched(t);
    if (t->on_change) t->on_change(t->text, t->callback_userdata);
    dirty_text(t);
    request_redraw();
    return true;
}

bool textinput_on_key_down(VXUI_Event* e, VXUI_WidgetBase* w, void*) {
    if (!e || !w || disabled(w)) return false;
    auto* t = reinterpret_cast<VXUI_TextInput*>(w);
    normalise(t);
    using namespace keys;
    const VXUI_KeyEvent* k = as_key(e);
    const bool shift = (k->modifiers & VXUI_Mod_Shift) != 0, ctrl = (k->modifiers & VXUI_Mod_Ctrl) != 0;
    const auto n = static_cast<int64_t>(t->text.size());
    const int64_t a = std::min(t->selection_start, t->selection_end), b = std::max(t->selection_start, t->selection_end);
    const bool selection = a < b;
    int64_t& caret = t->cursor_position;
    bool moved_or_edited = true;
    if (key_is(k, sc_backspace(), kc_backspace())) {
        if (selection) remove_range(t, a, b);
        else if (caret > 0) remove_range(t, utf8_prev(t->text, caret), caret);
        t->layout_valid = false;
        if (t->on_change) t->on_change(t->text, t->callback_userdata);
    } else if (key_is(k, sc_delete(), kc_delete())) {
        if (selection) remove_range(t, a, b);
        else if (caret < n) remove_range(t, caret, utf8_next(t->text, caret));
        t->layout_valid = false;
        if (t->on_change) t->on_change(t->text, t->callback_userdata);
    } else if (key_is(k, sc_left(), kc_left())) {
        if (shift) {
            if (caret >= 1) t->selection_end = caret = utf8_prev(t->text, caret);
        } else {
            collapse_to(t, selection ? a : (caret > 0 ? utf8_prev(t->text, caret) : caret));
        }
    } else if (key_is(k, sc_right(), kc_right())) {
        if (shift) {
            if (caret < n) t->selection_end = caret = utf8_next(t->text, caret);
        } else {
            collapse_to(t, selection ? b : (caret < n ? utf8_next(t->text, caret) : caret));
        }
    } else if (key_is(k, sc_home(), kc_home())) {
        caret = t->selection_end = 0;
        if (!shift) t->selection_start = 0;
    } else if (key_is(k, sc_end(), kc_end())) {
        caret = t->selection_end = n;
        if (!shift) t->selection_start = n;
    } else if (key_is(k, sc_return(), kc_return()) || key_is(k, sc_kp_enter(), kc_kp_enter())) {
        if (t->on_submit) t->on_submit(t->text, t->callback_userdata);
        moved_or_edited = false;
    } else if (ctrl && key_is(k, sc_a(), kc_a())) {
        t->selection_start = 0;
        t->selection_end = caret = n;
        t->layout_valid = false;
        moved_or_edited = false;
    } else {
        return false;
    }
    if (moved_or_edited) {
        t->layout_valid = false;
        dirty_text(t);
    }
    touched(t);
    request_redraw();
    return true;
}

// ---- Blink -----------------------------------------------------------------------

bool textinput_blink_update(VXUI_State* state, float delta_seconds, double* next_toggle) {
    if (!state) return false;
    bool toggled = false;
    VXUI_Tree& tree = state->widgets;
    for (int64_t i = 0; i < tree.handles.size(); ++i) {
        const VXUI_Handle& h = tree.handles[i];
        if (h.kind != VXUI_WidgetKind::TextInput) continue;
        VXUI_TextInput& t = kind_record(tree.pool.textinputs, h.concrete_object_index);
        if (!kind_has_flag(t.parent, Widget_Flag::Focused)) continue;
        t.blink_timer += delta_seconds;
        if (t.blink_timer >= 0.5f) {
            t.blink_timer = 0;
            t.show_cursor = !t.show_cursor;
            toggled = true;
        }
        const double left = 0.5 - double(t.blink_timer);
        if (next_toggle && (*next_toggle < 0 || left < *next_toggle)) *next_toggle = left;
    }
    if (toggled) request_redraw();
    return toggled;
}
