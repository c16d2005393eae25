// The three lists that carry script work into later frames: the script
// command ring, the scheduled callbacks and the awaits; and the per-frame
// step that works through them. Each list has its own mutex; no code holds
// two, and no Scheme code runs while one is held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VXUI_State;

enum class Await_Condition_Type : uint8_t {
    Widget_Exists = 0, Widget_Not_Exists = 1, Widget_Text_Equals = 2, Widget_Focused = 3,
    Widget_Visible = 4, Frame_Count = 5, Custom_Event = 6,
};

struct Await_Entry {
    int64_t id = 0;
    Await_Condition_Type condition = Await_Condition_Type::Widget_Exists;
    std::string name;
    std::string text;
    uint64_t deadline_frame = 0;  // 0: no timeout
};

enum class Script_Command_Kind : uint8_t { Screenshot = 12 };

inline constexpr int SCRIPT_COMMAND_RING_SIZE = 256;
inline constexpr size_t AWAIT_MAX_PENDING = 1000;
// A callback that schedules more than itself would otherwise double the
// list, and the time a frame spends on it, every frame: the list holds at
// most this many (sys_schedule_callback answers #f past it), and a frame
// runs at most that many of the due ones, leaving the rest due, in order,
// for the frames after.
inline constexpr size_t SCHEDULED_CALLBACK_MAX_PENDING = 4096;
inline constexpr size_t SCHEDULED_CALLBACKS_PER_FRAME = 256;

// The text a script sees for a widget: `text` of Button, Label, Checkbox,
// RadioButton, ProgressBar, TextInput and TextArea, `selected_text` of a
// ComboBox, empty for other kinds and for an index without a record.
std::string_view vxui_widget_script_text(VXUI_State* state, int32_t index);

bool await_condition_satisfied(VXUI_State* state, const Await_Entry& entry);

// Registration paths behind the foreign procedures (also used by tests).
bool await_register_with_id(int64_t id, int type, std::string_view name, std::string_view text, int frames,
                            int64_t now);
bool await_cancel(int64_t id);
bool chez_schedule_callback(int frames, std::string_view code, int64_t now);
bool script_command_push_screenshot(std::string_view name);
void script_set_default_yield(int n);

// The per-frame script processing, in its fixed order: commands, scheduled
// callbacks, awaits (resumed through *await-resume*), then the user's script
// once. `now` is the frame counter after this frame's increment. Does nothing
// but clear the pending flag when there is no state or the run time is not
// ready.
void vx_script_process_frame(VXUI_State* state, int64_t now, const std::string& scheme_script,
                             bool* scheme_script_pending);

// The individual steps, in that order.
void script_process_commands();
void chez_process_scheduled_callbacks(int64_t now);
void await_process_frame(VXUI_State* state, int64_t now);

// True while a command, a scheduled callback or an await is waiting: they
// count frames, so the loop must keep running passes.
bool vx_script_work_pending();

// Counts for tests and diagnostics.
size_t await_pending_count();
size_t scheduled_callback_count();
size_t script_command_count();
// Empties all three lists and resets the wait counter and default yield.
void script_lists_reset();
