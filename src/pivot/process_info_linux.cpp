// /proc readers and their parsers.
#include "process_info_linux.h"

#include "dir_entries.h"
#include "process_proc_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <fcntl.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// String arena
// ---------------------------------------------------------------------------

static constexpr size_t ARENA_BLOCK = 65536;
// About a tenth of a block. A string up to this size rounds up to at most 6560 bytes, so less than
// that is left unused when a block is given up for lack of room.
static constexpr size_t ARENA_OWN_BLOCK_OVER = 6554;

// The returned view stays valid until the arena is reset: when the block list grows, the vectors
// move but their character storage stays where it is. An empty text takes no space.
std::string_view process_string_arena_copy(Process_String_Arena* a, std::string_view text) {
    if (text.empty()) return {};
    // Rounds up to a multiple of 16: 5 becomes 16, 16 stays 16, 17 becomes 32.
    size_t need = (text.size() + 15) & ~size_t(15);  // keep 16-byte alignment
    if (text.size() > ARENA_OWN_BLOCK_OVER) {
        // A big string gets a block of its own, placed before the current one
        // so the current block keeps filling.
        a->blocks.insert(a->blocks.begin() + std::ptrdiff_t(a->current), std::vector<char>(text.begin(), text.end()));
        // The insert pushed the current block one place on, so the index follows it; the used
        // count still belongs to that block.
        a->current++;
        return std::string_view(a->blocks[a->current - 1].data(), text.size());
    }
    while (true) {
        if (a->current >= a->blocks.size()) {
            a->blocks.emplace_back(ARENA_BLOCK);
            a->used = 0;
        }
        std::vector<char>& b = a->blocks[a->current];
        if (b.size() >= ARENA_BLOCK && a->used + need <= b.size()) {
            char* dst = b.data() + a->used;
            std::memcpy(dst, text.data(), text.size());
            a->used += need;
            return std::string_view(dst, text.size());
        }
        // The block has no room left. The next one may be a block kept by a reset, and is filled
        // from its start.
        a->current++;
        a->used = 0;
    }
}

// Views handed out earlier must no longer be used, because the kept blocks are overwritten from
// the first one on.
void process_string_arena_reset(Process_String_Arena* a) {
    // Keep the standard blocks for reuse; drop the one-off big ones.
    a->blocks.erase(std::remove_if(a->blocks.begin(), a->blocks.end(),
                                   [](const std::vector<char>& b) { return b.size() != ARENA_BLOCK; }),
                    a->blocks.end());
    a->current = 0;
    a->used = 0;
}

// ---------------------------------------------------------------------------
// System constants
// ---------------------------------------------------------------------------

int64_t process_clock_ticks_per_second() {
    // sysconf gives -1 when it cannot answer, and the result is used as a divisor, so a usual
    // value stands in.
    long v = sysconf(_SC_CLK_TCK);
    return v > 0 ? v : 100;
}

int64_t process_page_size() {
    long v = sysconf(_SC_PAGESIZE);
    return v > 0 ? v : 4096;
}

// Percent of one processor, so a process with several busy threads can exceed 100. With 100 ticks
// per second, 10 ticks in 0.2 s are 0.1 / 0.2 * 100 = 50. The elapsed time must be above zero.
float process_cpu_percent(uint64_t ticks, double elapsed) {
    return float(double(ticks) / double(process_clock_ticks_per_second()) / elapsed * 100.0);
}

// ---------------------------------------------------------------------------
// Raw file reading
// ---------------------------------------------------------------------------

bool process_info_linux_read_proc_file_into(const char* path, std::vector<char>* buffer) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only once the file is open: after a failed open the buffer still holds its former
    // text.
    buffer->clear();
    char chunk[4096];
    while (true) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        // A read error ends the loop just as the end of the file does; the bytes read before it
        // are kept and the call still returns true.
        if (n <= 0) break;
        buffer->insert(buffer->end(), chunk, chunk + n);
    }
    close(fd);
    return true;
}

// Unlike the function it calls, this one empties the buffer even when the file cannot be opened.
bool process_info_linux_read_proc_file(const char* path, std::vector<char>* out) {
    out->clear();
    out->reserve(4096);
    return process_info_linux_read_proc_file_into(path, out);
}

