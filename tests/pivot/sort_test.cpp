// Context sorting, grid sort keys and the Arrow grid model.
#include "arrow_grid_model.h"
#include "grid_sort.h"
#include "log.h"
#include "table_fixture.h"
#include "zsc_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace {

// Walks display positions from 0 to selected_count - 1 and collects the physical row behind each,
// so the result is the order a user would see. Tests compare it with hand-written or independently
// sorted row lists.
std::vector<int64_t> visible(Arrow_Zero_Sided_Context* c) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < c->selected_count; i++) {
        int64_t p;
        EXPECT_TRUE(arrow_zsc_physical_row(c, i, &p));
        out.push_back(p);
    }
    return out;
}

// Identifies the column by name and leaves column_index at its default, so sorts built with it go
// through the name lookup.
Sort_Criterion crit(const char* name, Sort_Direction d, bool nulls_first = false) {
    Sort_Criterion c;
    c.column_name = name;
    c.direction = d;
    c.nulls_first = nulls_first;
    return c;
}

// Independent reference: a three-way comparison written from the rules.
struct Ref_Key {
    // Borrowed pointer: the table has to stay alive while the comparator and its copies are in
    // use.
    const Test_Table* t;
    std::vector<std::pair<int, Sort_Criterion>> keys;  // column index, criterion
    // In the bitmap a set bit means valid, with 64 rows to a word: row 70 is bit 6 of word 1. An
    // empty bitmap means the column has no nulls.
    bool null_at(int col, int64_t r) const {
        const auto& c = t->columns[size_t(col)];
        if (c.nulls.empty()) return false;
        return !((c.nulls[size_t(r / 64)] >> (r % 64)) & 1);
    }
    // Returns a negative, zero or positive result with the direction already applied, so the
    // caller tests just for r < 0. Nulls must be handled before this call, because it reads the
    // stored slot of both rows.
    int cmp(int col, const Sort_Criterion& s, int64_t a, int64_t b) const {
        const auto& c = t->columns[size_t(col)];
        bool abs = s.direction == Sort_Direction::Ascending_Abs || s.direction == Sort_Direction::Descending_Abs;
        int r = 0;
        switch (c.type) {
            case Arrow_ZSC_Column_Type::Int32: {
                auto* d = static_cast<const int32_t*>(c.data);
                long long x = d[a], y = d[b];
                // The values were widened to long long first, so even the magnitude of INT32_MIN
                // fits. With abs set, -4 and 4 become a tie.
                if (abs) x = std::llabs(x), y = std::llabs(y);
                r = (x > y) - (x < y);
                break;
            }
            case Arrow_ZSC_Column_Type::Float64: {
                auto* d = static_cast<const double*>(c.data);
                double x = d[a], y = d[b];
                if (abs) x = std::fabs(x), y = std::fabs(y);
                r = (x > y) - (x < y);
                break;
            }
            case Arrow_ZSC_Column_Type::String: {
                auto* d = static_cast<const std::string_view*>(c.data);
                int k = d[a].compare(d[b]);
                // compare() may return any int; reducing it to -1, 0 or 1 keeps the later negation
                // in range.
                r = (k > 0) - (k < 0);
                break;
            }
            default: break;
        }
        // Strings have no magnitude, so Descending_Abs leaves them ascending while plain
        // Descending still reverses them.
        bool rev = s.direction == Sort_Direction::Descending ||
                   (s.direction == Sort_Direction::Descending_Abs && c.type != Arrow_ZSC_Column_Type::String);
        return rev ? -r : r;
    }
    // Nulls are settled before cmp() applies a direction, so nulls_first alone decides their place
    // and Descending does not move them. Two nulls tie and pass the decision to the next key.
    bool operator()(int64_t a, int64_t b) const {
        for (const auto& [col, s] : keys) {
            bool na = null_at(col, a), nb = null_at(col, b);
            if (na && nb) continue;
            if (na != nb) return na ? s.nulls_first : !s.nulls_first;
            int r = cmp(col, s, a, b);
            if (r != 0) return r < 0;
        }
        // A tie on all keys reports "not less", which lets std::stable_sort keep the incoming row
        // order.
        return false;
    }
};

