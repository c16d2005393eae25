// The grid's frame geometry through the recording emitter: what a frame
// declares it writes, rows and lines follow the scroll, the header and the
// cells line up with the pointer's columns under a horizontal scroll, and
// cell contents stay inside their cells.
#include "geometry_trace.h"
#include "grid_cell_trace.h"
#include "grid_cell_writers.h"
#include "grid_conditional_format.h"
#include "grid_fixture.h"
#include "grid_filter.h"
#include "grid_frame_geometry.h"
#include "vxui_recording_emitter.h"
#include "vxui_text_measure.h"
#include "grid_temp_text.h"
#include "vxui_grid_defaults.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

class Grid_Frame_Test : public Grid_Test {
protected:
    void SetUp() override {
        Grid_Test::SetUp();
        vxui_recording_emitter_init(&rec);
        previous = vxui_shape_emitter_set(&rec.table);
        slot.valid = true;
    }
    void TearDown() override {
        vxui_shape_emitter_set(previous);
        Grid_Test::TearDown();
    }
    // Declares and writes one frame of the grid; the written shapes.
    const std::vector<VXUI_Recorded_Shape>& frame(VXUI_Grid* g, VXUI_Rect bounds) {
        vxui_recording_emitter_clear(&rec);
        Geometry_Snapshot s = grid_declare(g, bounds, nullptr);
        grid_build_frame_geometry(g, &s, &slot, nullptr, VXUI_MODE_WRITE);
        return rec.written;
    }
    // Every column `w` wide.
    static void widths(VXUI_Grid* g, int n, float w) {
        g->column_widths.assign(size_t(n), w);
        grid_rebuild_column_offsets(g);
    }
    std::vector<const VXUI_Recorded_Shape*> texts(const std::string& text) const {
        std::vector<const VXUI_Recorded_Shape*> out;
        for (const VXUI_Recorded_Shape& s : rec.written)
            if (s.kind == VXUI_Shape_Kind::Text && s.text == text) out.push_back(&s);
        return out;
    }
    VXUI_Recording_Emitter rec;
    const VXUI_Shape_Emitter* previous = nullptr;
    Geometry_Slot slot;
};

// Cells of "r<row>c<col>" text, names "col<c>".
struct Text_Model : Table_Model {
    Text_Model(int64_t r, int64_t c) : Table_Model(r, c) {
        core.get_cell_value = [](int64_t row, int64_t col, void*) {
            Grid_Cell_Value v{};
            v.kind = Grid_Cell_Kind::String;
            v.str = grid_temp_printf("r%lldc%lld", static_cast<long long>(row), static_cast<long long>(col));
            return v;
        };
        core.get_column_name = [](int64_t col, void*) {
            static const std::string_view names[] = {"col0", "col1", "col2", "col3"};
            return col >= 0 && col < 4 ? names[col] : std::string_view{};
        };
        core.get_column_type = [](int64_t, void*) { return Grid_Column_Type::String; };
    }
};

