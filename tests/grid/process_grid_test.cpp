// The process monitor's pivot tree, tree grid model, sibling sort and style
// layer over a fixed table of processes.
#include "grid_fixture.h"
#include "grid_model_psp.h"
#include "process_monitor.h"
#include "grid_style_layer.h"
#include "grid_text_fit.h"
#include "process_tree.h"
#include "vxui_grid_cell_types.h"
#include "vxui_grid_defaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Proc {
    const char* user;
    const char* name;
    float cpu;
    int64_t mem;
};

// alice: bash, bash, vim; bob: cc x4, bash (5 processes).
const Proc k_procs[] = {
    {"alice", "bash", 1.5f, 100},  {"bob", "cc", 10.0f, 1000}, {"alice", "vim", 1.0f, 50},
    {"bob", "cc", 10.0f, 1000},    {"alice", "bash", 2.5f, 200}, {"bob", "cc", 10.0f, 1000},
    {"bob", "bash", 0.5f, 1610612736}, {"bob", "cc", 10.0f, 1000},
};

struct Fixture {
    Process_Tree tree;
    Grid_Interface iface;
    PSP_Grid_Context* model = nullptr;

    explicit Fixture(const std::vector<Proc>& procs = {}) {
        process_tree_init(&tree);
        int32_t pid = 100;
        auto add = [&](const Proc& p) {
            Process_Sample s{pid++, p.name, p.user, p.cpu, p.mem};
            arrow_table_add_process(&tree.table, s);
        };
        if (procs.size() == 0)
            for (const Proc& p : k_procs) add(p);
        for (const Proc& p : procs) add(p);
        arrow_table_sync_columns(&tree.table);
        EXPECT_TRUE(build_aggregated_tree(&tree));
        pivot_traversal_expand_all(&tree.ctx.traversal);
        model = psp_grid_interface_create(&tree.ctx, node_label_text, &tree.labels, &iface);
    }
    ~Fixture() {
        iface.destroy(iface.userdata);
        process_tree_destroy(&tree);
    }
    std::string label(int64_t row) {
        Grid_Cell_Value v = iface.core->get_cell_value(row, 0, iface.userdata);
        return v.kind == Grid_Cell_Kind::String ? std::string(v.str) : "<none>";
    }
    // Labels of the visible rows, indented by depth.
    std::string shown() {
        std::string out;
        for (int64_t r = 0; r < iface.core->row_count(Grid_Region::Body, iface.userdata); r++) {
            if (r) out += ' ';
            out += std::string(size_t(iface.tree->get_info(r, iface.userdata).depth), '.') + label(r);
        }
        return out;
    }
    int64_t row_of(const std::string& path) {  // "alice" or "alice/bash"
        std::string parent;
        for (int64_t r = 0; r < iface.core->row_count(Grid_Region::Body, iface.userdata); r++) {
            if (iface.tree->get_info(r, iface.userdata).depth == 1) parent = label(r);
            std::string full = iface.tree->get_info(r, iface.userdata).depth == 2 ? parent + "/" + label(r) : label(r);
            if (full == path) return r;
        }
        return -1;
    }
};

TEST(ProcessTree, GroupsByUserThenCommandWithSums) {
    Fixture f;
    // The engine orders groups by text; the grid shows them in that order.
    EXPECT_EQ(f.shown(), "(All) .alice ..bash ..vim .bob ..bash ..cc");
    struct Case {
        const char* path;
        int64_t processes;
        double cpu;
        int64_t memory;
    };
    const Case cases[] = {
        {"(All)", 8, 45.5, 100 + 1000 * 4 + 50 + 200 + 1610612736},
        {"alice", 3, 5.0, 350},
        {"alice/bash", 2, 4.0, 300},
        {"alice/vim", 1, 1.0, 50},
        {"bob", 5, 40.5, 4000 + 1610612736},
        {"bob/bash", 1, 0.5, 1610612736},  // 1.5 GiB: the exact count, not a rounded size
        {"bob/cc", 4, 40.0, 4000},
    };
    for (const Case& c : cases) {
        const int64_t r = f.row_of(c.path);
        ASSERT_GE(r, 0) << c.path;
        Grid_Cell_Value n = f.iface.core->get_cell_value(r, 1, f.iface.userdata);
        Grid_Cell_Value cpu = f.iface.core->get_cell_value(r, 2, f.iface.userdata);
        Grid_Cell_Value mem = f.iface.core->get_cell_value(r, 3, f.iface.userdata);
        ASSERT_EQ(n.kind, Grid_Cell_Kind::I64) << c.path;
        ASSERT_EQ(cpu.kind, Grid_Cell_Kind::F64) << c.path;
        ASSERT_EQ(mem.kind, Grid_Cell_Kind::I64) << c.path;
        EXPECT_EQ(n.i64, c.processes) << c.path;
        EXPECT_DOUBLE_EQ(cpu.f64, c.cpu) << c.path;
        EXPECT_EQ(mem.i64, c.memory) << c.path;
    }
}

