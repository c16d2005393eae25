// Process sampling into a program-owned pivot context shown by a treemap.
#include "process_treemap.h"

#include "treemap_layout.h"
#include "treemap_widget.h"
#include "vx_app_view.h"
#include "vxui_widget_base.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

void sleep_200ms() {
    // A signal can end the sleep early; nanosleep then leaves the remaining time in the second
    // argument, and the loop sleeps that rest instead of starting over.
    timespec want{0, 200000000}, left{};
    while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

// Hands the slot to the treemap and asks for a new layout and a frame.
void show_slot(Process_Treemap_State* s) {
    VXUI_Treemap* t = s->treemap;
    t->psp_ctx = &s->ctx;
    // The context is a member of the sampling state, which destroys it in cleanup, so the treemap
    // must not free it.
    t->owns_psp_ctx = false;
    t->agg_idx = 0;
    t->data_version += 1;
    t->parent.dirty_flags |= uint8_t(1u << uint8_t(Dirty_Flag::Geometry));
    // Sampling can run with no current app, in which case just the treemap is marked.
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
}

// The nodes as the treemap reads them (values from aggregate 0).
std::vector<Process_Treemap_Shown_Node> shown_nodes(const PSP_Context* ctx) {
    // A negative length would turn into a huge size_t, so it is raised to 0 first.
    std::vector<Process_Treemap_Shown_Node> nodes(size_t(std::max<int64_t>(ctx->tree.node_len, 0)));
    for (size_t j = 0; j < nodes.size(); ++j) {
        const Dense_Tree_Children c = dense_tree_children(&ctx->tree, int64_t(j));
        nodes[j] = {c.first, c.count, treemap_node_value(ctx, int64_t(j), 0), treemap_node_label(ctx, int64_t(j))};
    }
    return nodes;
}

double row_value(const Arrow_ZSC_Column& c, int64_t r) {
    switch (c.type) {
        case Arrow_ZSC_Column_Type::Int32: return double(static_cast<const int32_t*>(c.data)[r]);
        case Arrow_ZSC_Column_Type::Int64: return double(static_cast<const int64_t*>(c.data)[r]);
        case Arrow_ZSC_Column_Type::Float32: return double(static_cast<const float*>(c.data)[r]);
        case Arrow_ZSC_Column_Type::Float64: return static_cast<const double*>(c.data)[r];
        default: return 0;
    }
}

// Must accept the same types that row_value converts; a type missing there would be summed as 0.
bool value_type(Arrow_ZSC_Column_Type t) {
    return t == Arrow_ZSC_Column_Type::Int32 || t == Arrow_ZSC_Column_Type::Int64 ||
           t == Arrow_ZSC_Column_Type::Float32 || t == Arrow_ZSC_Column_Type::Float64;
}

}  // namespace

// Takes a first sample at once so the treemap has data before the first update. Without a treemap
// it stops before any setup, and if the table cannot be made, table_ready stays false and updates
// do no sampling.
void process_treemap_start(Process_Treemap_State* s, VXUI_Treemap* treemap, Process_Treemap_Mode mode) {
    s->mode = mode;
    s->treemap = treemap;
    if (!treemap) return;
    s->config = PSP_Config{};
    psp_config_add_row_pivot(&s->config, 1, PSP_Transform::None);
    psp_config_add_aggregate(&s->config, 2, PSP_Aggregate_Type::Sum, 100);
    // The choice of table column 4 for memory or 3 for CPU is repeated in refresh_process_treemap,
    // and the two must agree.
    s->column_map = PSP_Column_Map{{1, 1}, {2, mode == Process_Treemap_Mode::Memory ? 4 : 3}};
    s->table_ready = process_info_arrow_init(&s->info);
    if (!s->table_ready) {
        std::printf("Failed to initialize process info Arrow state\n");
        return;
    }
    s->status_buffer.reserve(4096);
    s->last_sample_ns = process_realtime_ns();
    refresh_process_treemap(s, process_realtime_ns());
    // CPU use is measured over a stretch of time, so a second sample follows after 200 ms.
    // last_sample_ns is not moved in between, so the second refresh sees at least those 200 ms as
    // elapsed. This blocks the calling thread.
    if (mode == Process_Treemap_Mode::Cpu) {
        sleep_200ms();
        refresh_process_treemap(s, process_realtime_ns());
    }
    s->last_sample_ns = process_realtime_ns();
}

