// The simple controls' listeners: focus set-up, button clicks and their
// routes to the application, checkbox toggling, toggle dragging and slider
// values from pointer positions.
#include "editing_widgets.h"
#include "kinds_fixture.h"

#include "vxui_events.h"
#include "vxui_handlers.h"

#include <vector>

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

namespace {

// Shared record for the callbacks below: each casts its userdata back to a Calls and appends one
// string. Tests compare the whole log, so a missing, doubled or misordered notification fails just
// as a wrong one does.
struct Calls {
    std::vector<std::string> log;
};

void on_click(std::string_view id, void* ud) { static_cast<Calls*>(ud)->log.push_back("click " + std::string(id)); }
void on_check(std::string_view id, bool on, void* ud) {
    static_cast<Calls*>(ud)->log.push_back(std::string(id) + (on ? " on" : " off"));
}
// The value is logged as tenths cut to an integer, so 50 becomes "500" and 7.29 would become "72".
// Smaller differences do not show in the log.
void on_slide(std::string_view id, void* ud, float v) {
    static_cast<Calls*>(ud)->log.push_back(std::string(id) + " " + std::to_string(static_cast<int>(v * 10)));
}
// Adapter for the state's slider handler map, whose functions take the value before the userdata.
// on_slide takes them the other way round.
void on_slide_handler(std::string_view id, float v, void* ud) { on_slide(id, ud, v); }

}  // namespace

class Controls_Test : public Kinds_Test {
protected:
    // A button's menu opens through the menus' library.
    void SetUp() override {
        Kinds_Test::SetUp();
        editing_register_widget_kinds();
    }
    // Runs the widget's listeners for the event type as dispatch would;
    // returns whether one handled it.
    bool fire(VXUI_HandleId h, ET type, float x = 0, float y = 0) {
        // The event is zeroed first, and listeners receive a pointer to its head. The pointer
        // position defaults to (0, 0), which suits listeners that do not look at it.
        VXUI_MouseEvent e{};
        e.head.type = type;
        e.head.widget = h;
        e.x = x;
        e.y = y;
        bool handled = false;
        // Works on a copy of the list, so a listener that adds or removes listeners on this widget
        // cannot invalidate the loop. The widget itself is looked up again for each call.
        std::vector<VXUI_EventListener> listeners = base(h)->event_listeners;
        for (const VXUI_EventListener& l : listeners) {
            // The compound assignment does not short-circuit: after one listener has handled the
            // event, later enabled ones of the same type still run.
            if (l.event_type == type && l.enabled) handled |= l.handler(&e.head, base(h), l.userdata);
        }
        return handled;
    }
    // Places the widget by writing its computed rectangle directly, so no layout pass is needed,
    // then attaches its kind's listeners. The state goes in twice, and the last argument is what
    // the listeners get back as userdata.
    VXUI_HandleId control(K kind, std::string_view name, VXUI_Rect rect) {
        VXUI_HandleId h = add(kind, name);
        base(h)->box_model.computed_rect = rect;
        widget_type_info(kind)->register_handlers(state, h, state);
        return h;
    }
    static void count_dirty(void* ud) { ++*static_cast<int*>(ud); }
    Calls calls;
};

TEST_F(Controls_Test, RegistrationMakesControlsFocusableWithListenersInOrder) {
    struct Case {
        K kind;
        std::vector<ET> types;
    };
    const Case cases[] = {
        {K::Button, {ET::MouseDown, ET::MouseUp, ET::MouseEnter, ET::MouseLeave}},
        {K::Checkbox, {ET::MouseDown, ET::MouseUp, ET::MouseEnter, ET::MouseLeave}},
        {K::ToggleSwitch, {ET::MouseDown, ET::MouseUp, ET::MouseMove, ET::MouseEnter, ET::MouseLeave}},
        {K::Slider, {ET::MouseDown, ET::MouseUp, ET::MouseMove, ET::MouseEnter, ET::MouseLeave}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vxui_widget_kind_name(c.kind));
        VXUI_HandleId h = add(c.kind, "w");
        // A value other than 0 beforehand, so the check below proves that registration itself
        // resets the tab index.
        base(h)->box_model.tab_index = 7;
        widget_type_info(c.kind)->register_handlers(state, h, state);
        EXPECT_TRUE(base(h)->flags & vxui_bit(Widget_Flag::Accepts_Focus));
        EXPECT_EQ(base(h)->box_model.tab_index, 0);
        std::vector<ET> got;
        for (const auto& l : base(h)->event_listeners) {
            got.push_back(l.event_type);
            EXPECT_FALSE(l.capture);
            EXPECT_EQ(l.userdata, state);
        }
        // Comparing the vectors whole fixes the order of registration as well as the set of types.
        EXPECT_EQ(got, c.types);
    }
}