TEST(ProcessTable, ColumnsGrowTogetherAndKeepTheirRoom) {
    Process_Table t;
    arrow_table_init(&t);
    for (int32_t i = 0; i < 300; i++) ASSERT_TRUE(arrow_table_add_process(&t, {i + 1, "n", "u", 0.5f, i}));
    arrow_table_sync_columns(&t);
    ASSERT_EQ(t.table.row_count, 300);
    for (const Arrow_ZSC_Column& c : t.table.columns) EXPECT_EQ(c.length, 300) << c.name;
    EXPECT_EQ(static_cast<const int32_t*>(t.table.columns[0].data)[299], 300);
    EXPECT_EQ(static_cast<const int64_t*>(t.table.columns[4].data)[299], 299);
    arrow_table_clear(&t);
    EXPECT_EQ(t.table.row_count, 0);
    EXPECT_GE(t.pids.capacity(), 300u);
    EXPECT_GE(t.mem_rss.capacity(), 300u);
    arrow_table_destroy(&t);
}

TEST(ProcessTree, EmptyTableBuildsNothingAndSaysNothing) {
    Process_Tree t;
    process_tree_init(&t);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(build_aggregated_tree(&t));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(t.ctx.tree.node_len, 0);
    process_tree_destroy(&t);
}

TEST(ProcessTree, ExpansionPathsReopenGroupsByLabelAfterARebuild) {
    std::vector<Expansion_Path> paths;
    {
        Fixture f;
        // Close bob: only the root and alice stay open.
        f.iface.tree->toggle_expand(f.row_of("bob"), f.iface.userdata);
        paths = save_expansion_paths(&f.tree.ctx, f.tree.labels);
    }
    EXPECT_EQ(paths, (std::vector<Expansion_Path>{{}, {"alice"}}));
    paths.push_back({"carol"});           // gone: ends quietly
    paths.push_back({"alice", "nosuch"});  // opens alice, then ends
    // A new user sorts first, so alice's node index moves.
    Fixture g({{"aaron", "sh", 0, 1}, {"alice", "bash", 0, 1}, {"bob", "cc", 0, 1}});
    Pivot_Traversal* t = &g.tree.ctx.traversal;
    pivot_traversal_destroy(t);  // start again from the root alone
    ASSERT_EQ(pivot_traversal_create(&g.tree.ctx.tree, t), Pivot_Traversal_Result::Success);
    pivot_traversal_expand(t, 0);
    apply_expansion_paths(&g.tree.ctx, g.tree.labels, paths);
    EXPECT_EQ(g.shown(), "(All) .aaron .alice ..bash .bob");
}

