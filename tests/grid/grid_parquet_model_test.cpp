// The "parquet" grid model over files DuckDB wrote: leaf columns and their
// types, cell values, the header-click sort cycle with nulls first
// ascending and last descending, and the failures that give no model.
#include "arrow_view.h"
#include "vxui_grid_cell_types.h"
#include "grid_interface_registry.h"
#include "grid_model_parquet.h"
#include "grid_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::string fixture(const char* name) { return std::string(GRID_FIXTURES) + "/" + name; }

struct Model {
    Parquet_Grid_Result r;
    explicit Model(const std::string& path) : r(create_parquet_grid_interface(path)) {}
    ~Model() {
        if (r.interface) r.interface->destroy(r.interface->userdata);
    }
    Grid_Interface* operator->() const { return r.interface; }
    void* ud() const { return r.interface->userdata; }
    Grid_Cell_Value cell(int64_t row, int64_t col) const { return r.interface->core->get_cell_value(row, col, ud()); }
    std::string text(int64_t row, int64_t col) const {
        Grid_Cell_Value v = cell(row, col);
        switch (v.kind) {
            case Grid_Cell_Kind::None: return "null";
            case Grid_Cell_Kind::I32: return std::to_string(v.i32);
            case Grid_Cell_Kind::I64: return std::to_string(v.i64);
            case Grid_Cell_Kind::U64: return std::to_string(v.u64);
            case Grid_Cell_Kind::F64: return std::to_string(v.f64);
            case Grid_Cell_Kind::String: return std::string(v.str);
            default: return "?";
        }
    }
    // One column top to bottom in view order.
    std::string column(int64_t col) const {
        std::string out;
        const int64_t n = r.interface->core->row_count(Grid_Region::Body, ud());
        for (int64_t row = 0; row < n; ++row) out += (row ? "," : "") + text(row, col);
        return out;
    }
    void click(int64_t col) const { r.interface->interaction->on_header_click(col, ud()); }
    void shift_click(int64_t col) const { r.interface->interaction->on_header_shift_click(col, ud()); }
};

// The reference order: a stable sort over the generic row comparison of
// the data rows, through a core that does not remap.
std::vector<int64_t> reference_order(Parquet_Grid_Context* ctx) {
    Grid_Core raw = *ctx->interface.core;
    raw.get_cell_value = [](int64_t row, int64_t col, void* ud) {
        auto* cx = static_cast<Parquet_Grid_Context*>(ud);
        Arrow_Table t{cx->model->arrays.data(), int64_t(cx->model->arrays.size()), cx->model->arrow_types.data(),
                      int64_t(cx->model->arrow_types.size()), cx->model->row_count, cx->model->column_count};
        return arrow_table_get_value(&t, row, col);
    };
    std::vector<int64_t> expected(size_t(ctx->model->row_count));
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = int64_t(i);
    std::stable_sort(expected.begin(), expected.end(), [&](int64_t a, int64_t b) {
        return grid_sort_row_less(&ctx->sort_keys, &raw, ctx, a, b);
    });
    return expected;
}

TEST(ParquetModel, LoadsEveryLeafColumnWithNamesTypesAndValues) {
    Model m(fixture("people.parquet"));
    ASSERT_TRUE(m.r.ok);
    const Grid_Core* core = m->core;
    EXPECT_EQ(core->row_count(Grid_Region::Body, m.ud()), 6);
    EXPECT_EQ(core->row_count(Grid_Region::Column_Header, m.ud()), 0);
    EXPECT_EQ(core->column_count(Grid_Region::Body, m.ud()), 3);
    EXPECT_EQ(core->column_count(Grid_Region::Column_Header, m.ud()), 3);
    EXPECT_EQ(core->column_count(Grid_Region::Row_Header, m.ud()), 0);
    EXPECT_EQ(core->get_column_name(1, m.ud()), "name");
    EXPECT_EQ(core->get_column_name(3, m.ud()), "");
    EXPECT_EQ(core->get_column_type(0, m.ud()), Grid_Column_Type::Int32);
    EXPECT_EQ(core->get_column_type(1, m.ud()), Grid_Column_Type::String);
    EXPECT_EQ(core->get_column_type(2, m.ud()), Grid_Column_Type::Float64);
    EXPECT_EQ(core->get_column_type(-1, m.ud()), Grid_Column_Type::Unknown);
    EXPECT_EQ(m.column(0), "1,2,3,4,5,6");
    EXPECT_EQ(m.column(1), "Mango,Apple,Kiwi,null,Banana,Cherry");
    EXPECT_EQ(m.text(2, 2), std::to_string(-3.25));
    EXPECT_EQ(m.text(1, 2), "null");
    EXPECT_EQ(m.text(6, 0), "null");  // past the last row

    // A struct column: the root has 3 children but 4 leaves, and each leaf
    // is a column under its own name.
    Model nested(fixture("nested.parquet"));
    ASSERT_TRUE(nested.r.ok);
    EXPECT_EQ(nested->core->column_count(Grid_Region::Body, nested.ud()), 4);
    std::string names;
    for (int c = 0; c < 4; ++c) names += std::string(nested->core->get_column_name(c, nested.ud())) + ";";
    EXPECT_EQ(names, "a;x;y;b;");
    EXPECT_EQ(nested.column(2), "n0,n1,n2,n3");
    EXPECT_EQ(nested.column(3), std::to_string(0.0) + "," + std::to_string(0.5) + "," + std::to_string(1.0) + "," +
                                    std::to_string(1.5));
}

