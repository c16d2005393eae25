// Opening the pseudo-terminal, setting up the child, writing to the master
// and ending the child.
#include "fast_pty.h"

#include "child_setup.h"
#include "log.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <new>

// Starts a shell or a given program on a new pseudo-terminal, feeds it input and ends it. Both
// open functions go through pty_open_common, which forks, runs pty_child_setup in the child and
// returns a record that the caller owns until pty_close. pty_write sends directly to the master
// and queues what it does not take; the wake pipe then signals that there is work for
// pty_flush_queue. The queue and its counters are guarded by write_mutex. pty_close frees the
// record along with that mutex, so no other thread may still be using it.
const char* fast_terminal_error_name(Fast_Terminal_Error e) {
    switch (e) {
    case Fast_Terminal_Error::None: return "None";
    case Fast_Terminal_Error::PTY_Open_Failed: return "PTY_Open_Failed";
    case Fast_Terminal_Error::PTY_Fork_Failed: return "PTY_Fork_Failed";
    case Fast_Terminal_Error::PTY_Exec_Failed: return "PTY_Exec_Failed";
    case Fast_Terminal_Error::Invalid_Size: return "Invalid_Size";
    case Fast_Terminal_Error::Out_Of_Memory: return "Out_Of_Memory";
    case Fast_Terminal_Error::Already_Running: return "Already_Running";
    case Fast_Terminal_Error::Not_Running: return "Not_Running";
    }
    return "Unknown";
}

static pid_t default_fork() { return fork(); }
static Fast_PTY_Hooks g_hooks = {default_fork};

// The hooks are copied, so the caller's struct need not outlive the call; null brings back the
// plain fork.
void fast_pty_set_hooks(const Fast_PTY_Hooks* hooks) { g_hooks = hooks ? *hooks : Fast_PTY_Hooks{default_fork}; }

