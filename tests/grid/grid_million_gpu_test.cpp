// A grid over a million rows DuckDB wrote, used as a user uses it: a header
// press sorts, End and the page keys scroll, a column is narrowed by a drag.
// Every text run the grid emits is compared with the glyph kit's CPU
// reference rendering of the same run; what a run must say (whole, or cut
// with an ellipsis only where it does not fit) is checked on the runs, and
// the header band is compared pixel by pixel with the unscrolled one.
#include "grid_gpu_check.h"
#include "grid_model_parquet.h"
#include "grid_text_fit.h"
#include "ovk.h"
#include "vxui_events.h"
#include "vxui_grid.h"
#include "vxui_text_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ovk;
using namespace grid_gpu;

namespace {

const std::string k_file = std::string(GRID_FIXTURES) + "/million.parquet";

bool ends_in_ellipsis(const std::string& t) {
    return t.size() >= GRID_ELLIPSIS.size() &&
           t.compare(t.size() - GRID_ELLIPSIS.size(), GRID_ELLIPSIS.size(), GRID_ELLIPSIS) == 0;
}

class GridMillionGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app_ = start_app("grid").release();
        if (!app_) return;
        model_ = new Parquet_Grid_Result(create_parquet_grid_interface(k_file));
    }
    static void TearDownTestSuite() {
        if (app_) {
            vkDeviceWaitIdle(app_->app.ctx.device);
            frame_renderer_destroy(app_);
            render_frame_destroy(app_);
            shutdown_app(&app_->app);
            vx_app_set_current(nullptr);
            font_system_destroy(nullptr);
            delete app_;
        }
        if (model_ && model_->ok) model_->interface->destroy(model_->interface->userdata);
        delete model_;
    }

    void SetUp() override {
        ASSERT_NE(app_, nullptr);
        ASSERT_TRUE(model_->ok) << k_file;
        // Every test starts from file order.
        Parquet_Grid_Context* c = model_->context;
        c->sort_keys.criteria.clear();
        parquet_sort_rows(c);
        state_ = vxui_init();
        id_ = add_sized_grid(state_, "data", 600, 280);
        grid_ = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state_, id_));
        grid_->interface = model_->interface;
        grid_->hot.autosize_columns = true;
        grid_->hot.default_row_height = 28;
        app_->vxui_state = state_;
        grid_request_redraw(grid_, state_);
    }
    void TearDown() override {
        if (!state_) return;
        vkDeviceWaitIdle(app_->app.ctx.device);
        vxui_destroy(state_);
        app_->vxui_state = nullptr;
    }

    VXUI_Rect rect() const { return grid_->parent.box_model.computed_rect; }

    // A left press and release at (x, y) in the grid, as the event
    // dispatch hands them to its listeners.
    void press(float x, float y, uint8_t modifiers = 0) {
        VXUI_MouseEvent e;
        e.head.widget = id_;
        e.x = rect().x + x;
        e.y = rect().y + y;
        e.button = 1;
        e.modifiers = modifiers;
        e.head.type = VXUI_EventType::MouseDown;
        grid_on_mouse_down(&e.head, &grid_->parent, state_);
        e.head.type = VXUI_EventType::MouseUp;
        grid_on_mouse_up(&e.head, &grid_->parent, state_);
    }
    // Presses the middle of column c's header.
    void press_header(int64_t c) {
        const float x = (grid_->column_offsets[size_t(c)] + grid_->column_offsets[size_t(c) + 1]) / 2 -
                        grid_->hot.scroll_offset_x;
        press(x, grid_->hot.header_height / 2);
    }
    void key(int32_t scancode) {
        VXUI_KeyEvent e;
        e.head.type = VXUI_EventType::KeyDown;
        e.head.widget = id_;
        e.scancode = scancode;
        EXPECT_TRUE(grid_on_key_down(&e.head, &grid_->parent, state_));
    }
    Shot shot(const std::string& name, Test_Png* png = nullptr) {
        (void)png;
        return capture_and_check(app_, state_, id_, name);
    }

    // The column a run of the last declare lies in, by its left edge.
    int64_t column_of(float run_x) const {
        const float cx = run_x - rect().x + grid_->hot.scroll_offset_x;
        return grid_column_at_x(grid_, cx);
    }

    static VX_App* app_;
    static Parquet_Grid_Result* model_;
    VXUI_State* state_ = nullptr;
    VXUI_HandleId id_ = -1;
    VXUI_Grid* grid_ = nullptr;
};

