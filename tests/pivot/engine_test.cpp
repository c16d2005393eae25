// Pivot engine: configuration checks, dictionary coding, the group-by
// against a std::map reference, the dense tree, traversal and cache.
#include "psp_context.h"
#include "run_shares.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace {

PSP_Config two_pivots() {
    PSP_Config c;
    EXPECT_TRUE(psp_config_add_row_pivot(&c, 0, PSP_Transform::None));
    EXPECT_TRUE(psp_config_add_row_pivot(&c, 1, PSP_Transform::None));
    EXPECT_TRUE(psp_config_add_aggregate(&c, 2, PSP_Aggregate_Type::Sum, 100));
    return c;
}

TEST(PspConfig, ValidationErrors) {
    struct Case {
        const char* what;
        std::function<void(PSP_Config&)> change;
        PSP_Error want;
    };
    const Case cases[] = {
        {"valid", [](PSP_Config&) {}, PSP_Error::None},
        {"no pivots", [](PSP_Config& c) { c.row_pivot_count = 0; }, PSP_Error::Invalid_Config},
        {"no aggregates", [](PSP_Config& c) { c.aggregate_count = 0; }, PSP_Error::Invalid_Aggregate},
        {"pivot id 0xFFFFFFFE", [](PSP_Config& c) { c.row_pivots[0].column = 0xFFFFFFFE; }, PSP_Error::Invalid_Config},
        {"aggregate id 0xFFFFFFFE", [](PSP_Config& c) { c.aggregates[0].column = 0xFFFFFFFE; }, PSP_Error::None},
        {"aggregate id invalid", [](PSP_Config& c) { c.aggregates[0].column = 0xFFFFFFFF; }, PSP_Error::Invalid_Aggregate},
        {"display name 0xFFFFFFFE", [](PSP_Config& c) { c.aggregates[0].display_name = 0xFFFFFFFE; },
         PSP_Error::Invalid_Aggregate},
        {"17 pivots", [](PSP_Config& c) { c.row_pivot_count = 17; }, PSP_Error::Invalid_Config},
        {"65 aggregates", [](PSP_Config& c) { c.aggregate_count = 65; }, PSP_Error::Invalid_Aggregate},
        {"sort by aggregate_count", [](PSP_Config& c) { c.sort = Sort_Spec{{Sort_By_Tag::Aggregate, 1}, {}}; },
         PSP_Error::Invalid_Index},
        {"sort by last pivot", [](PSP_Config& c) { c.sort = Sort_Spec{{Sort_By_Tag::Column, 1}, {}}; }, PSP_Error::None},
        {"sort by pivot count", [](PSP_Config& c) { c.sort = Sort_Spec{{Sort_By_Tag::Column, 2}, {}}; },
         PSP_Error::Invalid_Index},
        {"empty sort", [](PSP_Config& c) { c.sort = Sort_Spec{}; }, PSP_Error::None},
    };
    Test_Table tt;
    tt.add_i32("a", {0, 1});
    tt.add_i32("b", {1, 0});
    const Arrow_ZSC_Table* t = tt.finish(2);
    PSP_Column_Map map{{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        PSP_Config cfg = two_pivots();
        c.change(cfg);
        PSP_Context ctx;
        EXPECT_EQ(psp_context_create_from_arrow(&cfg, t, &map, &ctx), c.want) << c.what;
        EXPECT_EQ(ctx.tree.node_len, c.want == PSP_Error::None ? 1 + 2 + 2 : 0) << c.what;
        psp_context_destroy(&ctx);
        psp_context_destroy(&ctx);  // twice is harmless
    }
    PSP_Config full;
    for (uint32_t i = 0; i < 16; i++) EXPECT_TRUE(psp_config_add_row_pivot(&full, i, PSP_Transform::None));
    EXPECT_FALSE(psp_config_add_row_pivot(&full, 99, PSP_Transform::None));
    PSP_Config dup;
    EXPECT_TRUE(psp_config_add_row_pivot(&dup, 5, PSP_Transform::Year));
    EXPECT_FALSE(psp_config_add_row_pivot(&dup, 5, PSP_Transform::None));
    EXPECT_EQ(psp_error_name(PSP_Error::Empty_Input), std::string("Empty_Input"));
    PSP_Context zero;
    EXPECT_EQ(psp_context_create_from_arrow(nullptr, t, &map, &zero), PSP_Error::Invalid_Config);
}

TEST(PspContext, ColumnLookupAndConversion) {
    Test_Table tt;
    tt.add_str("s", {"b", "a", "b"});
    tt.add_i32("n", {3, 0, 3});
    tt.add_f64("f", {1, 2, 3});
    const Arrow_ZSC_Table* t = tt.finish(3);
    struct Case {
        const char* what;
        PSP_Column_Map map;
        PSP_Error want;
    };
    const Case cases[] = {
        {"ok", {{0, 0}, {1, 1}}, PSP_Error::None},
        {"missing id", {{0, 0}}, PSP_Error::Column_Not_Found},
        {"index -1", {{0, 0}, {1, -1}}, PSP_Error::Column_Not_Found},
        {"index = column count", {{0, 0}, {1, 3}}, PSP_Error::Column_Not_Found},
        {"float pivot", {{0, 0}, {1, 2}}, PSP_Error::Invalid_Config},
    };
    for (const Case& c : cases) {
        PSP_Config cfg = two_pivots();
        PSP_Context ctx;
        EXPECT_EQ(psp_context_create_from_arrow(&cfg, t, &c.map, &ctx), c.want) << c.what;
        if (c.want == PSP_Error::None) {
            const pivot::Arrow_Column& s = ctx.pivot_columns[0];
            ASSERT_EQ(s.dictionary.size(), 2u);
            EXPECT_EQ(s.dictionary[0], "a");
            EXPECT_EQ(s.dictionary[1], "b");
            EXPECT_EQ(std::vector<int32_t>(s.dict_indices, s.dict_indices + 3), (std::vector<int32_t>{1, 0, 1}));
            EXPECT_EQ(s.cardinality, 2);
            const pivot::Arrow_Column& n = ctx.pivot_columns[1];
            EXPECT_EQ(n.cardinality, 4);
            EXPECT_EQ(n.dict_indices, static_cast<const int32_t*>(tt.columns[1].data)) << "Int32 codes are borrowed";
            EXPECT_EQ(ctx.pivot_dict_indices.size(), 1u);
            EXPECT_EQ(ctx.pivot_dicts.size(), 1u);
            EXPECT_EQ(ctx.traversal.tree, &ctx.tree);
        }
        psp_context_destroy(&ctx);
    }
}

TEST(PspContext, RefusesCodesOutsideTheKeySpace) {
    PSP_Config cfg = two_pivots();
    PSP_Column_Map map{{0, 0}, {1, 1}};
    {
        Test_Table tt;
        tt.add_i32("a", {0, -4, 1});
        tt.add_i32("b", {0, 0, 0});
        PSP_Context ctx;
        EXPECT_EQ(psp_context_create_from_arrow(&cfg, tt.finish(3), &map, &ctx), PSP_Error::Pivot_Failed);
        EXPECT_TRUE(ctx.row_ids.empty());
    }
    {
        Test_Table tt;  // a column shorter than the table
        tt.add_i32("a", {0, 1});
        tt.add_i32("b", {0, 0, 0});
        PSP_Context ctx;
        EXPECT_EQ(psp_context_create_from_arrow(&cfg, tt.finish(3), &map, &ctx), PSP_Error::Pivot_Failed);
    }
    {
        Test_Table tt;
        tt.add_i32("a", {});
        tt.add_i32("b", {});
        PSP_Context ctx;
        EXPECT_EQ(psp_context_create_from_arrow(&cfg, tt.finish(0), &map, &ctx), PSP_Error::Empty_Input);
    }
    // Direct calls: a code at the cardinality, a row beyond the codes.
    int32_t codes[] = {0, 3, 1};
    pivot::Arrow_Column c;
    c.dict_indices = codes;
    c.length = 3;
    c.cardinality = 3;
    const pivot::Arrow_Column* cols[] = {&c};
    Multihist_Result r;
    int64_t rows[] = {0, 1, 2};
    EXPECT_FALSE(multihist_32_portable_pivot(rows, cols, &r));
    codes[1] = 2;
    int64_t beyond[] = {0, 5};
    EXPECT_FALSE(multihist_32_portable_pivot(beyond, cols, &r));
    EXPECT_TRUE(r.row_ids.empty());
    EXPECT_FALSE(multihist_32_portable_pivot(rows, {}, &r)) << "no columns with rows";
    EXPECT_TRUE(multihist_32_portable_pivot({}, {}, &r)) << "no rows";
}

// Reference group-by: std::map from the code tuple to the rows in input order.
Multihist_Result reference(std::span<const int64_t> rows, const std::vector<pivot::Arrow_Column>& cols) {
    std::map<std::vector<int32_t>, std::vector<int64_t>> m;
    for (int64_t r : rows) {
        std::vector<int32_t> key;
        for (const auto& c : cols) key.push_back(c.dict_indices[r]);
        m[key].push_back(r);
    }
    Multihist_Result out;
    for (const auto& [key, rs] : m) {
        Pivot_Group g;
        g.begin = int64_t(out.row_ids.size());
        out.row_ids.insert(out.row_ids.end(), rs.begin(), rs.end());
        g.end = int64_t(out.row_ids.size());
        out.groups.push_back(g);
    }
    return out;
}

void expect_same(const Multihist_Result& got, const Multihist_Result& want, const std::string& what) {
    ASSERT_EQ(got.row_ids, want.row_ids) << what;
    ASSERT_EQ(got.groups.size(), want.groups.size()) << what;
    for (size_t g = 0; g < want.groups.size(); g++) {
        ASSERT_EQ(got.groups[g].begin, want.groups[g].begin) << what << " group " << g;
        ASSERT_EQ(got.groups[g].end, want.groups[g].end) << what << " group " << g;
    }
}

// Columns of n random dictionary codes below the given cardinalities, with
// the pointer list the group-by takes.
struct Random_Code_Columns {
    std::vector<std::vector<int32_t>> codes;
    std::vector<pivot::Arrow_Column> cols;
    std::vector<const pivot::Arrow_Column*> ptrs;
    Random_Code_Columns(int64_t n, std::span<const int32_t> cards, std::mt19937& rng)
        : codes(cards.size()), cols(cards.size()) {
        for (size_t i = 0; i < cards.size(); i++) {
            codes[i].resize(size_t(n));
            for (auto& v : codes[i]) v = int32_t(rng() % uint32_t(cards[i]));
            cols[i].dict_indices = codes[i].data();
            cols[i].length = n;
            cols[i].cardinality = cards[i];
            ptrs.push_back(&cols[i]);
        }
    }
};

// The row numbers 0 .. n-1, in a random order when a generator is given.
std::vector<int64_t> row_list(int64_t n, std::mt19937* shuffle = nullptr) {
    std::vector<int64_t> rows(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; r++) rows[size_t(r)] = r;
    if (shuffle) std::shuffle(rows.begin(), rows.end(), *shuffle);
    return rows;
}

TEST(Multihist, MatchesMapReferenceForEveryFormAndThreadCount) {
    std::mt19937 rng(7);
    for (int64_t n : {0, 1, 999, 1000, 100000}) {
        for (std::vector<int32_t> cards : {std::vector<int32_t>{5}, {7, 3}, {40, 1, 9}}) {
            const Random_Code_Columns columns(n, cards, rng);
            const std::vector<const pivot::Arrow_Column*>& ptrs = columns.ptrs;
            // A shuffled input list checks that equal keys keep input order.
            const std::vector<int64_t> rows = row_list(n, &rng);
            Multihist_Result want = reference(rows, columns.cols);
            std::string what = "n=" + std::to_string(n) + " columns=" + std::to_string(cards.size());

            // Each form's method written out: the 32-bit form is chosen by the
            // row count alone (max_threads only caps its workers), the 64-bit one
            // by the worker count, and a zero byte cap always sorts.
            using M = Multihist_Method;
            struct Form {
                const char* name;
                Multihist_Options opt;
                bool wide;
                M small, large;  // n of 1..999 rows, and of 1000 rows or more
                M one_row;
            };
            Multihist_Options one;
            one.max_threads = 1;
            Multihist_Options sixteen;
            sixteen.max_threads = 16;
            Multihist_Options sorted;
            sorted.dense_byte_cap = 0;
            const Form forms[] = {
                {"16 threads", sixteen, false, M::Dense_32_Single, M::Dense_32_Threads, M::Dense_32_Single},
                {"1 thread", one, false, M::Dense_32_Single, M::Dense_32_Threads, M::Dense_32_Single},
                {"64-bit", sixteen, true, M::Dense_64_Threads, M::Dense_64_Threads, M::Dense_64_Single},
                {"64-bit 1 thread", one, true, M::Dense_64_Single, M::Dense_64_Single, M::Dense_64_Single},
                {"sorted", sorted, false, M::Sorted, M::Sorted, M::Sorted},
            };
            for (const Form& f : forms) {
                Multihist_Result got;
                Multihist_Method method;
                bool ok = f.wide ? multihist_pivot(rows, ptrs, &got, f.opt, &method)
                                 : multihist_32_portable_pivot(rows, ptrs, &got, f.opt, &method);
                ASSERT_TRUE(ok) << what << " " << f.name;
                expect_same(got, want, what + " " + f.name);
                M expected = n == 0 ? M::Empty : n == 1 ? f.one_row : n < 1000 ? f.small : f.large;
                EXPECT_EQ(method, expected) << what << " " << f.name;
            }
        }
    }
}

// With many keys times workers the histograms are merged by several threads,
// each over a range of keys; the cursors and groups must be those of one
// merge over all keys: for a shuffled row list in both key widths, with
// most keys occurring and with most keys empty.
TEST(Multihist, SharedMergeMatchesMapReference) {
    std::mt19937 rng(13);
    for (int64_t n : {100000, 30000}) {
        const int32_t cards[] = {1000, 100};
        const Random_Code_Columns columns(n, cards, rng);
        const std::vector<const pivot::Arrow_Column*>& ptrs = columns.ptrs;
        const std::vector<int64_t> rows = row_list(n, &rng);
        const Multihist_Result want = reference(rows, columns.cols);
        Multihist_Options opt;
        opt.max_threads = 16;
        for (bool wide : {false, true}) {
            const std::string what = "n=" + std::to_string(n) + (wide ? " 64-bit" : " 32-bit");
            Multihist_Result got;
            ASSERT_TRUE(wide ? multihist_pivot(rows, ptrs, &got, opt) : multihist_32_portable_pivot(rows, ptrs, &got, opt))
                << what;
            expect_same(got, want, what);
        }
    }
}

// Rows in table order take their own path (keys computed again while
// scattering), and 600,000 rows make the row list big enough for the
// huge-page buffer; both must give the map's groups, and a bad code or a
// short column must still fail the call. Key spaces of 16,384 keys and more
// are scattered through buckets of consecutive keys: a power-of-two space, a
// last bucket cut short, one worker and several, and a sparse space where
// most keys and some buckets stay empty.
TEST(Multihist, AllRowsInTableOrderMatchMapReference) {
    std::mt19937 rng(11);
    struct Case {
        int64_t n;
        std::vector<int32_t> cards;
        int threads;
    };
    const Case cases[] = {
        {999, {7, 3}, 16},          {1000, {7, 3}, 16},           {100000, {40, 1, 9}, 16},
        {100000, {40, 1, 9}, 1},    {600000, {1000, 100}, 16},    {200000, {128, 128}, 1},
        {300000, {37, 11, 53}, 3},  {20000, {1000, 100}, 16},
    };
    for (const Case& c : cases) {
        Random_Code_Columns columns(c.n, c.cards, rng);
        std::vector<std::vector<int32_t>>& codes = columns.codes;
        std::vector<pivot::Arrow_Column>& cols = columns.cols;
        const std::vector<const pivot::Arrow_Column*>& ptrs = columns.ptrs;
        const std::vector<int64_t> rows = row_list(c.n);
        std::string what = "n=" + std::to_string(c.n) + " threads=" + std::to_string(c.threads);
        Multihist_Options opt;
        opt.max_threads = c.threads;
        Multihist_Result got;
        ASSERT_TRUE(multihist_pivot_all_rows(c.n, ptrs, &got, opt)) << what;
        expect_same(got, reference(rows, cols), what);

        // A code out of range in the last row, then one column a row short.
        int32_t last = codes[0].back();
        for (int32_t bad : {-1, c.cards[0]}) {
            codes[0].back() = bad;
            EXPECT_FALSE(multihist_pivot_all_rows(c.n, ptrs, &got, opt)) << what << " code " << bad;
            EXPECT_TRUE(got.row_ids.empty() && got.groups.empty()) << what;
        }
        codes[0].back() = last;
        cols.back().length = c.n - 1;
        EXPECT_FALSE(multihist_pivot_all_rows(c.n, ptrs, &got, opt)) << what << " short column";
    }
}

// Big row lists are handed out again after being freed: a reused list must
// hold only the new call's rows, and a list still in use is never handed out.
TEST(Multihist, ReusedRowListsHoldOnlyTheirOwnRows) {
    const int64_t n = 600000;  // a row list of several huge pages
    std::mt19937 rng(5);
    std::vector<std::vector<int32_t>> codes(2, std::vector<int32_t>(size_t(n)));
    std::vector<pivot::Arrow_Column> cols(2);
    std::vector<const pivot::Arrow_Column*> ptrs;
    const int32_t cards[] = {1000, 100};
    for (size_t i = 0; i < 2; i++) {
        cols[i].dict_indices = codes[i].data();
        cols[i].length = n;
        cols[i].cardinality = cards[i];
        ptrs.push_back(&cols[i]);
    }
    auto fill = [&] {
        for (size_t i = 0; i < 2; i++)
            for (auto& v : codes[i]) v = int32_t(rng() % uint32_t(cards[i]));
    };
    std::vector<int64_t> rows(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; r++) rows[size_t(r)] = r;

    fill();
    auto first = std::make_unique<Multihist_Result>();
    ASSERT_TRUE(multihist_pivot_all_rows(n, ptrs, first.get()));
    Multihist_Result second;  // made while the first is alive: its own list
    ASSERT_TRUE(multihist_pivot_all_rows(n, ptrs, &second));
    expect_same(second, *first, "second call");
    const int64_t* first_list = first->row_ids.data();
    first.reset();  // its list is kept for the next request of that size

    fill();  // other codes, so the stale list would show
    Multihist_Result third;
    ASSERT_TRUE(multihist_pivot_all_rows(n, ptrs, &third));
    EXPECT_EQ(third.row_ids.data(), first_list) << "the freed list was not reused";
    EXPECT_NE(third.row_ids.data(), second.row_ids.data());
    expect_same(third, reference(rows, cols), "reused list");
}

TEST(Multihist, LargeKeySpacesSortInsteadOfDenseHistograms) {
    // Pid-like codes: cardinality ~4M over 300 rows, and three columns of
    // 2048 (key space 2^33) over 5000 rows.
    std::mt19937 rng(3);
    std::vector<int32_t> pid(300);
    for (auto& v : pid) v = int32_t(rng() % 4000000);
    pid[0] = 3999999;
    pivot::Arrow_Column c{"pid", pivot::Arrow_Type::Dictionary, 300, pid.data(), 4000000, {}, nullptr};
    std::vector<pivot::Arrow_Column> cols{c};
    const pivot::Arrow_Column* ptr[] = {&cols[0]};
    std::vector<int64_t> rows(300);
    for (size_t i = 0; i < rows.size(); i++) rows[i] = int64_t(i);
    Multihist_Result got;
    Multihist_Method method;
    ASSERT_TRUE(multihist_32_portable_pivot(rows, ptr, &got, {}, &method));
    EXPECT_EQ(method, Multihist_Method::Sorted);
    expect_same(got, reference(rows, cols), "pid");

    std::vector<std::vector<int32_t>> codes(3, std::vector<int32_t>(5000));
    std::vector<pivot::Arrow_Column> wide(3);
    std::vector<const pivot::Arrow_Column*> ptrs;
    for (int i = 0; i < 3; i++) {
        for (auto& v : codes[size_t(i)]) v = int32_t(rng() % 4);  // most keys never occur
        codes[size_t(i)][0] = 2047;
        wide[size_t(i)] = {"w", pivot::Arrow_Type::Dictionary, 5000, codes[size_t(i)].data(), 2048, {}, nullptr};
        ptrs.push_back(&wide[size_t(i)]);
    }
    std::vector<int64_t> rows2(5000);
    for (size_t i = 0; i < rows2.size(); i++) rows2[i] = int64_t(i);
    ASSERT_TRUE(multihist_32_portable_pivot(rows2, ptrs, &got, {}, &method));
    EXPECT_EQ(method, Multihist_Method::Sorted);
    expect_same(got, reference(rows2, wide), "2^33 key space");
    EXPECT_LE(got.groups.size(), 65u);
}

TEST(DenseTree, ShapesParentsTraversalAndCache) {
    // One pivot, three groups.
    int64_t row_ids[] = {1, 3, 0, 2};
    Pivot_Group g1[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 4}};
    Dense_Tree t;
    ASSERT_EQ(build_dense_tree_from_pivot(row_ids, g1, {}, 1, &t), PSP_Error::None);
    EXPECT_EQ(t.node_len, 4);
    EXPECT_EQ(t.nchild[0], 3);
    EXPECT_EQ(t.fcidx[0], 1);
    EXPECT_EQ(t.pidx, (std::vector<int64_t>{-1, 0, 0, 0}));
    EXPECT_TRUE(t.levels.empty());
    EXPECT_EQ(build_dense_tree_from_pivot(row_ids, {}, {}, 1, &t), PSP_Error::Empty_Input);
    EXPECT_EQ(t.node_len, 0);

    // Two pivots whose first codes are 0, 1, 1.
    int32_t first[] = {0, 1, 1, 1};
    pivot::Arrow_Column c0{"a", pivot::Arrow_Type::Dictionary, 4, first, 2, {}, nullptr};
    const pivot::Arrow_Column* cols[] = {&c0, &c0};
    int64_t rows2[] = {0, 1, 2, 3};
    Pivot_Group g2[] = {{0, 0, 1}, {1, 1, 3}, {2, 3, 4}};
    ASSERT_EQ(build_dense_tree_from_pivot(rows2, g2, cols, 2, &t), PSP_Error::None);
    EXPECT_EQ(t.node_len, 6);
    EXPECT_EQ(t.nchild, (std::vector<int64_t>{2, 1, 2, 0, 0, 0}));
    EXPECT_EQ(t.fcidx, (std::vector<int64_t>{1, 3, 4, -1, -1, -1}));
    EXPECT_EQ(t.row_begin, (std::vector<int64_t>{0, 0, 1, 0, 1, 3}));
    EXPECT_EQ(t.row_end, (std::vector<int64_t>{4, 1, 4, 1, 3, 4}));
    ASSERT_EQ(t.levels.size(), 1u);
    std::vector<int64_t> parents;
    for (int64_t n = -1; n <= t.node_len; n++) parents.push_back(dense_tree_get_parent(&t, n));
    EXPECT_EQ(parents, (std::vector<int64_t>{-1, -1, 0, 0, 1, 2, 2, -1}));
    t.pidx.clear();
    std::vector<int64_t> rebuilt;
    for (int64_t n = -1; n <= t.node_len; n++) rebuilt.push_back(dense_tree_get_parent(&t, n));
    EXPECT_EQ(rebuilt, parents);
    EXPECT_EQ(dense_tree_get_parent(nullptr, 1), -1);

    Dense_Tree seventy;
    seventy.node_len = seventy.node_cap = 70;
    Pivot_Traversal tr;
    ASSERT_EQ(pivot_traversal_create(&seventy, &tr), Pivot_Traversal_Result::Success);
    EXPECT_EQ(tr.count, 1u);
    EXPECT_EQ(tr.capacity, 1024u);
    EXPECT_EQ(tr.expanded.bits.size(), 2u);
    EXPECT_EQ(tr.parent_vis[0], PIVOT_VIS_NONE);
    EXPECT_EQ(pivot_traversal_create(nullptr, &tr), Pivot_Traversal_Result::No_Tree);

    Pivot_Aggregate_Cache cache;
    EXPECT_EQ(pivot_cache_create(0, 2, &cache), Pivot_Cache_Result::Invalid_Argument);
    ASSERT_EQ(pivot_cache_create(6, 2, &cache), Pivot_Cache_Result::Success);
    EXPECT_EQ(cache.values.size(), 12u);
    Aggregate_Value v;
    EXPECT_FALSE(pivot_cache_get(&cache, 5, 1, &v));
    pivot_cache_set(&cache, 5, 1, {42.0, 1, 0, false});
    ASSERT_TRUE(pivot_cache_get(&cache, 5, 1, &v));
    EXPECT_EQ(v.value, 42.0);
    EXPECT_TRUE(expansion_bitmap_get(&cache.valid, 5 + 1 * 6));
    pivot_cache_set(&cache, 6, 0, {1.0, 1, 0, false});  // out of range: ignored
    EXPECT_FALSE(pivot_cache_get(&cache, 6, 0, &v));
    EXPECT_FALSE(pivot_cache_get(&cache, 0, 0, &v));
}