static void sleep_ms(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so an interrupted sleep goes on with the
    // remainder instead of starting over.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

static void pty_free_record(Fast_PTY* pty) {
    // The allocator lives inside the record, so it is copied out before the destructor runs.
    // Descriptors are not closed here; callers do that first.
    Fast_Allocator a = pty->allocator;
    pty->~Fast_PTY();
    fast_free(a, pty);
}

void pty_set_size(Fast_PTY* pty, int64_t rows, int64_t cols) {
    if (!pty || pty->master_fd < 0) return;
    winsize ws{};
    ws.ws_row = uint16_t(rows > 0 ? rows : 0);
    ws.ws_col = uint16_t(cols > 0 ? cols : 0);
    ioctl(pty->master_fd, TIOCSWINSZ, &ws);
}

// Waits for the child's verdict on the report pipe: 0 once the exec closed
// it, else the errno the child sent.
static int pty_read_exec_report(int fd) {
    int code = 0;
    size_t got = 0;
    while (got < sizeof(code)) {
        ssize_t n = read(fd, reinterpret_cast<char*>(&code) + got, sizeof(code) - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    // An end of file before a whole int arrived means the exec went through. A complete report of
    // 0 becomes EIO, so that it cannot pass for success.
    return got == sizeof(code) ? (code ? code : EIO) : 0;
}

static Fast_PTY* pty_open_common(int64_t rows, int64_t cols, const char* shell, char* const* argv, Fast_Allocator allocator,
                                 Fast_Terminal_Error* error, int* exec_errno) {
    void* mem = fast_alloc(allocator, sizeof(Fast_PTY));
    if (!mem) {
        *error = Fast_Terminal_Error::Out_Of_Memory;
        return nullptr;
    }
    Fast_PTY* pty = new (mem) Fast_PTY();
    pty->allocator = allocator;
    // -1 marks a descriptor as not open; the later checks rely on it, since 0 is a valid
    // descriptor.
    pty->master_fd = -1;
    pty->child_pid = -1;
    pty->wake_read_fd = pty->wake_write_fd = -1;
    pty->slave_hold_fd = -1;
    // O_NOCTTY keeps the new terminal from becoming this process's controlling terminal, and
    // O_CLOEXEC keeps the master out of programs it starts.
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        pty_free_record(pty);
        *error = Fast_Terminal_Error::PTY_Open_Failed;
        return nullptr;
    }
    const char* name = nullptr;
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || !(name = ptsname(fd))) {
        close(fd);
        pty_free_record(pty);
        *error = Fast_Terminal_Error::PTY_Open_Failed;
        return nullptr;
    }
    // ptsname may return a static buffer that a later call overwrites, so the name is copied.
    std::strncpy(pty->slave_name, name, 63);
    pty->slave_name[63] = 0;
    pty->master_fd = fd;
    // On Linux, reading a master fails with EIO once no slave is open. Holding one here prevents
    // that before the child opens its own and after it closes it.
    pty->slave_hold_fd = open(pty->slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    pty_set_size(pty, rows, cols);
    // A program given by the caller may not exist; its exec failure comes
    // back through a pipe that a successful exec closes.
    int report[2] = {-1, -1};
    // Without the pipe the program is still started, but a failed exec is then not reported by
    // this call.
    if (argv && pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
    pid_t pid = g_hooks.fork_fn();
    if (pid < 0) {
        if (report[0] >= 0) close(report[0]);
        if (report[1] >= 0) close(report[1]);
        if (pty->slave_hold_fd >= 0) close(pty->slave_hold_fd);
        close(fd);
        pty_free_record(pty);
        *error = Fast_Terminal_Error::PTY_Fork_Failed;
        return nullptr;
    }
    // The child does not come back from this call: it ends in an exec or in _exit. Everything
    // below runs in the parent only.
    if (pid == 0) pty_child_setup(pty->slave_name, fd, shell, argv, report[1]);
    pty->child_pid = pid;
    if (report[0] >= 0) {
        // The parent's copy of the write end has to go first; otherwise the read below would never
        // see the end of the pipe after a successful exec.
        close(report[1]);
        int code = pty_read_exec_report(report[0]);
        close(report[0]);
        if (code) {
            int status;
            // The child is about to exit after reporting its error; waiting for it here leaves no
            // zombie.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (pty->slave_hold_fd >= 0) close(pty->slave_hold_fd);
            close(fd);
            pty_free_record(pty);
            if (exec_errno) *exec_errno = code;
            *error = Fast_Terminal_Error::PTY_Exec_Failed;
            return nullptr;
        }
    }
    int flags = fcntl(fd, F_GETFL);
    // Set so that pty_write_now stops at a full master instead of blocking while pty_write holds
    // the mutex.
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int wake[2];
    // The terminal opens even if this pipe fails; the descriptors stay -1 and pty_wake does
    // nothing.
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        pty->wake_read_fd = wake[0];
        pty->wake_write_fd = wake[1];
    }
    *error = Fast_Terminal_Error::None;
    return pty;
}

Fast_PTY* pty_open(int64_t rows, int64_t cols, const char* shell, Fast_Allocator allocator, Fast_Terminal_Error* error) {
    return pty_open_common(rows, cols, shell, nullptr, allocator, error, nullptr);
}

Fast_PTY* pty_open_argv(int64_t rows, int64_t cols, char* const* argv, Fast_Allocator allocator, Fast_Terminal_Error* error,
                        int* exec_errno) {
    return pty_open_common(rows, cols, nullptr, argv, allocator, error, exec_errno);
}

// errno is read before any other call can change it. _exit skips the exit handlers and stdio
// buffers that the fork copied from the parent.
[[noreturn]] static void pty_child_fail(int report_fd) {
    if (report_fd >= 0) {
        int code = errno;
        ssize_t n = write(report_fd, &code, sizeof(code));
        (void)n;
    }
    _exit(1);
}

void pty_child_setup(const char* slave_name, int master_fd, const char* shell, char* const* argv_override, int report_fd) {
    // The parent may ignore SIGCHLD or block signals; a shell that inherits
    // either cannot wait for its own jobs. Descriptors of the terminal
    // program (sockets, other terminals' masters) must not leak into the
    // shell. That closes `master_fd` as well (one below 3 is replaced by the
    // dup2s below); the report pipe stays until the exec closes it.
    Child_Setup setup;
    setup.new_session = true;
    setup.keep_fd = report_fd;
    child_setup_apply(setup);
    (void)master_fd;
    int slave = open(slave_name, O_RDWR);
    if (slave < 0) pty_child_fail(report_fd);
    // Only a session leader without a controlling terminal can take one this way, hence
    // new_session in the setup above.
    ioctl(slave, TIOCSCTTY, 0);
    setpgid(0, 0);
    // Makes the child's group the foreground one, so it can read the terminal and gets the signal
    // from Ctrl+C.
    tcsetpgrp(slave, getpgrp());
    termios t;
    if (tcgetattr(slave, &t) == 0) {
        // ICRNL turns the carriage return of the Enter key into a newline, ONLCR sends each
        // newline out as CR LF, and character 3 is Ctrl+C.
        t.c_iflag |= ICRNL | IXON;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ISIG | ICANON | ECHO | ECHOE | IEXTEN;
        t.c_cc[VINTR] = 3;
        tcsetattr(slave, TCSANOW, &t);
    }
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    // A slave numbered 0 to 2 is itself one of the standard streams and has to stay open.
    if (slave >= 3) close(slave);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    if (argv_override && argv_override[0]) {
        // execvp returns only on failure. The errno goes to the parent, and no shell is started in
        // place of the requested program.
        execvp(argv_override[0], argv_override);
        pty_child_fail(report_fd);
    }
    const char* program = "/bin/bash";
    const char* env_shell = getenv("SHELL");
    // The caller's shell comes first, then SHELL, then /bin/bash; an empty string counts as not
    // given.
    if (shell && shell[0])
        program = shell;
    else if (env_shell && env_shell[0])
        program = env_shell;
    char* const args[] = {const_cast<char*>(program), const_cast<char*>("-l"), nullptr};
    // pty_open creates no report pipe, so a shell that cannot be run shows up only as a child that
    // exits with status 1.
    execvp(program, args);
    _exit(1);
}

void pty_wake(Fast_PTY* pty) {
    if (!pty || pty->wake_write_fd < 0) return;
    const uint8_t one = 1;
    // A full pipe already holds a wake-up.
    ssize_t n = write(pty->wake_write_fd, &one, 1);
    (void)n;
}

// Writes from `bytes` while the master takes them; the count written. A
// full master (EAGAIN) or a shell that has gone stops it.
static size_t pty_write_now(Fast_PTY* pty, const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(pty->master_fd, bytes + done, length - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return done;
}

void pty_write(Fast_PTY* pty, const uint8_t* bytes, size_t length) {
    if (!pty || length < 1 || pty->master_fd < 0) return;
    std::lock_guard<std::mutex> lock(pty->write_mutex);
    size_t done = 0;
    // Bytes already waiting go first.
    if (pty->queue_head == pty->queue.size()) done = pty_write_now(pty, bytes, length);
    if (done == length) return;
    const size_t waiting = pty->queue.size() - pty->queue_head;
    // The limit counts unsent bytes only. The remainder is dropped whole: if 10 of 100 bytes were
    // written and 90 do not fit, none of the 90 is queued.
    if (waiting + (length - done) > FAST_PTY_QUEUE_MAX) {
        // Warns once per jam; pty_flush_queue clears the flag when the queue has drained.
        if (!pty->queue_overflow_logged) {
            VX_LOG_WARN("fast_terminal: the shell is not reading its input; dropping input beyond %zu queued bytes",
                        FAST_PTY_QUEUE_MAX);
            pty->queue_overflow_logged = true;
        }
        return;
    }
    pty->queue.insert(pty->queue.end(), bytes + done, bytes + length);
    pty_wake(pty);
}

// Returns true while bytes remain, so the caller should try again once the master takes more.
// Progress is kept in queue_head: with 100 bytes queued and 60 taken, the head moves to 60 and the
// next call starts there. The storage is cleared when the head reaches the end.
bool pty_flush_queue(Fast_PTY* pty) {
    if (!pty || pty->master_fd < 0) return false;
    std::lock_guard<std::mutex> lock(pty->write_mutex);
    pty->queue_head += pty_write_now(pty, pty->queue.data() + pty->queue_head, pty->queue.size() - pty->queue_head);
    if (pty->queue_head < pty->queue.size()) return true;
    pty->queue.clear();
    pty->queue_head = 0;
    pty->queue_overflow_logged = false;
    return false;
}

bool pty_has_queued(Fast_PTY* pty) {
    if (!pty) return false;
    std::lock_guard<std::mutex> lock(pty->write_mutex);
    return pty->queue_head < pty->queue.size();
}

// For code that has already waited for the child. Without the mark, pty_close would signal a
// process id that the system may have given to another process.
void pty_mark_reaped(Fast_PTY* pty) {
    if (pty) pty->child_reaped = true;
}

// Waits up to ms milliseconds for the child; true once it is reaped.
static bool pty_wait_bounded(pid_t pid, int ms) {
    for (int i = 0;; i++) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as reaped.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        // Tested after the poll, so the child is checked once more after the last sleep: 10 ms
        // means 11 polls.
        if (i >= ms) return false;
        sleep_ms(1);
    }
}

void pty_close(Fast_PTY* pty) {
    if (!pty) return;
    if (pty->child_pid >= 1 && !pty->child_reaped) {
        pid_t pid = pty->child_pid;
        // A hangup is what a shell expects when its terminal goes away. It gets about 10 ms to
        // leave, SIGTERM gives about 500 ms more, and then SIGKILL follows with an unbounded wait.
        kill(pid, SIGHUP);
        if (!pty_wait_bounded(pid, 10)) {
            kill(pid, SIGTERM);
            // A child that ignores SIGTERM too must not hang the caller.
            if (!pty_wait_bounded(pid, 500)) {
                kill(pid, SIGKILL);
                int status;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
        }
        pty->child_reaped = true;
    }
    if (pty->master_fd != -1) close(pty->master_fd);
    pty->master_fd = -1;
    if (pty->wake_read_fd >= 0) close(pty->wake_read_fd);
    if (pty->wake_write_fd >= 0) close(pty->wake_write_fd);
    if (pty->slave_hold_fd >= 0) close(pty->slave_hold_fd);
    pty_free_record(pty);
}
