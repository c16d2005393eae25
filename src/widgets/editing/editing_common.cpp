/*
 * Gives the editing widgets their common plumbing: redraw requests, listener setup, SDL text
 * input, key tests, UTF-8 stepping and debug markers. The UTF-8 steps build on each other:
 * utf8_next measures one sequence, utf8_floor uses it to decide whether a lead byte covers a
 * position, and utf8_prev and utf8_truncate go through utf8_floor. They tolerate malformed bytes,
 * whereas utf8_sanitize decodes strictly and replaces them. The functions keep no state of their
 * own; redraw flags live in the application and text input in SDL.
 */
#include "editing_common.h"

#include "sdl3.h"
#include "vx_app_view.h"
#include "vxui_overlay.h"

#include <algorithm>

namespace editing {

// Without a current application this does nothing, so widget code can call it unconditionally.
void request_redraw() {
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

void notify_state(VXUI_State* state) {
    if (state && state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

void add_listeners(VXUI_WidgetBase* base, void* userdata,
                   std::initializer_list<std::pair<VXUI_EventType, VXUI_EventHandler>> listeners) {
    if (!base) return;
    for (const auto& [type, handler] : listeners) {
        vxui_add_event_listener(base, VXUI_EventListener{type, handler, userdata, false, true});
    }
}

void make_focusable(VXUI_WidgetBase* base) {
    if (!base) return;
    kind_set_flag(*base, Widget_Flag::Accepts_Focus, true);
    base->box_model.tab_index = 0;
}

// SDL2 keeps one text-input switch for the whole program rather than one per
// window, so the keyboard-focus window needs no lookup here.
void start_text_input() {
    // The check lets widgets take focus in a program that never started SDL video.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

void stop_text_input() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

// Either code is enough for a match, and a null event matches nothing.
bool key_is(const VXUI_KeyEvent* k, int32_t scancode, int32_t keycode) {
    return k && (k->scancode == scancode || k->keycode == keycode);
}

namespace keys {
// Functions rather than constants keep the SDL header out of editing_common.h. The sc_ values name
// a physical key position, the kc_ values the key under the current layout.
int32_t sc_left() { return SDL_SCANCODE_LEFT; }
int32_t sc_right() { return SDL_SCANCODE_RIGHT; }
int32_t sc_up() { return SDL_SCANCODE_UP; }
int32_t sc_down() { return SDL_SCANCODE_DOWN; }
int32_t sc_home() { return SDL_SCANCODE_HOME; }
int32_t sc_end() { return SDL_SCANCODE_END; }
int32_t sc_pageup() { return SDL_SCANCODE_PAGEUP; }
int32_t sc_pagedown() { return SDL_SCANCODE_PAGEDOWN; }
int32_t sc_return() { return SDL_SCANCODE_RETURN; }
int32_t sc_kp_enter() { return SDL_SCANCODE_KP_ENTER; }
int32_t sc_backspace() { return SDL_SCANCODE_BACKSPACE; }
int32_t sc_delete() { return SDL_SCANCODE_DELETE; }
int32_t sc_a() { return SDL_SCANCODE_A; }
int32_t sc_escape() { return SDL_SCANCODE_ESCAPE; }
int32_t sc_tab() { return SDL_SCANCODE_TAB; }
int32_t kc_left() { return SDLK_LEFT; }
int32_t kc_right() { return SDLK_RIGHT; }
int32_t kc_up() { return SDLK_UP; }
int32_t kc_down() { return SDLK_DOWN; }
int32_t kc_home() { return SDLK_HOME; }
int32_t kc_end() { return SDLK_END; }
int32_t kc_pageup() { return SDLK_PAGEUP; }
int32_t kc_pagedown() { return SDLK_PAGEDOWN; }
int32_t kc_return() { return SDLK_RETURN; }
int32_t kc_kp_enter() { return SDLK_KP_ENTER; }
int32_t kc_backspace() { return SDLK_BACKSPACE; }
int32_t kc_delete() { return SDLK_DELETE; }
int32_t kc_a() { return SDLK_a; }
int32_t kc_escape() { return SDLK_ESCAPE; }
int32_t kc_tab() { return SDLK_TAB; }
}  // namespace keys

// In "a€b", bytes 61 E2 82 AC 62, position 3 steps back to the lead at 1; utf8_next gives 4, which
// is past 3, so the result is 1.
int64_t utf8_floor(std::string_view s, int64_t pos) {
    pos = clamp64(pos, 0, static_cast<int64_t>(s.size()));
    // The end counts as a boundary, and returning here keeps the loop from reading s[size].
    if (pos == static_cast<int64_t>(s.size())) return pos;
    // Back over at most three continuation bytes to a lead byte whose
    // sequence reaches `pos`; a stray continuation byte stands alone.
    int64_t p = pos;
    while (p > 0 && p > pos - 3 && utf8_is_continuation(static_cast<unsigned char>(s[p]))) --p;
    if (p == pos || utf8_is_continuation(static_cast<unsigned char>(s[p]))) return pos;
    // A lead whose sequence ends at or before the position does not own that byte: in C3 A9 A9,
    // position 2 stays 2.
    return utf8_next(s, p) > pos ? p : pos;
}

int64_t utf8_prev(std::string_view s, int64_t pos) {
    pos = clamp64(pos, 0, static_cast<int64_t>(s.size()));
    if (pos == 0) return 0;
    return utf8_floor(s, pos - 1);
}

// Below the end the result is at least one byte further on, so loops that step with it finish. A
// sequence cut short ends at the first byte that is not a continuation: E2 41 steps by 1.
int64_t utf8_next(std::string_view s, int64_t pos) {
    const auto n = static_cast<int64_t>(s.size());
    pos = clamp64(pos, 0, n);
    if (pos >= n) return n;
    const auto lead = static_cast<unsigned char>(s[pos]);
    int64_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    int64_t end = pos + 1;
    while (end < n && end < pos + len && utf8_is_continuation(static_cast<unsigned char>(s[end]))) ++end;
    return end;
}

// The result views the same bytes as the argument and must not outlive them. "a€" cut to 3 bytes
// gives "a", because the euro sign needs bytes 1 to 3.
std::string_view utf8_truncate(std::string_view s, int64_t max_bytes) {
    if (max_bytes <= 0) return {};
    if (max_bytes >= static_cast<int64_t>(s.size())) return s;
    return s.substr(0, static_cast<size_t>(utf8_floor(s, max_bytes)));
}

std::string utf8_sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A length left at 0 marks a byte that cannot start a sequence, such as a stray
        // continuation byte.
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            len = 2, cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            len = 3, cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            len = 4, cp = c & 0x07;
        }
        // The whole sequence must fit before its bytes are read.
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if (!utf8_is_continuation(cc)) ok = false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are refused too.
        if (ok) {
            // The smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is
            // refused as overlong.
            const uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            // Skipping only the bad byte lets the next one be judged afresh, so E2 41 becomes
            // U+FFFD followed by "A".
            ++i;
        }
    }
    return out;
}

void submit_text_debug_markers(VXUI_State* state, const Text_Debug_Line& l, bool caret_markers, bool line_end) {
    const VXUI_Color red{255, 0, 0, 200};
    if (caret_markers) {
        // The last start at which a marker 1 pixel wide still fits; the max keeps the range from
        // inverting in a very narrow widget.
        const float last = std::max(l.left, l.right - 1);
        for (float p : l.positions) {
            const float mx = l.x0 + p - 0.5f;
            if (mx >= l.left && mx <= last) vxui_overlay_submit_fill(state, Overlay_Fill_Item{mx, l.top, 1, l.height, red, 0});
        }
    }
    if (line_end) {
        // Half the marker's width of 6 is taken off to centre it: x0 10 and line width 50 put it
        // at 57 to 63, around 60.
        const float ex = l.x0 + l.line_width - 3;
        if (ex >= l.left && ex <= std::max(l.left, l.right - 6))
            vxui_overlay_submit_fill(state, Overlay_Fill_Item{ex, l.top + l.height - 2, 6, 2, red, 0});
    }
}

}  // namespace editing
