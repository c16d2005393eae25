// The modal stack, moving overlay widgets between parents, the immediate
// overlay, dirty flags and the zoom gestures.
#include "layout_fixture.h"
#include "vxui_dirty.h"
#include "vxui_events.h"
#include "vxui_focus.h"
#include "vxui_input.h"
#include "vxui_sdl_names.h"

#include <vector>

namespace {

using K = VXUI_WidgetKind;

// Adds the two helpers the overlay tests share to the layout fixture; the zoom tests build on it
// in turn.
class Overlay_Test : public Layout_Test {
protected:
    // Widget indices of the modal stack from bottom to top, copied out so that a test can compare
    // them with a literal list.
    std::vector<VXUI_UIIndex> stack() {
        std::vector<VXUI_UIIndex> out;
        for (const Widget_Overlay_Entry& e : state->widget_overlay_state.modal_stack) out.push_back(e.widget_index);
        return out;
    }
    // Sets the modal flag alone; a test that wants the widget listed under its new parent has to
    // switch attach_to_parent on itself.
    Widget_Overlay_Options modal() {
        Widget_Overlay_Options o;
        o.modal = true;
        return o;
    }
};

TEST_F(Overlay_Test, ShowingTwiceKeepsOneEntryOnTopAndClosingKeepsTheOrder) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId x = add(K::Panel, "x", root);
    VXUI_HandleId y = add(K::Panel, "y", root);
    VXUI_HandleId z = add(K::Panel, "z", root);
    // Showing x a second time moves its entry instead of adding one: x, y, z becomes y, z, x.
    for (VXUI_HandleId w : {x, y, z, x}) widget_overlay_show_modal(state, w, {}, modal());
    EXPECT_EQ(stack(), (std::vector<VXUI_UIIndex>{y, z, x}));
    widget_overlay_close_modal(state, z);
    EXPECT_EQ(stack(), (std::vector<VXUI_UIIndex>{y, x}));
    EXPECT_EQ(vxui_widget_overlay_top_modal(state), x);
    hide(x);  // a stale top entry is dropped when the top is asked for
    // Asking for the top changes the stack: the hidden x is removed for good, as the next line
    // confirms, and y is returned.
    EXPECT_EQ(vxui_widget_overlay_top_modal(state), y);
    EXPECT_EQ(stack(), (std::vector<VXUI_UIIndex>{y}));
    // An invalid index is refused through the return value.
    EXPECT_FALSE(widget_overlay_show_modal(state, -1, {}, modal()));
}

TEST_F(Overlay_Test, MovedOverlayReturnsToItsParentAsTheLastChild) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId box = add(K::VBox, "box", root);
    VXUI_HandleId first = add(K::Panel, "first", box);
    VXUI_HandleId second = add(K::Panel, "second", box);
    VXUI_HandleId third = add(K::Panel, "third", box);
    // Cleared by hand, as adding the widgets may have set it, so that the check below sees only
    // what the show did.
    state->layout_cache.dirty = false;
    ASSERT_TRUE(widget_overlay_show_modal(state, first, {true, root}, modal()));
    EXPECT_TRUE(state->layout_cache.dirty);
    EXPECT_EQ(state->widgets.handles[first].parent_index, root);
    // Taking a modal overlay out does not keep the order of its siblings: the last child fills the
    // gap, so first, second, third becomes third, second.
    EXPECT_EQ(state->widgets.handles[box].child_indices, (std::vector<VXUI_HandleId>{third, second}));
    // The parent index already points to root while root's child list does not name the widget;
    // the two sides of the link agree only with attach_to_parent.
    EXPECT_EQ(state->widgets.handles[root].child_indices, (std::vector<VXUI_HandleId>{box}));  // attach off
    widget_overlay_close_modal(state, first);
    EXPECT_EQ(state->widgets.handles[first].parent_index, box);
    // Closing appends the widget at the end, so it does not return to the place it had.
    EXPECT_EQ(state->widgets.handles[box].child_indices, (std::vector<VXUI_HandleId>{third, second, first}));

    Widget_Overlay_Options attach = modal();
    attach.attach_to_parent = true;
    ASSERT_TRUE(widget_overlay_show_modal(state, second, {true, root}, attach));
    // With the option on, the new parent lists the overlay as its last child, and closing has to
    // take it out of that list again.
    EXPECT_EQ(state->widgets.handles[root].child_indices, (std::vector<VXUI_HandleId>{box, second}));
    widget_overlay_close_modal(state, second);
    EXPECT_EQ(state->widgets.handles[root].child_indices, (std::vector<VXUI_HandleId>{box}));
    EXPECT_EQ(state->widgets.handles[second].parent_index, box);
}

