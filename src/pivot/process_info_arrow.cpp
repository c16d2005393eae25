// Process table: sampling every process into five column arrays.
#include "process_info_arrow.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// Fills a table of five columns in place, one row for each sample. A refresh empties the row
// vectors and the arena, lets the sampler hand its samples to process_info_arrow_add_row through a
// callback, and then publishes the vectors' addresses and length in the table's columns. Texts are
// views, mostly into the arena, so they must not be used after the next refresh, clear or destroy.
// The CPU times are kept when the rows are emptied, since the next refresh needs them for its
// differences.
static const char* const k_column_names[5] = {"pid", "name", "user", "cpu_usage", "mem_rss"};
static const Arrow_ZSC_Column_Type k_column_types[5] = {
    Arrow_ZSC_Column_Type::String, Arrow_ZSC_Column_Type::String, Arrow_ZSC_Column_Type::String,
    Arrow_ZSC_Column_Type::Float32, Arrow_ZSC_Column_Type::Int64};

int64_t process_meminfo_total(std::string_view text) {
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.size() < 9 || line.substr(0, 9) != "MemTotal:") continue;
        size_t p = 9;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) p++;
        int64_t v = 0;
        bool any = false;
        // The limit stops the loop before the value times 1024 could overflow. The file counts in
        // KiB: "MemTotal: 16384 kB" gives 16384 * 1024 = 16777216 bytes.
        while (p < line.size() && line[p] >= '0' && line[p] <= '9' && v < (INT64_MAX / 1024 - 9) / 10) {
            v = v * 10 + (line[p] - '0');
            p++;
            any = true;
        }
        return any ? v * 1024 : 0;
    }
    return 0;
}

int64_t process_info_get_total_memory() {
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return 0;
    return process_meminfo_total(std::string_view(buf, size_t(n)));
}

bool process_info_arrow_init(Process_Info_Arrow* r) {
    *r = Process_Info_Arrow{};
    r->pid_texts.reserve(256);
    r->names.reserve(256);
    r->users.reserve(256);
    r->cpu_usage.reserve(256);
    r->mem_rss.reserve(256);
    for (int i = 0; i < 5; i++) {
        r->column_storage[size_t(i)].name = k_column_names[i];
        r->column_storage[size_t(i)].type = k_column_types[i];
        r->name_storage[size_t(i)] = k_column_names[i];
    }
    r->table.columns = r->column_storage;
    r->table.column_names = r->name_storage;
    r->table.row_count = 0;
    r->table.interface_ref_count = 0;
    r->cpu_count = process_info_get_cpu_count();
    r->mem_total = process_info_get_total_memory();
    return true;
}

// Must run after the last row is added: a push_back may move a vector's storage, which leaves the
// address in its column stale.
void process_info_arrow_sync_columns(Process_Info_Arrow* r) {
    r->table.row_count = int64_t(r->pid_texts.size());
    // The order has to match k_column_names and k_column_types.
    void* data[5] = {r->pid_texts.data(), r->names.data(), r->users.data(), r->cpu_usage.data(), r->mem_rss.data()};
    for (size_t i = 0; i < 5 && i < r->table.columns.size(); i++) {
        r->table.columns[i].data = data[i];
        r->table.columns[i].length = r->table.row_count;
    }
}

void process_info_arrow_add_row(Process_Info_Arrow* r, const Process_Sample& s) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", s.pid);
    // The digits sit in a local buffer and need a copy in the arena; name and user are stored as
    // the views they arrive as, so their text must outlive the row.
    r->pid_texts.push_back(process_string_arena_copy(&r->arena, std::string_view(text, size_t(n))));
    r->names.push_back(s.name);
    r->users.push_back(s.user);
    r->cpu_usage.push_back(s.cpu_usage);
    r->mem_rss.push_back(s.mem_rss);
}

void process_cpu_map_prune(Process_Cpu_Map* map, const std::vector<int32_t>& live_pids) {
    // A sorted copy kept from one refresh to the next: a set of the pids
    // would allocate a node for each of them at every refresh.
    thread_local std::vector<int32_t> live;
    live.assign(live_pids.begin(), live_pids.end());
    // The binary search below needs sorted pids; the check spares the sort when they arrive in
    // order.
    if (!std::is_sorted(live.begin(), live.end())) std::sort(live.begin(), live.end());
    for (auto it = map->begin(); it != map->end();) {
        if (std::binary_search(live.begin(), live.end(), it->first))
            ++it;
        else
            it = map->erase(it);
    }
}

static void empty_rows(Process_Info_Arrow* r) {
    process_string_arena_reset(&r->arena);
    r->pid_texts.clear();
    r->names.clear();
    r->users.clear();
    r->cpu_usage.clear();
    r->mem_rss.clear();
    r->table.row_count = 0;
}

bool process_info_arrow_refresh(Process_Info_Arrow* r, double elapsed, std::vector<char>* status_buffer) {
    empty_rows(r);
    if (r->cpu_count < 1) r->cpu_count = process_info_get_cpu_count();
    const bool listed = process_sampler_collect(
        &r->sampler, &r->arena, &r->cpu_times, status_buffer, elapsed,
        [](void* record, const Process_Sample& s) {
            // The lambda captures nothing, so the record reaches it through the void pointer
            // passed as the last argument.
            process_info_arrow_add_row(static_cast<Process_Info_Arrow*>(record), s);
        },
        r);
    // Runs even when the listing failed, so the columns match whatever rows were added.
    process_info_arrow_sync_columns(r);
    return listed;
}

void process_info_arrow_clear(Process_Info_Arrow* r) {
    empty_rows(r);
    // Emptying the rows does not touch the column lengths; without this they would still announce
    // the old rows.
    for (Arrow_ZSC_Column& c : r->table.columns) c.length = 0;
}

void process_info_arrow_destroy(Process_Info_Arrow* r) {
    if (!r) return;
    // The sampler holds open descriptors, so it is closed before the record that knows them is
    // overwritten.
    process_sampler_close(&r->sampler);
    *r = Process_Info_Arrow{};
    // The user names belong to the whole program, not to this record; another table still in use
    // loads them again at its next lookup.
    process_info_cleanup();
}

int64_t process_realtime_ns() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double process_elapsed_seconds(int64_t previous_ns, int64_t now_ns) {
    int64_t d = now_ns - previous_ns;
    // Whole seconds and the rest are converted apart: 1700000000 ns gives 1 + 0.7. Both parts
    // carry the sign, so a clock that went back gives a negative result.
    return double(d / 1000000000) + double(d % 1000000000) / 1e9;
}
