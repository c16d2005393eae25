// The terminal program's start-up, input and frame update: see the header.
//
// Sections: options and markup, status bar, listeners, start-up, frame
// update, clean-up.
#include "terminal_app.h"

#include "fast_terminal.h"
#include "loop_wake.h"
#include "sdl3.h"
#include "swapchain.h"
#include "terminal_keys.h"
#include "terminal_pacing.h"
#include "terminal_trace.h"
#include "terminal_view.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_pool.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

Terminal_App_State* g_state = nullptr;
Terminal_Options g_options;

constexpr uint8_t GEOMETRY_BIT = uint8_t(vxui_bit(Dirty_Flag::Geometry));
constexpr uint8_t TEXT_BIT = uint8_t(vxui_bit(Dirty_Flag::Text));
constexpr uint8_t LABEL_BITS =
    uint8_t(vxui_bit(Dirty_Flag::Preferred_Size) | vxui_bit(Dirty_Flag::Geometry) | vxui_bit(Dirty_Flag::Text));
constexpr int FIRST_OUTPUT_WAITS = 50;
constexpr auto FIRST_OUTPUT_STEP = std::chrono::milliseconds(10);

// ---- Options and markup -----------------------------------------------------------

// `name` in its two-dash form; the one-dash form matches too.
bool is_option(std::string_view arg, std::string_view name) { return arg == name || arg == name.substr(1); }

void request_redraw(VXUI_State* ui) {
    if (ui && ui->mark_scene_dirty) ui->mark_scene_dirty(ui->scene_dirty_userdata);
}

// ---- Status bar ---------------------------------------------------------------------

// Whether a new text of a label is worth a frame of its own.
enum class Label_Redraw { Now, With_Next_Frame };

// An unchanged text changes nothing on screen and draws nothing. The
// frame-rate label changes every second by the loop's own jitter alone; its
// new text waits for the next frame drawn for another reason, so an idle
// terminal presents no frames at all.
void set_label(VXUI_State* ui, Terminal_Status_Label* l, std::string text, Label_Redraw redraw = Label_Redraw::Now) {
    if (l->label == nullptr || l->text == text) return;
    l->text = std::move(text);
    l->label->text = l->text;
    l->label->parent.dirty_flags |= LABEL_BITS;
    if (redraw == Label_Redraw::Now) request_redraw(ui);
}

VXUI_Label* find_label(VXUI_State* ui, std::string_view name) {
    const VXUI_UIIndex index = vxui_find_widget_by_name(ui, name);
    if (index < 0) return nullptr;
    const VXUI_Handle& h = ui->widgets.handles[size_t(index)];
    if (h.kind != VXUI_WidgetKind::Label) return nullptr;
    return vxui_pool_get_label_ptr(&ui->widgets.pool, h.concrete_object_index);
}

// ---- Listeners -------------------------------------------------------------------------

// A key passed to the shell changes nothing on screen by itself: what it
// does shows when the shell answers, and that output wakes the loop and is
// drawn at once. Drawing a frame for the key as well would only delay the
// answer's frame behind it.
void key_needs_no_frame(Terminal_App_State* s) {
    auto* app = s->ui ? static_cast<VX_Dev_App*>(s->ui->app_state_ptr) : nullptr;
    if (app) app->app.event_needs_no_frame = true;
}

bool is_modifier_key(int32_t keycode) {
    switch (keycode) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK:
            return true;
        default:
            return false;
    }
}

// A printable key without Ctrl or Alt: its text input event carries it.
bool arrives_as_text(int32_t keycode, uint8_t modifiers) {
    return keycode >= 32 && keycode <= 126 && (modifiers & (VXUI_Mod_Ctrl | VXUI_Mod_Alt)) == 0;
}

