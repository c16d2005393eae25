// A program running in the background on the test's display, driven by
// hand through xdotool and captured with ImageMagick; its output goes to
// viewer.log in the working folder.
#pragma once

#include "test_png.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

class Running_Window {
public:
    Running_Window(const std::string& program, const std::string& arguments, const std::string& env = "") {
        const std::string start = "env -u VK_LAYER_ENABLES " + env + " '" + program + "' " + arguments +
                                  " > viewer.log 2>&1 & echo $!";
        FILE* p = ::popen(start.c_str(), "r");
        if (!p) return;
        if (std::fscanf(p, "%ld", &pid_) != 1) pid_ = 0;
        ::pclose(p);
        if (pid_ <= 0) return;
        FILE* s = ::popen(("timeout 60 xdotool search --sync --onlyvisible --pid " + std::to_string(pid_) +
                           " 2>/dev/null | head -1")
                              .c_str(),
                          "r");
        if (s) {
            char id[64] = {};
            if (std::fgets(id, sizeof id, s)) window_ = std::to_string(std::strtoll(id, nullptr, 10));
            ::pclose(s);
        }
    }
    ~Running_Window() {
        if (pid_ <= 0) return;
        ::kill(pid_t(pid_), SIGTERM);
        for (int i = 0; i < 100 && ::kill(pid_t(pid_), 0) == 0; ++i) ::usleep(100 * 1000);
    }
    bool ok() const { return pid_ > 0 && !window_.empty() && window_ != "0"; }
    bool xdotool(const std::string& command) const {
        return std::system(("xdotool " + command + " > /dev/null 2>&1").c_str()) == 0;
    }
    // Moves the window to the screen's corner and gives it the size.
    bool resize(int w, int h) const {
        return xdotool("windowmove " + window_ + " 0 0 windowsize " + window_ + " " + std::to_string(w) + " " +
                       std::to_string(h));
    }
    // The window gets the keyboard, and the pointer goes over it: the input
    // below is the server's own (XTEST), which the window takes as a user's.
    bool pointer(int x, int y) const {
        xdotool("windowactivate --sync " + window_);
        return xdotool("windowfocus --sync " + window_) &&
               xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
    }
    // X buttons 4 and 5 turn the wheel up and down, 6 and 7 left and right.
    bool wheel(int button, int times, bool shift = false) const {
        std::string c = shift ? "keydown shift " : "";
        c += "click --repeat " + std::to_string(times) + " --delay 30 " + std::to_string(button);
        if (shift) c += " keyup shift";
        return xdotool(c);
    }
    Test_Png capture(const std::string& path) const {
        std::filesystem::remove(path);
        std::system(("import -window " + window_ + " '" + path + "' > /dev/null 2>&1").c_str());
        return test_png_load(path, 4);
    }
    // Captures until two captures in a row are the same and `done` holds
    // for it, for at most a minute: the frames follow the input at the
    // machine's pace.
    template <class Done>
    Test_Png capture_settled(const std::string& path, Done done) const {
        Test_Png previous, png;
        for (int i = 0; i < 120; ++i) {
            png = capture(path);
            if (png.width > 0 && png.width == previous.width && png.height == previous.height &&
                png.pixels == previous.pixels && done(png))
                return png;
            previous = std::move(png);
            ::usleep(300 * 1000);
        }
        return previous;
    }
    std::string log() const {
        std::ifstream in("viewer.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    long pid_ = 0;
    std::string window_;
};

