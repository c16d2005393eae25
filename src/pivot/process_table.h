// The process monitor's table: one row per process with a numeric pid,
// refilled in place at every refresh. The columns point into five arrays
// that keep their capacity; the strings live in the refresh arena until the
// next collection.
#pragma once

#include "arrow_zsc.h"
#include "process_info_linux.h"
#include "process_sampling.h"

#include <array>
#include <string>
#include <vector>

// A process seen by collect_largest_processes_to_arrow before the cut.
struct Process_Candidate {
    int64_t mem_rss = 0;  // bytes
    uint32_t entry = 0;   // index into sampler.files.entries
};

struct Process_Table {
    Arrow_ZSC_Table table;  // "pid" Int32, "name", "user", "cpu_usage" Float32, "mem_rss" Int64
    std::vector<int32_t> pids;
    std::vector<std::string_view> names;
    std::vector<std::string_view> users;
    std::vector<float> cpu_usage;
    std::vector<int64_t> mem_rss;
    std::array<Arrow_ZSC_Column, 5> column_storage{};
    std::array<std::string_view, 5> name_storage{};
    // Sampling state kept between refreshes.
    Process_Cpu_Map cpu_times;  // ticks at the previous sample, per pid
    int cpu_count = 1;
    int64_t total_memory = 0;  // bytes, 0 when unknown
    Process_String_Arena arena;
    std::vector<char> status_buffer;
    std::vector<Process_Candidate> candidates;  // kept for its capacity
    // Both collections keep their /proc descriptors from one call to the
    // next (closed by arrow_table_destroy).
    Process_Sampler sampler;
    std::string name_scratch;
};

void arrow_table_init(Process_Table* table);
// False, with the table unchanged, when the arrays cannot grow.
bool arrow_table_add_process(Process_Table* table, const Process_Sample& sample);
// Empties the five arrays (capacities stay) and the table; the caller
// empties the arena when the strings may go too.
void arrow_table_clear(Process_Table* table);
void arrow_table_destroy(Process_Table* table);
// Points the column records at the arrays with their common length.
void arrow_table_sync_columns(Process_Table* table);

// Reads every process into the table (after a clear). CPU use is measured
// against the previous sample over `elapsed_seconds`; pids not seen any
// more lose their remembered times. False, with the table as it was, when
// the process list cannot be read.
bool collect_processes_to_arrow(Process_Table* table, double elapsed_seconds);
// Fills the table (after a clear, the arena emptied too) with the `keep`
// processes of largest resident memory, largest first; processes without
// resident memory (kernel threads) are left out, and among equal sizes at
// the cut any may stay. Sizes come from every process's statm (the same
// resident count stat reports, far cheaper to produce); only the kept
// processes' names (as stat shows them) and users are read: the real user
// id as decimal text, "?" when it cannot be read. A process that ends
// before its name is read is left out. Kernel threads, once known as such,
// are not read again. CPU use is not measured (0). False, with the table
// empty, when /proc lists no process.
bool collect_largest_processes_to_arrow(Process_Table* table, size_t keep);
// Remembers the CPU times of the listed processes without adding rows, so
// the next collection measures real use.
void process_table_prime_cpu_times(Process_Table* table, const std::vector<int32_t>& pids);

// "%.1f GB", "%.1f MB", "%.1f KB" or "%d B" for a byte count.
std::string process_format_memory_size(int64_t bytes);