TEST(ParquetModel, HeaderClicksSortAscendingDescendingThenFileOrder) {
    Model m(fixture("people.parquet"));
    ASSERT_TRUE(m.r.ok);
    const Grid_State* st = m->state;
    m.click(1);
    EXPECT_EQ(m.column(1), "null,Apple,Banana,Cherry,Kiwi,Mango");
    EXPECT_EQ(st->get_sort_state(1, m.ud()).state, Grid_Sort_Direction::Ascending);
    EXPECT_EQ(st->get_sort_state(1, m.ud()).priority, 1);
    EXPECT_EQ(st->get_sort_state(0, m.ud()).state, Grid_Sort_Direction::None);
    m.click(1);
    EXPECT_EQ(m.column(1), "Mango,Kiwi,Cherry,Banana,Apple,null");
    EXPECT_EQ(m.column(0), "1,3,6,5,2,4");  // rows move whole
    int64_t data_row = -1;
    EXPECT_TRUE(m->map_row(0, &data_row, m.ud()));
    EXPECT_EQ(data_row, 0);
    EXPECT_TRUE(m->map_row(1, &data_row, m.ud()));
    EXPECT_EQ(data_row, 2);
    EXPECT_TRUE(m->map_row(99, &data_row, m.ud()));  // beyond the rows: unchanged
    EXPECT_EQ(data_row, 99);
    m.click(1);
    EXPECT_EQ(m.column(0), "1,2,3,4,5,6");
    EXPECT_EQ(st->get_sort_state(1, m.ud()).state, Grid_Sort_Direction::None);

    // Floats: null first ascending, last descending.
    m.click(2);
    EXPECT_EQ(m.column(0), "2,3,6,5,1,4");
    m.click(2);
    EXPECT_EQ(m.column(0), "4,1,5,6,3,2");
}

// The model's sort must give the order of the generic row comparison (a
// stable sort over grid_sort_row_less on the model's own cells), on a
// file with nulls, NaN, ties and up to three keys.
TEST(ParquetModel, SortAgreesWithTheGenericRowComparison) {
    Model m(fixture("mixed.parquet"));
    ASSERT_TRUE(m.r.ok);
    auto* ctx = static_cast<Parquet_Grid_Context*>(m.ud());
    struct Case {
        std::vector<int> clicks;  // column, negative: shift-click on -(c + 1)
    };
    const Case cases[] = {
        {{0}}, {{0, 0}}, {{1}}, {{1, 1}}, {{2}}, {{2, -1}}, {{2, -1, -1}}, {{2, -2, -1}}, {{1, 1, -1}},
        {{2, -2, -1, -1}}, {{3}}, {{3, 3}}, {{3, -2}}, {{4}}, {{4, 4}}, {{4, -2}},
    };
    for (const Case& c : cases) {
        grid_sort_keys_destroy(&ctx->sort_keys);
        grid_sort_keys_init(&ctx->sort_keys, 3);
        std::string label;
        for (int k : c.clicks) {
            if (k >= 0) {
                m.click(k);
            } else {
                m.shift_click(-k - 1);
            }
            label += std::to_string(k) + " ";
        }
        const std::vector<int64_t> expected = reference_order(ctx);
        EXPECT_EQ(ctx->sorted_indices, expected) << "clicks " << label;
    }
}

TEST(ParquetModel, NaNSortsAfterEveryNumberAndNullsAtTheEnds) {
    Model m(fixture("mixed.parquet"));
    ASSERT_TRUE(m.r.ok);
    m.click(0);
    const int64_t n = m->core->row_count(Grid_Region::Body, m.ud());
    // Ascending: nulls, numbers rising, then NaN.
    int phase = 0;
    double last = -INFINITY;
    for (int64_t r = 0; r < n; ++r) {
        const Grid_Cell_Value v = m.cell(r, 0);
        const int p = v.kind == Grid_Cell_Kind::None ? 0 : std::isnan(v.f64) ? 2 : 1;
        ASSERT_GE(p, phase) << "row " << r;
        phase = p;
        if (p == 1) {
            EXPECT_GE(v.f64, last);
            last = v.f64;
        }
    }
    EXPECT_EQ(phase, 2);
    m.click(0);  // descending: the whole order reversed
    EXPECT_TRUE(std::isnan(m.cell(0, 0).f64));
    EXPECT_EQ(m.cell(n - 1, 0).kind, Grid_Cell_Kind::None);
}