VX_App* GridMillionGpu::app_ = nullptr;
Parquet_Grid_Result* GridMillionGpu::model_ = nullptr;

// The runs of columns [0, last) that end in an ellipsis: in a widget wide
// enough for those columns, none should.
std::vector<std::string> cut_runs(const Shot& s, const VXUI_Grid* g, int64_t last) {
    std::vector<std::string> out;
    const float left = g->parent.box_model.computed_rect.x;
    for (size_t i = 0; i < s.texts.size(); ++i) {
        const int64_t c = grid_column_at_x(g, s.xs[i] - left + g->hot.scroll_offset_x);
        if (c < last && ends_in_ellipsis(s.texts[i])) out.push_back(s.texts[i]);
    }
    return out;
}

bool six_digits(const std::string& t) { return t.size() == 6 && std::all_of(t.begin(), t.end(), ::isdigit); }

// Sorting by amount brings rows with six-digit ids to the top, which the
// first rows' widths (one digit) do not hold: the sort re-measures, so ids,
// equal-length timestamps and amounts all read whole, and a later sort
// never narrows a column below what it has shown.
TEST_F(GridMillionGpu, ASortRemeasuresItsColumnsAndCutsNoCellThatFits) {
    const Shot top = shot("million-top");
    EXPECT_EQ(cut_runs(top, grid_, 3), std::vector<std::string>{});
    press_header(2);
    const Shot ascending = shot("million-ascending");
    ASSERT_EQ(model_->context->sorted_indices[0] % 100003, 0);
    EXPECT_EQ(cut_runs(ascending, grid_, 3), std::vector<std::string>{});
    EXPECT_GE(std::count_if(ascending.texts.begin(), ascending.texts.end(), six_digits), 5);

    const std::vector<float> widths = grid_->column_widths;
    press_header(2);
    const Shot descending = shot("million-descending");
    for (size_t c = 0; c < widths.size(); ++c) EXPECT_GE(grid_->column_widths[c], widths[c]) << "column " << c;
    EXPECT_EQ(cut_runs(descending, grid_, 3), std::vector<std::string>{});
    EXPECT_GE(std::count_if(descending.texts.begin(), descending.texts.end(), six_digits), 5);
}

// Row 0's label holds a line feed, row 1's BEL, ESC and CR: each is one
// line with every control character shown as "?", inside its own row (its
// ink matches the reference rendering of the marked text at the row's
// baseline, so nothing is drawn over the next row).
TEST_F(GridMillionGpu, ControlCharactersShowAsMarksOnOneLine) {
    shot("million-controls-left");
    key(79);  // Right: the label column comes into view whole
    const Shot s = shot("million-controls");
    auto at = [&s](const std::string& t) { return std::find(s.texts.begin(), s.texts.end(), t) - s.texts.begin(); };
    const size_t first = size_t(at("line one?line two")), second = size_t(at("bell?esc?[31mred?"));
    ASSERT_LT(first, s.texts.size());
    ASSERT_LT(second, s.texts.size());
    const float row = grid_uniform_row_height(grid_);
    EXPECT_NEAR(s.baselines[second] - s.baselines[first], row, 0.5f);
    for (const std::string& t : s.texts) EXPECT_EQ(t.find_first_of("\n\r\a\x1b"), std::string::npos) << t;
}

// The header band's pixels, its bottom rule left out.
std::vector<uint8_t> header_band(const std::string& name, const VXUI_Grid* g) {
    const Test_Png png = test_png_load("captures/frame-" + name + ".png", 4);
    const VXUI_Rect r = g->parent.box_model.computed_rect;
    std::vector<uint8_t> out;
    if (png.width != W) return out;
    for (int y = int(r.y); y < int(r.y + g->hot.header_height) - 1; ++y)
        for (int x = int(r.x); x < int(r.x + r.w); ++x)
            for (int k = 0; k < 3; ++k) out.push_back(png.pixels[(size_t(y) * W + x) * 4 + k]);
    return out;
}