// A traced write pass records each body cell it draws (the declare pass
// none): position, the model row shown, the cell rectangle before padding,
// content and text. Texts are cut at 96 bytes; every record says whether
// its text was cut, how long it was, and its background, even transparent.
TEST_F(Grid_Frame_Test, TracedFrameRecordsEveryBodyCellItDraws) {
    Text_Model model(40, 3);
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    widths(g, 3, 100);
    g->hot.header_height = 30;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vx_grid_trace_" + std::to_string(::getpid()) + ".jsonl")).string();
    ASSERT_TRUE(trace_geometry_open(path));
    trace_geometry_frame_begin(1);
    Widget_Geometry_Context ctx;
    Geometry_Snapshot snap = grid_declare(g, {0, 0, 300, 130}, nullptr);
    grid_build_frame_geometry(g, &snap, &slot, &ctx, VXUI_MODE_DECLARE);
    grid_build_frame_geometry(g, &snap, &slot, &ctx, VXUI_MODE_WRITE);
    const std::string long_text(200, 'w');
    auto text = [](std::string_view t) {
        Text_Content c{};
        c.text = t;
        return c;
    };
    struct Direct {
        Cell_Content content;
        VXUI_Color background;
        const char* expected;  // the keys after the rectangle
    } direct[] = {
        {text(""), {},
         R"({"content":"text","has_background":false,"background":{"r":0,"g":0,"b":0,"a":0},)"
         R"("text":"","text_truncated":false,"text_len":0})"},
        {text("ten bytes!"), {1, 2, 3, 255},
         R"({"content":"text","has_background":true,"background":{"r":1,"g":2,"b":3,"a":255},)"
         R"("text":"ten bytes!","text_truncated":false,"text_len":10})"},
        // A check box is read as its mark.
        {Boolean_Content{true, true}, {9, 9, 9, 0},
         R"({"content":"boolean","has_background":false,"background":{"r":9,"g":9,"b":9,"a":0},)"
         "\"text\":\"\u2611\",\"text_truncated\":false,\"text_len\":3}"},
    };
    for (const Direct& d : direct) grid_trace_cell(&ctx, 0, 0, -1, 0, 0, 1, 1, d.content, d.background);
    grid_trace_cell(&ctx, 0, 0, 3, 0, 0, 1, 1, text(long_text), {});
    trace_geometry_frame_end();
    trace_geometry_close();
    std::vector<nlohmann::ordered_json> ev;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) ev.push_back(nlohmann::ordered_json::parse(line));
    std::filesystem::remove(path);

    // Rows 0-4 start above the widget's bottom (header 30, rows 20 high).
    const size_t cells = 5 * 3;
    ASSERT_EQ(ev.size(), cells + std::size(direct) + 1);
    for (size_t i = 0; i < cells; ++i) {
        const auto& e = ev[i];
        const int64_t row = e["row"], col = e["col"];
        EXPECT_EQ(row, int64_t(i / 3));
        EXPECT_EQ(col, int64_t(i % 3));
        EXPECT_EQ(e["data_row"], row);
        EXPECT_EQ(e["x"], 100 * col);
        EXPECT_EQ(e["y"], 30 + 20 * row);
        EXPECT_EQ(e["w"], 100);
        EXPECT_EQ(e["h"], 20);
        EXPECT_EQ(e["content"], "text");
        EXPECT_EQ(e["text"], "r" + std::to_string(row) + "c" + std::to_string(col));
        EXPECT_EQ(e["text_truncated"], false);
    }
    for (size_t k = 0; k < std::size(direct); ++k) {
        auto e = ev[cells + k];
        for (const char* key : {"trace", "type", "frame", "event_index", "row", "col", "x", "y", "w", "h"})
            e.erase(key);
        EXPECT_EQ(e.dump(), direct[k].expected);
    }
    const auto& cut = ev.back();
    EXPECT_EQ(cut["data_row"], 3);
    EXPECT_EQ(cut["text"], long_text.substr(0, 96));
    EXPECT_EQ(cut["text_truncated"], true);
    EXPECT_EQ(cut["text_len"], 200);
}

TEST_F(Grid_Frame_Test, AFrameWritesWhatItDeclaredInTheSameOrder) {
    Text_Model model(40, 3);
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    g->hot.header_height = 30;
    g->hot.selected_row = 9;
    g->hot.hover_row = 10;
    g->show_hover_highlight = true;
    g->hot.show_grid_lines = true;
    for (float scroll : {0.0f, 170.0f, 1e30f}) {
        g->hot.scroll_offset_y = scroll;
        frame(g, {0, 0, 300, 130});
        ASSERT_FALSE(rec.written.empty());
        EXPECT_EQ(rec.declared, rec.written) << "scroll " << scroll;
    }
}

TEST_F(Grid_Frame_Test, RowsLinesAndBandsFollowTheVerticalScroll) {
    Text_Model model(40, 3);
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    g->hot.header_height = 30;
    g->hot.show_grid_lines = true;
    g->hot.selected_row = 8;
    g->hot.scroll_offset_y = 170;  // rows 8 .. 9 visible, row 8 half under the header
    frame(g, {0, 0, 300, 130});

    // Row r's text is centred in its band at 30 + 20 r - 170 (inset by the
    // vertical padding); row 8 starts 10 above the body and is cut there.
    const auto r9 = texts("r9c0");
    ASSERT_EQ(r9.size(), 1u);
    const float top9 = 30 + 20 * 9 - 170;
    EXPECT_GT(r9[0]->rect.y, top9);
    EXPECT_LT(r9[0]->rect.y, top9 + 20);
    const auto r8 = texts("r8c0");
    ASSERT_EQ(r8.size(), 1u);
    EXPECT_FLOAT_EQ(r8[0]->clip.y0, 30);  // vertically clipped at the header

    // The selection band of row 8 starts at the header's bottom.
    bool band = false;
    for (const VXUI_Recorded_Shape& s : rec.written) {
        if (s.kind == VXUI_Shape_Kind::Filled_Rect && s.color.alpha == 100) {
            band = true;
            EXPECT_FLOAT_EQ(s.rect.y, 30);
            EXPECT_FLOAT_EQ(s.rect.h, 30 + 20 * 9 - 170 - 30);
        }
    }
    EXPECT_TRUE(band);

    // Horizontal lines: the one under each visible row, then the header rule.
    // Rows 8 .. 13 are in the range (the last ones below the widget's
    // bottom draw no line).
    std::vector<float> ys;
    for (const VXUI_Recorded_Shape& s : rec.written)
        if (s.kind == VXUI_Shape_Kind::Polyline && s.points.size() == 2 && s.points[0].y == s.points[1].y)
            ys.push_back(s.points[0].y);
    std::vector<float> want;
    for (int r = 9; 30 + 20 * r - 170 < 130; ++r) want.push_back(float(30 + 20 * r - 170));
    want.push_back(30);
    EXPECT_EQ(ys, want);
}

