// The UI procedures as scripts call them: input goes through the routers,
// queries read the tree, and every failure is a result.
#include "script_fixture.h"

#include "vxui_events.h"
#include "vxui_handlers.h"
#include "vxui_widget_overlays.h"

namespace {

// Calls the sys- procedures through eval and compares the written Scheme result with exact text.
// Effects are then checked from the C++ side, through g_clicks, a FocusLost listener, the focus
// manager or the fake application's counters, so an answer of #t is not the whole proof. The click
// handler is registered without userdata, which is why the count is a global that a test sets to 0
// before it clicks.
int g_clicks = 0;
void count_click(std::string_view, void*) { g_clicks += 1; }

}  // namespace

TEST_F(Script_Test, ClickGoesThroughTheRoutersToTheButtonsHandler) {
    g_clicks = 0;
    vxui_register_button_handler(state, "ok", count_click, nullptr);
    EXPECT_EQ(eval("(sys-click \"ok\")"), "#t");
    EXPECT_EQ(g_clicks, 1);
    // The point lies 2 units inside the button's top left corner. std::to_string writes decimals,
    // so Scheme reads the coordinates as flonums.
    VXUI_Rect r = base("ok")->box_model.computed_rect;
    EXPECT_EQ(eval("(sys-click-at " + std::to_string(r.x + 2) + " " + std::to_string(r.y + 2) + ")"), "#t");
    EXPECT_EQ(g_clicks, 2);
    // Names are compared byte for byte.
    EXPECT_EQ(eval("(list (sys-click \"OK\") (sys-click \"\") (sys-widget-exists? \"Ok\"))"), "(#f #f #f)");
    EXPECT_EQ(g_clicks, 2);
}

TEST_F(Script_Test, FocusAndUnfocusMoveTheFocusLikeAUserWould) {
    EXPECT_EQ(eval("(sys-focus \"entry\")"), "#t");
    // Scheme may evaluate the arguments of list in any order. That makes no difference here,
    // because the refused focus on status leaves entry focused.
    EXPECT_EQ(eval("(list (sys-widget-focused? \"entry\") (sys-focus \"status\") (sys-widget-focused? \"entry\"))"),
              "(#t #f #t)");

    int lost = 0;
    vxui_add_event_listener(base("entry"), {VXUI_EventType::FocusLost,
                                            [](VXUI_Event*, VXUI_WidgetBase*, void* u) {
                                                *static_cast<int*>(u) += 1;
                                                // False leaves the event unhandled, so counting it
                                                // does not change where it goes next.
                                                return false;
                                            },
                                            &lost, false, true});
    EXPECT_EQ(eval("(sys-unfocus)"), "#t");
    // The manager's index, the FocusLost count and the widget's own flag are separate records of
    // one change and have to agree.
    EXPECT_EQ(state->focus_manager.focused_widget, -1);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(base("entry")->flags & vxui_bit(Widget_Flag::Focused));
    // With nothing focused, typing and clearing answer #f, yet key and mouse events are still
    // accepted.
    EXPECT_EQ(eval("(list (sys-widget-focused? \"entry\") (sys-type \"x\") (sys-clear-text) (sys-key-down 13 0) "
                   "(sys-key-up 13 255) (sys-mouse-move 1.0 2.0))"),
              "(#f #f #f #t #t #t)");
}

