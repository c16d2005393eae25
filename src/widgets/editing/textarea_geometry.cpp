// The text area's kind row: sizes, properties, description, geometry (box,
// visible lines or placeholder) and the caret overlay.
#include "editing_common.h"
#include "editing_rows.h"
#include "editing_widgets.h"
#include "vxui_overlay.h"

#include "text_geometry.h"
#include "vx_app_view.h"

#include <algorithm>
#include <cmath>

using namespace editing;

namespace {

using PV = VXUI_Property_Variant;

VXUI_TextArea& record(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return kind_record(pool->textareas, index); }

VXUI_Size_Policies size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

// The size comes from the theme metrics alone, so the length of the text has no effect on it;
// longer text is reached by scrolling inside the box.
VXUI_Intrinsic_Size intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    record(pool, index);
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {m.width_text_area, m.height_text_area};
}

// The listeners themselves are in the kind file and share one `userdata`. The MouseMove listener
// returns false, the value the other listeners give for an event they leave alone.
void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    make_focusable(base);
    add_listeners(base, userdata,
                  {{VXUI_EventType::FocusGained, textarea_on_focus_gained},
                   {VXUI_EventType::FocusLost, textarea_on_focus_lost},
                   {VXUI_EventType::KeyDown, textarea_on_key_down},
                   {VXUI_EventType::TextInput, textarea_on_text_input},
                   {VXUI_EventType::MouseDown, textarea_on_mouse_down},
                   {VXUI_EventType::MouseMove, [](VXUI_Event*, VXUI_WidgetBase*, void*) { return false; }}});
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return kind_rect_contains(record(pool, index).parent, x, y);
}

// Returns false, with nothing changed, for a null value, an unknown name or a value of the wrong
// variant. A new font or wrap setting needs no invalidation here, because
// textarea_update_layout_cache compares both with the values of its last layout. The caret and the
// selection are left as they are, so code that uses them has to clamp them to the new length.
bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_TextArea& a = record(pool, index);
    if (!v) return false;
    if (name == "text" && v->variant == PV::String) {
        a.text = utf8_sanitize(v->string);
        // The version goes up without an edit hint, so `edit_version` no longer matches and the
        // next layout covers the whole text instead of patching lines.
        a.text_version += 1;
        a.layout_valid = false;
    } else if (name == "placeholder" && v->variant == PV::String) {
        a.placeholder = v->string;
    } else if (name == "font" && v->variant == PV::Font) {
        a.font = v->font;
    } else if (name == "word_wrap" && v->variant == PV::Bool) {
        a.word_wrap = v->boolean;
    } else if (name == "read_only" && v->variant == PV::Bool) {
        a.read_only = v->boolean;
    } else {
        return false;
    }
    return true;
}

// Counts LF characters plus one, so empty text gives 1 and "a\nb\n" gives 3. Wrapped lines and a
// lone CR are not counted, so the number can differ from `layout_line_count`.
std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_TextArea& a = record(pool, index);
    const auto lines = 1 + std::count(a.text.begin(), a.text.end(), '\n');
    return kind_format("TextArea[lines=%ld, cursor=%ld]", static_cast<long>(lines), static_cast<long>(a.cursor_position));
}

bool init(VXUI_WidgetPool*, VXUI_UIIndex) { return true; }

// First of two passes over the same builder: this one has a theme and no slot, while `write` has a
// slot and no theme. Anything drawn under a condition must come out the same in both, so the
// conditions in textarea_build_geometry should depend on widget state and bounds, not on the mode.
Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    return kind_snapshot(bounds, textarea_build_geometry(&record(pool, index), theme, nullptr, ctx, bounds,
                                                         VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    // Without a valid slot or a snapshot there is nowhere to write and no declared bounds to write
    // for, so the pass is skipped.
    if (!slot || !slot->valid || !snapshot) return;
    textarea_build_geometry(&record(pool, index), nullptr, slot, ctx, snapshot->bounds, VXUI_MODE_WRITE);
}

}  // namespace

