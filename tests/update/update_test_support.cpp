/*
 * Runs the plumbing of the update tests: scratch folders, file access, child processes, test
 * archives and a local HTTPS server. Both ways of starting a program build the environment in
 * child_environment and end in exec_child. After that ut_run drains the output and reaps the
 * child, while ut_spawn returns a pid that its caller must pass to ut_wait. Archives, certificates
 * and the server come from scripts under ut_source_dir, and the certificate folder is shared by
 * the whole process.
 */
#include "update_test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <openssl/evp.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Ut_Temp_Dir::Ut_Temp_Dir(const char* tag) {
    // mkdtemp overwrites the six X in place, so the template is copied into a writable, terminated
    // buffer.
    std::string tmpl = std::filesystem::current_path().string() + "/tmp-" + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    path = buf.data();
}

Ut_Temp_Dir::~Ut_Temp_Dir() {
    std::error_code ec;
    // Removal needs write and search permission on the folder, which a test may have taken away.
    // Errors go into ec because a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::string ut_source_dir() {
    const char* s = std::getenv("VX_SOURCE_DIR");
    return std::string(s ? s : ".") + "/tests/update";
}

std::string ut_build_dir() {
    const char* b = std::getenv("VX_BUILD_DIR");
    return b ? b : ".";
}

void ut_write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ut_read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    // A file that can't be opened reads as "", the same as an empty one.
    ss << f.rdbuf();
    return ss.str();
}

bool ut_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

unsigned ut_mode(const std::string& path) {
    struct stat st;
    // A missing file gives 0, which no readable file's mode can be mistaken for.
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::string ut_sha256_hex(const std::string& bytes) {
    unsigned char md[32];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; ++i) {
        s += digits[md[i] >> 4];
        s += digits[md[i] & 15];
    }
    return s;
}

namespace {

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // A child must not reach the data folder of the user running the tests; one that needs a
        // folder gets it through `extra`.
        if (v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("HOME=", 0) == 0 || v.rfind("USERPROFILE=", 0) == 0)
            continue;
        env.push_back(v);
    }
    for (const std::string& x : extra) {
        // The '=' stays in the name so that "A=" does not match "AB=1". Each entry must contain
        // one: without it npos + 1 wraps to 0, and the empty name matches every variable.
        std::string name = x.substr(0, x.find('=') + 1);
        for (auto it = env.begin(); it != env.end();) {
            if (it->rfind(name, 0) == 0) {
                it = env.erase(it);
            } else {
                ++it;
            }
        }
        env.push_back(x);
    }
    return env;
}

[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    // Returns only on failure. _exit then skips the exit handlers inherited by the fork, one of
    // which deletes the certificate folder.
    execvpe(a[0], a.data(), e.data());
    _exit(127);
}

}  // namespace

Ut_Run_Result ut_run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> full_env = child_environment(env);
    int out_pipe[2], err_pipe[2];
    // The pipe ends close on exec, but the copies dup2 makes on 1 and 2 do not carry the flag and
    // stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        exec_child(argv, full_env);
    }
    // While the parent holds a write end, its read end never reports end of file and the loop
    // below would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    Ut_Run_Result r;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    // Both pipes are drained together, since a child blocked on a full one would never close the
    // other.
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    r.status = ut_wait(pid);
    return r;
}

pid_t ut_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path) {
    std::vector<std::string> full_env = child_environment(env);
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both streams share one open file and its offset, so neither overwrites the other.
        dup2(out, 1);
        dup2(out, 2);
        exec_child(argv, full_env);
    }
    return pid;
}

int ut_wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string ut_make_archive(const std::string& out_path, const std::string& json_description) {
    std::string desc = out_path + ".json";
    ut_write_file(desc, json_description);
    Ut_Run_Result r = ut_run({"python3", ut_source_dir() + "/make_archive.py", out_path, desc}, {});
    if (r.status != 0) {
        std::fprintf(stderr, "make_archive failed: %s\n", r.err.c_str());
        return "";
    }
    return ut_read_file(out_path);
}

bool ut_wait_for_file(const std::string& path, int seconds) {
    // Twenty polls of 50 ms make a second; the check after the loop catches a file that appears
    // during the last sleep.
    for (int i = 0; i < seconds * 20; ++i) {
        if (ut_exists(path)) return true;
        usleep(50000);
    }
    return ut_exists(path);
}

std::string ut_ca_dir() {
    static std::once_flag once;
    static std::string dir;
    std::call_once(once, [] {
        dir = std::filesystem::current_path().string() + "/test-ca-" + std::to_string(getpid());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Ut_Run_Result r = ut_run({"sh", ut_source_dir() + "/make_test_ca.sh", dir}, {});
        if (r.status != 0) std::fprintf(stderr, "make_test_ca.sh failed: %s\n", r.err.c_str());
        // Registered after `dir` is constructed, so it runs before `dir` is destroyed.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
    });
    return dir;
}

bool Ut_Https_Server::start(const std::string& root_dir, const std::string& cert) {
    root = root_dir;
    std::string ca = ut_ca_dir();
    std::string port_file = root + "/port";
    // A port file from an earlier start would end the wait below at once with the wrong port.
    unlink(port_file.c_str());
    pid = ut_spawn({"python3", ut_source_dir() + "/https_server.py", "--cert", ca + "/" + cert + ".pem", "--key",
                    ca + "/" + cert + ".key", "--root", root, "--port-file", port_file},
                   {}, root + "/server.log");
    if (!ut_wait_for_file(port_file, 30)) return false;
    port = std::atoi(ut_read_file(port_file).c_str());
    return port > 0;
}

void Ut_Https_Server::stop() {
    // Makes a second stop harmless, and keeps kill from getting -1, which would signal every
    // process it may.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    ut_wait(pid);
    pid = -1;
}

std::string Ut_Https_Server::url() const { return "https://127.0.0.1:" + std::to_string(port); }

std::vector<std::string> Ut_Https_Server::requests() const {
    std::vector<std::string> lines;
    std::istringstream in(ut_read_file(root + "/requests.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
