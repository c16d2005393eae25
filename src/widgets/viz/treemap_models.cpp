// Treemap process models: see the header.
#include "treemap_models.h"

#include "log.h"
#include "process_info_arrow.h"
#include "process_table.h"
#include "psp_context.h"

#include <time.h>

#include <algorithm>

// Fills a treemap with a pivot tree of the running processes and sets the time of the next load.
// treemap_model_load copies the collected ids, names and resident sizes into three columns, and
// treemap_model_build_psp groups them and stores the sums. The new context is completed before the
// old one is released, so a failure leaves the widget's picture alone. Context and columns are
// then installed together, and a higher data_version tells the widget to lay out again.
int64_t treemap_wall_clock_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t treemap_refresh_interval_ns(float refresh_seconds) {
    const double ns = double(refresh_seconds) * 1e9;
    // Zero, negative and NaN intervals all fail this test and become one second, while 0.5 passes
    // and gives 500000000.
    if (!(ns >= 1)) return 1000000000;
    // Converting a double beyond the range of int64_t, about 9.22e18, is undefined, so larger
    // values are capped first.
    if (ns > 9.0e18) return int64_t(9.0e18);
    return int64_t(ns);
}

// ---- Builder ----------------------------------------------------------------

bool treemap_model_build_psp(VXUI_Treemap* treemap, std::vector<std::string>* users,
                             std::vector<std::string>* processes, std::vector<double>* values) {
    const size_t n = users->size();
    if (processes->size() != n || values->size() != n) return false;
    // The views refer to the caller's strings, so both vectors must stay unchanged while the
    // context is built from them.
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
    // Stored as aggregate 0, the one agg_idx selects below when the layout asks for node values.
    psp_cache_store_sums(&built, *values, 0);
    auto* ctx = new (std::nothrow) PSP_Context;
    // The nothrow form answers null instead of throwing, which lets this path destroy the finished
    // context before leaving.
    if (!ctx) {
        psp_context_destroy(&built);
        psp_config_destroy(&config);
        return false;
    }
    psp_context_move(ctx, &built);

    // The old context goes before the columns its dictionaries point into.
    treemap_model_release_runtime_data(treemap);
    // Moving a vector passes on its buffer, so the strings keep their addresses, short ones
    // included, and pointers into them stay valid; copying would break that.
    treemap->model_users = std::move(*users);
    treemap->model_processes = std::move(*processes);
    treemap->model_rss_values = std::move(*values);
    treemap->psp_ctx = ctx;
    treemap->owns_psp_ctx = true;
    treemap->agg_idx = 0;
    // The allocator may place the new context at the old one's address, so the version, not the
    // pointer alone, has to show the change.
    treemap->data_version += 1;
    psp_config_destroy(&config);
    return true;
}

void treemap_model_release_runtime_data(VXUI_Treemap* treemap) {
    // A context the widget does not own is neither freed nor unset here.
    if (treemap->owns_psp_ctx && treemap->psp_ctx) {
        psp_context_destroy(treemap->psp_ctx);
        delete treemap->psp_ctx;
        treemap->psp_ctx = nullptr;
    }
    treemap->owns_psp_ctx = false;
    treemap->last_psp_ctx = nullptr;
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<std::string>().swap(treemap->model_users);
    std::vector<std::string>().swap(treemap->model_processes);
    std::vector<double>().swap(treemap->model_rss_values);
}

// ---- Load -------------------------------------------------------------------

namespace {

// The reader's table, kept from load to load for its capacities and
// arena; the models run on the main thread only.
// (The table's column records point into the table itself, so it is set
// up in place, never copied.)
Process_Table& process_table() {
    static Process_Table table;
    static bool ready = false;
    if (!ready) {
        arrow_table_init(&table);
        ready = true;
    }
    return table;
}

bool load_processes(VXUI_Treemap* treemap) {
    const std::string_view name = treemap->model_name;
    const bool ram = name == "ram_processes";
    if (!ram && name != "cpu_processes") return false;
    // Both models size by resident memory; only "ram_processes" insists on
    // a readable total.
    if (ram && process_info_get_total_memory() <= 0) return false;

    Process_Table& t = process_table();
    // An empty sample counts as a failure, so the previous model stays installed.
    if (!collect_largest_processes_to_arrow(&t, TREEMAP_MODEL_MAX_PROCESSES) || t.pids.empty()) return false;
    const size_t n = t.pids.size();
    std::vector<std::string> users, processes;
    std::vector<double> values;
    users.reserve(n);
    processes.reserve(n);
    values.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // The texts are copied because the shared table is filled again by the next load.
        users.emplace_back(t.users[i]);
        processes.emplace_back(t.names[i]);
        values.push_back(double(t.mem_rss[i]));
    }
    return treemap_model_build_psp(treemap, &users, &processes, &values);
}

}  // namespace

bool treemap_model_load(VXUI_Treemap* treemap) {
    if (!treemap || treemap->model_name.empty()) return false;
    const bool ok = load_processes(treemap);
    const int64_t now = treemap_wall_clock_ns();
    // Set after a failed load too, so that the next try waits for the interval; 0 stands for no
    // timed reload.
    treemap->next_refresh_ns = treemap->refresh_seconds > 0 ? now + treemap_refresh_interval_ns(treemap->refresh_seconds) : 0;
    return ok;
}
