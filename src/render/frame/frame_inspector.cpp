// The widget inspector: see the header.
#include "frame_inspector.h"

#include "font_registry.h"
#include "imui.h"
#include "log.h"
#include "sdl3.h"
#include "text_measure.h"
#include "text_measure_procs.h"
#include "vx_app.h"
#include "vxui_editing_records.h"
#include "vxui_overlay.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Set only while vxui_introspection_render runs. The two text measures test it to tell whether
// they may measure or must answer with their fixed values.
VX_App* g_introspection_app = nullptr;

// In swapchain pixels, the unit in which the build step clamps and lays out the window.
constexpr int WINDOW_W = 400, WINDOW_H = 600;
constexpr const char* TITLE = "VXUI Inspector";
// The height answered outside a render, where nothing can be measured.
constexpr int FALLBACK_TEXT_HEIGHT = 16;

// Cuts the result at 255 characters, so it is used here for numbers, while widget names and text
// are joined as strings. The arguments go through C varargs and must match the format exactly.
std::string format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// A coordinate as it prints: "12" or "12.5".
std::string number(float v) { return format("%.6g", double(v)); }

void row(imui::Context* ctx, std::string_view name, const std::string& value) {
    imui::layout_row(ctx, {100, -1});
    imui::label(ctx, name);
    imui::label(ctx, value);
}

void heading(imui::Context* ctx, std::string_view text) {
    imui::layout_row(ctx, {-1});
    imui::label(ctx, text);
}

// Rounds each side to a whole number, so 4.4 prints as 4.
std::string sides(VXUI_Sides s) {
    return format("T:%.0f R:%.0f B:%.0f L:%.0f", double(s.top), double(s.right), double(s.bottom), double(s.left));
}

// The enumerators are bit positions, not masks: a flag of value 3 is tested as bit 3, mask 8.
bool flag(const VXUI_WidgetBase* b, Widget_Flag f) { return (b->flags >> static_cast<int>(f)) & 1; }

// Shows what only some kinds have. A text input or combo box keeps it in the pool array of its
// kind, so the handle's object index is checked against that array first and the rows are left out
// when it does not fit. A button has its state in the flags of the base record, which must not be
// null here.
void kind_state(imui::Context* ctx, VXUI_State* state, const VXUI_Handle& h, const VXUI_WidgetBase* base) {
    const auto i = static_cast<int64_t>(h.concrete_object_index);
    switch (h.kind) {
        case VXUI_WidgetKind::TextInput:
            if (i >= 0 && i < state->widgets.pool.textinputs.size()) {
                const VXUI_TextInput& t = state->widgets.pool.textinputs[i];
                row(ctx, "  Text:", "\"" + t.text + "\"");
                row(ctx, "  Cursor:", format("%d", int(t.cursor_position)));
            }
            break;
        case VXUI_WidgetKind::ComboBox:
            if (i >= 0 && i < state->widgets.pool.comboboxes.size()) {
                const VXUI_ComboBox& c = state->widgets.pool.comboboxes[i];
                row(ctx, "  Open:", c.is_expanded ? "Yes" : "No");
                row(ctx, "  Selected:", format("%d", int(c.selected_index)));
            }
            break;
        case VXUI_WidgetKind::Button:
            row(ctx, "  Hovered:", flag(base, Widget_Flag::Hovered) ? "Yes" : "No");
            row(ctx, "  Active:", flag(base, Widget_Flag::Active) ? "Yes" : "No");
            break;
        default: break;
    }
}

