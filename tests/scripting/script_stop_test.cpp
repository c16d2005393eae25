// What a script cannot get past: a close request reaches it inside a wait,
// one allocation cannot pass the heap limit, a script that switches its
// stop off ends the program with a message instead of holding the window,
// and (exit N) ends the program with the script and the status named.
#include "script_fixture.h"

#include "chez_script_watch.h"

#include <chrono>
#include <thread>

namespace {

const char* const k_close_message = "stopped: the window was asked to close\n";

}  // namespace

// The close arrives while the script waits; the wait ends at once and the
// script is stopped there, however it waits and even with interrupts off.
TEST_F(Script_Test, AWaitingScriptIsStoppedByACloseRequest) {
    const char* const waits[] = {
        "(sys-wait-frames 100000)",
        "(let loop () (sys-wait-frames 1) (loop))",
        "(begin (disable-interrupts) (let loop () (sys-wait-frames 1) (loop)))",
        "(guard (e [#t (let loop () (sys-wait-frames 1) (loop))]) (sys-wait-frames 100000))",
    };
    for (const char* text : waits) {
        app.close_requested = false;
        std::thread closer([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            app.close_requested = true;
        });
        testing::internal::CaptureStderr();
        EXPECT_TRUE(chez_is_void(chez_eval(text))) << text;
        const std::string err = testing::internal::GetCapturedStderr();
        closer.join();
        EXPECT_NE(err.find(std::string("Scheme script <eval> ") + k_close_message), std::string::npos)
            << text << ": " << err;
        app.close_requested = false;
        EXPECT_EQ(eval("(* 6 7)"), "42");
    }
}

// Asked for at once, a block past the limit is refused before it is made,
// with the heap limit's message; the program and later scripts go on.
TEST_F(Script_Test, OneAllocationPastTheHeapLimitIsStoppedBeforeItIsMade) {
    const char* const requests[] = {
        "(make-string 400000000)",
        "(define held (make-bytevector 3000000000))",
        "(make-bytevector 30000000000 0)",
        "(make-vector 200000000 0)",
        "(make-fxvector 200000000)",
        "(length (make-list 100000000))",
    };
    for (const char* text : requests) {
        const uint64_t mapped_before = script_watch_mapped_bytes();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(chez_is_void(chez_eval(text))) << text;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Scheme script <eval> stopped: the Scheme heap passed its limit of 1024 MiB\n"),
                  std::string::npos)
            << text << ": " << err;
        EXPECT_LT(script_watch_mapped_bytes(), mapped_before + (uint64_t(256) << 20)) << text;
    }
    EXPECT_EQ(eval("(top-level-bound? 'held)"), "#f");
    EXPECT_EQ(eval("(list (string-length (make-string 1000 #\\a)) (bytevector-length (make-bytevector 5)))"),
              "(1000 5)");
}

// What an earlier script switched off is on again for the next one.
TEST_F(Script_Test, EachScriptStartsWithItsStopInPlace) {
    for (const char* text : {"(disable-interrupts)", "(begin (disable-interrupts) (disable-interrupts))",
                             "(set-timer 0)", "(timer-interrupt-handler void)", "(collect-request-handler void)",
                             "(collect-trip-bytes (expt 2 40))"})
        chez_eval(text);
    app.close_requested = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(chez_is_void(chez_eval("(let loop () (loop))")));
    const std::string err = testing::internal::GetCapturedStderr();
    app.close_requested = false;
    EXPECT_NE(err.find(k_close_message), std::string::npos) << err;

    chez_set_heap_limit(uint64_t(64) << 20);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(chez_is_void(chez_eval("(let loop ([l '()]) (loop (cons l l)))")));
    const std::string heap = testing::internal::GetCapturedStderr();
    chez_set_heap_limit(uint64_t(1) << 30);
    EXPECT_NE(heap.find("stopped: the Scheme heap passed its limit of 64 MiB\n"), std::string::npos) << heap;
}

// A script that replaces the collector's handler still meets the limit
// through the timer; the program goes on.
TEST_F(Script_Test, ReplacingTheCollectorsHandlerDoesNotLiftTheLimit) {
    chez_set_heap_limit(uint64_t(64) << 20);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(chez_is_void(chez_eval("(begin (collect-request-handler void) (let loop ([l '()]) (loop (cons l l))))")));
    const std::string err = testing::internal::GetCapturedStderr();
    chez_set_heap_limit(uint64_t(1) << 30);
    EXPECT_NE(err.find("Scheme script <eval> stopped: the Scheme heap passed its limit of 64 MiB\n"), std::string::npos)
        << err;
    EXPECT_LT(std::stoull(eval("(bytes-allocated)")), uint64_t(64) << 20);
}

// The last resort: a script that turned every stop of its own off cannot
// keep a close request waiting, nor grow the heap without bound; the
// program ends, naming the script, and nothing the script does prevents it.
TEST_F(Script_Test, AScriptThatSwitchesItsStopOffEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const deaf[] = {
        "(begin (disable-interrupts) (let loop () (loop)))",
        "(begin (set-timer 0) (let loop () (loop)))",
        "(begin (timer-interrupt-handler (lambda () (set-timer 1000))) (let loop () (loop)))",
        "(dynamic-wind void (lambda () (let loop () (loop))) (lambda () (let loop () (loop))))",
        "(let ([wait (foreign-procedure \"sys_wait_frames\" (int) boolean)])"
        "  (disable-interrupts) (let loop () (wait 1) (loop)))",
    };
    for (const char* text : deaf) {
        EXPECT_EXIT(
            {
                script_watch_set_close_deadline(1.0);
                app.close_requested = true;
                chez_eval(text);
            },
            testing::ExitedWithCode(1),
            "Scheme script <eval> stopped: the window was asked to close and the script would not stop; the "
            "program ends")
            << text;
    }
    EXPECT_EXIT(
        {
            chez_set_heap_limit(uint64_t(64) << 20);
            chez_eval("(begin (collect-request-handler void) (set-timer 0) (let loop ([l '()]) (loop (cons l l))))");
        },
        testing::ExitedWithCode(1),
        "Scheme script <eval> stopped: the Scheme heap passed its limit of 64 MiB and the script would not stop; the "
        "program ends");
}

// (exit N) ends the program after the frame like a close, with N as its
// status, and says which script asked; the script stops there.
TEST_F(Script_Test, ExitFromAScriptNamesTheScriptAndTheStatus) {
    const struct {
        const char* text;
        int status;
    } cases[] = {
        {"(begin (exit 7) (set! went-on #t))", 7},
        {"(exit)", 0},
        {"(exit #f)", 1},
        {"(exit 4096)", 1},
        {"(guard (e [#t (set! went-on #t)]) (exit 3))", 3},
        {"(abort)", 1},
    };
    chez_eval("(define went-on #f)");
    for (const auto& c : cases) {
        const int quits = app.quits;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(chez_is_void(chez_eval(c.text))) << c.text;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Scheme script <eval> ended the program with status " + std::to_string(c.status) + "\n"),
                  std::string::npos)
            << c.text << ": " << err;
        EXPECT_EQ(chez_script_exit_status(), c.status) << c.text;
        EXPECT_EQ(app.quits, quits + 1) << c.text;
    }
    EXPECT_EQ(eval("went-on"), "#f");
}
