// The script command ring, the scheduled callbacks and the awaits, their
// foreign procedures and the per-frame step that works through them.
#include "chez_script_lists.h"

#include "chez_boot.h"
#include "chez_bridge.h"
#include "capture_name.h"
#include "chez_procs.h"

#include "vxui_state.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// ---- Script command ring -------------------------------------------------------

struct Script_Command {
    Script_Command_Kind kind = Script_Command_Kind::Screenshot;
    std::string text;
};

struct Command_Ring {
    std::mutex mutex;
    Script_Command entries[SCRIPT_COMMAND_RING_SIZE];
    // head is the next slot to read and tail the next to write. They are equal both when the ring
    // is empty and when it is full, so count decides which.
    int head = 0, tail = 0, count = 0;
    // Frames script_process_commands still has to skip before it takes another command; reloaded
    // from default_yield after a command.
    int64_t wait_counter = 0;
    int64_t default_yield = 0;
};

Command_Ring g_commands;

// ---- Scheduled callbacks -------------------------------------------------------

struct Scheduled_Callback {
    uint64_t due_frame;
    std::string code;
};

std::mutex g_callbacks_mutex;
// Kept sorted by due_frame, with equal frames in the order they were scheduled; the per-frame step
// relies on this to take the due ones from the front.
std::vector<Scheduled_Callback> g_callbacks;

// ---- Awaits --------------------------------------------------------------------

std::mutex g_await_mutex;
std::vector<Await_Entry> g_awaits;

bool valid_condition(int type) { return type >= 0 && type <= static_cast<int>(Await_Condition_Type::Custom_Event); }

}  // namespace

// ---- Conditions ----------------------------------------------------------------

bool await_condition_satisfied(VXUI_State* state, const Await_Entry& entry) {
    // Without a state every condition is false, Widget_Not_Exists included.
    if (!state) return false;
    const int32_t index = vxui_find_widget_by_name(state, entry.name);
    switch (entry.condition) {
    case Await_Condition_Type::Widget_Exists: return index >= 0;
    case Await_Condition_Type::Widget_Not_Exists: return index < 0;
    case Await_Condition_Type::Widget_Text_Equals:
        return index >= 0 && vxui_widget_script_text(state, index) == entry.text;
    // The index test keeps a missing widget from matching a negative focused_widget.
    case Await_Condition_Type::Widget_Focused: return index >= 0 && index == state->focus_manager.focused_widget;
    case Await_Condition_Type::Widget_Visible: {
        if (index < 0) return false;
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, index);
        return base && !base->box_model.hidden;
    }
    // Neither can be observed here: await_process_frame completes Frame_Count through its
    // deadline, while Custom_Event ends only by timeout, cancellation or a reset.
    case Await_Condition_Type::Frame_Count:
    case Await_Condition_Type::Custom_Event: return false;
    }
    return false;
}

// ---- Registration --------------------------------------------------------------

bool await_register_with_id(int64_t id, int type, std::string_view name, std::string_view text, int frames,
                            int64_t now) {
    // A negative type would wrap into a valid-looking condition.
    if (!valid_condition(type)) return false;
    std::lock_guard<std::mutex> lock(g_await_mutex);
    if (g_awaits.size() >= AWAIT_MAX_PENDING) return false;
    Await_Entry e;
    e.id = id;
    e.condition = static_cast<Await_Condition_Type>(type);
    e.name.assign(name);
    e.text.assign(text);
    // With now 100 and frames 30 the deadline is 130. Zero or negative frames store 0, which the
    // per-frame step reads as no timeout.
    e.deadline_frame = frames >= 1 ? static_cast<uint64_t>(now) + static_cast<uint64_t>(frames) : 0;
    g_awaits.push_back(std::move(e));
    return true;
}

bool await_cancel(int64_t id) {
    std::lock_guard<std::mutex> lock(g_await_mutex);
    // Registration does not reject a repeated id, so this removes the earliest entry that carries
    // it.
    auto it = std::find_if(g_awaits.begin(), g_awaits.end(), [id](const Await_Entry& e) { return e.id == id; });
    if (it == g_awaits.end()) return false;
    g_awaits.erase(it);
    return true;
}

bool chez_schedule_callback(int frames, std::string_view code, int64_t now) {
    if (code.empty()) return false;
    // A negative delay counts as 0, which makes the callback due at the current frame.
    Scheduled_Callback cb{static_cast<uint64_t>(now) + static_cast<uint64_t>(std::max(frames, 0)), std::string(code)};
    std::lock_guard<std::mutex> lock(g_callbacks_mutex);
    if (g_callbacks.size() >= SCHEDULED_CALLBACK_MAX_PENDING) return false;
    // upper_bound places the new entry behind those with the same due frame: a 12 added to 10, 12,
    // 15 lands after the existing 12. lower_bound would run equal ones in reverse.
    auto it = std::upper_bound(g_callbacks.begin(), g_callbacks.end(), cb.due_frame,
                               [](uint64_t due, const Scheduled_Callback& e) { return due < e.due_frame; });
    g_callbacks.insert(it, std::move(cb));
    return true;
}

