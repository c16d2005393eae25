// Stands in for the desktop shell and the updater in launcher tests: writes
// what it was started with to $STUB_REPORT_DIR/<program name>.txt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

// Exits with 2 when no report folder is named and with 3 when the report cannot be opened. Other
// probes that fail leave a "no" or a gap, so the test still gets a report to read.
int main(int argc, char** argv) {
    const char* dir = std::getenv("STUB_REPORT_DIR");
    if (!dir) return 2;
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    std::string report = "args:";
    for (int i = 1; i < argc; ++i) report += std::string(" [") + argv[i] + "]";
    report += "\nsession_leader: ";
    // A process leads its session when the session id equals its own pid, as it does after
    // setsid().
    report += getsid(0) == getpid() ? "yes" : "no";
    report += "\nfds:";
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            // Skips "." and ".." and the descriptor opendir just opened, which leaves those the
            // program was started with.
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
            report += std::string(" ") + e->d_name;
        }
        closedir(d);
    }
    report += "\nstdin_null: ";
    char target[256] = {};
    // readlink writes no terminator; the zeroed buffer and the spared last byte keep target a
    // valid string.
    ssize_t n = readlink("/proc/self/fd/0", target, sizeof target - 1);
    report += (n > 0 && std::strcmp(target, "/dev/null") == 0) ? "yes" : "no";
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "SigIgn:", 7) == 0 || std::strncmp(line, "SigBlk:", 7) == 0) {
            report += "\n";
            report += std::string(line, std::strcspn(line, "\n"));
        }
    }
    if (status) std::fclose(status);
    if (const char* lock = std::getenv("STUB_LOCK_PATH")) {
        // Opened after the descriptor listing, so it does not show up there. LOCK_NB turns a lock
        // held elsewhere into "no" at once instead of a wait.
        int fd = open(lock, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        report += "\nlock_free: ";
        report += (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? "yes" : "no";
    }
    // What a file held when this program started (the launcher's last step).
    if (const char* show = std::getenv("STUB_SHOW_FILE")) {
        report += "\nshown: ";
        if (FILE* shown = std::fopen(show, "r")) {
            char bytes[256];
            size_t got = std::fread(bytes, 1, sizeof bytes, shown);
            report.append(bytes, got);
            std::fclose(shown);
        }
    }
    report += "\n";
    std::string path = std::string(dir) + "/" + name + ".txt";
    // The rename puts the finished report in place in one step, so a test waiting for the .txt
    // file does not read half of it.
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return 3;
    std::fputs(report.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
    return 0;
}
