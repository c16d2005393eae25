// Kept /proc descriptors: see the header.
#include "process_proc_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

const char* const k_leaf[] = {"statm", "comm", "status"};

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

void proc_files_sync(Proc_Files* files, const std::vector<int32_t>& pids, std::vector<int32_t>* sorted_pids) {
    if (files->budget == 0) files->budget = default_budget();
    sorted_pids->assign(pids.begin(), pids.end());
    std::sort(sorted_pids->begin(), sorted_pids->end());
    sorted_pids->erase(std::unique(sorted_pids->begin(), sorted_pids->end()), sorted_pids->end());
    std::vector<Proc_Files_Entry>& next = files->scratch;
    next.clear();
    next.reserve(sorted_pids->size());
    size_t j = 0;
    for (int32_t pid : *sorted_pids) {
        while (j < files->entries.size() && files->entries[j].pid < pid) close_entry(files, &files->entries[j++]);
        if (j < files->entries.size() && files->entries[j].pid == pid) {
            next.push_back(files->entries[j++]);
        } else {
            Proc_Files_Entry e;
            e.pid = pid;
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

void proc_files_close_all(Proc_Files* files) {
    for (Proc_Files_Entry& e : files->entries) close_entry(files, &e);
    files->entries.clear();
}
