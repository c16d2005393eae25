// The pivot traversal's row operations over a small hand-made tree:
//
//   0 root
//   ├─ 1 A ── 4 A1 ── 9 A1a
//   │      └─ 5 A2
//   ├─ 2 B ── 6 B1, 7 B2, 8 B3
//   └─ 3 C
#include "dense_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Children of every node are consecutive; node k's come after those of
// nodes below k, as the pivot engine lays them out.
Dense_Tree make_tree(const std::vector<int64_t>& nchild) {
    Dense_Tree t;
    t.node_len = t.node_cap = int64_t(nchild.size());
    t.fcidx.assign(nchild.size(), -1);
    t.nchild = nchild;
    t.row_begin.assign(nchild.size(), 0);
    t.row_end.assign(nchild.size(), 0);
    int64_t next = 1;
    for (size_t k = 0; k < nchild.size(); k++)
        if (nchild[k] > 0) {
            t.fcidx[k] = next;
            next += nchild[k];
        }
    return t;  // pidx empty: built on first use
}

Dense_Tree sample_tree() { return make_tree({3, 2, 3, 0, 1, 0, 0, 0, 0, 0}); }

// "node:depth:parent" per visible row, "-" for no parent.
std::string rows(const Pivot_Traversal& t) {
    std::string out;
    for (uint32_t r = 0; r < t.count; r++) {
        if (r) out += ' ';
        out += std::to_string(t.tree_idx[r]) + ':' + std::to_string(t.depth[r]) + ':' +
               (t.parent_vis[r] == PIVOT_VIS_NONE ? std::string("-") : std::to_string(t.parent_vis[r]));
    }
    return out;
}

// The invariants every operation must keep: row 0 is the root, each
// other row's parent row is above it, shows the tree parent, and is one
// level up.
void expect_consistent(Pivot_Traversal& t, const std::string& what) {
    ASSERT_GE(t.count, 1u) << what;
    EXPECT_EQ(t.tree_idx[0], 0u) << what;
    for (uint32_t r = 1; r < t.count; r++) {
        const Pivot_Vis_Idx p = t.parent_vis[r];
        ASSERT_LT(p, r) << what << " row " << r;
        EXPECT_EQ(int64_t(t.tree_idx[p]), dense_tree_get_parent(t.tree, t.tree_idx[r])) << what << " row " << r;
        EXPECT_EQ(t.depth[r], t.depth[p] + 1) << what << " row " << r;
    }
}

TEST(PivotTraversal, ExpandAndCollapseKeepRowsInTreeOrder) {
    using Ops = std::function<void(Pivot_Traversal*)>;
    struct Case {
        const char* what;
        Ops ops;
        const char* expected;
    };
    const Case cases[] = {
        {"root only", [](Pivot_Traversal*) {}, "0:0:-"},
        {"open root", [](Pivot_Traversal* t) { pivot_traversal_expand(t, 0); }, "0:0:- 1:1:0 2:1:0 3:1:0"},
        {"open B between A and C",
         [](Pivot_Traversal* t) {
             pivot_traversal_expand(t, 0);
             pivot_traversal_expand(t, 2);
         },
         "0:0:- 1:1:0 2:1:0 6:2:2 7:2:2 8:2:2 3:1:0"},
        {"opening A moves B's children and their parent row down",
         [](Pivot_Traversal* t) {
             pivot_traversal_expand(t, 0);
             pivot_traversal_expand(t, 2);
             pivot_traversal_expand(t, 1);
         },
         "0:0:- 1:1:0 4:2:1 5:2:1 2:1:0 6:2:4 7:2:4 8:2:4 3:1:0"},
        {"closing A moves B's children up again",
         [](Pivot_Traversal* t) {
             pivot_traversal_expand(t, 0);
             pivot_traversal_expand(t, 2);
             pivot_traversal_expand(t, 1);
             pivot_traversal_collapse(t, 1);
         },
         "0:0:- 1:1:0 2:1:0 6:2:2 7:2:2 8:2:2 3:1:0"},
        {"closing A removes its open grandchildren too",
         [](Pivot_Traversal* t) {
             pivot_traversal_expand(t, 0);
             pivot_traversal_expand(t, 1);
             pivot_traversal_expand(t, 2);
             pivot_traversal_collapse(t, 1);
         },
         "0:0:- 1:1:0 2:1:0 3:1:0"},
        {"leaf, open row and rows out of range change nothing",
         [](Pivot_Traversal* t) {
             pivot_traversal_expand(t, 0);
             pivot_traversal_expand(t, 3);
             pivot_traversal_expand(t, 0);
             pivot_traversal_expand(t, 4);
             pivot_traversal_expand(t, 0xFFFFFFFFu);
             pivot_traversal_collapse(t, 4);
         },
         "0:0:- 1:1:0 2:1:0 3:1:0"},
    };
    for (const Case& c : cases) {
        Dense_Tree tree = sample_tree();
        Pivot_Traversal t;
        ASSERT_EQ(pivot_traversal_create(&tree, &t), Pivot_Traversal_Result::Success);
        c.ops(&t);
        EXPECT_EQ(rows(t), c.expected) << c.what;
        expect_consistent(t, c.what);
    }
}

