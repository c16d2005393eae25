// Sampling every process through kept descriptors: see the header.
#include "process_sampling.h"

#include "process_info_arrow.h"

// Takes one sample of every listed process and hands each to the sink as soon as it is complete.
// The listing is synchronised with the kept entries first, which sorts it by pid; stat and statm
// are then read through those entries, and a failed read or parse skips just that process. CPU
// times left in the map by one call are the base for the next, so callers pass the same sampler
// and map each time.
bool process_sampler_collect(Process_Sampler* sampler, Process_String_Arena* arena, Process_Cpu_Map* cpu_times,
                             std::vector<char>* status_buffer, double elapsed, Process_Sample_Sink sink,
                             void* userdata) {
    if (!process_info_list_pid_inodes(&sampler->listed) || sampler->listed.empty()) return false;
    Proc_Files& files = sampler->files;
    proc_files_sync(&files, &sampler->listed);
    std::vector<int32_t>& pids = sampler->pids;
    pids.clear();
    for (Proc_Files_Entry& entry : files.entries) {
        // Recorded before any read, so a process that is listed but fails to read this time still
        // counts as present when the CPU map is pruned.
        pids.push_back(entry.pid);
        char stat[2048] = {};
        const long n = proc_files_read(&files, &entry, Proc_File_Kind::Stat, stat, sizeof stat);
        Process_Stat_Fields f;
        if (n <= 0 || !process_stat_parse(std::string_view(stat, size_t(n)), &f)) continue;
        char statm[256];
        const long m = proc_files_read(&files, &entry, Proc_File_Kind::Statm, statm, sizeof statm);
        uint64_t size = 0, resident = 0;
        if (m <= 0 || !process_statm_parse(std::string_view(statm, size_t(m)), &size, &resident)) continue;
        Process_Sample s;
        if (!process_info_sample_from(entry.pid, f, resident, arena, cpu_times, elapsed, &s)) continue;
        uint32_t uid = 0;
        s.user = proc_files_real_uid(&files, &entry, &uid) == Proc_Uid_Result::Ok
                     ? process_user_name(uid, arena)
                     : process_info_linux_get_process_user(entry.pid, arena, status_buffer);
        sink(userdata, s);
    }
    // Forget ended processes: the map stays as large as the process list,
    // and a reused pid starts afresh.
    process_cpu_map_prune(cpu_times, pids);
    return true;
}

void process_sampler_close(Process_Sampler* sampler) { proc_files_close_all(&sampler->files); }