// Sums of a size column per node, as the treemap fills the cache.
// Two contexts over the same rows: the same row order and the same tree.
void expect_same_rows_and_tree(const PSP_Context& got, const PSP_Context& want) {
    EXPECT_EQ(got.row_ids, want.row_ids);
    EXPECT_EQ(got.tree.fcidx, want.tree.fcidx);
    EXPECT_EQ(got.tree.nchild, want.tree.nchild);
    EXPECT_EQ(got.tree.pidx, want.tree.pidx);
    EXPECT_EQ(got.tree.row_begin, want.tree.row_begin);
    EXPECT_EQ(got.tree.row_end, want.tree.row_end);
}

void fill_sums(PSP_Context* ctx, const std::vector<double>& sizes) {
    for (int64_t k = 0; k < ctx->tree.node_len; k++) {
        double sum = 0;
        for (int64_t p = ctx->tree.row_begin[size_t(k)]; p < ctx->tree.row_end[size_t(k)]; p++) {
            int64_t r = ctx->row_ids[size_t(p)];
            if (r >= 0 && r < int64_t(sizes.size())) sum += sizes[size_t(r)];
        }
        pivot_cache_set(&ctx->cache, uint32_t(k), 0, {sum, 1, 0, false});
    }
}

// Two contexts over one table of the pivot columns a and b: `stored` summed
// by psp_cache_store_sums, `reference` by fill_sums in row order.
void build_summed_pair(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int pivots,
                       const std::vector<double>& values, PSP_Context* stored, PSP_Context* reference) {
    const int64_t n = int64_t(a.size());
    Test_Table tt;
    tt.add_i32("a", a);
    tt.add_i32("b", b);
    PSP_Config cfg = two_pivots();
    cfg.row_pivot_count = pivots;
    PSP_Column_Map map{{0, 0}, {1, 1}};
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, tt.finish(n), &map, stored), PSP_Error::None);
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, tt.finish(n), &map, reference), PSP_Error::None);
    psp_cache_store_sums(stored, values, 0);
    fill_sums(reference, values);
}