// ---------------------------------------------------------------------------
// Pid list
// ---------------------------------------------------------------------------

bool process_pid_from_name(const char* name, int32_t* pid) {
    // Takes decimal digits only, so entries of /proc such as "self" or an empty name are refused.
    if (!name[0]) return false;
    uint64_t v = 0;
    for (const char* p = name; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + uint64_t(*p - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the name is.
        if (v >= (uint64_t(1) << 32)) return false;
    }
    if (v == 0) return false;
    *pid = int32_t(uint32_t(v));
    return true;
}

// Calls found(pid, inode) for each numeric entry of /proc.
template <typename Found>
static bool list_proc_pids(Found found) {
    // The buffer is the call's own: a thread_local array would sit in the
    // static TLS of every thread of every program linking this, the driver's
    // rasteriser threads included, each thread writing it when it starts.
    constexpr size_t buffer_bytes = 32768;
    const std::unique_ptr<char[]> buf(new (std::nothrow) char[buffer_bytes]);
    if (!buf) return false;
    int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    Dir_Reader reader = dir_reader_start(fd, buf.get(), buffer_bytes);
    Dir_Entry entry;
    while (dir_reader_next(&reader, &entry)) {
        int32_t pid;
        // The name ends in a NUL inside the buffer.
        if (process_pid_from_name(entry.name.data(), &pid)) found(pid, entry.inode);
    }
    close(fd);
    return true;
}

// Drops the success flag, so an unreadable /proc looks like an empty list;
// process_info_list_pid_inodes tells the two apart.
std::vector<int32_t> process_info_get_all_pids() {
    std::vector<int32_t> pids;
    list_proc_pids([&](int32_t pid, uint64_t) { pids.push_back(pid); });
    return pids;
}

bool process_info_list_pid_inodes(std::vector<Process_Pid_Inode>* out) {
    out->clear();
    return list_proc_pids([&](int32_t pid, uint64_t inode) { out->push_back({pid, inode}); });
}

// ---------------------------------------------------------------------------
// One process
// ---------------------------------------------------------------------------

static bool parse_u64_digits(std::string_view s, uint64_t* out) {
    // An empty field is an error, not zero; the parsers below count on this to notice a missing
    // number.
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = v;
    return true;
}

bool process_stat_parse(std::string_view text, Process_Stat_Fields* out) {
    size_t open_paren = text.find('(');
    // The name may itself hold spaces and parentheses, so it runs from the first "(" to the last
    // ")". In "7 (a) b) S" the name is "a) b".
    size_t close_paren = text.rfind(')');
    if (open_paren == std::string_view::npos || close_paren == std::string_view::npos) return false;
    if (close_paren <= open_paren || close_paren + 1 >= text.size()) return false;
    // A view into the given text, not a copy: it is valid only as long as that text.
    out->name = text.substr(open_paren + 1, close_paren - open_paren - 1);
    size_t p = close_paren + 1;
    // Fields are counted from 0 at the first one after the name, which makes user time, system
    // time and resident pages numbers 11, 12 and 21.
    for (int field = 0; field <= 21; field++) {
        while (p < text.size() && text[p] == ' ') p++;
        // A text that ends before field 21 is refused, though fields parsed earlier may already
        // have been written to out.
        if (p >= text.size() || text[p] == '\n' || text[p] == '\0') return false;
        size_t start = p;
        while (p < text.size() && text[p] != ' ' && text[p] != '\n' && text[p] != '\0') p++;
        std::string_view f = text.substr(start, p - start);
        if (field == 11 && !parse_u64_digits(f, &out->utime)) return false;
        if (field == 12 && !parse_u64_digits(f, &out->stime)) return false;
        if (field == 21 && !parse_u64_digits(f, &out->rss)) return false;
    }
    return true;
}

// Needs the text only as far as the seventh field after the name, so it can succeed where
// process_stat_parse fails for want of later fields.
bool process_stat_flags(std::string_view text, uint64_t* flags) {
    const size_t close_paren = text.rfind(')');
    if (close_paren == std::string_view::npos) return false;
    size_t p = close_paren + 1;
    for (int field = 0; field <= 6; field++) {
        while (p < text.size() && text[p] == ' ') p++;
        const size_t start = p;
        while (p < text.size() && text[p] != ' ' && text[p] != '\n') p++;
        // If the text ends early, this is an empty string, which the digit parser refuses.
        if (field == 6) return parse_u64_digits(text.substr(start, p - start), flags);
    }
    return false;
}

// The buffer belongs to the caller because out->name points into it; it must stay unchanged while
// the name is in use.
bool process_info_read_stat(int32_t pid, char (&stat)[2048], Process_Stat_Fields* out) {
    char path[64];
    int len = std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    if (len < 0 || len >= 64) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::memset(stat, 0, sizeof stat);
    ssize_t n = read(fd, stat, sizeof stat);
    close(fd);
    return n > 0 && process_stat_parse(std::string_view(stat, size_t(n)), out);
}

// Reads the first two numbers and ignores the rest: "2500 310 40" gives size 2500 and resident
// 310. The size may already be set when the second number fails.
bool process_statm_parse(std::string_view text, uint64_t* size, uint64_t* resident) {
    uint64_t* out[2] = {size, resident};
    size_t i = 0;
    for (uint64_t* field : out) {
        uint64_t v = 0;
        size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // Refuses the next digit when v * 10 + 9 might not fit into 64 bits.
            if (v > (UINT64_MAX - 9) / 10) return false;
            v = v * 10 + uint64_t(text[i] - '0');
        }
        if (digits == 0) return false;
        *field = v;
        // Skips one space only; a second one leaves the next number without digits and the parse
        // fails.
        if (i < text.size() && text[i] == ' ') ++i;
    }
    return true;
}

