// Shapes of the simple controls: button, checkbox, toggle switch, slider and
// progress bar.
#include "vxui_class_registry.h"
#include "vxui_color_light.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_text_measure.h"

#include <algorithm>

namespace {

// Builds the shapes of one control at a time: each builder reads the widget's record from the
// pool, settles its colours and sizes, and appends shapes to a Geometry_Decl that it returns.
// Positions are relative to the control's top-left corner, so just its width and height enter the
// arithmetic. Most colours come from a chain in which a widget or theme value goes before a
// built-in fallback. Shapes are added from the background up to the details, and that order must
// be kept. The slider leaves its handle to slider_write_handle, giving it a finished box and
// colour set.
const VXUI_Button_Style& button_style(const VXUI_Theme& t, const VXUI_WidgetBase& base) {
    // The ids are turned back into names for the comparison, so btn-primary counts wherever it
    // stands in the list, and a widget without classes gets the plain style.
    for (uint16_t id : base.classes) {
        if (vxui_class_registry_name(id) == "btn-primary") return t.button_primary;
    }
    return t.button;
}

}  // namespace

// ---- Button -------------------------------------------------------------------

Geometry_Decl button_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                    Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                    uint32_t mode) {
    const VXUI_Button& button = kind_record(pool->buttons, index);
    const VXUI_WidgetBase& base = button.parent;
    const VXUI_Theme& t = kind_theme(theme);
    const VXUI_Button_Style& bs = button_style(t, base);
    const VXUI_Widget_Style& s = bs.base;
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const float w = bounds.w, h = bounds.h;
    const float r = positive_or(s.border_radius, t.metrics.radius_small);
    const bool disabled = kind_has_flag(base, Widget_Flag::Disabled);
    const bool active = kind_has_flag(base, Widget_Flag::Active);
    const bool hovered = kind_has_flag(base, Widget_Flag::Hovered);
    const bool bg_explicit = kind_bg_explicit(base);

    // The shadow is added before the background so that the box covers the part beneath it.
    if (kind_box_wants_shadow(base, s)) kind_box_shadow(d, s, w, h, r);

    // A background that was set explicitly but is not visible yields an empty colour, so the
    // button stays unfilled instead of falling back to the style colour or the grey.
    VXUI_Color bg = visible(base.bg_color) ? base.bg_color
                    : bg_explicit          ? VXUI_Color{}
                                           : first_visible(s.bg_color, VXUI_Color{200, 200, 200, 255});
    // Disabled is tested first, so such a button takes no press or hover colour, and active comes
    // before hovered because a pressed button is usually under the pointer too.
    if (disabled) {
        bg = halve_alpha(bg);
    } else if (active) {
        // Without a press colour of its own, the resting colour is darkened by 40, twice the hover
        // step of 20, which keeps the two states apart.
        bg = visible(bs.active_bg) ? bs.active_bg : kind_darken(bg, 40);
    } else if (hovered) {
        bg = visible(bs.hover_bg) ? bs.hover_bg : kind_darken(bg, 20);
    }
    // Press and hover colours exist just in bg, so the gradient has to give way to the flat fill
    // in those states, as it does for an explicit background.
    if (style_has_gradient(s) && !hovered && !active && !bg_explicit) {
        kind_vgradient(d, s.bg_gradient_top, s.bg_gradient_bottom, 0, 0, w, h, r);
    } else {
        kind_fill(d, bg, 0, 0, w, h, r);
    }

    // The left border colour of the widget stands for the whole outline.
    const VXUI_Color border = first_visible(base.border_left_color, s.border_color);
    const float border_width = positive_or(kind_border_width(base.kind), s.border_width);
    if (border_width > 0 && visible(border)) kind_stroke(d, border, 0, 0, w, h, border_width, r);

    // The chain is settled first and dimmed afterwards, so a disabled button dims whichever colour
    // was chosen.
    const VXUI_Color fg = halve_if(first_visible(base.fg_color, s.fg_color, VXUI_Color{0, 0, 0, 255}), disabled);
    const float size = vxui_font_size_for(button.font);
    // Centres the text but keeps it from starting left of the padding. With w 100 and padding 8, a
    // text 60 wide starts at 20; one 120 wide would start at -10, so it starts at 8 and overruns
    // on the right, keeping its beginning readable.
    const float x = std::max(t.metrics.button_padding_h, (w - vxui_text_width(button.text, button.font)) * 0.5f);
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode,
                    text_run(button.text, button.font, x, vxui_text_baseline(ctx, button.font, size, h, true), fg));
    return decl;
}