TEST(PspContext, UserProcessTreeCarriesSums) {
    Test_Table tt;
    tt.add_str("user", {"root", "root", "bob"});
    tt.add_str("process", {"a", "b", "a"});
    std::vector<double> sizes = {1, 2, 4};
    tt.add_f64("rss", sizes);
    PSP_Config cfg = two_pivots();
    PSP_Column_Map map{{0, 0}, {1, 1}};
    PSP_Context ctx;
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, tt.finish(3), &map, &ctx), PSP_Error::None);
    psp_cache_store_sums(&ctx, sizes, 0);
    PSP_Context moved;
    psp_context_move(&moved, &ctx);
    EXPECT_EQ(moved.traversal.tree, &moved.tree);
    ASSERT_EQ(moved.tree.node_len, 1 + 2 + 3);
    std::vector<double> sums;
    for (uint32_t k = 0; k < 6; k++) {
        Aggregate_Value v;
        ASSERT_TRUE(pivot_cache_get(&moved.cache, k, 0, &v));
        sums.push_back(v.value);
    }
    EXPECT_EQ(sums, (std::vector<double>{7, 4, 3, 4, 1, 2}));
    const pivot::Arrow_Column& users = moved.pivot_columns[0];
    EXPECT_EQ(users.dictionary[size_t(users.dict_indices[moved.row_ids[size_t(moved.tree.row_begin[1])]])], "bob");
    psp_context_destroy(&moved);
}

