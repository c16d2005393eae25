// Row maps built from parsed documents, fold regions and their mappings.
#include "diff_view_fixture.h"

namespace {

std::vector<std::string> side_rows(const Diff_Data_Model& m, const std::vector<Diff_Line_Location>& map) {
    std::vector<std::string> out;
    for (const Diff_Line_Location& loc : map) {
        const Diff_Line* line = nullptr;
        out.push_back(diff_model_row_line(m, loc, &line) ? std::string(line->content) : "<blank>");
    }
    return out;
}

// A model of n unified rows (all context) with the given regions.
struct Fold_Fixture {
    Diff_Data_Model model;
    Diff_Fold_State fold;
    explicit Fold_Fixture(int64_t n) {
        model.line_index.unified_count = n;
        fold.model = &model;
    }
};

}  // namespace

TEST(Diff_Model, UnifiedRowsFollowTheDocumentAndSideRowsPairChangesWithBlanks) {
    // Hunk 0: context, two deletions replaced by one addition, context, a
    // lone addition. Hunk 1: a lone deletion.
    Doc d(file_text("@@ -1,4 +1,4 @@\n a\n-b\n-c\n+B\n d\n+e\n@@ -20,1 +20,0 @@\n-x\n"));
    Diff_Data_Model m;
    diff_model_build(&m, &d.doc);
    const Diff_Line_Index& li = m.line_index;
    EXPECT_EQ(side_rows(m, li.unified_map), (std::vector<std::string>{"a", "b", "c", "B", "d", "e", "x"}));
    EXPECT_EQ(li.hunk_starts, (std::vector<int64_t>{0, 6}));
    EXPECT_EQ(side_rows(m, li.left_map), (std::vector<std::string>{"a", "b", "c", "d", "<blank>", "x"}));
    EXPECT_EQ(side_rows(m, li.right_map), (std::vector<std::string>{"a", "B", "<blank>", "d", "e", "<blank>"}));
    EXPECT_EQ(li.unified_count, 7);
    EXPECT_EQ(li.left_count, 6);
    EXPECT_EQ(li.right_count, 6);

    // Destroying the model leaves the document whole.
    diff_model_destroy(&m);
    EXPECT_EQ(m.line_index.unified_count, 0);
    EXPECT_EQ(m.doc, nullptr);
    EXPECT_EQ(d.doc.hunks[0].lines[3].content, "B");
}

TEST(Diff_Model, RowsOutsideTheDocumentShowNoLine) {
    Doc d(file_text(hunk_text(1, 1, 0, 0, 0)));
    Diff_Data_Model m;
    diff_model_build(&m, &d.doc);
    for (Diff_Line_Location loc : {Diff_Line_Location{0, 1, false}, Diff_Line_Location{1, 0, false},
                                   Diff_Line_Location{-1, 0, false}, Diff_Line_Location{0, -1, false},
                                   Diff_Line_Location{0, 0, true}}) {
        EXPECT_FALSE(diff_model_row_line(m, loc, nullptr)) << loc.hunk_idx << "," << loc.line_idx;
    }
    EXPECT_TRUE(diff_model_row_line(m, {0, 0, false}, nullptr));
    Diff_Data_Model empty;
    EXPECT_FALSE(diff_model_row_line(empty, {0, 0, false}, nullptr));
}

