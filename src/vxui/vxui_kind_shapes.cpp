// Geometry of the editing controls whose behaviour lives elsewhere (combo
// box, radio button, text input), the slider handle and the size of a menu.
#include "vxui_editing_hooks.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_text_fit.h"
#include "vxui_text_measure.h"

#include <algorithm>

namespace {

// Baseline of a one-line field with vertical padding pv.
float padded_baseline(float s, float h, float pv) { return s * 0.75f + (std::max(s, h - 2 * pv) - s) * 0.5f + pv; }

}  // namespace

// Adds the background, outline, arrow and text in that order. The arrow's left edge is fixed
// first, because the room left for the text is measured from it.
Geometry_Decl combobox_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                      Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                      uint32_t mode) {
    const VXUI_ComboBox& combo = kind_record(pool->comboboxes, index);
    const VXUI_WidgetBase& base = combo.parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_Widget_Style& s = t.combobox.base;

    const VXUI_Color bg = halve_if(first_visible(base.bg_color, s.bg_color, VXUI_Color{240, 240, 240, 255}), disabled);
    const VXUI_Color border =
        halve_if(first_visible(base.border_left_color, s.border_color, VXUI_Color{102, 92, 84, 255}), disabled);
    const VXUI_Color arrow = halve_if(first_visible(s.fg_color, VXUI_Color{80, 80, 80, 255}), disabled);
    const float line = positive_or(kind_border_width(base.kind), positive_or(s.border_width, m.stroke_width_light));
    const float r = positive_or(s.border_radius, m.radius_small);

    // An explicit background on the widget wins over the style's gradient, even when it is not
    // visible.
    if (style_has_gradient(s) && !kind_bg_explicit(base)) {
        kind_vgradient(d, s.bg_gradient_top, s.bg_gradient_bottom, 0, 0, w, h, r);
    } else {
        kind_fill(d, bg, 0, 0, w, h, r);
    }
    kind_stroke(d, border, 0, 0, w, h, line, r);
    // The arrow is three bars, 8, 4 and 1 wide, each 3 below the last and all centred on x0 + 4.
    // With w 160 and h 28 they start at x 140, 142 and 143.5 and at y 12, 15 and 18.
    const float x0 = w - 20, c = (h - 4) * 0.5f;
    kind_fill(d, arrow, x0, c, 8, 2, 0);
    kind_fill(d, arrow, x0 + 2, c + 3, 4, 2, 0);
    kind_fill(d, arrow, x0 + 3.5f, c + 6, 1, 2, 0);

    const VXUI_Color fg = halve_if(first_visible(base.fg_color, VXUI_Color{0, 0, 0, 255}), disabled);
    const float size = vxui_font_size_for(combo.font);
    // The text ends a few units before the arrow, cut with an ellipsis when
    // the box is too narrow for it, instead of running under the arrow.
    std::string cut;
    // With x0 140 and padding 8 the text has 140 - 4 - 8 = 128 units. cut must outlive shown,
    // which may refer to the shortened text stored in it.
    const std::string_view shown =
        vxui_fit_text(combo.selected_text, combo.font, size, x0 - 4 - m.text_input_padding_h, &cut);
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode,
                    text_run(shown, combo.font, m.text_input_padding_h,
                             padded_baseline(size, h, m.text_input_padding_v), fg));
    return decl;
}

