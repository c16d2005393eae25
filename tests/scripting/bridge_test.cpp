// Evaluation, loading and the prelude: errors are reported with their
// position and evaluation goes on; paths reach Scheme as strings.
#include "script_fixture.h"

#include "chez_fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Exercises the bridge between C++ and Chez Scheme: evaluating text, loading files, calling the
// sys- procedures, running startup scripts and stopping endless ones. Tests hand text to chez_eval
// or a path to chez_load_file, capture what is printed, and often evaluate again to show that
// Scheme still works. Definitions last from one evaluation to the next, so a test can ask which
// names are bound to see how far a load got. Temp_Dir holds the script files in a uniquely named
// folder and deletes it with its contents on leaving scope, so it must outlive the loads that use
// it.
struct Temp_Dir {
    fs::path path;
    Temp_Dir() {
        std::string templ = (fs::temp_directory_path() / "scripting-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of a
        // string and not a literal.
        path = mkdtemp(templ.data());
    }
    ~Temp_Dir() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& text) const {
        fs::path p = path / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is returned.
        std::ofstream(p) << text;
        return p;
    }
};

}  // namespace

TEST_F(Script_Test, EvalTakesTheFirstDatumOnlyAndEmptyTextsAreVoid) {
    // The second form would raise if it ran. A result of 3 shows that reading ended after the
    // first datum.
    ptr v = reinterpret_cast<ptr>(chez_eval("(+ 1 2) (error 'x \"never evaluated\")"));
    ASSERT_TRUE(Sfixnump(v));
    EXPECT_EQ(Sfixnum_value(v), 3);
    for (const char* text : {"", "   \n\t", "; only a comment\n"}) {
        EXPECT_TRUE(chez_is_void(chez_eval(text))) << '"' << text << '"';
    }
    // Non-ASCII text arrives as UTF-8, not byte by byte.
    EXPECT_EQ(eval("(string-length \"h\xc3\xa9\")"), "2");
}

