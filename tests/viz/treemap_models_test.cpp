// The process models: parsing of the /proc texts, a load from the running
// system, and the failures that must leave the widget's model alone.
#include "process_info_arrow.h"
#include "process_info_linux.h"
#include "psp_context.h"
#include "treemap_models.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The models read /proc through the process table's parsers; these are the
// lines the treemap must take whole or leave out.
TEST(TreemapModels, StatLines) {
    // 21 fields after the name, then the resident pages as number 21.
    const std::string tail = "S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 ";
    struct Case {
        std::string line;
        bool ok;
        std::string name;
        uint64_t pages;
    };
    const Case cases[] = {
        {"42 (bash) " + tail + "300 21 22", true, "bash", 300},
        {"42 (a) b (c)) " + tail + "7 x", true, "a) b (c)", 7},  // the name runs to the last ")"
        {"42 (kthreadd) " + tail + "0 1", true, "kthreadd", 0},  // no resident memory: left out later
        {"42 (odd) " + tail + "zz 1", false, "", 0},             // an unparsable size: left out
        {"42 (short) S 1 2 3", false, "", 0},
        {"42 bash) " + tail + "1", false, "", 0},
        {"42 )bash( " + tail + "1", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Process_Stat_Fields f;
        EXPECT_EQ(process_stat_parse(c.line, &f), c.ok);
        if (c.ok) {
            EXPECT_EQ(f.name, c.name);
            EXPECT_EQ(f.rss, c.pages);
        }
    }
}

TEST(TreemapModels, StatusUserAndMeminfo) {
    uint32_t uid = 7;
    EXPECT_TRUE(process_status_real_uid("Name:\tx\r\nUid:\t1000\t1001\t1000\t1000\r\n", &uid));
    EXPECT_EQ(uid, 1000u);
    EXPECT_FALSE(process_status_real_uid("Name:\tx\nGid:\t5\n", &uid)) << "no Uid line: the user is \"?\"";
    EXPECT_FALSE(process_status_real_uid("Uid:\n", &uid));
    EXPECT_EQ(process_meminfo_total("MemFree: 1 kB\nMemTotal:   16384 kB\n"), 16384 * 1024);
    EXPECT_EQ(process_meminfo_total("MemTotal: 12\n"), 12 * 1024);
    EXPECT_EQ(process_meminfo_total("MemTotal: lots kB\n"), 0);
    EXPECT_EQ(process_meminfo_total("SwapTotal: 5 kB\n"), 0);
}

TEST(TreemapModels, RamProcessesLoadsTheLargestResidentProcesses) {
    VXUI_Treemap t{};
    t.model_name = "ram_processes";
    t.refresh_seconds = 2;
    const int64_t before = treemap_wall_clock_ns();
    ASSERT_TRUE(treemap_model_load(&t));
    ASSERT_NE(t.psp_ctx, nullptr);
    EXPECT_TRUE(t.owns_psp_ctx);
    EXPECT_EQ(t.data_version, 1u);
    const size_t n = t.model_users.size();
    ASSERT_GT(n, 0u);
    EXPECT_LE(n, TREEMAP_MODEL_MAX_PROCESSES);
    EXPECT_EQ(t.model_processes.size(), n);
    ASSERT_EQ(t.model_rss_values.size(), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_GT(t.model_rss_values[i], 0) << "kernel threads have no resident memory and never appear";
        if (i > 0) {
            EXPECT_GE(t.model_rss_values[i - 1], t.model_rss_values[i]);
        }
    }
    // The root carries the sum of what was kept.
    double sum = 0;
    for (double v : t.model_rss_values) sum += v;
    Aggregate_Value root;
    ASSERT_TRUE(pivot_cache_get(&t.psp_ctx->cache, 0, 0, &root));
    EXPECT_DOUBLE_EQ(root.value, sum);
    EXPECT_GE(t.next_refresh_ns, before + 2000000000);

    // A second load replaces the model in one step.
    t.model_name = "cpu_processes";
    t.refresh_seconds = 0;
    ASSERT_TRUE(treemap_model_load(&t));
    EXPECT_NE(t.psp_ctx, nullptr);
    EXPECT_EQ(t.data_version, 2u);
    EXPECT_EQ(t.next_refresh_ns, 0);
    treemap_model_release_runtime_data(&t);
    EXPECT_EQ(t.psp_ctx, nullptr);
    EXPECT_TRUE(t.model_users.empty());
}

TEST(TreemapModels, FailedLoadsKeepTheCurrentModel) {
    VXUI_Treemap t{};
    std::vector<std::string> users = {"u"}, procs = {"p"};
    std::vector<double> values = {3};
    ASSERT_TRUE(treemap_model_build_psp(&t, &users, &procs, &values));
    PSP_Context* kept = t.psp_ctx;

    t.model_name = "disk_processes";
    t.refresh_seconds = 0.5f;
    EXPECT_FALSE(treemap_model_load(&t));
    EXPECT_EQ(t.psp_ctx, kept);
    EXPECT_EQ(t.model_users, std::vector<std::string>{"u"});
    EXPECT_GT(t.next_refresh_ns, 0);

    t.model_name.clear();
    t.next_refresh_ns = 5;
    EXPECT_FALSE(treemap_model_load(&t));
    EXPECT_EQ(t.next_refresh_ns, 5) << "an empty name leaves the timer alone";

    // Columns of different lengths build nothing and stay with the caller.
    std::vector<std::string> u2 = {"a", "b"}, p2 = {"x"};
    std::vector<double> v2 = {1, 2};
    EXPECT_FALSE(treemap_model_build_psp(&t, &u2, &p2, &v2));
    EXPECT_EQ(u2.size(), 2u);
    EXPECT_EQ(t.psp_ctx, kept);
    treemap_model_release_runtime_data(&t);
}

TEST(TreemapModels, RefreshInterval) {
    EXPECT_EQ(treemap_refresh_interval_ns(2.5f), 2500000000);
    EXPECT_EQ(treemap_refresh_interval_ns(1e-12f), 1000000000);
    EXPECT_EQ(treemap_refresh_interval_ns(0), 1000000000);
}

}  // namespace