// The index must already be within the handle array, which the build step checks.
void hovered_sections(imui::Context* ctx, VXUI_State* state, VXUI_UIIndex index) {
    const VXUI_Handle& h = state->widgets.handles[static_cast<size_t>(index)];
    const VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, index);
    VXUI_Introspection& in = state->introspection;
    heading(ctx, "Hover Widget:");
    row(ctx, "  Type:", vxui_widget_kind_name(h.kind));
    row(ctx, "  ID:", std::string(h.name));
    // Type and name come from the handle alone, so they are shown even for a widget without a base
    // record.
    if (base == nullptr) return;
    if (in.show_box_model) {
        const VXUI_Rect& r = base->box_model.computed_rect;
        heading(ctx, "");
        heading(ctx, "Box Model:");
        row(ctx, "  Position:", "(" + number(r.x) + ", " + number(r.y) + ")");
        row(ctx, "  Size:", number(r.w) + " x " + number(r.h));
        row(ctx, "  Flex Grow:", format("%.2f", double(base->box_model.flex_grow)));
        // Margin, padding and border are looked up in the theme by widget kind, not read from this
        // widget, unlike the position, size and flex grow above.
        row(ctx, "  Margin:", sides(theme_margin_for_kind(h.kind)));
        row(ctx, "  Padding:", sides(theme_padding_for_kind(h.kind)));
        row(ctx, "  Border:", sides(theme_border_widths_for_kind(h.kind)));
        if (h.kind == VXUI_WidgetKind::HBox || h.kind == VXUI_WidgetKind::VBox)
            row(ctx, "  Spacing:", format("%.0f", double(theme_layout_style_for_kind(h.kind)->spacing)));
    }
    if (in.show_state_info) {
        heading(ctx, "");
        heading(ctx, "Widget State:");
        row(ctx, "  Accepts Focus:", flag(base, Widget_Flag::Accepts_Focus) ? "Yes" : "No");
        // Focus is read from the focus manager's index rather than from a widget flag.
        row(ctx, "  Has Focus:", index == state->focus_manager.focused_widget ? "Yes" : "No");
        kind_state(ctx, state, h, base);
    }
}

VXUI_Color to_vxui(imui::Color c) { return {c.r, c.g, c.b, c.a}; }

// The command list as overlay fills and texts; the check icon becomes a
// filled square inside its box, the other icons draw nothing of their own.
void submit(VXUI_State* state, const imui::Context& ctx, float ui_scale) {
    // With a scale of 2, s is 0.5 and a fill at pixel 100 is submitted at 50. A scale of zero or
    // less counts as 1, which avoids the division.
    const float s = ui_scale > 0 ? 1.0f / ui_scale : 1.0f;  // the overlay is in UI units
    const float font_size = theme_get_current()->metrics.font_size_body;
    // Stands for no clipping until the first clip command arrives, and is small enough that adding
    // position and size cannot overflow an int.
    imui::Rect clip{0, 0, 1 << 24, 1 << 24};
    for (const imui::Command& c : ctx.commands) {
        switch (c.kind) {
            // Commands are order dependent: a clip holds for the rectangles and texts after it
            // until the next one.
            case imui::Command_Kind::Clip: clip = c.rect; break;
            case imui::Command_Kind::Rect: {
                // Fills are cut here, since the fill item is given no clip edges. A rectangle at x
                // 10 and 50 wide under a clip from 0 to 40 gives x0 = 10 and x1 = 40, a fill 30
                // wide.
                const int x0 = std::max(c.rect.x, clip.x), y0 = std::max(c.rect.y, clip.y);
                const int x1 = std::min(c.rect.x + c.rect.w, clip.x + clip.w);
                const int y1 = std::min(c.rect.y + c.rect.h, clip.y + clip.h);
                if (x1 <= x0 || y1 <= y0) break;
                vxui_overlay_submit_fill(state, {x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s, to_vxui(c.color), 0});
                break;
            }
            case imui::Command_Kind::Icon:
                // The square is inset by 4 pixels on each side, so a 20 by 20 box gets a 12 by 12
                // mark.
                if (c.icon == imui::Icon::Check)
                    vxui_overlay_submit_fill(state, {(c.rect.x + 4) * s, (c.rect.y + 4) * s, (c.rect.w - 8) * s,
                                                     (c.rect.h - 8) * s, to_vxui(c.color), 0});
                break;
            case imui::Command_Kind::Text: {
                // Drops only lines wholly outside the clip, taking 16 pixels as the line height.
                // With the clip's top at 100, a line at 84 stays and one at 83 goes. Lines partly
                // inside are kept and carry the clip edges with them.
                if (c.rect.y + FALLBACK_TEXT_HEIGHT < clip.y || c.rect.y > clip.y + clip.h) break;
                Overlay_Text_Item t{};
                t.text = c.text;  // the context keeps the text until the next build
                t.font = font_roles().body;
                // Scaled down like the positions, so that the glyphs match the size at which the
                // layout measured them.
                t.font_size = font_size * s;
                t.x = c.rect.x * s;
                t.y = (c.rect.y + font_size) * s;  // baseline below the line's top
                t.color = to_vxui(c.color);
                t.clip_left = clip.x * s;
                t.clip_right = (clip.x + clip.w) * s;
                t.clip_top = clip.y * s;
                t.clip_bottom = (clip.y + clip.h) * s;
                vxui_overlay_submit_text(state, t);
                break;
            }
        }
    }
}

}  // namespace