TEST(PivotTraversal, CollapseKeepsTheBitsOfHiddenChildren) {
    Dense_Tree tree = sample_tree();
    Pivot_Traversal t;
    ASSERT_EQ(pivot_traversal_create(&tree, &t), Pivot_Traversal_Result::Success);
    pivot_traversal_expand(&t, 0);
    pivot_traversal_expand(&t, 1);  // A
    pivot_traversal_expand(&t, 2);  // A1
    pivot_traversal_collapse(&t, 1);
    EXPECT_EQ(pivot_traversal_get_expanded_indices(&t), (std::vector<uint32_t>{0}));
    pivot_traversal_expand(&t, 1);
    // A1 reports open, though its child is not shown until it is toggled.
    EXPECT_EQ(rows(t), "0:0:- 1:1:0 4:2:1 5:2:1 2:1:0 3:1:0");
    EXPECT_EQ(pivot_traversal_get_expanded_indices(&t), (std::vector<uint32_t>{0, 1, 4}));
}

TEST(PivotTraversal, ExpandAllOpensTwoLevelsAndGrowsOnce) {
    Dense_Tree tree = sample_tree();
    Pivot_Traversal t;
    ASSERT_EQ(pivot_traversal_create(&tree, &t), Pivot_Traversal_Result::Success);
    pivot_traversal_expand_all(&t);
    EXPECT_EQ(rows(t), "0:0:- 1:1:0 4:2:1 5:2:1 2:1:0 6:2:4 7:2:4 8:2:4 3:1:0");
    // Nodes of depth 2 are shown but not opened, even with children.
    EXPECT_EQ(pivot_traversal_get_expanded_indices(&t), (std::vector<uint32_t>{0, 1, 2}));

    // 40 users of 40 commands: 1,641 rows, beyond the first 1,024.
    std::vector<int64_t> wide(1 + 40 + 1600, 0);
    wide[0] = 40;
    for (int u = 1; u <= 40; u++) wide[size_t(u)] = 40;
    Dense_Tree big = make_tree(wide);
    Pivot_Traversal b;
    ASSERT_EQ(pivot_traversal_create(&big, &b), Pivot_Traversal_Result::Success);
    pivot_traversal_expand_all(&b);
    EXPECT_EQ(b.count, 1641u);
    EXPECT_GE(b.capacity, 1641u);
    expect_consistent(b, "wide");
    EXPECT_EQ(b.tree_idx[1], 1u);
    EXPECT_EQ(b.tree_idx[2], 41u);  // the first user's first command follows it
    EXPECT_EQ(b.tree_idx[1640], 1640u);
}

TEST(PivotTraversal, PruneDropsRowsUnderAnyClosedAncestor) {
    Dense_Tree tree = sample_tree();
    Pivot_Traversal t;
    ASSERT_EQ(pivot_traversal_create(&tree, &t), Pivot_Traversal_Result::Success);
    pivot_traversal_expand_all(&t);
    pivot_traversal_expand(&t, 2);  // A1 shows A1a
    ASSERT_EQ(rows(t), "0:0:- 1:1:0 4:2:1 9:3:2 5:2:1 2:1:0 6:2:5 7:2:5 8:2:5 3:1:0");

    // Nothing to drop: the rows stay as they are.
    psp_traversal_prune_collapsed_descendants(&t);
    EXPECT_EQ(rows(t), "0:0:- 1:1:0 4:2:1 9:3:2 5:2:1 2:1:0 6:2:5 7:2:5 8:2:5 3:1:0");

    // A closed behind the traversal's back: A1a goes although A1 is open.
    t.expanded.bits[0] &= ~(uint64_t(1) << 1);
    psp_traversal_prune_collapsed_descendants(&t);
    EXPECT_EQ(rows(t), "0:0:- 1:1:0 2:1:0 6:2:2 7:2:2 8:2:2 3:1:0");
    expect_consistent(t, "after prune");
}

TEST(PivotCache, UnsetAndOutOfRangeReadsReportNull) {
    Pivot_Aggregate_Cache c;
    ASSERT_EQ(pivot_cache_create(4, 2, &c), Pivot_Cache_Result::Success);
    pivot_cache_set(&c, 3, 1, Aggregate_Value{7.5, 2, 0, false});
    pivot_cache_set(&c, 4, 0, Aggregate_Value{1, 1, 0, false});  // ignored
    Aggregate_Value v;
    ASSERT_TRUE(pivot_cache_get(&c, 3, 1, &v));
    EXPECT_EQ(v.value, 7.5);
    for (auto [node, agg] : {std::pair{3u, 0u}, std::pair{4u, 0u}, std::pair{0u, 2u}}) {
        Aggregate_Value miss;
        EXPECT_FALSE(pivot_cache_get(&c, node, agg, &miss)) << node << "," << agg;
        EXPECT_TRUE(miss.is_null);
    }
}

}  // namespace
