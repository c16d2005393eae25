// Zero-sided context: selection forms and transitions, lookup, registry.
#include "arrow_zsc.h"
#include "table_fixture.h"
#include "zsc_sort.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Drives a zero-sided context through its selection forms, a sort, row lookup and its column
// registry, and checks it against plain vectors and values worked out by hand. Ctx ties a context
// to a scope, attaching to the table on construction and destroying the context at the end, so the
// table has to be declared first. visible_rows reads the selection back one visible position at a
// time. The tests look at the context's fields too, because the same rows can be held in different
// forms.
struct Ctx {
    Arrow_Zero_Sided_Context* c = nullptr;
    explicit Ctx(Arrow_ZSC_Table* t) { EXPECT_EQ(arrow_zsc_init(t, &c), Arrow_ZSC_Error::OK); }
    ~Ctx() {
        if (c) arrow_zsc_destroy(c);
    }
};

std::vector<int64_t> visible_rows(Arrow_Zero_Sided_Context* c) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < c->selected_count; i++) {
        int64_t p;
        EXPECT_TRUE(arrow_zsc_physical_row(c, i, &p)) << "visible " << i;
        out.push_back(p);
    }
    return out;
}

Arrow_ZSC_Table rows_only(int64_t n) {
    Arrow_ZSC_Table t;
    t.row_count = n;
    return t;
}

// The vector of bools is the model: each step changes it and the context alike, and both must then
// list the same rows. The sizes sit around the 64-bit word border (63, 64, 65) and above the 4,096
// rows at which a bitmap turns sparse.
TEST(ZscSelection, RandomChangesMatchBoolVectorModel) {
    std::mt19937 rng(1234);
    for (int64_t n : {1, 63, 64, 65, 130, 5000, 10000}) {
        Arrow_ZSC_Table t = rows_only(n);
        Ctx ctx(&t);
        std::vector<bool> model(size_t(n), true);
        // Draws from -2 to n + 1, so two rows on either side lie outside the table. The context is
        // still called with them and must ignore them, as the model does.
        std::uniform_int_distribution<int64_t> row(-2, n + 1);
        int steps = n > 1000 ? 9000 : 600;
        for (int s = 0; s < steps; s++) {
            int op = int(rng() % 100);
            if (op == 0) {
                arrow_zsc_select_all(ctx.c);
                model.assign(size_t(n), true);
            } else if (op == 1) {
                arrow_zsc_select_none(ctx.c);
                model.assign(size_t(n), false);
            } else {
                int64_t r = row(rng);
                // Bias toward deselecting while mostly selected so every form is visited.
                bool sel = (rng() % 100) < (s % 2000 < 1000 ? 30u : 70u);
                arrow_zsc_set_selected(ctx.c, r, sel);
                if (r >= 0 && r < n) model[size_t(r)] = sel;
            }
            // A comparison walks the whole table, so it runs on every 97th step and the last: 8
            // times in 600 steps.
            if (s % 97 == 0 || s == steps - 1) {
                std::vector<int64_t> want;
                for (int64_t r = 0; r < n; r++)
                    if (model[size_t(r)]) want.push_back(r);
                ASSERT_EQ(ctx.c->selected_count, int64_t(want.size())) << "n=" << n << " step " << s;
                ASSERT_EQ(visible_rows(ctx.c), want) << "n=" << n << " step " << s;
                int64_t p;
                EXPECT_FALSE(arrow_zsc_physical_row(ctx.c, ctx.c->selected_count, &p));
                EXPECT_FALSE(arrow_zsc_physical_row(ctx.c, -1, &p));
                if (ctx.c->selection_mode == Arrow_Selection_Mode::Sparse_Array) {
                    EXPECT_EQ(int64_t(ctx.c->selection_sparse.size()), ctx.c->selected_count);
                }
            }
        }
    }
}