// Installed as the context's width callback by the build step. Outside a render it answers 0, so a
// window built then is laid out as if its texts had no width.
int vxui_mu_text_width(const void* font, std::string_view text) {
    if (g_introspection_app == nullptr || text.empty()) return 0;
    return inspector_text_width(font, text);
}

// Measures a fixed sample with an ascender and a descender, so the height does not depend on the
// text shown. The fraction is cut off: 18.7 becomes 18.
int vxui_mu_text_height(const void*) {
    if (g_introspection_app == nullptr) return FALLBACK_TEXT_HEIGHT;
    const float size = theme_get_current()->metrics.font_size_body;
    const Text_Size t = measure_text_with_asset("Ag", font_roles().body, font_current_map(), size, 0.0f);
    return t.height > 0 ? static_cast<int>(t.height) : FALLBACK_TEXT_HEIGHT;
}

// Writes the widget before its children, depth first. An index out of range or a widget without a
// base record is skipped together with everything below it.
void vxui_introspection_tree_node(imui::Context* ctx, VXUI_State* state, int64_t index, int depth) {
    if (index < 0 || index >= static_cast<int64_t>(state->widgets.handles.size())) return;
    if (vxui_tree_get_widget_base(state, VXUI_UIIndex(index)) == nullptr) return;
    const VXUI_Handle& h = state->widgets.handles[static_cast<size_t>(index)];
    // A widget at depth 2 is indented by four blanks.
    heading(ctx, std::string(size_t(depth) * 2, ' ') + "\xE2\x96\xB8 " + vxui_widget_kind_name(h.kind) + ": " +
                     std::string(h.name));
    for (const VXUI_HandleId child : h.child_indices) vxui_introspection_tree_node(ctx, state, child, depth + 1);
}