bool process_info_read_resident_pages(int32_t pid, uint64_t* pages) {
    char path[64];
    const int len = std::snprintf(path, sizeof path, "/proc/%d/statm", pid);
    if (len < 0 || len >= 64) return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[256];
    const ssize_t n = read(fd, text, sizeof text);
    close(fd);
    uint64_t size = 0;
    // Only the second number is wanted; the total size is parsed to get past it.
    return n > 0 && process_statm_parse(std::string_view(text, size_t(n)), &size, pages);
}

bool process_info_get(int32_t pid, Process_String_Arena* arena, Process_Cpu_Map* cpu_times,
                      std::vector<char>* status_buffer, double elapsed, Process_Sample* out) {
    *out = Process_Sample{};
    char stat[2048];
    Process_Stat_Fields f;
    // Both files are read before anything is stored, so a process that ends in between leaves no
    // text in the arena and no entry in the CPU map.
    if (!process_info_read_stat(pid, stat, &f)) return false;
    // The stat file's resident size is the kernel's approximate per-CPU
    // count; statm sums the counters exactly.
    uint64_t resident = 0;
    if (!process_info_read_resident_pages(pid, &resident)) return false;
    if (!process_info_sample_from(pid, f, resident, arena, cpu_times, elapsed, out)) return false;
    out->user = process_info_linux_get_process_user(pid, arena, status_buffer);
    return true;
}

// Builds the sample from values already read, for callers that do their own reading. Without a CPU
// map or a positive interval, the CPU times are neither compared nor recorded.
bool process_info_sample_from(int32_t pid, const Process_Stat_Fields& f, uint64_t resident,
                              Process_String_Arena* arena, Process_Cpu_Map* cpu_times, double elapsed,
                              Process_Sample* out) {
    *out = Process_Sample{};
    Process_Sample s;
    s.pid = pid;
    s.name = process_string_arena_copy(arena, f.name);
    if (cpu_times && elapsed > 0) {  // false for NaN as well
        uint64_t total = f.utime + f.stime;
        auto it = cpu_times->find(pid);
        // A pid seen for the first time has nothing to compare with: its times are recorded and
        // its usage keeps the default.
        if (it != cpu_times->end()) {
            uint64_t before = it->second.utime + it->second.stime;
            // A total below the recorded one can come from a new process under a reused pid; the
            // unsigned difference would wrap to a huge number.
            if (total >= before) s.cpu_usage = process_cpu_percent(total - before, elapsed);
        }
        (*cpu_times)[pid] = Process_Cpu_Times{f.utime, f.stime};
    }
    // Pages to bytes: 310 pages of 4096 bytes are 1269760.
    s.mem_rss = int64_t(resident) * process_page_size();
    *out = s;
    return true;
}

