// The event script of vxui_dump: one pointer, key or overlay command per
// line, replayed through the input routers; every event that reaches its
// target widget is printed.
#include "vxui_dump.h"

#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_handlers.h"
#include "vxui_input.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Replays a script against a widget tree and prints a transcript of commands and their effects.
// dump_run_events first puts listeners on the widgets, then turns each line into a call to an
// input router, the overlay or focus functions, or a new layout. The listeners print while such a
// call runs, so events appear below the command that caused them. A bad line stops the replay, but
// the effects and output of the lines before it remain.
const char* event_name(VXUI_EventType t) {
    // Indexed by the numeric value of VXUI_EventType, so the order here must follow the enum. The
    // 18 names cover 0 to 17; a value beyond them gives "?".
    static const char* const names[] = {"None",       "MouseMove", "MouseDown",   "MouseUp",     "MouseEnter",
                                        "MouseLeave", "MouseWheel", "KeyDown",    "KeyUp",       "TextInput",
                                        "FocusGained", "FocusLost", "Click",      "DoubleClick", "Change",
                                        "Submit",     "Resize",    "Close"};
    auto i = static_cast<size_t>(t);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

std::string label(VXUI_State* state, VXUI_UIIndex w) {
    // A negative index stands for no widget, as when no modal is open, and must be caught before
    // it is used on the handle table.
    if (w < 0 || w >= state->widgets.handles.size()) return "none";
    const VXUI_Handle& h = state->widgets.handles[w];
    return std::string(h.name) + " (" + vxui_widget_kind_name(h.kind) + ")";
}

bool print_event(VXUI_Event* e, VXUI_WidgetBase* w, void* user) {
    if (e->widget != w->handle_id) return false;  // once per event, at its target
    auto* state = static_cast<VXUI_State*>(user);
    std::printf("%s %s", event_name(e->type), label(state, e->widget).c_str());
    // The type tells which larger structure the event pointer really refers to, so each cast is
    // valid only under its own case.
    switch (e->type) {
        case VXUI_EventType::MouseWheel: {
            auto* m = reinterpret_cast<VXUI_MouseEvent*>(e);
            // For the wheel, x and y hold the scroll amounts and not a position.
            std::printf(" wheel=%g,%g", m->x, m->y);
            break;
        }
        case VXUI_EventType::KeyDown:
        case VXUI_EventType::KeyUp: {
            auto* k = reinterpret_cast<VXUI_KeyEvent*>(e);
            std::printf(" key=%d", k->keycode);
            break;
        }
        case VXUI_EventType::TextInput: {
            auto* t = reinterpret_cast<VXUI_TextEvent*>(e);
            // The text is printed by length because a string view need not end in a null
            // character.
            std::printf(" text=%.*s", static_cast<int>(t->text.size()), t->text.data());
            break;
        }
        case VXUI_EventType::FocusGained:
        case VXUI_EventType::FocusLost: {
            auto* f = reinterpret_cast<VXUI_FocusEvent*>(e);
            std::printf(" related=%s", label(state, f->related_widget).c_str());
            break;
        }
        default: {
            auto* m = reinterpret_cast<VXUI_MouseEvent*>(e);
            std::printf(" at=%g,%g", m->x, m->y);
            if (m->button) std::printf(" button=%d", m->button);
            if (m->click_count) std::printf(" clicks=%d", m->click_count);
            break;
        }
    }
    std::printf("\n");
    return false;
}

void notify_click(std::string_view name, void*) {
    std::printf("notify click %.*s\n", static_cast<int>(name.size()), name.data());
}

void notify_check(std::string_view name, bool checked, void*) {
    std::printf("notify change %.*s checked=%d\n", static_cast<int>(name.size()), name.data(), checked ? 1 : 0);
}

// Installs the kinds' own listeners as the render step would, and name-keyed
// handlers that report the notifications those listeners send.
void watch_all(VXUI_State* state) {
    for (int64_t i = 0; i < state->widgets.handles.size(); ++i) {
        auto index = static_cast<VXUI_UIIndex>(i);
        const VXUI_Handle& h = state->widgets.handles[i];
        if (h.kind == VXUI_WidgetKind::Button) vxui_register_button_handler(state, h.name, notify_click, nullptr);
        if (h.kind == VXUI_WidgetKind::Checkbox) vxui_register_checkbox_handler(state, h.name, notify_check, nullptr);
        VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, index);
        // The flag is shared with the render step. Without it the kind's own listeners could be
        // installed twice and one click reported twice.
        if (!b->handlers_registered) {
            const Widget_Type_Info* info = widget_type_info(h.kind);
            if (info->register_handlers) info->register_handlers(state, index, state);
            // Looked up again instead of relying on the old pointer, because register_handlers was
            // given the whole state to work on.
            b = vxui_tree_get_widget_base(state, index);
            b->handlers_registered = true;
        }
        // Covers each named event type except None, which is 0. The printing listener is added
        // after the kind's own, and a widget created later would not get one.
        for (int t = 1; t <= 17; ++t) {
            vxui_add_event_listener(b, {static_cast<VXUI_EventType>(t), print_event, state, false, true});
        }
    }
}

