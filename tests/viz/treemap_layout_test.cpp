// The squarified layout: the worked examples, thresholds and the edge cases
// where space or value runs out.
#include "psp_context.h"
#include "treemap_layout.h"
#include "treemap_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the treemap layout from its smallest step up to whole trees. The first tests pass
// hand-made entries to the row and children functions and compare rectangles with computed ones.
// The later ones build a real pivot context through Built, lay out its tree and compare areas,
// because an area must follow a node's share of the value wherever the node lands. Node 0 is the
// root throughout, and a layout created with at least one node already holds the root's rectangle,
// so the expected counts include it.
struct Want {
    float x, y, w, h;
};

// The assertion leaves only this helper, so a missing rectangle is never read and the caller
// carries on with the next one. The tolerance covers expected values written to three decimals.
void expect_rect(const Treemap_Layout& l, int64_t node, Want want) {
    ASSERT_TRUE(treemap_layout_has_rect(&l, node)) << "node " << node;
    const Treemap_Rect r = l.rects[size_t(node)];
    EXPECT_NEAR(r.x, want.x, 0.0015) << "node " << node;
    EXPECT_NEAR(r.y, want.y, 0.0015) << "node " << node;
    EXPECT_NEAR(r.w, want.w, 0.0015) << "node " << node;
    EXPECT_NEAR(r.h, want.h, 0.0015) << "node " << node;
}

