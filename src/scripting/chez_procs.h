// The 32 foreign procedures that scripts call. Booleans travel as int (0 or
// 1); text results live in a buffer of the procedure, reused by its next
// call, which the run time copies into a Scheme string on return. None of
// them raises into Scheme: failure is their result.
#pragma once

#include <cstdint>

extern "C" {
int sys_llm_init();
void sys_llm_shutdown();
int sys_llm_has_api_key();
int sys_llm_submit(int id, const char* a, const char* b, const char* c, int n);
int sys_llm_cancel(int id);
int sys_llm_pending_count();
int sys_focus(const char* name);
int sys_unfocus();
int sys_click(const char* name);
int sys_click_at(float x, float y);
int sys_type(const char* text);
int sys_clear_text();
int sys_key_down(int keycode, int modifiers);
int sys_key_up(int keycode, int modifiers);
int sys_mouse_move(float x, float y);
int sys_scroll(const char* name, float dx, float dy);
int sys_widget_exists(const char* name);
int sys_widget_focused(const char* name);
const char* sys_widget_text(const char* name);
int sys_widget_bounds(const char* name, float* x, float* y, float* w, float* h);
const char* sys_widget_bounds_str(const char* name);
int sys_wait_frames(int n);
int sys_set_default_yield(int n);
int sys_current_frame();
int sys_schedule_callback(int frames, const char* code);
int sys_exit();
int sys_screenshot(const char* name);
int sys_await_register(int id, int type, const char* name, const char* text, int frames);
int sys_await_cancel(int id);
int sys_await_check(int type, const char* name, const char* text);
const char* sys_get_actions();
const char* sys_get_actions_json();
}

struct VXUI_State;

// Synthesises a left click at the centre of the widget through the input
// routers (so whatever is topmost there takes it); false for an index
// outside the handle array or a widget without a record.
bool vxui_inject_click(VXUI_State* state, int32_t index);
// Focuses the named widget (not from the keyboard); its handle index, or -1
// when no widget has the name or it does not accept focus.
int32_t vxui_inject_focus(VXUI_State* state, const char* name);
