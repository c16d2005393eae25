// Row maps, fold regions and their mappings: see the header.
#include "diff_model.h"

#include <algorithm>

namespace {

void push_row(std::vector<Diff_Line_Location>& map, int64_t hunk, int64_t line) { map.push_back({hunk, line, false}); }

// Both indices are -1, so diff_model_row_line would reject the row even without the blank flag.
void push_blank(std::vector<Diff_Line_Location>& map) { map.push_back({-1, -1, true}); }

// Regions from the builder are sorted and apart; then each row's region is
// found by walking both lists together instead of scanning every region for
// every row.
bool regions_sorted_apart(const std::vector<Fold_Region>& regions) {
    // Regions are half-open, so one may start exactly where the one before it ends.
    for (size_t i = 1; i < regions.size(); ++i)
        if (regions[i].start_line < regions[i - 1].end_line) return false;
    return true;
}

}  // namespace

void diff_model_build(Diff_Data_Model* model, const Diff_Document* doc) {
    if (!model) return;
    // Clearing first makes a rebuild start from empty maps, and lets the null-document return
    // below leave an empty model.
    diff_model_destroy(model);
    model->doc = doc;
    model->side = Diff_Side::Unified;
    if (!doc) return;
    Diff_Line_Index& li = model->line_index;
    // A negative total would turn into a huge size_t in the reserve calls.
    const int64_t total = doc->total_lines > 0 ? doc->total_lines : 0;
    li.unified_map.reserve(static_cast<size_t>(total));
    li.left_map.reserve(static_cast<size_t>(total));
    li.right_map.reserve(static_cast<size_t>(total));
    li.hunk_starts.reserve(doc->hunks.size());

    for (int64_t h = 0; h < static_cast<int64_t>(doc->hunks.size()); ++h) {
        const Diff_Line_Span& lines = doc->hunks[static_cast<size_t>(h)].lines;
        // Taken before the hunk's rows are pushed, so it is the hunk's first unified row: hunks of
        // 3 and 5 lines start at 0 and 3.
        li.hunk_starts.push_back(static_cast<int64_t>(li.unified_map.size()));
        for (int64_t l = 0; l < lines.size(); ++l) {
            push_row(li.unified_map, h, l);
            li.max_line_number = std::max({li.max_line_number, lines[l].old_line_num, lines[l].new_line_num});
        }

        // Side by side: a run of deletions, then the additions right after
        // it, share rows; the shorter side gets blanks.
        int64_t l = 0;
        // Each pass consumes at least one line: either the context branch steps over it, or one of
        // the two run loops below does. Additions that come before deletions are not paired with
        // them, since the deletions open a new block.
        while (l < lines.size()) {
            const Diff_Line_Type type = lines[l].type;
            if (type != Diff_Line_Type::Deletion && type != Diff_Line_Type::Addition) {
                push_row(li.left_map, h, l);
                push_row(li.right_map, h, l);
                ++l;
                continue;
            }
            const int64_t del_start = l;
            while (l < lines.size() && lines[l].type == Diff_Line_Type::Deletion) ++l;
            const int64_t del_end = l;
            while (l < lines.size() && lines[l].type == Diff_Line_Type::Addition) ++l;
            const int64_t add_start = del_end, add_end = l;
            // Three deletions followed by one addition give three rows: the left column shows all
            // three, the right shows the addition and then two blanks.
            const int64_t rows = std::max(del_end - del_start, add_end - add_start);
            for (int64_t k = 0; k < rows; ++k) {
                if (del_start + k < del_end) push_row(li.left_map, h, del_start + k);
                else push_blank(li.left_map);
                if (add_start + k < add_end) push_row(li.right_map, h, add_start + k);
                else push_blank(li.right_map);
            }
        }
    }
    li.unified_count = static_cast<int64_t>(li.unified_map.size());
    li.left_count = static_cast<int64_t>(li.left_map.size());
    li.right_count = static_cast<int64_t>(li.right_map.size());
}

void diff_model_destroy(Diff_Data_Model* model) {
    if (!model) return;
    *model = Diff_Data_Model{};
}

// `out` is written only on success, so a caller may read the line only after a true result.
bool diff_model_row_line(const Diff_Data_Model& model, const Diff_Line_Location& loc, const Diff_Line** out) {
    if (loc.is_blank || !model.doc || loc.hunk_idx < 0 ||
        loc.hunk_idx >= static_cast<int64_t>(model.doc->hunks.size()))
        return false;
    const Diff_Line_Span& lines = model.doc->hunks[static_cast<size_t>(loc.hunk_idx)].lines;
    if (loc.line_idx < 0 || loc.line_idx >= lines.size()) return false;
    if (out) *out = &lines[loc.line_idx];
    return true;
}