// ---- Checkbox -----------------------------------------------------------------

Geometry_Decl checkbox_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                      Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                      uint32_t mode) {
    const VXUI_Checkbox& box = kind_record(pool->checkboxes, index);
    const VXUI_WidgetBase& base = box.parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    // The reference matters: plain auto would bind the names to a copy of the builder, and shapes
    // written through d would go to the builder's own decl instead of the one returned.
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_Check_Style& cs = t.checkbox;
    const VXUI_Widget_Style& s = cs.base;

    // The box is a square that shrinks with a low row instead of sticking out of it.
    const float b = std::min(m.check_box_size, h);
    const float r = positive_or(s.border_radius, m.radius_small);
    VXUI_Color fill = first_visible(base.bg_color, s.bg_color, VXUI_Color{242, 229, 188, 255});
    // The theme's checked colour replaces even a background set on the widget. fill stays undimmed
    // here because the contrast of the mark is worked out from it below.
    if (box.is_checked && visible(cs.checked_bg)) fill = cs.checked_bg;
    // The gradient belongs to the unchecked state; a checked box needs the flat fill to show its
    // colour.
    if (style_has_gradient(s) && !box.is_checked && !kind_bg_explicit(base)) {
        kind_vgradient(d, halve_if(s.bg_gradient_top, disabled), halve_if(s.bg_gradient_bottom, disabled), 0, 0, b, b,
                       r);
    } else {
        kind_fill(d, halve_if(fill, disabled), 0, 0, b, b, r);
    }
    const float line = positive_or(kind_border_width(base.kind), positive_or(s.border_width, m.stroke_width_regular));
    const VXUI_Color border = first_visible(base.border_left_color, s.border_color, VXUI_Color{100, 92, 84, 255});
    kind_stroke(d, halve_if(border, disabled), 0, 0, b, b, line, r);
    if (box.is_checked) {
        // The corners are fractions of the side, so the mark scales with the box: for b = 20 they
        // are (4, 10), (8, 15) and (16, 5), and the stroke is 2.4 wide. Small boxes keep a stroke
        // of 2.
        const VXUI_Point mark[3] = {{0.2f * b, 0.5f * b}, {0.4f * b, 0.75f * b}, {0.8f * b, 0.25f * b}};
        // Marks need 3:1 against what they sit on to be seen at all.
        const VXUI_Color check = vxui_readable_on(fill, first_visible(cs.check_color, t.palette.accent),
                                                  t.palette.bg, t.palette.fg, 3.0);
        vxui_shape_polyline(d.decl, d.slot, d.ctx, d.mode, halve_if(check, disabled), mark, 3,
                            std::max(2.0f, 0.12f * b));
    }
    const VXUI_Color fg = halve_if(first_visible(base.fg_color, VXUI_Color{60, 56, 54, 255}), disabled);
    const float size = vxui_font_size_for(box.font);
    // The text is offset by the nominal box size, not by b, so labels stay aligned when a low row
    // shrinks the box.
    vxui_shape_text(d.decl, d.slot, d.ctx, d.mode,
                    text_run(box.text, box.font, m.check_box_size + m.check_gap,
                             vxui_text_baseline(ctx, box.font, size, h, false), fg));
    return decl;
}

// ---- ToggleSwitch -------------------------------------------------------------

