// A grid column filter of three conditions (greater than, less than, not
// equal) on one Int64 column of 10M rows, applied the way the filter
// dropdown's Apply does (expression built from the column filters, rows
// evaluated, the selection of the Arrow grid model replaced), against
// DuckDB counting the rows of the same WHERE on one thread. Printed as the
// median ratio of interleaved pairs (see peer_ratio.h); goal at most 1.
#include "arrow_grid_model.h"
#include "grid_filter.h"

#include "bench_smoke.h"
#include "peer_process.h"
#include "peer_ratio.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int64_t ROWS = bench_size<int64_t>(10'000'000, 10'000);

UI_Filter_Condition compare(UI_Filter_Operator op, int64_t v) {
    UI_Filter_Condition c = ui_filter_condition_init();
    c.op = op;
    c.value1.i64_val = v;
    return c;
}

}  // namespace

int main() {
    std::vector<int64_t> n(size_t(ROWS), 0);
    for (int64_t i = 0; i < ROWS; ++i) n[size_t(i)] = (i * 2654435761LL) % 1000003;
    Arrow_ZSC_Column column{"n", Arrow_ZSC_Column_Type::Int64, n.data(), ROWS, false, {}};
    Arrow_ZSC_Table table;
    table.columns = std::span<Arrow_ZSC_Column>(&column, 1);
    table.row_count = ROWS;
    Grid_Interface model{};
    if (arrow_grid_interface_create(&table, &model) != Arrow_ZSC_Error::OK) {
        std::printf("RATIO grid column filter: not measured (no Arrow grid model)\n");
        return 1;
    }
    auto* ctx = static_cast<Arrow_Grid_Interface_Context*>(model.userdata);
    VXUI_Grid_Filter_State fs;
    fs.arrow_ctx = ctx;
    fs.column_filters.push_back(ui_column_filter_init("n", UI_Filter_Column_Type::Int64, 0));
    fs.column_filters[0].conditions = {compare(UI_Filter_Operator::Greater_Than, 100000),
                                       compare(UI_Filter_Operator::Less_Than, 900000),
                                       compare(UI_Filter_Operator::Not_Equals, 500000)};

    Peer_Process duck;
    const std::string cmd = "cd '" VX_SOURCE_ROOT "' && exec node '" VX_GRID_BENCH_DIR "/duckdb_filter.mjs' " +
                            std::to_string(ROWS);
    if (!peer_process_start(&duck, cmd)) {
        std::printf("RATIO grid column filter: not measured (could not start node)\n");
        arrow_grid_interface_destroy(ctx);
        return 1;
    }
    const auto peer_count = int64_t(peer_process_ask_ms(&duck, "count"));
    Peer_Ratio r = peer_ratio_measure(
        9,
        [&] {
            // Each run starts from every row selected, as a first Apply does.
            arrow_zsc_select_all(ctx->zsc);
            return peer_ratio_time_ms([&] { grid_filter_apply(nullptr, &fs, 0); });
        },
        [&] { return peer_process_ask_ms(&duck, "run"); });
    peer_process_stop(&duck);
    const int64_t ours = ctx->zsc->selected_count;
    if (ours != peer_count) {
        std::printf("RATIO grid column filter: not valid, the two sides disagree (%lld vs %lld rows)\n",
                    static_cast<long long>(ours), static_cast<long long>(peer_count));
        bench_note_failure();
    } else {
        peer_ratio_print("grid column filter, three conditions, 10M rows", "DuckDB WHERE (1 thread)", r, 1.0,
                         std::to_string(ours) + " matching rows on both sides");
    }
    arrow_grid_interface_destroy(ctx);
    return bench_exit_status();
}