// After a horizontal scroll the text drawn at a point belongs to the column
// the pointer handling finds there.
TEST_F(Grid_Frame_Test, HorizontalScrollMovesCellsAsThePointerSeesThem) {
    Text_Model model(5, 4);
    VXUI_Grid* g = grid(add_grid(&model.iface, 250, 130));
    widths(g, 4, 100);
    g->hot.header_height = 30;
    g->hot.scroll_offset_x = 60;
    frame(g, {0, 0, 250, 130});
    for (int c = 0; c < 4; ++c) {
        const auto cell = texts("r0c" + std::to_string(c));
        const auto head = texts("col" + std::to_string(c));
        if (c * 100 - 60 + 2 * 5 >= 250) {  // no room left inside the padding
            EXPECT_TRUE(cell.empty()) << c;
            continue;
        }
        ASSERT_EQ(cell.size(), 1u) << c;
        ASSERT_EQ(head.size(), 1u) << c;
        const float x = cell[0]->rect.x;
        EXPECT_FLOAT_EQ(x, float(c * 100 - 60 + 5));  // column left + padding
        EXPECT_FLOAT_EQ(head[0]->rect.x, float(c * 100 - 60 + 6));
        EXPECT_EQ(grid_column_at_x(g, std::max(x, 0.0f) + 1 + g->hot.scroll_offset_x), c);
        EXPECT_GE(cell[0]->clip.x0, 0.0f);  // never drawn left of the grid
    }
    for (const VXUI_Recorded_Shape& s : rec.written) {
        if (s.kind != VXUI_Shape_Kind::Filled_Rect) continue;
        EXPECT_GE(s.rect.x, 0.0f);
        EXPECT_LE(s.rect.x + s.rect.w, 250.0f + 0.001f);
    }
}

TEST_F(Grid_Frame_Test, SortedHeaderShowsBarsAndPriority) {
    Text_Model model(3, 2);
    Grid_State st;
    st.get_sort_state = [](int64_t col, void*) {
        return col == 1 ? Grid_Sort_State{Grid_Sort_Direction::Descending, 2} : Grid_Sort_State{};
    };
    model.iface.state = &st;
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    widths(g, 2, 100);
    g->hot.header_height = 30;
    frame(g, {0, 0, 300, 130});
    EXPECT_EQ(texts("2").size(), 1u);
    std::vector<float> heights;
    for (const VXUI_Recorded_Shape& s : rec.written)
        if (s.kind == VXUI_Shape_Kind::Filled_Rect && s.rect.x > 100 && s.rect.y < 30 && s.rect.w < 4)
            heights.push_back(s.rect.h);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_GT(heights[0], heights[1]);  // descending: tallest first
    EXPECT_GT(heights[1], heights[2]);
}

// Without a model of its own filters, a column of the grid's filters with a
// condition shows its funnel in the palette's foreground; the others in the
// header's text colour.
TEST_F(Grid_Frame_Test, AColumnFilteredByTheGridShowsAnActiveFunnel) {
    Text_Model model(3, 3);
    Grid_Style_Interface style = *grid_default_style_interface();
    style.get_header_style = [](const Grid_Cell_Context* c, std::string_view n, Grid_Column_Type t, void*) {
        Grid_Cell_Style s = grid_default_get_header_style(c, n, t, nullptr);
        s.text_color = {10, 20, 30, 255};
        return s;
    };
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 130));
    g->style_interface = &style;
    g->show_filter_icons = true;
    widths(g, 3, 100);
    g->hot.header_height = 30;
    VXUI_Grid_Filter_State* fs = grid_filter_state_get_or_create(g);
    ASSERT_TRUE(grid_filter_state_sync(fs, g));
    ASSERT_EQ(fs->column_filters.size(), 3u);
    fs->column_filters[1].conditions.push_back(UI_Filter_Condition{});
    frame(g, {0, 0, 300, 130});

    const float icon = 0.8f * vxui_font_size_for(g->font);
    const VXUI_Color fg = theme_get_current()->palette.fg;
    ASSERT_NE(fg, (VXUI_Color{10, 20, 30, 255}));
    std::vector<VXUI_Color> funnel_bars(3);
    int bars = 0;
    for (const VXUI_Recorded_Shape& r : rec.written) {
        if (r.kind != VXUI_Shape_Kind::Filled_Rect || r.rect.y >= 30 || std::fabs(r.rect.w - icon) > 1e-3f) continue;
        funnel_bars[size_t(std::clamp(int(r.rect.x / 100), 0, 2))] = r.color;
        ++bars;
    }
    ASSERT_EQ(bars, 3);
    EXPECT_EQ(funnel_bars[0], (VXUI_Color{10, 20, 30, 255}));
    EXPECT_EQ(funnel_bars[1], fg);
    EXPECT_EQ(funnel_bars[2], (VXUI_Color{10, 20, 30, 255}));
}