TEST(TreemapLayout, ReproducesTheWorkedExamples) {
    struct Case {
        std::vector<double> values;
        std::vector<Want> rects;
    };
    // In the first case the values add up to 24, the area of 6 by 4, so a value equals its area:
    // the two sixes fill a strip 12 / 4 = 3 wide, each 2 high. In the second they add up to 19,
    // and the same strip is 12 / 19 * 6 = 3.789 wide.
    const Case cases[] = {
        {{6, 6, 4, 3, 2, 2, 1},
         {{0, 0, 3, 2},
          {0, 2, 3, 2},
          {3, 0, 1.714f, 2.333f},
          {4.714f, 0, 1.286f, 2.333f},
          {3, 2.333f, 1.2f, 1.667f},
          {4.2f, 2.333f, 1.2f, 1.667f},
          {5.4f, 2.333f, 0.6f, 1.667f}}},
        {{6, 6, 4, 3}, {{0, 0, 3.789f, 2}, {0, 2, 3.789f, 2}, {3.789f, 0, 2.211f, 2.286f}, {3.789f, 2.286f, 2.211f, 1.714f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        // One node more than there are values, because the entries are numbered from 1 and the
        // root takes 0.
        Treemap_Layout l = treemap_layout_create(int64_t(c.values.size()) + 1, 6, 4);
        std::vector<Treemap_Child_Entry> entries;
        double total = 0;
        for (size_t i = 0; i < c.values.size(); ++i) {
            entries.push_back({int64_t(i) + 1, c.values[i]});
            total += c.values[i];
        }
        treemap_layout_children(entries, {0, 0, 6, 4}, total, &l);
        for (size_t i = 0; i < c.rects.size(); ++i) expect_rect(l, int64_t(i) + 1, c.rects[i]);
        EXPECT_EQ(l.rect_count, int64_t(c.values.size()) + 1);
    }
}

TEST(TreemapLayout, SetRectCountsEachNodeOnceAndIgnoresNodesOutside) {
    Treemap_Layout l = treemap_layout_create(70, 10, 10);
    treemap_layout_set_rect(&l, 65, {1, 1, 1, 1});
    // Setting a node again replaces its rectangle without counting it twice, so the count ends at
    // 2: the root and node 65.
    treemap_layout_set_rect(&l, 65, {2, 2, 2, 2});
    // With 70 nodes the last valid number is 69, so 70 is the first one outside.
    treemap_layout_set_rect(&l, 70, {1, 1, 1, 1});
    treemap_layout_set_rect(&l, -1, {1, 1, 1, 1});
    treemap_layout_set_rect(nullptr, 3, {1, 1, 1, 1});
    EXPECT_EQ(l.rect_count, 2);
    EXPECT_TRUE(treemap_layout_has_rect(&l, 65));
    EXPECT_EQ(l.rects[65].x, 2);
    EXPECT_FALSE(treemap_layout_has_rect(&l, 64));
    EXPECT_EQ(treemap_layout_create(0, 5, 5).rect_count, 0);
}

TEST(TreemapLayout, AStripThatUsesUpTheSpaceLeavesTheRestUnplaced) {
    // Space left with no width: the remaining children get no rectangle
    // (and so are neither drawn nor descended into).
    Treemap_Layout l = treemap_layout_create(4, 10, 0.5f);
    std::vector<Treemap_Child_Entry> rest = {{2, 1}, {3, 1}};
    treemap_layout_children(rest, {10, 0, 0, 0.5f}, 2, &l);
    EXPECT_FALSE(treemap_layout_has_rect(&l, 2));
    EXPECT_FALSE(treemap_layout_has_rect(&l, 3));
    // Non-positive values are skipped and do not move the cursor.
    Treemap_Layout m = treemap_layout_create(4, 4, 2);
    treemap_layout_row(std::vector<Treemap_Child_Entry>{{1, 1}, {2, 0}, {3, 1}}, {0, 0, 4, 2}, 8, &m);
    EXPECT_FALSE(treemap_layout_has_rect(&m, 2));
    // The two positive values share the 4 by 2 space equally. Node 3 starts at y = 1, right where
    // node 1 ends, with no gap for the zero between them.
    expect_rect(m, 3, {0, 1, 4, 1});
}

// A pivot context over (user, process, size) rows, as the process models
// build it.
struct Built {
    VXUI_Treemap t{};
    explicit Built(std::vector<std::string> users, std::vector<std::string> procs, std::vector<double> sizes) {
        EXPECT_TRUE(treemap_model_build_psp(&t, &users, &procs, &sizes));
    }
    ~Built() { treemap_model_release_runtime_data(&t); }
    const PSP_Context* ctx() const { return t.psp_ctx; }
    // The node whose label path is user/process (process empty: the user).
    int64_t find(const std::string& user, const std::string& process = "") const {
        // Nodes hold no label themselves. A node's first row leads through row_ids to a dictionary
        // index and from there to the text, in column 0 for users and column 1 for processes. One
        // row is enough, since all rows of a node share its label.
        const Dense_Tree& tr = ctx()->tree;
        // Children of a node lie next to each other, nchild of them from fcidx on.
        for (int64_t u = tr.fcidx[0]; u < tr.fcidx[0] + tr.nchild[0]; ++u) {
            const auto& users = ctx()->pivot_columns[0];
            if (users.dictionary[size_t(users.dict_indices[ctx()->row_ids[size_t(tr.row_begin[size_t(u)])]])] != user) continue;
            if (process.empty()) return u;
            for (int64_t p = tr.fcidx[size_t(u)]; p < tr.fcidx[size_t(u)] + tr.nchild[size_t(u)]; ++p) {
                const auto& procs = ctx()->pivot_columns[1];
                if (procs.dictionary[size_t(procs.dict_indices[ctx()->row_ids[size_t(tr.row_begin[size_t(p)])]])] == process) {
                    return p;
                }
            }
        }
        return -1;
    }
};

double area(const Treemap_Rect& r) { return double(r.w) * double(r.h); }

TEST(TreemapLayout, WholeTreeTilesEveryParentInProportionToValue) {
    Built b({"root", "root", "bob"}, {"a", "b", "a"}, {1, 2, 4});
    Treemap_Layout l;
    treemap_layout_tree(b.ctx(), 0, 140, 50, 0, &l);
    // The root, two users and three user/process pairs. Of 7000 square units bob gets 4/7 = 4000,
    // user root 3000, and its process b two thirds of that, 2000.
    EXPECT_EQ(l.rect_count, 6);
    const int64_t bob = b.find("bob"), root = b.find("root");
    // A node with one kept child gives it exactly its own rectangle.
    const Treemap_Rect rb = l.rects[size_t(bob)], rba = l.rects[size_t(b.find("bob", "a"))];
    EXPECT_EQ(rb.x, rba.x);
    EXPECT_EQ(rb.y, rba.y);
    EXPECT_EQ(rb.w, rba.w);
    EXPECT_EQ(rb.h, rba.h);
    EXPECT_NEAR(area(rb), 140.0 * 50 * 4 / 7, 0.5);
    EXPECT_NEAR(area(l.rects[size_t(root)]), 140.0 * 50 * 3 / 7, 0.5);
    EXPECT_NEAR(area(l.rects[size_t(b.find("root", "b"))]), area(l.rects[size_t(root)]) * 2 / 3, 0.5);
    EXPECT_DOUBLE_EQ(treemap_node_value(b.ctx(), 0, 0), 7);
    EXPECT_DOUBLE_EQ(treemap_node_value(b.ctx(), 0, TREEMAP_AGG_NONE), 3);  // row count without an aggregate
}

TEST(TreemapLayout, MinimumShareDropsSmallGroupsAtEveryDepthAndSiblingsFill) {
    Built b({"u1", "u1", "u2"}, {"big", "tiny", "x"}, {95, 3, 2});
    Treemap_Layout l;
    treemap_layout_tree(b.ctx(), 0, 100, 100, 0.05f, &l);
    // u2 holds 2 of 100, and tiny 3 of u1's 98, about 3%; both are under the 5% minimum. That
    // leaves big alone on its level, so it fills the whole square.
    EXPECT_FALSE(treemap_layout_has_rect(&l, b.find("u2")));
    EXPECT_FALSE(treemap_layout_has_rect(&l, b.find("u1", "tiny")));
    const Treemap_Rect big = l.rects[size_t(b.find("u1", "big"))];
    EXPECT_EQ(area(big), 100.0 * 100);
    // The same layout object is used again, and its count starts over instead of adding to the
    // earlier one.
    treemap_layout_tree(b.ctx(), 0, 100, 100, 0, &l);
    EXPECT_EQ(l.rect_count, 6);
}

TEST(TreemapLayout, CachedValuesNegativeNullAndMissing) {
    Built b({"a", "a"}, {"p", "q"}, {5, 7});
    PSP_Context* ctx = b.t.psp_ctx;
    // Overwrites the cached aggregate of node 1, the user a, so the lookup rules can be tested
    // apart from the summing. A negative value counts as 0.
    pivot_cache_set(&ctx->cache, 1, 0, {-3, 1, 0, false});
    EXPECT_EQ(treemap_node_value(ctx, 1, 0), 0);
    pivot_cache_set(&ctx->cache, 1, 0, {9, 1, 0, true});  // null: the row count
    // 2 is the number of rows under a, not the count of 1 stored in the cache entry.
    EXPECT_EQ(treemap_node_value(ctx, 1, 0), 2);
    EXPECT_EQ(treemap_node_value(ctx, 99, 0), 0);
    EXPECT_EQ(treemap_node_value(nullptr, 0, 0), 0);
    // A root worth nothing leaves only the root rectangle.
    pivot_cache_set(&ctx->cache, 0, 0, {0, 1, 0, false});
    Treemap_Layout l;
    treemap_layout_tree(ctx, 0, 10, 10, 0, &l);
    EXPECT_EQ(l.rect_count, 1);
}

}  // namespace
