// Reading every column of a 10-million-row DuckDB-written file into Arrow
// arrays on one thread, against DuckDB materialising the same file on one
// thread; both in the same run, interleaved, the result printed as our time
// over DuckDB's (see peer_ratio.h). Memory is the allocator's peak over the
// bytes of the finished arrays. Then `vx -parq-print` against DuckDB
// writing the same example file as CSV to /dev/null on one thread.

#include "bench_smoke.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parquet_column.h"
#include "parquet_reader.h"
#include "peer_ratio.h"

namespace {

// A smoke run reads a small file of the same columns.
const int64_t k_rows = bench_size<int64_t>(10000000, 20000);
const std::string k_file = std::string(PARQ_BENCH_DIR) + (bench_smoke() ? "/bench_smoke.parquet" : "/bench_10m.parquet");

bool ensure_file() {
    static bool made = [] {
        std::string cmd = "node " PARQ_BENCH_SCRIPT " make " + k_file + " " + std::to_string(k_rows);
        return std::system(cmd.c_str()) == 0;
    }();
    return made;
}

double g_peak_ratio = 0;

int64_t array_bytes(const Arrow_Array* a) {
    if (!a) return 0;
    int64_t total = 0;
    for (int64_t i = 0; i < a->n_buffers; i++) total += array_get_buffer(a, i).size;
    for (int64_t i = 0; i < a->n_children; i++) total += array_bytes(a->children[i]);
    return total;
}

void BM_ReadAllColumns(benchmark::State& state) {
    if (!ensure_file()) return state.SkipWithError("could not write the benchmark file");
    for (auto _ : state) {
        Arrow_Counting_State counting{};
        Arrow_Allocator allocator = arrow_counting_allocator(&counting);
        auto start = std::chrono::steady_clock::now();
        Error_Code e;
        Parquet_Reader* r = parquet_reader_open(k_file.c_str(), allocator, &e);
        if (!r) return state.SkipWithError(parquet_error_string(e));
        File_Meta_Data* meta = parquet_reader_parse_metadata(r, &e);
        std::vector<Arrow_Array*> arrays;
        int64_t columns = meta && meta->row_group_count > 0 ? meta->row_groups[0].column_count : 0;
        for (int64_t c = 0; c < columns; c++) {
            Arrow_Array* a = nullptr;
            Arrow_Type t;
            e = parquet_column_to_arrow_all_row_groups(r, c, allocator, &a, &t);
            if (e != Error_Code::OK) return state.SkipWithError(parquet_error_string(e));
            arrays.push_back(a);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        int64_t bytes = 0;
        for (Arrow_Array* a : arrays) bytes += array_bytes(a);
        g_peak_ratio = double(counting.peak) / double(bytes);
        state.counters["array_MB"] = double(bytes) / 1e6;
        state.counters["peak_MB"] = double(counting.peak) / 1e6;
        state.counters["peak_over_arrays"] = g_peak_ratio;
        for (Arrow_Array* a : arrays) array_free(a, allocator);
        parquet_reader_close(r);
    }
}

// One reading of every column, for the interleaved ratio; milliseconds.
double read_once_ms() {
    Arrow_Allocator allocator = arrow_heap_allocator();
    bool ok = true;
    double ms = peer_ratio_time_ms([&] {
        Error_Code e;
        Parquet_Reader* r = parquet_reader_open(k_file.c_str(), allocator, &e);
        if (!r) {
            ok = false;
            return;
        }
        File_Meta_Data* meta = parquet_reader_parse_metadata(r, &e);
        int64_t columns = meta && meta->row_group_count > 0 ? meta->row_groups[0].column_count : 0;
        for (int64_t c = 0; c < columns && ok; c++) {
            Arrow_Array* a = nullptr;
            Arrow_Type t;
            ok = parquet_column_to_arrow_all_row_groups(r, c, allocator, &a, &t) == Error_Code::OK;
            array_free(a, allocator);
        }
        parquet_reader_close(r);
    });
    return ok ? ms : -1;
}

// One run of the DuckDB script in MODE over FILE; the script times itself
// and prints seconds, so node's start-up is not counted. Milliseconds.
double duckdb_script_ms(const char* mode, const std::string& file) {
    std::string cmd = std::string("node " PARQ_BENCH_SCRIPT " ") + mode + " " + file;
    FILE* pipe = popen(cmd.c_str(), "r");
    double seconds = 0;
    bool ok = pipe && std::fscanf(pipe, "%lf", &seconds) == 1;
    if (pipe) pclose(pipe);
    return ok ? seconds * 1000 : -1;
}

// One DuckDB materialisation of every column.
double duckdb_once_ms() { return duckdb_script_ms("time", k_file); }

#ifdef PARQ_BENCH_VX
const std::string k_example = std::string(PARQ_BENCH_VX_DIR) + "/data/flights-1m.parquet";

// One `vx -parq-print` from process start to exit, in the folder that holds
// the example file; milliseconds.
double print_once_ms() {
    const std::string cmd = "cd '" PARQ_BENCH_VX_DIR "' && exec '" PARQ_BENCH_VX "' -parq-print > /dev/null";
    bool ok = true;
    double ms = peer_ratio_time_ms([&] { ok = std::system(cmd.c_str()) == 0; });
    return ok ? ms : -1;
}

// One DuckDB COPY of the example file to CSV on /dev/null (DuckDB's opening
// is not counted either).
double duckdb_copy_once_ms() { return duckdb_script_ms("copy", k_example); }
#endif

BENCHMARK(BM_ReadAllColumns)->UseManualTime()->Iterations(bench_iterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!ensure_file()) {
        std::printf("RATIO parquet read: not measured (could not write the benchmark file)\n");
        return 1;
    }
    Peer_Ratio r = peer_ratio_measure(5, read_once_ms, duckdb_once_ms);
    // The memory figure comes from BM_ReadAllColumns, absent when filtered out.
    char note[96] = "";
    if (g_peak_ratio > 0) std::snprintf(note, sizeof note, "peak memory / arrays %.2f (<= 1.1)", g_peak_ratio);
    peer_ratio_print("parquet read, every column of 10M rows, one thread", "DuckDB (one thread)", r, 0.5, note);
#ifdef PARQ_BENCH_VX
    // Ours counts process start and exit, the peer does not: the comparison
    // leans against us.
    Peer_Ratio p = peer_ratio_measure(5, print_once_ms, duckdb_copy_once_ms);
    peer_ratio_print("vx -parq-print of the 1M-row example (process start included)",
                     "DuckDB COPY to CSV on /dev/null (one thread, node start excluded)", p, 1.5);
#else
    std::printf("RATIO vx -parq-print: not measured (vx or its example file is not built here)\n");
#endif
    benchmark::Shutdown();
    return bench_exit_status();
}