bool script_command_push_screenshot(std::string_view name) {
    std::lock_guard<std::mutex> lock(g_commands.mutex);
    if (g_commands.count >= SCRIPT_COMMAND_RING_SIZE) return false;
    g_commands.entries[g_commands.tail] = {Script_Command_Kind::Screenshot, std::string(name)};
    g_commands.tail = (g_commands.tail + 1) % SCRIPT_COMMAND_RING_SIZE;
    g_commands.count += 1;
    return true;
}

void script_set_default_yield(int n) {
    std::lock_guard<std::mutex> lock(g_commands.mutex);
    // 0 turns the pacing off, so that one pass drains the whole ring. A wait already counting down
    // is left as it is.
    g_commands.default_yield = std::max(n, 0);
}

// ---- Foreign procedures --------------------------------------------------------

int sys_set_default_yield(int n) {
    script_set_default_yield(n);
    return 1;
}

int sys_schedule_callback(int frames, const char* code) {
    if (!chez_bridge_app() || !code) return 0;
    return chez_schedule_callback(frames, code, chez_bridge_now());
}

// A dropped command (full ring) and a name that could climb out of the
// captures folder answer #f, so a script can tell that no capture will come.
int sys_screenshot(const char* name) {
    if (!chez_bridge_app()) return 0;
    std::string_view n = name ? std::string_view(name) : std::string_view();
    if (!capture_name_is_safe(n)) return 0;
    return script_command_push_screenshot(n);
}

int sys_await_register(int id, int type, const char* name, const char* text, int frames) {
    // A null string must become an empty one first, since a string_view cannot be built from null.
    return await_register_with_id(id, type, name ? name : "", text ? text : "", frames, chez_bridge_now());
}

int sys_await_cancel(int id) { return await_cancel(id); }

int sys_await_check(int type, const char* name, const char* text) {
    VXUI_State* state = chez_bridge_state();
    if (!valid_condition(type) || !state) return 0;
    if (type == static_cast<int>(Await_Condition_Type::Frame_Count)) return 0;
    Await_Entry probe;
    probe.condition = static_cast<Await_Condition_Type>(type);
    probe.name = name ? name : "";
    probe.text = text ? text : "";
    std::lock_guard<std::mutex> lock(g_await_mutex);
    return await_condition_satisfied(state, probe);
}

// ---- Per-frame steps -----------------------------------------------------------

void script_process_commands() {
    {
        std::lock_guard<std::mutex> lock(g_commands.mutex);
        // With a default yield of 2, a command run in frame 1 sets the counter to 2; frames 2 and
        // 3 only count it down, and frame 4 runs the next command.
        if (g_commands.wait_counter > 0) {
            g_commands.wait_counter -= 1;
            return;
        }
    }
    for (;;) {
        Script_Command cmd;
        {
            std::lock_guard<std::mutex> lock(g_commands.mutex);
            if (g_commands.count == 0) return;
            // The command is moved out under the lock and carried out after it is released, so the
            // application's hook may itself reach the ring without deadlock.
            cmd = std::move(g_commands.entries[g_commands.head]);
            g_commands.entries[g_commands.head] = {};
            g_commands.head = (g_commands.head + 1) % SCRIPT_COMMAND_RING_SIZE;
            g_commands.count -= 1;
        }
        if (cmd.kind == Script_Command_Kind::Screenshot && !cmd.text.empty()) {
            const Chez_App_Hooks* app = chez_bridge_app();
            if (app && app->request_screenshot) app->request_screenshot(app->app, cmd.text);
        }
        std::lock_guard<std::mutex> lock(g_commands.mutex);
        // The yield is read again after each command, so a change applies from the next one. At 0
        // the loop goes on until the ring is empty.
        if (g_commands.wait_counter == 0 && g_commands.default_yield > 0) {
            g_commands.wait_counter = g_commands.default_yield;
            return;
        }
    }
}