VXUI_UIIndex find(VXUI_State* state, const std::string& name) { return vxui_find_widget_by_name(state, name); }

}  // namespace

bool dump_run_events(VXUI_State* state, const std::string& path, int width, int height, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    watch_all(state);
    // The modal open before the script starts is the baseline, so only changes are printed.
    VXUI_UIIndex modal = vxui_widget_overlay_top_modal(state);
    std::string line;
    // The count also rises for blank lines and comments, since continue passes through the loop
    // header; error messages thus give the line's place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string cmd;
        if (!(words >> cmd) || cmd[0] == '#') continue;
        // Always returns false, so a bad command can set the message and leave in one statement.
        auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        std::printf("> %s\n", line.c_str());
        float x = 0, y = 0;
        if (cmd == "move" || cmd == "down" || cmd == "up") {
            if (!(words >> x >> y)) return fail("expected X Y");
            // Both are optional. At the end of the line the extraction fails without touching the
            // variable, so "down 10 20" means button 1 with one click, and "down 10 20 3 2" means
            // button 3 with two.
            int button = 1, clicks = 1;
            words >> button;
            if (cmd == "down") words >> clicks;
            auto b = static_cast<uint8_t>(button);
            if (cmd == "move") vxui_handle_mouse_move(state, 0, x, y, x, y);
            if (cmd == "down") vxui_handle_mouse_down(state, b, static_cast<uint8_t>(clicks), 0, x, y, x, y);
            if (cmd == "up") vxui_handle_mouse_up(state, b, 0, x, y, x, y);
        } else if (cmd == "wheel") {
            if (!(words >> x >> y)) return fail("expected DX DY");
            vxui_handle_mouse_wheel(state, 0, x, y);
        } else if (cmd == "key") {
            std::string dir;
            int code = 0;
            if (!(words >> dir >> code) || (dir != "down" && dir != "up")) return fail("expected down|up KEYCODE");
            if (dir == "down") vxui_handle_key_down(state, code, 0, 0, false);
            if (dir == "up") vxui_handle_key_up(state, code, 0, 0);
        } else if (cmd == "text") {
            std::string text;
            // Takes the rest of the line with its inner spaces, dropping only the blanks before
            // it. With nothing after the command an empty string is sent.
            std::getline(words >> std::ws, text);
            vxui_handle_text_input(state, text);
        } else if (cmd == "modal" || cmd == "close" || cmd == "focus") {
            std::string name, option;
            // Both are split at white space, so a widget whose name contains a space cannot be
            // addressed. Only modal looks at the option: "modal box dismiss" lets a click outside
            // close it, and any other word leaves that off.
            words >> name >> option;
            VXUI_UIIndex w = find(state, name);
            if (w < 0) return fail("no widget named '" + name + "'");
            if (cmd == "close") {
                widget_overlay_close_modal(state, w);
            } else if (cmd == "focus") {
                vxui_request_focus(state, w, false);
            } else {
                Widget_Overlay_Options opt;
                opt.modal = true;
                opt.dismiss_on_click_outside = option == "dismiss";
                widget_overlay_show_modal(state, w, {}, opt);
            }
        } else if (cmd == "frame") {
            // The loop asks for a new layout only here, so a script that changes the tree has to
            // request a frame when later positions depend on it.
            dump_frame(state, width, height);
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        // Compared after each command and not only after modal and close, because a click or key
        // may also dismiss an overlay. Closing the last one prints "modal none".
        VXUI_UIIndex now = vxui_widget_overlay_top_modal(state);
        if (now != modal) std::printf("modal %s\n", label(state, now).c_str());
        modal = now;
    }
    return true;
}
