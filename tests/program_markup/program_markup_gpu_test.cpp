// Each program's own markup (the window it opens when given no file) loads
// as written: the loader says on standard error when markup loses a value
// or fails, and no program may start with such a line about its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The lines of `err` a markup load writes: its notes ("Markup line N: ..."),
// its parse errors and its failures.
std::string markup_lines(const std::string& err) {
    std::istringstream in(err);
    std::string found;
    for (std::string line; std::getline(in, line);) {
        const std::string l = lower(line);
        if (l.find("markup") != std::string::npos || l.find("parse error") != std::string::npos ||
            l.find("parse failed") != std::string::npos || l.find("failed to parse") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

TEST(ProgramMarkup, EveryProgramLoadsItsOwnMarkupWithoutAWord) {
    struct Program {
        const char* name;
        const char* arguments;  // a run that ends by itself once the window has drawn
    };
    const Program programs[] = {
        {"vx", "--windowed -screenshot vx"},
        {"quorin_terminal", "--run exit --exit-on-pty-exit"},
        {"quorin_pdf_viewer", "-screenshot pdf"},
        {"quorin_markdown", "-screenshot markdown"},
        {"quorin_top", "-screenshot top"},
        {"quorin_ram_usage", "-screenshot ram"},
        {"quorin_cpu_usage", "-screenshot cpu"},
        {"quorin_desktop", "-screenshot desktop"},
        {"frame_minimal", "-screenshot minimal"},
    };
    // The desktop polls a data folder: this one, not the user's. The
    // validation layer's own allocations would read as leaks of ours.
    const std::string data = std::filesystem::absolute("data").string();
    for (const Program& p : programs) {
        const std::string command = "env -u VK_LAYER_ENABLES SHELL=/bin/sh XDG_DATA_HOME=" + data + " timeout 240 " +
                                    std::string(std::getenv("VX_BUILD_DIR")) + "/bin/" + p.name + " " + p.arguments +
                                    " >run.out 2>run.err";
        const int s = std::system(command.c_str());
        const std::string err = read_file("run.err");
        SCOPED_TRACE(std::string(p.name) + " " + p.arguments + "\n--- stderr\n" + err);
        EXPECT_EQ(WIFEXITED(s) ? WEXITSTATUS(s) : -1, 0);
        EXPECT_EQ(markup_lines(err), "");
        EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos);
        EXPECT_EQ(err.find("runtime error"), std::string::npos);
    }
}

}  // namespace
