// The terminal program under the Xvfb harness, over /bin/sh: a command
// given with --run ends the program with the shell, keys typed through the
// X server reach the shell, and the shell's output shows in the window.
#include "test_png.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class Running_Terminal {
public:
    explicit Running_Terminal(const std::string& arguments) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            // Synchronization validation off: its own allocations would be
            // reported as leaks. A plain shell keeps the screen predictable.
            ::unsetenv("VK_LAYER_ENABLES");
            ::setenv("SHELL", "/bin/sh", 1);
            ::setenv("PS1", "$ ", 1);
            const std::string command = std::string(QUORIN_TERMINAL_PATH) + " " + arguments;
            ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Running_Terminal() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    bool wait_for(const std::string& text, int seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // The exit status, or -1 while still running after `seconds`.
    int wait_exit(int seconds = 60) {
        for (int i = 0; i < seconds * 20; ++i) {
            int s = 0;
            if (::waitpid(pid_, &s, WNOHANG) == pid_) {
                exited_ = true;
                // Whatever is left of the output, for the leak report.
                char buf[4096];
                ssize_t n;
                while ((n = ::read(fd_, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
                return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string output;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
};

std::string window_command(const std::string& action) {
    return "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Terminal$' | head -n 1) && [ -n \"$w\" ] && "
           "xdotool mousemove --window \"$w\" 5 5 && xdotool windowfocus \"$w\" && sleep 0.2 && " + action;
}

bool type_text(const std::string& text) {
    return std::system(window_command("xdotool type --delay 30 '" + text + "' && xdotool key Return").c_str()) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool wait_for_file(const std::string& path, const std::string& content, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (read_file(path) == content) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Pixels of the window's capture within the terminal's rows that are much
// darker than the light theme's background: the ink of text.
int ink_pixels(const std::string& png_path, int y0, int y1) {
    const Test_Png png = test_png_load(png_path, 4);
    int count = 0;
    for (int y = y0; y < std::min(y1, png.height); ++y)
        for (int x = 0; x < png.width; ++x) {
            const uint8_t* p = &png.pixels[(size_t(y) * png.width + x) * 4];
            if (p[0] + p[1] + p[2] < 3 * 120) ++count;
        }
    return count;
}

bool capture_window(const std::string& path) {
    return std::system(window_command("import -window \"$w\" " + path).c_str()) == 0;
}

TEST(TerminalProgram, RunCommandThatExitsTheShellEndsTheProgram) {
    Running_Terminal t("--run exit --exit-on-pty-exit");
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
    EXPECT_NE(t.output.find("Terminal ready."), std::string::npos) << t.output;
    EXPECT_EQ(t.output.find("LeakSanitizer"), std::string::npos) << t.output;
}

TEST(TerminalProgram, TypedTextReachesTheShellAndItsOutputShows) {
    const std::string out_file = std::filesystem::absolute("typed.txt").string();
    std::filesystem::remove(out_file);
    Running_Terminal t("--exit-on-pty-exit");
    ASSERT_TRUE(t.wait_for("Terminal ready.")) << t.output;

    // The shell evaluates what was typed: only it turns $((6*7)) into 42.
    ASSERT_TRUE(type_text("echo typed-$((6*7)) > " + out_file));
    EXPECT_TRUE(wait_for_file(out_file, "typed-42\n")) << read_file(out_file);

    // An empty screen, then one of text: the text's ink appears in the
    // terminal's rows.
    ASSERT_TRUE(type_text("clear"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(capture_window("before.png"));
    ASSERT_TRUE(type_text("printf \"\\n%s\\n%s\\n\" HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(capture_window("after.png"));
    const int before = ink_pixels("before.png", 40, 560);
    const int after = ink_pixels("after.png", 40, 560);
    EXPECT_GT(after, before + 2000) << before << " -> " << after;

    ASSERT_TRUE(type_text("exit"));
    EXPECT_EQ(t.wait_exit(), 0) << t.output;
    EXPECT_EQ(t.output.find("LeakSanitizer"), std::string::npos) << t.output;
}

}  // namespace