void diff_fold_build_regions(Diff_Fold_State* fold, Diff_Data_Model* model, int64_t threshold, int64_t padding) {
    if (!fold || !model) return;
    fold->model = model;
    fold->threshold = threshold;
    fold->context_padding = padding;
    fold->regions.clear();
    const Diff_Line_Index& li = model->line_index;
    const int64_t pad = std::max<int64_t>(padding, 0);
    const int64_t n = li.unified_count;
    int64_t r = 0;
    while (r < n) {
        const Diff_Line* line = nullptr;
        const Diff_Line_Location& loc = li.unified_map[static_cast<size_t>(r)];
        // The lookup comes first because `line` stays null when it fails.
        if (!diff_model_row_line(*model, loc, &line) || line->type != Diff_Line_Type::Context) {
            ++r;
            continue;
        }
        const int64_t start = r, hunk = loc.hunk_idx;
        // The first pass tests row `start` again and accepts it, so `r` moves on by at least one.
        // The hunk test ends the run at a hunk border even when context continues on the other
        // side.
        while (r < n) {
            const Diff_Line_Location& next = li.unified_map[static_cast<size_t>(r)];
            const Diff_Line* l = nullptr;
            if (next.hunk_idx != hunk || !diff_model_row_line(*model, next, &l) || l->type != Diff_Line_Type::Context)
                break;
            ++r;
        }
        const int64_t length = r - start;
        // The second test keeps a region from being empty. With threshold 8 and padding 3, context
        // rows 10 to 19 have length 10, which exceeds 6, so the region is [13, 17) and hides 4
        // rows.
        if (length >= threshold && length > 2 * pad) {
            Fold_Region region;
            region.start_line = start + pad;
            region.end_line = r - pad;
            region.collapsed = true;
            region.hidden_count = region.end_line - region.start_line;
            fold->regions.push_back(region);
        }
    }
    diff_fold_rebuild_mappings(fold);
}

// For 10 rows with [3, 7) collapsed as region 0, visual_to_actual becomes 0, 1, 2, -1, 7, 8, 9 and
// visual_count is 7. Row 7 maps to visual row 4, while rows 3 to 6 keep -1 in actual_to_visual.
void diff_fold_rebuild_mappings(Diff_Fold_State* fold) {
    if (!fold || !fold->model) return;
    const int64_t n = std::max<int64_t>(fold->model->line_index.unified_count, 0);
    const std::vector<Fold_Region>& regions = fold->regions;
    fold->visual_to_actual.clear();
    fold->visual_to_actual.reserve(static_cast<size_t>(n));
    fold->actual_to_visual.assign(static_cast<size_t>(n), -1);
    const bool walk = regions_sorted_apart(regions);
    size_t next = 0;  // with `walk`: the first region that does not end at or before r
    int64_t v = 0;
    for (int64_t r = 0; r < n; ++r) {
        int64_t found = -1;
        // Rows only grow, so a region that ends at or before `r` can be dropped for good; the
        // whole walk costs rows plus regions.
        if (walk) {
            while (next < regions.size() && regions[next].end_line <= r) ++next;
            if (next < regions.size() && regions[next].start_line <= r) found = static_cast<int64_t>(next);
        } else {
            // Overlapping or unsorted regions need a full scan, and stopping at the first hit
            // gives the earlier array entry precedence.
            for (size_t k = 0; k < regions.size(); ++k) {
                if (regions[k].start_line <= r && r < regions[k].end_line) {
                    found = static_cast<int64_t>(k);
                    break;
                }
            }
        }
        if (found >= 0 && regions[static_cast<size_t>(found)].collapsed) {
            if (r == regions[static_cast<size_t>(found)].start_line) {
                // The placeholder encodes its region as a negative number. The added 1 keeps
                // region 0 apart from row 0: region 0 gives -1 and region 2 gives -3.
                fold->visual_to_actual.push_back(-(found + 1));
                ++v;
            }
            continue;
        }
        // Rows of an expanded region come through here like any others, so that region has no
        // placeholder.
        fold->actual_to_visual[static_cast<size_t>(r)] = v;
        fold->visual_to_actual.push_back(r);
        ++v;
    }
    fold->visual_count = v;
}

int64_t diff_fold_visual_to_actual(const Diff_Fold_State* fold, int64_t visual) {
    if (!fold || visual < 0 || visual >= static_cast<int64_t>(fold->visual_to_actual.size())) return -1;
    return fold->visual_to_actual[static_cast<size_t>(visual)];
}

// The region stays in the array when expanded, so region indices do not change. The mappings are
// rebuilt in full because every visual row after the region shifts.
void diff_fold_toggle_region(Diff_Fold_State* fold, int64_t region) {
    if (!fold || region < 0 || region >= static_cast<int64_t>(fold->regions.size())) return;
    Fold_Region& r = fold->regions[static_cast<size_t>(region)];
    r.collapsed = !r.collapsed;
    diff_fold_rebuild_mappings(fold);
}

void diff_fold_destroy(Diff_Fold_State* fold) {
    if (!fold) return;
    *fold = Diff_Fold_State{};
}

void diff_search_results_destroy(Diff_Search_Results* results) {
    if (!results) return;
    *results = Diff_Search_Results{};
}
