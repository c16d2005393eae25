// Starting programs from the desktop shell: finding a program's file and
// starting it detached, in a session of its own, never waited for.
#include "desktop.h"

#include "child_setup.h"
#include "dist.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The child may be forked from the poll thread while another thread holds
// stdio's locks, so its one message is written without stdio.
void child_write(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

void child_write_number(int fd, int value) {
    char digits[16];
    int i = int(sizeof digits) - 1;
    digits[i] = '\0';
    unsigned v = value < 0 ? 0u : unsigned(value);  // errno values are positive
    do {
        digits[--i] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && i > 0);
    child_write(fd, digits + i);
}

}  // namespace

Desktop_Program_Lookup desktop_find_program(std::string_view file, const std::string& exe_dir,
                                            const std::string& data_bin_dir) {
    Desktop_Program_Lookup lookup;
    for (const std::string* dir : {&exe_dir, &data_bin_dir}) {
        if (dir->empty()) continue;
        std::string candidate = dist_path_join(*dir, file);
        if (dist_path_exists(candidate)) {
            lookup.found = std::move(candidate);
            lookup.checked_count = 0;
            return lookup;
        }
        lookup.checked[lookup.checked_count++] = std::move(candidate);
    }
    // Both folders unknown or without it: the working folder, as a last
    // resort (documented: start the shell from a folder you trust).
    std::string local(file);
    if (dist_path_exists(local)) {
        lookup.found = std::move(local);
        lookup.checked_count = 0;
    }
    return lookup;
}

void launch_userspace_app(std::string_view, int64_t row, int64_t, void*) {
    if (row < 0 || row >= k_desktop_program_count) return;
    const Desktop_Program& program = k_desktop_programs[row];
    const Desktop_State& desktop = desktop_state();
    const Desktop_Program_Lookup lookup = desktop_find_program(program.file_name, desktop.exe_dir, desktop.data_bin_dir);
    if (lookup.found.empty()) {
        std::fprintf(stderr, "Userspace app binary not found: %s\n", program.file_name);
        for (int i = 0; i < lookup.checked_count; ++i) std::fprintf(stderr, "  checked: %s\n", lookup.checked[i].c_str());
        return;
    }
    std::printf("Launching: %s\n", lookup.found.c_str());
    std::fflush(stdout);
    launch_detached(lookup.found, program.display_name);
}

bool launch_detached(const std::string& path, std::string_view name) {
    // Output still buffered here would otherwise be written twice when the
    // child fails before its exec.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "Failed to fork for app '%.*s'\n", int(name.size()), name.data());
        return false;
    }
    if (pid > 0) return true;

    Child_Setup setup;
    setup.new_session = true;
    if (!child_setup_apply(setup)) _exit(1);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, STDIN_FILENO);
        if (null_fd > 2) close(null_fd);
    }
    char* const args[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), args);
    const int error = errno;
    child_write(STDERR_FILENO, "Failed to exec '");
    child_write(STDERR_FILENO, path.c_str());
    child_write(STDERR_FILENO, "': errno=");
    child_write_number(STDERR_FILENO, error);
    child_write(STDERR_FILENO, "\n");
    _exit(1);
}
