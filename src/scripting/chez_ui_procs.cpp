// The foreign procedures that act on the UI at once, by feeding synthetic
// input through the same routers that real input takes, and the fixed
// answers of the model-assistant entries.
#include "chez_bridge.h"
#include "chez_procs.h"
#include "chez_script_lists.h"
#include "chez_script_watch.h"

#include "vxui_editing_records.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_input.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

namespace {

// Lets scripts drive and query the UI by widget name. A name is resolved to a handle index, the
// index to a widget record, and synthetic mouse, key or text input then goes through the
// vxui_handle functions. Entries that need the UI fetch its state from the bridge on each call and
// answer 0 or an empty text while it is null. Typing and clearing act on whichever widget holds
// the focus, so a focus change has to come before them. Text answers sit in a static buffer per
// procedure.
constexpr uint8_t k_modifier_mask = 0x0F;  // Shift, Ctrl, Alt, Super

// The flag is set in any case; the scene hook is optional, hence the test before the call.
void request_redraw(VXUI_State* state) {
    state->any_dirty = true;
    if (state->mark_scene_dirty) state->mark_scene_dirty(state->scene_dirty_userdata);
}

// A null name counts as not found, so callers need only the one test for a negative index.
int32_t find(VXUI_State* state, const char* name) {
    return name ? vxui_find_widget_by_name(state, name) : -1;
}

bool handle_in_range(VXUI_State* state, int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(state->widgets.handles.len);
}

// The text result of one procedure, valid until that procedure's next call.
const char* keep(std::string* buffer, std::string_view text) {
    // The copy detaches the answer from the widget it was read from; an empty view becomes "" and
    // not a null pointer.
    buffer->assign(text);
    return buffer->c_str();
}

}  // namespace

// The kind decides which record type the base pointer is cast to, so a new kind with text needs
// its own case here. Kinds without a case answer the same empty view as a missing widget. The view
// is not a copy; sys_widget_text makes one through keep.
std::string_view vxui_widget_script_text(VXUI_State* state, int32_t index) {
    if (!state || !handle_in_range(state, index)) return {};
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, index);
    if (!base) return {};
    switch (base->kind) {
    case VXUI_WidgetKind::Button: return reinterpret_cast<VXUI_Button*>(base)->text;
    case VXUI_WidgetKind::Label: return reinterpret_cast<VXUI_Label*>(base)->text;
    case VXUI_WidgetKind::Checkbox: return reinterpret_cast<VXUI_Checkbox*>(base)->text;
    case VXUI_WidgetKind::RadioButton: return reinterpret_cast<VXUI_RadioButton*>(base)->text;
    case VXUI_WidgetKind::ProgressBar: return reinterpret_cast<VXUI_ProgressBar*>(base)->text;
    case VXUI_WidgetKind::TextInput: return reinterpret_cast<VXUI_TextInput*>(base)->text;
    case VXUI_WidgetKind::TextArea: return reinterpret_cast<VXUI_TextArea*>(base)->text;
    case VXUI_WidgetKind::ComboBox: return reinterpret_cast<VXUI_ComboBox*>(base)->selected_text;
    default: return {};
    }
}

// Aims at the centre of the computed rectangle: x 10 and width 80 give 50. The routers receive
// only coordinates, not the index, so true means the input was sent, not that this widget took it.
bool vxui_inject_click(VXUI_State* state, int32_t index) {
    if (!state || !handle_in_range(state, index)) return false;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, index);
    if (!base) return false;
    const VXUI_Rect r = base->box_model.computed_rect;
    const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
    // Same order as a real pointer: it arrives, presses, then releases at the same point.
    vxui_handle_mouse_move(state, 0, cx, cy, cx, cy);
    vxui_handle_mouse_down(state, 1, 1, 0, cx, cy, cx, cy);
    vxui_handle_mouse_up(state, 1, 0, cx, cy, cx, cy);
    request_redraw(state);
    return true;
}

// Answers the index and not a flag, and 0 is a valid index, so callers must test for >= 0 as
// sys_focus does.
int32_t vxui_inject_focus(VXUI_State* state, const char* name) {
    if (!state) return -1;
    int32_t index = find(state, name);
    if (index < 0 || !handle_in_range(state, index)) return -1;
    if (!vxui_request_focus(state, index, false)) return -1;
    request_redraw(state);
    return index;
}

// ---- Model assistant: fixed answers -------------------------------------------

int sys_llm_init() { return 0; }
void sys_llm_shutdown() {}
int sys_llm_has_api_key() { return 0; }
// The parameters are unnamed because none is read; nothing is ever queued, which agrees with the
// pending count of 0.
int sys_llm_submit(int, const char*, const char*, const char*, int) { return 0; }
int sys_llm_cancel(int) { return 0; }
int sys_llm_pending_count() { return 0; }

// ---- Focus and input ----------------------------------------------------------

int sys_focus(const char* name) { return vxui_inject_focus(chez_bridge_state(), name) >= 0; }

// Focus leaves the widget the way it would for any other focus change (its
// FocusLost listeners run and its focused look goes), so no widget is left
// looking focused with nothing focused.
int sys_unfocus() {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    VXUI_UIIndex old = state->focus_manager.focused_widget;
    if (old >= 0 && handle_in_range(state, old)) {
        VXUI_FocusEvent event;
        event.head.type = VXUI_EventType::FocusLost;
        event.head.widget = old;
        // No widget gains the focus in exchange.
        event.related_widget = -1;
        vxui_dispatch_event(state, &event.head);
        // Looked up after the listeners have run, since they may have changed the tree.
        if (VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, old)) {
            base->flags &= static_cast<uint8_t>(~vxui_bit(Widget_Flag::Focused));
        }
    }
    state->focus_manager.focused_widget = -1;
    request_redraw(state);
    return 1;
}

