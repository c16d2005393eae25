// The application's keys and the window-to-UI transform, on an application
// record without a device.
#include "vx_app_events.h"
#include "vx_app_keys.h"
#include "vx_app_main.h"
#include "vx_dev_app.h"
#include "vx_frame_loop.h"
#include "vxui_widget_upkeep.h"
#include "vxui_sdl_names.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Synthetic SDL events go to the application's key and event handlers, and the tests check which
// fields change, with no window or device behind them. The key helper builds a press, the
// fixture's press() passes it to vx_app_on_key_down, and the results are read back from the same
// VX_Dev_App. The UI state starts out absent: a test that needs widgets creates it, stores it in
// the app, then destroys it and clears the pointer at the end. Quit and update handling also
// depends on app->initialized, which is false until a test sets it. The closing test is separate
// and checks the order in which missing Vulkan features are reported.
SDL_Event key(int32_t sym, int32_t scancode, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.mod = mod;
    return e;
}

// Each test gets a fresh application record, so scale, pan and capture flags don't carry over.
// There is no teardown for vxui_state: a test that calls vxui_init has to call vxui_destroy
// itself.
class AppKeys : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<VX_Dev_App>();
        app->app.running = true;
        // Pan steps and pinch distances are derived from this extent, so the numbers expected
        // below (20 and 16 units, 300 pixels) change with it.
        app->app.ctx.swapchain.extent = {1000, 800};
    }
    // The result is the handler's own: in these tests it turns false when Escape ends the run, and
    // stays true when a key was used or dropped.
    bool press(int32_t sym, int32_t scancode, uint16_t mod = 0) {
        SDL_Event e = key(sym, scancode, mod);
        return vx_app_on_key_down(app.get(), &e);
    }
    std::unique_ptr<VX_Dev_App> app;
};

TEST_F(AppKeys, ZoomStopsAtItsLimitsAndCtrlZeroResetsScaleAndPan) {
    // 300 presses are far more than the range needs, so the scale has to be held at the limit and
    // not merely arrive near it. The second loop then crosses the whole range from 20 down to
    // 0.01. The loops also use different keys and different Ctrl sides, which must act alike.
    for (int i = 0; i < 300; ++i) press(SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL);
    EXPECT_FLOAT_EQ(app->ui_scale, 20.0f);
    for (int i = 0; i < 300; ++i) press(SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_RCTRL);
    EXPECT_FLOAT_EQ(app->ui_scale, 0.01f);
    app->pan_x = 5;
    app->pan_y = -3;
    EXPECT_TRUE(press(SDLK_0, SDL_SCANCODE_0, KMOD_LCTRL));
    EXPECT_FLOAT_EQ(app->ui_scale, 1.0f);
    EXPECT_EQ(app->pan_x, 0.0f);
    EXPECT_EQ(app->pan_y, 0.0f);
    EXPECT_TRUE(app->scene_dirty);
    // Without Ctrl, "=" is an ordinary key.
    press(SDLK_EQUALS, SDL_SCANCODE_EQUALS);
    EXPECT_FLOAT_EQ(app->ui_scale, 1.0f);
}

// Worked numbers: 4% of 1000 is 40 pixels, which at scale 2 is 20 UI units, and 4% of 800 is 32
// pixels or 16 units. Right makes pan_x smaller and Up makes pan_y larger, so the content moves
// against the arrow.
TEST_F(AppKeys, PanIsFourPercentOfTheSwapchainInUiUnits) {
    app->ui_scale = 2.0f;
    press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL);
    EXPECT_FLOAT_EQ(app->pan_x, -20.0f);
    press(SDLK_UP, SDL_SCANCODE_UP);  // no state, nothing focused: plain arrows pan too
    EXPECT_FLOAT_EQ(app->pan_y, 16.0f);
}