// Sorts the same random rows through the context and through std::stable_sort with Ref_Key, then
// expects identical row lists. An exact match also checks that ties keep ascending row order.
TEST(ZscSort, RandomCriteriaMatchStableSort) {
    std::mt19937 rng(99);
    const Sort_Direction dirs[] = {Sort_Direction::Ascending, Sort_Direction::Descending, Sort_Direction::Ascending_Abs,
                                   Sort_Direction::Descending_Abs};
    const char* names[] = {"i", "f", "s"};
    for (int round = 0; round < 60; round++) {
        // Zero rows is a possible draw, so empty tables are covered too; larger draws need several
        // words of null bitmap.
        int64_t n = int64_t(rng() % 300);
        Test_Table tt;
        std::vector<int32_t> iv;
        std::vector<double> fv;  // no NaN here: it would make the reference order ill-defined
        std::vector<std::string> sv;
        std::vector<bool> iv_valid, sv_valid;
        for (int64_t r = 0; r < n; r++) {
            // Small value ranges (-4 to 4 here, -2.5 to 2.5 in half steps below) produce many
            // ties, so later keys and stability really affect the result.
            iv.push_back(int32_t(rng() % 9) - 4);
            fv.push_back(double(int(rng() % 11) - 5) * 0.5);
            // Yields strings of length 0 to 2 made of one repeated letter, such as "", "b" or
            // "cc", so empty strings and prefixes get compared.
            sv.push_back(std::string(rng() % 3, char('a' + rng() % 3)));
            iv_valid.push_back(rng() % 5 != 0);
            sv_valid.push_back(rng() % 4 != 0);
        }
        tt.add_i32("i", iv);
        tt.set_nulls(iv_valid);
        tt.add_f64("f", fv);
        tt.add_str("s", sv);
        tt.set_nulls(sv_valid);
        Arrow_ZSC_Table* t = tt.finish(n);
        Arrow_Zero_Sided_Context* c;
        ASSERT_EQ(arrow_zsc_init(t, &c), Arrow_ZSC_Error::OK);
        // Half the rounds sort a filtered selection.
        std::vector<int64_t> base;
        for (int64_t r = 0; r < n; r++) {
            // Even rounds short-circuit and keep every row without drawing a number; odd rounds
            // drop about one row in three.
            bool keep = round % 2 == 0 || rng() % 3 != 0;
            if (!keep) arrow_zsc_set_selected(c, r, false);
            // Rows are appended in ascending order, which makes base the correct starting order
            // for the stable reference sort.
            if (keep) base.push_back(r);
        }
        std::vector<Sort_Criterion> cs;
        Ref_Key ref{&tt, {}};
        int nkeys = 1 + int(rng() % 3);
        for (int k = 0; k < nkeys; k++) {
            // A column may be drawn twice, and the repeat can matter: with Ascending_Abs first and
            // Ascending second, -4 and 4 tie on the first key and are split by the second.
            int col = int(rng() % 3);
            Sort_Criterion s = crit(names[col], dirs[rng() % 4], rng() % 2);
            cs.push_back(s);
            ref.keys.push_back({col, s});
        }
        ASSERT_EQ(arrow_zsc_sort_by(c, cs), Arrow_ZSC_Error::OK);
        std::vector<int64_t> want = base;
        std::stable_sort(want.begin(), want.end(), ref);
        ASSERT_EQ(visible(c), want) << "round " << round;
        // The mode is checked just for a true subset of at least two rows; full selections and
        // those with 0 or 1 rows are left out.
        if (round % 2 == 1 && int64_t(base.size()) < n && base.size() > 1) {
            EXPECT_EQ(c->ordering_mode, Arrow_Ordering_Mode::Raw);
        }

        // A selection change re-sorts lazily from the stored criteria.
        if (!base.empty()) {
            // Removing one row must not change the relative order of the others, so erasing it
            // from the old expectation gives the new one.
            int64_t drop = base[base.size() / 2];
            arrow_zsc_set_selected(c, drop, false);
            want.erase(std::find(want.begin(), want.end(), drop));
            ASSERT_EQ(visible(c), want) << "after deselect, round " << round;
        }
        // The context works on the buffers in tt, so it is destroyed before tt goes out of scope
        // at the end of the round.
        arrow_zsc_destroy(c);
    }
}