void send(Fast_Terminal* term, std::string_view bytes) {
    if (term->pty) pty_write(term->pty, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool on_key_down(VXUI_Event* event, VXUI_WidgetBase*, void*) {
    Terminal_App_State* s = g_state;
    if (s == nullptr || s->term_widget == nullptr) return false;
    terminal_trace_key();
    const auto* key = reinterpret_cast<const VXUI_KeyEvent*>(event);
    s->alt_down = (key->modifiers & VXUI_Mod_Alt) != 0;
    s->text_swallowed = false;
    Fast_Terminal* term = s->term_widget->terminal;
    if (term == nullptr) return false;
    // Some keys follow the shell's keyboard modes; they are read under the
    // model's lock, the bytes written after it.
    Terminal_Key_Modes modes;
    {
        std::lock_guard lock(term->mutex);
        modes.app_cursor_keys = term->parser.modes.app_cursor_keys;
        modes.app_keypad = term->parser.modes.app_keypad;
        modes.newline_mode = term->parser.modes.newline_mode;
    }
    std::string bytes;
    const bool printable = key->keycode >= 32 && key->keycode <= 126;
    if (!terminal_key_bytes(key->keycode, key->modifiers, modes, &bytes)) {
        // A Gui combination is the frame's; its text, if any, is not typed.
        if ((key->modifiers & VXUI_Mod_Gui) != 0) s->text_swallowed = true;
        if (is_modifier_key(key->keycode) || arrives_as_text(key->keycode, key->modifiers)) key_needs_no_frame(s);
        return false;
    }
    // The key-down sent a printable key itself (Ctrl+=, Alt+x): the text
    // input the window system may add for it would type it twice.
    if (printable) s->text_swallowed = true;
    const bool scrolled_back = s->term_widget->scroll_offset != 0;
    if (s->term_widget->scroll_on_input && terminal_key_scrolls_to_live(key->keycode, key->modifiers))
        s->term_widget->scroll_offset = 0;
    send(term, bytes);
    s->term_widget->parent.dirty_flags |= GEOMETRY_BIT;
    // Back at the live screen is a change of its own.
    if (scrolled_back && s->term_widget->scroll_offset == 0) request_redraw(s->ui);
    else key_needs_no_frame(s);
    return true;
}

bool on_key_up(VXUI_Event* event, VXUI_WidgetBase*, void*) {
    const auto* key = reinterpret_cast<const VXUI_KeyEvent*>(event);
    if (g_state && (key->keycode == SDLK_LALT || key->keycode == SDLK_RALT)) g_state->alt_down = false;
    if (g_state) key_needs_no_frame(g_state);
    return false;
}

bool on_text_input(VXUI_Event* event, VXUI_WidgetBase*, void*) {
    Terminal_App_State* s = g_state;
    if (s == nullptr || s->term_widget == nullptr) return false;
    // The key-down already sent ESC and the key, or the key itself.
    if (s->alt_down || s->text_swallowed) {
        key_needs_no_frame(s);
        return true;
    }
    const auto* text = reinterpret_cast<const VXUI_TextEvent*>(event);
    Fast_Terminal* term = s->term_widget->terminal;
    if (text->text.empty() || term == nullptr) return false;
    send(term, text->text);
    s->term_widget->parent.dirty_flags |= GEOMETRY_BIT;
    key_needs_no_frame(s);
    return true;
}

// Runs on the reader thread: only wakes the loop from its wait. The
// update's pacing step decides whether the output is drawn now.
void on_terminal_output(void*) {
    terminal_trace_output_chunk();
    ovk::wake_frame_loop();
}

void start_text_input() {
    if (SDL_GetKeyboardFocus() == nullptr) return;
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

// ---- Start-up ---------------------------------------------------------------------------

void attach_terminal(VXUI_Terminal* w, Fast_Terminal* term) {
    terminal_view_attach(w, term);
    w->cached_theme_valid = false;
    w->cached_theme_palette_hash = 0;
    w->row_cache_sync_row = 0;
    w->row_geom_build_row = 0;
    const int64_t now = terminal_now_ns();
    w->output_last_time_ns = now;
    w->output_last_render_ns = now;
    w->output_pending_render = false;
    w->output_burst_start_ns = 0;
    w->output_snapshot_active = false;
    w->output_snapshot_start_ns = 0;
    w->output_sync_active = false;
    w->output_sync_pending = false;
    w->output_sync_start_ns = 0;
    w->parent.dirty_flags |= GEOMETRY_BIT | TEXT_BIT;
}

void wait_for_first_output(Fast_Terminal* term) {
    for (int i = 0; i < FIRST_OUTPUT_WAITS; ++i) {
        if (term->data_available.exchange(0) != 0) return;
        std::this_thread::sleep_for(FIRST_OUTPUT_STEP);
    }
}

// ---- Frame update ----------------------------------------------------------------------------

// The size label shows the terminal's current size: the view fits the
// model to the window, so it changes with every resize.
void show_size(Terminal_App_State* s) {
    int64_t rows, cols;
    {
        std::lock_guard lock(s->terminal->mutex);
        rows = s->terminal->rows;
        cols = s->terminal->cols;
    }
    if (rows == s->shown_rows && cols == s->shown_cols) return;
    s->shown_rows = rows;
    s->shown_cols = cols;
    char size[48];
    std::snprintf(size, sizeof size, "%lldx%lld", static_cast<long long>(cols), static_cast<long long>(rows));
    set_label(s->ui, &s->size_label, size);
}

void quit_when_shell_exited(Terminal_App_State* s) {
    if (!s->exit_on_pty_exit || s->exit_requested) return;
    Fast_PTY* pty = s->terminal->pty;
    if (pty && pty->child_pid >= 1) {
        int status = 0;
        const pid_t reaped = ::waitpid(pty->child_pid, &status, WNOHANG);
        if (reaped == 0) return;
        if (reaped == pty->child_pid)
            s->shell_exit_status = WIFEXITED(status) ? WEXITSTATUS(status)
                                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                         : 1;
        pty_mark_reaped(pty);
    }
    s->exit_requested = true;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace

const char* const TERMINAL_MARKUP = R"(widget main_window: Window {
  title: "Terminal"
  widget root: VBox {
    widget header: Label {
      text: "Terminal"
      font: h2
    }
    widget term: Terminal {
      flex: 1
      show_scrollbar: true
      auto_scroll: true
      resize_on_layout: true
    }
    widget status_bar: HBox {
      background: @bg_muted
      widget spacer: Spacer {
        flex: 1
      }
      widget throughput_label: Label {
        text: "0 lines/s"
        font: code
      }
      widget spacer2: Spacer {
        width: 16
      }
      widget fps_label: Label {
        text: "FPS: -"
        font: code
      }
      widget spacer3: Spacer {
        width: 16
      }
      widget size_label: Label {
        text: "80x24"
        font: code
      }
    }
  }
}
)";

Terminal_App_State* terminal_app_state() { return g_state; }

int64_t terminal_now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string terminal_fps_text(double fps) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "FPS: %.1f", fps);
    return buf;
}

