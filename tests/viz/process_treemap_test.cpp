// The memory and CPU monitors' sampling into a treemap, over the machine's
// processes plus three sleeping children of one name.
#include "process_treemap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* k_name = "vx tm idle";

struct Idle_Children {
    std::vector<pid_t> pids;
    explicit Idle_Children(int n) {
        for (int i = 0; i < n; i++) {
            pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_NAME, k_name);
                for (;;) pause();
            }
            pids.push_back(pid);
        }
        usleep(100 * 1000);
    }
    ~Idle_Children() {
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The node of the group whose rows carry `name`, -1 when there is none.
int64_t group_of(const Process_Treemap_State& s, std::string_view name) {
    const Dense_Tree& t = s.ctx.tree;
    for (int64_t j = 1; j < t.node_len; j++) {
        const int64_t r = s.ctx.row_ids[size_t(t.row_begin[size_t(j)])];
        if (s.info.names[size_t(r)] == name) return j;
    }
    return -1;
}

Aggregate_Value value_of(const Process_Treemap_State& s, int64_t node) {
    Aggregate_Value v;
    EXPECT_TRUE(pivot_cache_get(&s.ctx.cache, uint32_t(node), 0, &v)) << node;
    return v;
}

TEST(ProcessTreemap, MemoryModeSumsResidentBytesUnderTheMachinesTotal) {
    Idle_Children kids(3);
    VXUI_Treemap t{};
    t.refresh_seconds = 2.0f;
    Process_Treemap_State s;
    process_treemap_start(&s, &t, Process_Treemap_Mode::Memory);
    ASSERT_TRUE(s.table_ready);
    EXPECT_EQ(t.psp_ctx, &s.ctx);
    EXPECT_EQ(t.data_version, 1u);

    // The root carries the machine's memory, not the sum of the processes.
    EXPECT_EQ(value_of(s, 0).value, double(process_info_get_total_memory()));
    const int64_t g = group_of(s, k_name);
    ASSERT_GT(g, 0);
    double rss = 0;
    for (size_t r = 0; r < s.info.names.size(); r++)
        if (s.info.names[r] == k_name) rss += double(s.info.mem_rss[r]);
    const Aggregate_Value v = value_of(s, g);
    EXPECT_EQ(v.count, 3);
    EXPECT_EQ(v.value, rss);
    EXPECT_GT(v.value, 0);
    process_treemap_cleanup(&s);
    EXPECT_EQ(t.psp_ctx, nullptr);
}

TEST(ProcessTreemap, CpuModeFloorsEveryProcessAndMeasuresFromTheStart) {
    Idle_Children kids(3);
    VXUI_Treemap t{};
    Process_Treemap_State s;
    process_treemap_start(&s, &t, Process_Treemap_Mode::Cpu);
    ASSERT_TRUE(s.table_ready);
    // Two samples at start-up; the second is handed over when a value
    // changed, which on an idle machine may not happen.
    EXPECT_GE(t.data_version, 1u);
    EXPECT_LE(t.data_version, 2u);
    const int64_t g = group_of(s, k_name);
    ASSERT_GT(g, 0);
    EXPECT_NEAR(value_of(s, g).value, 0.03, 1e-6);  // three sleepers at the floor
    // The root is the sum over all processes, each at least 0.01.
    double sum = 0;
    for (float c : s.info.cpu_usage) sum += std::max(double(c), 0.01);
    EXPECT_NEAR(value_of(s, 0).value, sum, 1e-6);
    EXPECT_GE(value_of(s, 0).value, 0.01 * double(s.info.table.row_count));
    // The second sample had times to compare with: every listed process
    // that lived through both has an entry.
    EXPECT_FALSE(s.info.cpu_times.empty());
    process_treemap_cleanup(&s);
}

TEST(ProcessTreemap, RefreshFollowsTheTreemapsInterval) {
    struct Case {
        float refresh_seconds;
        double too_early, due;  // seconds after the last sample
    };
    const Case cases[] = {{0.5f, 0.4, 0.5}, {0.0f, 0.9, 1.0}, {-3.0f, 0.9, 1.0}};
    for (const Case& c : cases) {
        VXUI_Treemap t{};
        t.refresh_seconds = c.refresh_seconds;
        Process_Treemap_State s;
        process_treemap_start(&s, &t, Process_Treemap_Mode::Memory);
        const int64_t last = s.last_sample_ns;
        process_treemap_on_update(&s, last + int64_t(c.too_early * 1e9));
        EXPECT_EQ(s.last_sample_ns, last) << c.refresh_seconds;
        const int64_t due = last + int64_t(c.due * 1e9);
        process_treemap_on_update(&s, due);
        EXPECT_EQ(s.last_sample_ns, due) << c.refresh_seconds;
        process_treemap_cleanup(&s);
    }
}

// A refresh whose nodes are all as they were asks for no layout and no
// frame; a changed value, or a treemap showing another context, does.
TEST(ProcessTreemap, OnlyChangedNodesAskForAFrame) {
    Idle_Children kids(2);
    VXUI_Treemap t{};
    Process_Treemap_State s;
    process_treemap_start(&s, &t, Process_Treemap_Mode::Memory);
    ASSERT_TRUE(s.table_ready);
    const int64_t g = group_of(s, k_name);
    ASSERT_GT(g, 0);
    t.parent.dirty_flags = 0;
    uint64_t version = t.data_version;

    EXPECT_FALSE(process_treemap_publish(&s));
    EXPECT_EQ(t.data_version, version);
    EXPECT_EQ(t.parent.dirty_flags, 0);

    const Aggregate_Value v = value_of(s, g);
    pivot_cache_set(&s.ctx.cache, uint32_t(g), 0, Aggregate_Value{v.value + 4096, v.count, 0, false});
    EXPECT_TRUE(process_treemap_publish(&s));
    EXPECT_EQ(t.data_version, ++version);
    EXPECT_NE(t.parent.dirty_flags, 0);
    EXPECT_FALSE(process_treemap_publish(&s));

    // The treemap shows another context (or none): ours goes back in.
    t.psp_ctx = nullptr;
    EXPECT_TRUE(process_treemap_publish(&s));
    EXPECT_EQ(t.psp_ctx, &s.ctx);

    process_treemap_cleanup(&s);
}

TEST(ProcessTreemap, WithoutATreemapNothingIsSampled) {
    Process_Treemap_State s;
    process_treemap_start(&s, nullptr, Process_Treemap_Mode::Cpu);
    EXPECT_FALSE(s.table_ready);
    EXPECT_EQ(s.ctx.tree.node_len, 0);
    process_treemap_on_update(&s, process_realtime_ns() + int64_t(10e9));
    EXPECT_EQ(s.info.table.row_count, 0);
}

}  // namespace
