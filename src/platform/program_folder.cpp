// The running program's root folder: see the header.
#include "program_folder.h"

#include <climits>
#include <unistd.h>

std::string program_root_of(const std::string& exe_path) {
    const size_t slash = exe_path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    const std::string bin = exe_path.substr(0, slash);
    const size_t up = bin.rfind('/');
    if (up == std::string::npos || bin.compare(up + 1, std::string::npos, "bin") != 0) return {};
    // For "/bin/tool", bin is "/bin" and up is 0; substr would then give the empty string that
    // means failure, so "/" is returned instead.
    return up == 0 ? std::string("/") : bin.substr(0, up);
}

std::string program_root() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink writes no terminating NUL, so the length must come from n.
    return program_root_of(std::string(buffer, static_cast<size_t>(n)));
}
