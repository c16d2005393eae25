// The per-frame script step: command pacing, scheduled callbacks, awaits
// and their resumption, and the user's script after them.
#include "script_fixture.h"

namespace {

// Records every resumption as (id . satisfied) with the frame it came in.
constexpr const char* k_resume_hook =
    "(begin (define resumed '())"
    "       (define (*await-resume* id ok) (set! resumed (cons (list (sys-current-frame) id ok) resumed))))";

}  // namespace

TEST_F(Script_Test, ScreenshotsArePacedByTheDefaultYield) {
    chez_eval("(sys-set-default-yield 2)");
    // Arguments of a call are evaluated in no fixed order: sequence with let*.
    EXPECT_EQ(eval("(let* ([a (sys-screenshot \"a\")] [b (sys-screenshot \"b\")] [c (sys-screenshot \"c\")]) "
                   "(list a b c))"),
              "(#t #t #t)");
    std::vector<int64_t> taken_at;
    for (int i = 0; i < 8; ++i) {
        size_t before = app.screenshots.size();
        frame();
        if (app.screenshots.size() > before) taken_at.push_back(app.frame);
    }
    EXPECT_EQ(taken_at, (std::vector<int64_t>{1, 4, 7}));
    EXPECT_EQ(app.screenshots, (std::vector<std::string>{"a", "b", "c"}));

    // Without a yield they all run in one frame; an empty name does nothing.
    chez_eval("(sys-set-default-yield -5)");
    chez_eval("(begin (sys-screenshot \"x\") (sys-screenshot \"\") (sys-screenshot \"y\"))");
    app.screenshots.clear();
    frame();  // the last wait frame left by the yield of 2
    EXPECT_TRUE(app.screenshots.empty());
    frame();
    EXPECT_EQ(app.screenshots, (std::vector<std::string>{"x", "y"}));
}

TEST_F(Script_Test, AFullRingAndUnsafeNamesAreRefused) {
    for (int i = 0; i < SCRIPT_COMMAND_RING_SIZE; ++i) ASSERT_EQ(eval("(sys-screenshot \"n\")"), "#t") << i;
    EXPECT_EQ(eval("(sys-screenshot \"one-too-many\")"), "#f");
    EXPECT_EQ(script_command_count(), static_cast<size_t>(SCRIPT_COMMAND_RING_SIZE));
    script_lists_reset();
    struct Case {
        const char* name;
        const char* answer;
    } cases[] = {{"..", "#f"}, {"../x", "#f"}, {"a/../b", "#f"}, {"a/..", "#f"},
                 {"a..b", "#t"}, {"sub/name", "#t"}, {"...", "#t"}};
    for (const Case& c : cases) EXPECT_EQ(eval(std::string("(sys-screenshot \"") + c.name + "\")"), c.answer) << c.name;
}

TEST_F(Script_Test, CallbacksRunAtTheirFrameInTheOrderScheduled) {
    app.frame = 10;
    chez_eval("(define ran '())");
    EXPECT_EQ(eval("(let* ([r1 (sys-schedule-callback 1 \"(set! ran (cons 'b1 ran))\")]"
                   "       [r2 (sys-schedule-callback 0 \"(set! ran (cons 'now ran))\")]"
                   "       [r3 (sys-schedule-callback 1 \"(set! ran (cons 'b2 ran))\")]"
                   "       [r4 (sys-schedule-callback -3 \"(set! ran (cons 'negative ran))\")]"
                   "       [r5 (sys-schedule-callback 2 \"(begin (car 1) (set! ran (cons 'never ran)))\")]"
                   "       [r6 (sys-schedule-callback 2 \"(set! ran (cons 'after-error ran))\")]"
                   "       [r7 (sys-schedule-callback 1 \"\")])"
                   "  (list r1 r2 r3 r4 r5 r6 r7))"),
              "(#t #t #t #t #t #t #f)");
    frame();  // 11: everything due at 10 and 11
    EXPECT_EQ(eval("(reverse ran)"), "(now negative b1 b2)");
    testing::internal::CaptureStderr();
    frame();  // 12: the failing callback is reported, the next one still runs
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Scheme error at <eval>:1:1"), std::string::npos) << err;
    EXPECT_EQ(eval("(reverse ran)"), "(now negative b1 b2 after-error)");
    EXPECT_EQ(scheduled_callback_count(), 0u);

    // A callback scheduled by a callback with 0 frames waits for the next frame.
    chez_eval("(sys-schedule-callback 0 \"(sys-schedule-callback 0 \\\"(set! ran 'inner)\\\")\")");
    frame();
    EXPECT_EQ(scheduled_callback_count(), 1u);
    frame();
    EXPECT_EQ(eval("ran"), "inner");
}

