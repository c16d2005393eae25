// Descriptors of per-process /proc files kept open from one snapshot to the
// next. Opening a /proc file costs the kernel several times what reading it
// does (path walk, inode set-up), so a snapshot taken every few seconds
// reads the files it already holds with pread at offset 0, which makes the
// kernel produce the text afresh.
//
// A descriptor stays bound to the process it was opened for: once that
// process is gone its reads fail, the descriptor is closed and the path is
// opened again, which finds whatever process now has the pid. At most
// `budget` descriptors are held (half the soft descriptor limit by
// default); past that, files are opened, read and closed each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class Proc_File_Kind : uint8_t { Statm, Comm, Status, Count };

struct Proc_Files_Entry {
    int32_t pid = 0;
    int fds[size_t(Proc_File_Kind::Count)] = {-1, -1, -1};
};

struct Proc_Files {
    std::vector<Proc_Files_Entry> entries;  // ascending pid
    std::vector<Proc_Files_Entry> scratch;  // kept for its capacity
    size_t open_count = 0;
    size_t budget = 0;  // 0: not yet decided
};

// Keeps the entries of the listed pids (in any order) and closes the
// descriptors of every other pid. Afterwards entries[i] belongs to the
// i-th pid of the listing in ascending order; `sorted_pids` receives that
// order.
void proc_files_sync(Proc_Files* files, const std::vector<int32_t>& pids, std::vector<int32_t>* sorted_pids);
// Reads the whole file (up to `capacity` bytes) of the entry's process into
// `buffer`. Returns the byte count, or -1 when the process cannot be read.
long proc_files_read(Proc_Files* files, Proc_Files_Entry* entry, Proc_File_Kind kind, char* buffer, size_t capacity);
void proc_files_close_all(Proc_Files* files);
