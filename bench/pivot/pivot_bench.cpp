// Pivot engine and filter throughput, each printed as a ratio of our time
// over a peer's, both sides run interleaved (see peer_ratio.h):
//  - grouping 10M rows by two Int32 columns (1,000 x 100 values), building
//    the tree and filling a sum per node, against DuckDB's GROUP BY over the
//    same two INTEGER columns with 8 threads (through node);
//  - a three-term filter through the fast path against a branchless loop
//    that combines the three comparisons with & and writes one word per 64 rows;
//  - dictionary encoding of two string columns of 10M rows (reported).
#include "bench_smoke.h"
#include "expr_eval.h"
#include "psp_context.h"

#include "peer_ratio.h"
#include "peer_process.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

const int64_t N = bench_size<int64_t>(10'000'000, 100'000);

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

// One run of the pivot side; the node count lands in *nodes.
double pivot_group_by_ms(int64_t* nodes) {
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
    bool ok = true;
    double ms = peer_ratio_time_ms([&] {
        PSP_Context ctx;
        if (psp_context_create_from_arrow(&cfg, &t, &map, &ctx) != PSP_Error::None) {
            ok = false;
            return;
        }
        // As the treemap does: the sum of each node's rows into the cache.
        psp_cache_store_sums(&ctx, d.v, 0);
        *nodes = ctx.tree.node_len;
        psp_context_destroy(&ctx);
    });
    return ok ? ms : -1;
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

int64_t popcount_all(const std::vector<uint64_t>& bits) {
    int64_t n = 0;
    for (uint64_t w : bits) n += __builtin_popcountll(w);
    return n;
}

// The peer of the fast path: what a careful programmer writes by hand for
// this one filter. No branches, the three comparisons combined with &, one
// store per 64 rows; the same data and the same allocation of the result.
std::vector<uint64_t> branchless_filter() {
    Data& d = data();
    std::vector<uint64_t> bits(size_t((N + 63) / 64));
    const int32_t* i = d.i.data();
    const double* x = d.d1.data();
    const double* y = d.d2.data();
    int64_t full = N / 64;
    for (int64_t w = 0; w < full; w++) {
        uint64_t word = 0;
        int64_t r0 = w * 64;
        for (int k = 0; k < 64; k++) {
            int64_t r = r0 + k;
            uint64_t m = uint64_t(i[r] > 500) & uint64_t(x[r] < 0.5) & uint64_t(y[r] >= 0.25);
            word |= m << k;
        }
        bits[size_t(w)] = word;
    }
    uint64_t tail = 0;
    for (int64_t r = full * 64; r < N; r++)
        tail |= (uint64_t(i[r] > 500) & uint64_t(x[r] < 0.5) & uint64_t(y[r] >= 0.25)) << (r % 64);
    if (N % 64) bits[size_t(full)] = tail;
    return bits;
}

BENCHMARK(BM_Dictionary_Encode_Two_Strings)->Unit(benchmark::kMillisecond)->MinTime(bench_min_time(2.0));

void filter_ratio() {
    static Filter_Table ft;
    Expr* e = three_term_filter(&ft.t);
    if (!e || !expr_uses_fast_path(e) || !expr_has_lane_rules(e, &ft.t)) {
        std::printf("RATIO filter: not measured (the expression does not take the fast path)\n");
        bench_note_failure();
        return;
    }
    int64_t ours_matches = -1, peer_matches = -2;
    Peer_Ratio r = peer_ratio_measure(
        9,
        [&] {
            return peer_ratio_time_ms([&] {
                std::vector<uint64_t> bits = expr_eval(e, &ft.t);
                ours_matches = popcount_all(bits);
                benchmark::DoNotOptimize(bits.data());
            });
        },
        [&] {
            return peer_ratio_time_ms([&] {
                std::vector<uint64_t> bits = branchless_filter();
                peer_matches = popcount_all(bits);
                benchmark::DoNotOptimize(bits.data());
            });
        });
    expr_destroy(e);
    if (!bench_smoke() && ours_matches != peer_matches) {
        bench_note_failure();
        std::printf("RATIO filter: not valid, the two sides disagree (%lld vs %lld matching rows)\n",
                    (long long)ours_matches, (long long)peer_matches);
        return;
    }
    peer_ratio_print("filter fast path, 10M rows, three terms", "branchless loop", r, 1.0,
                     std::to_string(ours_matches) + " matching rows on both sides");
}

void group_by_ratio() {
    Peer_Process duck;
    std::string cmd = "cd '" VX_SOURCE_ROOT "' && exec node '" VX_PIVOT_BENCH_DIR "/duckdb_group_by.mjs' " +
                      std::to_string(N);
    if (!peer_process_start(&duck, cmd)) {
        std::printf("RATIO group-by: not measured (could not start node)\n");
        bench_note_failure();
        return;
    }
    int64_t nodes = 0;
    Peer_Ratio r = peer_ratio_measure(
        7, [&] { return pivot_group_by_ms(&nodes); }, [&] { return peer_process_ask_ms(&duck, "run"); });
    peer_process_stop(&duck);
    peer_ratio_print("pivot group-by+tree+sum, 10M rows", "DuckDB GROUP BY (8 threads)", r, 0.5,
                     std::to_string(nodes) + " tree nodes");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    data();  // built before any timing
    filter_ratio();
    group_by_ratio();
    benchmark::Shutdown();
    return bench_exit_status();
}
