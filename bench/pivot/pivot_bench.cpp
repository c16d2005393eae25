// Pivot engine and filter throughput, each printed as a ratio against its
// baseline timed in the same run:
//  - grouping 10M rows by two Int32 columns (1,000 x 100 values), building
//    the tree and filling a sum per node, against DuckDB's GROUP BY over the
//    same two INTEGER columns with 8 threads (through node);
//  - dictionary encoding of two string columns of 10M rows (reported);
//  - a three-term filter through the fast path against a hand-written loop.
#include "expr_eval.h"
#include "psp_context.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int64_t N = 10'000'000;

struct Data {
    std::vector<int32_t> a, b, i;
    std::vector<double> v, d1, d2;
    std::vector<std::string> user_text, proc_text;
    std::vector<std::string_view> users, procs;
    Data() {
        std::mt19937_64 rng(5);
        a.resize(N);
        b.resize(N);
        v.resize(N);
        i.resize(N);
        d1.resize(N);
        d2.resize(N);
        users.resize(N);
        procs.resize(N);
        for (int k = 0; k < 1000; k++) user_text.push_back("user" + std::to_string(k));
        for (int k = 0; k < 100; k++) proc_text.push_back("process-" + std::to_string(k));
        std::uniform_real_distribution<double> unit(0, 1);
        for (int64_t r = 0; r < N; r++) {
            uint64_t x = rng();
            a[size_t(r)] = int32_t(x % 1000);
            b[size_t(r)] = int32_t((x >> 20) % 100);
            v[size_t(r)] = double((x >> 40) % 1000000);
            i[size_t(r)] = int32_t((x >> 10) % 1000);
            d1[size_t(r)] = unit(rng);
            d2[size_t(r)] = unit(rng);
            users[size_t(r)] = user_text[size_t(a[size_t(r)])];
            procs[size_t(r)] = proc_text[size_t(b[size_t(r)])];
        }
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_Pivot_GroupBy_Tree_Sum(benchmark::State& state) {
    Data& d = data();
    Arrow_ZSC_Column cols[3];
    cols[0] = {"a", Arrow_ZSC_Column_Type::Int32, d.a.data(), N, false, {}};
    cols[1] = {"b", Arrow_ZSC_Column_Type::Int32, d.b.data(), N, false, {}};
    cols[2] = {"v", Arrow_ZSC_Column_Type::Float64, d.v.data(), N, false, {}};
    Arrow_ZSC_Table t;
    t.columns = cols;
    t.row_count = N;
    PSP_Config cfg;
    psp_config_add_row_pivot(&cfg, 0, PSP_Transform::None);
    psp_config_add_row_pivot(&cfg, 1, PSP_Transform::None);
    psp_config_add_aggregate(&cfg, 2, PSP_Aggregate_Type::Sum, 100);
    PSP_Column_Map map{{0, 0}, {1, 1}};
    int64_t nodes = 0;
    for (auto _ : state) {
        PSP_Context ctx;
        if (psp_context_create_from_arrow(&cfg, &t, &map, &ctx) != PSP_Error::None) {
            state.SkipWithError("pivot failed");
            return;
        }
        // As the treemap does: the sum of each node's rows into the cache.
        psp_cache_store_sums(&ctx, d.v, 0);
        nodes = ctx.tree.node_len;
        psp_context_destroy(&ctx);
    }
    state.counters["nodes"] = double(nodes);
}

void BM_DuckDB_GroupBy(benchmark::State& state) {
    std::string cmd = "cd '" VX_SOURCE_ROOT "' && node '" VX_PIVOT_BENCH_DIR "/duckdb_group_by.mjs' " +
                      std::to_string(N) + " 9";
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        char line[4096] = {0};
        if (!p || !fgets(line, sizeof line, p)) {
            if (p) pclose(p);
            state.SkipWithError("node or @duckdb/node-api not available");
            return;
        }
        pclose(p);
        const char* key = std::strstr(line, "\"median_ms\":");
        if (!key) {
            state.SkipWithError("unexpected output from the DuckDB script");
            return;
        }
        double ms = std::atof(key + 12);
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_Dictionary_Encode_Two_Strings(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        std::unique_ptr<int32_t[]> c1, c2;
        std::vector<std::string_view> d1, d2;
        dictionary_encode_strings(d.users, &c1, &d1);
        dictionary_encode_strings(d.procs, &c2, &d2);
        benchmark::DoNotOptimize(c1.get());
        benchmark::DoNotOptimize(c2.get());
    }
}

struct Filter_Table {
    Arrow_ZSC_Column cols[3];
    Arrow_ZSC_Table t;
    Filter_Table() {
        Data& d = data();
        cols[0] = {"i", Arrow_ZSC_Column_Type::Int32, d.i.data(), N, false, {}};
        cols[1] = {"x", Arrow_ZSC_Column_Type::Float64, d.d1.data(), N, false, {}};
        cols[2] = {"y", Arrow_ZSC_Column_Type::Float64, d.d2.data(), N, false, {}};
        t.columns = cols;
        t.row_count = N;
    }
};

Expr* three_term_filter(const Arrow_ZSC_Table* t) {
    Expr_Literal_Value k500, half, quarter;
    k500.i32_val = 500;
    half.f64_val = 0.5;
    quarter.f64_val = 0.25;
    Expr_Handle terms[] = {
        make_comparison(Expr_Node_Kind::Cmp_Gt, expr_col("i"), expr_literal(k500, 1)),
        make_comparison(Expr_Node_Kind::Cmp_Lt, expr_col("x"), expr_literal(half, 4)),
        make_comparison(Expr_Node_Kind::Cmp_Ge, expr_col("y"), expr_literal(quarter, 4)),
    };
    Expr_Handle root = expr_and_all(terms);
    Expr* e = nullptr;
    expr_build(expr_arena_create(), root.node, t, &e);
    return e;
}

void BM_Filter_Fast_Path(benchmark::State& state) {
    static Filter_Table ft;
    Expr* e = three_term_filter(&ft.t);
    if (!e || !expr_uses_fast_path(e) || !expr_has_lane_rules(e, &ft.t)) {
        state.SkipWithError("expression does not take the fast path");
        return;
    }
    int64_t matches = 0;
    for (auto _ : state) {
        std::vector<uint64_t> bits = expr_eval(e, &ft.t);
        matches = 0;
        for (uint64_t w : bits) matches += __builtin_popcountll(w);
        benchmark::DoNotOptimize(bits.data());
    }
    state.counters["matches"] = double(matches);
    expr_destroy(e);
}

void BM_Filter_Hand_Loop(benchmark::State& state) {
    Data& d = data();
    int64_t matches = 0;
    for (auto _ : state) {
        std::vector<uint64_t> bits(size_t((N + 63) / 64), 0);
        for (int64_t r = 0; r < N; r++) {
            bool m = d.i[size_t(r)] > 500 && d.d1[size_t(r)] < 0.5 && d.d2[size_t(r)] >= 0.25;
            bits[size_t(r / 64)] |= uint64_t(m) << (r % 64);
        }
        matches = 0;
        for (uint64_t w : bits) matches += __builtin_popcountll(w);
        benchmark::DoNotOptimize(bits.data());
    }
    state.counters["matches"] = double(matches);
}

// Both sides of each ratio are medians: of 9 DuckDB runs, and of 9
// repetitions here, so a burst of load on the machine skews neither.
BENCHMARK(BM_Pivot_GroupBy_Tree_Sum)->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DuckDB_GroupBy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Dictionary_Encode_Two_Strings)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Filter_Fast_Path)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Filter_Hand_Loop)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(9)->ReportAggregatesOnly(true);

// Remembers each benchmark's real time per iteration so the ratios can be
// printed after the run.
class Ratio_Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // Repeated benchmarks count by their median; single ones as they are.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto find = [&](const char* prefix) -> double {
        for (const auto& [name, t] : reporter.ms)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0;
    };
    double pivot = find("BM_Pivot_GroupBy_Tree_Sum"), duck = find("BM_DuckDB_GroupBy");
    double fast = find("BM_Filter_Fast_Path"), hand = find("BM_Filter_Hand_Loop");
    double dict = find("BM_Dictionary_Encode_Two_Strings");
    if (pivot > 0 && duck > 0)
        std::printf("RATIO pivot group-by+tree+sum / DuckDB GROUP BY (8 threads) = %.2f (%.1f ms vs %.1f ms; goal <= 1)\n",
                    pivot / duck, pivot, duck);
    if (dict > 0) std::printf("INFO dictionary encoding of two 10M-row string columns = %.1f ms\n", dict);
    if (fast > 0 && hand > 0)
        std::printf("RATIO filter fast path / hand-written loop = %.2f (%.1f ms vs %.1f ms; goal <= 2)\n", fast / hand,
                    fast, hand);
    benchmark::Shutdown();
    return 0;
}