void chez_process_scheduled_callbacks(int64_t now) {
    // Due callbacks leave the list before any of them runs. Their code may call
    // sys_schedule_callback, which takes the same non-recursive mutex, and whatever it adds waits
    // for a later step even when already due.
    std::vector<Scheduled_Callback> due;
    {
        std::lock_guard<std::mutex> lock(g_callbacks_mutex);
        // The list is sorted, so the due entries form a prefix. Of 300 due callbacks, 256 run now
        // and the other 44 stay at the front for the next step.
        auto end = g_callbacks.begin();
        while (end != g_callbacks.end() && end->due_frame <= static_cast<uint64_t>(now) &&
               static_cast<size_t>(end - g_callbacks.begin()) < SCHEDULED_CALLBACKS_PER_FRAME)
            ++end;
        due.assign(std::make_move_iterator(g_callbacks.begin()), std::make_move_iterator(end));
        g_callbacks.erase(g_callbacks.begin(), end);
    }
    for (const Scheduled_Callback& cb : due) {
        // chez_eval takes only the first datum, so code with several expressions needs a begin
        // around them.
        if (!cb.code.empty()) chez_eval(cb.code);
    }
}

void await_process_frame(VXUI_State* state, int64_t now) {
    struct Completion {
        int64_t id;
        bool satisfied;
    };
    // Completions are gathered under the lock and resumed after it, because a resumed script may
    // register or cancel awaits, which takes the same mutex.
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> lock(g_await_mutex);
        // Compacts in place, keeping registration order: when the second of three awaits
        // completes, the third moves to slot 1 and the list shrinks to two.
        size_t kept = 0;
        for (size_t i = 0; i < g_awaits.size(); ++i) {
            Await_Entry& e = g_awaits[i];
            bool complete, satisfied;
            // The condition is tested only before the deadline. With a deadline of 130 the last
            // test is at frame 129; at 130 the await completes as timed out without another look
            // at the widget.
            if (e.deadline_frame == 0 || e.deadline_frame > static_cast<uint64_t>(now)) {
                satisfied = await_condition_satisfied(state, e);
                complete = satisfied;
            } else {
                complete = true;
                // Reaching the deadline is success for Frame_Count and a timeout for every other
                // condition.
                satisfied = e.condition == Await_Condition_Type::Frame_Count;
            }
            if (complete) {
                done.push_back({e.id, satisfied});
            } else {
                // Skips moving an entry onto itself, which could lose its strings.
                if (kept != i) g_awaits[kept] = std::move(e);
                kept += 1;
            }
        }
        g_awaits.resize(kept);
    }
    for (const Completion& c : done) {
        if (!chez_runtime_ready()) break;
        // Looked up anew for each completion, since a resumed script may redefine the hook.
        // Without a hook the completion is dropped, its await already being off the list.
        void* resume = chez_resolve("*await-resume*");
        if (chez_is_void(resume) || chez_is_unbound(resume)) continue;
        chez_call_guarded(resume, c.id, c.satisfied);
    }
}

void vx_script_process_frame(VXUI_State* state, int64_t now, const std::string& scheme_script,
                             bool* scheme_script_pending) {
    if (state && chez_runtime_ready()) {
        // The order shows in timing: a screenshot requested by a callback waits for the next
        // frame's command step, while an await registered by a callback is already tested in this
        // frame.
        script_process_commands();
        chez_process_scheduled_callbacks(now);
        await_process_frame(state, now);
    }
    // The flag is cleared before the load and whatever its result, so a failing script is not
    // loaded again in every frame.
    if (scheme_script_pending && *scheme_script_pending) {
        *scheme_script_pending = false;
        if (chez_runtime_ready()) chez_load_file(scheme_script);
    }
}

size_t await_pending_count() {
    std::lock_guard<std::mutex> lock(g_await_mutex);
    return g_awaits.size();
}

size_t scheduled_callback_count() {
    std::lock_guard<std::mutex> lock(g_callbacks_mutex);
    return g_callbacks.size();
}

bool vx_script_work_pending() {
    // Each count takes and releases its own mutex in turn, so this is no single snapshot of the
    // lists. A wait counter left over an empty ring does not count as work.
    return script_command_count() > 0 || scheduled_callback_count() > 0 || await_pending_count() > 0;
}

size_t script_command_count() {
    std::lock_guard<std::mutex> lock(g_commands.mutex);
    return static_cast<size_t>(g_commands.count);
}

void script_lists_reset() {
    {
        // Each lock is confined to its own block so that no two are ever held together.
        std::lock_guard<std::mutex> lock(g_commands.mutex);
        for (Script_Command& c : g_commands.entries) c = {};
        g_commands.head = g_commands.tail = g_commands.count = 0;
        g_commands.wait_counter = g_commands.default_yield = 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_callbacks_mutex);
        g_callbacks.clear();
    }
    std::lock_guard<std::mutex> lock(g_await_mutex);
    g_awaits.clear();
}
