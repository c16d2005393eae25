// The terminal program started under the Xvfb harness over /bin/sh, its
// standard output and error on a pipe, and the X commands that reach its
// window. Shared by the program's tests.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class Running_Terminal {
public:
    // `shell` is what the program starts in its terminal (through SHELL).
    explicit Running_Terminal(const std::string& arguments, const std::string& shell = "/bin/sh") {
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
            ::setenv("SHELL", shell.c_str(), 1);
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

inline std::string window_command(const std::string& action) {
    return "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^Terminal$' | head -n 1) && [ -n \"$w\" ] && "
           "xdotool mousemove --window \"$w\" 5 5 && xdotool windowfocus \"$w\" && sleep 0.2 && " + action;
}