// A style provider choosing one renderer for every cell.
struct Renderer_Style {
    Grid_Style_Interface iface;
    Grid_Cell_Renderer renderer;
    explicit Renderer_Style(Grid_Cell_Renderer r) : renderer(r) {
        iface = *grid_default_style_interface();
        iface.get_cell_style = [](const Grid_Cell_Context* c, const Grid_Cell_Value* v, Grid_Column_Type t, void* ud) {
            Grid_Cell_Style s = grid_default_get_cell_style(c, v, t, nullptr);
            s.renderer = static_cast<Renderer_Style*>(ud)->renderer;
            s.progress_color_mode = Progress_Color_Mode::Fixed;
            s.progress_bar_color = VXUI_Color{1, 2, 3, 255};
            return s;
        };
        iface.userdata = this;
    }
};

TEST_F(Grid_Frame_Test, ProgressAndCheckboxCellsStayInTheirCells) {
    struct Case {
        Grid_Cell_Value value;
        float fill;  // expected bar width as a fraction of the content box; -1 none
    };
    auto f64 = [](double d) {
        Grid_Cell_Value v{};
        v.kind = Grid_Cell_Kind::F64;
        v.f64 = d;
        return v;
    };
    static std::vector<Grid_Cell_Value> values;
    values = {f64(1.7), f64(-0.2), f64(0.25), f64(NAN)};
    const float expected[] = {1.0f, -1, 0.25f, -1};
    Text_Model model(4, 1);
    model.core.get_cell_value = [](int64_t row, int64_t, void*) { return values[size_t(row)]; };
    Renderer_Style style(Grid_Cell_Renderer::Progress);
    VXUI_Grid* g = grid(add_grid(&model.iface, 100, 200));
    widths(g, 1, 100);
    g->style_interface = &style.iface;
    g->hot.header_height = 30;
    frame(g, {0, 0, 100, 200});
    std::vector<float> bars(4, -1);
    for (const VXUI_Recorded_Shape& s : rec.written) {
        if (s.kind != VXUI_Shape_Kind::Filled_Rect || !(s.color == VXUI_Color{1, 2, 3, 255})) continue;
        const int row = int((s.rect.y - 30) / 20);
        bars[size_t(row)] = s.rect.w / 90;  // 100 wide minus 2 x 5 padding
    }
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(bars[size_t(r)], expected[r], 1e-4) << "row " << r;

    // Check boxes from strings: checked when not empty.
    static std::vector<Grid_Cell_Value> strings(2);
    strings[0].kind = strings[1].kind = Grid_Cell_Kind::String;
    strings[0].str = "yes";
    model.rows = 2;
    model.core.get_cell_value = [](int64_t row, int64_t, void*) { return strings[size_t(row)]; };
    Renderer_Style boxes(Grid_Cell_Renderer::Checkbox);
    g->style_interface = &boxes.iface;
    frame(g, {0, 0, 100, 200});
    const VXUI_Color accent = theme->palette.accent;
    int marks_row0 = 0, marks_row1 = 0;
    for (const VXUI_Recorded_Shape& s : rec.written) {
        if (s.kind != VXUI_Shape_Kind::Filled_Rect || !(s.color == accent)) continue;
        (s.rect.y < 50 ? marks_row0 : marks_row1)++;
    }
    EXPECT_EQ(marks_row0, 1);
    EXPECT_EQ(marks_row1, 0);
}

// ---- Conditional formats ---------------------------------------------------------------