std::string terminal_throughput_text(double lines_per_second) {
    char buf[64];
    if (lines_per_second >= 1000) std::snprintf(buf, sizeof buf, "%.1fK lines/s", lines_per_second / 1000);
    else std::snprintf(buf, sizeof buf, "%.0f lines/s", lines_per_second);
    return buf;
}

Terminal_Options terminal_parse_options(int argc, char** argv) {
    Terminal_Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (is_option(arg, "--run")) {
            if (i + 1 < argc) o.run_command = argv[++i];
            else std::fputs("ERROR: -run requires a command string\n", stderr);
        } else if (arg.starts_with("--run=") || arg.starts_with("-run=")) {
            const std::string_view value = arg.substr(arg.find('=') + 1);
            if (value.empty()) std::fputs("ERROR: -run requires a command string\n", stderr);
            else o.run_command = std::string(value);
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (is_option(arg, "--exit-on-pty-exit")) o.exit_on_pty_exit = true;
        if (is_option(arg, "--no-escape-close")) o.no_escape_close = true;
    }
    return o;
}

Userspace_App_Config terminal_app_config() {
    Userspace_App_Config c;
    c.vxui_content = TERMINAL_MARKUP;
    c.windowed = true;
    c.width = 900;
    c.height = 600;
    c.title = "Terminal";
    c.prefer_mailbox = true;
    c.ui_scale = 1.0f;
    c.font_scheme_mode = Font_Scheme_Mode::Full;
    c.post_init_callback = app_post_init;
    c.on_update_callback = app_on_update;
    return c;
}

void terminal_set_options(const Terminal_Options& o) { g_options = o; }