TEST_F(Controls_Test, ButtonWithItsOwnListenerIsLeftAlone) {
    VXUI_HandleId h = add(K::Button, "b");
    // A Click listener that is already present makes registration back out completely: the count
    // stays at one and the widget is not made focusable either.
    vxui_add_event_listener(base(h), VXUI_EventListener{ET::Click, [](VXUI_Event*, VXUI_WidgetBase*, void*) { return true; },
                                                        nullptr, false, true});
    button_register_handlers(state, h, state);
    EXPECT_EQ(base(h)->event_listeners.size(), 1u);
    EXPECT_FALSE(base(h)->flags & vxui_bit(Widget_Flag::Accepts_Focus));
}

TEST_F(Controls_Test, ButtonClicksOnlyWhenReleasedWhileHovered) {
    int dirty = 0;
    state->mark_scene_dirty = count_dirty;
    state->scene_dirty_userdata = &dirty;
    // The named route is looked up by the widget's name, so the "b" here has to match the name
    // given to the button below.
    vxui_register_button_handler(state, "b", on_click, &calls);
    VXUI_HandleId h = control(K::Button, "b", {0, 0, 50, 20});

    EXPECT_TRUE(fire(h, ET::MouseEnter));
    EXPECT_TRUE(fire(h, ET::MouseDown));
    EXPECT_TRUE(base(h)->flags & vxui_bit(Widget_Flag::Active));
    EXPECT_TRUE(base(h)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    // The hover flag set by MouseEnter decides whether this release clicks. The later release
    // after MouseLeave carries the same (0, 0) position, inside the rectangle, and still clicks
    // nothing.
    EXPECT_TRUE(fire(h, ET::MouseUp));
    EXPECT_EQ(calls.log, std::vector<std::string>{"click b"});
    EXPECT_FALSE(base(h)->flags & vxui_bit(Widget_Flag::Active));
    // Enter, press and release each asked for one redraw.
    EXPECT_EQ(dirty, 3);

    // Press, leave, release outside: nothing.
    fire(h, ET::MouseDown);
    fire(h, ET::MouseLeave);
    EXPECT_FALSE(base(h)->flags & (vxui_bit(Widget_Flag::Active) | vxui_bit(Widget_Flag::Hovered)));
    fire(h, ET::MouseUp);
    EXPECT_EQ(calls.log.size(), 1u);

    // Disabled: the press is not handled and the release clicks nothing.
    base(h)->flags |= vxui_bit(Widget_Flag::Disabled);
    // Enter comes first so that a missing hover cannot be the reason for the silent release;
    // Disabled has to be.
    fire(h, ET::MouseEnter);
    EXPECT_FALSE(fire(h, ET::MouseDown));
    EXPECT_FALSE(base(h)->flags & vxui_bit(Widget_Flag::Active));
    fire(h, ET::MouseUp);
    EXPECT_EQ(calls.log.size(), 1u);
}

TEST_F(Controls_Test, ButtonOwnCallbackWinsOverTheNamedHandler) {
    Calls named;
    vxui_register_button_handler(state, "b", on_click, &named);
    VXUI_HandleId h = control(K::Button, "b", {0, 0, 50, 20});
    // Both routes use the same function and differ in their userdata, so the log that receives the
    // entry tells which route ran.
    record<VXUI_Button>(h)->on_click = on_click;
    record<VXUI_Button>(h)->on_click_userdata = &calls;
    fire(h, ET::MouseEnter);
    // No press came before this release. Hover alone is enough for a click.
    fire(h, ET::MouseUp);
    EXPECT_EQ(calls.log.size(), 1u);
    EXPECT_TRUE(named.log.empty());
}

TEST_F(Controls_Test, ButtonWithAMenuOpensItBelowItselfInsteadOfClicking) {
    VXUI_HandleId m = add(K::Menu, "actions");
    VXUI_HandleId h = control(K::Button, "b", {30, 40, 50, 20});
    record<VXUI_Button>(h)->on_click = on_click;
    record<VXUI_Button>(h)->on_click_userdata = &calls;
    // A menu name that matches no menu still suppresses the click: the button does not fall back
    // to its callback, and active_menu keeps -1, the value for no open menu.
    record<VXUI_Button>(h)->menu_name = "missing";
    fire(h, ET::MouseEnter);
    fire(h, ET::MouseUp);  // no such menu: nothing at all
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(state->active_menu, -1);

    record<VXUI_Button>(h)->menu_name = "actions";
    // The button is still hovered from the MouseEnter above, so another release is enough.
    fire(h, ET::MouseUp);
    EXPECT_TRUE(calls.log.empty());
    // active_menu holds a pool index, not a handle, hence the conversion.
    EXPECT_EQ(state->active_menu, pool_index(m));
    EXPECT_EQ(base(m)->box_model.computed_rect.x, 30);
    // The menu's left edge is the button's, 30, and its top is the button's bottom edge, 40 + 20 =
    // 60.
    EXPECT_EQ(base(m)->box_model.computed_rect.y, 60);
}

TEST_F(Controls_Test, CheckboxFlipsOnReleaseAndTellsItsHandler) {
    vxui_register_checkbox_handler(state, "c", on_check, &calls);
    VXUI_HandleId h = control(K::Checkbox, "c", {0, 0, 100, 20});
    EXPECT_TRUE(fire(h, ET::MouseDown));
    EXPECT_TRUE(fire(h, ET::MouseUp));
    // A second release without a press flips the box back, so the checkbox, unlike the toggle and
    // the slider, keeps no press state. It needs no hover either.
    EXPECT_TRUE(fire(h, ET::MouseUp));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"c on", "c off"}));
    base(h)->flags |= vxui_bit(Widget_Flag::Disabled);
    EXPECT_FALSE(fire(h, ET::MouseDown));
    // When disabled, the release still counts as handled although it changes nothing, whereas the
    // press is refused.
    EXPECT_TRUE(fire(h, ET::MouseUp));
    EXPECT_FALSE(record<VXUI_Checkbox>(h)->is_checked);
    EXPECT_EQ(calls.log.size(), 2u);
}