// Rules over a one-column table "v" holding 0 .. 5 at data rows 0 .. 5. The
// grid's view row r shows data row 5 - r, except view row 4, which the
// model does not map.
struct Formatted_Model : Text_Model {
    int64_t v[6] = {0, 1, 2, 3, 4, 5};
    Arrow_ZSC_Column column{};
    std::string_view name = "v";
    Arrow_ZSC_Table table;
    Grid_Conditional_Format format;
    Formatted_Model() : Text_Model(6, 3) {
        column = {"v", Arrow_ZSC_Column_Type::Int64, v, 6, false, {}};
        table.columns = std::span(&column, 1);
        table.column_names = std::span(&name, 1);
        table.row_count = 6;
        format.arrow_table = &table;
        iface.map_row = [](int64_t view, int64_t* out, void*) {
            if (view == 4) return false;
            *out = 5 - view;
            return true;
        };
    }
    ~Formatted_Model() { grid_conditional_format_clear(&format); }
    // A rule "v >= at".
    void add(int64_t at, VXUI_Color bg, VXUI_Color fg, uint64_t mask, int32_t priority) {
        Expr_Literal_Value lit;
        lit.i64_val = at;
        const Expr_Handle root = make_comparison(Expr_Node_Kind::Cmp_Ge, expr_col("v"), expr_literal(lit, 2));
        Expr* e = nullptr;
        ASSERT_EQ(expr_build(expr_arena_create(), root.node, &table, &e), Expr_Error::OK);
        grid_conditional_format_add_rule(&format, e, {bg, fg, false, false}, mask, priority);
    }
};

TEST_F(Grid_Frame_Test, ConditionalFormatsColourTheCellsTheirFirstMatchingRuleCovers) {
    const VXUI_Color red{200, 0, 0, 255}, blue{0, 0, 200, 255}, green{0, 200, 0, 255}, grey{90, 90, 90, 255};
    const VXUI_Color none{};
    Formatted_Model model;
    model.add(3, red, blue, 0, 0);                // every column
    model.add(1, green, none, uint64_t(1) << 1, 0);  // column 1 only, tried second
    VXUI_Grid* g = grid(add_grid(&model.iface, 300, 200));
    widths(g, 3, 100);
    g->hot.header_height = 30;
    g->conditional_format = &model.format;

    // The background drawn over cell (r, c) and the colour of its text.
    auto bg = [&](int r, int c) {
        for (const VXUI_Recorded_Shape& s : rec.written)
            if (s.kind == VXUI_Shape_Kind::Filled_Rect && s.rect.x == 100.0f * c && s.rect.y == 30.0f + 20 * r &&
                s.rect.w == 100 && s.rect.h == 20)
                return s.color;
        return VXUI_Color{};
    };
    auto fg = [&](int r, int c) {
        const auto t = texts("r" + std::to_string(r) + "c" + std::to_string(c));
        return t.size() == 1 ? t[0]->color : VXUI_Color{1, 1, 1, 1};
    };
    frame(g, {0, 0, 300, 200});
    const VXUI_Color plain = fg(5, 0);  // data row 0: no rule holds
    ASSERT_NE(plain, blue);
    struct Case {
        int row, col;
        VXUI_Color bg, fg;
    };
    const Case first[] = {
        {0, 0, red, blue}, {0, 1, red, blue}, {0, 2, red, blue},  // v = 5: the first rule wins everywhere
        {2, 1, red, blue},                                          // v = 3
        {3, 0, none, plain}, {3, 1, green, plain}, {3, 2, none, plain},  // v = 2: only the masked rule
        {4, 1, none, plain},                                        // not mapped: no rule is evaluated
        {5, 1, none, plain},                                        // v = 0
    };
    for (const Case& c : first) {
        EXPECT_EQ(bg(c.row, c.col), c.bg) << "row " << c.row << " col " << c.col;
        EXPECT_EQ(fg(c.row, c.col), c.fg) << "row " << c.row << " col " << c.col;
    }

    // A rule of higher priority goes before the others, wherever it was added.
    model.add(0, grey, none, uint64_t(1) << 2, 5);
    frame(g, {0, 0, 300, 200});
    const Case second[] = {
        {0, 2, grey, plain}, {5, 2, grey, plain}, {0, 0, red, blue}, {3, 1, green, plain}, {4, 2, none, plain},
    };
    for (const Case& c : second) {
        EXPECT_EQ(bg(c.row, c.col), c.bg) << "row " << c.row << " col " << c.col;
        EXPECT_EQ(fg(c.row, c.col), c.fg) << "row " << c.row << " col " << c.col;
    }
    EXPECT_EQ(rec.declared, rec.written);
    g->conditional_format = nullptr;
}