void app_post_init(VXUI_State* ui, VX_Dev_App*) {
    auto* s = new Terminal_App_State();
    g_state = s;
    terminal_trace_open();
    s->ui = ui;
    s->fps_last_ns = s->throughput_last_ns = terminal_now_ns();
    s->exit_on_pty_exit = g_options.exit_on_pty_exit;
    s->run_command = g_options.run_command;

    const VXUI_UIIndex term_index = vxui_find_widget_by_name(ui, "term");
    if (term_index < 0) {
        std::puts("ERROR: Could not find widget 'term'");
        return;
    }
    const VXUI_Handle& h = ui->widgets.handles[size_t(term_index)];
    if (h.kind != VXUI_WidgetKind::Terminal) {
        std::puts("ERROR: Could not get Terminal widget");
        return;
    }
    s->term_widget = &ui->widgets.pool.terminals[h.concrete_object_index];
    s->size_label.label = find_label(ui, "size_label");
    s->fps_label.label = find_label(ui, "fps_label");
    s->throughput_label.label = find_label(ui, "throughput_label");

    const std::string shell = terminal_shell_path(std::getenv("SHELL"));
    Fast_Terminal_Error error{};
    Fast_Terminal* term = fast_terminal_create(24, 80, shell.c_str(), fast_allocator_default(), &error);
    if (term == nullptr) {
        std::printf("ERROR: Failed to create terminal: %s\n", fast_terminal_error_name(error));
        return;
    }
    s->terminal = term;
    {
        std::lock_guard lock(term->mutex);
        term->callbacks.on_output = on_terminal_output;
        term->callbacks.userdata = nullptr;
    }
    attach_terminal(s->term_widget, term);
    wait_for_first_output(term);

    show_size(s);
    set_label(ui, &s->fps_label, "FPS: -");
    if (!s->run_command.empty() && term->pty) {
        send(term, s->run_command);
        send(term, "\n");
    }
    VXUI_WidgetBase* base = &s->term_widget->parent;
    vxui_add_event_listener(base, {VXUI_EventType::KeyDown, on_key_down, nullptr, false, true});
    vxui_add_event_listener(base, {VXUI_EventType::KeyUp, on_key_up, nullptr, false, true});
    vxui_add_event_listener(base, {VXUI_EventType::TextInput, on_text_input, nullptr, false, true});
    vxui_request_focus(ui, term_index, false);
    if (SDL_GetKeyboardFocus() != nullptr) {
        SDL_StartTextInput();
        std::puts("SDL text input enabled");
    }
    std::puts("Terminal ready.");
    std::fflush(stdout);
}

void app_on_update(VXUI_State* ui, VX_Dev_App* app) {
    Terminal_App_State* s = g_state;
    if (s == nullptr || s->terminal == nullptr) return;
    start_text_input();
    s->frame_count += 1;
    const int64_t now = terminal_now_ns();
    const double elapsed = double(now - s->fps_last_ns) / 1e9;
    const bool second_passed = elapsed >= 1.0;
    if (second_passed) {
        s->fps = double(s->frame_count) / elapsed;
        s->frame_count = 0;
        s->fps_last_ns = now;
        set_label(ui, &s->fps_label, terminal_fps_text(s->fps), Label_Redraw::With_Next_Frame);
    }
    if (s->term_widget && s->term_widget->terminal) {
        terminal_trace_before_pacing(app, s->term_widget);
        const int64_t t = terminal_now_ns();
        // A frame seen in progress ended between then and now: the earlier
        // time is taken, so that a pass long after it never holds output back.
        Pacing_Frame frame{terminal_pacing_interval_ns(app->app.display_refresh_hz), s->frame_busy_seen_ns};
        if (ovk::last_frame_in_progress(app->app.ctx)) frame.done_ns = s->frame_busy_seen_ns = t;
        const Output_Pacing p = terminal_pace_output(s->term_widget, s->term_widget->terminal, t, frame);
        terminal_trace_after_pacing(s->term_widget->terminal, p.new_output);
        if (p.redraw) request_redraw(ui);
        if (p.new_output) s->lines_count += s->terminal->rows;
        if (p.next_step_ns > 0) ovk::request_pass_in(app->app, double(p.next_step_ns - terminal_now_ns()) / 1e9);
    }
    if (second_passed) {
        const double e2 = double(now - s->throughput_last_ns) / 1e9;
        if (e2 > 0) s->lines_per_second = double(s->lines_count) / e2;
        s->lines_count = 0;
        s->throughput_last_ns = now;
        set_label(ui, &s->throughput_label, terminal_throughput_text(s->lines_per_second));
    }
    // A rate still shown, or lines still counted, change the label at the
    // next second although no output comes.
    if (s->lines_count > 0 || s->lines_per_second > 0)
        ovk::request_pass_in(app->app, double(s->throughput_last_ns + 1'000'000'000 - now) / 1e9);
    show_size(s);
    quit_when_shell_exited(s);
}

int terminal_exit_status(int frame_status) {
    if (frame_status != 0) return frame_status;
    if (g_state == nullptr || g_state->shell_exit_status < 0) return 0;
    return g_state->shell_exit_status;
}

void app_cleanup() {
    if (g_state == nullptr) return;
    if (g_state->terminal) fast_terminal_destroy(g_state->terminal);
    terminal_trace_close();
    delete g_state;
    g_state = nullptr;
}