// Draws from back to front: background, border, then the lines or the placeholder. The caret is
// not drawn here; textarea_submit_caret_overlay submits it apart from this geometry.
Geometry_Decl textarea_build_geometry(VXUI_TextArea* a, const VXUI_Theme* theme, Geometry_Slot* slot,
                                      Widget_Geometry_Context* ctx, VXUI_Rect bounds, uint32_t mode) {
    const VXUI_WidgetBase& base = a->parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_TextInput_Style& ts = t.textarea;
    const VXUI_Widget_Style& s = ts.base;

    const float r = positive_or(s.border_radius, m.radius_small);
    // The widget's own colour is tried first, then the style's, then opaque white; the border and
    // text colours below follow the same pattern with their own last resort.
    const VXUI_Color bg = halve_if(first_visible(base.bg_color, s.bg_color, VXUI_Color{255, 255, 255, 255}), disabled);
    // A background set on the widget itself takes precedence over the gradient of the style.
    if (style_has_gradient(s) && !kind_bg_explicit(base)) {
        kind_vgradient(d, s.bg_gradient_top, s.bg_gradient_bottom, 0, 0, w, h, r);
    } else {
        kind_fill(d, bg, 0, 0, w, h, r);
    }
    const float line = positive_or(s.border_width, s.border_left_width);
    const VXUI_Color border =
        halve_if(first_visible(base.border_left_color, s.border_color, VXUI_Color{102, 92, 84, 255}), disabled);
    if (line > 0 && visible(border)) kind_stroke(d, border, 0, 0, w, h, line, r);

    const VXUI_Color color = halve_if(first_visible(base.fg_color, VXUI_Color{0, 0, 0, 255}), disabled);
    // Must run before the lines are read: it rebuilds stale lines, sets `line_height`, and carries
    // out a pending `reveal_caret`, which can change both scroll offsets used below.
    textarea_update_layout_cache(a, m, base.box_model.computed_rect);
    const float p = vxui_font_size_for(a->font);
    const float pad_h = m.text_input_padding_h, pad_v = m.text_input_padding_v;
    // A line partly below the content box is cut at its bottom, not drawn
    // over the widgets below.
    const VXUI_Text_Clip clip{pad_h, w - pad_h, 0, h - pad_v, true};
    if (!a->text.empty()) {
        // Only the lines that reach into the widget: a long text costs what
        // is on screen.
        const float lh = a->line_height > 0 ? a->line_height : 1.0f;
        const auto count = static_cast<int64_t>(a->layout_lines.size());
        const auto n = static_cast<int64_t>(a->text.size());
        const int64_t first = std::max<int64_t>(0, static_cast<int64_t>((a->scroll_offset_y - pad_v) / lh) - 1);
        for (int64_t i = first; i < count; ++i) {
            // The baseline lies 0.75 of the font size below the line's top, the same share that
            // `layout_baseline_offset_y` uses, so text and caret line up.
            const float baseline = static_cast<float>(i) * a->line_height + pad_v + 0.75f * p - a->scroll_offset_y;
            const float top = baseline - 0.75f * p;
            // Tops grow with the index, so once one line starts below the widget the rest do too.
            if (top > h) break;
            // The view scrolls by whole lines: a line above the widget's top
            // is one scrolled out, whose descenders would show in the
            // padding.
            if (top < 0) continue;
            const TextArea_Line& l = a->layout_lines[static_cast<size_t>(i)];
            // Clamping keeps the substring inside the text. Ending at `trim_end` leaves trailing
            // blanks and the line break out of the shaped run.
            const int64_t s0 = clamp64(l.start, 0, n), e0 = clamp64(l.trim_end, s0, n);
            if (e0 <= s0) continue;
            VXUI_Text_Run run = text_run(std::string_view(a->text).substr(static_cast<size_t>(s0), static_cast<size_t>(e0 - s0)),
                                         a->font, pad_h - a->scroll_offset_x, baseline, color);
            run.clip = clip;
            vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
        }
    } else if (!a->placeholder.empty()) {
        // Without a theme colour the placeholder takes the text colour at half alpha. It is drawn
        // as a single run that ignores the scroll offsets.
        const VXUI_Color pc = visible(ts.placeholder_color) ? ts.placeholder_color : halve_alpha(color);
        VXUI_Text_Run run = text_run(a->placeholder, a->font, pad_h, pad_v + 0.75f * p, pc);
        run.clip = clip;
        vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
    }
    return decl;
}