TEST(PspContext, OneAndSixteenThreadsBuildIdenticalTrees) {
    std::mt19937 rng(11);
    const int64_t n = 100000;
    std::vector<int32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    std::vector<std::string> s(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; r++) {
        a[size_t(r)] = int32_t(rng() % 50);
        b[size_t(r)] = int32_t(rng() % 30);
        s[size_t(r)] = "u" + std::to_string(rng() % 20);
    }
    Test_Table tt;
    tt.add_str("s", s);
    tt.add_i32("a", a);
    tt.add_i32("b", b);
    const Arrow_ZSC_Table* t = tt.finish(n);
    PSP_Config cfg;
    psp_config_add_row_pivot(&cfg, 10, PSP_Transform::None);
    psp_config_add_row_pivot(&cfg, 11, PSP_Transform::None);
    psp_config_add_row_pivot(&cfg, 12, PSP_Transform::None);
    psp_config_add_aggregate(&cfg, 0, PSP_Aggregate_Type::Count, 1);
    PSP_Column_Map map{{10, 0}, {11, 1}, {12, 2}};
    PSP_Context one, many;
    one.group_options.max_threads = 1;
    many.group_options.max_threads = 16;
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, t, &map, &one), PSP_Error::None);
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, t, &map, &many), PSP_Error::None);
    expect_same_rows_and_tree(one, many);
    // Level 1 follows the sorted user texts; leaves are ordered by (user, a, b).
    const pivot::Arrow_Column& users = one.pivot_columns[0];
    std::string_view prev;
    for (int64_t k = 1; k <= one.tree.nchild[0]; k++) {
        std::string_view u = users.dictionary[size_t(users.dict_indices[one.row_ids[size_t(one.tree.row_begin[size_t(k)])]])];
        EXPECT_LT(prev, u);
        prev = u;
    }
    psp_context_destroy(&one);
    psp_context_destroy(&many);
}