// A matched style reaches the colour of every kind that has a text colour;
// the kinds that keep their own colours are untouched.
TEST(GridConditionalFormat, StyleOverrideReachesTheContentKindsWithATextColour) {
    const Grid_Style_Override o{{1, 2, 3, 255}, {9, 8, 7, 255}, true, true};
    const VXUI_Color fg = o.fg_color;
    struct Case {
        const char* name;
        Cell_Content content;
        std::function<VXUI_Color(const Cell_Content&)> colour;  // nullptr: nothing to check
    };
    const Case cases[] = {
        {"text", Text_Content{"a", {}, Grid_Cell_Justification::Left, VXUI_Font_Type::Body},
         [](const Cell_Content& c) { return std::get<Text_Content>(c).color; }},
        {"number", Number_Content{}, [](const Cell_Content& c) { return std::get<Number_Content>(c).color; }},
        {"sparkline", Sparkline_Content{}, [](const Cell_Content& c) { return std::get<Sparkline_Content>(c).color; }},
        {"tree", Tree_Content{}, [](const Cell_Content& c) { return std::get<Tree_Content>(c).text_color; }},
        {"progress", Progress_Content{0.5f, false, Progress_Color_Mode::Gradient, {}},
         [](const Cell_Content& c) { return std::get<Progress_Content>(c).bar_color; }},
    };
    for (const Case& c : cases) {
        Cell_Content content = c.content;
        VXUI_Color bg{};
        grid_apply_style_override(o, &content, &bg);
        EXPECT_EQ(c.colour(content), fg) << c.name;
        EXPECT_EQ(bg, o.bg_color) << c.name;
    }
    Cell_Content progress = Progress_Content{0.5f, false, Progress_Color_Mode::Gradient, {}};
    grid_apply_style_override(o, &progress, nullptr);
    EXPECT_EQ(std::get<Progress_Content>(progress).color_mode, Progress_Color_Mode::Fixed);

    // Boolean content has no colour to take; a transparent override keeps
    // the background.
    Cell_Content box = Boolean_Content{true, true};
    VXUI_Color bg{4, 4, 4, 255};
    grid_apply_style_override({{}, fg, false, false}, &box, &bg);
    EXPECT_TRUE(std::get<Boolean_Content>(box).value);
    EXPECT_EQ(bg, (VXUI_Color{4, 4, 4, 255}));
}

// ---- Custom cells and composites -------------------------------------------------------

struct Custom_Fixture {
    static void render(Custom_Render_Context* c, int64_t, int64_t, void*) {
        const VXUI_Rect r = c->clip_rect;
        // Sticks out on the right and below, with a radius too big for the
        // cut box.
        c->fill_rects->push_back({{r.x + r.w - 10, r.y + 2}, 50, 100, {9, 9, 9, 255}, 0, {}, 40});
        // Wholly left of the cell, vertical.
        c->stroke_lines->push_back({{r.x - 20, r.y}, {r.x - 20, r.y + r.h}, 1, {8, 8, 8, 255}});
        // Diagonal, half inside.
        c->stroke_lines->push_back({{r.x - 10, r.y}, {r.x + 10, r.y + 20}, 1, {7, 7, 7, 255}});
        // Own clip outside the cell; then one with no clip of its own.
        c->text_items->push_back({"far", {r.x, r.y + 10}, VXUI_Font_Type::Body, 10, {6, 6, 6, 255}, 500, 600});
        c->text_items->push_back({"near", {r.x, r.y + 10}, VXUI_Font_Type::Body, 10, {5, 5, 5, 255}, 0, 0});
    }
};

TEST_F(Grid_Frame_Test, CustomCellItemsAreCutToTheCell) {
    Custom_Content custom;
    custom.render = Custom_Fixture::render;
    Grid_Clip_Region clip{0, 300, 0, 200};
    Geometry_Decl decl;
    vxui_recording_emitter_clear(&rec);
    grid_emit_custom_content(nullptr, &custom, 0, 0, &slot, nullptr, 100, 40, 60, 20, &decl,
                             VXUI_MODE_DECLARE | VXUI_MODE_WRITE, &clip);
    int fills = 0, lines = 0;
    std::vector<std::string> words;
    for (const VXUI_Recorded_Shape& s : rec.written) {
        if (s.kind == VXUI_Shape_Kind::Filled_Rect) {
            ++fills;
            EXPECT_FLOAT_EQ(s.rect.x, 150);
            EXPECT_FLOAT_EQ(s.rect.w, 10);
            EXPECT_FLOAT_EQ(s.rect.h, 18);
            EXPECT_LE(s.radius, 5.0f);
        } else if (s.kind == VXUI_Shape_Kind::Polyline) {
            ++lines;
            for (const VXUI_Point& p : s.points) {
                EXPECT_GE(p.x, 100.0f);
                EXPECT_LE(p.y, 60.0f);
            }
            EXPECT_FLOAT_EQ(s.points[0].x, 100);  // the diagonal, from where it enters
            EXPECT_FLOAT_EQ(s.points[0].y, 50);
        } else if (s.kind == VXUI_Shape_Kind::Text) {
            words.push_back(s.text);
            EXPECT_FLOAT_EQ(s.clip.x0, 100);
            EXPECT_FLOAT_EQ(s.clip.x1, 160);
        }
    }
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(lines, 1);  // the line left of the cell is not drawn on its edge
    EXPECT_EQ(words, std::vector<std::string>{"near"});
}