Geometry_Decl toggleswitch_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                          Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                          uint32_t mode) {
    const VXUI_ToggleSwitch& toggle = kind_record(pool->toggleswitches, index);
    const VXUI_WidgetBase& base = toggle.parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_Toggle_Style& ts = t.toggleswitch;
    const VXUI_Widget_Style& s = ts.base;
    auto scaled = [disabled](VXUI_Color c) { return halve_if(c, disabled); };
    const bool on = toggle.is_on;

    // Track.
    const float track_r = positive_or(ts.track_radius, h * 0.5f);
    VXUI_Color top = s.bg_gradient_top, bottom = s.bg_gradient_bottom;
    bool gradient = style_has_gradient(s) && !kind_bg_explicit(base);
    // One visible colour of the pair is enough to select the on gradient, even if the style has no
    // gradient for the off state.
    if (on && (visible(ts.track_on_top) || visible(ts.track_on_bottom))) {
        top = ts.track_on_top;
        bottom = ts.track_on_bottom;
        gradient = true;
    }
    // This has to follow the on colours, which may have just turned the gradient on: a visible
    // background on the widget wins in both states.
    if (visible(base.bg_color)) gradient = false;
    const VXUI_Color plain = visible(base.bg_color) ? base.bg_color : s.bg_color;
    if (gradient) {
        kind_vgradient(d, scaled(top), scaled(bottom), 0, 0, w, h, track_r);
    } else {
        kind_fill(d, scaled(plain), 0, 0, w, h, track_r);
    }
    // The style's border decides whether there is an outline; track_on_border just recolours it
    // while the switch is on.
    if (s.border_width > 0 && visible(scaled(s.border_color))) {
        const VXUI_Color border = on && visible(ts.track_on_border) ? ts.track_on_border : s.border_color;
        kind_stroke(d, scaled(border), 0, 0, w, h, s.border_width, track_r);
    }

    // Knob.
    const float inset = positive_or(ts.knob_inset, 2);
    // The knob must fit inside the inset both ways. For a 44 by 24 track with inset 2 and no knob
    // size, k is min(40, 20) = 20, so kx is 2 when off and 22 when on. A height of 3 would give
    // -1, which becomes 0.
    const float k =
        std::max(0.0f, std::min(w - 2 * inset, std::min(h - 2 * inset, positive_or(ts.knob_size, h - 2 * inset))));
    const float kr = std::min(k * 0.5f, positive_or(ts.knob_radius, k * 0.5f));
    const float kx = on ? w - inset - k : inset;
    const float ky = (h - k) * 0.5f;
    // The shadow is the knob's own shape moved right and down, so with no offset it would lie
    // hidden under the knob.
    if (visible(ts.knob_shadow) && ts.knob_shadow_offset > 0) {
        kind_fill(d, scaled(ts.knob_shadow), kx + ts.knob_shadow_offset, ky + ts.knob_shadow_offset, k, k, kr);
    }
    const VXUI_Color knob_top = on ? ts.knob_on_top : ts.knob_off_top;
    const VXUI_Color knob_bottom = on ? ts.knob_on_bottom : ts.knob_off_bottom;
    kind_vgradient(d, scaled(knob_top), scaled(knob_bottom), kx, ky, k, k, kr);
    if (visible(ts.knob_border)) kind_stroke(d, scaled(ts.knob_border), kx, ky, k, k, t.metrics.stroke_width_light, kr);
    return decl;
}

// ---- Slider -------------------------------------------------------------------

