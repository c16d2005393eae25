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

const char* const k_guard_source = R"scheme(
(lambda (trip-bytes)
  (define failed (list 'failed))
  (define log-error (foreign-procedure "quorin_script_error" (string) void))
  (define (report name line col c)
    (log-error
      (call-with-string-output-port
        (lambda (p)
          (if (> line 0)
              (fprintf p "Scheme error at ~a:~a:~a: " name line col)
              (fprintf p "Scheme error in ~a: " name))
          (if (condition? c)
              (display-condition c p)
              (begin (display "non-condition object raised: " p) (write c p)))))))
  ;; A script runs on the frame thread. While one runs, the timer looks at
  ;; the window system and the heap every slice of ticks, the collector
  ;; checks the heap after each collection, and the sized constructors
  ;; before they allocate; a close request or a heap past its limit ends the
  ;; outermost script at once, through its own continuation, so no handler
  ;; of the script's can keep it going. Each script starts with these
  ;; handlers and interrupts on, whatever an earlier one changed; one that
  ;; switches them off meets the program's watchdog and memory ceiling.
  (define poll-stop (foreign-procedure "quorin_script_poll_stop" () int))
  (define heap-limit (foreign-procedure "quorin_script_heap_limit" () unsigned-64))
  (define script-exit (foreign-procedure "quorin_script_exit" (string int) void))
  (define tick-slice 20000)
  (define outer #f)
  (define outer-name #f)
  (define (leave)
    (let ([k outer])
      (set! outer #f)
      (set-timer 0)
      (k failed)))
  (define (stop why)
    (log-error (format "Scheme script ~a stopped: ~a" outer-name why))
    (leave))
  (define heap-stopped #f)
  (define (heap-message)
    (set! heap-stopped #t)
    (format "the Scheme heap passed its limit of ~a MiB" (quotient (heap-limit) 1048576)))
  (define (over-heap-limit? more)
    (let ([limit (heap-limit)])
      (and (> limit 0) (> (+ (bytes-allocated) more) limit)
           (begin (collect (collect-maximum-generation)) (> (+ (bytes-allocated) more) limit)))))
  (define (on-timer)
    (when outer
      (cond
        [(= (poll-stop) 1) (stop "the window was asked to close")]
        [(over-heap-limit? 0) (stop (heap-message))]
        [else (set-timer tick-slice)])))
  (define (on-collect-request)
    (collect)
    (when (and outer (over-heap-limit? 0)) (stop (heap-message))))
  ;; (exit) ends the program after this frame with the status it names;
  ;; (abort), which the run time would end the program with at once, is
  ;; an exit with a failure status.
  (define (on-exit . args)
    (let ([status (cond
                    [(or (null? args) (eq? (car args) #t)) 0]
                    [(and (fixnum? (car args)) (fx<= 0 (car args) 255)) (car args)]
                    [else 1])])
      (script-exit (or outer-name "<eval>") status)
      (when outer (leave))))
  (define (arm)
    (let on () (unless (= (enable-interrupts) 0) (on)))
    (timer-interrupt-handler on-timer)
    (collect-request-handler on-collect-request)
    (exit-handler on-exit)
    (abort-handler (lambda args (on-exit -1)))
    (collect-trip-bytes trip-bytes))
  ;; One request for more than the limit holds would pass it before any
  ;; collection looks.
  (define (sized make unit)
    (lambda (n . rest)
      (when (and outer (integer? n) (exact? n) (> n 0) (over-heap-limit? (* n unit)))
        (stop (heap-message)))
      (apply make n rest)))
  (define sized-installed
    (for-each
      (lambda (name unit)
        (define-top-level-value name (sized (top-level-value name (scheme-environment)) unit)
          (interaction-environment)))
      '(make-string make-bytevector make-vector make-fxvector make-list)
      '(4 1 8 8 16)))
  (define (watched name thunk)
    (if outer
        (thunk)
        (let ([result
               (call/cc
                 (lambda (k)
                   (dynamic-wind
                     (lambda () (set! outer k) (set! outer-name name) (arm) (set-timer tick-slice))
                     thunk
                     (lambda () (set-timer 0) (set! outer #f)))))])
          ;; What a stopped script held is garbage now; it goes back at once.
          (when heap-stopped
            (set! heap-stopped #f)
            (collect (collect-maximum-generation)))
          result)))
  (define (guarded name line col thunk)
    (watched name
      (lambda ()
        (call/cc
          (lambda (k)
            (with-exception-handler
              (lambda (c) (report name line col c) (k failed))
              thunk))))))
  (define (skip-blank ip line col)
    (let ([c (peek-char ip)])
      (cond
        [(eof-object? c) (values line col)]
        [(char=? c #\newline) (read-char ip) (skip-blank ip (+ line 1) 1)]
        [(char-whitespace? c) (read-char ip) (skip-blank ip line (+ col 1))]
        [(char=? c #\;)
         (let lp ()
           (let ([d (read-char ip)])
             (cond
               [(eof-object? d) (values line col)]
               [(char=? d #\newline) (skip-blank ip (+ line 1) 1)]
               [else (lp)])))]
        [else (values line col)])))
  (define (advance text from to line col)
    (let lp ([i from] [line line] [col col])
      (cond
        [(>= i to) (values line col)]
        [(char=? (string-ref text i) #\newline) (lp (+ i 1) (+ line 1) 1)]
        [else (lp (+ i 1) line (+ col 1))])))
  (define (one-value thunk)
    (call-with-values thunk (case-lambda [(v) v] [vs (void)])))
  ;; Top-level forms go through the interpreter: compiling each form of a
  ;; start-up script costs several times more than running it once, and
  ;; scripts spend their time in the foreign procedures, not in their own code.
  (define (run text name all?)
    (let ([ip (open-input-string text)])
      (let loop ([line 1] [col 1] [result (void)])
        (let-values ([(line col) (skip-blank ip line col)])
          (let* ([start (port-position ip)]
                 [value (guarded name line col
                          (lambda ()
                            (let ([x (read ip)])
                              (if (eof-object? x) x (one-value (lambda () (interpret x)))))))])
            (cond
              [(eq? value failed) (cons (void) #f)]
              [(eof-object? value) (cons result #t)]
              [(not all?) (cons value #t)]
              [else
               (let-values ([(line col) (advance text start (port-position ip) line col)])
                 (loop line col value))]))))))
  (define (load-file path)
    (let ([text (guarded path 0 0 (lambda () (call-with-input-file path get-string-all)))])
      (cond
        [(eq? text failed) (cons (void) #f)]
        [(eof-object? text) (cons (void) #t)]
        [else (run text path #t)])))
  (define (call name f a b)
    (guarded name 0 0 (lambda () (one-value (lambda () (f a b))))))
  ;; A wait cut short by a close request stops its script on return, as
  ;; the timer would, even with interrupts off.
  (define (watch-waits)
    (when (top-level-bound? 'sys-wait-frames (interaction-environment))
      (let ([wait (top-level-value 'sys-wait-frames (interaction-environment))])
        (define-top-level-value 'sys-wait-frames
          (lambda (n)
            (let ([r (wait n)])
              (when (and outer (= (poll-stop) 1)) (stop "the window was asked to close"))
              r))
          (interaction-environment)))))
  (arm)
  (vector run load-file call watch-waits))
)scheme";

struct Foreign_Row {
    const char* entry;
    void* proc;
};

// Registration order; the prelude below binds them in its own order.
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

const char* const k_prelude[] = {
    "(define sys-llm-init (foreign-procedure \"sys_llm_init\" () boolean))",
    "(define sys-llm-shutdown (foreign-procedure \"sys_llm_shutdown\" () void))",
    "(define sys-llm-has-api-key? (foreign-procedure \"sys_llm_has_api_key\" () boolean))",
    "(define sys-llm-submit (foreign-procedure \"sys_llm_submit\" (int string string string int) boolean))",
    "(define sys-llm-cancel (foreign-procedure \"sys_llm_cancel\" (int) boolean))",
    "(define sys-llm-pending-count (foreign-procedure \"sys_llm_pending_count\" () int))",
    "(define sys-focus (foreign-procedure \"sys_focus\" (string) boolean))",
    "(define sys-unfocus (foreign-procedure \"sys_unfocus\" () boolean))",
    "(define sys-click (foreign-procedure \"sys_click\" (string) boolean))",
    "(define sys-click-at (foreign-procedure \"sys_click_at\" (float float) boolean))",
    "(define sys-type (foreign-procedure \"sys_type\" (string) boolean))",
    "(define sys-clear-text (foreign-procedure \"sys_clear_text\" () boolean))",
    "(define sys-key-down (foreign-procedure \"sys_key_down\" (int int) boolean))",
    "(define sys-key-up (foreign-procedure \"sys_key_up\" (int int) boolean))",
    "(define sys-mouse-move (foreign-procedure \"sys_mouse_move\" (float float) boolean))",
    "(define sys-scroll (foreign-procedure \"sys_scroll\" (string float float) boolean))",
    "(define sys-widget-exists? (foreign-procedure \"sys_widget_exists\" (string) boolean))",
    "(define sys-widget-focused? (foreign-procedure \"sys_widget_focused\" (string) boolean))",
    "(define sys-widget-text (foreign-procedure \"sys_widget_text\" (string) string))",
    "(define sys-widget-bounds (foreign-procedure \"sys_widget_bounds\" (string (* float) (* float) (* float) "
    "(* float)) boolean))",
    "(define sys-widget-bounds-str (foreign-procedure \"sys_widget_bounds_str\" (string) string))",
    "(define sys-wait-frames (foreign-procedure \"sys_wait_frames\" (int) boolean))",
    "(define sys-set-default-yield (foreign-procedure \"sys_set_default_yield\" (int) boolean))",
    "(define sys-current-frame (foreign-procedure \"sys_current_frame\" () int))",
    "(define sys-schedule-callback (foreign-procedure \"sys_schedule_callback\" (int string) boolean))",
    "(define sys-exit (foreign-procedure \"sys_exit\" () boolean))",
    "(define sys-screenshot (foreign-procedure \"sys_screenshot\" (string) boolean))",
    "(define sys-await-register (foreign-procedure \"sys_await_register\" (int int string string int) boolean))",
    "(define sys-await-cancel (foreign-procedure \"sys_await_cancel\" (int) boolean))",
    "(define sys-await-check (foreign-procedure \"sys_await_check\" (int string string) boolean))",
    "(define sys-get-actions (foreign-procedure \"sys_get_actions\" () string))",
    "(define sys-get-actions-json (foreign-procedure \"sys_get_actions_json\" () string))",
};

ptr scheme_string(std::string_view text) {
    return Sstring_utf8(text.data(), static_cast<iptr>(text.size()));
}

// Builds the guard procedures from their source with the run time's own
// reader and evaluator; runs once, before any script text is evaluated.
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

// Compiling the guard makes about 5 MiB of garbage. Collected only as often
// as the default trip of 8 MiB asks, it leaves that many of the heap's
// segments touched: empty after the start-up collection, but resident for
// the life of the process. Collected every 256 KiB (a few milliseconds more
// in all), the same few segments are reused. Scripts run with the default.
constexpr int k_guard_build_trip_bytes = 256 * 1024;

bool ensure_guard() {
    if (g_run) return true;
    if (!chez_runtime_ready()) return false;
    Sforeign_symbol("quorin_script_error", reinterpret_cast<void*>(&quorin_script_error));
    Sforeign_symbol("quorin_script_poll_stop", reinterpret_cast<void*>(&quorin_script_poll_stop));
    Sforeign_symbol("quorin_script_heap_limit", reinterpret_cast<void*>(&quorin_script_heap_limit));
    Sforeign_symbol("quorin_script_exit", reinterpret_cast<void*>(&quorin_script_exit));
    ptr open = Stop_level_value(Sstring_to_symbol("open-input-string"));
    ptr read = Stop_level_value(Sstring_to_symbol("read"));
    ptr eval = Stop_level_value(Sstring_to_symbol("eval"));
    ptr trip = Stop_level_value(Sstring_to_symbol("collect-trip-bytes"));
    // The run time's own procedures above never move; the guard's maker may,
    // in any collection while Scheme runs, so it is locked until called.
    // The guard gives every script the trip in force outside this build.
    ptr default_trip = Scall0(trip);
    Scall1(trip, Sfixnum(k_guard_build_trip_bytes));
    ptr make = Scall1(eval, Scall1(read, Scall1(open, scheme_string(k_guard_source))));
    Slock_object(make);
    Scall1(trip, default_trip);
    ptr procs = Sprocedurep(make) ? Scall1(make, default_trip) : Sfalse;
    Sunlock_object(make);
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
    for (const char* definition : k_prelude) chez_eval(definition);
    Scall0(g_watch_waits);
}

void* chez_eval(std::string_view text) {
    if (!ensure_guard()) return reinterpret_cast<void*>(Svoid);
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
    if (!ensure_guard()) return false;
    Script_Run_Scope run(path);
    ptr outcome = Scall1(g_load, scheme_string(path));
    return Spairp(outcome) && Scdr(outcome) != Sfalse;
}

void chez_call_guarded(void* proc, int64_t id, bool satisfied) {
    if (!ensure_guard()) return;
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
    chez_eval("(collect (collect-maximum-generation))");
}