// A non-modal overlay taken out of its parent leaves the other children in
// their order, is moved once however often it is shown, and goes back to
// its own place when closed.
TEST_F(Overlay_Test, NonModalOverlayOutOfItsParentGoesBackToItsPlace) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId box = add(K::VBox, "box", root);
    VXUI_HandleId first = add(K::Panel, "first", box);
    VXUI_HandleId list = add(K::Panel, "list", box);
    VXUI_HandleId last = add(K::Panel, "last", box);
    // Taken before the first show; the order after closing must match it exactly, unlike the modal
    // case above.
    const std::vector<VXUI_HandleId> before = state->widgets.handles[box].child_indices;
    for (int shows = 0; shows < 3; ++shows) {
        // Reset in each round, so that the flag tells whether this particular show moved the
        // widget.
        state->layout_cache.dirty = false;
        // Here {true, -1} asks for a move to no parent at all, and the default options make the
        // overlay non-modal.
        ASSERT_TRUE(widget_overlay_show_modal(state, list, {true, -1}, Widget_Overlay_Options{}));
        EXPECT_EQ(state->widgets.handles[list].parent_index, -1);
        EXPECT_EQ(state->widgets.handles[box].child_indices, (std::vector<VXUI_HandleId>{first, last}));
        EXPECT_EQ(state->layout_cache.dirty, shows == 0) << "moved on the first show only";
    }
    // Non-modal overlays are kept in the passive list and never enter the modal stack.
    EXPECT_TRUE(stack().empty());
    // One close undoes three shows, which works only if the original place was recorded on the
    // first show and not overwritten by the later ones.
    widget_overlay_close_modal(state, list);
    EXPECT_EQ(state->widgets.handles[list].parent_index, box);
    EXPECT_EQ(state->widgets.handles[box].child_indices, before);
    EXPECT_TRUE(state->widget_overlay_state.passive.empty());
}

// Presses that keep the focus reach a non-modal overlay's procedure, with
// the widget under them, unless they land inside the overlay.
TEST_F(Overlay_Test, PressesThatKeepTheFocusReachANonModalOverlay) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId list = add(K::Panel, "list", root);
    VXUI_HandleId row = add(K::Panel, "row", list);
    std::vector<VXUI_UIIndex> heard;
    Widget_Overlay_Options o;
    // The callback captures nothing; the list to fill arrives through the user data pointer, so
    // heard has to outlive the overlay.
    o.on_outside_press = [](VXUI_State*, VXUI_UIIndex overlay, VXUI_UIIndex hit, void* ud) {
        EXPECT_GE(overlay, 0);
        static_cast<std::vector<VXUI_UIIndex>*>(ud)->push_back(hit);
    };
    o.outside_press_userdata = &heard;
    ASSERT_TRUE(widget_overlay_show_modal(state, list, {}, o));
    // -1 means that nothing was hit. list is the overlay and row lies inside it, so these two
    // presses are not reported, which leaves -1 and root.
    for (VXUI_UIIndex hit : {VXUI_UIIndex(-1), VXUI_UIIndex(root), VXUI_UIIndex(list), VXUI_UIIndex(row)})
        widget_overlay_outside_press(state, hit);
    EXPECT_EQ(heard, (std::vector<VXUI_UIIndex>{-1, root}));
    hide(list);
    widget_overlay_outside_press(state, -1);
    EXPECT_EQ(heard.size(), 2u) << "a hidden overlay hears nothing";
    // Closing works on a hidden overlay as well and removes its passive entry.
    widget_overlay_close_modal(state, list);
    EXPECT_TRUE(state->widget_overlay_state.passive.empty());
}

