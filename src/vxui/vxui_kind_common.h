// Helpers shared by the simple kinds' procedures: record access with the
// bounds check, flag and colour rules, the redraw request and the box
// (shadow, background, border) that panels, cards and buttons share.
#pragma once

#include "vxui_fatal.h"
#include "vxui_pool.h"
#include "vxui_shape_emitter.h"
#include "vxui_text_measure.h"
#include "vxui_theme.h"

#include <string>

struct VXUI_State;

template <class T>
T& kind_record(VXUI_Array<T>& array, VXUI_UIIndex index) {
    vxui_bounds_check(index, array.size());
    return array[index];
}

inline bool kind_has_flag(const VXUI_WidgetBase& base, Widget_Flag flag) {
    return (base.flags & vxui_bit(flag)) != 0;
}
inline void kind_set_flag(VXUI_WidgetBase& base, Widget_Flag flag, bool on) {
    if (on) {
        base.flags = static_cast<uint8_t>(base.flags | vxui_bit(flag));
    } else {
        base.flags = static_cast<uint8_t>(base.flags & ~vxui_bit(flag));
    }
}
inline bool kind_bg_explicit(const VXUI_WidgetBase& base) {
    return (base.box_model.explicit_flags & vxui_bit(Explicit_Property::Bg_Color)) != 0;
}

inline bool visible(VXUI_Color c) { return c.alpha != 0; }
inline VXUI_Color with_alpha(VXUI_Color c, uint8_t a) { return {c.red, c.green, c.blue, a}; }
inline VXUI_Color halve_alpha(VXUI_Color c) { return with_alpha(c, static_cast<uint8_t>(c.alpha / 2)); }
inline VXUI_Color halve_if(VXUI_Color c, bool disabled) { return disabled ? halve_alpha(c) : c; }
// The first colour with a non-zero alpha, else the last one.
inline VXUI_Color first_visible(VXUI_Color a, VXUI_Color b) { return visible(a) ? a : b; }
inline VXUI_Color first_visible(VXUI_Color a, VXUI_Color b, VXUI_Color c) {
    return visible(a) ? a : visible(b) ? b : c;
}
// Lowers red, green and blue by `amount`, not below 0.
VXUI_Color kind_darken(VXUI_Color c, int amount);
inline bool style_has_gradient(const VXUI_Widget_Style& s) {
    return visible(s.bg_gradient_top) || visible(s.bg_gradient_bottom);
}

inline const VXUI_Theme& kind_theme(const VXUI_Theme* theme) { return theme ? *theme : *theme_get_current(); }
inline float positive_or(float value, float fallback) { return value > 0 ? value : fallback; }

// The kind's border width in the current theme: its style's uniform width
// when positive, else its left width.
inline float kind_border_width(VXUI_WidgetKind kind) { return theme_style_for_kind(kind).left; }

// A text run at the font's theme size, in the packed colour.
inline VXUI_Text_Run text_run(std::string_view text, VXUI_Font_Type font, float x, float baseline,
                              VXUI_Color color) {
    VXUI_Text_Run run;
    run.text = text;
    run.font = font;
    run.font_size = vxui_font_size_for(font);
    run.x = x;
    run.baseline = baseline;
    run.color = vxui_color_pack(color);
    return run;
}

// Geometry written for a widget in one mode.
struct Kind_Draw {
    Geometry_Decl* decl;
    Geometry_Slot* slot;
    Widget_Geometry_Context* ctx;
    uint32_t mode;
};

// Where every kind's geometry builder starts: its theme (the current one
// when none is given) and metrics, the declaration it returns and the draw
// target over it, the widget's size, and whether it is disabled. Builders
// take its parts by name:
//     Kind_Builder builder(base, theme, slot, ctx, bounds, mode);
//     auto& [t, m, decl, d, w, h, disabled] = builder;
struct Kind_Builder {
    const VXUI_Theme& theme;
    const VXUI_Theme_Metrics& metrics;
    Geometry_Decl decl;
    const Kind_Draw draw;
    const float w, h;
    const bool disabled;

    Kind_Builder(const VXUI_WidgetBase& base, const VXUI_Theme* given, Geometry_Slot* slot,
                 Widget_Geometry_Context* ctx, VXUI_Rect bounds, uint32_t mode)
        : theme(kind_theme(given)),
          metrics(theme.metrics),
          decl{},
          draw{&decl, slot, ctx, mode},
          w(bounds.w),
          h(bounds.h),
          disabled(kind_has_flag(base, Widget_Flag::Disabled)) {}
    // `draw` points at this record's own declaration.
    Kind_Builder(const Kind_Builder&) = delete;
    Kind_Builder& operator=(const Kind_Builder&) = delete;
};

void kind_fill(const Kind_Draw& d, VXUI_Color c, float x, float y, float w, float h, float r);
void kind_stroke(const Kind_Draw& d, VXUI_Color c, float x, float y, float w, float h, float line, float r);
void kind_vgradient(const Kind_Draw& d, VXUI_Color top, VXUI_Color bottom, float x, float y, float w, float h,
                    float r);

// The single shadow rectangle of panels and buttons, when the style has a
// visible shadow with an offset or spread and the widget's background is not
// explicitly transparent.
bool kind_box_wants_shadow(const VXUI_WidgetBase& base, const VXUI_Widget_Style& s);
void kind_box_shadow(const Kind_Draw& d, const VXUI_Widget_Style& s, float w, float h, float r);
// The soft card shadow: two passes of four gradient bands.
void kind_card_shadow(const Kind_Draw& d, const VXUI_Widget_Style& s, float w, float h, float r);
// Background (gradient or fill) and border of a panel or card box.
void kind_box_body(const Kind_Draw& d, const VXUI_WidgetBase& base, const VXUI_Widget_Style& s, float w, float h,
                   float r);

// Geometry_Snapshot with only the bounds and the decl set.
inline Geometry_Snapshot kind_snapshot(VXUI_Rect bounds, const Geometry_Decl& decl) {
    Geometry_Snapshot snap{};
    snap.bounds = bounds;
    snap.decl = decl;
    return snap;
}

// The half-open rectangle test every simple kind uses.
bool kind_rect_contains(const VXUI_WidgetBase& base, float x, float y);

const char* kind_font_type_name(VXUI_Font_Type font);
inline const char* kind_bool_name(bool b) { return b ? "true" : "false"; }
std::string kind_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
