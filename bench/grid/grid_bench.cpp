// A grid's per-frame work (the resize upkeep, the declare step with its
// visible range and column geometry, the write step) while it scrolls, over
// 1,000 and 10,000,000 rows: virtualised, the two cost about the same.
#include "bench_smoke.h"
#include "text_measure.h"
#include "vxui_grid.h"
#include "vxui_state.h"

#include <benchmark/benchmark.h>

namespace {

struct Big_Model {
    int64_t rows;
    Grid_Core core;
    Grid_Interface iface;
};

Big_Model* make_model(int64_t rows) {
    auto* m = new Big_Model{rows, {}, {}};
    m->core.row_count = [](Grid_Region region, void* ud) {
        return region == Grid_Region::Body ? static_cast<Big_Model*>(ud)->rows : 0;
    };
    m->core.column_count = [](Grid_Region, void*) { return int64_t(8); };
    m->core.get_cell_value = [](int64_t row, int64_t col, void*) {
        Grid_Cell_Value v{};
        v.kind = Grid_Cell_Kind::I64;
        v.i64 = row * 8 + col;
        return v;
    };
    m->core.get_column_name = [](int64_t, void*) { return std::string_view("Column"); };
    m->core.get_column_type = [](int64_t, void*) { return Grid_Column_Type::Int64; };
    m->iface.core = &m->core;
    m->iface.userdata = m;
    return m;
}

void BM_GridFrame(benchmark::State& bs) {
    text_measure_set_procedure([](std::string_view t, Font_Asset, float size, float) {
        return Text_Size{float(t.size()) * size * 0.5f, size};
    });
    grid_register_widget_kinds();
    VXUI_State* s = vxui_init();
    VXUI_HandleId id = vxui_tree_add_widget(s, VXUI_WidgetKind::Grid, "g", -1);
    auto* g = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(s, id));
    Big_Model* m = make_model(bs.range(0));
    g->interface = &m->iface;
    g->hot.autosize_columns = true;
    const VXUI_Rect rect{0, 0, 1200, 800};
    g->parent.box_model.computed_rect = rect;
    Geometry_Slot slot;
    slot.valid = true;
    float step = 0;
    for (auto _ : bs) {
        // Scroll through the first screens, as a user flicking the wheel does.
        g->hot.scroll_offset_y = step;
        step = step > 20000 ? 0 : step + 37;
        grid_frame_upkeep(s);
        Geometry_Snapshot snap = grid_declare(g, rect, nullptr);
        VXUI_UIIndex index = vxui_tree_get_handle_ptr(&s->widgets, id)->concrete_object_index;
        grid_geometry_write(&s->widgets.pool, index, &snap, &slot, nullptr);
        benchmark::DoNotOptimize(snap);
    }
    vxui_destroy(s);
    delete m;
    text_measure_set_procedure(nullptr);
}
BENCHMARK(BM_GridFrame)->Arg(1000)->Arg(bench_size(10000000, 2000))->Unit(benchmark::kNanosecond);

}  // namespace