namespace {

// Markers of the lines that show: caret positions measured per line (only
// the visible ones, so a long text costs no more than a screenful).
void submit_line_markers(VXUI_State* state, const VXUI_TextArea* a, VXUI_Rect r, float p, VXUI_Text_Debug debug) {
    const float lh = a->line_height;
    // The smaller of the two counts bounds the index, so the loop cannot run past the stored
    // lines.
    const int64_t count = std::min<int64_t>(a->layout_line_count, static_cast<int64_t>(a->layout_lines.size()));
    // Written as a negation so that a NaN line height is rejected as well as zero; the divisions
    // below need a positive value.
    if (count <= 0 || !(lh > 0)) return;
    const float first_y = r.y + a->layout_baseline_offset_y - a->scroll_offset_y - 0.75f * p;
    // Line k's top is first_y + k * lh; it shows while top <= r.y + r.h and
    // top + p >= r.y.
    const int64_t k0 = std::max<int64_t>(0, static_cast<int64_t>(std::ceil((r.y - p - first_y) / lh)));
    // With the widget at y 0 and 100 high, p 10, line height 14 and `first_y` -132, `k0` is
    // ceil(122 / 14) = 9 and this is floor(232 / 14) = 16.
    const int64_t k1 = std::min<int64_t>(count - 1, static_cast<int64_t>(std::floor((r.y + r.h - first_y) / lh)));
    const auto n = static_cast<int64_t>(a->text.size());
    const float left = r.x + a->layout_offset_x;
    // `left` stays at the edge of the content, while `x0` moves with the horizontal scroll to
    // where the line's text begins.
    const float x0 = left - a->scroll_offset_x;
    for (int64_t k = k0; k <= k1; ++k) {
        const float top = first_y + static_cast<float>(k) * lh;
        if (top > r.y + r.h || top + p < r.y) continue;
        const TextArea_Line& line = a->layout_lines[static_cast<size_t>(k)];
        const int64_t s = clamp64(line.start, 0, n);
        const int64_t e = clamp64(line.trim_end, s, n);
        Caret_Positions measured;
        float width = line.span;
        // Lines laid out without wrapping are not measured; the end marker
        // needs their width.
        const bool unmeasured = width == 0 && e > s;
        // Measuring is the costly step, so it is skipped when the markers do not need caret
        // positions and the layout already stored a width. The last measured position is the x
        // behind the final byte, which is the line's width.
        if (debug.caret_markers || unmeasured) {
            measured = slug_collect_caret_positions_for_font(
                std::string_view(a->text).substr(static_cast<size_t>(s), static_cast<size_t>(e - s)), a->font, vx_app_current(), p);
            if (!measured.positions.empty()) width = measured.positions.back();
        }
        // The span borrows from `measured` and is valid only until this turn of the loop ends.
        const std::span<const float> positions = debug.caret_markers ? std::span<const float>(measured.positions)
                                                                     : std::span<const float>();
        submit_text_debug_markers(state, {left, r.x + r.w - a->layout_offset_x, x0, top, p, positions, width},
                                  debug.caret_markers, debug.line_breaks);
    }
}

}  // namespace

// Needs a focused, enabled widget. Debug markers count as a reason to go on even while the blink
// has the caret hidden, which is why `show_cursor` is tested again before the fill.
void textarea_submit_caret_overlay(VXUI_State* state, VXUI_TextArea* a, VXUI_Text_Debug debug) {
    const VXUI_WidgetBase& base = a->parent;
    const bool markers = debug.caret_markers || debug.line_breaks;
    if (!kind_has_flag(base, Widget_Flag::Focused) || kind_has_flag(base, Widget_Flag::Disabled) ||
        !(a->show_cursor || markers))
        return;
    const VXUI_Rect r = base.box_model.computed_rect;
    if (r.w <= 0 || r.h <= 0) return;
    const VXUI_Theme& t = *theme_get_current();
    const VXUI_Theme_Metrics& m = t.metrics;
    // The caret's line and x are read from the cache, so it is brought up to date first; this also
    // applies a pending reveal to the scroll offsets.
    textarea_update_layout_cache(a, m, r);
    const float p = vxui_font_size_for(a->font);
    int64_t line = std::max<int64_t>(0, a->layout_caret_line);
    if (a->layout_line_count > 0) line = std::min(line, a->layout_line_count - 1);
    const float cw = m.text_cursor_width;
    // Two units taller than the font, but no taller than a line: p 10 gives min(12, 14) = 12, and
    // p 4 gives min(6, 5.6) = 5.6.
    const float ch = std::min(p + 2, a->line_height);
    const float left = r.x + a->layout_offset_x;
    // The caret is centred on its x and then held inside the content box. If the box is narrower
    // than the padding and the caret, `left` wins.
    float x = left + a->layout_caret_x - a->scroll_offset_x - cw * 0.5f;
    if (x < left) x = left;
    else if (x > std::max(left, r.x + r.w - a->layout_offset_x - cw)) x = std::max(left, r.x + r.w - a->layout_offset_x - cw);
    const float top = r.y + a->layout_baseline_offset_y + static_cast<float>(line) * a->line_height - a->scroll_offset_y - 0.75f * p;
    // A caret that would stick out at the top or bottom is left out whole, not cut; the return
    // also ends the pass before the markers.
    if (top < r.y || top + ch > r.y + r.h) return;
    if (a->show_cursor) {
        const VXUI_Color c = visible(t.textarea.cursor_color) ? t.textarea.cursor_color : t.palette.accent;
        vxui_overlay_submit_fill(state, Overlay_Fill_Item{x, top, cw, ch, c, 0.0f});
    }
    if (markers) submit_line_markers(state, a, r, p, debug);
}

// Ties the functions above to the TextArea kind. The order in `protocol` matters, as both passes
// are passed by position: declare, then write.
Widget_Type_Entry textarea_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::TextArea;
    row.info = editing_row_info<VXUI_TextArea>(offsetof(VXUI_WidgetPool, textareas), "TextArea", false);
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
