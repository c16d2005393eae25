// One row per running process as a column table, refilled in place at each
// refresh: pid (text), name, user, cpu_usage (Float32), mem_rss (Int64).
#pragma once

#include "arrow_zsc.h"
#include "process_info_linux.h"
#include "process_sampling.h"

#include <array>

struct Process_Info_Arrow {
    Arrow_ZSC_Table table;  // first, so the record reads as a table
    std::vector<std::string_view> pid_texts;
    std::vector<std::string_view> names;
    std::vector<std::string_view> users;
    std::vector<float> cpu_usage;
    std::vector<int64_t> mem_rss;
    Process_Cpu_Map cpu_times;
    int cpu_count = 0;
    int64_t mem_total = 0;
    Process_String_Arena arena;
    // Descriptors kept between refreshes (closed by process_info_arrow_destroy).
    Process_Sampler sampler;
    std::array<Arrow_ZSC_Column, 5> column_storage{};
    std::array<std::string_view, 5> name_storage{};
};

bool process_info_arrow_init(Process_Info_Arrow* record);
bool process_info_arrow_refresh(Process_Info_Arrow* record, double elapsed_seconds, std::vector<char>* status_buffer);
void process_info_arrow_add_row(Process_Info_Arrow* record, const Process_Sample& sample);
void process_info_arrow_sync_columns(Process_Info_Arrow* record);
void process_info_arrow_clear(Process_Info_Arrow* record);
void process_info_arrow_destroy(Process_Info_Arrow* record);

// Keeps only the CPU times of the listed pids, so the map does not grow
// without bound and a reused pid is not compared with a dead process.
void process_cpu_map_prune(Process_Cpu_Map* map, const std::vector<int32_t>& live_pids);
// MemTotal of /proc/meminfo (one read of at most 4 KiB) in bytes, 0 when
// it cannot be read.
int64_t process_info_get_total_memory();
// MemTotal of a /proc/meminfo text in bytes, 0 when absent.
int64_t process_meminfo_total(std::string_view meminfo_text);
// Seconds between two real-time clock readings in nanoseconds.
double process_elapsed_seconds(int64_t previous_ns, int64_t now_ns);
int64_t process_realtime_ns();
