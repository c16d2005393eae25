// The kinds fixture plus what the editing widgets' tests share: registering
// a widget's listeners, sending it synthetic events and reading caret
// positions the way the widgets do.
#pragma once

#include "editing_common.h"
#include "editing_widgets.h"
#include "kinds_fixture.h"
#include "sdl3.h"
#include "text_geometry.h"
#include "vxui_editing_hooks.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_input.h"
#include "vxui_widget_registry.h"

#include <string>
#include <vector>

// Lets a test create a widget with a rectangle and working listeners, then send it hand-built
// events and learn whether they were handled. The event helpers name the target in the event
// itself and dispatch at once, so neither pointer position nor focus decides who receives it.
// `SetUp` must run before widgets are made, because `listen` finds the listeners through the kinds
// it registers.
class Editing_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        editing_register_widget_kinds();
        // Fixed metrics let tests work out text positions by hand.
        theme->metrics.text_input_padding_h = 4;
        theme->metrics.text_input_padding_v = 2;
        theme->metrics.text_cursor_width = 2;
    }

    // A widget laid out at `r`, its listeners registered as a program does.
    VXUI_HandleId widget(VXUI_WidgetKind kind, std::string_view name, VXUI_Rect r, VXUI_HandleId parent = -1) {
        VXUI_HandleId h = add(kind, name, parent);
        base(h)->box_model.computed_rect = r;
        listen(h);
        return h;
    }
    void listen(VXUI_HandleId h) {
        const Widget_Type_Info* info = widget_type_info(base(h)->kind);
        // A kind may have no listeners to register. The flag below is set either way.
        if (info->register_handlers) info->register_handlers(state, h, state);
        base(h)->handlers_registered = true;
    }

    bool key(VXUI_HandleId h, int32_t scancode, int32_t keycode, uint8_t mods = 0) {
        VXUI_KeyEvent e{};
        e.head.type = VXUI_EventType::KeyDown;
        e.head.widget = h;
        e.scancode = scancode;
        e.keycode = keycode;
        e.modifiers = mods;
        vxui_dispatch_event(state, &e.head);
        return e.head.handled;
    }
    bool type(VXUI_HandleId h, std::string_view text) {
        // The whole string goes out as one event, not one per character.
        VXUI_TextEvent e{};
        e.head.type = VXUI_EventType::TextInput;
        e.head.widget = h;
        e.text = text;
        vxui_dispatch_event(state, &e.head);
        return e.head.handled;
    }
    bool mouse(VXUI_HandleId h, VXUI_EventType type, float x, float y, uint8_t button = 1) {
        VXUI_MouseEvent e{};
        e.head.type = type;
        e.head.widget = h;
        // The coordinates are only passed along; they do not choose the widget.
        e.x = x;
        e.y = y;
        e.button = button;
        vxui_dispatch_event(state, &e.head);
        return e.head.handled;
    }
    void focus(VXUI_HandleId h) { vxui_request_focus(state, h, false); }

    static std::vector<float> carets(std::string_view text, VXUI_Font_Type font = VXUI_Font_Type::Body) {
        // Expected positions are measured with the font at its own size, so tests need no typed-in
        // numbers.
        return slug_collect_caret_positions_for_font(text, font, nullptr, vxui_font_size_for(font)).positions;
    }
};

// Keys by name, scancode and keycode together.
struct Key {
    // Scancode comes first, as in `Editing_Test::key`, but `vxui_handle_key_down` is called with
    // the keycode first. Both are plain integers, so the compiler will not catch a swap.
    int32_t scancode, keycode;
};
// `k_enter` is the main Return key, not the keypad's Enter.
inline const Key k_left{SDL_SCANCODE_LEFT, SDLK_LEFT}, k_right{SDL_SCANCODE_RIGHT, SDLK_RIGHT},
    k_up{SDL_SCANCODE_UP, SDLK_UP}, k_down{SDL_SCANCODE_DOWN, SDLK_DOWN}, k_home{SDL_SCANCODE_HOME, SDLK_HOME},
    k_end{SDL_SCANCODE_END, SDLK_END}, k_pageup{SDL_SCANCODE_PAGEUP, SDLK_PAGEUP},
    k_pagedown{SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN}, k_enter{SDL_SCANCODE_RETURN, SDLK_RETURN},
    k_backspace{SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE}, k_delete{SDL_SCANCODE_DELETE, SDLK_DELETE},
    k_a{SDL_SCANCODE_A, SDLK_a}, k_tab{SDL_SCANCODE_TAB, SDLK_TAB}, k_escape{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE};