TEST_F(Script_Test, QueriesReadTextsAndRectangles) {
    // A slider without text, an empty entry and an unknown name answer the same empty string, so
    // the text cannot tell whether a widget exists.
    EXPECT_EQ(eval("(map sys-widget-text '(\"ok\" \"status\" \"combo\" \"slide\" \"entry\" \"nope\"))"),
              "(\"OK\" \"idle\" \"two\" \"\" \"\" \"\")");
    // The first text stays whole on the Scheme side after the buffer is reused.
    EXPECT_EQ(eval("(let* ([a (sys-widget-text \"status\")] [b (sys-widget-text \"ok\")]) (list a b))"),
              "(\"idle\" \"OK\")");

    VXUI_Rect r = base("status")->box_model.computed_rect;
    char want[128];
    std::snprintf(want, sizeof want, "\"(%.3f %.3f %.3f %.3f)\"", r.x, r.y, r.w, r.h);
    EXPECT_EQ(eval("(sys-widget-bounds-str \"status\")"), want);
    EXPECT_EQ(eval("(sys-widget-bounds-str \"nope\")"), "\"\"");
    // The 16 bytes hold four floats at offsets 0, 4, 8 and 12. let* makes the call come before the
    // reads, and map has copied the values into v before the memory is freed. The expected list
    // goes through eval too, so both sides are printed by Scheme.
    EXPECT_EQ(eval("(let* ([m (foreign-alloc 16)]"
                   "       [f (lambda (i) (make-ftype-pointer float (+ m (* 4 i))))]"
                   "       [ok (sys-widget-bounds \"status\" (f 0) (f 1) (f 2) (f 3))]"
                   "       [v (map (lambda (i) (ftype-ref float () (f i))) '(0 1 2 3))])"
                   "  (foreign-free m) (cons ok v))"),
              eval("(list #t " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
                   std::to_string(r.h) + ")"));
}

TEST_F(Script_Test, WithoutStateOrApplicationEveryProcedureAnswersItsFailureValue) {
    chez_register_foreign(nullptr, nullptr);
    // Failure is not #f throughout: texts are empty, the frame is 0, the action lists are
    // well-formed but empty, and the wait and the yield setting still answer #t.
    EXPECT_EQ(eval("(list (sys-widget-exists? \"ok\") (sys-click \"ok\") (sys-focus \"entry\") (sys-unfocus) "
                   "(sys-click-at 1.0 1.0) (sys-key-down 1 0) (sys-widget-text \"ok\") (sys-current-frame) "
                   "(sys-screenshot \"s\") (sys-schedule-callback 1 \"(+ 1 1)\") (sys-await-check 0 \"ok\" \"\") "
                   "(sys-get-actions) (sys-get-actions-json) (sys-wait-frames 60) (sys-set-default-yield 1))"),
              "(#f #f #f #f #f #f \"\" 0 #f #f #f \"()\" \"{\\\"actions\\\":[]}\" #t #t)");
}

TEST_F(Script_Test, FrameCounterAndExitReachTheApplication) {
    // Set without running a frame, so the answer has to come from the hook.
    app.frame = 41;
    EXPECT_EQ(eval("(sys-current-frame)"), "41");
    EXPECT_EQ(eval("(sys-exit)"), "#t");
    EXPECT_EQ(app.quits, 1);
}

TEST_F(Script_Test, WithAModalOpenOnlyItsSubtreeIsListedAndClicked) {
    load(R"(widget root: VBox {
  widget ok: Button { text: "OK" height: 40 width: 100 }
  widget dialog: Panel { height: 100 width: 300 widget yes: Button { text: "Yes" height: 40 width: 100 } }
})");
    g_clicks = 0;
    vxui_register_button_handler(state, "ok", count_click, nullptr);
    Widget_Overlay_Options modal;
    modal.modal = true;
    ASSERT_TRUE(widget_overlay_show_modal(state, vxui_find_widget_by_name(state, "dialog"), {}, modal));
    // The answer is a string, so it is read back into a list and cut to kind and name. The button
    // outside the dialog must not appear.
    EXPECT_EQ(eval("(let ([as (read (open-input-string (sys-get-actions)))]) (map (lambda (a) (list (car a) (cadr a))) as))"),
              "((click \"yes\") (focus \"yes\"))");
    // The answer is not compared; what counts is that the handler behind the modal stays silent.
    chez_eval("(sys-click \"ok\")");
    EXPECT_EQ(g_clicks, 0);
}
