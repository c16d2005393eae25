// Kept /proc descriptors: see the header.
#include "process_proc_files.h"

#include <fcntl.h>
#include <linux/ioctl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace {

const char* const k_leaf[] = {"statm", "comm", "status", nullptr, "stat"};
static_assert(std::size(k_leaf) == size_t(Proc_File_Kind::Count));

// The process descriptor's information query (Linux 6.13 and later; the
// system headers here predate it). The kernel accepts this first layout
// from every later version.
struct Pidfd_Info {
    uint64_t mask;
    uint64_t cgroupid;
    uint32_t pid, tgid, ppid;
    uint32_t ruid, rgid, euid, egid, suid, sgid, fsuid, fsgid;
    int32_t exit_code;
};
static_assert(sizeof(Pidfd_Info) == 64, "the query's first layout is 64 bytes");
constexpr unsigned long k_pidfd_get_info = _IOWR(0xFF, 11, Pidfd_Info);
constexpr uint64_t k_pidfd_info_creds = 1u << 1;
constexpr uint64_t k_kernel_thread_flag = 0x00200000;  // PF_KTHREAD in the stat line's flags

size_t default_budget() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 512;
    return size_t(lim.rlim_cur / 2);
}

void close_entry(Proc_Files* files, Proc_Files_Entry* e) {
    for (int& fd : e->fds) {
        if (fd < 0) continue;
        close(fd);
        fd = -1;
        --files->open_count;
    }
}

long pread_whole(int fd, char* buffer, size_t capacity) {
    for (;;) {
        const ssize_t n = pread(fd, buffer, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        return long(n);
    }
}

}  // namespace

void proc_files_sync(Proc_Files* files, std::vector<Process_Pid_Inode>* listed) {
    if (files->budget == 0) files->budget = default_budget();
    std::sort(listed->begin(), listed->end(),
              [](const Process_Pid_Inode& a, const Process_Pid_Inode& b) { return a.pid < b.pid; });
    listed->erase(std::unique(listed->begin(), listed->end(),
                              [](const Process_Pid_Inode& a, const Process_Pid_Inode& b) { return a.pid == b.pid; }),
                  listed->end());
    std::vector<Proc_Files_Entry>& next = files->scratch;
    next.clear();
    next.reserve(listed->size());
    size_t j = 0;
    for (const Process_Pid_Inode& l : *listed) {
        while (j < files->entries.size() && files->entries[j].pid < l.pid) close_entry(files, &files->entries[j++]);
        if (j < files->entries.size() && files->entries[j].pid == l.pid && files->entries[j].inode == l.inode) {
            next.push_back(files->entries[j++]);
        } else {
            // New, or the pid went to another process since the last listing.
            if (j < files->entries.size() && files->entries[j].pid == l.pid) close_entry(files, &files->entries[j++]);
            Proc_Files_Entry e;
            e.pid = l.pid;
            e.inode = l.inode;
            next.push_back(e);
        }
    }
    while (j < files->entries.size()) close_entry(files, &files->entries[j++]);
    files->entries.swap(next);
}

long proc_files_read(Proc_Files* files, Proc_Files_Entry* entry, Proc_File_Kind kind, char* buffer, size_t capacity) {
    int& fd = entry->fds[size_t(kind)];
    if (fd >= 0) {
        const long n = pread_whole(fd, buffer, capacity);
        if (n > 0) return n;
        // The process it was opened for has ended; the pid may belong to
        // another one by now.
        close(fd);
        fd = -1;
        --files->open_count;
    }
    char path[64];
    const int len = std::snprintf(path, sizeof path, "/proc/%d/%s", entry->pid, k_leaf[size_t(kind)]);
    if (len < 0 || size_t(len) >= sizeof path) return -1;
    const int opened = open(path, O_RDONLY | O_CLOEXEC);
    if (opened < 0) return -1;
    const long n = pread_whole(opened, buffer, capacity);
    if (n > 0 && files->open_count < files->budget) {
        fd = opened;
        ++files->open_count;
    } else {
        close(opened);
    }
    return n > 0 ? n : -1;
}

