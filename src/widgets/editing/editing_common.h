// Helpers shared by the editing widgets: listener registration, redraw
// requests, SDL text input, key tests and UTF-8 code-point steps.
#pragma once

#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_state.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace editing {

inline VXUI_State* as_state(void* userdata) { return static_cast<VXUI_State*>(userdata); }
inline const VXUI_MouseEvent* as_mouse(const VXUI_Event* e) { return reinterpret_cast<const VXUI_MouseEvent*>(e); }
inline const VXUI_KeyEvent* as_key(const VXUI_Event* e) { return reinterpret_cast<const VXUI_KeyEvent*>(e); }
inline const VXUI_TextEvent* as_text(const VXUI_Event* e) { return reinterpret_cast<const VXUI_TextEvent*>(e); }
inline const VXUI_FocusEvent* as_focus(const VXUI_Event* e) { return reinterpret_cast<const VXUI_FocusEvent*>(e); }

inline void set_dirty(VXUI_WidgetBase& base, std::initializer_list<Dirty_Flag> flags) {
    for (Dirty_Flag f : flags) base.dirty_flags = static_cast<uint8_t>(base.dirty_flags | vxui_bit(f));
}

// Sets the application's scene_dirty and render_requested, when there is one.
void request_redraw();
// Calls the state's scene-dirty callback when it is set.
void notify_state(VXUI_State* state);

// Appends the listeners (capture off, enabled), each with `userdata`.
void add_listeners(VXUI_WidgetBase* base, void* userdata,
                   std::initializer_list<std::pair<VXUI_EventType, VXUI_EventHandler>> listeners);
// Accepts_Focus and tab index 0, as every editing widget wants.
void make_focusable(VXUI_WidgetBase* base);

// SDL text input on the window that has the keyboard focus (the
// application's window when none has); nothing without SDL video.
void start_text_input();
void stop_text_input();

// SDL key codes the widgets test; a key matches a row by scancode or
// keycode.
bool key_is(const VXUI_KeyEvent* k, int32_t scancode, int32_t keycode);
namespace keys {
int32_t sc_left(), sc_right(), sc_up(), sc_down(), sc_home(), sc_end(), sc_pageup(), sc_pagedown();
int32_t sc_return(), sc_kp_enter(), sc_backspace(), sc_delete(), sc_a(), sc_escape(), sc_tab();
int32_t kc_left(), kc_right(), kc_up(), kc_down(), kc_home(), kc_end(), kc_pageup(), kc_pagedown();
int32_t kc_return(), kc_kp_enter(), kc_backspace(), kc_delete(), kc_a(), kc_escape(), kc_tab();
}  // namespace keys

// ---- Text debug markers -----------------------------------------------------------

// One line's markers in a text widget whose content starts at `left` and
// whose markers may reach `right` (the widget's right edge less its content
// offset). The line's text starts at `x0`; `top` and `height` are the band
// the caret markers fill. Caret markers: 1 pixel wide at each position;
// line end: 6 x 2 at the band's bottom, centred on `line_width`. Each is
// left out when it would start left of the content or past its right end.
struct Text_Debug_Line {
    float left, right, x0, top, height;
    std::span<const float> positions;
    float line_width;
};
void submit_text_debug_markers(VXUI_State* state, const Text_Debug_Line& line, bool caret_markers, bool line_end);

// ---- UTF-8 -------------------------------------------------------------------
// Offsets are bytes; the steps never land inside a multi-byte sequence, so an
// edit made with them keeps the text valid UTF-8.

inline bool utf8_is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// The code-point boundary before `pos` (0 stays 0).
int64_t utf8_prev(std::string_view s, int64_t pos);
// The code-point boundary after `pos` (the length stays the length).
int64_t utf8_next(std::string_view s, int64_t pos);
// `pos` moved back to the start of the code point it lies in.
int64_t utf8_floor(std::string_view s, int64_t pos);
// The longest prefix of `s` of at most `max_bytes` bytes that ends on a
// code-point boundary.
std::string_view utf8_truncate(std::string_view s, int64_t max_bytes);
// `s` with every invalid sequence replaced by U+FFFD, so typed or pasted
// text can never break the stored text.
std::string utf8_sanitize(std::string_view s);

inline int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace editing
