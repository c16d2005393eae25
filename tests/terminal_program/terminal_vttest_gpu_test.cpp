// vttest's screens for cursor movements and screen features, run in the
// terminal program's window and in a multiplexer pane of the same size with
// the same keys: the program's screen text (the model's cells, written out
// by the program when QUORIN_TERMINAL_SCREEN_FILE names a file) must equal
// the pane's capture, screen after screen.
#include "running_terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run_capture(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

bool sh(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Polls `read` until two readings 400 ms apart agree (the screen is done
// drawing), or until `seconds` have passed; returns the last reading.
template <typename Read>
std::string settled(Read read, int seconds = 20) {
    std::string last = read();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(400ms);
        std::string now = read();
        if (now == last) return now;
        last = now;
    }
    return last;
}

// One private multiplexer server with one pane; always killed.
struct Pane {
    std::string socket = "vttest_" + std::to_string(getpid());
    std::string cmd(const std::string& args) const { return "tmux -L " + socket + " " + args; }
    std::string capture() const { return run_capture(cmd("capture-pane -p -t vt")); }
    ~Pane() { sh(cmd("kill-server") + " >/dev/null 2>&1"); }
};

struct Step {
    const char* name;
    const char* keys;  // X key names, separated by spaces
    bool compare;
};

// The keys walk through the first two menus. The 132-column screens are
// drawn past the window's right edge; there the multiplexer counts a
// cursor-left after a write into the last column from one column further
// right than DEC terminals do, so those two screens are only stepped over.
const Step STEPS[] = {
    {"menu", "", true},
    {"border, 80 columns", "1 Return", true},
    {"border, 132 columns", "Return", false},
    {"autowrap, 80 columns", "Return", true},
    {"autowrap, 132 columns", "Return", false},
    {"controls inside sequences", "Return", true},
    {"leading zeros", "Return", true},
    {"menu again", "Return", true},
    {"wrap around", "2 Return", true},
    {"tab stops", "Return", true},
    {"132-column mode", "Return", true},
    {"80-column mode", "Return", true},
    {"soft scroll", "Return", true},
    {"soft scroll down", "Return", true},
    {"jump scroll", "Return", true},
    {"jump scroll down", "Return", true},
    {"origin mode", "Return", true},
};

std::string pane_keys(const std::string& keys) {
    std::string out;
    std::istringstream in(keys);
    for (std::string k; in >> k;) out += " " + (k == "Return" ? std::string("Enter") : k);
    return out;
}

TEST(TerminalVttest, ScreensMatchAMultiplexerPane) {
    if (!sh("command -v vttest >/dev/null && command -v tmux >/dev/null")) GTEST_SKIP() << "vttest or tmux missing";
    const std::filesystem::path dir = std::filesystem::absolute("vttest_run");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string screen = (dir / "screen.txt").string();
    const std::string frames = (dir / "frames.log").string();
    ::setenv("QUORIN_TERMINAL_SCREEN_FILE", screen.c_str(), 1);
    ::setenv("QUORIN_TERMINAL_FRAME_LOG", frames.c_str(), 1);
    // The multiplexer's socket lives below TMUX_TMPDIR, and a socket's path
    // is at most 107 bytes: a folder below a deep checkout is too long.
    char tmux_dir[] = "/tmp/vttest_tmuxXXXXXX";
    ASSERT_NE(mkdtemp(tmux_dir), nullptr);
    struct Remove_Dir {
        std::string path;
        ~Remove_Dir() { std::filesystem::remove_all(path); }
    } remove_tmux_dir{tmux_dir};
    ::setenv("TMUX_TMPDIR", tmux_dir, 1);
    ::unsetenv("TMUX");

    Running_Terminal t("--exit-on-pty-exit");
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;
    // Keys typed before the first frame would reach a shell that still has
    // the start-up size.
    for (int i = 0; i < 600 && read_file(frames).find("frame ") == std::string::npos; ++i)
        std::this_thread::sleep_for(100ms);
    // A window wide enough for vttest's 80 columns, 20 rows high.
    ASSERT_TRUE(sh(window_command("xdotool windowsize \"$w\" 1060 600")));

    // The size the view gave the terminal, as the shell sees it.
    int rows = 0, cols = 0;
    for (int attempt = 0; attempt < 10 && cols < 80; ++attempt) {
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(sh(window_command("xdotool type --delay 20 'clear; stty size' && xdotool key Return")));
        const std::string text = settled([&] { return read_file(screen); }, 10);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (std::sscanf(line.c_str(), "%d %d", &rows, &cols) == 2) break;
    }
    ASSERT_GE(cols, 80) << read_file(screen);
    ASSERT_GE(rows, 20) << read_file(screen);

    Pane pane;
    ASSERT_TRUE(sh(pane.cmd("-f /dev/null new-session -d -s vt -x " + std::to_string(cols) + " -y " +
                            std::to_string(rows) + " 'env TERM=xterm-256color vttest; sleep 600'") +
                   " \\; set-option -g status off >/dev/null"));
    ASSERT_TRUE(sh(window_command("xdotool type --delay 20 'exec env TERM=xterm-256color vttest' && "
                                  "xdotool key Return")));

    for (const Step& step : STEPS) {
        if (*step.keys) {
            ASSERT_TRUE(sh(pane.cmd("send-keys -t vt" + pane_keys(step.keys))));
            ASSERT_TRUE(sh(window_command("xdotool key --delay 50 " + std::string(step.keys))));
        }
        const std::string theirs = settled([&] { return pane.capture(); });
        if (!step.compare) {
            settled([&] { return read_file(screen); });
            continue;
        }
        std::string ours;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while ((ours = read_file(screen)) != theirs && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(200ms);
        EXPECT_EQ(ours, theirs) << step.name;
        if (ours != theirs) break;  // later steps start from a different screen
    }
}

}  // namespace