// A custom cell that builds a whole grid of its own in the middle of the
// outer grid's row: the outer grid's later cells keep their texts.
struct Nested_Grid_Cell {
    static inline VXUI_Grid* inner = nullptr;
    static inline Geometry_Slot* slot = nullptr;
    static void render(Custom_Render_Context*, int64_t, int64_t, void*) {
        Geometry_Snapshot s = grid_declare(inner, {0, 0, 100, 200}, nullptr);
        grid_build_frame_geometry(inner, &s, slot, nullptr, VXUI_MODE_WRITE);
    }
};

TEST_F(Grid_Frame_Test, AGridBuiltInsideACellLeavesTheOuterGridsTextsAlone) {
    Text_Model inner_model(6, 1);
    VXUI_Grid* inner = grid(add_grid(&inner_model.iface, 100, 200));
    widths(inner, 1, 100);
    inner->hot.header_height = 0;

    Text_Model outer_model(1, 3);
    outer_model.core.get_custom_content = [](int64_t, int64_t, void*) {
        Custom_Content c;
        c.render = Nested_Grid_Cell::render;
        return c;
    };
    Grid_Style_Interface style = *grid_default_style_interface();
    style.get_cell_style = [](const Grid_Cell_Context* c, const Grid_Cell_Value* v, Grid_Column_Type t, void*) {
        Grid_Cell_Style s = grid_default_get_cell_style(c, v, t, nullptr);
        if (c->col == 0) s.renderer = Grid_Cell_Renderer::Custom;
        return s;
    };
    VXUI_Grid* outer = grid(add_grid(&outer_model.iface, 300, 60));
    outer->style_interface = &style;
    widths(outer, 3, 100);
    outer->hot.header_height = 0;
    Nested_Grid_Cell::inner = inner;
    Nested_Grid_Cell::slot = &slot;

    frame(outer, {0, 0, 300, 60});
    EXPECT_GE(texts("r5c0").size(), 1u) << "the inner grid drew";
    EXPECT_EQ(texts("r0c1").size(), 1u);
    EXPECT_EQ(texts("r0c2").size(), 1u);
}

// A cell whose factory names a widget: the emitter gets the widget and the
// cell's rectangle, and the render procedure is not run. Descriptors of any
// other kind, or a widget the emitter declines, draw through render.
struct Embed_Probe {
    static inline std::vector<VXUI_Embedded_Widget> asked;
    static inline bool accept = true;
    static bool embed(void*, Geometry_Decl*, Geometry_Slot*, Widget_Geometry_Context*, uint32_t,
                      const VXUI_Embedded_Widget* w) {
        asked.push_back(*w);
        return accept;
    }
    static inline Widget_Descriptor descriptor;
    static Widget_Descriptor factory(int64_t, int64_t, void*, VXUI_Rect) { return descriptor; }
};

