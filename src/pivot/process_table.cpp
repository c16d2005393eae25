// The process monitor's table over the shared /proc reader.
#include "process_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "process_info_arrow.h"

// Holds process samples as five parallel column arrays and presents them as a table whose columns
// point straight at those arrays. A table is initialised, filled by one of two collectors and
// finally destroyed to give back its descriptors. One collector appends full samples with CPU use;
// the other empties the table and keeps just the processes with the most resident memory. Both
// read through the table's own sampler and put sample text in its arena. The column pointers and
// row count become current only at the sync step, after the rows are in.
static const char* const k_names[5] = {"pid", "name", "user", "cpu_usage", "mem_rss"};
// Matched to the names by position; the data pointers set in arrow_table_sync_columns follow the
// same order, so a new or moved column has to change in all three places.
static const Arrow_ZSC_Column_Type k_types[5] = {Arrow_ZSC_Column_Type::Int32, Arrow_ZSC_Column_Type::String,
                                                 Arrow_ZSC_Column_Type::String, Arrow_ZSC_Column_Type::Float32,
                                                 Arrow_ZSC_Column_Type::Int64};

// Overwrites the whole table, including the sampler's descriptor numbers, without closing them. A
// table that has already collected must therefore go through arrow_table_destroy first.
void arrow_table_init(Process_Table* t) {
    *t = Process_Table{};
    t->pids.reserve(256);
    t->names.reserve(256);
    t->users.reserve(256);
    t->cpu_usage.reserve(256);
    t->mem_rss.reserve(256);
    t->status_buffer.reserve(4096);
    for (size_t i = 0; i < 5; i++) {
        t->column_storage[i].name = k_names[i];
        t->column_storage[i].type = k_types[i];
        t->column_storage[i].nullable = false;
        t->name_storage[i] = k_names[i];
    }
    t->table.columns = t->column_storage;
    t->table.column_names = t->name_storage;
    t->table.row_count = 0;
    // A reported count of zero or less is stored as 1.
    t->cpu_count = std::max(1, process_info_get_cpu_count());
    t->total_memory = process_info_get_total_memory();
}

