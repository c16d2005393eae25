// Differential test: byte streams recorded once from real programs at 80x24
// are replayed in a detached multiplexer pane and through term_replay; the
// two screen captures must agree.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string run_capture(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// One private server per fixture; always killed, also when an assertion fails.
struct Tmux_Server {
    std::string socket;
    explicit Tmux_Server(const std::string& name) : socket(name) {}
    std::string cmd(const std::string& args) const { return "tmux -L " + socket + " " + args; }
    ~Tmux_Server() { std::system((cmd("kill-server") + " >/dev/null 2>&1").c_str()); }
};

// The multiplexer's capture prints cells drawn from the DEC special graphics
// set as the letters that selected them; ours holds the translated code
// points. Map those back so both sides name the same cells.
std::string dec_graphics_to_letters(const std::string& s) {
    static const std::pair<const char*, char> map[] = {
        {"\u25c6", '`'}, {"\u2592", 'a'}, {"\u2409", 'b'}, {"\u240c", 'c'}, {"\u240d", 'd'}, {"\u240a", 'e'},
        {"\u00b0", 'f'}, {"\u00b1", 'g'}, {"\u2424", 'h'}, {"\u240b", 'i'}, {"\u2518", 'j'}, {"\u2510", 'k'},
        {"\u250c", 'l'}, {"\u2514", 'm'}, {"\u253c", 'n'}, {"\u23ba", 'o'}, {"\u23bb", 'p'}, {"\u2500", 'q'},
        {"\u23bc", 'r'}, {"\u23bd", 's'}, {"\u251c", 't'}, {"\u2524", 'u'}, {"\u2534", 'v'}, {"\u252c", 'w'},
        {"\u2502", 'x'}, {"\u2264", 'y'}, {"\u2265", 'z'}, {"\u03c0", '{'}, {"\u2260", '|'}, {"\u00a3", '}'},
        {"\u00b7", '~'},
    };
    std::string out = s;
    for (const auto& [utf8, letter] : map) {
        std::string from = utf8;
        for (size_t pos = out.find(from); pos != std::string::npos; pos = out.find(from, pos + 1))
            out.replace(pos, from.size(), 1, letter);
    }
    return out;
}

std::vector<std::string> fixtures(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.substr(n.size() - 4) == ".bin") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TmuxDifferential, ReplayedFixturesMatchThePaneCapture) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux not installed";
    std::string src = env_or("VX_SOURCE_DIR", "../../..");
    std::string build = env_or("VX_BUILD_DIR", "../..");
    std::string dir = src + "/tests/fast_terminal/fixtures";
    std::string replay = build + "/bin/term_replay";
    std::vector<std::string> names = fixtures(dir);
    ASSERT_GE(names.size(), 8u) << dir;
    // Keep the servers' sockets in a private folder of this test.
    char tmpl[] = "/tmp/fast_terminal_tmuxXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    struct Remove_Dir {
        std::string path;
        ~Remove_Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    } remove_dir{tmpl};
    setenv("TMUX_TMPDIR", tmpl, 1);
    unsetenv("TMUX");
    int index = 0;
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        char abs[4096];
        ASSERT_NE(realpath(path.c_str(), abs), nullptr);
        Tmux_Server tmux("fastterm_" + std::to_string(getpid()) + "_" + std::to_string(index++));
        // Echo off in the pane: the multiplexer answers queries found in the
        // stream, and the line discipline would otherwise print the answers.
        std::string pane = "stty -echo; cat '" + std::string(abs) + "'; tmux wait-for -S replayed; sleep 600";
        ASSERT_EQ(std::system((tmux.cmd("-f /dev/null new-session -d -x 80 -y 24 -s diff 'sleep 600' \\; set-option -g status off") +
                               " >/dev/null 2>&1")
                                  .c_str()),
                  0)
            << name;
        ASSERT_EQ(std::system((tmux.cmd("respawn-pane -k -t diff \"" + pane + "\"") + " >/dev/null 2>&1").c_str()), 0) << name;
        ASSERT_EQ(std::system(("timeout 60 " + tmux.cmd("wait-for replayed")).c_str()), 0) << name;
        std::string theirs = run_capture(tmux.cmd("capture-pane -p -t diff"));
        std::string ours = dec_graphics_to_letters(run_capture(replay + " --dump text < '" + std::string(abs) + "'"));
        EXPECT_EQ(ours, theirs) << name;
    }
}

}  // namespace