TEST(PspDictionary, CodesFollowSortedTextsOnSmallAndSlicedColumns) {
    std::mt19937 rng(23);
    std::vector<std::string> texts;
    for (int k = 0; k < 500; k++) texts.push_back(std::string(size_t(k % 7), 'x') + std::to_string(rng() % 1000));
    texts.push_back("");
    for (size_t n : {size_t(0), size_t(3), size_t(1) << 20 | 77}) {
        std::vector<std::string_view> values(n);
        for (size_t r = 0; r < n; r++) values[r] = texts[rng() % texts.size()];
        if (n == 3) values = {"b", "a", "b"};
        std::unique_ptr<int32_t[]> codes;
        std::vector<std::string_view> dict;
        ASSERT_EQ(dictionary_encode_strings(values, &codes, &dict), PSP_Error::None);
        EXPECT_TRUE(std::is_sorted(dict.begin(), dict.end()));
        EXPECT_EQ(std::adjacent_find(dict.begin(), dict.end()), dict.end()) << "texts are distinct";
        for (size_t r = 0; r < n; r++) {
            ASSERT_GE(codes[r], 0);
            ASSERT_LT(size_t(codes[r]), dict.size());
            ASSERT_EQ(dict[size_t(codes[r])], values[r]) << "row " << r;
        }
        if (n == 3) {
            EXPECT_EQ(dict, (std::vector<std::string_view>{"a", "b"}));
        }
    }
}

