// The application's keys: see the header.
#include "vx_app_keys.h"

#include "vx_dev_app.h"
#include "vx_app_nav.h"
#include "vxui_dirty.h"
#include "vxui_sdl_names.h"
#include "vxui_sdl_translate.h"
#include "vxui_state.h"

#include <algorithm>
#include <ctime>

namespace {

// The share of the window's width or height that one arrow press pans, before the view scale is
// divided out.
constexpr float PAN_STEP = 0.04f;

// Without a UI state the event is dropped; otherwise a redraw is requested whether or not a widget
// used the event.
void hand_on(VX_Dev_App* app, const SDL_Event* e) {
    if (!app->vxui_state) return;
    vxui_process_sdl_event(app->vxui_state, e);
    app->scene_dirty = true;
}

bool go_back(VX_Dev_App* app) {
    vx_app_nav_go_back(app);
    return true;
}

// The top entry is the screen being shown, so going back needs a second one under it;
// vx_app_nav_go_back refuses a shorter stack by the same rule.
bool can_go_back(VX_Dev_App* app) { return app->nav_enabled && vx_app_nav_depth(app) >= 2; }

// The first shown widget of the Modal layer, or -1.
VXUI_UIIndex first_modal_layer_widget(VXUI_State* state) {
    for (VXUI_UIIndex i = 0; i < state->widgets.handles.size(); ++i) {
        VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, i);
        if (b && b->render_layer == VXUI_Render_Layer::Modal && !(b->flags & vxui_bit(Widget_Flag::Hidden)))
            return i;
    }
    return -1;
}

// Each Escape undoes one thing, and the order of the tests decides which: the top overlay modal,
// then a shown Modal layer widget, then the current screen, and the program itself when none of
// these is left.
bool escape_chain(VX_Dev_App* app) {
    if (VXUI_State* state = app->vxui_state) {
        const VXUI_UIIndex top = vxui_widget_overlay_top_modal(state);
        if (top >= 0) {
            vxui_dismiss_modal(state, top);
            app->scene_dirty = true;
            return true;
        }
        const VXUI_UIIndex modal = first_modal_layer_widget(state);
        if (modal >= 0) {
            VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, modal);
            // The widget is hidden, not destroyed. The flag also makes first_modal_layer_widget
            // skip it, so the next Escape reaches the next shown one.
            b->flags |= static_cast<uint8_t>(vxui_bit(Widget_Flag::Hidden));
            state->layout_cache.dirty = true;
            vxui_mark_all_dirty(state);
            app->scene_dirty = true;
            return true;
        }
    }
    if (can_go_back(app)) return go_back(app);
    app->app.running = false;
    return false;
}

// The step is a share of the swapchain's size divided by the view scale, so it shrinks as the view
// is zoomed in. With a width of 1000 and a scale of 2, Right changes pan_x by -0.04 * 1000 / 2 =
// -20.
void pan(VX_Dev_App* app, int32_t scancode) {
    const auto w = static_cast<float>(app->app.ctx.swapchain.extent.width);
    const auto h = static_cast<float>(app->app.ctx.swapchain.extent.height);
    switch (scancode) {
        case SDL_SCANCODE_RIGHT: app->pan_x += (-PAN_STEP * w) / app->ui_scale; break;
        case SDL_SCANCODE_LEFT: app->pan_x += (PAN_STEP * w) / app->ui_scale; break;
        case SDL_SCANCODE_DOWN: app->pan_y += (-PAN_STEP * h) / app->ui_scale; break;
        case SDL_SCANCODE_UP: app->pan_y += (PAN_STEP * h) / app->ui_scale; break;
        default: break;
    }
}

bool is_arrow(int32_t scancode) {
    return scancode == SDL_SCANCODE_RIGHT || scancode == SDL_SCANCODE_LEFT || scancode == SDL_SCANCODE_DOWN ||
           scancode == SDL_SCANCODE_UP;
}

void zoom_to(VX_Dev_App* app, float scale) {
    app->ui_scale = scale;
    app->scene_dirty = true;
    vxui_mark_all_dirty(app->vxui_state);
}

uint64_t wall_clock_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The seconds are widened to 64 bits before the multiplication so the nanosecond total fits. 5
    // s and 250000000 ns give 5250 ms.
    return (static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec)) / 1000000ull;
}

VXUI_WidgetKind kind_of(VXUI_State* state, VXUI_UIIndex index) {
    // An index outside the table, such as the -1 of no widget, reads as Bare, so callers can test
    // the hovered widget's kind without a range check of their own.
    if (!state || index < 0 || index >= state->widgets.handles.size()) return VXUI_WidgetKind::Bare;
    return state->widgets.handles[index].kind;
}