TEST_F(Grid_Frame_Test, EmbeddedWidgetCellsGoToTheEmitterOrFallBackToRender) {
    VXUI_Shape_Emitter probing = rec.table;
    probing.embed_widget = Embed_Probe::embed;
    vxui_shape_emitter_set(&probing);
    Custom_Content custom;
    custom.render = Custom_Fixture::render;
    custom.widget_factory = Embed_Probe::factory;
    struct Case {
        const char* what;
        Embedded_Widget_Kind kind;
        VXUI_UIIndex index;
        bool accept;
        bool embedded;  // else drawn by render
    };
    const Case cases[] = {
        {"a widget of the tree", Embedded_Widget_Kind::Widget_Reference, 3, true, true},
        {"declined by the emitter", Embedded_Widget_Kind::Widget_Reference, 3, false, false},
        {"negative index", Embedded_Widget_Kind::Widget_Reference, -1, true, false},
        {"a button to make", Embedded_Widget_Kind::Button, 3, true, false},
        {"no widget", Embedded_Widget_Kind::None, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Embed_Probe::descriptor = Widget_Descriptor{};
        Embed_Probe::descriptor.kind = c.kind;
        Embed_Probe::descriptor.widget_kind = VXUI_WidgetKind::Label;
        Embed_Probe::descriptor.widget_index = c.index;
        Embed_Probe::accept = c.accept;
        Embed_Probe::asked.clear();
        vxui_recording_emitter_clear(&rec);
        Geometry_Decl decl;
        grid_emit_custom_content(nullptr, &custom, 0, 0, &slot, nullptr, 120, 40, 60, 20, &decl,
                                 VXUI_MODE_DECLARE | VXUI_MODE_WRITE, nullptr);
        bool rendered = false;
        for (const VXUI_Recorded_Shape& s : rec.written) rendered |= s.kind == VXUI_Shape_Kind::Text && s.text == "near";
        EXPECT_EQ(rendered, !c.embedded);
        const bool reaches_emitter = c.kind == Embedded_Widget_Kind::Widget_Reference && c.index >= 0;
        ASSERT_EQ(Embed_Probe::asked.size(), reaches_emitter ? 1u : 0u);
        if (reaches_emitter) {
            const VXUI_Embedded_Widget& w = Embed_Probe::asked[0];
            EXPECT_EQ(w.kind, VXUI_WidgetKind::Label);
            EXPECT_EQ(w.index, 3);
            EXPECT_FLOAT_EQ(w.x, 120);
            EXPECT_FLOAT_EQ(w.y, 40);
            EXPECT_FLOAT_EQ(w.w, 60);
            EXPECT_FLOAT_EQ(w.h, 20);
        }
    }
    vxui_shape_emitter_set(&rec.table);
}

TEST_F(Grid_Frame_Test, CompositeCellsNestOnlySoDeep) {
    Text_Model model(1, 1);
    VXUI_Grid* g = grid(add_grid(&model.iface, 100, 100));
    // Twenty levels of one-element composites around a text.
    std::vector<Cell_Element> levels(20);
    levels[19].content = Text_Content{"deep", {1, 1, 1, 255}};
    for (int i = 18; i >= 0; --i) levels[size_t(i)].content = Composite_Content{std::span(&levels[size_t(i) + 1], 1)};
    const Cell_Content top = Composite_Content{std::span(&levels[0], 1)};
    const Cell_Content shallow = Composite_Content{std::span(&levels[19], 1)};
    Geometry_Decl decl;
    vxui_recording_emitter_clear(&rec);
    grid_cell_write_geometry(g, &top, 0, 0, &slot, nullptr, 0, 0, 100, 20, &decl, VXUI_MODE_WRITE, nullptr, nullptr);
    EXPECT_TRUE(rec.written.empty());
    grid_cell_write_geometry(g, &shallow, 0, 0, &slot, nullptr, 0, 0, 100, 20, &decl, VXUI_MODE_WRITE, nullptr, nullptr);
    ASSERT_EQ(rec.written.size(), 1u);
    EXPECT_EQ(rec.written[0].text, "deep");

    // Three elements in 100: 32 wide at 0, 34 and 68.
    std::vector<Cell_Element> three(3);
    for (int i = 0; i < 3; ++i) three[size_t(i)].content = Progress_Content{1.0f, false, Progress_Color_Mode::Fixed, {4, 4, 4, 255}};
    const Cell_Content row = Composite_Content{std::span(three)};
    vxui_recording_emitter_clear(&rec);
    grid_cell_write_geometry(g, &row, 0, 0, &slot, nullptr, 0, 0, 100, 20, &decl, VXUI_MODE_WRITE, nullptr, nullptr);
    std::vector<float> xs;
    for (const VXUI_Recorded_Shape& s : rec.written) {
        if (!(s.color == VXUI_Color{4, 4, 4, 255})) continue;
        xs.push_back(s.rect.x);
        EXPECT_FLOAT_EQ(s.rect.w, 32);
    }
    EXPECT_EQ(xs, (std::vector<float>{0, 34, 68}));
}

TEST_F(Grid_Frame_Test, SparklinesSkipValuesThatAreNotNumbers) {
    Text_Model model(1, 1);
    VXUI_Grid* g = grid(add_grid(&model.iface, 100, 100));
    const float values[] = {1, NAN, 3, 2, INFINITY, 0};
    for (Sparkline_Type type : {Sparkline_Type::Line, Sparkline_Type::Bar, Sparkline_Type::Area, Sparkline_Type::Win_Loss}) {
        const Cell_Content c = Sparkline_Content{std::span(values), type, {3, 3, 3, 255}, 0, 0};
        Geometry_Decl decl;
        vxui_recording_emitter_clear(&rec);
        grid_cell_write_geometry(g, &c, 0, 0, &slot, nullptr, 0, 0, 100, 20, &decl, VXUI_MODE_WRITE, nullptr, nullptr);
        EXPECT_FALSE(rec.written.empty());
        for (const VXUI_Recorded_Shape& s : rec.written) {
            EXPECT_TRUE(std::isfinite(s.rect.x) && std::isfinite(s.rect.y) && std::isfinite(s.rect.w) &&
                        std::isfinite(s.rect.h));
            for (const VXUI_Point& p : s.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
}

}  // namespace