TEST(PspDictionary, Int32CardinalityIsOneMoreThanTheLargestValue) {
    for (size_t n : {size_t(3), (size_t(1) << 20) + 5}) {
        std::vector<int32_t> v(n, 2);
        v[0] = 3;
        v[n - 1] = n > 3 ? 41 : 0;  // the maximum in the last slice
        Arrow_ZSC_Column col{"n", Arrow_ZSC_Column_Type::Int32, v.data(), int64_t(n), false, {}};
        std::vector<std::unique_ptr<int32_t[]>> codes;
        std::vector<std::vector<std::string_view>> dicts;
        pivot::Arrow_Column out;
        ASSERT_EQ(psp_arrow_zsc_to_column(&col, &codes, &dicts, &out), PSP_Error::None);
        EXPECT_EQ(out.cardinality, n > 3 ? 42 : 4);
        EXPECT_TRUE(codes.empty());
        EXPECT_TRUE(out.dictionary.empty());
    }
    Arrow_ZSC_Column negative{"n", Arrow_ZSC_Column_Type::Int32, nullptr, 0, false, {}};
    std::vector<int32_t> all_negative = {-1, -5};
    negative.data = all_negative.data();
    negative.length = 2;
    std::vector<std::unique_ptr<int32_t[]>> codes;
    std::vector<std::vector<std::string_view>> dicts;
    pivot::Arrow_Column out;
    ASSERT_EQ(psp_arrow_zsc_to_column(&negative, &codes, &dicts, &out), PSP_Error::None);
    EXPECT_EQ(out.cardinality, 0);
    Arrow_ZSC_Column missing{"n", Arrow_ZSC_Column_Type::String, nullptr, 4, false, {}};
    EXPECT_EQ(psp_arrow_zsc_to_column(&missing, &codes, &dicts, &out), PSP_Error::Column_Not_Found);
    EXPECT_EQ(psp_arrow_zsc_to_column(nullptr, &codes, &dicts, &out), PSP_Error::Column_Not_Found);
}