// A callback that schedules itself twice would double the list and each
// frame's work: the list stops growing at its bound (the schedule answers
// #f there) and a frame runs a bounded number, the rest in later frames in
// their order.
TEST_F(Script_Test, ACallbackThatSchedulesItselfTwiceIsHeldToItsBounds) {
    chez_eval("(define runs 0)");
    chez_eval("(define refused 0)");
    chez_eval("(define (twice) (set! runs (+ runs 1))"
              "  (unless (sys-schedule-callback 0 \"(twice)\") (set! refused (+ refused 1)))"
              "  (unless (sys-schedule-callback 0 \"(twice)\") (set! refused (+ refused 1))))");
    chez_eval("(sys-schedule-callback 0 \"(twice)\")");
    int64_t before = 0;
    for (int i = 0; i < 40; ++i) {
        frame();
        const int64_t runs = std::stoll(eval("runs"));
        EXPECT_LE(runs - before, static_cast<int64_t>(SCHEDULED_CALLBACKS_PER_FRAME)) << "frame " << i;
        EXPECT_LE(scheduled_callback_count(), SCHEDULED_CALLBACK_MAX_PENDING) << "frame " << i;
        before = runs;
    }
    EXPECT_EQ(scheduled_callback_count(), SCHEDULED_CALLBACK_MAX_PENDING);
    EXPECT_GT(std::stoll(eval("refused")), 0);
    script_lists_reset();

    // Due callbacks past a frame's share keep their order across frames.
    chez_eval("(define order '())");
    const int n = static_cast<int>(SCHEDULED_CALLBACKS_PER_FRAME) + 10;
    for (int i = 0; i < n; ++i)
        chez_eval("(sys-schedule-callback 0 \"(set! order (cons " + std::to_string(i) + " order))\")");
    frame();
    EXPECT_EQ(eval("(length order)"), std::to_string(SCHEDULED_CALLBACKS_PER_FRAME));
    EXPECT_EQ(scheduled_callback_count(), 10u);
    frame();
    EXPECT_EQ(eval("(equal? (reverse order) (iota " + std::to_string(n) + "))"), "#t");
}

TEST_F(Script_Test, AwaitsResumeWhenMetOrTimedOut) {
    chez_eval(k_resume_hook);
    app.frame = 10;
    // id, type, name, text, frames
    EXPECT_EQ(eval("(list (sys-await-register 1 5 \"\" \"\" 3)"            // frame count: #t at 13
                   "      (sys-await-register 2 0 \"later\" \"\" 5)"       // never created: #f at 15
                   "      (sys-await-register 3 2 \"status\" \"done\" 0)"  // text: when it changes
                   "      (sys-await-register 4 5 \"\" \"\" 0)"            // frame count without deadline
                   "      (sys-await-register 5 1 \"nope\" \"\" 0)"        // not-exists: at once
                   "      (sys-await-register 6 7 \"ok\" \"\" 0)"
                   "      (sys-await-register 6 -1 \"ok\" \"\" 0))"),
              "(#t #t #t #t #t #f #f)");
    frame();  // 11
    EXPECT_EQ(eval("resumed"), "((11 5 #t))");
    frame();
    frame();  // 13
    EXPECT_EQ(eval("(car resumed)"), "(13 1 #t)");
    reinterpret_cast<VXUI_Label*>(base("status"))->text = "done";
    frame();  // 14
    EXPECT_EQ(eval("(car resumed)"), "(14 3 #t)");
    frame();  // 15
    EXPECT_EQ(eval("(car resumed)"), "(15 2 #f)");
    EXPECT_EQ(await_pending_count(), 1u);  // the frame count without deadline stays
    EXPECT_EQ(eval("(sys-await-cancel 4)"), "#t");
    EXPECT_EQ(eval("(sys-await-cancel 4)"), "#f");
}