TEST(ParquetModel, FilesThatAreNotParquetOrAbsentGiveNoModel) {
    const std::string junk = ::testing::TempDir() + "/not_parquet.parquet";
    std::ofstream(junk) << "PAR1 this is not a parquet file";
    EXPECT_FALSE(create_parquet_grid_interface(junk).ok);
    EXPECT_FALSE(create_parquet_grid_interface(::testing::TempDir() + "/missing.parquet").ok);
    EXPECT_FALSE(create_parquet_grid_interface("").ok);

    // The registry's factory reads "path".
    Grid_Model_Params params;
    EXPECT_EQ(parquet_grid_factory(nullptr), nullptr);
    EXPECT_EQ(parquet_grid_factory(&params), nullptr);
    params["path"] = "";
    EXPECT_EQ(parquet_grid_factory(&params), nullptr);
    params["path"] = fixture("people.parquet");
    Grid_Interface* model = parquet_grid_factory(&params);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->core->row_count(Grid_Region::Body, model->userdata), 6);
    model->destroy(model->userdata);
}

// Binary shows as hex, cut with an ellipsis past what a cell can show;
// sorting orders the bytes, nulls first.
TEST(ParquetModel, BinaryCellsAreHexCutWithAnEllipsis) {
    Model m(fixture("binary.parquet"));
    ASSERT_NE(m.r.interface, nullptr);
    EXPECT_EQ(m->core->get_column_type(1, m.ud()), Grid_Column_Type::String);
    std::string cut = "0x";
    for (int i = 0; i < 32; i++) cut += "ab";
    EXPECT_EQ(m.column(1), cut + "\xE2\x80\xA6,0x01ff,null");
    m.click(1);
    EXPECT_EQ(m.column(1), "null,0x01ff," + cut + "\xE2\x80\xA6");
}

// A column the reader refuses keeps its header and shows every cell of its
// rows as unreadable, null or not, not as an empty cell; the status names
// the column and the reader's reason, as the print mode does.
TEST(ParquetModel, ARefusedColumnIsMarkedAndTheStatusNamesIt) {
    Model m(fixture("refused.parquet"));
    ASSERT_NE(m.r.interface, nullptr);
    EXPECT_EQ(m.column(0), "1,2,3");
    const std::string unreadable(PARQUET_UNREADABLE_CELL);
    EXPECT_EQ(m.column(1), unreadable + "," + unreadable + "," + unreadable);
    EXPECT_EQ(m.column(2), "a,b,null");
    EXPECT_EQ(m.cell(3, 1).kind, Grid_Cell_Kind::None);
    EXPECT_EQ(m->core->get_column_name(1, m.ud()), "price");
    EXPECT_EQ(m->core->get_column_type(1, m.ud()), Grid_Column_Type::Unknown);
    const std::string status = parquet_grid_status(m.r.interface);
    EXPECT_EQ(status.rfind("Not read: ", 0), 0u) << status;
    EXPECT_NE(status.find("column price"), std::string::npos) << status;
    EXPECT_NE(status.find("DECIMAL"), std::string::npos) << status;
    EXPECT_EQ(parquet_grid_refusals(m.r.interface).size(), 1u);
    m.click(1);  // sorting it changes nothing
    EXPECT_EQ(m.column(0), "1,2,3");

    Model read(fixture("people.parquet"));
    EXPECT_EQ(parquet_grid_status(read.r.interface), "");
    EXPECT_EQ(parquet_grid_status(nullptr), "");
}

TEST(ParquetModel, ArrowTypesMapToColumnTypes) {
    struct Row {
        Arrow_Type arrow;
        Grid_Column_Type column;
    };
    const Row rows[] = {
        {Arrow_Type::BOOL, Grid_Column_Type::Bool},          {Arrow_Type::UINT16, Grid_Column_Type::Int32},
        {Arrow_Type::UINT32, Grid_Column_Type::Int64},       {Arrow_Type::UINT64, Grid_Column_Type::Int64},
        {Arrow_Type::HALF_FLOAT, Grid_Column_Type::Float32}, {Arrow_Type::DOUBLE, Grid_Column_Type::Float64},
        {Arrow_Type::DICTIONARY, Grid_Column_Type::String},  {Arrow_Type::DATE32, Grid_Column_Type::Date32},
        {Arrow_Type::TIME32, Grid_Column_Type::Timestamp},   {Arrow_Type::DECIMAL128, Grid_Column_Type::Unknown},
        {Arrow_Type::LIST, Grid_Column_Type::Unknown},
    };
    for (const Row& r : rows) EXPECT_EQ(parquet_arrow_to_column_type(r.arrow), r.column) << arrow_type_name(r.arrow);
}

}  // namespace
