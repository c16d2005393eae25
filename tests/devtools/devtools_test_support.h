// Running a program or a procedure with its standard output captured.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Captured_Run {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs the program with the arguments (argv[0] is the program path) and the
// environment variables ("NAME=value") added to this process's.
Captured_Run run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Runs fn in this process with file descriptor 1 redirected to a file, and
// returns what it wrote.
std::string capture_stdout(const std::function<void()>& fn);

// The build's bin folder (from VX_BUILD_DIR).
std::string build_bin_dir();
