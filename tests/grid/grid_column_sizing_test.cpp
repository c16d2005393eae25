// Column sizing as a user meets it: texts that do not fit their cell end in
// an ellipsis instead of reading as a shorter value, autosized columns widen
// for wider rows that scroll into view and never narrow while in view, and
// a sorted column's header keeps room for its indicator. Text is measured
// with the fixture's fixed advance (5 units a character at size 10).
#include "grid_fixture.h"
#include "grid_text_fit.h"
#include "vxui_text_measure.h"
#include "vxui_widget_registry.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// "ID" r + 1, "Name" "Item <r + 1>", "Carrier" a name that gets longer
// from row 100 on; a sort state the test sets on one column.
struct Rows_Model {
    int64_t rows = 1000;
    int64_t sorted_column = -1;
    std::deque<std::string> texts;  // a view a cell handed out stays valid
    Grid_Core core;
    Grid_State state;
    Grid_Interface iface;
    Rows_Model() {
        core.row_count = [](Grid_Region, void* u) { return static_cast<Rows_Model*>(u)->rows; };
        core.column_count = [](Grid_Region, void*) { return int64_t(3); };
        core.get_cell_value = [](int64_t r, int64_t c, void* u) {
            auto* m = static_cast<Rows_Model*>(u);
            Grid_Cell_Value v{};
            v.kind = Grid_Cell_Kind::String;
            if (c == 0) m->texts.push_back(std::to_string(r + 1));
            else if (c == 1) m->texts.push_back("Item " + std::to_string(r + 1));
            else m->texts.push_back(r < 100 ? "AA" : "Carrier of row " + std::to_string(r));
            v.str = m->texts.back();
            return v;
        };
        core.get_column_name = [](int64_t c, void*) {
            return std::string_view(c == 0 ? "ID" : c == 1 ? "Name" : "carrier");
        };
        core.get_column_type = [](int64_t, void*) { return Grid_Column_Type::String; };
        state.get_sort_state = [](int64_t c, void* u) {
            Grid_Sort_State s;
            if (c == static_cast<Rows_Model*>(u)->sorted_column) {
                s.state = Grid_Sort_Direction::Ascending;
                s.priority = 1;
            }
            return s;
        };
        iface.core = &core;
        iface.state = &state;
        iface.userdata = this;
    }
    std::string value(int64_t r, int64_t c) { return std::string(core.get_cell_value(r, c, this).str); }
};

class Grid_Column_Sizing : public Grid_Test {
protected:
    std::vector<VXUI_Recorded_Shape> texts(VXUI_HandleId id) { return grid_drawn_texts(grid(id)); }
    // A grid 900 wide over `m` with a 30-unit header and `rows` rows of 20
    // in view; autosized when asked, then drawn once.
    VXUI_HandleId sized_grid(Rows_Model* m, int rows, bool autosize) {
        const VXUI_HandleId id = add_grid(&m->iface, 900, float(30 + rows * 20));
        grid(id)->hot.header_height = 30;
        grid(id)->hot.autosize_columns = autosize;
        if (autosize) texts(id);
        return id;
    }
};

TEST_F(Grid_Column_Sizing, FittedTextKeepsTheLongestStartThatFitsWithTheEllipsis) {
    struct Case {
        const char* text;
        float width;
        const char* shown;
    } cases[] = {
        {"Item 191", 40, "Item 191"},           // exactly as wide as the box
        {"Item 191", 39, "Item 1\xE2\x80\xA6"},  // 7 characters of 5
        {"234.95", 25, "234.\xE2\x80\xA6"},     // never "234.9"
        {"ab cd", 17, "ab\xE2\x80\xA6"},        // no blank before the ellipsis
        {"h\xC3\xA9llo", 15, "h\xC3\xA9\xE2\x80\xA6"},  // whole code points only
        {"Item 191", 4, "\xE2\x80\xA6"},        // not even one character
        {"", 0, ""},
    };
    std::string scratch;
    for (const Case& c : cases) {
        std::string shown(grid_fit_text(c.text, VXUI_Font_Type::Body, c.width, &scratch));
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
    }
}