TEST_F(Controls_Test, ToggleFollowsTheDragAndNotifiesOncePerCrossing) {
    // The switch spans x 100 to 140, so its middle is at 120. A pointer at 119 means off, 120 and
    // beyond means on.
    VXUI_HandleId h = control(K::ToggleSwitch, "t", {100, 0, 40, 20});
    auto* t = record<VXUI_ToggleSwitch>(h);
    t->on_change = on_check;
    t->on_change_userdata = &calls;
    EXPECT_TRUE(fire(h, ET::MouseDown, 105));  // left half while off: stays off, silent
    EXPECT_TRUE(t->is_dragging);
    EXPECT_TRUE(calls.log.empty());
    fire(h, ET::MouseMove, 119);
    EXPECT_TRUE(calls.log.empty());
    fire(h, ET::MouseMove, 120);  // the middle counts as on
    // Still in the right half, so the state does not change and no second "t on" is logged.
    fire(h, ET::MouseMove, 135);
    EXPECT_EQ(calls.log, std::vector<std::string>{"t on"});
    fire(h, ET::MouseMove, 101);
    // The release is at the same place as the last move, so it ends the drag without adding
    // another entry.
    fire(h, ET::MouseUp, 101);
    EXPECT_FALSE(t->is_dragging);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"t on", "t off"}));
    fire(h, ET::MouseMove, 139);  // not dragging any more
    EXPECT_EQ(calls.log.size(), 2u);
    // Leaving ends a drag.
    fire(h, ET::MouseDown, 101);
    fire(h, ET::MouseLeave);
    EXPECT_FALSE(t->is_dragging);
    // Disabled presses and moves are not handled.
    base(h)->flags |= vxui_bit(Widget_Flag::Disabled);
    // 139 lies in the right half and would switch an enabled toggle on, so is_on staying false
    // shows that the position was ignored.
    EXPECT_FALSE(fire(h, ET::MouseDown, 139));
    EXPECT_FALSE(fire(h, ET::MouseMove, 139));
    EXPECT_FALSE(t->is_on);
}

