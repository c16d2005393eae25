// Sampling running processes from /proc: pid list, name, CPU use, resident
// memory and owning user, and the processor count. Reads use raw
// open/read/close/getdents64 into fixed buffers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Bump arena for the strings of one refresh: 64 KiB blocks, a request over
// 6554 bytes gets a block of its own; reset keeps the blocks for reuse.
struct Process_String_Arena {
    std::vector<std::vector<char>> blocks;
    size_t current = 0;  // block being filled
    size_t used = 0;     // bytes used in it
};
std::string_view process_string_arena_copy(Process_String_Arena* arena, std::string_view text);
void process_string_arena_reset(Process_String_Arena* arena);

struct Process_Sample {
    int32_t pid = 0;
    std::string_view name;  // in the arena given to process_info_get
    std::string_view user;
    float cpu_usage = 0;  // percent of one processor over the elapsed interval
    int64_t mem_rss = 0;  // bytes
};

struct Process_Cpu_Times {
    uint64_t utime = 0;
    uint64_t stime = 0;
};
using Process_Cpu_Map = std::unordered_map<int32_t, Process_Cpu_Times>;

std::vector<int32_t> process_info_get_all_pids();
// A numeric entry of /proc with the inode number the listing gives it. The
// inode stays the same while the process lives and its /proc directory is
// cached (an open descriptor below it keeps it so); a process that takes
// over an ended one's pid gets a new one.
struct Process_Pid_Inode {
    int32_t pid = 0;
    uint64_t inode = 0;
};
// Replaces `out` with the listing; false when /proc cannot be opened.
bool process_info_list_pid_inodes(std::vector<Process_Pid_Inode>* out);
bool process_info_get(int32_t pid, Process_String_Arena* arena, Process_Cpu_Map* cpu_times,
                      std::vector<char>* status_buffer, double elapsed_seconds, Process_Sample* out);
int process_info_get_cpu_count();
bool process_info_linux_read_proc_file(const char* path, std::vector<char>* out);
bool process_info_linux_read_proc_file_into(const char* path, std::vector<char>* buffer);
std::string_view process_info_linux_get_process_user(int32_t pid, Process_String_Arena* arena,
                                                     std::vector<char>* status_buffer);
// The user name of `uid` from /etc/passwd (loaded once), else "uid" and the
// number; copied into the arena.
std::string_view process_user_name(uint32_t uid, Process_String_Arena* arena);
void load_uid_map();
void process_info_cleanup();

// Pure parsers behind the readers (also used by tests).
struct Process_Stat_Fields {
    std::string_view name;
    uint64_t utime = 0;
    uint64_t stime = 0;
    uint64_t rss = 0;
};
bool process_stat_parse(std::string_view stat_text, Process_Stat_Fields* out);
// The flags field of a stat line (the ninth, after the name's last ")").
bool process_stat_flags(std::string_view stat_text, uint64_t* flags);
// Reads /proc/<pid>/stat with one read into `buffer` and parses it; the
// name in `out` points into the buffer.
bool process_info_read_stat(int32_t pid, char (&buffer)[2048], Process_Stat_Fields* out);
// The first two fields of a statm line: total and resident pages.
bool process_statm_parse(std::string_view statm_text, uint64_t* size, uint64_t* resident);
// The resident pages of /proc/<pid>/statm; false when it cannot be read.
bool process_info_read_resident_pages(int32_t pid, uint64_t* pages);
// A sample from a parsed stat line and statm's resident pages, as
// process_info_get makes it, without the user; the CPU use is measured
// against (and stored into) `cpu_times`.
bool process_info_sample_from(int32_t pid, const Process_Stat_Fields& stat, uint64_t resident_pages,
                              Process_String_Arena* arena, Process_Cpu_Map* cpu_times, double elapsed_seconds,
                              Process_Sample* out);
uint32_t process_status_parse_uid(std::string_view status_text);
// The real user id: the first field of the "Uid:" line. False when the
// text has no such line or the field is not a 32-bit number.
bool process_status_real_uid(std::string_view status_text, uint32_t* uid);
// The name on the status file's first line ("Name:" and a tab) with the
// kernel's escapes undone: "\n" and "\\", or a backslash and three octal
// digits on older kernels. The name itself may hold any byte. False when
// the text does not begin with a complete Name line.
bool process_status_name(std::string_view status_text, std::string* name);
void process_passwd_parse(std::string_view passwd_text, std::unordered_map<uint32_t, std::string>* map);
int process_cpuinfo_count(std::string_view cpuinfo_text);
bool process_pid_from_name(const char* name, int32_t* pid);
// Percent of one processor for d ticks over elapsed seconds.
float process_cpu_percent(uint64_t ticks, double elapsed_seconds);
// Clock ticks per second and page size as the system reports them.
int64_t process_clock_ticks_per_second();
int64_t process_page_size();
// Number of names currently in the process-wide user map (tests).
size_t process_uid_map_size();
