// Scripted input against a laid-out tree: hover, press, release, click,
// double click, wheel, keys and text, modals, context menus and the cursor.
#include "layout_fixture.h"
#include "font_registry.h"
#include "vxui_cursor.h"
#include "editing_widgets.h"
#include "sdl3.h"
#include "vxui_editing_hooks.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_input.h"
#include "vxui_sdl_names.h"
#include "vxui_sdl_translate.h"

#include <string>
#include <vector>

namespace {

using K = VXUI_WidgetKind;
using E = VXUI_EventType;

// The names are indexed by the enum's value and must stay in its order; a value past the table
// gives "?".
const char* event_name(E t) {
    static const char* const names[] = {"None", "MouseMove", "MouseDown", "MouseUp", "MouseEnter", "MouseLeave",
                                        "MouseWheel", "KeyDown", "KeyUp", "TextInput", "FocusGained", "FocusLost",
                                        "Click", "DoubleClick"};
    auto i = static_cast<size_t>(t);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

// Tests feed input through the short helpers, the library finds a target and calls record, and
// take returns the lines logged since the last call. Expected lists therefore check both the
// targets and the order of events.
class Input_Test : public Layout_Test {
protected:
    // Row of three 100-wide panels a, b, c in a horizontal box; each records
    // the events it is the target of.
    void SetUp() override {
        // The base call creates the state and the theme values that the rest builds on. With no
        // spacing the cells lie at x 0 to 100, 100 to 200 and 200 to 300, and frame() comes last
        // because it needs all three in the tree.
        Layout_Test::SetUp();
        editing_register_widget_kinds();
        theme->hbox.spacing = 0;
        row = add(K::HBox, "row");
        a = cell("a");
        b = cell("b");
        c = cell("c");
        frame();
    }
    VXUI_HandleId cell(const char* name) {
        // The 1x1 preferred size is only a start, replaced by the explicit 100x100 below.
        VXUI_HandleId id = preferred(row, 1, 1, name);
        explicit_width(id, 100);
        explicit_height(id, 100);
        watch(id);
        return id;
    }
    void watch(VXUI_HandleId id) {
        // The range covers the values after None, up to DoubleClick, in the order of event_name's
        // table.
        for (int t = 1; t <= 13; ++t) {
            vxui_add_event_listener(base(id), {static_cast<E>(t), record, this, false, true});
        }
    }
    static bool record(VXUI_Event* e, VXUI_WidgetBase* w, void* user) {
        if (e->widget != w->handle_id) return false;  // count each event once, at its target
        auto* self = static_cast<Input_Test*>(user);
        std::string line = std::string(event_name(e->type)) + ":" + std::string(w->name);
        // The type has to be checked before the cast, since it tells which event struct e really
        // points to. Key lines carry the key code, as in KeyDown:a/65, and text lines the text.
        if (e->type == E::KeyDown || e->type == E::KeyUp) {
            line += "/" + std::to_string(reinterpret_cast<VXUI_KeyEvent*>(e)->keycode);
        } else if (e->type == E::TextInput) {
            line += "/" + std::string(reinterpret_cast<VXUI_TextEvent*>(e)->text);
        }
        self->log.push_back(line);
        return false;
    }
    void frame() {
        // The order matters: the tile registry is rebuilt from the tree after the rectangles are
        // computed. A test that adds or resizes widgets has to call frame() again before it sends
        // input.
        layout(300, 100, row);
        tile_registry_rebuild(state, 300, 100);
    }
    void move(float x, float y) { vxui_handle_mouse_move(state, 0, x, y, x, y); }
    void down(float x, float y, uint8_t button = 1, uint8_t clicks = 1) {
        vxui_handle_mouse_down(state, button, clicks, 0, x, y, x, y);
    }
    void up(float x, float y, uint8_t button = 1) { vxui_handle_mouse_up(state, button, 0, x, y, x, y); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // The swap empties the log, so a test can also call take() just to drop events it does not
        // care about.
        out.swap(log);
        return out;
    }
    using Lines = std::vector<std::string>;

    VXUI_HandleId row = -1, a = -1, b = -1, c = -1;
    std::vector<std::string> log;
};

// The pressed widget keeps the pointer: while it is over b, b gets the hover events, but a still
// receives the move and the release. There is no Click, as the release is over another widget than
// the press.
TEST_F(Input_Test, PressMoveOffAndReleaseElsewhereGivesNoClick) {
    move(50, 50);
    down(50, 50);
    EXPECT_TRUE(base(a)->flags & vxui_bit(Widget_Flag::Active));
    move(150, 50);
    up(150, 50);
    EXPECT_EQ(take(), (Lines{"MouseEnter:a", "MouseMove:a", "MouseDown:a", "MouseLeave:a", "MouseEnter:b",
                             "MouseMove:b", "MouseMove:a", "MouseUp:a"}));
    EXPECT_EQ(state->active_widget, -1);
    EXPECT_FALSE(base(a)->flags & vxui_bit(Widget_Flag::Active));
    EXPECT_TRUE(base(b)->flags & vxui_bit(Widget_Flag::Hovered));
    EXPECT_FALSE(base(a)->flags & vxui_bit(Widget_Flag::Hovered));
}

// Press and release need only fall in the same widget, not on the same point. A click count of 2
// adds DoubleClick right at the press, and the release still gives its ordinary Click, so the
// counter reaches 2.
TEST_F(Input_Test, ClickRunsOnceAndASecondClickCountGivesDoubleClick) {
    int clicks = 0;
    vxui_add_event_listener(base(b), {E::Click,
                                      [](VXUI_Event*, VXUI_WidgetBase*, void* n) {
                                          ++*static_cast<int*>(n);
                                          return true;
                                      },
                                      &clicks, false, true});
    down(150, 50);
    up(160, 60);
    EXPECT_EQ(clicks, 1);
    down(150, 50, 1, 2);
    up(150, 50);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(take(), (Lines{"MouseDown:b", "MouseUp:b", "Click:b", "MouseDown:b", "DoubleClick:b", "MouseUp:b",
                             "Click:b"}));
}

TEST_F(Input_Test, ReleaseOverAChildOfThePressedWidgetIsNoClick) {
    VXUI_HandleId inner = add(K::Panel, "inner", c);
    explicit_width(inner, 50);  // covers the left half of c
    watch(inner);
    // Marking the cache dirty makes the next frame compute rectangles anew, so that inner, just
    // added, gets its place.
    state->layout_cache.dirty = true;
    frame();
    // x = 280 is in c alone and x = 220 in inner. Both directions are tried, and each time the
    // release goes to the widget that was pressed, without a Click.
    down(280, 50);
    up(220, 50);
    down(220, 50);
    up(280, 50);
    EXPECT_EQ(take(), (Lines{"MouseDown:c", "MouseUp:c", "MouseDown:inner", "MouseUp:inner"}));
}

TEST_F(Input_Test, ModalDismissedByAPressOutsideWhichIsNotDeliveredFurther) {
    Widget_Overlay_Options opt;
    opt.modal = true;
    opt.dismiss_on_click_outside = true;
    ASSERT_TRUE(widget_overlay_show_modal(state, c, {}, opt));
    // The point is over a, outside the modal c. The press closes the modal and is used up by that,
    // and its release does not reach a either; only the second pair below is an ordinary click.
    down(50, 50);
    up(50, 50);
    EXPECT_EQ(take(), Lines{});
    EXPECT_TRUE(base(c)->flags & vxui_bit(Widget_Flag::Hidden));
    EXPECT_EQ(vxui_widget_overlay_top_modal(state), -1);
    down(50, 50);
    up(50, 50);
    EXPECT_EQ(take(), (Lines{"MouseDown:a", "MouseUp:a", "Click:a"}));
}

TEST_F(Input_Test, ModalWithoutDismissSwallowsOutsidePressesAndEndsOutsideDrags) {
    down(50, 50);  // a is pressed before the modal opens
    Widget_Overlay_Options opt;
    opt.modal = true;
    ASSERT_TRUE(widget_overlay_show_modal(state, c, {}, opt));
    // This drops the press on a, so that what follows shows only events sent while the modal is
    // open.
    take();
    move(60, 50);  // the drag no longer reaches a, outside the modal
    up(60, 50);
    EXPECT_EQ(take(), Lines{});
    // The release is not reported to a, but it must still end the press, or a would remain the
    // active widget.
    EXPECT_EQ(state->active_widget, -1);
    // Without dismiss_on_click_outside the press over b is swallowed and c stays visible.
    down(150, 50);
    EXPECT_EQ(take(), Lines{});
    EXPECT_FALSE(base(c)->flags & vxui_bit(Widget_Flag::Hidden));
    down(250, 50);
    up(250, 50);
    EXPECT_EQ(take(), (Lines{"MouseDown:c", "MouseUp:c", "Click:c"}));
}

// Closing has to clear both handles, since the modal under the pointer is gone. The release that
// follows then finds no pressed widget and records neither MouseUp nor Click.
TEST_F(Input_Test, ClosingAnOverlayForgetsHoverAndPress) {
    Widget_Overlay_Options opt;
    opt.modal = true;
    ASSERT_TRUE(widget_overlay_show_modal(state, c, {}, opt));
    move(250, 50);
    down(250, 50);
    widget_overlay_close_modal(state, c);
    EXPECT_EQ(state->hovered_widget, -1);
    EXPECT_EQ(state->active_widget, -1);
    take();
    up(250, 50);
    EXPECT_EQ(take(), Lines{});
}

TEST_F(Input_Test, KeysAndTextGoToTheFocusedWidgetWithinTheModal) {
    // The row is included because it has to hold focus at the end of the test.
    for (VXUI_HandleId w : {a, b, c, row}) base(w)->flags |= vxui_bit(Widget_Flag::Accepts_Focus);
    vxui_handle_key_down(state, 65, 4, 0, false);
    EXPECT_EQ(take(), Lines{}) << "no focus, no target";
    down(50, 50);
    up(50, 50);
    EXPECT_EQ(state->focus_manager.focused_widget, a);
    take();
    vxui_handle_key_down(state, 65, 4, 0, false);
    vxui_handle_text_input(state, "x");
    vxui_handle_key_up(state, 65, 4, 0);
    EXPECT_EQ(take(), (Lines{"KeyDown:a/65", "TextInput:a/x", "KeyUp:a/65"}));

    Widget_Overlay_Options opt;
    opt.modal = true;
    ASSERT_TRUE(widget_overlay_show_modal(state, c, {}, opt));
    // This modal was not asked to take focus, so a still has it and the key is dropped instead of
    // being sent outside the modal.
    vxui_handle_key_down(state, 66, 5, 0, false);
    EXPECT_EQ(take(), Lines{}) << "focus outside the modal";
    // The row contains the modal, and focus there is allowed to receive keys. It has no recording
    // listener, so the log stays empty here as well and only the focus check below tells the cases
    // apart.
    vxui_request_focus(state, row, false);  // an ancestor of the modal
    take();
    vxui_handle_key_down(state, 67, 6, 0, false);
    EXPECT_EQ(take(), Lines{}) << "row records nothing, but the event went to it";
    EXPECT_EQ(state->focus_manager.focused_widget, row);
}

TEST_F(Input_Test, ModalTakesAndRestoresFocus) {
    // Both widgets carry the flag so that either can hold focus: a before the modal opens and
    // after it closes, c in between.
    for (VXUI_HandleId w : {a, c}) base(w)->flags |= vxui_bit(Widget_Flag::Accepts_Focus);
    vxui_request_focus(state, a, false);
    Widget_Overlay_Options opt;
    opt.modal = true;
    opt.take_focus = true;
    opt.restore_focus = true;
    ASSERT_TRUE(widget_overlay_show_modal(state, c, {}, opt));
    EXPECT_EQ(state->focus_manager.focused_widget, c);
    widget_overlay_close_modal(state, c);
    EXPECT_EQ(state->focus_manager.focused_widget, a);
    EXPECT_TRUE(base(a)->flags & vxui_bit(Widget_Flag::Focused));
    EXPECT_FALSE(base(c)->flags & vxui_bit(Widget_Flag::Focused));
}

TEST_F(Input_Test, RightClickOpensTheAncestorsContextMenuWithoutMovingFocus) {
    VXUI_HandleId menu = add(K::Menu, "menu1");
    // The menu starts hidden, so a cleared Hidden flag later proves that the press opened it.
    hide(menu);
    vxui_register_context_menu(state, row, "menu1");
    base(a)->flags |= vxui_bit(Widget_Flag::Accepts_Focus);
    // Button 3 is pressed over a, but the menu is registered on its parent row, so it is found by
    // walking up. The press is used up by the menu: a gets neither focus nor MouseDown, and the
    // menu appears at the pointer's x of 50.
    down(50, 50, 3);
    EXPECT_EQ(take(), Lines{});
    EXPECT_EQ(state->focus_manager.focused_widget, -1);
    EXPECT_FALSE(base(menu)->flags & vxui_bit(Widget_Flag::Hidden));
    EXPECT_EQ(rect(menu).x, 50);
    vxui_handle_key_down(state, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, false);  // closes the menu

    // This name matches no widget, so the right press falls back to an ordinary one, with focus
    // moving before MouseDown is sent.
    vxui_register_context_menu(state, row, "no-such-menu");
    down(50, 50, 3);
    EXPECT_EQ(take(), (Lines{"FocusGained:a", "MouseDown:a"}));
    EXPECT_EQ(state->focus_manager.focused_widget, a);
}

// The target is the hovered widget, so until a move has set one the wheel has nowhere to go.
TEST_F(Input_Test, WheelGoesToTheHoveredWidgetOnly) {
    vxui_handle_mouse_wheel(state, 0, 0, 1);
    EXPECT_EQ(take(), Lines{});
    move(150, 50);
    take();
    vxui_handle_mouse_wheel(state, 2, 0, -1);
    EXPECT_EQ(take(), Lines{"MouseWheel:b"});
}

TEST_F(Input_Test, SdlPointerEventsAreTransformedIntoLayoutUnits) {
    // The transform halves both coordinates. Untransformed, x = 300 would lie at the right edge of
    // the row and hit no cell.
    state->coord_transform = [](void*, float* x, float* y) {
        *x *= 0.5f;
        *y *= 0.5f;
    };
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.x = 300;  // 150 in layout units: over b
    motion.motion.y = 100;
    vxui_process_sdl_event(state, &motion);
    SDL_Event press{};
    press.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    press.button.button = 1;
    press.button.clicks = 1;
    press.button.x = 300;
    press.button.y = 100;
    vxui_process_sdl_event(state, &press);
    // Only the type changes; the button and the coordinates of the press carry over to the
    // release.
    press.type = SDL_EVENT_MOUSE_BUTTON_UP;
    vxui_process_sdl_event(state, &press);
    EXPECT_EQ(take(), (Lines{"MouseEnter:b", "MouseMove:b", "MouseDown:b", "MouseUp:b", "Click:b"}));
    EXPECT_EQ(vxui_map_modifiers(KMOD_LCTRL | KMOD_RSHIFT | KMOD_NUM), 2 | 1 | 32);
}

// ---- SDL translation: the open menu and the focus chain --------------------

SDL_Event sdl_key(int32_t key, int32_t scancode, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event sdl_pointer(uint32_t type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    // Motion and button data are separate members of the SDL_Event union, so the type decides
    // which one to fill. Any type but motion is treated as a single click of button 1.
    if (type == SDL_EVENT_MOUSE_MOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = 1;
        e.button.clicks = 1;
    }
    return e;
}

// This is a global because the activate callback takes no user pointer and its lambda captures
// nothing.
std::vector<int64_t> g_activated;

class Menu_Input_Test : public Input_Test {
protected:
    // A menu of three 20-unit items (the middle one a separator) open over
    // widget a, at the origin.
    void SetUp() override {
        Input_Test::SetUp();
        // The menu's size is measured with the built fonts.
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        const VXUI_HandleId m = add(K::Menu, "menu");
        for (const char* name : {"i0", "i1", "i2"}) add(K::MenuItem, name, m);
        // Handles are handed out in sequence, so m + 1 is i0, m + 2 the separator i1 and m + 3 is
        // i2.
        const VXUI_HandleId sep = m + 2;
        state->widgets.pool.menuitems[state->widgets.handles[sep].concrete_object_index].is_separator = true;
        // active_menu holds an index into the menu pool, not a widget handle, and -1 when no menu
        // is open.
        state->active_menu = state->widgets.handles[m].concrete_object_index;
        menu = &state->widgets.pool.menus[state->active_menu];
        // The fixture never fills items itself, so the count confirms that adding the children
        // did. The heights tests rely on follow from it: with 4 units above the first item, the
        // items start at y 4, 24 and 44.
        ASSERT_EQ(menu->items.size(), 3u);
        menu->item_height = 20;
        menu->is_visible = true;
        g_activated.clear();
        vxui_set_menu_activate_proc([](VXUI_State*, VXUI_Menu*, int64_t item) { g_activated.push_back(item); });
    }
    void TearDown() override {
        // The callback is not tied to a state, so it has to be removed here or it would stay set
        // for later tests.
        vxui_set_menu_activate_proc(nullptr);
        Input_Test::TearDown();
    }
    void send(SDL_Event e) { vxui_process_sdl_event(state, &e); }
    VXUI_Menu* menu = nullptr;
};

TEST_F(Menu_Input_Test, PointerStaysWithTheMenu) {
    send(sdl_pointer(SDL_EVENT_MOUSE_MOTION, 50, 49));  // (49 - 4) / 20: item 2
    EXPECT_EQ(menu->hovered_item, 2);
    send(sdl_pointer(SDL_EVENT_MOUSE_MOTION, 250, 50));  // over c, outside the menu
    EXPECT_EQ(menu->hovered_item, -1);
    EXPECT_EQ(take(), Lines{});
    // A release inside the menu on no item, then on the separator.
    send(sdl_pointer(SDL_EVENT_MOUSE_BUTTON_UP, 50, 80));
    // y = 80 gives (80 - 4) / 20 = 3, past the last item, 2, so the menu stays open. The pointer
    // difference turns menu back into its pool index.
    EXPECT_EQ(state->active_menu, menu - &state->widgets.pool.menus[0]);
    // y = 29 gives (29 - 4) / 20 = 1, the separator: the menu closes but nothing is activated.
    send(sdl_pointer(SDL_EVENT_MOUSE_BUTTON_UP, 50, 29));
    EXPECT_EQ(state->active_menu, -1);
    EXPECT_FALSE(menu->is_visible);
    EXPECT_TRUE(g_activated.empty());
    EXPECT_EQ(take(), Lines{});
}

TEST_F(Menu_Input_Test, PressOutsideClosesWithoutReachingTheWidget) {
    send(sdl_pointer(SDL_EVENT_MOUSE_BUTTON_DOWN, 250, 50));
    EXPECT_EQ(state->active_menu, -1);
    // Closing also hides the menu's widget, besides resetting active_menu.
    EXPECT_TRUE(menu->parent.flags & vxui_bit(Widget_Flag::Hidden));
    EXPECT_EQ(take(), Lines{});
    // Closed: the next press reaches c.
    send(sdl_pointer(SDL_EVENT_MOUSE_BUTTON_DOWN, 250, 50));
    // No move was sent, so there is no MouseEnter before the press.
    EXPECT_EQ(take(), (Lines{"MouseDown:c"}));
}

TEST_F(Menu_Input_Test, KeysMoveOverSeparatorsWithoutWrapAndEnterActivates) {
    send(sdl_key(SDLK_RETURN, SDL_SCANCODE_RETURN));  // nothing hovered: nothing happens
    EXPECT_TRUE(g_activated.empty());
    EXPECT_EQ(state->active_menu, menu - &state->widgets.pool.menus[0]);
    // The first Down goes from no item to 0, the second skips the separator at 1, and the third
    // stays on 2 because the selection does not wrap.
    const int64_t expected[] = {0, 2, 2};
    for (int64_t want : expected) {
        send(sdl_key(SDLK_DOWN, SDL_SCANCODE_DOWN));
        EXPECT_EQ(menu->hovered_item, want);
    }
    send(sdl_key(SDLK_UP, SDL_SCANCODE_UP));
    EXPECT_EQ(menu->hovered_item, 0);
    send(sdl_key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER));
    EXPECT_EQ(g_activated, std::vector<int64_t>{0});
    EXPECT_EQ(state->active_menu, -1);
    EXPECT_EQ(take(), Lines{});  // none of the keys reached a widget
}

TEST_F(Menu_Input_Test, ReleaseOnAnItemActivatesIt) {
    // No hover came first: the item is taken from the release point, (50 - 4) / 20 = 2.
    send(sdl_pointer(SDL_EVENT_MOUSE_BUTTON_UP, 10, 50));
    EXPECT_EQ(g_activated, std::vector<int64_t>{2});
    EXPECT_EQ(state->active_menu, -1);
}

TEST_F(Input_Test, TabMovesFocusAndShiftComesFromTheKeyEvent) {
    // Only a and b accept focus, so Tab passes from none to a and then to b, and Shift goes back.
    for (VXUI_HandleId h : {a, b}) base(h)->flags |= vxui_bit(Widget_Flag::Accepts_Focus);
    SDL_Event tab = sdl_key(SDLK_TAB, 43);
    vxui_process_sdl_event(state, &tab);
    EXPECT_EQ(state->focus_manager.focused_widget, a);
    vxui_process_sdl_event(state, &tab);
    EXPECT_EQ(state->focus_manager.focused_widget, b);
    SDL_Event back = sdl_key(SDLK_TAB, 43, KMOD_RSHIFT);
    vxui_process_sdl_event(state, &back);
    EXPECT_EQ(state->focus_manager.focused_widget, a);
    // Tab itself never reaches a widget; another key goes to the focused one.
    SDL_Event x = sdl_key('x', SDL_SCANCODE_X);
    vxui_process_sdl_event(state, &x);
    // Each change reports FocusLost before FocusGained. The 120 is the code of 'x'.
    EXPECT_EQ(take(), (Lines{"FocusGained:a", "FocusLost:a", "FocusGained:b", "FocusLost:b", "FocusGained:a",
                             "KeyDown:a/120"}));
}

// ---- cursor ---------------------------------------------------------------

int g_creates = 0, g_sets = 0;
SDL_Cursor* fake_create(VXUI_Cursor_Type t) {
    ++g_creates;
    // The pointer is only a token, distinct for each shape and not null even for shape 0, since
    // null stands for a failed creation. fake_set ignores it.
    return reinterpret_cast<SDL_Cursor*>(static_cast<uintptr_t>(0x1000 + static_cast<int>(t)));
}
bool fake_set(SDL_Cursor*) {
    ++g_sets;
    return true;
}
SDL_Cursor* failing_create(VXUI_Cursor_Type) {
    ++g_creates;
    return nullptr;
}

class Cursor_Test : public Input_Test {
protected:
    void SetUp() override {
        Input_Test::SetUp();
        // Shapes cached by an earlier test would hide creations from the counters, so the cache is
        // emptied first.
        vxui_cursor_cache_reset();
        g_creates = g_sets = 0;
        vxui_cursor_set_backend(&fake);
        // Moving over b requests the text shape through the state, passed as the user pointer. The
        // other cells have no such listener, so over them the shape goes back to the arrow.
        vxui_add_event_listener(base(b), {E::MouseMove,
                                          [](VXUI_Event*, VXUI_WidgetBase*, void* s) {
                                              static_cast<VXUI_State*>(s)->cursor_request = VXUI_Cursor_Type::Text;
                                              return true;
                                          },
                                          state, false, true});
    }
    void TearDown() override {
        // The backend lives in this fixture, so the library has to let go of it before the fixture
        // is destroyed, and of the fake cursors before the next test.
        vxui_cursor_set_backend(nullptr);
        vxui_cursor_cache_reset();
        Input_Test::TearDown();
    }
    VXUI_Cursor_Backend fake{fake_create, fake_set};
};

TEST_F(Cursor_Test, RequestedShapeIsSetOnceAndCached) {
    move(150, 50);
    move(160, 50);
    move(170, 50);
    // The later two moves request the shape already applied, so they set nothing.
    EXPECT_EQ(g_sets, 1);
    EXPECT_EQ(state->cursor_applied, VXUI_Cursor_Type::Text);
    move(50, 50);  // back to the arrow
    move(150, 50);
    // The sets are text, arrow and text again; the second text comes from the cache.
    EXPECT_EQ(g_sets, 3);
    EXPECT_EQ(g_creates, 2) << "each shape is created once";
}

TEST_F(Cursor_Test, FailedCreationIsRetriedAtTheNextEvent) {
    VXUI_Cursor_Backend failing{failing_create, fake_set};
    vxui_cursor_set_backend(&failing);
    move(150, 50);
    move(160, 50);
    // A failed creation is not cached, so both moves try it. Nothing is set, and cursor_applied
    // keeps the arrow, which is what makes the next event try again.
    EXPECT_EQ(g_creates, 2);
    EXPECT_EQ(g_sets, 0);
    EXPECT_EQ(state->cursor_applied, VXUI_Cursor_Type::Arrow);
}

}  // namespace
