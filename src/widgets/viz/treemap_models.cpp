// Treemap process models: see the header.
#include "treemap_models.h"

#include "log.h"
#include "psp_context.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Each line without its "\n" and a trailing "\r"; stops when `f` says so.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!f(line)) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

bool parse_unsigned(std::string_view s, uint64_t* out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

int64_t treemap_wall_clock_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t treemap_refresh_interval_ns(float refresh_seconds) {
    const double ns = double(refresh_seconds) * 1e9;
    if (!(ns >= 1)) return 1000000000;
    if (ns > 9.0e18) return int64_t(9.0e18);
    return int64_t(ns);
}

// ---- /proc ------------------------------------------------------------------

bool treemap_model_read_proc_file(const char* path, std::string* out) {
    out->clear();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;  // an error keeps what was read
        out->append(buf, size_t(n));
    }
    close(fd);
    return true;
}

uint64_t treemap_model_parse_meminfo_total(std::string_view meminfo) {
    uint64_t total = 0;
    for_each_line(meminfo, [&](std::string_view line) {
        if (line.size() <= 8 || line.substr(0, 9) != "MemTotal:") return true;
        std::string_view rest = trim(line.substr(9));
        if (rest.size() > 2 && rest.ends_with(" kB")) rest.remove_suffix(3);
        uint64_t kb = 0;
        if (parse_unsigned(rest, &kb)) total = kb * 1024;
        return false;
    });
    return total;
}

uint64_t treemap_model_get_total_memory() {
    std::string text;
    if (!treemap_model_read_proc_file("/proc/meminfo", &text)) return 0;
    return treemap_model_parse_meminfo_total(text);
}

std::vector<int32_t> treemap_model_get_all_pids() {
    std::vector<int32_t> pids;
    DIR* dir = opendir("/proc");
    if (!dir) return pids;
    while (dirent* e = readdir(dir)) {
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        uint64_t pid = 0;
        if (!parse_unsigned(e->d_name, &pid) || pid == 0 || pid >= (uint64_t(1) << 32)) continue;
        pids.push_back(int32_t(uint32_t(pid)));
    }
    closedir(dir);
    return pids;
}

bool treemap_model_parse_stat(std::string_view stat, std::string* name, uint64_t* value) {
    // The command name runs to the last ")", so one holding ")" or spaces is
    // taken whole.
    const size_t open_paren = stat.find('(');
    const size_t close_paren = stat.rfind(')');
    if (open_paren == std::string_view::npos || close_paren == std::string_view::npos || open_paren >= close_paren) {
        return false;
    }
    std::string_view rest = close_paren + 2 <= stat.size() ? stat.substr(close_paren + 2) : std::string_view();
    // Fields after ") " split at single spaces; number 21 is the resident
    // set size in pages.
    std::string_view rss_field;
    int count = 0;
    while (true) {
        const size_t sp = rest.find(' ');
        const std::string_view field = rest.substr(0, sp);
        if (count == 21) rss_field = field;
        ++count;
        if (sp == std::string_view::npos) break;
        rest.remove_prefix(sp + 1);
    }
    if (count <= 21) return false;
    uint64_t pages = 0;
    if (!parse_unsigned(trim(rss_field), &pages)) pages = 0;
    *name = std::string(stat.substr(open_paren + 1, close_paren - open_paren - 1));
    *value = pages * 4096;
    return true;
}

std::string treemap_model_parse_status_user(std::string_view status) {
    std::string user = "?";
    for_each_line(status, [&](std::string_view line) {
        if (line.size() <= 3 || line.substr(0, 4) != "Uid:") return true;
        const std::string_view fields = trim(line.substr(4));
        if (fields.empty()) return true;
        const size_t end = fields.find_first_of(" \t");
        user = std::string(fields.substr(0, end));
        return false;
    });
    return user;
}

namespace {

// A pid's stat file read through the open /proc folder; `text` keeps its
// capacity from call to call.
bool read_stat(int32_t pid, std::string* text, Treemap_Process_Record* out) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    if (!treemap_model_read_proc_file(path, text)) return false;
    out->pid = pid;
    if (!treemap_model_parse_stat(*text, &out->name, &out->value)) {
        *out = Treemap_Process_Record{};
        return false;
    }
    return true;
}

void read_user(int32_t pid, std::string* text, Treemap_Process_Record* out) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    out->user = treemap_model_read_proc_file(path, text) ? treemap_model_parse_status_user(*text) : "?";
}

}  // namespace

bool treemap_model_get_process_info(int32_t pid, Treemap_Process_Record* out) {
    std::string text;
    if (!read_stat(pid, &text, out)) return false;
    read_user(pid, &text, out);
    return true;
}

// ---- Builder ----------------------------------------------------------------