TEST_F(Overlay_Test, ShowingRegistersAtOnceOnlyWithARectangle) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId pop = add(K::Panel, "pop", root);
    // Starts hidden and without a rectangle, so the first show has nothing to enter into the tile
    // registry. It only clears the Hidden flag and asks for a geometry update.
    hide(pop);
    state->any_dirty = false;
    widget_overlay_show_modal(state, pop, {}, modal());
    EXPECT_FALSE(tile_registry_has_tiles(&state->tile_registry));
    EXPECT_FALSE(base(pop)->flags & vxui_bit(Widget_Flag::Hidden));
    EXPECT_TRUE(base(pop)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    EXPECT_TRUE(state->any_dirty);
    widget_overlay_close_modal(state, pop);
    // A rectangle set by hand takes the place of a layout pass. It spans 10 to 30 on both axes, so
    // the point (15, 15) hits pop right after the show, without waiting for a frame.
    base(pop)->box_model.computed_rect = {10, 10, 20, 20};
    widget_overlay_show_modal(state, pop, {}, modal());
    EXPECT_EQ(tile_registry_hit_test(&state->tile_registry, &state->widgets, 15, 15), pop);
}

TEST_F(Overlay_Test, ImmediateItemsLiveForOneFrameAndAskForARedraw) {
    int redraws = 0;
    // Counts the redraw requests through the user data pointer; each of the three submits must
    // make one of its own.
    state->mark_scene_dirty = [](void* n) { ++*static_cast<int*>(n); };
    state->scene_dirty_userdata = &redraws;
    vxui_overlay_submit_fill(state, {1, 2, 3, 4, {255, 0, 0, 255}, 0});
    vxui_overlay_submit_stroke(state, {1, 2, 3, 4, {255, 0, 0, 255}, 1, 0});
    vxui_overlay_submit_text(state, {"hi", 0, 0, Font_Asset::Inter_Regular, 12, {0, 0, 0, 255}, 0, 0, 0, 0});
    EXPECT_EQ(redraws, 3);
    EXPECT_EQ(state->overlay_state.fills.size(), 1u);
    // Ending the frame empties the lists, so an item that should stay visible has to be submitted
    // again in the next frame.
    vxui_overlay_end_frame(state);
    EXPECT_TRUE(state->overlay_state.fills.empty());
    EXPECT_TRUE(state->overlay_state.texts.empty());
    EXPECT_EQ(state->overlay_state.fill_alloc_index, -1);
}

// ---- dirty flags and zoom ---------------------------------------------------

TEST_F(Overlay_Test, MarkAllAndClearAll) {
    VXUI_HandleId a = add(K::Panel, "a");
    VXUI_HandleId b = add(K::Label, "b", a);
    // Set beforehand to show that marking adds bits and keeps those already there.
    base(b)->dirty_flags = vxui_bit(Dirty_Flag::Preferred_Size);
    // Adds Geometry and Text but not Preferred_Size, so marking everything dirty does not by
    // itself ask for hints to be measured again.
    vxui_mark_all_dirty(state);
    EXPECT_EQ(base(a)->dirty_flags, vxui_bit(Dirty_Flag::Geometry) | vxui_bit(Dirty_Flag::Text));
    EXPECT_EQ(base(b)->dirty_flags,
              vxui_bit(Dirty_Flag::Preferred_Size) | vxui_bit(Dirty_Flag::Geometry) | vxui_bit(Dirty_Flag::Text));
    vxui_clear_all_dirty(state);
    EXPECT_EQ(base(a)->dirty_flags, 0);
    EXPECT_EQ(base(b)->dirty_flags, 0);
}