TEST(ZscSelection, TransitionsBetweenForms) {
    struct Case {
        const char* what;
        int64_t rows;
        std::vector<int64_t> deselect;
        Arrow_Selection_Mode mode;
        int64_t start, end, count;
    };
    // A range excludes its end: dropping row 99 of 100 leaves [0, 99). A row dropped from the
    // middle breaks the range, and the count then picks the form: 99 rows become a sparse array,
    // while 9,999 are over 4,096 and stay in a bitmap. Outside Range, both bounds read 0.
    const Case cases[] = {
        {"middle row of 100", 100, {5}, Arrow_Selection_Mode::Sparse_Array, 0, 0, 99},
        {"first row", 100, {0}, Arrow_Selection_Mode::Range, 1, 100, 99},
        {"last row", 100, {99}, Arrow_Selection_Mode::Range, 0, 99, 99},
        {"then shrink range at start", 100, {0, 1}, Arrow_Selection_Mode::Range, 2, 100, 98},
        {"then shrink range at end", 100, {99, 98}, Arrow_Selection_Mode::Range, 0, 98, 98},
        {"one middle row of 10000", 10000, {5000}, Arrow_Selection_Mode::Dense_Bitmap, 0, 0, 9999},
        {"only row", 1, {0}, Arrow_Selection_Mode::None, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Arrow_ZSC_Table t = rows_only(c.rows);
        Ctx ctx(&t);
        // The order of the list matters: 99 then 98 takes the last row each time, while 98 first
        // would leave a hole and end the range.
        for (int64_t r : c.deselect) arrow_zsc_set_selected(ctx.c, r, false);
        EXPECT_EQ(ctx.c->selection_mode, c.mode) << c.what;
        EXPECT_EQ(ctx.c->selection_range_start, c.start) << c.what;
        EXPECT_EQ(ctx.c->selection_range_end, c.end) << c.what;
        EXPECT_EQ(ctx.c->selected_count, c.count) << c.what;
    }
}

TEST(ZscSelection, BitmapCompactsToSparseAtFourThousandNinetySix) {
    Arrow_ZSC_Table t = rows_only(10000);
    Ctx ctx(&t);
    // Deselect every other row first so no single range remains.
    int64_t r = 1;
    // The 5,000 odd rows go first, then r wraps to 0 and 903 even rows follow, 0 to 1804. That
    // leaves 4,097 selected and r at 1806, a row still selected, so the single call after the loop
    // crosses the limit.
    while (ctx.c->selected_count > 4097) {
        arrow_zsc_set_selected(ctx.c, r, false);
        r += 2;
        if (r >= 10000) r = 0;
    }
    EXPECT_EQ(ctx.c->selection_mode, Arrow_Selection_Mode::Dense_Bitmap);
    arrow_zsc_set_selected(ctx.c, r, false);
    EXPECT_EQ(ctx.c->selected_count, 4096);
    EXPECT_EQ(ctx.c->selection_mode, Arrow_Selection_Mode::Sparse_Array);
    EXPECT_TRUE(ctx.c->selection_bitmap.empty());
}

TEST(ZscSelection, SparseInsertionHasNoLimitAndRangesConvertThroughBitmap) {
    Arrow_ZSC_Table t = rows_only(20000);
    Ctx ctx(&t);
    arrow_zsc_select_none(ctx.c);
    // The 4,096 limit applies when a bitmap shrinks, not when a sparse array grows, so the form
    // depends on the path taken and not on the count alone.
    for (int64_t r = 0; r < 10000; r += 2) arrow_zsc_set_selected(ctx.c, r, true);
    EXPECT_EQ(ctx.c->selection_mode, Arrow_Selection_Mode::Sparse_Array);
    EXPECT_EQ(ctx.c->selected_count, 5000);

    // Range [3, 10): a row inside goes through the bitmap and compacts to sparse.
    Arrow_ZSC_Table t2 = rows_only(20);
    Ctx c2(&t2);
    // Each row is at an edge of the current range when it goes: 19 down to 10 pull the end to 10,
    // then 0, 1 and 2 push the start to 3.
    for (int64_t r : {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 0, 1, 2}) arrow_zsc_set_selected(c2.c, r, false);
    ASSERT_EQ(c2.c->selection_mode, Arrow_Selection_Mode::Range);
    EXPECT_EQ(c2.c->selection_range_start, 3);
    EXPECT_EQ(c2.c->selection_range_end, 10);
    arrow_zsc_set_selected(c2.c, 6, false);
    EXPECT_EQ(c2.c->selection_mode, Arrow_Selection_Mode::Sparse_Array);
    EXPECT_EQ(visible_rows(c2.c), (std::vector<int64_t>{3, 4, 5, 7, 8, 9}));
}

TEST(ZscSelection, NoChangeKeepsOrderingValid) {
    Test_Table tt;
    tt.add_i32("v", {3, 1, 2});
    Ctx ctx(tt.finish(3));
    Sort_Criterion c;
    c.column_name = "v";
    ASSERT_EQ(arrow_zsc_sort_by(ctx.c, std::span<const Sort_Criterion>(&c, 1)), Arrow_ZSC_Error::OK);
    // Every row starts out selected, so this call changes nothing and must leave the sort's result
    // in force.
    arrow_zsc_set_selected(ctx.c, 1, true);  // already selected
    EXPECT_FALSE(ctx.c->ordering_invalid);
    EXPECT_EQ(ctx.c->ordering_mode, Arrow_Ordering_Mode::Raw);
}

TEST(ZscLookup, BitmapWalkAndEmptyTable) {
    Arrow_ZSC_Table t = rows_only(100);
    Ctx ctx(&t);
    std::vector<uint64_t> bits(2, 0);
    bits[0] = (1ull << 1) | (1ull << 5);
    bits[1] = (1ull << 0) | (1ull << 6);
    // The form is set by hand here, so the three fields have to agree: two words cover the 100
    // rows, and their four bits stand for rows 1, 5, 64 and 70.
    ctx.c->selection_mode = Arrow_Selection_Mode::Dense_Bitmap;
    ctx.c->selection_bitmap = bits;
    ctx.c->selected_count = 4;
    int64_t p;
    ASSERT_TRUE(arrow_zsc_physical_row(ctx.c, 3, &p));
    EXPECT_EQ(p, 70);
    EXPECT_EQ(arrow_zsc_collect_physical_rows(ctx.c, 1), (std::vector<int64_t>{5, 64, 70}));

    Arrow_ZSC_Table empty = rows_only(0);
    Ctx e(&empty);
    EXPECT_FALSE(arrow_zsc_physical_row(e.c, 0, &p));
    // p still held 70 from the lookup above, so this shows that a failed lookup writes 0.
    EXPECT_EQ(p, 0);
    arrow_zsc_set_selected(e.c, 0, true);
    EXPECT_EQ(e.c->selected_count, 0);
    EXPECT_EQ(empty.interface_ref_count, 1);
}

TEST(ZscContext, InitCountsContextsAndRejectsMissingTable) {
    Arrow_Zero_Sided_Context* c = nullptr;
    EXPECT_EQ(arrow_zsc_init(nullptr, &c), Arrow_ZSC_Error::Invalid_Table);
    EXPECT_EQ(c, nullptr);
    Arrow_ZSC_Table t = rows_only(5);
    Arrow_Zero_Sided_Context *a, *b;
    ASSERT_EQ(arrow_zsc_init(&t, &a), Arrow_ZSC_Error::OK);
    ASSERT_EQ(arrow_zsc_init(&t, &b), Arrow_ZSC_Error::OK);
    EXPECT_EQ(t.interface_ref_count, 2);
    arrow_zsc_destroy(a);
    arrow_zsc_destroy(b);
    EXPECT_EQ(t.interface_ref_count, 0);
    // EXPECT_DEATH makes the call in a child process, so the abort ends the child and the test
    // goes on.
    EXPECT_DEATH(arrow_zsc_table_unregister_interface(&t), "interface_ref_count went negative");
}

TEST(ZscRegistry, InternsDisplayNamesAndStopsAt65535) {
    std::vector<std::string> names;
    for (int i = 0; i < 65536; i++) names.push_back("c" + std::to_string(i));
    std::vector<Arrow_ZSC_Column> cols(names.size());
    for (size_t i = 0; i < names.size(); i++) cols[i].name = names[i];
    Arrow_ZSC_Table t;
    t.columns = cols;
    // Capture has to start before the init, which already overflows on the last of the 65,536
    // names. Interning "another" overflows a second time, and the two together may warn just once.
    testing::internal::CaptureStderr();
    Arrow_Zero_Sided_Context* c;
    ASSERT_EQ(arrow_zsc_init(&t, &c), Arrow_ZSC_Error::OK);
    EXPECT_EQ(column_registry_intern(&c->column_registry, "another"), COLUMN_ID_INVALID);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->column_registry.names.size(), 65535u);
    // A full registry still finds the names it holds; ids run from 0 to 65534.
    EXPECT_EQ(column_registry_intern(&c->column_registry, "c65534"), 65534);
    size_t first = err.find("Column_Registry overflow");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("Column_Registry overflow", first + 1), std::string::npos) << "warned more than once";
    arrow_zsc_destroy(c);

    // Display names win; empty display names fall back to the own name.
    Test_Table tt;
    tt.add_i32("own0", {1});
    tt.add_i32("own1", {1});
    tt.names = {"Shown", ""};
    Arrow_Zero_Sided_Context* d;
    ASSERT_EQ(arrow_zsc_init(tt.finish(1), &d), Arrow_ZSC_Error::OK);
    EXPECT_EQ(d->column_registry.names, (std::vector<std::string_view>{"Shown", "own1"}));
    EXPECT_EQ(column_registry_intern(nullptr, "x"), COLUMN_ID_INVALID);
    arrow_zsc_destroy(d);
}

}  // namespace
