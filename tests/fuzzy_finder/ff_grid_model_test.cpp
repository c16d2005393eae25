// The fuzzy finder's scorer and result model: which paths match, their
// order, the max_results cut and the grid procedures.
#include "ff_grid_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fuzzy_finder;

// Tests the fuzzy scorer directly and then the result model that lists matching paths. The model
// tests go through a helper that fills an index state by hand, creates the grid context over it,
// sends a query and reads the rows back through the grid's own procedures. The query comes before
// the reading, since it decides which paths are listed and in which order.
TEST(FuzzyScore, MatchRules) {
    struct Case {
        std::string query, path;
        bool matches;
    };
    const Case cases[] = {
        {"ABC", "a_x_b_y_c", true},            // case folded, gaps allowed
        {"abc", "cab", false},                 // out of order
        {"main", "src/main.cpp", true},
        {std::string(65, 'a'), std::string(100, 'a'), false},  // query over 64 bytes
        {std::string(64, 'a'), std::string(64, 'a'), true},
        {"a", std::string(255, 'x') + "a", true},   // 256 bytes
        {"a", std::string(256, 'x') + "a", false},  // 257 bytes
        {"a", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " in " + c.path);
        EXPECT_EQ(fuzzy_match_score(c.query, c.path) > kFuzzyNoMatch, c.matches);
    }
}

// Only the order within a pair is fixed, not the scores, so weights may change as long as these
// orders hold. For fb, FooBar.cpp has both letters at word starts, the B by its capital; in
// foobar_old the b is in the middle of a word.
TEST(FuzzyScore, BetterAlignmentsScoreHigher) {
    // Each pair: the first path should rank above the second.
    const std::pair<const char*, const char*> pairs[][1] = {
        {{"src/main.cpp", "src/domain/info.c"}},        // contiguous and at a component start
        {{"lib/fuzzy_finder.h", "lib/fuzzyxfinder.h"}},   // "ff" at word starts
        {{"docs/readme.md", "docs/reader/made.md"}},
        {{"app/FooBar.cpp", "app/foobar_old/x.cpp"}},
    };
    const char* queries[] = {"main", "ff", "readme", "fb"};
    // queries[i] belongs to pairs[i], so a new pair needs its query at the same index.
    for (size_t i = 0; i < std::size(pairs); ++i) {
        SCOPED_TRACE(queries[i]);
        EXPECT_GT(fuzzy_match_score(queries[i], pairs[i][0].first),
                  fuzzy_match_score(queries[i], pairs[i][0].second));
    }
}

// Holds an index built by hand and the grid context over it. The context is created from the
// address of state, so a Model must stay where it was built; a copy would also destroy the same
// context twice.
struct Model {
    FF_State state;
    std::vector<std::string> owned;
    FF_Grid_Context* ctx = nullptr;
    explicit Model(std::vector<std::string> paths, int64_t max_results = 100) : owned(std::move(paths)) {
        for (const std::string& p : owned) state.paths.emplace_back(p);
        state.spec.max_results = max_results;
        // No walk runs here, so the list is declared complete by hand before the context is
        // created.
        state.walk_complete = true;
        ctx = ff_grid_create(&state);
    }
    ~Model() { ff_grid_destroy(ctx); }
    std::vector<std::string> rows(std::string_view q) {
        ff_grid_requery(ctx, q);
        std::vector<std::string> out;
        const int64_t n = ctx->grid_core.row_count(Grid_Region::Body, ctx);
        for (int64_t r = 0; r < n; ++r) {
            const Grid_Cell_Value v = ctx->grid_core.get_cell_value(r, 0, ctx);
            EXPECT_EQ(v.kind, Grid_Cell_Kind::String);
            out.emplace_back(v.str);
        }
        return out;
    }
};

TEST(FfGridModel, EmptyQueryListsEveryPathByName) {
    Model m({"zeta.txt", "alpha.txt", "mid/beta.txt"});
    EXPECT_EQ(m.rows(""), (std::vector<std::string>{"alpha.txt", "mid/beta.txt", "zeta.txt"}));
    // Narrows the list first, so the empty query has to bring the other paths back.
    m.rows("zeta");
    EXPECT_EQ(m.rows(""), (std::vector<std::string>{"alpha.txt", "mid/beta.txt", "zeta.txt"}));
}

TEST(FfGridModel, QueryKeepsMatchesBestFirstAndTiesByName) {
    Model m({"src/domain/info.c", "src/main.cpp", "tests/main_test.cpp", "README.md", "b/main.h", "a/main.h"});
    const std::vector<std::string> got = m.rows("main");
    ASSERT_EQ(got.size(), 5u);  // README.md has no "main"
    // Equal scores (same basename shape) come in path order.
    const auto pos = [&](const char* p) { return std::find(got.begin(), got.end(), p) - got.begin(); };
    EXPECT_LT(pos("a/main.h"), pos("b/main.h"));
    EXPECT_EQ(got.back(), "src/domain/info.c");
    EXPECT_TRUE(m.rows(std::string(65, 'm')).empty());
}

TEST(FfGridModel, MaxResultsKeepsTheBestRows) {
    std::vector<std::string> paths;
    for (int i = 0; i < 25; ++i) paths.push_back("dir" + std::to_string(100 + i) + "/profile.txt");
    // Added last, so a cut that kept the first ten paths given would lose it.
    paths.push_back("file.txt");  // the best match of "file"
    // A limit of 0 means no limit: all 26 paths are listed.
    Model all(paths, 0);
    const std::vector<std::string> full = all.rows("file");
    ASSERT_EQ(full.size(), 26u);
    EXPECT_EQ(full.front(), "file.txt");
    Model cut(paths, 10);
    const std::vector<std::string> best = cut.rows("file");
    EXPECT_EQ(best, std::vector<std::string>(full.begin(), full.begin() + 10));
}

TEST(FfGridModel, GridProcedures) {
    Model m({"a.txt", "b.txt"});
    m.rows("b");
    const Grid_Core& core = m.ctx->grid_core;
    EXPECT_EQ(core.row_count(Grid_Region::Body, m.ctx), 1);
    EXPECT_EQ(core.row_count(Grid_Region::Column_Header, m.ctx), 0);
    EXPECT_EQ(core.column_count(Grid_Region::Body, m.ctx), 1);
    EXPECT_EQ(core.column_count(Grid_Region::Column_Header, m.ctx), 1);
    EXPECT_EQ(core.column_count(Grid_Region::Row_Header, m.ctx), 0);
    EXPECT_EQ(core.column_count(Grid_Region::Body, nullptr), 0);
    EXPECT_TRUE(core.get_column_name(0, m.ctx).empty());
    EXPECT_EQ(core.get_cell_value(0, 1, m.ctx).kind, Grid_Cell_Kind::None);
    EXPECT_EQ(core.get_cell_value(5, 0, m.ctx).kind, Grid_Cell_Kind::None);
    int64_t phys = -1;
    ASSERT_TRUE(ff_grid_map_row(0, &phys, m.ctx));
    // Row 0 of the result is b.txt, the second path given, so its index in the path list is 1.
    // Result row 1 does not exist although path 1 does, so mixing up the two indices shows.
    EXPECT_EQ(phys, 1);
    EXPECT_EQ(ff_grid_path_at_row(m.ctx, 0), "b.txt");
    EXPECT_TRUE(ff_grid_path_at_row(m.ctx, 1).empty());
    ff_grid_requery(nullptr, "x");  // ignored
}

}  // namespace
