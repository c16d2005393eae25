// vxui_frames: opens a window, loads a markup file (or shows a small tree of
// its own), draws its widgets, runs frames until it is told to stop
// (-run-for-frames N) and can save the last frame as
// captures/frame-<name>.png. A file of several windows opens its default
// window, and its "go_" buttons open the others; -click-at presses and
// releases the left button at a window point after the given frame.
//
//   vxui_frames [FILE.vxui] [-screenshot NAME] [-size WxH]
//               [-resize-at FRAME WxH] [-click-at FRAME X Y]...
//               [-run-for-frames N] [-events FILE]
//               [-term-replay BYTES [-term-size RxC]]
//               [-test-diff FILE.diff] [other device-layer flags]
//
// Window events reach the widgets as in the programs. -events names a file
// of input to feed through SDL's queue at given frames, one per line:
//   FRAME click X Y      (motion, press and release of the left button)
//   FRAME move X Y       (pointer motion alone)
//   FRAME rclick X Y     (the same with the right button)
//   FRAME type TEXT      (a text-input event; the rest of the line)
//   FRAME key NAME       (key down and up; SDL key names, e.g. Return, Left)
//
// -term-replay feeds a recorded byte stream to a terminal model of R rows
// and C columns (24x80 by default, as term_replay) without a pseudo-
// terminal, and attaches it to the Terminal widget named "term" (else the
// first Terminal) before the first frame.
//
// -test-diff (for tests): parses the diff file and shows it in every Diff
// (with folding) and DiffSplit widget of the document; markup has no way to
// give those widgets a document.
//
// Exit status: 0, or 1 when the markup, start-up or the screenshot failed.
#include "app.h"
#include "diff_callbacks.h"
#include "diff_view.h"
#include "flags.h"
#include "frame_renderer.h"
#include "frame_markup_load.h"
#include "render_tree.h"
#include "vxui_input.h"
#include "log.h"
#include "named_file.h"
#include "vxui_markup_load.h"
#include "fuzzy_finder.h"
#include "render_frame.h"
#include "vxui_sdl_translate.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"
#include "fast_replay.h"
#include "fast_terminal.h"
#include "terminal_view.h"
#include "widget_kinds_all.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Click {
    int64_t frame;
    float x, y;  // window coordinates
};

struct Options {
    std::string markup_path;
    bool screenshot = false;
    std::string screenshot_name;
    int width = 640;
    int height = 480;
    int64_t resize_at = -1;  // frame after which the window is resized
    int resize_width = 0;
    int resize_height = 0;
    std::string events_path;
    std::vector<Click> clicks;
    std::string replay_path;
    int term_rows = 24;
    int term_cols = 80;
    std::string diff_path;
};

struct Scripted_Input {
    int64_t frame;
    std::string what;  // click, rclick, move, type, key
    float x = 0, y = 0;
    std::string text;
};

bool read_script(const std::string& path, std::vector<Scripted_Input>* out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        Scripted_Input s;
        if (!(ls >> s.frame >> s.what)) continue;
        if (s.what == "click" || s.what == "rclick" || s.what == "move") {
            if (!(ls >> s.x >> s.y)) return false;
        } else if (s.what == "type" || s.what == "key") {
            std::getline(ls >> std::ws, s.text);
        } else {
            return false;
        }
        out->push_back(s);
    }
    return true;
}

void push_button(uint8_t button, bool down, float x, float y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<int>(x);
    e.button.y = static_cast<int>(y);
    SDL_PushEvent(&e);
}

