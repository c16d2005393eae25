// Column filters turned into expressions of the query layer (checked as
// trees and by the rows they let through) and applied to the Arrow grid
// model's rows.
#include "grid_filter_fixture.h"

#include "expr_eval.h"
#include "log.h"

namespace {

using Op = UI_Filter_Operator;
using Type = UI_Filter_Column_Type;

// Starts from the initial condition and sets just the operator and the negation; callers fill in
// the value member that fits the column's type.
UI_Filter_Condition condition(Op op, bool negated = false) {
    UI_Filter_Condition c = ui_filter_condition_init();
    c.op = op;
    c.negated = negated;
    return c;
}

UI_Filter_Condition i64_condition(Op op, int64_t v) {
    UI_Filter_Condition c = condition(op);
    c.value1.i64_val = v;
    return c;
}

UI_Filter_Condition text_condition(Op op, std::string text) {
    UI_Filter_Condition c = condition(op);
    c.value1.string_val = std::move(text);
    return c;
}

// One filter per table column, named and typed as the grid would.
std::vector<UI_Column_Filter> empty_filters() {
    // The position becomes the filter's column index, and the tests pick filters by constants such
    // as N and PRICE, so this order has to agree with those constants.
    const std::pair<const char*, Type> columns[] = {{"n", Type::Int64},     {"name", Type::String},
                                                    {"price", Type::Float64}, {"flag", Type::Bool},
                                                    {"day", Type::Date32},  {"ts", Type::Timestamp},
                                                    {"small", Type::Int32}};
    std::vector<UI_Column_Filter> out;
    for (size_t i = 0; i < std::size(columns); ++i)
        out.push_back(ui_column_filter_init(columns[i].first, columns[i].second, int64_t(i)));
    return out;
}

// Works on filters and a 100-row table directly, without a grid or a dropdown. Tests fill in
// `filters` and then compare tree(), the shape of the expression, and rows(), the rows it selects.
class Filter_Expr : public ::testing::Test {
protected:
    void SetUp() override {
        fill_filter_table(table);
        t = table.finish(100);
        filters = empty_filters();
    }
    // Gives the expression as text or, when the build fails, the name of the error, so both
    // outcomes can be compared with a string.
    std::string tree() { return build_and_describe(filters, t); }
    // The rows the filters let through, by value of column n.
    std::vector<int64_t> rows() {
        Expr* e = nullptr;
        // No row holds -1 in column n, so a failed build cannot be mistaken for a filter that
        // selects nothing.
        if (ui_build_grid_filter(std::span<const UI_Column_Filter>(filters), t, &e) != Expr_Error::OK) return {-1};
        std::vector<int64_t> out;
        for (int64_t r = 0; r < t->row_count; ++r)
            if (scalar_truth(expr_eval_node(e, t, r, e->root))) out.push_back(r);
        // The caller owns the built expression. A failed build leaves the pointer null, so the
        // early return above has nothing to free.
        expr_destroy(e);
        return out;
    }
    Test_Table table;
    Arrow_ZSC_Table* t = nullptr;
    std::vector<UI_Column_Filter> filters;
};

TEST_F(Filter_Expr, ColumnsAreJoinedByAndAndConditionsByTheirCombineMode) {
    EXPECT_EQ(tree(), "true") << "no condition anywhere builds a constant true";
    filters[N].conditions = {i64_condition(Op::Greater_Than, 10), i64_condition(Op::Less_Than, 0)};
    filters[N].combine_mode = UI_Filter_Combine_Mode::Or;
    filters[NAME].conditions = {text_condition(Op::Contains, "ab")};
    // The Or stays inside its own column; the And between columns goes round it.
    EXPECT_EQ(tree(), "And(Or(Gt(n, i64:10), Lt(n, i64:0)), Contains(name, \"ab\"))");

    filters[N].combine_mode = UI_Filter_Combine_Mode::And;
    filters[PRICE].conditions = {condition(Op::Is_Not_Null)};
    // A third column nests to the left: the first two are joined before price is added.
    EXPECT_EQ(tree(), "And(And(And(Gt(n, i64:10), Lt(n, i64:0)), Contains(name, \"ab\")), IsNotNull(price))");
    // With And, n would have to be above 10 and below 0 at once.
    EXPECT_TRUE(rows().empty());
}

// Each case checks the tree and also the number of matching rows, since a tree of the right shape
// could still compare the wrong value member.
TEST_F(Filter_Expr, EachOperatorBuildsItsNodeAndNegationWrapsIt) {
    struct Case {
        int64_t column;
        UI_Filter_Condition cond;
        const char* tree;
        size_t matching;
    };
    UI_Filter_Condition between = condition(Op::Between, true);
    between.value1.f64_val = 1.5;
    between.value2.f64_val = 2.5;
    // Day equals the row number, so 90 and later are the last 10 rows.
    UI_Filter_Condition on_day = condition(Op::Greater_Or_Equal);
    on_day.value1.date32_val = 90;
    // Timestamps go up by 1000 a row, so 0, 1000 and 2000 match.
    UI_Filter_Condition at_ts = condition(Op::Less_Or_Equal);
    at_ts.value1.timestamp_val = 2000;
    UI_Filter_Condition flag = condition(Op::Not_Equals);
    flag.value1.bool_val = true;
    UI_Filter_Condition small = condition(Op::Equals);
    small.value1.i32_val = 7;
    const Case cases[] = {
        {PRICE, between, "Not(Between(price, f64:1.5, f64:2.5))", 97},  // rows 3, 4, 5 are inside, both ends included
        {DAY, on_day, "Ge(day, i32:90)", 10},
        {TS, at_ts, "Le(ts, i64:2000)", 3},
        {FLAG, flag, "Ne(flag, true)", 50},
        {SMALL, small, "Eq(small, i32:7)", 1},
        {N, condition(Op::Is_Null), "IsNull(n)", 0},
        {NAME, text_condition(Op::Starts_With, "item9"), "StartsWith(name, \"item9\")", 9}  /* item9, item90..item99 but ab92 and ab96 */,
        {NAME, text_condition(Op::Ends_With, "9"), "EndsWith(name, \"9\")", 10},
        {NAME, text_condition(Op::Not_Equals, "ab0"), "Ne(name, \"ab0\")", 99},
        // A pattern is matched as plain text, exactly as Contains.
        {NAME, text_condition(Op::Matches_Pattern, "b*1"), "Contains(name, \"b*1\")", 0},
        {NAME, text_condition(Op::Matches_Pattern, "b1"), "Contains(name, \"b1\")", 2}  /* ab12, ab16 */,
    };
    for (const Case& c : cases) {
        // Starting afresh keeps the previous case's condition from being joined to this one by
        // And.
        filters = empty_filters();
        filters[size_t(c.column)].conditions = {c.cond};
        EXPECT_EQ(tree(), c.tree);
        EXPECT_EQ(rows().size(), c.matching) << c.tree;
    }
}

// An empty list is the constant false, a Bool list becomes equalities joined by Or, and the other
// types become one In node.
TEST_F(Filter_Expr, InListsByColumnType) {
    auto list = [](Type type, std::vector<int64_t> ints, bool negated = false) {
        UI_Filter_Condition c = condition(Op::In_List, negated);
        for (int64_t v : ints) {
            // Fills every member from the same integer, so one helper serves all column types and
            // the builder has to pick the member that fits the column.
            UI_Filter_Value x;
            x.bool_val = v != 0;
            x.i32_val = int32_t(v);
            x.i64_val = v;
            // Price is half the row number, so item v selects row v here as well; the factor 1000
            // for timestamps does the same.
            x.f64_val = double(v) / 2;
            x.date32_val = int32_t(v);
            x.timestamp_val = v * 1000;
            // Matches only rows whose number is no multiple of 4, since those are named "ab...";
            // the cases therefore use 3, 5 and 6.
            x.string_val = "item" + std::to_string(v);
            c.values.push_back(x);
        }
        (void)type;
        return c;
    };
    struct Case {
        int64_t column;
        UI_Filter_Condition cond;
        const char* tree;
        size_t matching;
    };
    std::vector<int64_t> many;
    // The even numbers 0 to 78, all present in the table, so 40 items select 40 rows.
    for (int64_t i = 0; i < 40; ++i) many.push_back(i * 2);  // past the inline buffer
    // 500 is in the list but in no row, so three values give two matches. A negated empty list
    // lets every row through.
    const Case cases[] = {
        {N, list(Type::Int64, {}), "false", 0},
        {N, list(Type::Int64, {}, true), "Not(false)", 100},
        {NAME, list(Type::String, {}), "false", 0},
        {FLAG, list(Type::Bool, {1, 0}), "Or(Eq(flag, true), Eq(flag, false))", 100},
        {N, list(Type::Int64, {3, 5, 500}), "In(n, 3 values)", 2},
        {SMALL, list(Type::Int32, {3, 5}), "In(small, 2 values)", 2},
        {DAY, list(Type::Date32, {1}), "In(day, 1 values)", 1},
        {TS, list(Type::Timestamp, {2, 4}), "In(ts, 2 values)", 2},
        {PRICE, list(Type::Float64, {3, 5}), "In(price, 2 values)", 2},
        {NAME, list(Type::String, {3, 5, 6}), "In(name, 3 values)", 3},
        {N, list(Type::Int64, many), "In(n, 40 values)", 40},
    };
    for (const Case& c : cases) {
        filters = empty_filters();
        filters[size_t(c.column)].conditions = {c.cond};
        EXPECT_EQ(tree(), c.tree);
        EXPECT_EQ(rows().size(), c.matching) << c.tree;
    }
}

TEST_F(Filter_Expr, LongConditionListsBuildLikeShortOnes) {
    // 17 Or-ed equalities take the heap path; they must select the same rows
    // as the first 16 plus the seventeenth alone.
    filters[N].combine_mode = UI_Filter_Combine_Mode::Or;
    for (int64_t v = 0; v < 17; ++v) filters[N].conditions.push_back(i64_condition(Op::Equals, v * 3));
    const std::string long_tree = tree();
    // The tree opens with nested Ors, so the long list is joined from the left like a short one.
    EXPECT_EQ(long_tree.find("Or(Or("), 0u);
    // 16 * 3 = 48 is the seventeenth condition; finding it shows that the one past the short limit
    // was not dropped.
    EXPECT_NE(long_tree.find("Eq(n, i64:48)"), std::string::npos);
    const std::vector<int64_t> got = rows();
    ASSERT_EQ(got.size(), 17u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], int64_t(i) * 3);
}