void refresh_process_treemap(Process_Treemap_State* s, int64_t now_ns) {
    if (!s->treemap) return;
    double elapsed = process_elapsed_seconds(s->last_sample_ns, now_ns);
    // Catches zero, a clock that went backwards and NaN, so the refresh is never given a span of
    // zero or less.
    if (!(elapsed > 0)) elapsed = 0.1;
    // On the early returns below the treemap keeps the previous context: its
    // labels point into arena blocks that the refresh emptied but did not
    // free or refill, since no process was read.
    if (!process_info_arrow_refresh(&s->info, elapsed, &s->status_buffer)) {
        process_info_arrow_sync_columns(&s->info);
        std::printf("Failed to refresh process info\n");
        return;
    }
    const Arrow_ZSC_Table& table = s->info.table;
    if (table.row_count == 0) {
        std::printf("No process data available yet, skipping PSP creation\n");
        return;
    }
    // The old context is destroyed only once there are new rows to replace it. The new one is
    // built in the same member, so the treemap's pointer keeps its address.
    psp_context_destroy(&s->ctx);
    PSP_Error err = psp_context_create_from_arrow(&s->config, &table, &s->column_map, &s->ctx);
    if (err != PSP_Error::None) {
        std::printf("Error creating context: %s rows: %lld\n", psp_error_name(err), (long long)table.row_count);
        // The treemap must drop the layout it made from the old context.
        s->shown.clear();
        show_slot(s);
        return;
    }
    const bool memory = s->mode == Process_Treemap_Mode::Memory;
    const size_t value_col = memory ? 4 : 3;
    const Arrow_ZSC_Column* col = table.columns.size() > value_col ? &table.columns[value_col] : nullptr;
    const bool readable = col && col->data && value_type(col->type);
    const Dense_Tree& tree = s->ctx.tree;
    const int64_t positions = int64_t(s->ctx.row_ids.size());
    // Replaces aggregate 0 of the nodes with sums taken straight from the table. A node covers the
    // positions from row_begin up to but not including row_end, and row_ids turns a position into
    // a table row.
    for (int64_t j = 0; j < tree.node_len; j++) {
        double sum = 0;
        int64_t count = 0;
        for (int64_t p = std::max<int64_t>(0, tree.row_begin[size_t(j)]); readable && p < tree.row_end[size_t(j)] &&
                                                                          p < positions;
             p++) {
            const int64_t r = s->ctx.row_ids[size_t(p)];
            if (r < 0 || r >= table.row_count || r >= col->length) continue;
            double v = row_value(*col, r);
            // Idle processes count as 0.01 so they still get an area; a group of three idle ones
            // sums to 0.03.
            if (!memory) v = std::max(v, 0.01);
            sum += v;
            count++;
        }
        // A node with no usable row keeps the value the context was created with.
        if (count > 0) pivot_cache_set(&s->ctx.cache, uint32_t(j), 0, Aggregate_Value{sum, count, 0, false});
    }
    // In memory mode the root stands for the machine's total memory rather than the sum of its
    // processes. This has to follow the loop, which writes node 0 too; a total of 0 leaves that
    // sum in place.
    if (memory) {
        const int64_t total = process_info_get_total_memory();
        if (total != 0) {
            if (s->ctx.cache.node_count > 0 && s->ctx.cache.agg_count > 0)
                pivot_cache_set(&s->ctx.cache, 0, 0, Aggregate_Value{double(total), table.row_count, 0, false});
            else
                std::printf("Error setting root memory baseline: Invalid_Index\n");
        }
    }
    process_treemap_publish(s);
}

// Returns true when the treemap was told to lay out again, false when there is no treemap or
// nothing visible to the layout changed.
bool process_treemap_publish(Process_Treemap_State* s) {
    if (!s->treemap) return false;
    // The layout the treemap holds was made from equal nodes and its labels
    // are read from the context at each drawing, so it stays right.
    std::vector<Process_Treemap_Shown_Node> nodes = shown_nodes(&s->ctx);
    // The pointer is compared as well, because a treemap that does not yet show this context needs
    // it even if the nodes are equal.
    if (s->treemap->psp_ctx == &s->ctx && nodes == s->shown) return false;
    s->shown = std::move(nodes);
    show_slot(s);
    return true;
}

// Returns the seconds until the next sample is due, or -1 when there is no table to sample. With
// an interval of 1 and the last sample 0.4 s ago it gives 0.6; right after a sample it gives the
// whole interval. A refresh_seconds of 0 or less means one second.
double process_treemap_on_update(Process_Treemap_State* s, int64_t now_ns) {
    double interval = 1.0;
    if (s->treemap && s->treemap->refresh_seconds > 0) interval = double(s->treemap->refresh_seconds);
    if (!s->table_ready) return -1.0;
    if (process_elapsed_seconds(s->last_sample_ns, now_ns) >= interval) {
        refresh_process_treemap(s, now_ns);
        // Set even when the refresh failed, so a failure is tried again after a full interval and
        // not on the next call.
        s->last_sample_ns = now_ns;
    }
    return interval - process_elapsed_seconds(s->last_sample_ns, now_ns);
}

void process_treemap_cleanup(Process_Treemap_State* s) {
    // The treemap lets go of the context before it is destroyed, but a pointer to some other
    // context is left alone.
    if (s->treemap && s->treemap->psp_ctx == &s->ctx) s->treemap->psp_ctx = nullptr;
    psp_context_destroy(&s->ctx);
    process_info_arrow_destroy(&s->info);
    psp_config_destroy(&s->config);
    *s = Process_Treemap_State{};
}