// End, then Page Up, Page Up, Page Down, and from the top Page Down, Page
// Down, Page Up: each leaves a row partly scrolled under the header, and the
// header band is exactly as it is unscrolled with the same column widths
// (no row's text or rule across it); every run in view matches its
// reference rendering.
TEST_F(GridMillionGpu, NoRowIsDrawnOverTheHeaderAfterEndAndPaging) {
    shot("million-first");
    const float row = grid_uniform_row_height(grid_);
    struct Step {
        int32_t key;
        const char* name;
    };
    const Step steps[] = {{77, "end"},  {75, "end-up"}, {75, "end-up-up"}, {78, "end-up-up-down"},
                          {74, "home"}, {78, "down"},   {78, "down-down"}, {75, "down-down-up"}};
    int partly = 0;
    for (const Step& st : steps) {
        key(st.key);
        const std::string name = std::string("million-") + st.name;
        shot(name);
        const std::vector<uint8_t> band = header_band(name, grid_);
        const float at = grid_->hot.scroll_offset_y;
        partly += std::fmod(at, row) > 0.5f;
        // The same header unscrolled: rows at the top are no wider than
        // those seen, so the widths stay.
        grid_->hot.scroll_offset_y = 0;
        grid_request_redraw(grid_, state_);
        shot(name + "-top");
        const std::vector<uint8_t> top = header_band(name + "-top", grid_);
        grid_->hot.scroll_offset_y = at;
        grid_request_redraw(grid_, state_);
        ASSERT_EQ(band.size(), top.size()) << name;
        ASSERT_FALSE(band.empty());
        size_t differ = 0;
        for (size_t i = 0; i < band.size(); ++i) differ += band[i] != top[i];
        EXPECT_EQ(differ, 0u) << name << " at " << at;
    }
    EXPECT_GE(partly, 4) << "rows partly under the header";
}

// The refused DECIMAL column, scrolled into view: every row in view says
// its cell is unreadable, matching the reference rendering of the mark.
TEST_F(GridMillionGpu, ARefusedColumnShowsEveryCellUnreadable) {
    shot("million-refused-left");
    key(79);
    key(79);
    const Shot s = shot("million-refused");
    const std::string mark(PARQUET_UNREADABLE_CELL);
    EXPECT_GE(std::count(s.texts.begin(), s.texts.end(), mark), 8) << "the price column's rows in view";
    EXPECT_NE(std::find(s.texts.begin(), s.texts.end(), "price"), s.texts.end());
}

// A drag narrows the sorted amount column to the least width a drag leaves
// (40) and the label column to 70: each header keeps its label, cut with
// an ellipsis left of the sort indicator, as the cells below are cut.
TEST_F(GridMillionGpu, ANarrowedColumnsHeaderLabelEndsInAnEllipsis) {
    shot("million-wide");
    press_header(2);
    shot("million-wide-sorted");
    auto narrow = [this](int64_t column, float to) {
        // What a drag on the column's right boundary leaves for the frame's
        // upkeep to apply.
        const float right = grid_->column_offsets[size_t(column) + 1];
        grid_->is_resizing_column = true;
        grid_->resize_column = int32_t(column);
        grid_->resize_start_x = right;
        grid_->resize_start_width = grid_column_width(grid_, column);
        grid_->resize_pending_x = right - (grid_->resize_start_width - to);
        grid_->resize_pending = true;
        grid_->resize_release_pending = true;
        grid_->hot.autosize_columns = false;
        grid_apply_pending_resize(grid_, state_);
    };
    narrow(3, 70);
    narrow(2, 0);
    ASSERT_FLOAT_EQ(grid_column_width(grid_, 2), 40);
    const Shot s = shot("million-narrowed");
    const float left = rect().x;
    int cut = 0;
    for (size_t i = 0; i < s.texts.size(); ++i) {
        if (s.baselines[i] > rect().y + grid_->hot.header_height) continue;  // body rows
        const int64_t c = grid_column_at_x(grid_, s.xs[i] - left + grid_->hot.scroll_offset_x);
        if (c != 2 && c != 3) continue;
        const std::string whole = c == 2 ? "amount" : "label";
        const std::string start = s.texts[i].substr(0, s.texts[i].size() - GRID_ELLIPSIS.size());
        EXPECT_TRUE(ends_in_ellipsis(s.texts[i]) && whole.rfind(start, 0) == 0) << s.texts[i];
        ++cut;
    }
    EXPECT_EQ(cut, 2) << "both headers keep a label";
}

}  // namespace