// ---------------------------------------------------------------------------
// Users
// ---------------------------------------------------------------------------

static std::unordered_map<uint32_t, std::string> g_uid_map;
// Kept apart from the map because an empty map may also mean that the load was tried and found
// nothing.
static bool g_uid_map_loaded = false;

// Does not load the map, so it gives 0 until a name has been looked up.
size_t process_uid_map_size() { return g_uid_map.size(); }

static bool parse_u32(std::string_view s, uint32_t* out) {
    uint64_t v;
    if (!parse_u64_digits(s, &v) || v > 0xFFFFFFFFull) return false;
    *out = uint32_t(v);
    return true;
}

bool process_status_real_uid(std::string_view text, uint32_t* uid) {
    // Only a line that begins with "Uid:" counts: the Name line before it
    // holds whatever name the process gave itself.
    size_t at = 0;
    if (text.substr(0, 4) != "Uid:") {
        at = text.find("\nUid:");
        if (at == std::string_view::npos) return false;
        ++at;
    }
    size_t start = at + 4;
    size_t nl = text.find('\n', start);
    // Without its newline the line may have been cut within a number, so it is not used.
    if (nl == std::string_view::npos) return false;
    std::string_view line = text.substr(start, nl - start);
    // The first number on the line is the real uid: "1000", a tab and "1001" give 1000.
    size_t d = line.find_first_of("0123456789");
    if (d == std::string_view::npos) return false;
    size_t end = line.find('\t', d);
    if (end == std::string_view::npos) end = line.find(' ', d);
    if (end == std::string_view::npos) end = line.size();
    return parse_u32(line.substr(d, end - d), uid);
}

uint32_t process_status_parse_uid(std::string_view text) {
    uint32_t uid = 0;
    // Returns 0 for a missing or malformed line too, which is also a valid uid;
    // process_status_real_uid reports the difference.
    return process_status_real_uid(text, &uid) ? uid : 0;
}

// Undoes the escapes in the name: backslash n, a doubled backslash and three octal digits. Without
// a closing newline it fails and leaves the name empty.
bool process_status_name(std::string_view text, std::string* name) {
    name->clear();
    if (text.substr(0, 6) != "Name:\t") return false;
    const size_t nl = text.find('\n', 6);
    if (nl == std::string_view::npos) return false;
    const std::string_view line = text.substr(6, nl - 6);
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 == line.size()) {
            name->push_back(c);
        } else if (line[i + 1] == 'n') {
            name->push_back('\n');
            ++i;
        } else if (line[i + 1] == '\\') {
            name->push_back('\\');
            ++i;
        } else if (i + 3 < line.size() && octal(line[i + 1]) && octal(line[i + 2]) && octal(line[i + 3])) {
            // The digits are worth 64, 8 and 1: 040 gives 4 * 8 = 32, a space.
            name->push_back(char((line[i + 1] - '0') * 64 + (line[i + 2] - '0') * 8 + (line[i + 3] - '0')));
            i += 3;
        } else {
            // An unknown escape keeps its backslash, and the next pass of the loop takes the
            // character after it as usual.
            name->push_back(c);
        }
    }
    return true;
}

void process_passwd_parse(std::string_view text, std::unordered_map<uint32_t, std::string>* map) {
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t c1 = line.find(':');
        // Lines with fewer than two colons have no uid field and are skipped.
        if (c1 == std::string_view::npos) continue;
        size_t c2 = line.find(':', c1 + 1);
        if (c2 == std::string_view::npos) continue;
        size_t c3 = line.find(':', c2 + 1);
        // The field may be the last on its line. In "daemon:x:1:1" it is "1", so uid 1 maps to
        // "daemon".
        std::string_view third = line.substr(c2 + 1, c3 == std::string_view::npos ? std::string_view::npos : c3 - c2 - 1);
        uint32_t uid;
        // A field that is not a 32-bit number skips the line; when a uid occurs twice, the later
        // line wins.
        if (!parse_u32(third, &uid)) continue;
        (*map)[uid] = std::string(line.substr(0, c1));
    }
}