TEST_F(Script_Test, AnAwaitRegisteredByACallbackIsCheckedInTheSameFrame) {
    chez_eval(k_resume_hook);
    chez_eval("(sys-schedule-callback 0 \"(sys-await-register 9 0 \\\"ok\\\" \\\"\\\" 0)\")");
    frame();
    EXPECT_EQ(eval("resumed"), "((1 9 #t))");
}

TEST_F(Script_Test, CancelRemovesTheEarlierOfTwoAwaitsWithOneId) {
    chez_eval(k_resume_hook);
    chez_eval("(begin (sys-await-register 7 0 \"absent\" \"\" 0) (sys-await-register 7 0 \"ok\" \"\" 0))");
    EXPECT_EQ(eval("(sys-await-cancel 7)"), "#t");
    frame();
    EXPECT_EQ(eval("resumed"), "((1 7 #t))");  // the later one, whose widget exists
}

TEST_F(Script_Test, TheThousandAndFirstAwaitIsRefusedUntilOneCompletes) {
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(await_register_with_id(i, 6, "", "", 0, 0));
    EXPECT_TRUE(await_register_with_id(1000, 5, "", "", 1, 0));
    EXPECT_FALSE(await_register_with_id(1001, 0, "ok", "", 0, 0));
    frame();  // the frame-count await completes
    EXPECT_TRUE(await_register_with_id(1001, 0, "ok", "", 0, 0));
}

TEST_F(Script_Test, ImmediateChecksAndAFailingResumeHook) {
    EXPECT_EQ(eval("(list (sys-await-check 0 \"ok\" \"\") (sys-await-check 1 \"ok\" \"\")"
                   "      (sys-await-check 2 \"status\" \"idle\") (sys-await-check 2 \"status\" \"idl\")"
                   "      (sys-await-check 4 \"ok\" \"\") (sys-await-check 5 \"\" \"\") (sys-await-check 7 \"ok\" \"\"))"),
              "(#t #f #t #f #t #f #f)");

    // Resumption without a hook is skipped; a hook that fails is reported and
    // the next completion is still delivered.
    await_register_with_id(1, 0, "ok", "", 0, 0);
    frame();
    EXPECT_EQ(await_pending_count(), 0u);
    chez_eval("(begin (define got '()) (define (*await-resume* id ok) (if (= id 1) (car '()) (set! got id))))");
    await_register_with_id(1, 0, "ok", "", 0, 0);
    await_register_with_id(2, 0, "ok", "", 0, 0);
    testing::internal::CaptureStderr();
    frame();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Scheme error in *await-resume*"), std::string::npos) << err;
    EXPECT_EQ(eval("got"), "2");
}

TEST_F(Script_Test, TheUsersScriptLoadsOnceAfterTheListsOfItsFrame) {
    char path[] = "/tmp/scripting-user-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "(define user-script-loads (+ 1 (if (top-level-bound? 'user-script-loads) "
                             "user-script-loads 0)))\n(sys-await-register 3 0 \"ok\" \"\" 1)\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    chez_eval(k_resume_hook);
    script = path;
    script_pending = true;
    frame();
    frame();
    unlink(path);
    EXPECT_EQ(eval("user-script-loads"), "1");
    // Registered after the await step with one frame: it times out at the
    // next step before its condition was ever tested.
    EXPECT_EQ(eval("resumed"), "((2 3 #f))");
}