// The groups a rebuild closes again: a shown one, and one hidden under the
// closed root, which keeps its own state when the root opens.
TEST(ProcessTree, CollapsedPathsCloseGroupsAgainAfterARebuild) {
    std::vector<Expansion_Path> open, closed;
    {
        Fixture f;
        f.iface.tree->toggle_expand(f.row_of("bob"), f.iface.userdata);
        f.iface.tree->toggle_expand(0, f.iface.userdata);
        open = save_expansion_paths(&f.tree.ctx, f.tree.labels);
        closed = save_collapsed_paths(&f.tree.ctx, f.tree.labels);
    }
    EXPECT_EQ(open, (std::vector<Expansion_Path>{}));
    EXPECT_EQ(closed, (std::vector<Expansion_Path>{{}, {"bob"}}));
    closed.push_back({"gone"});  // no such group: nothing happens
    // A new user comes first; the rebuild opens two levels, then closes.
    Fixture g({{"aaron", "sh", 0, 1}, {"alice", "bash", 0, 1}, {"bob", "cc", 0, 1}});
    apply_expansion_paths(&g.tree.ctx, g.tree.labels, open);
    apply_collapsed_paths(&g.tree.ctx, g.tree.labels, closed);
    EXPECT_EQ(g.shown(), "(All)");
    g.iface.tree->toggle_expand(0, g.iface.userdata);
    ASSERT_EQ(g.shown(), "(All) .aaron .alice .bob");
    EXPECT_TRUE(g.iface.tree->get_info(g.row_of("aaron"), g.iface.userdata).is_expanded);
    EXPECT_FALSE(g.iface.tree->get_info(g.row_of("bob"), g.iface.userdata).is_expanded);
}

TEST(ProcessGrid, SlotsAnswerRangesAndMissingContexts) {
    Fixture f;
    void* ud = f.iface.userdata;
    const Grid_Core* core = f.iface.core;
    EXPECT_EQ(core->row_count(Grid_Region::Body, ud), 7);
    EXPECT_EQ(core->row_count(Grid_Region::Column_Header, ud), 1);
    EXPECT_EQ(core->row_count(Grid_Region::Row_Header, ud), 0);
    EXPECT_EQ(core->column_count(Grid_Region::Body, ud), 4);
    EXPECT_EQ(core->column_count(Grid_Region::Corner_Header, ud), 0);
    EXPECT_EQ(core->get_column_name(2, ud), "CPU %");
    EXPECT_EQ(core->get_column_name(4, ud), "");
    EXPECT_EQ(core->get_column_type(3, ud), Grid_Column_Type::Int64);
    EXPECT_EQ(core->get_column_type(-1, ud), Grid_Column_Type::Unknown);
    for (auto [row, col] : {std::pair{-1, 0}, std::pair{7, 0}, std::pair{0, 4}, std::pair{0, -1}})
        EXPECT_EQ(core->get_cell_value(row, col, ud).kind, Grid_Cell_Kind::None) << row << "," << col;
    EXPECT_EQ(f.iface.aggregate->count(ud), 3);
    Grid_Aggregate_Value a = f.iface.aggregate->get_value(1, 0, ud);
    EXPECT_EQ(a.kind, Grid_Aggregate_Kind::F64);
    EXPECT_EQ(a.f64, 3.0);  // alice's processes
    Tree_Node_Info leaf = f.iface.tree->get_info(2, ud);
    EXPECT_EQ(leaf.depth, 2);
    EXPECT_FALSE(leaf.is_expandable);
    int64_t node = 0;
    EXPECT_TRUE(f.iface.map_row(1, &node, ud));
    EXPECT_EQ(node, int64_t(f.tree.ctx.traversal.tree_idx[1]));

    // A context emptied by a failed rebuild: no rows, every row unmapped.
    psp_context_destroy(&f.tree.ctx);
    EXPECT_EQ(core->row_count(Grid_Region::Body, ud), 0);
    EXPECT_FALSE(f.iface.map_row(0, &node, ud));
    EXPECT_EQ(node, -1);
    // No context at all: rows map to themselves.
    f.model->ctx = nullptr;
    EXPECT_TRUE(f.iface.map_row(5, &node, ud));
    EXPECT_EQ(node, 5);
    EXPECT_EQ(core->row_count(Grid_Region::Body, ud), 0);
}