bool arrow_table_add_process(Process_Table* t, const Process_Sample& s) {
    // Every array gets its room before any of them takes the row, so a
    // failed growth drops the row instead of leaving columns of unequal
    // length.
    const size_t n = t->pids.size() + 1;
    // Each capacity is checked on its own, because an earlier growth may have succeeded for some
    // arrays and failed for others.
    if (n > t->pids.capacity() || n > t->names.capacity() || n > t->users.capacity() ||
        n > t->cpu_usage.capacity() || n > t->mem_rss.capacity()) {
        // Doubling keeps reallocations rare: with room for 256 rows, the 257th asks for 512 in
        // every array.
        const size_t cap = std::max<size_t>(256, t->pids.capacity() * 2);
        try {
            t->pids.reserve(cap);
            t->names.reserve(cap);
            t->users.reserve(cap);
            t->cpu_usage.reserve(cap);
            t->mem_rss.reserve(cap);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    t->pids.push_back(s.pid);
    t->names.push_back(s.name);
    t->users.push_back(s.user);
    t->cpu_usage.push_back(s.cpu_usage);
    t->mem_rss.push_back(s.mem_rss);
    return true;
}

// Must run after rows are added or removed: growth can move an array and leave the column's old
// pointer dangling, and the row count is not updated by arrow_table_add_process.
void arrow_table_sync_columns(Process_Table* t) {
    t->table.row_count = int64_t(t->pids.size());
    void* data[5] = {t->pids.data(), t->names.data(), t->users.data(), t->cpu_usage.data(), t->mem_rss.data()};
    for (size_t i = 0; i < 5 && i < t->table.columns.size(); i++) {
        t->table.columns[i].data = data[i];
        t->table.columns[i].length = t->table.row_count;
    }
}

void arrow_table_clear(Process_Table* t) {
    t->pids.clear();
    t->names.clear();
    t->users.clear();
    t->cpu_usage.clear();
    t->mem_rss.clear();
    // Brings the row count to 0 at once, so that the table does not go on describing the removed
    // rows.
    arrow_table_sync_columns(t);
}

void arrow_table_destroy(Process_Table* t) {
    if (!t) return;
    // Has to come before the reset below, which discards the entries holding the descriptor
    // numbers and would leave the descriptors open.
    process_sampler_close(&t->sampler);
    *t = Process_Table{};
}

bool collect_processes_to_arrow(Process_Table* t, double elapsed) {
    // Rows are appended to whatever the table holds, and neither it nor the arena is cleared here.
    // The lambda captures nothing so that it converts to the plain function pointer of the sink;
    // the table travels as userdata. A row that finds no memory is dropped and the collection goes
    // on.
    const bool listed = process_sampler_collect(
        &t->sampler, &t->arena, &t->cpu_times, &t->status_buffer, elapsed,
        [](void* table, const Process_Sample& s) { arrow_table_add_process(static_cast<Process_Table*>(table), s); },
        t);
    if (listed) arrow_table_sync_columns(t);
    return listed;
}

namespace {

// The name and the real user id of a kept process. The user comes from a
// process descriptor and the name from comm, where the kernel allows it:
// the kernel writes the whole status file out for every read, which costs
// about a third more than both of those together. False when the process
// has ended.
bool read_name_and_user(Process_Table* t, Proc_Files_Entry* entry, char* text, size_t capacity, uint32_t* uid,
                        bool* have_uid) {
    Proc_Files& files = t->sampler.files;
    *have_uid = false;
    const Proc_Uid_Result got_uid = proc_files_real_uid(&files, entry, uid);
    if (got_uid == Proc_Uid_Result::Gone) return false;
    std::string_view status;
    if (got_uid == Proc_Uid_Result::Ok) {
        *have_uid = true;
    } else {
        // The buffer's size, not its capacity, limits the read, so the caller has to resize it
        // beforehand.
        const long got = proc_files_read(&files, entry, Proc_File_Kind::Status, t->status_buffer.data(),
                                         t->status_buffer.size());
        status = got > 0 ? std::string_view(t->status_buffer.data(), size_t(got)) : "";
        *have_uid = process_status_real_uid(status, uid);
        // The comm file gives the name when the status file has none to offer.
        if (process_status_name(status, &t->name_scratch)) return true;
    }
    // Reached with the user id already known, or after a status text without a usable name; in the
    // second case have_uid keeps what that text gave.
    const long len = proc_files_read(&files, entry, Proc_File_Kind::Comm, text, capacity);
    if (len <= 0) return false;
    t->name_scratch.assign(text, size_t(len));
    // The kernel ends comm with a newline: "bash\n" is 5 bytes and becomes "bash". The length
    // check above guarantees that back() has a character to look at.
    if (t->name_scratch.back() == '\n') t->name_scratch.pop_back();
    return true;
}

}  // namespace

bool collect_largest_processes_to_arrow(Process_Table* t, size_t keep) {
    // Rows go before the arena is reset, since sample text is a view into blocks that the reset
    // frees for reuse. A failed listing below therefore returns false with an empty table.
    arrow_table_clear(t);
    process_string_arena_reset(&t->arena);
    if (!process_info_list_pid_inodes(&t->sampler.listed) || t->sampler.listed.empty()) return false;
    Proc_Files& files = t->sampler.files;
    proc_files_sync(&files, &t->sampler.listed);
    // Sizes of all from statm; names and users only for those kept.
    std::vector<Process_Candidate>& all = t->candidates;
    all.clear();
    const int64_t page = process_page_size();
    char text[256];
    for (size_t i = 0; i < files.entries.size(); ++i) {
        Proc_Files_Entry& entry = files.entries[i];
        if (entry.no_memory == Proc_No_Memory::Kernel_Thread) continue;
        const long n = proc_files_read(&files, &entry, Proc_File_Kind::Statm, text, sizeof text);
        uint64_t size = 0, pages = 0;
        if (n <= 0 || !process_statm_parse(std::string_view(text, size_t(n)), &size, &pages)) continue;
        if (size == 0 && pages == 0) {
            proc_files_note_no_memory(&entry);
            continue;
        }
        // Memory was seen, so an earlier single sighting without any is forgotten; the two
        // sightings that mark a kernel thread must not have one with memory between them.
        entry.no_memory = Proc_No_Memory::Unknown;
        if (pages == 0) continue;
        // The entry is remembered by index, which stays valid because the entries are not
        // reordered until the next sync. With 4096-byte pages, 300 resident pages give 1228800
        // bytes.
        all.push_back({int64_t(pages) * page, uint32_t(i)});
    }
    const size_t n = std::min(keep, all.size());
    // Only the first n places are put in order, largest first; with 300 candidates and keep at 10,
    // the other 290 stay unsorted and are never looked at.
    std::partial_sort(all.begin(), all.begin() + ptrdiff_t(n), all.end(),
                      [](const Process_Candidate& a, const Process_Candidate& b) { return a.mem_rss > b.mem_rss; });
    // Gives the buffer a real size for the status fallback in read_name_and_user; reserved room
    // alone would make it a read of zero bytes.
    t->status_buffer.resize(4096);
    for (size_t i = 0; i < n; ++i) {
        const Process_Candidate& c = all[i];
        Proc_Files_Entry& entry = files.entries[c.entry];
        uint32_t uid = 0;
        bool have_uid = false;
        // No smaller candidate moves up to fill the gap, so the table can end with fewer than n
        // rows.
        if (!read_name_and_user(t, &entry, text, sizeof text, &uid, &have_uid)) continue;  // ended since its size was read
        // The CPU use stays at its default of 0, as this path reads no times.
        Process_Sample s;
        s.pid = entry.pid;
        s.name = process_string_arena_copy(&t->arena, t->name_scratch);
        s.mem_rss = c.mem_rss;
        if (have_uid) {
            char digits[16];
            // The user is given as a number here, not looked up as a name: uid 1000 becomes
            // "1000". The longest 32-bit value has ten digits, so 16 bytes suffice, and the arena
            // copy outlives this local buffer.
            std::snprintf(digits, sizeof digits, "%u", uid);
            s.user = process_string_arena_copy(&t->arena, digits);
        } else {
            s.user = "?";
        }
        arrow_table_add_process(t, s);
    }
    arrow_table_sync_columns(t);
    return true;
}

// Stores a first reading of the tick counters, so that the next sample has a base to measure CPU
// use against. A pid that cannot be read is skipped and keeps any times it already had.
void process_table_prime_cpu_times(Process_Table* t, const std::vector<int32_t>& pids) {
    char stat[2048];
    for (int32_t pid : pids) {
        Process_Stat_Fields f;
        if (process_info_read_stat(pid, stat, &f)) t->cpu_times[pid] = Process_Cpu_Times{f.utime, f.stime};
    }
}

// Units are powers of 1024 and the unit is picked before rounding: 1536 gives "1.5 KB", while
// 1048575, one byte short of a megabyte, gives "1024.0 KB".
std::string process_format_memory_size(int64_t bytes) {
    char text[64];
    const double b = double(bytes);
    if (bytes >= (int64_t(1) << 30))
        std::snprintf(text, sizeof text, "%.1f GB", b / double(int64_t(1) << 30));
    else if (bytes >= (int64_t(1) << 20))
        std::snprintf(text, sizeof text, "%.1f MB", b / double(int64_t(1) << 20));
    else if (bytes < 1024)
        std::snprintf(text, sizeof text, "%d B", int(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f KB", b / 1024.0);
    return text;
}
