// The bridge proper: context, registration, prelude, guarded evaluation and
// loading, start-up scripts.
#include "chez_bridge.h"

#include "chez_boot.h"
#include "chez_procs.h"
#include "chez_script_watch.h"
#include "program_folder.h"

#include <scheme.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

VXUI_State* g_state = nullptr;
Chez_App_Hooks g_app_hooks;
bool g_have_app = false;

// The Scheme side of the guard: procedures made once and locked against the
// collector. `run` evaluates the data of a text, `load` those of a file, and
// `call` applies a procedure to two arguments, each under one exception
// handler that reports and recovers.
ptr g_run = nullptr;
ptr g_load = nullptr;
ptr g_call = nullptr;
ptr g_watch_waits = nullptr;

// The guard (scheme/script_guard.ss) and the prelude (scheme/script_prelude.ss)
// as compiled at build time.
const unsigned char k_guard_fasl[] = {
#include "script_guard.inc"
};
const unsigned char k_prelude_fasl[] = {
#include "script_prelude.inc"
};

struct Foreign_Row {
    const char* entry;
    void* proc;
};

// Registration order; the prelude (scheme/script_prelude.ss) binds them in
// its own order.
const Foreign_Row k_foreign_table[] = {
    {"sys_focus", reinterpret_cast<void*>(&sys_focus)},
    {"sys_unfocus", reinterpret_cast<void*>(&sys_unfocus)},
    {"sys_click", reinterpret_cast<void*>(&sys_click)},
    {"sys_click_at", reinterpret_cast<void*>(&sys_click_at)},
    {"sys_type", reinterpret_cast<void*>(&sys_type)},
    {"sys_clear_text", reinterpret_cast<void*>(&sys_clear_text)},
    {"sys_key_down", reinterpret_cast<void*>(&sys_key_down)},
    {"sys_key_up", reinterpret_cast<void*>(&sys_key_up)},
    {"sys_mouse_move", reinterpret_cast<void*>(&sys_mouse_move)},
    {"sys_scroll", reinterpret_cast<void*>(&sys_scroll)},
    {"sys_widget_exists", reinterpret_cast<void*>(&sys_widget_exists)},
    {"sys_widget_focused", reinterpret_cast<void*>(&sys_widget_focused)},
    {"sys_widget_text", reinterpret_cast<void*>(&sys_widget_text)},
    {"sys_widget_bounds", reinterpret_cast<void*>(&sys_widget_bounds)},
    {"sys_widget_bounds_str", reinterpret_cast<void*>(&sys_widget_bounds_str)},
    {"sys_wait_frames", reinterpret_cast<void*>(&sys_wait_frames)},
    {"sys_set_default_yield", reinterpret_cast<void*>(&sys_set_default_yield)},
    {"sys_current_frame", reinterpret_cast<void*>(&sys_current_frame)},
    {"sys_schedule_callback", reinterpret_cast<void*>(&sys_schedule_callback)},
    {"sys_exit", reinterpret_cast<void*>(&sys_exit)},
    {"sys_screenshot", reinterpret_cast<void*>(&sys_screenshot)},
    {"sys_await_register", reinterpret_cast<void*>(&sys_await_register)},
    {"sys_await_cancel", reinterpret_cast<void*>(&sys_await_cancel)},
    {"sys_await_check", reinterpret_cast<void*>(&sys_await_check)},
    {"sys_get_actions", reinterpret_cast<void*>(&sys_get_actions)},
    {"sys_get_actions_json", reinterpret_cast<void*>(&sys_get_actions_json)},
    {"sys_llm_init", reinterpret_cast<void*>(&sys_llm_init)},
    {"sys_llm_shutdown", reinterpret_cast<void*>(&sys_llm_shutdown)},
    {"sys_llm_has_api_key", reinterpret_cast<void*>(&sys_llm_has_api_key)},
    {"sys_llm_submit", reinterpret_cast<void*>(&sys_llm_submit)},
    {"sys_llm_cancel", reinterpret_cast<void*>(&sys_llm_cancel)},
    {"sys_llm_pending_count", reinterpret_cast<void*>(&sys_llm_pending_count)},
};

ptr scheme_string(std::string_view text) {
    return Sstring_utf8(text.data(), static_cast<iptr>(text.size()));
}

// Script errors reach the program's log as one line each.
void quorin_script_error(const char* message) { std::fprintf(stderr, "%s\n", message ? message : ""); }

int quorin_script_poll_stop() { return script_watch_poll_stop(); }
uint64_t quorin_script_heap_limit() { return script_watch_heap_limit(); }

int g_script_exit_status = -1;

// A script's (exit N): the program ends after this frame, as on a close,
// and returns N; the script stops here.
void quorin_script_exit(const char* name, int status) {
    std::fprintf(stderr, "Scheme script %s ended the program with status %d\n", name ? name : "", status);
    g_script_exit_status = status;
    sys_exit();
}

// Runs a compiled object built into the program; its last expression's value.
ptr load_compiled(const unsigned char* bytes, size_t size) {
    ptr load = Stop_level_value(Sstring_to_symbol("load-compiled-from-port"));
    ptr open = Stop_level_value(Sstring_to_symbol("open-bytevector-input-port"));
    ptr data = Smake_bytevector(static_cast<iptr>(size), 0);
    std::memcpy(Sbytevector_data(data), bytes, size);
    return Scall1(load, Scall1(open, data));
}

