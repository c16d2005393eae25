// The test tools as programs: term_replay's three dumps and term_run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Returns standard output only; the exit status is dropped, so a command whose status or error
// text matters must send them to standard output itself.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

std::string bin() {
    const char* b = std::getenv("VX_BUILD_DIR");
    return std::string(b ? b : "../..") + "/bin/";
}

TEST(Tools, ReplayDumps) {
    // The octal bytes are one wide character in UTF-8. The colour change leaves no trace in a text
    // dump, and the unused third row still gives an empty line.
    std::string text = run("printf 'ab\\033[31mc\\r\\n\\344\\270\\255x' | " + bin() + "term_replay --rows 3 --cols 10");
    EXPECT_EQ(text, "abc\n\xe4\xb8\xadx\n\n");
    std::string replies = run("printf '\\033[5n\\033[6n' | " + bin() + "term_replay --dump replies");
    EXPECT_EQ(replies, "1b 5b 30 6e\n1b 5b 31 3b 31 52\n");
    std::string cells = run("printf '\\033[1;31mA' | " + bin() + "term_replay --rows 1 --cols 2 --dump cells");
    EXPECT_EQ(cells,
              "size 1 2\ncursor 0 1 wrap_pending=0\nrow 0 wrapped=0\n"
              "0 U+0041 w=1 fg=01000001 bg=00000000 attrs=01\n"
              "1 U+0000 w=1 fg=10000000 bg=00000000 attrs=00\n");
    EXPECT_NE(run(bin() + "term_replay --help").find("cells format"), std::string::npos);
    EXPECT_NE(std::system((bin() + "term_replay --dump bogus </dev/null 2>/dev/null").c_str()), 0);
}

TEST(Tools, RunPrintsTheFinalScreen) {
    // The x lands in column 6 of the first row and stty prints straight after it, so "4 20" shows
    // that the child sees the requested size on its terminal.
    std::string out = run(bin() + "term_run --rows 4 --cols 20 -- sh -c 'printf \"one\\ntwo\\033[1;6Hx\"; stty size'");
    EXPECT_EQ(out, "one  x4 20\ntwo\n\n\n");
}

// A program that cannot be started is an error with its reason, not an
// empty screen and success.
TEST(Tools, RunReportsAProgramThatCannotStart) {
    struct Case {
        const char* program;
        const char* reason;
    } cases[] = {
        {"no-such-program-here", "No such file or directory"},
        {"/dev/null", "Permission denied"},
    };
    for (const Case& c : cases) {
        std::string cmd = bin() + "term_run --rows 2 --cols 10 -- " + c.program;
        // The braces put the error text and the echoed status into one stream, in that order, for
        // run to read.
        std::string out = run("{ " + cmd + "; echo \"exit=$?\"; } 2>&1");
        EXPECT_EQ(out, std::string("term_run: cannot start ") + c.program + ": " + c.reason + "\nexit=1\n") << c.program;
    }
}

}  // namespace
