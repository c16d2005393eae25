// One sample of every process of /proc through descriptors kept from one
// refresh to the next, shared by the process monitor's table and the
// usage monitors' table: each refresh reads the files it already holds
// instead of opening and closing two files and a process descriptor per
// process.
#pragma once

#include "process_info_linux.h"
#include "process_proc_files.h"

#include <vector>

struct Process_Sampler {
    Proc_Files files;
    std::vector<Process_Pid_Inode> listed;  // kept for its capacity
    std::vector<int32_t> pids;              // kept for its capacity
};

// Called once per readable process, in ascending pid order.
using Process_Sample_Sink = void (*)(void* userdata, const Process_Sample& sample);

// Lists /proc and reads every process: name and times from stat, resident
// pages from statm, the real user (from the process descriptor, else the
// status file; "?" when neither answers). Names and users go into `arena`;
// CPU use is measured against `cpu_times` over `elapsed_seconds` and the
// new times stored, and processes that are gone lose theirs. A process that
// ended or cannot be parsed is left out. False when /proc lists nothing.
bool process_sampler_collect(Process_Sampler* sampler, Process_String_Arena* arena, Process_Cpu_Map* cpu_times,
                             std::vector<char>* status_buffer, double elapsed_seconds, Process_Sample_Sink sink,
                             void* userdata);
// Closes every kept descriptor.
void process_sampler_close(Process_Sampler* sampler);