TEST_F(Filter_Expr, AFilterOnAColumnTheTableLacksDoesNotBuild) {
    filters.push_back(ui_column_filter_init("missing", Type::Int64, 7));
    filters.back().conditions = {i64_condition(Op::Equals, 1)};
    EXPECT_EQ(tree(), "Column_Not_Found");
    // A non-null junk value that must not be dereferenced; the null found afterwards proves that
    // the builder cleared it on failure.
    Expr* e = reinterpret_cast<Expr*>(&filters);
    EXPECT_EQ(ui_build_grid_filter(std::span<const UI_Column_Filter>(filters), t, &e), Expr_Error::Column_Not_Found);
    EXPECT_EQ(e, nullptr);
    // A text operator on a number column is a type error, not a crash.
    filters = empty_filters();
    filters[N].conditions = {text_condition(Op::Contains, "1")};
    EXPECT_EQ(tree(), "Type_Mismatch");
}

// Nanosecond timestamps one apart are a single value as doubles; a filter on
// one of them must let through that row alone, whichever evaluation runs.
TEST(Filter_Expr_Timestamps, NanosecondValuesAreToldApart) {
    // At this size neighbouring doubles are 256 apart, so all eight values from T0 to T0 + 7 would
    // round to the same double.
    constexpr int64_t T0 = 1700000000000000000;
    Test_Table table;
    std::vector<int64_t> ts;
    for (int64_t i = 0; i < 8; ++i) ts.push_back(T0 + i);
    table.add_i64("ts", ts, Arrow_ZSC_Column_Type::Timestamp);
    const Arrow_ZSC_Table* t = table.finish(8);
    // `b` is the upper end for Between; the other operators leave it at 0.
    auto at = [](Op op, int64_t a, int64_t b = 0) {
        UI_Filter_Condition c = condition(op);
        c.value1.timestamp_val = a;
        c.value2.timestamp_val = b;
        return c;
    };
    // Bit r of `rows` stands for row r: 0x08 is row 3, 0xF7 all but row 3, 0xC0 rows 6 and 7, and
    // 0x1C rows 2 to 4 with both ends included.
    const struct {
        UI_Filter_Condition c;
        uint64_t rows;
    } cases[] = {
        {at(Op::Equals, T0 + 3), 0x08},
        {at(Op::Not_Equals, T0 + 3), 0xF7},
        {at(Op::Greater_Than, T0 + 5), 0xC0},
        {at(Op::Between, T0 + 2, T0 + 4), 0x1C},
    };
    for (const auto& k : cases) {
        std::vector<UI_Column_Filter> filters = {ui_column_filter_init("ts", Type::Timestamp, 0)};
        filters[0].conditions = {k.c};
        Expr* e = nullptr;
        ASSERT_EQ(ui_build_grid_filter(std::span<const UI_Column_Filter>(filters), t, &e), Expr_Error::OK);
        std::vector<uint64_t> bits = expr_eval(e, t);
        expr_destroy(e);
        // Eight rows fit into one 64-bit word. The whole word is compared below, so the bits past
        // the last row have to be zero.
        ASSERT_EQ(bits.size(), 1u);
        EXPECT_EQ(bits[0], k.rows) << "operator " << int(k.c.op);
    }
}

