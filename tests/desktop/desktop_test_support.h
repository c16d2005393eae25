// Shared pieces of the desktop shell's headless tests: a scratch folder, an
// environment that is put back, small file helpers and a descriptor
// redirected to a file for as long as a test needs it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop_test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

// Waits until `done` answers true, for at most `seconds`.
template <typename Done>
bool wait_until(Done done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A fresh folder below the test's working folder, removed afterwards.
struct Scratch {
    std::string dir;
    explicit Scratch(const std::string& name) {
        dir = std::filesystem::absolute("scratch-" + name + "-" + std::to_string(getpid())).string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string path(const std::string& rel) const { return dir + "/" + rel; }
};

// Sets or unsets variables and restores them when it goes.
struct Env_Guard {
    std::map<std::string, std::optional<std::string>> saved;
    void set(const std::string& name, const char* value) {
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    ~Env_Guard() {
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
};

// Points descriptor `fd` at a file until destroyed (children started
// meanwhile inherit the file).
struct Fd_To_File {
    int fd, saved;
    Fd_To_File(int target, const std::string& path) : fd(target) {
        fflush(nullptr);
        saved = dup(fd);
        const int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(f, fd);
        close(f);
    }
    ~Fd_To_File() {
        fflush(nullptr);
        dup2(saved, fd);
        close(saved);
    }
};

}  // namespace desktop_test
