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

#include "process_info_linux.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Pidfd is a process descriptor (pidfd_open), asked for the user ids.
enum class Proc_File_Kind : uint8_t { Statm, Comm, Status, Pidfd, Stat, Count };

// What the snapshot knows about a process that had no address space.
enum class Proc_No_Memory : uint8_t {
    Unknown,
    Kernel_Thread_Once,  // no address space and the kernel-thread flag, seen once
    Kernel_Thread,       // seen so at two snapshots: never gets memory, not read any more
};

struct Proc_Files_Entry {
    int32_t pid = 0;
    uint64_t inode = 0;  // of /proc/<pid> when listed; another inode means another process
    int fds[size_t(Proc_File_Kind::Count)] = {-1, -1, -1, -1, -1};
    Proc_No_Memory no_memory = Proc_No_Memory::Unknown;
};

enum class Proc_Uid_Source : uint8_t { Undecided, Pidfd, Status };

struct Proc_Files {
    std::vector<Proc_Files_Entry> entries;  // ascending pid
    std::vector<Proc_Files_Entry> scratch;  // kept for its capacity
    size_t open_count = 0;
    size_t budget = 0;  // 0: not yet decided
    // Where users come from: process descriptors, decided at the first
    // query, or the status file once the kernel turns the descriptors or
    // their user-id query down (older kernels), or when /proc shows another
    // pid namespace than the one process descriptors are opened in.
    Proc_Uid_Source uid_source = Proc_Uid_Source::Undecided;
};

// Keeps the entries of the listed processes and closes the descriptors of
// every other one: a pid that is gone, or listed under another inode than
// before (the pid now belongs to a new process). Sorts `listed` by pid and
// drops repeats; afterwards entries[i] belongs to listed[i].
void proc_files_sync(Proc_Files* files, std::vector<Process_Pid_Inode>* listed);
// Reads the whole file (up to `capacity` bytes) of the entry's process into
// `buffer`. Returns the byte count, or -1 when the process cannot be read.
// Not for Pidfd.
long proc_files_read(Proc_Files* files, Proc_Files_Entry* entry, Proc_File_Kind kind, char* buffer, size_t capacity);

enum class Proc_Uid_Result : uint8_t { Ok, Gone, Unsupported };
// The real user id of the entry's process, as the status file's first
// "Uid:" field shows it, from a process descriptor: far cheaper than the
// status file, which the kernel writes out whole for every read. Gone when
// the process has ended; Unsupported when the kernel cannot answer (read
// the status file instead).
Proc_Uid_Result proc_files_real_uid(Proc_Files* files, Proc_Files_Entry* entry, uint32_t* uid);
// Called for a process whose statm shows no address space at all. A kernel
// thread never gets one, so once one is seen without it at two snapshots
// its entry is marked Kernel_Thread and the caller stops reading it (until
// its pid is listed under another inode). The flag alone is not enough:
// on older kernels a process started by the kernel carries it until it runs
// its first program.
void proc_files_note_no_memory(Proc_Files_Entry* entry);
void proc_files_close_all(Proc_Files* files);