void load_uid_map() {
    if (g_uid_map_loaded) return;
    // Set before the read, so a missing file is tried once and not again at each lookup.
    g_uid_map_loaded = true;
    std::vector<char> text;
    if (!process_info_linux_read_proc_file("/etc/passwd", &text)) return;
    process_passwd_parse(std::string_view(text.data(), text.size()), &g_uid_map);
}

void process_info_cleanup() {
    // Swapping with an empty map also frees the bucket array, which clear() may keep.
    std::unordered_map<uint32_t, std::string>().swap(g_uid_map);
    // The next lookup reads /etc/passwd again, which also brings in users added since.
    g_uid_map_loaded = false;
}

// The real uid of a process from a descriptor opened and closed at once:
// the kernel then writes out no status file, which costs a sampling pass
// more than its stat files. False when the kernel cannot answer (an older
// one, or /proc of another pid namespace) or the process ended or is a
// zombie; the status file decides then.
static bool real_uid_from_descriptor(int32_t pid, uint32_t* uid) {
    // A budget of 0 keeps no descriptor; the record remembers per thread
    // whether descriptors answer at all.
    thread_local Proc_Files descriptors;
    Proc_Files_Entry entry;
    entry.pid = pid;
    return proc_files_real_uid(&descriptors, &entry, uid) == Proc_Uid_Result::Ok;
}

// Tries the descriptor first and the status file second. The result is "?" when that file cannot
// be opened, so a row still gets a user text.
std::string_view process_info_linux_get_process_user(int32_t pid, Process_String_Arena* arena,
                                                     std::vector<char>* status_buffer) {
    uint32_t uid = 0;
    if (!real_uid_from_descriptor(pid, &uid)) {
        char path[64];
        int len = std::snprintf(path, sizeof path, "/proc/%d/status", pid);
        if (len < 0 || len >= 64) return process_string_arena_copy(arena, "?");
        std::vector<char> local;
        // The caller's buffer keeps its storage from one process to the next; the local one is
        // allocated anew in each call.
        std::vector<char>* buf = status_buffer ? status_buffer : &local;
        bool ok = status_buffer ? process_info_linux_read_proc_file_into(path, buf)
                                : process_info_linux_read_proc_file(path, buf);
        if (!ok) return process_string_arena_copy(arena, "?");
        uid = process_status_parse_uid(std::string_view(buf->data(), buf->size()));
    }
    return process_user_name(uid, arena);
}

std::string_view process_user_name(uint32_t uid, Process_String_Arena* arena) {
    load_uid_map();
    auto it = g_uid_map.find(uid);
    // The name is copied into the arena so that the view outlives process_info_cleanup, which
    // frees the map.
    if (it != g_uid_map.end()) return process_string_arena_copy(arena, it->second);
    char text[32];
    // A uid without an entry is shown by its number: 1234 becomes "uid1234".
    std::snprintf(text, sizeof text, "uid%u", uid);
    return process_string_arena_copy(arena, text);
}

// ---------------------------------------------------------------------------
// Processors
// ---------------------------------------------------------------------------

int process_cpuinfo_count(std::string_view text) {
    int count = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Counts the lines that begin with "processor"; the same word later in a line does not
        // count.
        if (line.size() >= 9 && line.substr(0, 9) == "processor") count++;
    }
    // At least 1, also for a text without such lines, so the result can be used as a divisor.
    return count < 1 ? 1 : count;
}

// An unreadable file counts as one processor, so callers never see a number below 1.
int process_info_get_cpu_count() {
    std::vector<char> text;
    if (!process_info_linux_read_proc_file("/proc/cpuinfo", &text)) return 1;
    return process_cpuinfo_count(std::string_view(text.data(), text.size()));
}