// Serves Ctrl keys, and Gui keys while a Terminal has the focus. Every path returns true, so no
// key handled here ends the program.
bool ctrl_key(VX_Dev_App* app, const SDL_Event* e, int32_t scancode) {
    switch (scancode) {
        case SDL_SCANCODE_S: {
            {
                std::lock_guard lock(app->mcp_mutex);
                // A capture that is still waiting keeps its first timestamp. The flag and the time
                // change under one lock, so a reader that holds the mutex sees them together.
                if (!app->debug_capture_requested) {
                    app->debug_capture_requested = true;
                    app->debug_capture_ts_ms = wall_clock_ms();
                }
            }
            app->scene_dirty = true;
            return true;
        }
        case SDL_SCANCODE_0:
        case SDL_SCANCODE_KP_0:
            app->pan_x = 0;
            app->pan_y = 0;
            zoom_to(app, 1.0f);
            return true;
        case SDL_SCANCODE_MINUS:
        // The limits stop the steps from leaving the allowed range: at 0.05 a step down would give
        // -0.05, and the result is 0.01 instead.
        case SDL_SCANCODE_KP_MINUS: zoom_to(app, std::max(app->ui_scale - 0.1f, VX_MIN_UI_SCALE)); return true;
        case SDL_SCANCODE_EQUALS:
        case SDL_SCANCODE_KP_PLUS: zoom_to(app, std::min(app->ui_scale + 0.1f, VX_MAX_UI_SCALE)); return true;
        default: break;
    }
    if (is_arrow(scancode)) {
        pan(app, scancode);
        app->scene_dirty = true;
        return true;
    }
    // The window keeps only the Ctrl keys above; every other one belongs to
    // the focused widget, so a text field's Ctrl+A selects its text. With
    // nothing focused no widget asked for keys and the key is dropped.
    VXUI_State* state = app->vxui_state;
    if (state && state->focus_manager.focused_widget >= 0) hand_on(app, e);
    return true;
}

}  // namespace

void vxui_introspection_toggle(VXUI_State* state) {
    VXUI_Introspection& in = state->introspection;
    in.enabled = !in.enabled;
    if (!in.enabled) return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    in.window_x = x - 200;
    in.window_y = y;
}

bool vx_app_on_key_down(VX_Dev_App* app, const SDL_Event* e) {
    const int32_t scancode = vx_sdl_scancode(*e);
    const int32_t key = vx_sdl_keycode(*e);
    VXUI_State* state = app->vxui_state;
    const bool focused = state && state->focus_manager.focused_widget >= 0;

    // A focused terminal owns every key it can send: the program inside it
    // (an editor saving with Ctrl+S, a shell moving by word with Ctrl+arrows,
    // a pager quitting with Escape) needs them. The window's own keys then
    // live under the Gui key, which the terminal never sends: Gui+S, Gui+0,
    // Gui+minus, Gui+equals, Gui+arrows and Gui+F12.
    const bool terminal_focused =
        focused && kind_of(state, state->focus_manager.focused_widget) == VXUI_WidgetKind::Terminal;
    if (terminal_focused) {
        // This test comes before the Escape and Backspace tests below, so without Gui even those
        // keys reach the terminal and cannot close a screen or the program.
        if (!(e->key.keysym.mod & (KMOD_LGUI | KMOD_RGUI))) {
            hand_on(app, e);
            return true;
        }
        if (scancode == SDL_SCANCODE_F12) {
            vxui_introspection_toggle(state);
            app->scene_dirty = true;
            return true;
        }
        return ctrl_key(app, e, scancode);
    }
    if (scancode == SDL_SCANCODE_ESCAPE) return escape_chain(app);
    // A focused widget gets Backspace for itself; this has to come before the going-back test, or
    // deleting a character would leave the screen.
    if (scancode == SDL_SCANCODE_BACKSPACE && focused) {
        hand_on(app, e);
        return true;
    }
    // The scancode test above catches the key in the Escape position; this one catches a different
    // key that the keyboard layout maps to Escape.
    if (key == SDLK_ESCAPE) return escape_chain(app);
    // Unlike Escape, Backspace on the last screen does nothing and the program keeps running.
    if (scancode == SDL_SCANCODE_BACKSPACE) return can_go_back(app) ? go_back(app) : true;
    // Tested before the plain arrows, so Ctrl with an arrow pans the view even when a widget has
    // the focus.
    if (e->key.keysym.mod & (KMOD_LCTRL | KMOD_RCTRL)) return ctrl_key(app, e, scancode);
    if (is_arrow(scancode)) {
        if (focused) {
            hand_on(app, e);
        } else if (state && kind_of(state, state->hovered_widget) == VXUI_WidgetKind::Grid) {
            VXUI_KeyEvent ke;
            ke.head.type = VXUI_EventType::KeyDown;
            ke.head.widget = state->hovered_widget;
            ke.scancode = scancode;
            ke.repeat = e->key.repeat != 0;
            vxui_dispatch_event(state, &ke.head);
            app->scene_dirty = true;
        } else {
            pan(app, scancode);
            app->scene_dirty = true;
        }
        return true;
    }
    if (scancode == SDL_SCANCODE_F12) {
        if (state) {
            vxui_introspection_toggle(state);
            app->scene_dirty = true;
        }
        return true;
    }
    hand_on(app, e);
    return true;
}
