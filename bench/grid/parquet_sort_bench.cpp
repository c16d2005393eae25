// Sorting a 10,000,000-row Parquet column through the "parquet" grid model
// (one header click: ascending by "k") against DuckDB ordering the same
// column of the same file on one thread. Both sides sort data already in
// memory; the file is written by the peer on its first start and kept in the
// build tree. The figure is the median of interleaved pairs (peer_ratio.h).
#include "grid_model_parquet.h"
#include "bench_smoke.h"
#include "peer_process.h"
#include "peer_ratio.h"

#include <cstdio>
#include <string>

namespace {

const int64_t ROWS = bench_size<int64_t>(10000000, 10000);

}  // namespace

int main() {
    const std::string file = std::string(VX_GRID_BENCH_OUT) + "/parquet_sort_" + std::to_string(ROWS) + ".parquet";
    Peer_Process duck;
    const std::string cmd = "cd '" VX_SOURCE_ROOT "' && exec node '" VX_GRID_BENCH_DIR "/duckdb_sort.mjs' '" + file +
                            "' " + std::to_string(ROWS);
    if (!peer_process_start(&duck, cmd)) {
        std::printf("RATIO parquet sort: not measured (could not start node)\n");
        return 1;
    }
    // The peer says "ready" once the file exists and is loaded.
    char line[64];
    if (!duck.from || !std::fgets(line, sizeof line, duck.from) || std::string(line) != "ready\n") {
        std::printf("RATIO parquet sort: not measured (the peer did not get ready)\n");
        peer_process_stop(&duck);
        return 1;
    }
    Parquet_Grid_Result model = create_parquet_grid_interface(file);
    if (!model.ok) {
        std::printf("RATIO parquet sort: not measured (the model could not load %s)\n", file.c_str());
        peer_process_stop(&duck);
        return 1;
    }
    auto* ctx = model.context;
    const Peer_Ratio r = peer_ratio_measure(
        7,
        [&] {
            grid_sort_keys_destroy(&ctx->sort_keys);
            grid_sort_keys_init(&ctx->sort_keys, 3);
            return peer_ratio_time_ms([&] { parquet_on_header_click(0, ctx); });
        },
        [&] { return peer_process_ask_ms(&duck, "run"); });
    peer_process_stop(&duck);
    const int64_t first = ctx->sorted_indices.empty() ? -1 : ctx->sorted_indices.front();
    peer_ratio_print("parquet model sort, 10M rows, one BIGINT key", "DuckDB ORDER BY (1 thread)", r, 0.5,
                     "first row after sorting: data row " + std::to_string(first));
    model.interface->destroy(model.interface->userdata);
    return bench_exit_status();
}