namespace {

void keep_or_close(Proc_Files* files, int* slot, int fd) {
    if (files->open_count < files->budget) {
        *slot = fd;
        ++files->open_count;
    } else {
        close(fd);
    }
}

// pidfd_open takes a pid of our own pid namespace, while /proc lists those
// of the namespace it was mounted for. They agree when /proc shows us
// under our own pid and parent pid.
bool proc_is_in_our_pid_namespace() {
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    const long n = pread_whole(fd, text, sizeof text);
    close(fd);
    if (n <= 0) return false;
    const std::string_view stat(text, size_t(n));
    char expect[32];
    const int len = std::snprintf(expect, sizeof expect, "%d ", int(getpid()));
    if (stat.substr(0, size_t(len)) != std::string_view(expect, size_t(len))) return false;
    // ") S 1234 ": state, then the parent's pid.
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string_view::npos || close_paren + 3 >= stat.size()) return false;
    const size_t ppid_at = close_paren + 4;
    const int ppid_len = std::snprintf(expect, sizeof expect, "%d ", int(getppid()));
    return stat.substr(ppid_at, size_t(ppid_len)) == std::string_view(expect, size_t(ppid_len));
}

void drop(Proc_Files* files, int* slot) {
    close(*slot);
    *slot = -1;
    --files->open_count;
}

}  // namespace

Proc_Uid_Result proc_files_real_uid(Proc_Files* files, Proc_Files_Entry* entry, uint32_t* uid) {
    if (files->uid_source == Proc_Uid_Source::Undecided)
        files->uid_source = proc_is_in_our_pid_namespace() ? Proc_Uid_Source::Pidfd : Proc_Uid_Source::Status;
    if (files->uid_source != Proc_Uid_Source::Pidfd) return Proc_Uid_Result::Unsupported;
    int& held = entry->fds[size_t(Proc_File_Kind::Pidfd)];
    // A held descriptor of a process that has ended answers ESRCH; the pid
    // may be listed again for a new process, so one fresh try follows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = held < 0;
        const int fd = fresh ? int(syscall(SYS_pidfd_open, entry->pid, 0)) : held;
        if (fd < 0) {
            if (errno == ESRCH) return Proc_Uid_Result::Gone;
            if (errno == ENOSYS) files->uid_source = Proc_Uid_Source::Status;
            return Proc_Uid_Result::Unsupported;
        }
        Pidfd_Info info{};
        info.mask = k_pidfd_info_creds;
        const int got = ioctl(fd, k_pidfd_get_info, &info);
        const int err = errno;
        if (got == 0 && (info.mask & k_pidfd_info_creds)) {
            if (fresh) keep_or_close(files, &held, fd);
            *uid = info.ruid;
            return Proc_Uid_Result::Ok;
        }
        if (fresh)
            close(fd);
        else
            drop(files, &held);
        if (got == 0 || err == ENOTTY || err == EINVAL || err == EOPNOTSUPP) {
            files->uid_source = Proc_Uid_Source::Status;
            return Proc_Uid_Result::Unsupported;
        }
        if (err != ESRCH) return Proc_Uid_Result::Unsupported;
        if (fresh) return Proc_Uid_Result::Gone;
    }
    return Proc_Uid_Result::Gone;
}

void proc_files_note_no_memory(Proc_Files_Entry* entry) {
    if (entry->no_memory == Proc_No_Memory::Kernel_Thread_Once) {
        entry->no_memory = Proc_No_Memory::Kernel_Thread;
        return;
    }
    if (entry->no_memory == Proc_No_Memory::Kernel_Thread) return;
    // The flag is read once per process, by path: a process that has
    // exited, or one that has not yet run its first program, lacks an
    // address space for a moment only and never carries the flag on
    // current kernels.
    char path[64];
    const int len = std::snprintf(path, sizeof path, "/proc/%d/stat", entry->pid);
    if (len < 0 || size_t(len) >= sizeof path) return;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char stat[1024];
    const long n = pread_whole(fd, stat, sizeof stat);
    close(fd);
    uint64_t flags = 0;
    if (n > 0 && process_stat_flags(std::string_view(stat, size_t(n)), &flags) && (flags & k_kernel_thread_flag))
        entry->no_memory = Proc_No_Memory::Kernel_Thread_Once;
}

void proc_files_close_all(Proc_Files* files) {
    for (Proc_Files_Entry& e : files->entries) close_entry(files, &e);
    files->entries.clear();
}