Geometry_Decl radiobutton_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                         Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                         uint32_t mode) {
    const VXUI_RadioButton& radio = kind_record(pool->radiobuttons, index);
    const VXUI_WidgetBase& base = radio.parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_Check_Style& cs = t.radiobutton;
    const VXUI_Widget_Style& s = cs.base;

    // The circle shrinks to the smaller side of the bounds. Its centre is at (r, r), so it touches
    // the left and top edges: size 16 in a 100 by 20 box gives r 8.
    const float r = std::min(m.radio_circle_size, std::min(w, h)) * 0.5f;
    vxui_shape_circle(d.decl, d.slot, d.ctx, d.mode,
                      halve_if(first_visible(base.bg_color, s.bg_color, VXUI_Color{242, 229, 188, 255}), disabled), r,
                      r, r);
    // The dot has half the radius of the disc, 4 for an r of 8, and goes in after the disc so that
    // it is not covered.
    if (radio.is_selected) {
        vxui_shape_circle(d.decl, d.slot, d.ctx, d.mode, halve_if(first_visible(cs.check_color, t.palette.accent), disabled),
                          r, r, r * 0.5f);
    }
    const float line = positive_or(kind_border_width(base.kind), positive_or(s.border_width, m.stroke_width_regular));
    const VXUI_Color ring =
        halve_if(first_visible(base.border_left_color, s.border_color, VXUI_Color{102, 92, 84, 255}), disabled);
    vxui_shape_circle_stroke(d.decl, d.slot, d.ctx, d.mode, ring, r, r, r, line);

    const VXUI_Color fg = halve_if(first_visible(base.fg_color, VXUI_Color{60, 56, 54, 255}), disabled);
    const float size = vxui_font_size_for(radio.font);
    // The text is offset by the nominal circle size, so labels stay in line even where the circle
    // had to shrink.
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode,
                    text_run(radio.text, radio.font, m.radio_circle_size + m.radio_gap,
                             vxui_text_baseline(ctx, radio.font, size, h, false), fg));
    return decl;
}

// The record is taken as non-const because building the shapes also refreshes the layout cache
// kept in it. That makes this more than a read of the pool, unlike the combo box and radio button
// builders.
Geometry_Decl textinput_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                       Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                       uint32_t mode) {
    VXUI_TextInput& input = kind_record(pool->textinputs, index);
    const VXUI_WidgetBase& base = input.parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_TextInput_Style& ts = t.textinput;
    const VXUI_Widget_Style& s = ts.base;

    const VXUI_Color border =
        halve_if(first_visible(base.border_left_color, s.border_color, VXUI_Color{102, 92, 84, 255}), disabled);
    const float line = positive_or(s.border_width, m.stroke_width_light);
    const float r = positive_or(s.border_radius, m.radius_small);
    const VXUI_Color bg = halve_if(first_visible(base.bg_color, VXUI_Color{255, 255, 255, 255}), disabled);
    if (style_has_gradient(s) && !kind_bg_explicit(base)) {
        kind_vgradient(d, halve_if(s.bg_gradient_top, disabled), halve_if(s.bg_gradient_bottom, disabled), 0, 0, w, h,
                       r);
    } else {
        kind_fill(d, bg, 0, 0, w, h, r);
    }
    kind_stroke(d, border, 0, 0, w, h, line, r);

    const VXUI_Color text_color = halve_if(first_visible(base.fg_color, VXUI_Color{0, 0, 0, 255}), disabled);
    std::string_view shown = input.text;
    VXUI_Color color = text_color;
    // The placeholder shows only while the text is empty. Without a visible placeholder colour it
    // uses the text colour at half its alpha, 255 becoming 127, so it can still be told from typed
    // text.
    if (input.text.empty() && !input.placeholder.empty()) {
        shown = input.placeholder;
        color = halve_if(ts.placeholder_color, disabled);
        if (!visible(color)) color = with_alpha(text_color, static_cast<uint8_t>(text_color.alpha / 2));
    }
    const float size = vxui_font_size_for(input.font);
    const float baseline = padded_baseline(size, h, m.text_input_padding_v);
    // The cache must get the same size, padding and baseline as the run below, or the layout it
    // keeps would not match the drawn text. It works from the record, not from shown, which may be
    // the placeholder.
    textinput_update_layout_cache(&input, ctx, size, m.text_input_padding_h, baseline);
    VXUI_Text_Run run = text_run(shown, input.font, m.text_input_padding_h, baseline, color);
    // Keeps text that is too long out of the padding on both sides: with w 200 and padding 8 it is
    // visible from 8 to 192.
    run.clip = {m.text_input_padding_h, w - m.text_input_padding_h, 0, 0, true};
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
    return decl;
}