// Callable without a render: the callbacks are set on each call, and everything else comes from
// the state and the given size. The finished command list stays in the state's context for submit
// to read.
void vxui_introspection_build(VXUI_State* state, int swapchain_w, int swapchain_h) {
    VXUI_Introspection& in = state->introspection;
    imui::Context* ctx = &in.mu_ctx;
    ctx->text_width = vxui_mu_text_width;
    ctx->text_height = vxui_mu_text_height;
    imui::begin(ctx);
    // The lower bound is applied last, so a swapchain smaller than the window pins it to 0. At a
    // width of 1280 the largest x is 880; at 300 the inner minimum is at most -100 and the result
    // is 0. The clamped position is stored back.
    in.window_x = std::max(0, std::min(in.window_x, swapchain_w - WINDOW_W));
    in.window_y = std::max(0, std::min(in.window_y, swapchain_h - WINDOW_H));
    if (imui::begin_window(ctx, TITLE, {in.window_x, in.window_y, WINDOW_W, WINDOW_H})) {
        heading(ctx, "VXUI Widget Inspector");
        imui::layout_row(ctx, {120, 120, 120});
        // The checkboxes work directly on the state's flags, which the sections below read later
        // in this same build.
        imui::checkbox(ctx, "Box Model", &in.show_box_model);
        imui::checkbox(ctx, "Widget Tree", &in.show_widget_tree);
        imui::checkbox(ctx, "State Info", &in.show_state_info);
        std::string rule;
        for (int i = 0; i < 35; ++i) rule += "\xE2\x94\x81";
        heading(ctx, rule);
        // The stored index can be negative or, after the tree has shrunk, past its end; both show
        // the hint instead.
        const VXUI_UIIndex hover = in.hover_widget;
        if (hover >= 0 && hover < static_cast<int64_t>(state->widgets.handles.size())) {
            hovered_sections(ctx, state, hover);
        } else {
            heading(ctx, "Hover over a widget to inspect");
        }
        if (in.show_widget_tree) {
            heading(ctx, "");
            heading(ctx, "Widget Tree:");
            // The tree starts at the first Window in handle order, and the loop stops as soon as
            // one is found.
            int64_t window = -1;
            for (int64_t i = 0; i < static_cast<int64_t>(state->widgets.handles.size()) && window < 0; ++i)
                if (state->widgets.handles[static_cast<size_t>(i)].kind == VXUI_WidgetKind::Window) window = i;
            if (window >= 0) vxui_introspection_tree_node(ctx, state, window, 0);
            else heading(ctx, "  (no widgets)");
        }
        imui::end_window(ctx);
    }
    imui::end(ctx);
}

// The order matters: the application pointer is set before the build, which measures text through
// it, input is fed before the build that reacts to it, and the commands are submitted after it.
void vxui_introspection_render(VX_App* app) {
    VXUI_State* state = app ? app->vxui_state : nullptr;
    if (state == nullptr || !state->introspection.enabled) return;
    g_introspection_app = app;
    imui::Context* ctx = &state->introspection.mu_ctx;
    // Input from the device state. The button and the modifier keys reach
    // the window on their edges only, so a held button presses once.
    int x = 0, y = 0;
    const uint32_t buttons = SDL_GetMouseState(&x, &y);
    imui::input_mousemove(ctx, x, y);
    const bool left = (buttons & SDL_BUTTON_LMASK) != 0;
    // The context's own record of the button is the previous state, so no separate copy is kept
    // here.
    if (left && !ctx->mouse_down) imui::input_mousedown(ctx, x, y);
    if (!left && ctx->mouse_down) imui::input_mouseup(ctx, x, y);
    // The Shift, Ctrl and Alt masks each cover the left and right key, so changing from one to the
    // other while either is held is no edge.
    const uint16_t mods = SDL_GetModState();
    const std::pair<uint16_t, uint32_t> keys[] = {
        {KMOD_SHIFT, imui::Key_Shift}, {KMOD_CTRL, imui::Key_Ctrl}, {KMOD_ALT, imui::Key_Alt}};
    for (const auto& [mask, key] : keys) {
        const bool held = (mods & mask) != 0;
        if (held && !(ctx->key_down & key)) imui::input_keydown(ctx, key);
        if (!held && (ctx->key_down & key)) imui::input_keyup(ctx, key);
    }
    vxui_introspection_build(state, static_cast<int>(app->app.ctx.swapchain.extent.width),
                             static_cast<int>(app->app.ctx.swapchain.extent.height));
    // The render step empties the overlay only when the tree has widgets;
    // texts handed over otherwise would outlive the command list.
    if (state->widgets.handles.size() > 0) submit(state, *ctx, app->ui_scale);
    // From here on the text measures answer with their fixed values again.
    g_introspection_app = nullptr;
}