TEST(ProcessGrid, HeaderClicksSortSiblingsByAggregate) {
    Fixture f;
    void* ud = f.iface.userdata;
    const Grid_Interaction* in = f.iface.interaction;
    int changes = 0;
    f.model->on_changed = [](PSP_Grid_Context*, void* n) { ++*static_cast<int*>(n); };
    f.model->on_changed_userdata = &changes;
    auto sort_state = [&](int64_t col) { return f.iface.state->get_sort_state(col, ud); };

    in->on_header_click(0, ud);  // "Name" carries no aggregate
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(f.shown(), "(All) .alice ..bash ..vim .bob ..bash ..cc");

    struct Step {
        int64_t column;
        Grid_Sort_Direction direction;
        const char* rows;
    };
    const Step steps[] = {
        // Processes ascending: alice (3) before bob (5), and inside each user.
        {1, Grid_Sort_Direction::Ascending, "(All) .alice ..vim ..bash .bob ..bash ..cc"},
        {1, Grid_Sort_Direction::Descending, "(All) .bob ..cc ..bash .alice ..bash ..vim"},
        // Third click: unsorted, the rows keep their last order.
        {1, Grid_Sort_Direction::None, "(All) .bob ..cc ..bash .alice ..bash ..vim"},
        {3, Grid_Sort_Direction::Ascending, "(All) .alice ..vim ..bash .bob ..cc ..bash"},
        {2, Grid_Sort_Direction::Ascending, "(All) .alice ..vim ..bash .bob ..bash ..cc"},
    };
    int expected_changes = 0;
    for (const Step& s : steps) {
        in->on_header_click(s.column, ud);
        EXPECT_EQ(++expected_changes, changes);
        EXPECT_EQ(sort_state(s.column).state, s.direction) << s.rows;
        EXPECT_EQ(f.shown(), s.rows);
    }

    // Shift-clicks add keys behind CPU; the order still follows CPU alone.
    in->on_header_shift_click(1, ud);
    in->on_header_shift_click(3, ud);
    EXPECT_EQ(sort_state(2).priority, 1);
    EXPECT_EQ(sort_state(1).priority, 2);
    EXPECT_EQ(sort_state(3).priority, 3);
    EXPECT_EQ(f.shown(), "(All) .alice ..vim ..bash .bob ..bash ..cc");

    // Closing a user keeps its place; opening it again re-sorts its rows.
    f.iface.tree->toggle_expand(f.row_of("alice"), ud);
    EXPECT_EQ(f.shown(), "(All) .alice .bob ..bash ..cc");
    in->on_header_click(2, ud);  // CPU descending
    EXPECT_EQ(f.shown(), "(All) .bob ..cc ..bash .alice");
    f.iface.tree->toggle_expand(f.row_of("alice"), ud);
    EXPECT_EQ(f.shown(), "(All) .bob ..cc ..bash .alice ..bash ..vim");
}

TEST(ProcessGrid, EqualKeysKeepTheirOrderAndMissingValuesGoLast) {
    // Three users of one process each with equal memory.
    Fixture f({{"u1", "a", 1, 5}, {"u2", "b", 2, 5}, {"u3", "c", 3, 5}});
    void* ud = f.iface.userdata;
    Pivot_Traversal* t = &f.tree.ctx.traversal;
    pivot_traversal_destroy(t);  // start again from the root alone
    ASSERT_EQ(pivot_traversal_create(&f.tree.ctx.tree, t), Pivot_Traversal_Result::Success);
    pivot_traversal_expand(t, 0);
    ASSERT_EQ(f.shown(), "(All) .u1 .u2 .u3");
    f.iface.interaction->on_header_click(3, ud);  // memory ascending: ties stay
    EXPECT_EQ(f.shown(), "(All) .u1 .u2 .u3");
    f.iface.interaction->on_header_click(3, ud);  // descending: ties still stay
    EXPECT_EQ(f.shown(), "(All) .u1 .u2 .u3");

    // u1's CPU value is missing: last in both directions.
    const uint32_t u1 = f.tree.ctx.traversal.tree_idx[1];
    const uint32_t bit = u1 + PROCESS_AGG_CPU * f.tree.ctx.cache.node_count;
    f.tree.ctx.cache.valid.bits[bit / 64] &= ~(uint64_t(1) << (bit % 64));
    f.iface.interaction->on_header_click(2, ud);
    EXPECT_EQ(f.shown(), "(All) .u2 .u3 .u1");
    f.iface.interaction->on_header_click(2, ud);
    EXPECT_EQ(f.shown(), "(All) .u3 .u2 .u1");
}