// Gives the zoom handlers an app view tied to the fixture's widget state, plus one panel whose
// Geometry flag shows whether a scale change reached the widgets.
class Zoom_Test : public Overlay_Test {
protected:
    void SetUp() override {
        // Has to run first, since adding the panel and taking the state pointer both need the
        // fixture to be set up.
        Overlay_Test::SetUp();
        w = add(K::Panel, "w");
        app.vxui_state = state;
        // Touch positions arrive as fractions of the window, so these sizes turn them into pixels:
        // 0.3 across is 300, 0.2 down is 100.
        app.swapchain_width = 1000;
        app.swapchain_height = 500;
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        // The modifier state belongs to SDL and not to the fixture; a Ctrl left pressed here would
        // carry over into the next test.
        SDL_SetModState(KMOD_NONE);
        Overlay_Test::TearDown();
    }
    // Fills both forms of the wheel movement. The whole-number fields are truncated, so half a
    // notch is 0.5 in the precise field and 0 in the other.
    SDL_Event wheel(float x, float y) {
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_WHEEL;
        e.wheel.preciseX = x;
        e.wheel.preciseY = y;
        e.wheel.x = static_cast<Sint32>(x);
        e.wheel.y = static_cast<Sint32>(y);
        return e;
    }
    SDL_Event finger(int64_t id, float x, float y) {
        SDL_Event e{};
        e.type = SDL_EVENT_FINGER_MOTION;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    bool dirty() { return base(w)->dirty_flags & vxui_bit(Dirty_Flag::Geometry); }

    VX_App_View app;
    VXUI_HandleId w = -1;
};

TEST_F(Zoom_Test, CtrlWheelStepsTheScaleAndIsConsumed) {
    int wheels = 0;
    base(w)->box_model.computed_rect = {0, 0, 100, 100};
    // The listener counts the wheel events that reach the panel, which is how the test tells a
    // consumed event from one passed on.
    vxui_add_event_listener(base(w), {VXUI_EventType::MouseWheel,
                                      [](VXUI_Event*, VXUI_WidgetBase*, void* n) {
                                          ++*static_cast<int*>(n);
                                          return true;
                                      },
                                      &wheels, false, true});
    // Puts the pointer over the panel, so that a wheel event passed on has a widget to go to.
    vxui_update_hover(state, 10, 10);
    SDL_SetModState(KMOD_LCTRL);
    // Half a notch with Ctrl held is consumed, yet it changes neither the scale nor the dirty
    // flags; the full notch after it steps 1.0 to 1.1.
    SDL_Event small = wheel(0, 0.5f);
    EXPECT_TRUE(vxui_zoom_on_mouse_wheel(&app, &small));
    EXPECT_FLOAT_EQ(app.ui_scale, 1.0f);
    EXPECT_FALSE(dirty());
    SDL_Event notch = wheel(0, 1.0f);
    vxui_zoom_on_mouse_wheel(&app, &notch);
    EXPECT_FLOAT_EQ(app.ui_scale, 1.1f);
    EXPECT_TRUE(app.scene_dirty);
    EXPECT_TRUE(dirty());
    EXPECT_EQ(wheels, 0);

    vxui_clear_all_dirty(state);
    // At 20 a further notch has no effect, and since the scale stays the same no widget is marked
    // dirty either.
    app.ui_scale = 20;
    vxui_zoom_on_mouse_wheel(&app, &notch);
    EXPECT_FLOAT_EQ(app.ui_scale, 20);
    EXPECT_FALSE(dirty());

    SDL_SetModState(KMOD_NONE);
    vxui_zoom_on_mouse_wheel(&app, &small);
    EXPECT_EQ(wheels, 1) << "without Ctrl the wheel reaches the widgets";
}

TEST_F(Zoom_Test, PinchScalesByTheChangeOfDistance) {
    // The pinch is set up by hand, with two fingers 100 pixels apart at scale 1, so the motion
    // handler can be tested without touch-down events.
    app.pinch_active = true;
    app.pinch_finger1_id = 1;
    app.pinch_finger2_id = 2;
    app.pinch_finger1_x = 100;
    app.pinch_finger1_y = 100;
    app.pinch_finger2_x = 200;
    app.pinch_finger2_y = 100;
    app.pinch_initial_distance = 100;
    app.pinch_initial_scale = 1;
    // A finger that is not part of the pinch. Mistaken for finger 2, its position (900, 100) would
    // make the distance 800.
    SDL_Event third = finger(3, 0.9f, 0.2f);
    vxui_zoom_on_finger_motion(&app, &third);
    EXPECT_FLOAT_EQ(app.ui_scale, 1);
    EXPECT_FALSE(dirty());
    SDL_Event f2 = finger(2, 0.3f, 0.2f);  // (300, 100): the distance doubles
    vxui_zoom_on_finger_motion(&app, &f2);
    // The scale follows from the starting values, not from the previous event: 1 * 200 / 100 = 2.
    EXPECT_FLOAT_EQ(app.ui_scale, 2);
    EXPECT_TRUE(dirty());
    EXPECT_TRUE(app.scene_dirty);
}

}  // namespace