Geometry_Decl slider_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                    Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                    uint32_t mode) {
    const VXUI_Slider& slider = kind_record(pool->sliders, index);
    const VXUI_WidgetBase& base = slider.parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_Slider_Style& ss = t.slider;
    const VXUI_Widget_Style& s = ss.base;

    const float r = positive_or(s.border_radius, m.radius_small);
    // The panel behind the slider is optional, and its border is drawn only together with it.
    if (visible(s.bg_color)) {
        kind_fill(d, s.bg_color, 0, 0, w, h, r);
        if (s.border_width > 0 && visible(s.border_color)) kind_stroke(d, s.border_color, 0, 0, w, h, s.border_width, r);
    }

    // All the handle colours are dimmed here because slider_write_handle is not told whether the
    // slider is disabled.
    VXUI_Slider_Colors c;
    c.track = halve_if(first_visible(base.bg_color, ss.track_color, VXUI_Color{200, 200, 200, 255}), disabled);
    c.fill = halve_if(ss.fill_color, disabled);
    c.handle = halve_if(first_visible(ss.handle_color, VXUI_Color{245, 245, 246, 255}), disabled);
    c.handle_top = halve_if(ss.handle_top, disabled);
    c.handle_bottom = halve_if(ss.handle_bottom, disabled);
    c.handle_border = halve_if(ss.handle_border, disabled);
    c.handle_shadow = halve_if(ss.handle_shadow, disabled);
    c.grip = halve_if(ss.handle_grip_color, disabled);

    const float th = std::min({w, h, positive_or(ss.track_height, 6)});
    const float length_style = slider.is_vertical ? ss.handle_length_vertical : ss.handle_length_horizontal;
    const float len = positive_or(length_style, positive_or(ss.handle_size, 16));
    // thick is the handle's extent along the travel, len the one across it. The lower limit keeps
    // the handle wider than the track by a light stroke on either side: with th 6, stroke 1 and no
    // style thickness, it is max(8, 12) = 12.
    const float thick = std::max(2 * m.stroke_width_light + th, positive_or(ss.handle_thickness, 2 * th));
    // An empty or reversed range is treated as one unit long, to keep the division below from
    // having a zero or negative span: with both ends at 5, top is 6 and a value of 5 gives 0.
    const float top = slider.minimum >= slider.maximum ? slider.minimum + 1 : slider.maximum;
    const float frac = std::clamp((slider.value - slider.minimum) / (top - slider.minimum), 0.0f, 1.0f);
    const float tr = std::min(th * 0.5f, positive_or(ss.track_radius, th * 0.5f));
    const float hr = std::min(std::min(thick, len) * 0.5f, positive_or(ss.handle_radius, m.radius_small));
    // The handle is never narrower across the track than along it.
    const float across = std::max(len, thick);

    VXUI_Handle_Box box;
    if (!slider.is_vertical) {
        const float ty = (h - th) * 0.5f;
        kind_fill(d, c.track, 0, ty, w, th, tr);
        if (visible(c.fill)) kind_fill(d, c.fill, 0, ty, frac * w, th, tr);
        // The handle is centred on the end of the fill, then held inside the track. With w 200 and
        // thick 12, a fraction of 0.5 puts its left edge at 94, while 0 gives 0 instead of -6 and
        // 1 gives 188 instead of 194.
        box = {std::min(w - thick, std::max(0.0f, frac * w - thick * 0.5f)), (h - across) * 0.5f, thick, across, hr};
    } else {
        const float tx = (w - th) * 0.5f;
        kind_fill(d, c.track, tx, 0, th, h, tr);
        // Vertical sliders grow upwards, so the fraction is measured from the bottom: h 100 and a
        // fraction of 0.25 fill from 75 to 100, and the handle is centred on 75.
        if (visible(c.fill)) kind_fill(d, c.fill, tx, h - frac * h, th, frac * h, tr);
        box = {(w - across) * 0.5f, std::min(h - thick, std::max(0.0f, (h - frac * h) - thick * 0.5f)), across, thick,
               hr};
    }
    slider_write_handle(d.decl, d.slot, d.ctx, &ss, &c, box, d.mode);
    return decl;
}

// ---- ProgressBar --------------------------------------------------------------

Geometry_Decl progressbar_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                         Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                         uint32_t mode) {
    const VXUI_ProgressBar& bar = kind_record(pool->progressbars, index);
    const VXUI_WidgetBase& base = bar.parent;
    Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
    auto& [t, m, decl, d, w, h, disabled] = builder;
    const VXUI_ProgressBar_Style& ps = t.progressbar;
    const VXUI_Widget_Style& s = ps.base;

    const float r = positive_or(s.border_radius, m.radius_small);
    const VXUI_Color track = halve_if(first_visible(base.bg_color, s.bg_color, VXUI_Color{200, 200, 200, 255}), disabled);
    // A colour set on the bar itself goes before the theme's fill, and the accent is the last
    // resort.
    const VXUI_Color fill = halve_if(first_visible(bar.fill_color, ps.fill_color, t.palette.accent), disabled);
    kind_fill(d, track, 0, 0, w, h, r);
    const VXUI_Color border = first_visible(base.border_left_color, s.border_color);
    const float line = positive_or(kind_border_width(base.kind), positive_or(s.border_width, m.stroke_width_light));
    if (line > 0 && visible(border)) kind_stroke(d, border, 0, 0, w, h, line, r);
    // The value is a fraction of the width, held to 0..1: with w 200, 0.25 fills 50 and 1.5 fills
    // 200.
    const float filled = std::clamp(bar.value, 0.0f, 1.0f) * w;
    if (filled > 0) kind_fill(d, fill, 0, 0, filled, h, r);
    if (!bar.text.empty()) {
        const VXUI_Color fg = halve_if(first_visible(base.fg_color, VXUI_Color{0, 0, 0, 255}), disabled);
        const float size = vxui_font_size_for(bar.font);
        // The text starts to the right of the bar, at w plus the padding, and not on top of it.
        vxui_shape_text(d.decl, d.slot, d.ctx, d.mode,
                        text_run(bar.text, bar.font, m.text_input_padding_h + w,
                                 vxui_text_baseline(ctx, bar.font, size, h, false), fg));
    }
    return decl;
}