// Makes the guard procedures from their compiled object; runs once, before
// any script text is evaluated.
bool ensure_guard() {
    if (g_run) return true;
    if (!chez_runtime_ready()) return false;
    Sforeign_symbol("quorin_script_error", reinterpret_cast<void*>(&quorin_script_error));
    Sforeign_symbol("quorin_script_poll_stop", reinterpret_cast<void*>(&quorin_script_poll_stop));
    Sforeign_symbol("quorin_script_heap_limit", reinterpret_cast<void*>(&quorin_script_heap_limit));
    Sforeign_symbol("quorin_script_exit", reinterpret_cast<void*>(&quorin_script_exit));
    // The guard gives every script the collector's trip in force now.
    ptr default_trip = Scall0(Stop_level_value(Sstring_to_symbol("collect-trip-bytes")));
    ptr make = load_compiled(k_guard_fasl, sizeof k_guard_fasl);
    ptr procs = Sprocedurep(make) ? Scall1(make, default_trip) : Sfalse;
    if (!Svectorp(procs) || Svector_length(procs) != 4) {
        std::fprintf(stderr, "Scheme bridge: the evaluation guard could not be built\n");
        return false;
    }
    g_run = Svector_ref(procs, 0);
    g_load = Svector_ref(procs, 1);
    g_call = Svector_ref(procs, 2);
    g_watch_waits = Svector_ref(procs, 3);
    Slock_object(g_run);
    Slock_object(g_load);
    Slock_object(g_call);
    Slock_object(g_watch_waits);
    return true;
}

// The guard, and the compiler for the script about to run: a script may
// build foreign procedures or compile, and sees the whole language.
bool ready_for_script() {
    if (!ensure_guard()) return false;
    chez_load_compiler();
    return true;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

VXUI_State* chez_bridge_state() { return g_state; }
const Chez_App_Hooks* chez_bridge_app() { return g_have_app ? &g_app_hooks : nullptr; }
int64_t chez_bridge_now() {
    const Chez_App_Hooks* app = chez_bridge_app();
    return app && app->frame_count ? app->frame_count(app->app) : 0;
}

void chez_register_foreign(VXUI_State* state, const Chez_App_Hooks* app) {
    if (!chez_runtime_ready() || !ensure_guard()) return;
    g_state = state;
    g_have_app = app && app->app;
    if (g_have_app) g_app_hooks = *app;
    script_watch_set_close_hook(g_have_app ? g_app_hooks.close_requested : nullptr, g_have_app ? g_app_hooks.app : nullptr);
    for (const Foreign_Row& row : k_foreign_table) Sforeign_symbol(row.entry, row.proc);
    load_compiled(k_prelude_fasl, sizeof k_prelude_fasl);
    Scall0(g_watch_waits);
}

void* chez_eval(std::string_view text) {
    if (!ready_for_script()) return reinterpret_cast<void*>(Svoid);
    Script_Run_Scope run("<eval>");
    ptr outcome = Scall3(g_run, scheme_string(text), scheme_string("<eval>"), Sfalse);
    return reinterpret_cast<void*>(Spairp(outcome) ? Scar(outcome) : Svoid);
}

void* chez_resolve(std::string_view name) {
    if (!chez_runtime_ready()) return reinterpret_cast<void*>(Svoid);
    std::string copy(name);
    return reinterpret_cast<void*>(Stop_level_value(Sstring_to_symbol(copy.c_str())));
}

bool chez_is_void(void* value) { return reinterpret_cast<ptr>(value) == Svoid; }
bool chez_is_unbound(void* value) {
    if (!chez_runtime_ready()) return false;
    // The run time's unbound marker, read from a name no script binds.
    static ptr unbound = Stop_level_value(Sstring_to_symbol("%quorin-never-bound%"));
    return reinterpret_cast<ptr>(value) == unbound;
}

bool chez_load_file(std::string_view path) {
    if (!ready_for_script()) return false;
    Script_Run_Scope run(path);
    ptr outcome = Scall1(g_load, scheme_string(path));
    return Spairp(outcome) && Scdr(outcome) != Sfalse;
}

void chez_call_guarded(void* proc, int64_t id, bool satisfied) {
    if (!ready_for_script()) return;
    Script_Run_Scope run("*await-resume*");
    Sinitframe(4);
    Sput_arg(1, scheme_string("*await-resume*"));
    Sput_arg(2, reinterpret_cast<ptr>(proc));
    Sput_arg(3, Sinteger64(id));
    Sput_arg(4, satisfied ? Strue : Sfalse);
    Scall(g_call, 4);
}

std::string chez_startup_script_root() {
    if (const char* root = std::getenv("VX_ROOT"); root && *root) return root;
    const std::string root = program_root();
    return !root.empty() && is_directory(root + "/scheme") ? root : std::string();
}

void chez_load_startup_scripts() {
    if (!chez_runtime_ready()) return;
    std::string root = chez_startup_script_root();
    if (root.empty()) return;
    for (const char* file : {"keycodes.scm", "vx-stdlib.scm", "vx-llm.scm"}) chez_load_file(root + "/scheme/" + file);
}

void chez_set_heap_limit(uint64_t bytes) { script_watch_set_heap_limit(bytes); }

int chez_script_exit_status() { return g_script_exit_status; }

void chez_collect_start_up_garbage() {
    if (!chez_runtime_ready()) return;
    ptr collect = Stop_level_value(Sstring_to_symbol("collect"));
    Scall1(collect, Scall0(Stop_level_value(Sstring_to_symbol("collect-maximum-generation"))));
}