TEST(ProcessGridStyle, FormatsCpuAndMemoryAndLeavesTheRestToTheBase) {
    Grid_Style_Layer layer;
    layer.get_cell_style = process_cell_style_override;
    Grid_Style_Interface s = grid_style_layer_interface(&layer);
    Grid_Style_Interface* base = grid_default_style_interface();

    struct Case {
        int64_t column;
        Grid_Cell_Value value;
        Grid_Column_Type type;
        const char* text;  // nullptr: same style as the base
    };
    Grid_Cell_Value cpu{}, mem{}, count{}, name{};
    cpu.kind = Grid_Cell_Kind::F64;
    cpu.f64 = 12.34;
    mem.kind = Grid_Cell_Kind::I64;
    mem.i64 = 1610612736;
    count.kind = Grid_Cell_Kind::I64;
    count.i64 = 12345;
    name.kind = Grid_Cell_Kind::String;
    name.str = "bash";
    const Case cases[] = {
        {2, cpu, Grid_Column_Type::Float64, "12.3%"},
        {3, mem, Grid_Column_Type::Int64, "1.5 GB"},
        {1, count, Grid_Column_Type::Int64, nullptr},
        {0, name, Grid_Column_Type::String, nullptr},
    };
    for (const Case& c : cases) {
        Grid_Cell_Context ctx;
        ctx.col = c.column;
        ctx.row = 4;
        Grid_Cell_Style got = s.get_cell_style(&ctx, &c.value, c.type, s.userdata);
        Grid_Cell_Style want = base->get_cell_style(&ctx, &c.value, c.type, base->userdata);
        Cell_Text_Buffer a{}, b{};
        std::string shown(grid_format_cell_value(&c.value, c.type, &got.format, &a));
        EXPECT_EQ(got.text_color.red, want.text_color.red) << c.column;
        EXPECT_EQ(got.justification, want.justification) << c.column;
        if (c.text) {
            EXPECT_EQ(shown, c.text) << c.column;
        } else {
            EXPECT_EQ(got.format.kind, want.format.kind) << c.column;
            EXPECT_EQ(shown, grid_format_cell_value(&c.value, c.type, &want.format, &b)) << c.column;
        }
    }
    // Headers, row colours and metrics come from the base; a layer without
    // a base behaves as one over the default provider.
    Grid_Cell_Context hctx;
    hctx.col = 2;
    hctx.is_header = true;
    Grid_Cell_Style h = s.get_header_style(&hctx, "CPU %", Grid_Column_Type::Float64, s.userdata);
    Grid_Cell_Style hb = base->get_header_style(&hctx, "CPU %", Grid_Column_Type::Float64, base->userdata);
    EXPECT_EQ(h.format.kind, hb.format.kind);
    EXPECT_EQ(h.text_color.green, hb.text_color.green);
    EXPECT_EQ(s.get_row_bg(Grid_Region::Body, 1, s.userdata).alpha,
              base->get_row_bg(Grid_Region::Body, 1, base->userdata).alpha);
    EXPECT_EQ(s.get_metrics(s.userdata).cell_padding_h, base->get_metrics(base->userdata).cell_padding_h);
    EXPECT_EQ(s.style_version(s.userdata), 0u);
    EXPECT_EQ(s.get_row_height(Grid_Region::Body, s.userdata), 0.0f);
}

// A sort that brings a longer name into view sizes the Name column as a
// grid that starts on the sorted rows does: nothing of the name is clipped.
class ProcessGridWidths : public Grid_Test {};