// Queues the scripted input of this frame; SDL hands it back like real input.
void push_scripted(const std::vector<Scripted_Input>& script, int64_t frame) {
    for (const Scripted_Input& s : script) {
        if (s.frame != frame) continue;
        if (s.what == "click" || s.what == "rclick" || s.what == "move") {
            SDL_Event m{};
            m.type = SDL_MOUSEMOTION;
            m.motion.x = static_cast<int>(s.x);
            m.motion.y = static_cast<int>(s.y);
            SDL_PushEvent(&m);
            if (s.what == "move") continue;
            const uint8_t button = s.what == "click" ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
            push_button(button, true, s.x, s.y);
            push_button(button, false, s.x, s.y);
        } else if (s.what == "type") {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            std::snprintf(t.text.text, sizeof t.text.text, "%s", s.text.c_str());
            SDL_PushEvent(&t);
        } else if (s.what == "key") {
            for (bool down : {true, false}) {
                SDL_Event k{};
                k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                k.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                k.key.keysym.sym = SDL_GetKeyFromName(s.text.c_str());
                k.key.keysym.scancode = SDL_GetScancodeFromKey(k.key.keysym.sym);
                SDL_PushEvent(&k);
            }
        }
    }
}

bool parse_size(const char* text, int* w, int* h) {
    return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0;
}

bool parse_options(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(a, "-screenshot") == 0 && has_value) {
            o->screenshot = true;
            o->screenshot_name = argv[++i];
        } else if (std::strcmp(a, "-size") == 0 && has_value) {
            if (!parse_size(argv[++i], &o->width, &o->height)) return false;
        } else if (std::strcmp(a, "-resize-at") == 0 && i + 2 < argc) {
            o->resize_at = std::atoll(argv[++i]);
            if (!parse_size(argv[++i], &o->resize_width, &o->resize_height)) return false;
        } else if (std::strcmp(a, "-events") == 0 && has_value) {
            o->events_path = argv[++i];
        } else if (std::strcmp(a, "-click-at") == 0 && i + 3 < argc) {
            const int64_t frame = std::atoll(argv[++i]);
            const float x = std::strtof(argv[++i], nullptr);
            const float y = std::strtof(argv[++i], nullptr);
            o->clicks.push_back({frame, x, y});
        } else if (std::strcmp(a, "-term-replay") == 0 && has_value) {
            o->replay_path = argv[++i];
        } else if (std::strcmp(a, "-term-size") == 0 && has_value) {
            if (std::sscanf(argv[++i], "%dx%d", &o->term_rows, &o->term_cols) != 2 || o->term_rows < 1 ||
                o->term_cols < 1 || o->term_rows > FAST_TERMINAL_MAX_DIMENSION || o->term_cols > FAST_TERMINAL_MAX_DIMENSION)
                return false;
        } else if (std::strcmp(a, "-test-diff") == 0 && has_value) {
            o->diff_path = argv[++i];
        } else if (std::strlen(a) > 5 && std::strcmp(a + std::strlen(a) - 5, ".vxui") == 0) {
            o->markup_path = a;
        }
        // Everything else belongs to the device layer's flags.
    }
    return true;
}

VXUI_WidgetBase* add(VXUI_State* s, VXUI_WidgetKind kind, const char* name, VXUI_HandleId parent, float width,
                     float height, VXUI_Color bg, VXUI_Color border) {
    VXUI_HandleId id = vxui_tree_add_widget(s, kind, name, parent);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(s, id);
    if (width > 0) {
        b->box_model.constraints.width = width;
        b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width);
    }
    if (height > 0) {
        b->box_model.constraints.height = height;
        b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Height);
    }
    b->lifecycle_state = Widget_Lifecycle_State::Ready;
    b->bg_color = bg;
    if (bg.alpha != 0) b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
    b->border_left_color = b->border_right_color = b->border_top_color = b->border_bottom_color = border;
    return b;
}

// The document shown when no markup is given: a window with a panel
// holding a row of two cards, placed by the layout pass.
void build_tree(VXUI_State* s) {
    const VXUI_Color none{0, 0, 0, 0};
    add(s, VXUI_WidgetKind::Window, "main", -1, 0, 0, {32, 48, 64, 255}, none);
    add(s, VXUI_WidgetKind::Panel, "panel", 0, 300, 160, {200, 200, 200, 255}, {255, 255, 255, 255});
    VXUI_WidgetBase* row = add(s, VXUI_WidgetKind::HBox, "row", 1, 0, 0, none, none);
    const VXUI_HandleId row_id = row->handle_id;
    add(s, VXUI_WidgetKind::Card, "card_a", row_id, 100, 60, {220, 40, 40, 255}, none);
    add(s, VXUI_WidgetKind::Card, "card_b", row_id, 100, 60, {40, 160, 40, 255}, {0, 0, 0, 255});
}