TEST(PspContext, StoredSumsMatchPerNodeSumsOnLargeTables) {
    // Big enough for the threaded leaf pass; integral sizes keep sums exact.
    std::mt19937 rng(17);
    const int64_t n = 250000;
    std::vector<int32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    std::vector<double> sizes(static_cast<size_t>(n) - 10);  // the last rows have no size
    for (int64_t r = 0; r < n; r++) {
        a[size_t(r)] = int32_t(rng() % 300);
        b[size_t(r)] = int32_t(rng() % 7);
    }
    for (auto& v : sizes) v = double(rng() % 1000);
    PSP_Context ctx, ref;
    ASSERT_NO_FATAL_FAILURE(build_summed_pair(a, b, 2, sizes, &ctx, &ref));
    for (uint32_t k = 0; k < uint32_t(ctx.tree.node_len); k++) {
        Aggregate_Value got, want;
        ASSERT_TRUE(pivot_cache_get(&ctx.cache, k, 0, &got));
        ASSERT_TRUE(pivot_cache_get(&ref.cache, k, 0, &want));
        ASSERT_EQ(got.value, want.value) << "node " << k;
        EXPECT_FALSE(got.is_null);
    }
    psp_context_destroy(&ctx);
    psp_context_destroy(&ref);
}

// Big tables of whole numbers are summed in table order, where the order of
// additions differs; every other kind of value must still give, bit for
// bit, the sums in row order.
TEST(PspContext, StoredLeafSumsEqualRowOrderSumsForEveryKindOfValue) {
    std::mt19937 rng(29);
    const int64_t n = 250000;
    std::vector<int32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int64_t r = 0; r < n; r++) {
        a[size_t(r)] = int32_t(rng() % 300);
        b[size_t(r)] = int32_t(rng() % 7);
    }
    struct Case {
        const char* what;
        std::function<double(int64_t)> value;
    };
    const Case cases[] = {
        {"whole numbers", [&](int64_t) { return double(int(rng() % 2001) - 1000); }},
        {"fractions", [&](int64_t) { return double(rng() % 100000) / 7.0; }},
        {"whole numbers near 2^52", [&](int64_t) { return 0x1p52 + double(rng() % 4096); }},
        {"a NaN among whole numbers", [&](int64_t r) { return r == 1234 ? std::nan("") : double(rng() % 1000); }},
        {"an infinity among whole numbers", [&](int64_t r) { return r == 777 ? -HUGE_VAL : double(rng() % 1000); }},
    };
    for (int pivots : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(pivots) + " pivot(s)");
            std::vector<double> values(static_cast<size_t>(n) - 3);  // the last rows have no value
            for (int64_t r = 0; r < int64_t(values.size()); r++) values[size_t(r)] = c.value(r);
            PSP_Context ctx, ref;
            ASSERT_NO_FATAL_FAILURE(build_summed_pair(a, b, pivots, values, &ctx, &ref));
            for (uint32_t k = 0; k < uint32_t(ctx.tree.node_len); k++) {
                Aggregate_Value got, want;
                ASSERT_TRUE(pivot_cache_get(&ctx.cache, k, 0, &got));
                ASSERT_TRUE(pivot_cache_get(&ref.cache, k, 0, &want));
                if (ctx.tree.nchild[k] > 0) {  // inner nodes add their children's sums
                    if (std::isnan(want.value)) {
                        EXPECT_TRUE(std::isnan(got.value)) << "node " << k;
                    } else if (std::isinf(want.value)) {
                        EXPECT_EQ(got.value, want.value) << "node " << k;
                    } else {
                        EXPECT_NEAR(got.value, want.value, std::fabs(want.value) * 1e-12) << "node " << k;
                    }
                    continue;
                }
                uint64_t got_bits, want_bits;
                std::memcpy(&got_bits, &got.value, 8);
                std::memcpy(&want_bits, &want.value, 8);
                ASSERT_EQ(got_bits, want_bits) << "leaf " << k << ": " << got.value << " vs " << want.value;
            }
            psp_context_destroy(&ctx);
            psp_context_destroy(&ref);
        }
    }
}

// Blocks of the group-by's scratch and row lists are kept when freed and
// handed out again for the same rounded size, never while still in use.
// The kept workers serve one call at a time: a call from inside a share, or
// from another thread while they are taken, must still run each of its
// shares exactly once and return only when all are done.
TEST(RunShares, EveryShareRunsOnceWhenCallsNestOrOverlap) {
    constexpr size_t OUTER = 12, INNER = 5;
    auto nested_round = [] {
        std::vector<std::atomic<int>> runs(OUTER * INNER);
        run_shares(OUTER, [&](size_t i) {
            run_shares(INNER, [&](size_t j) { runs[i * INNER + j].fetch_add(1); });
            // Every inner share is done when the inner call returns.
            for (size_t j = 0; j < INNER; j++) EXPECT_EQ(runs[i * INNER + j].load(), 1) << i << "." << j;
        });
        for (size_t k = 0; k < runs.size(); k++) EXPECT_EQ(runs[k].load(), 1) << "share " << k;
    };
    for (int round = 0; round < 8; round++) nested_round();
    std::thread other([&] {
        for (int round = 0; round < 8; round++) nested_round();
    });
    for (int round = 0; round < 8; round++) nested_round();
    other.join();
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(40)}) {
        std::vector<int> hits(count, 0);  // plain ints: each written by its one share
        run_shares(count, [&](size_t i) { hits[i]++; });
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), std::ptrdiff_t(count)) << count << " shares";
    }
}

