/*
 * Draws the themed boxes that the simple widget kinds share, tests hits against a widget's
 * rectangle, formats description text and asks for redraws. A Kind_Draw carries the declaration,
 * slot, context and mode through to the shape emitter, so one drawing path serves both declaring
 * and writing geometry. A boxed kind asks kind_box_wants_shadow, draws one of the two shadows and
 * then calls kind_box_body; the shadow functions leave the background check to that first call.
 */
#include "vxui_kind_common.h"

#include "vxui_kinds.h"
#include "vxui_state.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

// The subtraction runs in int, so it can pass below 0 before the clamp: 30 taken from (200, 20, 0)
// gives (170, 0, 0). Only the low end is clamped, so `amount` must not be negative.
VXUI_Color kind_darken(VXUI_Color c, int amount) {
    auto lower = [amount](uint8_t v) { return static_cast<uint8_t>(std::max(0, int(v) - amount)); };
    return {lower(c.red), lower(c.green), lower(c.blue), c.alpha};
}

void kind_fill(const Kind_Draw& d, VXUI_Color c, float x, float y, float w, float h, float r) {
    vxui_shape_filled_rect(d.decl, d.slot, d.ctx, d.mode, c, x, y, w, h, r);
}

void kind_stroke(const Kind_Draw& d, VXUI_Color c, float x, float y, float w, float h, float line, float r) {
    vxui_shape_rect_stroke(d.decl, d.slot, d.ctx, d.mode, c, x, y, w, h, line, r);
}

void kind_vgradient(const Kind_Draw& d, VXUI_Color top, VXUI_Color bottom, float x, float y, float w, float h,
                    float r) {
    slot_write_gradient_rect_vertical(d.decl, d.slot, d.ctx, top, bottom, x, y, w, h, r, d.mode);
}

bool kind_box_wants_shadow(const VXUI_WidgetBase& base, const VXUI_Widget_Style& s) {
    if (!visible(s.shadow_color)) return false;
    // Without an offset or spread the shadow would lie exactly under the box.
    if (s.shadow_offset_x == 0 && s.shadow_offset_y == 0 && !(s.shadow_spread > 0)) return false;
    // A zero alpha may just mean that no colour was set; only together with the explicit flag does
    // it ask for a transparent box.
    return !(kind_bg_explicit(base) && !visible(base.bg_color));
}

// The box grown by the spread on every side, then moved by the offset: width 100, spread 4 and
// offset 2 give x = -2 and width 108. The radius grows with the spread, and the clamp keeps a
// negative spread from pushing it below 0.
void kind_box_shadow(const Kind_Draw& d, const VXUI_Widget_Style& s, float w, float h, float r) {
    float spread = s.shadow_spread;
    kind_fill(d, s.shadow_color, s.shadow_offset_x - spread, s.shadow_offset_y - spread, w + 2 * spread,
              h + 2 * spread, std::max(0.0f, r + spread));
}