// The replayed model, attached to the document's terminal widget; nullptr
// when the stream cannot be read or the document has no Terminal.
Fast_Terminal* attach_replay(VXUI_State* s, const Options& o) {
    std::ifstream in(o.replay_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vxui_frames: cannot read %s\n", o.replay_path.c_str());
        return nullptr;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VXUI_Terminal* widget = nullptr;
    VXUI_Array<VXUI_Terminal>& terminals = s->widgets.pool.terminals;
    for (int64_t i = 0; i < terminals.size(); ++i)
        if (widget == nullptr || terminals[i].parent.name == "term") widget = &terminals[i];
    if (widget == nullptr) {
        std::fprintf(stderr, "vxui_frames: the document has no Terminal widget\n");
        return nullptr;
    }
    Fast_Terminal_Error error;
    Fast_Terminal* t = fast_terminal_create_detached(o.term_rows, o.term_cols, fast_allocator_default(), &error);
    if (t == nullptr) {
        std::fprintf(stderr, "vxui_frames: cannot create terminal: %s\n", fast_terminal_error_name(error));
        return nullptr;
    }
    fast_replay_feed(t, bytes.data(), bytes.size(), nullptr);
    terminal_view_attach(widget, t);
    return t;
}

void set_log_level_from_option() {
    std::string level = ovk::renderer_flags.log_level;
    for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Log_Level l = Log_Level::Info;
    if (level == "error") l = Log_Level::Error;
    else if (level == "warn") l = Log_Level::Warning;
    else if (level == "debug") l = Log_Level::Debug;
    if (ovk::renderer_flags.quiet) l = Log_Level::Fatal;
    log_set_min_level(l);
}

}  // namespace