int sys_click(const char* name) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    int32_t index = find(state, name);
    if (index < 0) return 0;
    return vxui_inject_click(state, index);
}

// Answers 1 once the input is sent, whether or not a widget lies at that point.
int sys_click_at(float x, float y) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    vxui_handle_mouse_move(state, 0, x, y, x, y);
    vxui_handle_mouse_down(state, 1, 1, 0, x, y, x, y);
    vxui_handle_mouse_up(state, 1, 0, x, y, x, y);
    request_redraw(state);
    return 1;
}

int sys_type(const char* text) {
    VXUI_State* state = chez_bridge_state();
    if (!state || state->focus_manager.focused_widget < 0) return 0;
    // Building a string_view from a null pointer is undefined, so null text is sent as an empty
    // view.
    vxui_handle_text_input(state, text ? std::string_view(text) : std::string_view());
    request_redraw(state);
    return 1;
}

int sys_clear_text() {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    VXUI_UIIndex focused = state->focus_manager.focused_widget;
    // Stricter than sys_type: the focused index must also still lead to a widget record.
    if (focused < 0 || !handle_in_range(state, focused) || !vxui_tree_get_widget_base(state, focused)) return 0;
    vxui_handle_text_input(state, std::string_view());
    request_redraw(state);
    return 1;
}

// Only the low four modifier bits pass, so 0x13 arrives as 0x03. No release is sent, so a full
// keystroke also takes sys_key_up with the same keycode.
int sys_key_down(int keycode, int modifiers) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    vxui_handle_key_down(state, keycode, 0, static_cast<uint8_t>(modifiers & k_modifier_mask), false);
    request_redraw(state);
    return 1;
}

int sys_key_up(int keycode, int modifiers) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    vxui_handle_key_up(state, keycode, 0, static_cast<uint8_t>(modifiers & k_modifier_mask));
    request_redraw(state);
    return 1;
}

int sys_mouse_move(float x, float y) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    vxui_handle_mouse_move(state, 0, x, y, x, y);
    return 1;
}

int sys_scroll(const char* name, float dx, float dy) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    int32_t index = find(state, name);
    if (index < 0) return 0;
    return vxui_scroll_at_widget(state, index, dx, dy);
}

// ---- Queries ------------------------------------------------------------------

int sys_widget_exists(const char* name) {
    VXUI_State* state = chez_bridge_state();
    return state && find(state, name) >= 0;
}

int sys_widget_focused(const char* name) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    int32_t index = find(state, name);
    // The first test matters: an unknown name gives -1, which would equal the focused index when
    // nothing has the focus.
    return index >= 0 && index == state->focus_manager.focused_widget;
}

const char* sys_widget_text(const char* name) {
    static std::string buffer;
    VXUI_State* state = chez_bridge_state();
    if (!state) return keep(&buffer, {});
    return keep(&buffer, vxui_widget_script_text(state, find(state, name)));
}

// Each output pointer may be null. On failure none of them is written, so the caller must look at
// the result first.
int sys_widget_bounds(const char* name, float* x, float* y, float* w, float* h) {
    VXUI_State* state = chez_bridge_state();
    if (!state) return 0;
    int32_t index = find(state, name);
    if (index < 0 || !handle_in_range(state, index)) return 0;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, index);
    if (!base) return 0;
    const VXUI_Rect r = base->box_model.computed_rect;
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (w) *w = r.w;
    if (h) *h = r.h;
    return 1;
}

const char* sys_widget_bounds_str(const char* name) {
    static std::string buffer;
    VXUI_State* state = chez_bridge_state();
    if (!state) return keep(&buffer, {});
    int32_t index = find(state, name);
    VXUI_WidgetBase* base = index >= 0 && handle_in_range(state, index) ? vxui_tree_get_widget_base(state, index)
                                                                         : nullptr;
    if (!base) return keep(&buffer, {});
    const VXUI_Rect r = base->box_model.computed_rect;
    // Room for the worst case: four floats of at most 44 characters, three spaces, two parentheses
    // and the terminator make 182.
    char text[192];
    std::snprintf(text, sizeof text, "(%.3f %.3f %.3f %.3f)", r.x, r.y, r.w, r.h);
    return keep(&buffer, text);
}

// ---- Time and the program -----------------------------------------------------

// A wait cut short by a close request still answers #t; the script is
// stopped on its return.
int sys_wait_frames(int n) {
    if (n < 1 || !chez_bridge_app()) return 1;
    // One frame counts as 16.667 ms. The cast comes before the product because 129 frames,
    // 2,150,043,000 ns, would already overflow a 32-bit int.
    script_watch_sleep(int64_t(n) * 16'667'000);
    return 1;
}

// Narrowed to 32 bits; values from 2147483648 on come out negative.
int sys_current_frame() { return static_cast<int>(static_cast<uint32_t>(chez_bridge_now())); }

// Prefers the application's own quit hook. Without one it only queues a quit event, which takes
// effect when the event loop reads it, so the script goes on after this returns.
int sys_exit() {
    const Chez_App_Hooks* app = chez_bridge_app();
    if (app && app->request_quit) {
        app->request_quit(app->app);
        return 1;
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // 0x100
    SDL_PushEvent(&quit);
    return 1;
}