// Draws the shadow, body, border and grip in that order, each over the one before. The colours
// arrive already dimmed for a disabled slider, and the box already lies where the value puts it,
// so neither is adjusted here.
void slider_write_handle(Geometry_Decl* decl, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                         const VXUI_Slider_Style* style, const VXUI_Slider_Colors* colors, VXUI_Handle_Box box,
                         uint32_t mode) {
    const Kind_Draw d{decl, slot, ctx, mode};
    const float offset = style->handle_shadow_offset;
    // A shadow without an offset would be hidden by the handle, so it is left out.
    const bool shadow = visible(colors->handle_shadow) && offset > 0;
    const bool border = style->handle_border_width > 0 && visible(colors->handle_border);
    // A square box with a radius of at least half its side is drawn as a true circle: 16 by 16
    // with radius 8 qualifies, 12 by 16 with radius 6 does not. Exact comparison works for the
    // slider's boxes, because both sides are the same value whenever the handle is no longer than
    // it is thick.
    if (box.w == box.h && box.radius >= std::min(box.w, box.h) * 0.5f) {
        const float cx = box.x + box.w * 0.5f, cy = box.y + box.h * 0.5f, r = std::min(box.w, box.h) * 0.5f;
        if (shadow) vxui_shape_circle(decl, slot, ctx, mode, colors->handle_shadow, cx + offset, cy + offset, r);
        vxui_shape_circle(decl, slot, ctx, mode, colors->handle, cx, cy, r);
        if (border) vxui_shape_circle_stroke(decl, slot, ctx, mode, colors->handle_border, cx, cy, r, style->handle_border_width);
    } else {
        if (shadow) kind_fill(d, colors->handle_shadow, box.x + offset, box.y + offset, box.w, box.h, box.radius);
        kind_fill(d, colors->handle, box.x, box.y, box.w, box.h, box.radius);
        if (border) kind_stroke(d, colors->handle_border, box.x, box.y, box.w, box.h, style->handle_border_width, box.radius);
    }
    // The grip is three level bars centred in the box, for vertical sliders too. For a 16 by 16
    // box with thickness 1, gap 2 and no length ratio, the bars are 8 long, start 4 from the left,
    // and lie 4.5, 7.5 and 10.5 from the top.
    const float thick = style->handle_grip_thickness;
    if (visible(colors->grip) && thick > 0) {
        // A negative gap would make the bars overlap, so it counts as 0.
        const float gap = std::max(0.0f, style->handle_grip_gap);
        const float len = std::min(box.w, box.h) * positive_or(style->handle_grip_length_ratio, 0.5f);
        const float x0 = box.x + (box.w - len) * 0.5f;
        const float y0 = box.y + (box.h - (2 * gap + 3 * thick)) * 0.5f;
        for (int i = 0; i < 3; ++i) {
            kind_fill(d, colors->grip, x0, y0 + i * (thick + gap), len, thick, std::min(thick * 0.5f, box.radius));
        }
    }
}

// The widest item text plus 24 sets the width, but never below 120; the height is one row per item
// plus 8. Three items of height 24 with a widest text of 70 give 120 by 80, and an empty menu
// gives 120 by 8. The item count is returned as the third value.
VXUI_Menu_Size menu_measure(VXUI_WidgetPool* pool, const VXUI_Menu* menu) {
    const auto count = static_cast<float>(menu->items.size());
    float widest = 0;
    for (VXUI_UIIndex item : menu->items) {
        const VXUI_MenuItem& mi = kind_record(pool->menuitems, item);
        widest = std::max(widest, vxui_measure_text(mi.text, VXUI_Font_Type::Body, 13, 0).width);
    }
    return {std::max(120.0f, widest + 24), menu->item_height * count + 8, count};
}