TEST(Diff_Fold, MappingsHideCollapsedRegionsBehindOnePlaceholder) {
    Fold_Fixture f(100);
    diff_fold_rebuild_mappings(&f.fold);
    EXPECT_EQ(f.fold.visual_count, 100);
    for (int64_t i = 0; i < 100; ++i) ASSERT_EQ(f.fold.visual_to_actual[size_t(i)], i);

    f.fold.regions.push_back({10, 30, true, 20});
    diff_fold_rebuild_mappings(&f.fold);
    EXPECT_EQ(f.fold.visual_count, 81);
    EXPECT_EQ(diff_fold_visual_to_actual(&f.fold, 10), -1);  // region 0's placeholder
    EXPECT_EQ(diff_fold_visual_to_actual(&f.fold, 11), 30);
    EXPECT_EQ(diff_fold_visual_to_actual(&f.fold, 81), -1);  // past the end
    for (int64_t r = 10; r < 30; ++r) EXPECT_EQ(f.fold.actual_to_visual[size_t(r)], -1);
    EXPECT_EQ(f.fold.actual_to_visual[30], 11);

    const std::vector<int64_t> folded = f.fold.visual_to_actual;
    diff_fold_toggle_region(&f.fold, 0);
    EXPECT_EQ(f.fold.visual_count, 100);
    diff_fold_toggle_region(&f.fold, 0);
    EXPECT_EQ(f.fold.visual_to_actual, folded);
    diff_fold_toggle_region(&f.fold, 5);  // no such region
    EXPECT_EQ(f.fold.visual_to_actual, folded);
}

TEST(Diff_Fold, EachRowBelongsToTheFirstRegionInArrayOrder) {
    // Overlapping and unsorted regions take the slow path; the result must be
    // the same rule: region 0 (expanded) owns rows 10-14, so region 1 never
    // reaches its first row and only hides 15-19 without a placeholder; the
    // later region 2 precedes them all in rows.
    Fold_Fixture f(40);
    f.fold.regions = {{5, 15, false, 10}, {10, 20, true, 10}, {30, 35, true, 5}, {0, 3, true, 3}};
    diff_fold_rebuild_mappings(&f.fold);
    std::vector<int64_t> expected = {-4};  // region 3's placeholder for rows 0-2
    for (int64_t r = 3; r < 15; ++r) expected.push_back(r);
    for (int64_t r = 20; r < 30; ++r) expected.push_back(r);
    expected.push_back(-3);
    for (int64_t r = 35; r < 40; ++r) expected.push_back(r);
    EXPECT_EQ(f.fold.visual_to_actual, expected);
    EXPECT_EQ(f.fold.visual_count, int64_t(expected.size()));

    // A state without its model is left as it is.
    Diff_Fold_State orphan;
    orphan.regions.push_back({0, 2, true, 2});
    diff_fold_rebuild_mappings(&orphan);
    EXPECT_TRUE(orphan.visual_to_actual.empty());
    EXPECT_EQ(orphan.visual_count, 0);
}

TEST(Diff_Fold, RegionsCoverLongContextRunsInsideTheirPaddingAndNeverCrossHunks) {
    // Hunk 0: 12 context rows, a change, 5 context rows (too short).
    // Hunk 1 starts right after: 9 context rows, then a change.
    Doc d(file_text(hunk_text(1, 12, 1, 1, 5) + hunk_text(100, 9, 1, 0, 0)));
    Diff_Data_Model m;
    diff_model_build(&m, &d.doc);
    Diff_Fold_State fold;
    diff_fold_build_regions(&fold, &m, 8, 3);
    ASSERT_EQ(fold.regions.size(), 2u);
    EXPECT_EQ(fold.regions[0].start_line, 3);
    EXPECT_EQ(fold.regions[0].end_line, 9);
    EXPECT_EQ(fold.regions[0].hidden_count, 6);
    const int64_t second_hunk = m.line_index.hunk_starts[1];
    EXPECT_EQ(second_hunk, 19);
    EXPECT_EQ(fold.regions[1].start_line, second_hunk + 3);
    EXPECT_EQ(fold.regions[1].end_line, second_hunk + 6);
    EXPECT_TRUE(fold.regions[0].collapsed && fold.regions[1].collapsed);
    EXPECT_EQ(fold.visual_count, m.line_index.unified_count - 6 - 3 + 2);

    // A padding that leaves nothing to hide makes no region.
    diff_fold_build_regions(&fold, &m, 8, 6);
    EXPECT_TRUE(fold.regions.empty());
    EXPECT_EQ(fold.visual_count, m.line_index.unified_count);
}