TEST_F(AppKeys, CaptureRequestKeepsTheFirstTimestamp) {
    press(SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL);
    ASSERT_TRUE(app->debug_capture_requested);
    const uint64_t first = app->debug_capture_ts_ms;
    EXPECT_GT(first, 0u);
    // Moving the stamp a second into the past makes an overwrite visible. Two presses can fall
    // within the same millisecond, and then equal values would prove nothing.
    app->debug_capture_ts_ms = first - 1000;  // what a later press must not overwrite
    press(SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL);
    EXPECT_EQ(app->debug_capture_ts_ms, first - 1000);
}

TEST_F(AppKeys, EscapeClosesTheModalLayerBeforeQuitting) {
    app->vxui_state = vxui_init();
    VXUI_State* s = app->vxui_state;
    const VXUI_HandleId root = vxui_tree_add_widget(s, VXUI_WidgetKind::Panel, "root", -1);
    const VXUI_HandleId dialog = vxui_tree_add_widget(s, VXUI_WidgetKind::Panel, "dialog", root);
    // The layer marks the dialog as something Escape can close. It is set straight on the widget,
    // and no focus is needed: focused_widget is left as vxui_init set it.
    vxui_tree_get_widget_base(s, dialog)->render_layer = VXUI_Render_Layer::Modal;
    // The key code alone is enough for the chain.
    EXPECT_TRUE(press(SDLK_ESCAPE, SDL_SCANCODE_UNKNOWN));
    // Closing hides the widget and leaves it in the tree, so its handle is still valid for this
    // lookup.
    EXPECT_TRUE(vxui_tree_get_widget_base(s, dialog)->flags & vxui_bit(Widget_Flag::Hidden));
    EXPECT_TRUE(app->app.running);
    // Backspace without focus and without navigation does nothing.
    EXPECT_TRUE(press(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE));
    EXPECT_TRUE(app->app.running);
    // With the dialog hidden there is no modal layer left to close, so the same key now ends the
    // run: the handler returns false and clears running. A modal that stayed visible to the search
    // would swallow every later Escape.
    EXPECT_FALSE(press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(app->app.running);
    vxui_destroy(s);
    app->vxui_state = nullptr;
}

// A focused terminal gets Escape (the program inside it needs the key); the
// window does not close.
TEST_F(AppKeys, EscapeGoesToAFocusedTerminal) {
    app->vxui_state = vxui_init();
    VXUI_State* s = app->vxui_state;
    const VXUI_HandleId root = vxui_tree_add_widget(s, VXUI_WidgetKind::Panel, "root", -1);
    const VXUI_HandleId term = vxui_tree_add_widget(s, VXUI_WidgetKind::Terminal, "term", root);
    // Focus is written straight into the manager, which skips the events and the checks of
    // vxui_request_focus. That also allows the plain root panel to be focused further down,
    // although it doesn't have the flag for accepting focus.
    s->focus_manager.focused_widget = term;
    EXPECT_TRUE(press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(app->app.running);
    // The tree and the key stay the same and just the focused kind changes from terminal to panel,
    // so the different outcome must come from the kind.
    s->focus_manager.focused_widget = root;
    EXPECT_FALSE(press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(app->app.running);
    vxui_destroy(s);
    app->vxui_state = nullptr;
}

// A focused terminal gets every key it sends (an editor saves with Ctrl+S,
// a shell moves by word with Ctrl+arrows); the window's keys then move to
// Gui, which the terminal never sends.
TEST_F(AppKeys, AFocusedTerminalGetsTheWindowsKeysAndGuiReachesTheWindow) {
    app->vxui_state = vxui_init();
    VXUI_State* s = app->vxui_state;
    const VXUI_HandleId root = vxui_tree_add_widget(s, VXUI_WidgetKind::Panel, "root", -1);
    const VXUI_HandleId term = vxui_tree_add_widget(s, VXUI_WidgetKind::Terminal, "term", root);
    int keys_seen = 0;
    // The callback is a captureless lambda, so the counter reaches it through the userdata
    // pointer. keys_seen is a local of this test and must outlive the listener, which is why the
    // state is destroyed before the test returns.
    vxui_add_event_listener(vxui_tree_get_widget_base(s, term),
                            {VXUI_EventType::KeyDown,
                             [](VXUI_Event*, VXUI_WidgetBase*, void* u) {
                                 ++*static_cast<int*>(u);
                                 return true;
                             },
                             &keys_seen, false, true});
    s->focus_manager.focused_widget = term;
    struct Key {
        int32_t sym, scancode;
    } keys[] = {
        {SDLK_s, SDL_SCANCODE_S},         {SDLK_LEFT, SDL_SCANCODE_LEFT},  {SDLK_RIGHT, SDL_SCANCODE_RIGHT},
        {SDLK_UP, SDL_SCANCODE_UP},       {SDLK_DOWN, SDL_SCANCODE_DOWN},  {SDLK_EQUALS, SDL_SCANCODE_EQUALS},
        {SDLK_MINUS, SDL_SCANCODE_MINUS}, {SDLK_0, SDL_SCANCODE_0},        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    };
    int sent = 0;
    for (const Key& k : keys) {
        // Each of the nine keys would zoom, pan or request a capture if the window took it.
        // Comparing the count after each press names the key that went astray, where one total at
        // the end could not.
        EXPECT_TRUE(press(k.sym, k.scancode, KMOD_LCTRL));
        EXPECT_EQ(keys_seen, ++sent) << k.sym;
    }
    // F12 is the tenth key and comes without a modifier: the terminal takes priority over the
    // inspector toggle as well.
    EXPECT_TRUE(press(SDLK_F12, SDL_SCANCODE_F12));
    EXPECT_EQ(keys_seen, ++sent);
    // A key could reach the terminal and still act on the window, so the count alone is not
    // enough. These checks show that scale, pan, capture and inspector are as they were at the
    // start.
    EXPECT_FLOAT_EQ(app->ui_scale, 1.0f);
    EXPECT_EQ(app->pan_x, 0.0f);
    EXPECT_EQ(app->pan_y, 0.0f);
    EXPECT_FALSE(app->debug_capture_requested);
    EXPECT_FALSE(s->introspection.enabled);

    // Under Gui the same keys act on the window and the terminal sees none.
    press(SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LGUI);
    EXPECT_FLOAT_EQ(app->ui_scale, 1.1f);
    press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_RGUI);
    EXPECT_LT(app->pan_x, 0.0f);
    press(SDLK_s, SDL_SCANCODE_S, KMOD_LGUI);
    EXPECT_TRUE(app->debug_capture_requested);
    press(SDLK_F12, SDL_SCANCODE_F12, KMOD_LGUI);
    EXPECT_TRUE(s->introspection.enabled);
    // sent still holds 10 from the Ctrl and F12 presses, so equality means that none of the four
    // Gui presses arrived at the listener.
    EXPECT_EQ(keys_seen, sent);
    vxui_destroy(s);
    app->vxui_state = nullptr;
}

// Any other focused widget gets the Ctrl keys the window has no use for (a
// text field's Ctrl+A), while zoom, pan and capture stay the window's.
TEST_F(AppKeys, CtrlKeysTheWindowDoesNotUseReachTheFocusedWidget) {
    app->vxui_state = vxui_init();
    VXUI_State* s = app->vxui_state;
    const VXUI_HandleId root = vxui_tree_add_widget(s, VXUI_WidgetKind::Panel, "root", -1);
    const VXUI_HandleId field = vxui_tree_add_widget(s, VXUI_WidgetKind::TextInput, "field", root);
    std::vector<int32_t> seen;
    vxui_add_event_listener(vxui_tree_get_widget_base(s, field),
                            {VXUI_EventType::KeyDown,
                             [](VXUI_Event* e, VXUI_WidgetBase*, void* u) {
                                 // The listener is registered for KeyDown, which is what makes the
                                 // cast to VXUI_KeyEvent valid. Scancodes are stored so that the
                                 // order of arrival can be compared too.
                                 static_cast<std::vector<int32_t>*>(u)->push_back(
                                     reinterpret_cast<VXUI_KeyEvent*>(e)->scancode);
                                 return true;
                             },
                             &seen, false, true});
    s->focus_manager.focused_widget = field;
    press(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    press(SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL);
    press(SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL);
    EXPECT_FLOAT_EQ(app->ui_scale, 1.1f);
    press(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL);
    EXPECT_LT(app->pan_x, 0.0f);
    press(SDLK_0, SDL_SCANCODE_0, KMOD_LCTRL);
    EXPECT_FLOAT_EQ(app->ui_scale, 1.0f);
    EXPECT_EQ(app->pan_x, 0.0f);
    press(SDLK_s, SDL_SCANCODE_S, KMOD_LCTRL);
    EXPECT_TRUE(app->debug_capture_requested);
    // Six keys were pressed with Ctrl and two arrived. Equals, Right, 0 and S were used by the
    // window and must not be delivered a second time to the field.
    EXPECT_EQ(seen, (std::vector<int32_t>{SDL_SCANCODE_A, SDL_SCANCODE_C}));
    // With nothing focused no widget asked for keys: the key is dropped.
    s->focus_manager.focused_widget = -1;
    EXPECT_TRUE(press(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL));
    EXPECT_EQ(seen.size(), 2u);
    vxui_destroy(s);
    app->vxui_state = nullptr;
}

TEST_F(AppKeys, F12TogglesTheInspector) {
    app->vxui_state = vxui_init();
    press(SDLK_F12, SDL_SCANCODE_F12);
    EXPECT_TRUE(app->vxui_state->introspection.enabled);
    // A marker value: it differs from whatever position opening the inspector chose, so a reset on
    // closing would show.
    app->vxui_state->introspection.window_x = 77;
    press(SDLK_F12, SDL_SCANCODE_F12);
    EXPECT_FALSE(app->vxui_state->introspection.enabled);
    EXPECT_EQ(app->vxui_state->introspection.window_x, 77);  // closing leaves the position
    vxui_destroy(app->vxui_state);
    app->vxui_state = nullptr;
}

// The transform divides by the scale and then subtracts the pan: x = 10 / 2 - 1 = 4 and y = 20 / 2
// + 1 = 11. With a null application the coordinates stay as they are, which is why the first call
// can be followed by the second on the same variables.
TEST_F(AppKeys, WindowToUiAppliesScaleAndPan) {
    float x = 10, y = 20;
    vxui_window_to_ui(nullptr, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    app->ui_scale = 2.0f;
    app->pan_x = 1;
    app->pan_y = -1;
    vxui_window_to_ui(app.get(), &x, &y);  // no window: one pixel per unit
    EXPECT_FLOAT_EQ(x, 4.0f);
    EXPECT_FLOAT_EQ(y, 11.0f);
}

TEST_F(AppKeys, QuitAndFingerEntriesOfTheEventTable) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(vxui_event_recorder_record(app.get(), &quit));  // nothing before start-up
    app->initialized = true;
    // After start-up the same event returns false, the signal to stop.
    EXPECT_FALSE(vxui_event_recorder_record(app.get(), &quit));

    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 7;
    // Finger positions are fractions of the surface, not pixels. Both fingers have y = 0, so the
    // distance is (0.4 - 0.1) * 1000 = 300 pixels. The pinch starts when the second finger lands
    // and remembers that distance.
    f.tfinger.x = 0.1f;
    vxui_event_recorder_record(app.get(), &f);
    f.tfinger.fingerId = 8;
    f.tfinger.x = 0.4f;
    vxui_event_recorder_record(app.get(), &f);
    EXPECT_TRUE(app->pinch_active);
    EXPECT_FLOAT_EQ(app->pinch_initial_distance, 300.0f);
    f.type = SDL_FINGERUP;
    f.tfinger.fingerId = 9;  // neither finger: the pinch goes on
    vxui_event_recorder_record(app.get(), &f);
    EXPECT_TRUE(app->pinch_active);
    f.tfinger.fingerId = 8;
    vxui_event_recorder_record(app.get(), &f);
    EXPECT_FALSE(app->pinch_active);
    // Lifting one of the two fingers also clears the stored id of the other, although finger 7 is
    // still down.
    EXPECT_EQ(app->pinch_finger1_id, 0);
}

// Has to be a global because the upkeep hook is a captureless lambda without a userdata argument,
// so it cannot reach a local of the test. The test clears it before use.
std::vector<std::pair<VXUI_UIIndex, float>> g_upkeep;

TEST_F(AppKeys, UpdateCountsTheFrameAndVisitsTheKindsThatAskForUpkeep) {
    app->vxui_state = vxui_init();
    VXUI_State* s = app->vxui_state;
    const VXUI_HandleId root = vxui_tree_add_widget(s, VXUI_WidgetKind::Panel, "root", -1);
    vxui_tree_add_widget(s, VXUI_WidgetKind::Label, "l1", root);
    vxui_tree_add_widget(s, VXUI_WidgetKind::Button, "b", root);
    vxui_tree_add_widget(s, VXUI_WidgetKind::Label, "l2", root);
    g_upkeep.clear();
    vxui_set_widget_upkeep(VXUI_WidgetKind::Label,
                           [](VXUI_State*, VXUI_UIIndex i, float dt) { g_upkeep.emplace_back(i, dt); });
    // Static for the same reason: the captureless update callback can name it. The separate
    // assignment resets it when the test runs again in one process, since a static initializer
    // runs once.
    static int callbacks = 0;
    callbacks = 0;
    app->on_update_callback = [](VXUI_State*, VX_Dev_App*) { ++callbacks; };
    app->app.delta_time = 0.25f;

    // delta_time, hook and callback are all in place here, so the missing start-up flag is what
    // holds the update back.
    vx_app_on_update(app.get());  // before start-up: nothing
    EXPECT_EQ(app->event_frame_count, 0);
    EXPECT_TRUE(g_upkeep.empty());
    app->initialized = true;
    vx_app_on_update(app.get());
    EXPECT_EQ(app->event_frame_count, 1);
    // Indices follow insertion: root 0, l1 1, b 2, l2 3. The two labels are visited in that order
    // with the frame's delta time, and the panel and the button are passed over.
    EXPECT_EQ(g_upkeep, (std::vector<std::pair<VXUI_UIIndex, float>>{{1, 0.25f}, {3, 0.25f}}));
    EXPECT_EQ(callbacks, 1);

    // The hook is registered per widget kind and not per state, so destroying the state would not
    // remove it. Without this line it could run in later tests. The next update confirms that the
    // list stays at two entries while the callback still runs.
    vxui_set_widget_upkeep(VXUI_WidgetKind::Label, nullptr);
    vx_app_on_update(app.get());
    EXPECT_EQ(g_upkeep.size(), 2u);
    EXPECT_EQ(callbacks, 2);
    vxui_destroy(s);
    app->vxui_state = nullptr;
}

// The structs start with every feature false and are filled step by step. With multiDrawIndirect
// alone, five needed features are missing and the message names dynamicRendering, so that one is
// checked ahead of the rest. A null result means nothing is missing.
TEST(RendererFeatures, FirstMissingFeatureInOrder) {
    VkPhysicalDeviceFeatures f10{};
    VkPhysicalDeviceVulkan11Features f11{};
    VkPhysicalDeviceVulkan12Features f12{};
    VkPhysicalDeviceVulkan13Features f13{};
    f10.multiDrawIndirect = VK_TRUE;
    EXPECT_STREQ(vx_missing_renderer_feature(f10, f11, f12, f13),
                 "FATAL: Device does not support dynamicRendering (Vulkan 1.3)");
    f13.dynamicRendering = f12.descriptorIndexing = f12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    f12.runtimeDescriptorArray = VK_TRUE;
    // rfind with position 0 can match at the start of the string only, so this compares the
    // beginning of the message and leaves its remaining words free.
    EXPECT_EQ(std::string(vx_missing_renderer_feature(f10, f11, f12, f13)).rfind("FATAL: shaderDrawParameters", 0), 0u);
    f11.shaderDrawParameters = VK_TRUE;
    EXPECT_EQ(vx_missing_renderer_feature(f10, f11, f12, f13), nullptr);
}

}  // namespace