TEST_F(ProcessGridWidths, NameColumnFollowsTheVisibleRowsAfterASort) {
    Fixture f({{"alice", "sh", 1, 10}, {"alice", "vi", 1, 20}, {"alice", "ls", 1, 30},
               {"bob", "quorin_terminal_long", 1, 1 << 30}});
    Process_Monitor_State monitor;
    f.model->on_changed = process_monitor_model_changed;
    f.model->on_changed_userdata = &monitor;
    // Room for five rows under the header: "(All)", alice and her three
    // commands until the sort puts bob and his command at the top.
    VXUI_Grid* shown = grid(add_grid(&f.iface, 600, 30 + 4 * 20));
    shown->hot.header_height = 30;
    shown->hot.autosize_columns = true;
    monitor.grid_widget = shown;
    grid_declare(shown, shown->parent.box_model.computed_rect, nullptr);
    const float before = shown->column_widths.at(0);

    f.iface.interaction->on_header_click(3, f.iface.userdata);
    f.iface.interaction->on_header_click(3, f.iface.userdata);  // memory, descending
    ASSERT_EQ(f.label(2), "quorin_terminal_long");
    grid_declare(shown, shown->parent.box_model.computed_rect, nullptr);

    VXUI_Grid* fresh = grid(add_grid(&f.iface, 600, 30 + 4 * 20));
    fresh->hot.header_height = 30;
    fresh->hot.autosize_columns = true;
    grid_declare(fresh, fresh->parent.box_model.computed_rect, nullptr);
    EXPECT_GT(fresh->column_widths.at(0), before);
    EXPECT_EQ(shown->column_widths, fresh->column_widths);
    monitor.grid_widget = nullptr;
}

// The Name column is as wide as the longest name of all rows, here on the
// 40th row, far below the first rows shown; in a narrow window it keeps to
// what the other columns leave and the name ends in an ellipsis.
TEST_F(ProcessGridWidths, NameColumnFitsTheLongestNameOfAllRowsWithinTheWindow) {
    const std::string longest = "zz_quorin_longest_command_name";
    std::vector<std::string> names;
    for (int i = 1; i <= 37; ++i) names.push_back("c" + std::to_string(100 + i));
    std::vector<Proc> procs;
    for (const std::string& n : names) procs.push_back({"alice", n.c_str(), 1, 10});
    procs.push_back({"alice", longest.c_str(), 1, 10});
    Fixture f(procs);
    ASSERT_EQ(f.row_of("alice/" + longest), 39);

    Process_Monitor_State monitor;
    process_monitor_style_init(&monitor);
    auto shown = [&](float width) {
        VXUI_Grid* g = grid(add_grid(&f.iface, width, 30 + 5 * 20));
        g->hot.header_height = 30;
        g->hot.autosize_columns = true;
        g->first_column_fits_space = true;
        g->style_interface = &monitor.style_interface;
        monitor.grid_widget = g;
        grid_drawn_texts(g);
        return g;
    };
    auto name_run = [&](VXUI_Grid* g) {
        g->hot.scroll_offset_y = 37 * 20;
        for (const VXUI_Recorded_Shape& s : grid_drawn_texts(g))
            if (s.rect.x < g->column_offsets[1] && s.text.rfind("zz_", 0) == 0) return s;
        return VXUI_Recorded_Shape{};
    };

    VXUI_Grid* wide = shown(1200);
    const std::vector<float> at_top = wide->column_widths;
    const VXUI_Recorded_Shape whole = name_run(wide);
    EXPECT_EQ(whole.text, longest);
    EXPECT_LE(whole.rect.x + whole.rect.w, wide->column_offsets[1]);
    EXPECT_EQ(wide->column_widths, at_top) << "sized for the 40th row before it came into view";

    VXUI_Grid* narrow = shown(250);
    EXPECT_LE(narrow->column_offsets.back(), 250.0f);
    EXPECT_LT(narrow->column_widths[0], at_top[0]);
    const VXUI_Recorded_Shape cut = name_run(narrow);
    ASSERT_GT(cut.text.size(), GRID_ELLIPSIS.size());
    EXPECT_EQ(cut.text.substr(cut.text.size() - GRID_ELLIPSIS.size()), GRID_ELLIPSIS) << cut.text;
    EXPECT_EQ(longest.rfind(cut.text.substr(0, cut.text.size() - GRID_ELLIPSIS.size()), 0), 0u) << cut.text;
    EXPECT_LE(cut.rect.x + cut.rect.w, narrow->column_offsets[1]);
    monitor.grid_widget = nullptr;
}

}  // namespace