bool treemap_model_build_psp(VXUI_Treemap* treemap, std::vector<std::string>* users,
                             std::vector<std::string>* processes, std::vector<double>* values) {
    const size_t n = users->size();
    if (processes->size() != n || values->size() != n) return false;
    std::vector<std::string_view> user_views(users->begin(), users->end());
    std::vector<std::string_view> process_views(processes->begin(), processes->end());
    Arrow_ZSC_Column columns[3];
    columns[0] = {"user", Arrow_ZSC_Column_Type::String, user_views.data(), int64_t(n), false, {}};
    columns[1] = {"process", Arrow_ZSC_Column_Type::String, process_views.data(), int64_t(n), false, {}};
    columns[2] = {"rss", Arrow_ZSC_Column_Type::Float64, values->data(), int64_t(n), false, {}};
    Arrow_ZSC_Table table;
    table.columns = columns;
    table.row_count = int64_t(n);

    PSP_Config config;
    if (!psp_config_add_row_pivot(&config, 0, PSP_Transform::None) ||
        !psp_config_add_row_pivot(&config, 1, PSP_Transform::None) ||
        !psp_config_add_aggregate(&config, 2, PSP_Aggregate_Type::Sum, 100)) {
        psp_config_clear_filter(&config);
        return false;
    }
    const PSP_Column_Map map{{0, 0}, {1, 1}};
    PSP_Context built;
    const PSP_Error err = psp_context_create_from_arrow(&config, &table, &map, &built);
    if (err != PSP_Error::None) {
        VX_LOG_ERROR("Failed to create treemap PSP context: %s", psp_error_name(err));
        psp_config_destroy(&config);
        return false;
    }
    psp_cache_store_sums(&built, *values, 0);
    auto* ctx = new (std::nothrow) PSP_Context;
    if (!ctx) {
        psp_context_destroy(&built);
        psp_config_destroy(&config);
        return false;
    }
    psp_context_move(ctx, &built);

    // The old context goes before the columns its dictionaries point into.
    treemap_model_release_runtime_data(treemap);
    treemap->model_users = std::move(*users);
    treemap->model_processes = std::move(*processes);
    treemap->model_rss_values = std::move(*values);
    treemap->psp_ctx = ctx;
    treemap->owns_psp_ctx = true;
    treemap->agg_idx = 0;
    treemap->data_version += 1;
    psp_config_destroy(&config);
    return true;
}

void treemap_model_release_runtime_data(VXUI_Treemap* treemap) {
    if (treemap->owns_psp_ctx && treemap->psp_ctx) {
        psp_context_destroy(treemap->psp_ctx);
        delete treemap->psp_ctx;
        treemap->psp_ctx = nullptr;
    }
    treemap->owns_psp_ctx = false;
    treemap->last_psp_ctx = nullptr;
    std::vector<std::string>().swap(treemap->model_users);
    std::vector<std::string>().swap(treemap->model_processes);
    std::vector<double>().swap(treemap->model_rss_values);
}

// ---- Load -------------------------------------------------------------------

namespace {

bool load_processes(VXUI_Treemap* treemap) {
    const std::string_view name = treemap->model_name;
    const bool ram = name == "ram_processes";
    if (!ram && name != "cpu_processes") return false;
    // Both models size by resident memory; only "ram_processes" insists on
    // a readable total.
    const uint64_t total = treemap_model_get_total_memory();
    if (ram && total == 0) return false;

    const std::vector<int32_t> pids = treemap_model_get_all_pids();
    if (pids.empty()) return false;
    std::vector<Treemap_Process_Record> records;
    records.reserve(TREEMAP_MODEL_MAX_PROCESSES);
    std::string text;
    text.reserve(4096);
    for (int32_t pid : pids) {
        Treemap_Process_Record r;
        if (read_stat(pid, &text, &r) && r.value != 0) records.push_back(std::move(r));
    }
    if (records.empty()) return false;
    if (records.size() >= 2) {
        std::sort(records.begin(), records.end(),
                  [](const Treemap_Process_Record& a, const Treemap_Process_Record& b) { return a.value > b.value; });
    }
    const size_t n = std::min(records.size(), TREEMAP_MODEL_MAX_PROCESSES);
    std::vector<std::string> users, processes;
    std::vector<double> values;
    users.reserve(n);
    processes.reserve(n);
    values.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Only the kept processes need their user: reading the status file
        // of every process would cost more than the whole rest of the load.
        read_user(records[i].pid, &text, &records[i]);
        users.push_back(std::move(records[i].user));
        processes.push_back(std::move(records[i].name));
        values.push_back(double(records[i].value));
    }
    if (users.empty()) return false;
    return treemap_model_build_psp(treemap, &users, &processes, &values);
}

}  // namespace

bool treemap_model_load(VXUI_Treemap* treemap) {
    if (!treemap || treemap->model_name.empty()) return false;
    const bool ok = load_processes(treemap);
    const int64_t now = treemap_wall_clock_ns();
    treemap->next_refresh_ns = treemap->refresh_seconds > 0 ? now + treemap_refresh_interval_ns(treemap->refresh_seconds) : 0;
    return ok;
}