// ---- Applying to the grid ----------------------------------------------------------------------

std::vector<std::string>* g_logged = nullptr;
// The sink is a plain function and cannot capture, so it reaches the test's vector through the
// global; with no vector set, lines are dropped.
void keep_line(Log_Level, std::string_view line, void*) {
    if (g_logged) g_logged->emplace_back(line);
}

TEST_F(Filter_Test, ApplyWithAColumnOutsideTheFiltersChangesNothing) {
    ASSERT_TRUE(apply_one(N, Op::Less_Than, "10"));
    ASSERT_EQ(visible_rows(), 10);
    // Changed behind the grid's back and not yet applied: if one of the bad columns below were
    // accepted, the rows would jump from 10 to 100.
    fs()->column_filters[N].conditions.clear();
    // Just below the range, just past the last of the seven columns, and far outside.
    for (int64_t column : {int64_t(-1), int64_t(7), int64_t(1000)}) {
        g()->all_cells_dirty = false;
        g()->parent.dirty_flags = 0;
        grid_filter_apply(g(), fs(), column);
        EXPECT_EQ(visible_rows(), 10);
        EXPECT_FALSE(g()->all_cells_dirty);
        EXPECT_EQ(g()->parent.dirty_flags, 0);
    }
    // The same call with a valid column picks up the conditions cleared above, so the earlier
    // calls were stopped by the column alone.
    grid_filter_apply(g(), fs(), N);
    EXPECT_EQ(visible_rows(), 100) << "no condition left selects every row";
    EXPECT_TRUE(g()->all_cells_dirty);
    EXPECT_NE(g()->parent.dirty_flags & vxui_bit(Dirty_Flag::Geometry), 0);
}