// Scrolled far down, every value of the view is drawn whole: the columns
// grew for "Item 191" and the long carrier names; back at the top they
// keep their widths.
TEST_F(Grid_Column_Sizing, RowsScrolledIntoViewWidenTheirColumnsAndNoneNarrows) {
    Rows_Model m;
    const VXUI_HandleId id = sized_grid(&m, 10, true);
    VXUI_Grid* g = grid(id);
    const std::vector<float> top = g->column_widths;

    g->hot.scroll_offset_y = 190 * 20;
    const std::vector<VXUI_Recorded_Shape> runs = texts(id);
    ASSERT_EQ(g->hot.visible_row_start, 190);
    for (size_t c = 0; c < 3; ++c) EXPECT_GE(g->column_widths[c], top[c]) << c;
    EXPECT_GT(g->column_widths[1], top[1]);
    EXPECT_GT(g->column_widths[2], top[2]);
    int body = 0;
    for (const VXUI_Recorded_Shape& s : runs) {
        if (s.rect.y < 30) continue;  // the header
        ++body;
        const int64_t row = 190 + int64_t((s.rect.y - 30) / 20);
        const int64_t col = s.rect.x < g->column_offsets[1] ? 0 : s.rect.x < g->column_offsets[2] ? 1 : 2;
        EXPECT_EQ(s.text, m.value(row, col)) << "row " << row << " column " << col;
    }
    EXPECT_GE(body, 30);

    const std::vector<float> scrolled = g->column_widths;
    g->hot.scroll_offset_y = 0;
    texts(id);
    EXPECT_EQ(g->column_widths, scrolled);
}

// A column narrower than its texts, by hand: each cut value ends in the
// ellipsis after a start of the value, and no run reaches past its cell.
TEST_F(Grid_Column_Sizing, CellsThatDoNotFitEndInAnEllipsis) {
    Rows_Model m;
    const VXUI_HandleId id = sized_grid(&m, 5, false);
    VXUI_Grid* g = grid(id);
    g->column_widths = {40, 40, 200};
    grid_rebuild_column_offsets(g);
    g->hot.scroll_offset_y = 190 * 20;
    int cut = 0;
    for (const VXUI_Recorded_Shape& s : texts(id)) {
        if (s.rect.y < 30) continue;
        const int64_t row = 190 + int64_t((s.rect.y - 30) / 20);
        const int64_t col = s.rect.x < 40 ? 0 : s.rect.x < 80 ? 1 : 2;
        const std::string value = m.value(row, col);
        const float right = g->column_offsets[size_t(col + 1)] - theme->metrics.grid_cell_padding_h;
        EXPECT_LE(s.rect.x + s.rect.w, right + 0.01f) << s.text;
        if (s.text == value) continue;
        ++cut;
        ASSERT_GE(s.text.size(), GRID_ELLIPSIS.size());
        EXPECT_EQ(s.text.substr(s.text.size() - GRID_ELLIPSIS.size()), GRID_ELLIPSIS) << s.text;
        EXPECT_EQ(value.rfind(s.text.substr(0, s.text.size() - GRID_ELLIPSIS.size()), 0), 0u) << s.text;
    }
    EXPECT_EQ(cut, 5) << "the Name column of every row";
}

// Sorting by a column whose header only just fitted widens it by the
// indicator: the header text stays whole.
TEST_F(Grid_Column_Sizing, ASortMakesRoomForItsIndicatorInTheHeader) {
    Rows_Model m;
    const VXUI_HandleId id = sized_grid(&m, 5, true);
    VXUI_Grid* g = grid(id);
    const float before = g->column_widths[2];
    m.sorted_column = 2;
    bool whole = false;
    for (const VXUI_Recorded_Shape& s : texts(id)) whole |= s.text == "carrier";
    EXPECT_TRUE(whole);
    const Grid_Sort_Indicator_Layout l = grid_sort_indicator_layout(
        grid_get_style_interface(g), g->font, Grid_Sort_Direction::Ascending, 1, vxui_font_size_for(g->font));
    EXPECT_FLOAT_EQ(g->column_widths[2], before + l.total_width);
    // Without the re-measure the old width cut the label.
    m.sorted_column = -1;
    texts(id);
    EXPECT_FLOAT_EQ(g->column_widths[2], before + l.total_width) << "an unsorted column keeps its width";
}

}  // namespace