int main(int argc, char** argv) {
    widget_kinds_register_all();
    Options options;
    if (!parse_options(argc, argv, &options)) {
        std::fprintf(stderr, "vxui_frames: invalid arguments\n");
        return 1;
    }
    std::vector<Scripted_Input> script;
    if (!options.events_path.empty() && !read_script(options.events_path, &script)) {
        std::fprintf(stderr, "vxui_frames: cannot read the events file %s\n", options.events_path.c_str());
        return 1;
    }
    Diff_Parse_Result diff{diff_document_create(), true};
    if (!options.diff_path.empty()) {
        // The parser's limit is checked before anything is read, and a name
        // that is not a regular file is refused without blocking.
        constexpr uint64_t max_diff_bytes = uint64_t(DIFF_MAX_TEXT_BYTES) - 1;
        std::string text;
        const Named_File_Result read = named_file_read(options.diff_path, max_diff_bytes, &text);
        if (!read.ok()) {
            std::fprintf(stderr, "vxui_frames: %s: %s\n", options.diff_path.c_str(),
                         named_file_reason(read, max_diff_bytes).c_str());
            return 1;
        }
        diff = diff_parse_unified(text);
        if (!diff.ok) {
            std::fprintf(stderr, "vxui_frames: %s: not a diff this parser reads\n", options.diff_path.c_str());
            diff_document_destroy(&diff.doc);
            return 1;
        }
    }
    auto* fa = new VX_App();
    vx_app_set_current(fa);  // reachable process-wide while the frame loop runs
    fa->app.on_vulkan_init = [](ovk::App*) { return frame_renderer_init(vx_app_full_current()); };
    ovk::Error e = ovk::init_app(&fa->app, "vxui_frames", options.width, options.height, false);
    if (e != ovk::Error::Ok) {
        VX_LOG_FATAL("Start-up failed: %s", ovk::error_name(e));
        std::fprintf(stderr, "vxui_frames: start-up failed: %s\n", ovk::error_name(e));
        vx_app_set_current(nullptr);
        delete fa;
        SDL_Quit();
        diff_document_destroy(&diff.doc);
        return 1;
    }
    set_log_level_from_option();

    VXUI_State* state = vxui_init();
    state->mark_scene_dirty = vx_app_mark_scene_dirty;
    state->scene_dirty_userdata = fa;
    fa->vxui_state = state;
    bool loaded = true;
    if (options.markup_path.empty()) {
        build_tree(state);
    } else if (!vxui_load_and_render(fa, options.markup_path.c_str())) {
        std::fprintf(stderr, "vxui_frames: %s: cannot be loaded\n", options.markup_path.c_str());
        loaded = false;
    }
    Fast_Terminal* replay = nullptr;
    if (loaded && !options.replay_path.empty()) {
        replay = attach_replay(fa->vxui_state, options);
        loaded = replay != nullptr;
    }
    if (loaded && !options.diff_path.empty()) diff_view_attach_everywhere(fa->vxui_state, &diff.doc);
    fa->screenshot_requested = options.screenshot;
    fa->screenshot_suffix = options.screenshot_name;
    fa->screenshot_continue = true;  // the frame count decides when to stop
    fa->initialized = true;

    if (loaded) fuzzy_finder_bind_result_grids_by_name(fa->vxui_state);
    if (!loaded) fa->app.running = false;  // the errors have been printed
    bool resized = false;
    bool resize_pending = false;
    while (fa->app.running) {
        push_scripted(script, static_cast<int64_t>(fa->app.frame_count));
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) fa->app.running = false;
            vxui_process_sdl_event(fa->vxui_state, &event);
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                resize_pending = true;
        }
        if (resize_pending) {
            resize_pending = false;
            ovk::Error re = ovk::handle_swapchain_recreation(fa->app);
            if (re != ovk::Error::Ok) VX_LOG_ERROR("Swapchain recreation failed: %s", ovk::error_name(re));
            fa->scene_dirty = true;
        }
        // The screenshot is of the last frame.
        fa->screenshot_requested =
            options.screenshot && (ovk::renderer_flags.run_for_frames < 1 ||
                                   fa->app.frame_count + 1 >= ovk::renderer_flags.run_for_frames);
        render_frame(fa);
        // Without a swapchain nothing paces the loop: wait briefly for an
        // event instead of spinning until the next recreation attempt.
        if (fa->app.running && !ovk::swapchain_ready(fa->app.ctx)) SDL_WaitEventTimeout(nullptr, 4);
        for (const Click& c : options.clicks) {
            if (c.frame != fa->app.frame_count || fa->vxui_state == nullptr) continue;
            VXUI_State* s = fa->vxui_state;
            float x = c.x, y = c.y;
            if (s->coord_transform) s->coord_transform(s->coord_transform_userdata, &x, &y);
            vxui_handle_mouse_move(s, 0, x, y, c.x, c.y);
            vxui_handle_mouse_down(s, 1, 1, 0, x, y, c.x, c.y);
            // The press may have changed the state on screen.
            if (fa->vxui_state == s) vxui_handle_mouse_up(s, 1, 0, x, y, c.x, c.y);
            fa->scene_dirty = true;
        }
        if (!resized && options.resize_at >= 0 && fa->app.frame_count >= options.resize_at) {
            resized = true;
            SDL_SetWindowSize(fa->app.window, options.resize_width, options.resize_height);
            resize_pending = true;  // some drivers report the change late or not at all
        }
    }

    const bool screenshot_failed = fa->screenshot_failed || (options.screenshot && !fa->screenshot_captured);
    if (fa->app.ctx.device) vkDeviceWaitIdle(fa->app.ctx.device);
    vxui_nav_destroy(&fa->nav_stack);
    vxui_registry_destroy(&fa->nav_registry);
    vxui_destroy(state);  // detaches the model
    if (replay) fast_terminal_destroy(replay);
    diff_document_destroy(&diff.doc);
    fa->vxui_state = nullptr;
    frame_renderer_destroy(fa);
    render_frame_destroy(fa);
    ovk::shutdown_app(&fa->app);
    vx_app_set_current(nullptr);
    delete fa;
    SDL_Quit();  // the process is done with SDL altogether
    return screenshot_failed || !loaded ? 1 : 0;
}