// Column v is already ascending, so sorting it up gives the natural row order and sorting it down
// gives the exact reverse. Both can be described without a stored row list.
TEST(ZscSort, CompactsIdentityAndReversal) {
    Test_Table tt;
    tt.add_i32("v", {1, 2, 3, 4, 5});
    tt.add_f64("x", {-7.0, 3.0, 0.5, -1.0, 2.0});
    Arrow_Zero_Sided_Context* c;
    ASSERT_EQ(arrow_zsc_init(tt.finish(5), &c), Arrow_ZSC_Error::OK);
    Sort_Criterion a = crit("v", Sort_Direction::Ascending);
    ASSERT_EQ(arrow_zsc_sort_by(c, std::span(&a, 1)), Arrow_ZSC_Error::OK);
    EXPECT_EQ(c->ordering_mode, Arrow_Ordering_Mode::Identity);
    EXPECT_TRUE(c->ordering.empty());
    Sort_Criterion d = crit("v", Sort_Direction::Descending);
    ASSERT_EQ(arrow_zsc_sort_by(c, std::span(&d, 1)), Arrow_ZSC_Error::OK);
    EXPECT_EQ(c->ordering_mode, Arrow_Ordering_Mode::Reversed);
    // Display row i maps to base + delta * i: position 0 gives 4 and position 4 gives 4 - 4 = 0.
    EXPECT_EQ(c->ordering_base, 4);
    EXPECT_EQ(c->ordering_delta, -1);
    EXPECT_EQ(visible(c), (std::vector<int64_t>{4, 3, 2, 1, 0}));

    Sort_Criterion abs = crit("x", Sort_Direction::Descending_Abs);
    ASSERT_EQ(arrow_zsc_sort_by(c, std::span(&abs, 1)), Arrow_ZSC_Error::OK);
    // The magnitudes by row are 7, 3, 0.5, 1 and 2, so the largest-first order is rows 0, 1, 4, 3,
    // 2.
    EXPECT_EQ(visible(c), (std::vector<int64_t>{0, 1, 4, 3, 2}));

    // An unknown column keeps the previous order and criteria.
    Sort_Criterion bad = crit("nope", Sort_Direction::Ascending);
    EXPECT_EQ(arrow_zsc_sort_by(c, std::span(&bad, 1)), Arrow_ZSC_Error::Column_Not_Found);
    EXPECT_EQ(visible(c), (std::vector<int64_t>{0, 1, 4, 3, 2}));
    // Stops the test here if the list is not exactly one long, since the next line indexes it.
    ASSERT_EQ(c->sort_criteria.size(), 1u);
    EXPECT_EQ(c->sort_criteria[0].column_name, "x");
    EXPECT_EQ(arrow_zsc_sort_by(nullptr, {}), Arrow_ZSC_Error::Invalid_Argument);
    // Dropping the criteria must bring back physical order, not leave the last sorted order in
    // place.
    arrow_zsc_clear_sort(c);
    EXPECT_EQ(visible(c), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    arrow_zsc_destroy(c);
}

TEST(ZscSort, StringDescendingAbsSortsAscendingAndNaNKeepsBounds) {
    Test_Table tt;
    tt.add_str("s", {"b", "a", "c"});
    std::vector<double> f(500);
    // Rows 0, 3, 6 and so on are NaN, 167 of the 500, and the rest repeat values from 0 to 16. The
    // small table takes the first three entries: NaN, 1 and 2.
    for (size_t i = 0; i < f.size(); i++) f[i] = i % 3 == 0 ? std::nan("") : double(i % 17);
    tt.add_f64("f", std::vector<double>(f.begin(), f.begin() + 3));
    Arrow_Zero_Sided_Context* c;
    ASSERT_EQ(arrow_zsc_init(tt.finish(3), &c), Arrow_ZSC_Error::OK);
    Sort_Criterion s = crit("s", Sort_Direction::Descending_Abs);
    ASSERT_EQ(arrow_zsc_sort_by(c, std::span(&s, 1)), Arrow_ZSC_Error::OK);
    // "a" is in row 1, "b" in row 0 and "c" in row 2, so this is plain ascending order despite the
    // descending direction.
    EXPECT_EQ(visible(c), (std::vector<int64_t>{1, 0, 2}));
    arrow_zsc_destroy(c);

    // Many NaN ties make the relation inconsistent; the sort must still
    // return a permutation of the rows.
    Test_Table big;
    big.add_f64("f", f);
    ASSERT_EQ(arrow_zsc_init(big.finish(int64_t(f.size())), &c), Arrow_ZSC_Error::OK);
    Sort_Criterion fc = crit("f", Sort_Direction::Ascending);
    ASSERT_EQ(arrow_zsc_sort_by(c, std::span(&fc, 1)), Arrow_ZSC_Error::OK);
    std::vector<int64_t> rows = visible(c);
    // Sorting the returned rows and comparing them with 0 to 499 catches a lost, repeated or
    // out-of-range row without fixing where the NaN rows land.
    std::sort(rows.begin(), rows.end());
    std::vector<int64_t> all(f.size());
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(rows, all);
    arrow_zsc_destroy(c);
}

// NaN, nulls, signed zeros and the extreme integers together: the test
// must be a strict weak ordering (sorting may not be handed anything else),
// NaN must trail the numbers in both directions and the magnitudes of the
// most negative integers must be the largest.
TEST(ZscSort, RowTestIsAStrictWeakOrderingWithNaNLast) {
    const double nan = std::nan("");
    Test_Table tt;
    tt.add_f64("f", {nan, 1.0, -0.0, 0.0, nan, -2.0, 3.0, 1.0});
    tt.add_f32("g", {1.0f, float(nan), -1.0f, 0.0f, 2.0f, float(nan), -3.0f, 0.5f});
    // Applies to g, the column added last, so just row 3 of g is null.
    tt.set_nulls({true, true, true, false, true, true, true, true});
    tt.add_i64("i", {INT64_MIN, 5, INT64_MAX, -1, 0, INT64_MIN, 7, -5});
    tt.add_i32("j", {INT32_MIN, 2, INT32_MAX, -2, 0, 2, -7, 3});
    Arrow_ZSC_Table* t = tt.finish(8);
    const Sort_Direction dirs[] = {Sort_Direction::Ascending, Sort_Direction::Descending, Sort_Direction::Ascending_Abs,
                                   Sort_Direction::Descending_Abs};
    for (int32_t col = 0; col < 4; ++col) {
        for (Sort_Direction d : dirs) {
            for (bool nulls_first : {false, true}) {
                Sort_Criterion c;
                // Here the column is chosen by index and column_name stays at its default, the
                // opposite of crit().
                c.column_index = col;
                c.direction = d;
                c.nulls_first = nulls_first;
                std::span<const Sort_Criterion> cs(&c, 1);
                auto less = [&](int64_t a, int64_t b) { return arrow_zsc_row_less(t, cs, a, b); };
                for (int64_t a = 0; a < 8; ++a) {
                    EXPECT_FALSE(less(a, a));
                    for (int64_t b = 0; b < 8; ++b) {
                        if (a != b) {
                            // Exactly one of the two calls must be true for distinct rows, even
                            // when the values are equal, as in rows 1 and 7 of f. The row test
                            // therefore has to break ties itself instead of reporting them.
                            EXPECT_NE(less(a, b), less(b, a)) << col << " " << a << " " << b;
                        }
                        for (int64_t x = 0; x < 8; ++x) {
                            // Checks transitivity over every triple of rows, which pairwise checks
                            // alone would not reveal: a cycle a < b < x < a passes those.
                            if (less(a, b) && less(b, x)) {
                                EXPECT_TRUE(less(a, x)) << col << " " << a << b << x;
                            }
                        }
                    }
                }
            }
        }
    }

    // Builds a fresh context per call, so no criteria carry over between expectations. The rows
    // are copied out before the context is destroyed.
    auto order = [&](const char* name, Sort_Direction d) {
        Arrow_Zero_Sided_Context* c;
        EXPECT_EQ(arrow_zsc_init(t, &c), Arrow_ZSC_Error::OK);
        Sort_Criterion s = crit(name, d);
        EXPECT_EQ(arrow_zsc_sort_by(c, std::span(&s, 1)), Arrow_ZSC_Error::OK);
        std::vector<int64_t> rows = visible(c);
        arrow_zsc_destroy(c);
        return rows;
    };
    using V = std::vector<int64_t>;
    // -0.0 ties with 0.0 (rows 2 and 3 keep their order); NaN rows 0 and 4 last.
    EXPECT_EQ(order("f", Sort_Direction::Ascending), (V{5, 2, 3, 1, 7, 6, 0, 4}));
    // Descending is not the ascending list read backwards: the equal rows 1 and 7 stay in row
    // order, as do 2 and 3, and NaN remains at the end.
    EXPECT_EQ(order("f", Sort_Direction::Descending), (V{6, 1, 7, 2, 3, 5, 0, 4}));
    // Row 3 is null: after every value, NaN included.
    EXPECT_EQ(order("g", Sort_Direction::Descending_Abs), (V{6, 4, 0, 2, 7, 1, 5, 3}));
    // The magnitude of INT64_MIN is 2^63, one more than INT64_MAX and too big for int64_t. Rows 0
    // and 5 must therefore follow row 2, and 5 and -5 tie in row order.
    EXPECT_EQ(order("i", Sort_Direction::Ascending_Abs), (V{4, 3, 1, 7, 6, 2, 0, 5}));
    // The same check for 32 bits: 2^31 in row 0 comes before 2^31 - 1 in row 2. Rows 1, 3 and 5
    // all have magnitude 2 and keep their row order.
    EXPECT_EQ(order("j", Sort_Direction::Descending_Abs), (V{0, 2, 6, 7, 1, 3, 5, 4}));
}

// A plain click on one column goes from ascending to descending to unsorted. A shift click does
// the same for its own key while leaving the other keys in place, up to the limit of 3 given to
// init.
TEST(GridSortKeys, ToggleAndShiftClickCycles) {
    Grid_Sort_Keys k;
    grid_sort_keys_init(&k, 3);
    grid_sort_keys_toggle(&k, "a", 0);
    ASSERT_EQ(k.criteria.size(), 1u);
    EXPECT_EQ(k.criteria[0].direction, Grid_Sort_Direction::Ascending);
    grid_sort_keys_toggle(&k, "a", 0);
    EXPECT_EQ(k.criteria[0].direction, Grid_Sort_Direction::Descending);
    grid_sort_keys_toggle(&k, "a", 0);
    EXPECT_TRUE(k.criteria.empty());

    // The first element spells out std::pair so that the type of the braced list can be deduced.
    // The fourth add, "d", finds three keys held and is ignored.
    for (auto [name, col] : {std::pair{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}}) grid_sort_keys_add(&k, name, col);
    ASSERT_EQ(k.criteria.size(), 3u);
    EXPECT_EQ(k.criteria[2].column_name, "c");
    grid_sort_keys_add(&k, "b", 1);  // ascending -> descending
    EXPECT_EQ(k.criteria[1].direction, Grid_Sort_Direction::Descending);
    grid_sort_keys_add(&k, "b", 1);  // descending -> removed, c moves up
    ASSERT_EQ(k.criteria.size(), 2u);
    EXPECT_EQ(k.criteria[1].column_name, "c");
    grid_sort_keys_toggle(&k, "c", 2);  // plain click on another column replaces all keys
    ASSERT_EQ(k.criteria.size(), 1u);
    EXPECT_EQ(k.criteria[0].column_index, 2);
    grid_sort_keys_destroy(&k);
}

// A one-column data source for the grid callbacks. The column type is set apart from the kinds of
// the cells, so a case can put, say, a string into a float column.
struct Cells {
    std::vector<Grid_Cell_Value> col;
    Grid_Column_Type type;
};
// Ignores the column argument and does not check the row, so the index must lie within col.
Grid_Cell_Value cells_get(int64_t row, int64_t, void* u) { return static_cast<Cells*>(u)->col[size_t(row)]; }
Grid_Column_Type cells_type(int64_t, void* u) { return static_cast<Cells*>(u)->type; }

// Sets the kind and the one matching member; the braces give the remaining members their initial
// values. cell_f and cell_s work the same way.
Grid_Cell_Value cell_i(int64_t v) {
    Grid_Cell_Value c{};
    c.kind = Grid_Cell_Kind::I64;
    c.i64 = v;
    return c;
}
Grid_Cell_Value cell_f(double v) {
    Grid_Cell_Value c{};
    c.kind = Grid_Cell_Kind::F64;
    c.f64 = v;
    return c;
}
Grid_Cell_Value cell_s(std::string_view v) {
    Grid_Cell_Value c{};
    c.kind = Grid_Cell_Kind::String;
    c.str = v;
    return c;
}

// Runs grid_sort_row_less through grid_sort_indices_prepare on small mixed columns and compares
// the resulting row indices.
TEST(GridSortRowLess, OrdersCellsByColumnType) {
    struct Case {
        const char* what;
        Grid_Column_Type type;
        std::vector<Grid_Cell_Value> cells;
        Grid_Sort_Direction dir;
        std::vector<int64_t> want;
    };
    // The column type decides how a cell of another kind ranks. In the bool case the missing row 2
    // leads, 0 and 0.0 tie as false in row order (1, 3), and the string "x" counts as true. In the
    // float case the string "z" ranks before both numbers. Unlike the context sort, descending
    // here also moves missing cells to the end.
    const Case cases[] = {
        {"ints, missing first", Grid_Column_Type::Int64, {cell_i(5), Grid_Cell_Value{}, cell_f(2.9), cell_i(-1)},
         Grid_Sort_Direction::Ascending, {1, 3, 2, 0}},
        {"descending reverses missing too", Grid_Column_Type::Int32, {cell_i(5), Grid_Cell_Value{}, cell_i(-1)},
         Grid_Sort_Direction::Descending, {0, 2, 1}},
        {"strings after non-strings", Grid_Column_Type::String, {cell_s("b"), cell_i(1), cell_s("a"), cell_s("ab")},
         Grid_Sort_Direction::Ascending, {1, 2, 3, 0}},
        {"bool: missing, false, true", Grid_Column_Type::Bool, {cell_s("x"), cell_i(0), Grid_Cell_Value{}, cell_f(0.0)},
         Grid_Sort_Direction::Ascending, {2, 1, 3, 0}},
        {"floats", Grid_Column_Type::Float64, {cell_f(2.5), cell_i(2), cell_s("z")}, Grid_Sort_Direction::Ascending,
         {2, 1, 0}},
    };
    for (const Case& c : cases) {
        Cells data{c.cells, c.type};
        Grid_Core core;
        core.get_cell_value = cells_get;
        core.get_column_type = cells_type;
        Grid_Sort_Keys keys;
        grid_sort_keys_init(&keys, 3);
        // Adds the criterion directly instead of simulating clicks, so the case can start in
        // either direction.
        keys.criteria.push_back({0, "c", 0, c.dir, false});
        // The comparison lambda captures nothing, so the keys, callbacks and cells reach it
        // through this struct behind the user pointer.
        struct Ctx {
            Grid_Sort_Keys* k;
            Grid_Core* core;
            Cells* d;
        } ctx{&keys, &core, &data};
        std::vector<int64_t> idx;
        // idx starts empty and receives the sorted row numbers for the given row count; ctx has to
        // outlive the call.
        grid_sort_indices_prepare(&idx, int64_t(c.cells.size()), &keys,
                                  [](int64_t a, int64_t b, void* u) {
                                      auto* x = static_cast<Ctx*>(u);
                                      return grid_sort_row_less(x->k, x->core, x->d, a, b);
                                  },
                                  &ctx);
        EXPECT_EQ(idx, c.want) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Arrow grid model
// ---------------------------------------------------------------------------

std::vector<std::string> logged;
// Log sink that copies the line into a std::string, so the text can be checked after the logging
// call has returned.
void capture(Log_Level, std::string_view line, void*) { logged.emplace_back(line); }

TEST(ArrowGridModel, CellsNamesTypesAndHeaderSorting) {
    Test_Table tt;
    tt.add_i32("n", {7, 3, 9, 1});
    tt.set_nulls({false, true, true, true});
    tt.add_str("s", {"d", "c", "b", "a"});
    tt.add_f64("third", {0.5, 0.25, 1.0, 2.0});
    // Two display names for three columns: the third one falls back to the name stored in the
    // column itself.
    tt.names = {"Number", "Text"};
    Arrow_ZSC_Table* t = tt.finish(4);
    Grid_Interface gi;
    ASSERT_EQ(arrow_grid_interface_create(t, &gi), Arrow_ZSC_Error::OK);
    void* u = gi.userdata;
    EXPECT_EQ(gi.core->row_count(Grid_Region::Body, u), 4);
    EXPECT_EQ(gi.core->row_count(Grid_Region::Column_Header, u), 0);
    EXPECT_EQ(gi.core->column_count(Grid_Region::Column_Header, u), 3);
    EXPECT_EQ(gi.core->column_count(Grid_Region::Row_Header, u), 0);
    EXPECT_EQ(gi.core->get_column_name(0, u), "Number");
    EXPECT_EQ(gi.core->get_column_name(2, u), "third");
    EXPECT_EQ(gi.core->get_column_name(3, u), "");
    EXPECT_EQ(gi.core->get_column_type(1, u), Grid_Column_Type::String);
    EXPECT_EQ(gi.core->get_column_type(9, u), Grid_Column_Type::Unknown);
    // A null cell shows empty, not the 7 stored in its slot.
    EXPECT_EQ(gi.core->get_cell_value(0, 0, u).kind, Grid_Cell_Kind::None);
    EXPECT_EQ(gi.core->get_cell_value(1, 0, u).i32, 3);
    EXPECT_EQ(gi.core->get_cell_value(9, 0, u).kind, Grid_Cell_Kind::None);

    // Header clicks sort through display names and the column's own name.
    gi.interaction->on_header_click(1, u);
    int64_t p;
    // map_row turns a display row into a physical one. Text holds d, c, b, a, so ascending order
    // puts row 3 first and the second click puts row 0 first.
    ASSERT_TRUE(gi.map_row(0, &p, u));
    EXPECT_EQ(p, 3);
    EXPECT_EQ(gi.core->get_cell_value(0, 1, u).str, "a");
    gi.interaction->on_header_click(1, u);
    ASSERT_TRUE(gi.map_row(0, &p, u));
    EXPECT_EQ(p, 0);
    gi.interaction->on_header_click(2, u);
    auto* ctx = static_cast<Arrow_Grid_Interface_Context*>(u);
    ASSERT_EQ(ctx->sort_keys.criteria.size(), 1u);
    EXPECT_EQ(ctx->sort_keys.criteria[0].column_name, "third");
    ASSERT_TRUE(gi.map_row(0, &p, u));
    // The smallest value, 0.25, is in row 1. The plain click replaced the key on Text, so that
    // column no longer counts.
    EXPECT_EQ(p, 1);

    // Shift clicks report priorities in click order; a fourth column is ignored
    // only when three keys are held.
    gi.interaction->on_header_shift_click(0, u);
    gi.interaction->on_header_shift_click(1, u);
    // Priorities start at 1 and follow the order of the clicks, not the column position: third is
    // 1, Number is 2 and Text is 3.
    EXPECT_EQ(gi.state->get_sort_state(2, u).priority, 1);
    EXPECT_EQ(gi.state->get_sort_state(0, u).priority, 2);
    EXPECT_EQ(gi.state->get_sort_state(1, u).priority, 3);
    EXPECT_EQ(gi.state->get_sort_state(5, u).state, Grid_Sort_Direction::None);
    // The interface holds one reference on the table, and destroy must give it back. The table
    // itself belongs to tt and can still be read afterwards.
    EXPECT_EQ(t->interface_ref_count, 1);
    gi.destroy(u);
    EXPECT_EQ(t->interface_ref_count, 0);

    Grid_Interface none;
    EXPECT_EQ(arrow_grid_interface_create(nullptr, &none), Arrow_ZSC_Error::Invalid_Table);
    EXPECT_EQ(none.userdata, nullptr);
    // Without a context the mapping is the identity, so row 5 stays row 5.
    ASSERT_TRUE(arrow_grid_map_row(5, &p, nullptr));
    EXPECT_EQ(p, 5);
}

TEST(ArrowGridModel, FilteredSortedViewMapsRows) {
    Test_Table tt;
    std::vector<int32_t> v(1000);
    // 37 and 1000 share no factor, so the 1000 values are all different and the expected order has
    // no ties.
    for (int i = 0; i < 1000; i++) v[size_t(i)] = (i * 37) % 1000;
    tt.add_i32("v", v);
    Arrow_ZSC_Table* t = tt.finish(1000);
    Grid_Interface gi;
    ASSERT_EQ(arrow_grid_interface_create(t, &gi), Arrow_ZSC_Error::OK);
    auto* ctx = static_cast<Arrow_Grid_Interface_Context*>(gi.userdata);
    gi.interaction->on_header_click(0, gi.userdata);
    gi.interaction->on_header_click(0, gi.userdata);  // descending
    // The filter changes after the header clicks, so the sort keys must carry over to the new
    // selection without another click.
    arrow_zsc_select_none(ctx->zsc);
    std::vector<int64_t> kept;
    for (int64_t r = 0; r < 1000; r += 100) {
        arrow_zsc_set_selected(ctx->zsc, r, true);
        kept.push_back(r);
    }
    EXPECT_EQ(gi.core->row_count(Grid_Region::Body, gi.userdata), 10);
    std::sort(kept.begin(), kept.end(), [&](int64_t a, int64_t b) { return v[size_t(a)] > v[size_t(b)]; });
    int64_t p;
    ASSERT_TRUE(gi.map_row(9, &p, gi.userdata));
    // The ten kept values run from 900 in row 700 down to 0 in row 0, so the last display row must
    // map to physical row 0.
    EXPECT_EQ(p, kept[9]);
    gi.destroy(gi.userdata);
}

TEST(ArrowGridModel, SortErrorIsLogged) {
    Test_Table tt;
    tt.add_i32("v", {2, 1});
    Grid_Interface gi;
    ASSERT_EQ(arrow_grid_interface_create(tt.finish(2), &gi), Arrow_ZSC_Error::OK);
    auto* ctx = static_cast<Arrow_Grid_Interface_Context*>(gi.userdata);
    // Puts in a key for a column the table does not have, which header clicks on this table would
    // not produce.
    ctx->sort_keys.criteria.push_back({0, "missing", 0, Grid_Sort_Direction::Ascending, false});
    logged.clear();
    log_set_sink(capture, nullptr);
    arrow_apply_sort_keys_to_zsc(ctx);
    // Resets the sink before the assertions, since a failing ASSERT leaves the test early and
    // would keep capture installed for later tests.
    log_set_sink(nullptr, nullptr);
    ASSERT_EQ(logged.size(), 1u);
    // Searches for the message instead of comparing the whole line, so a prefix added by the
    // logger does not matter.
    EXPECT_NE(logged[0].find("Arrow grid sort error: Column_Not_Found"), std::string::npos);
    gi.destroy(gi.userdata);
}

}  // namespace