TEST_F(Script_Test, TheFuzzExpressionCheckFailsOnAVoidResultAndSaysSo) {
    // The last column is the exact standard output, empty for a pass. The failing (car '()) is
    // reported as void too, because chez_eval returns void after an error.
    const struct {
        const char* text;
        bool passes;
        const char* out;
    } cases[] = {
        {"(* 7 6)", true, ""},
        {"(void)", false, "  FAIL: eval returned void for: (void)\n"},
        {"(car '())", false, "  FAIL: eval returned void for: (car '())\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        // The result is kept until the capture has ended, so that a failed expectation prints to
        // the real output.
        const bool passed = chez_fuzz_check_expression(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.text;
        EXPECT_EQ(passed, c.passes) << c.text;
    }
}

TEST_F(Script_Test, AnEvaluationErrorIsReportedWithItsPositionAndLaterEvaluationsRun) {
    // Positions are line and column, both counted from 1: two newlines and three spaces put (car
    // 5) at 3:4. An unfinished list is reported where it opens, and raising a plain symbol is
    // reported like any other error.
    struct Case {
        const char* text;
        const char* position;
        const char* message;
    } cases[] = {
        {"\n\n   (car 5)", "<eval>:3:4", "car"},
        {"(undefined-procedure-xyz 1)", "<eval>:1:1", "undefined-procedure-xyz"},
        {"(raise 'plain-symbol)", "<eval>:1:1", "plain-symbol"},
        {"(1 2", "<eval>:1:1", "unexpected end-of-file"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(chez_is_void(chez_eval(c.text))) << c.text;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("Scheme error at ") + c.position + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(eval("(* 6 7)"), "42");
    }
}

TEST_F(Script_Test, LoadingStopsAtTheFirstFailingFormAndNamesItsLine) {
    Temp_Dir dir;
    // The comment line counts and the failing form is indented by two spaces, hence 3:3 below. The
    // form before it stays in effect and the one after it never runs.
    fs::path file = dir.write("t.scm",
                              "(define loaded-before 1)\n"
                              "; a comment line\n"
                              "  (vector-ref (vector) 3)\n"
                              "(define loaded-after 1)\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(chez_load_file(file.string()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Scheme error at " + file.string() + ":3:3: "), std::string::npos) << err;
    EXPECT_EQ(eval("loaded-before"), "1");
    EXPECT_EQ(eval("(top-level-bound? 'loaded-after)"), "#f");

    testing::internal::CaptureStderr();
    // A file that cannot be opened also gives false, with its name in the report.
    EXPECT_FALSE(chez_load_file((dir.path / "missing.scm").string()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.scm"), std::string::npos);

    fs::path good = dir.write("good.scm", "(define good-1 10)\n(define good-2 (+ good-1 1))\n");
    EXPECT_TRUE(chez_load_file(good.string()));
    // good-2 is computed from good-1, so 11 also shows that the forms ran in order.
    EXPECT_EQ(eval("good-2"), "11");
}

// A path is data: quotes, backslashes and what would close a `(load "...")`
// expression stay part of the file name.
TEST_F(Script_Test, AScriptPathIsNeverReadAsSource) {
    Temp_Dir dir;
    fs::path file = dir.write("a\"b\\c\") (define injected-by-path 1) (\".scm", "(define loaded-through-odd-path 7)\n");
    EXPECT_TRUE(chez_load_file(file.string()));
    EXPECT_EQ(eval("loaded-through-odd-path"), "7");
    EXPECT_EQ(eval("(top-level-bound? 'injected-by-path)"), "#f");

    // The same path now takes the other route, as a pending script that the next frame loads.
    script = file.string();
    script_pending = true;
    // Resetting the variable makes the final 7 proof of a second load. The set! relies on the
    // first load having defined it.
    chez_eval("(set! loaded-through-odd-path 0)");
    frame();
    EXPECT_FALSE(script_pending);
    EXPECT_EQ(eval("loaded-through-odd-path"), "7");
}

TEST_F(Script_Test, ThePreludeBindsAllThirtyTwoNames) {
    const char* names[] = {
        "sys-llm-init", "sys-llm-shutdown", "sys-llm-has-api-key?", "sys-llm-submit", "sys-llm-cancel",
        "sys-llm-pending-count", "sys-focus", "sys-unfocus", "sys-click", "sys-click-at", "sys-type",
        "sys-clear-text", "sys-key-down", "sys-key-up", "sys-mouse-move", "sys-scroll", "sys-widget-exists?",
        "sys-widget-focused?", "sys-widget-text", "sys-widget-bounds", "sys-widget-bounds-str", "sys-wait-frames",
        "sys-set-default-yield", "sys-current-frame", "sys-schedule-callback", "sys-exit", "sys-screenshot",
        "sys-await-register", "sys-await-cancel", "sys-await-check", "sys-get-actions", "sys-get-actions-json",
    };
    // procedure? only inspects the value, so names such as sys-exit can be listed without being
    // run.
    for (const char* n : names) EXPECT_EQ(eval(std::string("(procedure? ") + n + ")"), "#t") << n;
    // After a failed init the other calls still answer, with #f or a count of 0, instead of
    // raising.
    EXPECT_EQ(eval("(list (sys-llm-init) (sys-llm-has-api-key?) (sys-llm-submit 1 \"a\" \"b\" \"c\" 2) "
                   "(sys-llm-cancel 1) (sys-llm-pending-count))"),
              "(#f #f #f #f 0)");
}

// The run time starts without its compiler and loads it before the first
// script: a script still builds foreign procedures, compiles, and evaluates
// through the compiler.
TEST_F(Script_Test, ScriptsSeeTheWholeLanguageThoughTheRunTimeStartsWithoutTheCompiler) {
    // An arbitrary frame number that the first case must read back through a foreign procedure
    // built by the script itself.
    app.frame = 41;
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"((foreign-procedure \"sys_current_frame\" () int))", "41"},
        {"(integer? (foreign-callable-entry-point (foreign-callable (lambda () 1) () int)))", "#t"},
        {"(compile '(let ([x 6]) (* x 7)))", "42"},
        {"(eq? (current-eval) compile)", "#t"},
        {"(eval '(let loop ([i 0]) (if (= i 3) i (loop (+ i 1)))))", "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.text), c.written) << c.text;
}

TEST_F(Script_Test, TheStartupRootComesFromVxRootOrTheInstallationNeverTheWorkingFolder) {
    Temp_Dir dir;
    // The folder is given a Makefile, scheme, src and bin so that it looks like a root, yet being
    // the working folder must not be enough to choose it.
    fs::create_directories(dir.path / "scheme");
    fs::create_directories(dir.path / "src");
    fs::create_directories(dir.path / "bin");
    dir.write("Makefile", "");
    // This script defines the list and the others push onto its front, so the result reads in
    // reverse: (llm stdlib keycodes) means keycodes ran first. The set! forms in the others need
    // this definition to exist.
    dir.write("scheme/keycodes.scm", "(define startup-order (list 'keycodes))\n");
    dir.write("scheme/vx-stdlib.scm", "(set! startup-order (cons 'stdlib startup-order))\n");
    dir.write("scheme/vx-llm.scm", "(set! startup-order (cons 'llm startup-order))\n");

    fs::path saved = fs::current_path();
    fs::current_path(dir.path);
    unsetenv("VX_ROOT");
    // The test binary lives in a build folder without bin/ and scheme/.
    EXPECT_EQ(chez_startup_script_root(), "");
    chez_load_startup_scripts();
    EXPECT_EQ(eval("(top-level-bound? 'startup-order)"), "#f");
    // Leaving the folder before the second half means only VX_ROOT can lead to it.
    fs::current_path(saved);

    setenv("VX_ROOT", dir.path.c_str(), 1);
    chez_load_startup_scripts();
    // The environment belongs to the whole process, so the variable is removed before later tests
    // can see it.
    unsetenv("VX_ROOT");
    EXPECT_EQ(eval("startup-order"), "(llm stdlib keycodes)");
}

// A script that never returns is stopped by a close request, however it
// loops, and by the heap limit when it allocates; the next evaluation runs.
TEST_F(Script_Test, AClosedWindowOrTheHeapLimitStopsARunawayScript) {
    const char* const endless[] = {
        "(let loop () (loop))",
        "(let loop ([n 0]) (loop (+ n 1)))",
        // Its own handler never sees the stop, so it cannot keep going.
        "(let retry () (guard (e [#t (retry)]) (let loop () (loop))))",
        "(with-exception-handler (lambda (e) (let loop () (loop))) (lambda () (let loop () (loop))))",
    };
    for (const char* text : endless) {
        // The request is set before evaluation starts, so no second thread is needed to interrupt
        // the loop.
        app.close_requested = true;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(chez_is_void(chez_eval(text))) << text;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Scheme script <eval> stopped: the window was asked to close\n"), std::string::npos)
            << text << ": " << err;
        // Cleared first, so the follow-up evaluation runs without a pending close request.
        app.close_requested = false;
        EXPECT_EQ(eval("(* 6 7)"), "42");
    }
    EXPECT_GT(app.close_polls, 0);

    // A file's endless form is named by the file; the load fails there.
    Temp_Dir dir;
    // Only the middle form is endless: before must be bound afterwards, and after must not.
    const fs::path file = dir.write("spin.scm", "(define before 1)\n(let loop () (loop))\n(define after 2)\n");
    app.close_requested = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(chez_load_file(file.string()));
    const std::string err = testing::internal::GetCapturedStderr();
    app.close_requested = false;
    EXPECT_NE(err.find("Scheme script " + file.string() + " stopped: the window was asked to close"), std::string::npos)
        << err;
    EXPECT_EQ(eval("before"), "1");
    EXPECT_EQ(eval("(top-level-bound? 'after)"), "#f");

    // 64 shifted left by 20 is 67108864 bytes, which the message reports as 64 MiB.
    chez_set_heap_limit(uint64_t(64) << 20);
    testing::internal::CaptureStderr();
    // The list keeps every vector reachable, so collecting garbage cannot help. At about 8 KB per
    // vector on a 64-bit build, roughly eight thousand of them reach the limit.
    EXPECT_TRUE(chez_is_void(chez_eval("(let loop ([l '()]) (loop (cons (make-vector 1000 0) l)))")));
    const std::string heap = testing::internal::GetCapturedStderr();
    EXPECT_NE(heap.find("Scheme script <eval> stopped: the Scheme heap passed its limit of 64 MiB\n"),
              std::string::npos)
        << heap;
    // What it held was let go, and scripts that stay below the limit run.
    EXPECT_LT(std::stoull(eval("(bytes-allocated)")), uint64_t(64) << 20);
    EXPECT_EQ(eval("(length (make-list 100000 0))"), "100000");
    // Raised to 1 GiB so that whatever runs next is not held to the small limit.
    chez_set_heap_limit(uint64_t(1) << 30);
}