TEST(RowBuffers, FreedBlocksServeLaterRequestsOfTheirSizeOnly) {
    for (size_t bytes : {size_t(300) << 10, size_t(5) << 20}) {
        SCOPED_TRACE(bytes);
        void* first = alloc_row_buffer(bytes);
        void* second = alloc_row_buffer(bytes);
        ASSERT_NE(first, second);
        std::memset(first, 0x5A, bytes);
        free_row_buffer(first, bytes);
        void* other = alloc_row_buffer(bytes * 2);  // another size does not take it
        EXPECT_NE(other, first);
        void* again = alloc_row_buffer(bytes - 100);  // the same size once rounded
        EXPECT_EQ(again, first);
        EXPECT_NE(again, second);
        std::memset(again, 0, bytes - 100);  // the whole request is usable
        free_row_buffer(again, bytes - 100);
        free_row_buffer(other, bytes * 2);
        free_row_buffer(second, bytes);
    }
}

// Vectors given back are handed out again, empty, for a request of up to
// their capacity and at least half of it.
TEST(KeptVectors, ReuseOnlyBuffersOfAboutTheRequestedSize) {
    Kept_Vectors<int64_t>& kept = Kept_Vectors<int64_t>::instance();
    const size_t n = 80000;  // 640 KB, and half of it still kept
    struct Case {
        const char* what;
        size_t capacity, request;
        bool reused;
    };
    const Case cases[] = {
        {"same size", n, n, true},
        {"half the capacity", n, n / 2, true},
        {"less than half", n, n / 2 - 1, false},
        {"more than the capacity", n, n + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int64_t> given(c.capacity, 7);
        const int64_t* buffer = given.data();
        kept.give(&given);
        EXPECT_TRUE(given.empty());
        std::vector<int64_t> taken;
        kept.take(&taken, c.request);
        EXPECT_TRUE(taken.empty());
        EXPECT_GE(taken.capacity(), c.request);
        EXPECT_EQ(taken.data() == buffer, c.reused);
        // Leave nothing behind for the next case.
        std::vector<int64_t> rest;
        kept.take(&rest, n);
    }
}

// A context built in the buffers of a destroyed one holds only its own tree
// and a fresh cache.
TEST(PspContext, ContextInReusedBuffersEqualsOneInFreshBuffers) {
    std::mt19937 rng(31);
    const int64_t n = 300000;
    auto table = [&](Test_Table* tt, uint32_t b_values) {
        std::vector<int32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (int64_t r = 0; r < n; r++) {
            a[size_t(r)] = int32_t(rng() % 500);
            b[size_t(r)] = int32_t(rng() % b_values);
        }
        tt->add_i32("a", a);
        tt->add_i32("b", b);
        return tt->finish(n);
    };
    Test_Table first_table, second_table;
    const Arrow_ZSC_Table* first_rows = table(&first_table, 90);
    const Arrow_ZSC_Table* second_rows = table(&second_table, 80);  // fewer groups, other rows
    PSP_Config cfg = two_pivots();
    PSP_Column_Map map{{0, 0}, {1, 1}};
    PSP_Context first, fresh, reused;
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, first_rows, &map, &first), PSP_Error::None);
    std::vector<double> sizes(static_cast<size_t>(n), 3.0);
    psp_cache_store_sums(&first, sizes, 0);
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, second_rows, &map, &fresh), PSP_Error::None);
    const int64_t* first_nodes = first.tree.row_begin.data();
    psp_context_destroy(&first);
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, second_rows, &map, &reused), PSP_Error::None);
    bool any_reused = false;
    for (const std::vector<int64_t>* v : {&reused.tree.fcidx, &reused.tree.nchild, &reused.tree.pidx,
                                         &reused.tree.row_begin, &reused.tree.row_end})
        any_reused |= v->data() == first_nodes;
    EXPECT_TRUE(any_reused) << "the destroyed tree's arrays were not reused";
    expect_same_rows_and_tree(reused, fresh);
    ASSERT_EQ(reused.cache.values.size(), fresh.cache.values.size());
    for (uint32_t k = 0; k < reused.cache.node_count; k++) {
        Aggregate_Value v;
        ASSERT_FALSE(pivot_cache_get(&reused.cache, k, 0, &v)) << "node " << k << " holds a stale sum";
        ASSERT_TRUE(reused.cache.values[k].is_null);
    }
    psp_context_destroy(&fresh);
    psp_context_destroy(&reused);
}

// The Int32 pivot columns of a context are scanned for their largest value
// together, in slices once they are big: each column gets its own maximum,
// wherever it lies.
TEST(PspContext, EachInt32PivotGetsItsOwnCardinality) {
    const int64_t n = (int64_t(1) << 19) + 3;  // two columns: enough rows for slices
    std::vector<int32_t> a(static_cast<size_t>(n), 1), b(static_cast<size_t>(n), 2);
    a[0] = 40;             // first row of the first column
    b[size_t(n - 1)] = 9;  // last row of the second
    Test_Table tt;
    tt.add_i32("a", a);
    tt.add_i32("b", b);
    PSP_Config cfg = two_pivots();
    PSP_Column_Map map{{0, 0}, {1, 1}};
    PSP_Context ctx;
    ASSERT_EQ(psp_context_create_from_arrow(&cfg, tt.finish(n), &map, &ctx), PSP_Error::None);
    EXPECT_EQ(ctx.pivot_columns[0].cardinality, 41);
    EXPECT_EQ(ctx.pivot_columns[1].cardinality, 10);
    EXPECT_EQ(ctx.tree.nchild[0], 2) << "values 1 and 40 of the first pivot";
    psp_context_destroy(&ctx);
}

}  // namespace