void kind_card_shadow(const Kind_Draw& d, const VXUI_Widget_Style& s, float w, float h, float r) {
    const float spread = s.shadow_spread;
    const float base = std::max(8.0f, spread * 8);
    const float rmax = std::max(0.0f, r + spread);
    const float ox = s.shadow_offset_x, oy = s.shadow_offset_y;
    const VXUI_Color c = s.shadow_color;
    // The bands reach no further from the card than its spread or offset:
    // bands of the full soft width (up to 51 units) joined across a row of
    // cards into one grey band and darkened the gaps between them. The
    // upper and lower bands span the card's own width, the side bands its
    // height, so no two bands overlap at a corner.
    const float reach = std::max({spread, std::fabs(ox), std::fabs(oy)});
    if (reach <= 0) return;
    struct Pass {
        float alpha_factor, size_factor;
    };
    for (Pass pass : {Pass{0.6f, 1.6f}, Pass{1.0f, 1.0f}}) {
        // An alpha of 100 gives 60 in the first pass and 100 in the second; a very faint shadow
        // can round down to 0, and its pass is skipped.
        const int a = static_cast<int>(pass.alpha_factor * c.alpha) & 0xFF;
        if (a == 0) continue;
        // A reach of up to 8 sets the thickness in both passes. Beyond that they can differ:
        // offset 10 with spread 1 gives a base of 8 and bands of 10 and 8.
        const float e = std::min(reach, std::max(8.0f, pass.size_factor * base));
        const float rr = std::min(e * 0.5f, rmax);
        const auto a25 = static_cast<uint8_t>(static_cast<int>(a * 0.25f));
        const auto a08 = static_cast<uint8_t>(static_cast<int>(a * 0.08f));
        const auto full = static_cast<uint8_t>(a);
        // Each band is strongest at the card's edge and fades to 0 outwards: full alpha below, 8 %
        // above and 25 % at the sides, so the shadow weighs downwards.
        slot_write_gradient_rect_vertical(d.decl, d.slot, d.ctx, with_alpha(c, full), with_alpha(c, 0), ox, h + oy, w,
                                          e, rr, d.mode);
        slot_write_gradient_rect_vertical(d.decl, d.slot, d.ctx, with_alpha(c, 0), with_alpha(c, a08), ox, oy - e, w, e,
                                          rr, d.mode);
        slot_write_gradient_rect_horizontal(d.decl, d.slot, d.ctx, with_alpha(c, 0), with_alpha(c, a25), ox - e, oy, e,
                                            h, rr, d.mode);
        slot_write_gradient_rect_horizontal(d.decl, d.slot, d.ctx, with_alpha(c, a25), with_alpha(c, 0), ox + w, oy, e,
                                            h, rr, d.mode);
    }
}

void kind_box_body(const Kind_Draw& d, const VXUI_WidgetBase& base, const VXUI_Widget_Style& s, float w, float h,
                   float r) {
    const bool bg_explicit = kind_bg_explicit(base);
    // The widget's own visible colour wins, an explicit transparent one stays empty, and otherwise
    // the style decides. An explicit colour also switches the style's gradient off below.
    VXUI_Color bg = visible(base.bg_color) ? base.bg_color : bg_explicit ? VXUI_Color{} : s.bg_color;
    if (style_has_gradient(s) && !bg_explicit) {
        kind_vgradient(d, s.bg_gradient_top, s.bg_gradient_bottom, 0, 0, w, h, r);
    } else {
        kind_fill(d, bg, 0, 0, w, h, r);
    }
    // The left border colour stands for all four sides, since the stroke takes a single colour.
    VXUI_Color border = first_visible(base.border_left_color, s.border_color);
    float width = positive_or(kind_border_width(base.kind), s.border_width);
    if (width > 0 && visible(border)) kind_stroke(d, border, 0, 0, w, h, width, r);
}

// The right and bottom edges are outside, so of two widgets sharing an edge only one is hit; a
// rectangle without size contains nothing.
bool kind_rect_contains(const VXUI_WidgetBase& base, float x, float y) {
    const VXUI_Rect& r = base.box_model.computed_rect;
    return r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h;
}

const char* kind_font_type_name(VXUI_Font_Type font) {
    static const char* const names[] = {"Body",    "H1",         "H2",       "H3",   "H4",       "H5",
                                        "H6",      "Caption",    "Section",  "BodyItalic", "BodyBold",
                                        "Code",    "CodeBold",   "CodeItalic", "CodeLight"};
    // The unsigned cast turns a negative value into a huge one, so a single comparison catches
    // both ends. The table's order must follow the enum's values.
    auto i = static_cast<uint64_t>(font);
    return i < sizeof names / sizeof names[0] ? names[i] : "Body";
}

std::string kind_format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The measuring call uses up its argument list, so it gets a copy and the real one stays fresh
    // for the second call.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own. A format error or an
    // empty result leaves the string empty.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

// Base, application and state are each optional, and whichever is present gets marked.
void vxui_request_redraw(VXUI_WidgetBase* base, VXUI_State* state) {
    if (base) base->dirty_flags = static_cast<uint8_t>(base->dirty_flags | vxui_bit(Dirty_Flag::Geometry));
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
    if (state && state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}