TEST_F(Filter_Test, AFilterThatDoesNotBuildKeepsTheRowsSilently) {
    ASSERT_TRUE(apply_one(N, Op::Less_Than, "10"));
    std::vector<std::string> logged;
    g_logged = &logged;
    log_set_sink(keep_line, nullptr);
    // The table has no column of this name, so the build fails with the lookup by name although
    // the index is still valid.
    fs()->column_filters[NAME].column_name = "renamed";
    fs()->column_filters[NAME].conditions = {text_condition(Op::Contains, "ab")};
    grid_filter_apply(g(), fs(), NAME);
    // The sink and the global are taken down before `logged` goes out of scope, or a later log
    // line would write to a dead vector.
    log_set_sink(nullptr, nullptr);
    g_logged = nullptr;
    EXPECT_EQ(visible_rows(), 10);
    // gtest evaluates the streamed part only on failure, so logged[0] is not read while the vector
    // is empty.
    EXPECT_TRUE(logged.empty()) << logged[0];
}

// Without the Arrow model there is no row selection to change. Apply still succeeds, stores the
// condition and marks the cells dirty, but the model goes on reporting its 30 rows.
TEST_F(Grid_Test, FiltersOnAModelThatIsNotArrowChangeNoRowsButRedraw) {
    Table_Model m(30, 2);
    const VXUI_HandleId id = add_grid(&m.iface, 300, 200);
    VXUI_Grid* g = grid(id);
    ASSERT_TRUE(grid_filter_open_dropdown(state, id, g, 0, VXUI_Rect{0, 0, 100, 24}));
    ui_filter_dropdown_handle_text(state, g->filter_state, "5");
    g->all_cells_dirty = false;
    EXPECT_TRUE(ui_filter_dropdown_apply(state, g, g->filter_state));
    EXPECT_EQ(g->filter_state->column_filters[0].conditions.size(), 1u);
    EXPECT_EQ(grid_model_row_count(g), 30);
    EXPECT_TRUE(g->all_cells_dirty);
}

}  // namespace