// A press sets the value from the ratio along the track, clamped to 0..1. In "offset range" it is
// (85 - 10) / 100 = 0.75, giving -10 + 0.75 x 20 = 5. Vertical sliders count from the bottom: 1 -
// (32.5 - 20) / 50 = 0.75. Ticks are multiples counted from zero, not from the minimum: -2.5 / 5 =
// -0.5 rounds to -1, giving -5.
TEST_F(Controls_Test, SliderValueFromPointer) {
    struct Case {
        const char* what;
        float minimum, maximum, tick;
        bool vertical;
        float x, y;
        float expected;
    };
    // Rectangle (10, 20) 100 x 50.
    const Case cases[] = {
        {"quarter", 0, 100, 0, false, 35, 0, 25},
        {"left of the track", 0, 100, 0, false, 0, 0, 0},
        {"right of the track", 0, 100, 0, false, 500, 0, 100},
        {"offset range", -10, 10, 0, false, 85, 0, 5},
        {"tick rounds 9.5/3 to 3", 0, 10, 3, false, 105, 0, 9},
        {"tick rounds up past the maximum, then clamps", 0, 10, 4, false, 110, 0, 10},
        {"tick halves round away from zero", -10, 0, 5, false, 85, 0, -5},
        {"vertical top is the maximum", 0, 100, 0, true, 0, 20, 100},
        {"vertical bottom is the minimum", 0, 100, 0, true, 0, 70, 0},
        {"vertical three quarters up", 0, 100, 0, true, 0, 32.5f, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new slider, so no value or drag is carried over from the case before.
        VXUI_HandleId h = control(K::Slider, "s", {10, 20, 100, 50});
        auto* s = record<VXUI_Slider>(h);
        s->minimum = c.minimum;
        s->maximum = c.maximum;
        s->tick_interval = c.tick;
        s->is_vertical = c.vertical;
        EXPECT_TRUE(fire(h, ET::MouseDown, c.x, c.y));
        EXPECT_FLOAT_EQ(record<VXUI_Slider>(h)->value, c.expected);
    }
    // Without a size the pointer gives no ratio: horizontal takes the
    // minimum, vertical the maximum, never NaN.
    for (bool vertical : {false, true}) {
        VXUI_HandleId h = control(K::Slider, "z", {10, 20, 0, 0});
        auto* s = record<VXUI_Slider>(h);
        s->minimum = 5;
        s->maximum = 9;
        s->is_vertical = vertical;
        // The press lies exactly on the slider's origin, where dividing the offset by the size
        // would be 0 / 0. A ratio of 0 gives the minimum 5, and the vertical flip to 1 gives the
        // maximum 9.
        EXPECT_TRUE(fire(h, ET::MouseDown, 10, 20));
        EXPECT_FLOAT_EQ(record<VXUI_Slider>(h)->value, vertical ? 9 : 5);
    }
}

TEST_F(Controls_Test, SliderNotifiesOnEveryMoveOfADragOnly) {
    int dirty = 0;
    state->mark_scene_dirty = count_dirty;
    state->scene_dirty_userdata = &dirty;
    // The function and its userdata sit in two maps under the same widget name, and both have to
    // be filled for the call to reach this log.
    state->slider_handlers["s"] = on_slide_handler;
    state->slider_handler_userdata["s"] = &calls;
    VXUI_HandleId h = control(K::Slider, "s", {0, 0, 100, 10});
    fire(h, ET::MouseMove, 50);  // not dragging
    EXPECT_TRUE(calls.log.empty());
    fire(h, ET::MouseDown, 50);
    fire(h, ET::MouseMove, 50);  // same value: still told
    fire(h, ET::MouseMove, 70);
    // Releasing at 90 ends the drag without taking a value from that position: nothing is logged,
    // and the value is still 70 at the end of the test.
    fire(h, ET::MouseUp, 90);
    fire(h, ET::MouseMove, 90);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"s 500", "s 500", "s 700"}));
    EXPECT_TRUE(base(h)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    EXPECT_EQ(dirty, 0);  // the slider does not call the state's hook

    // A disabled slider ignores the press but still ends a drag.
    auto* s = record<VXUI_Slider>(h);
    // The drag is set by hand because a press on a disabled slider would not start one. This is
    // the state of a slider that gets disabled in mid-drag.
    s->is_dragging = true;
    base(h)->flags |= vxui_bit(Widget_Flag::Disabled);
    EXPECT_FALSE(fire(h, ET::MouseMove, 10));
    EXPECT_TRUE(fire(h, ET::MouseUp, 10));
    EXPECT_FALSE(s->is_dragging);
    EXPECT_FLOAT_EQ(s->value, 70);
}

TEST_F(Controls_Test, RedrawRequestReachesTheRunningApplication) {
    VX_App_View app;
    vx_app_set_current(&app);
    VXUI_HandleId h = control(K::Checkbox, "c", {0, 0, 10, 10});
    fire(h, ET::MouseUp);
    // The application is a local object, so the global pointer to it has to be cleared before the
    // test returns.
    vx_app_set_current(nullptr);
    EXPECT_TRUE(app.scene_dirty);
    EXPECT_TRUE(app.render_requested);
}
