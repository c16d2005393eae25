// The fuzzy finder's result model. An empty query shows every path by name;
// a query scores every path, keeps the matches and orders them by score,
// then name. Only the best max_results matches enter the selection: they
// are picked before sorting (same order as sorting everything and cutting),
// so a broad query over many paths sorts a hundred rows, not all of them.
#include "ff_grid_model.h"

#include "zsc_sort.h"

#include <algorithm>
#include <new>
#include <vector>

using fuzzy_finder::kFuzzyMaxPath;
using fuzzy_finder::kFuzzyMaxQuery;
using fuzzy_finder::kFuzzyNoMatch;

namespace {

FF_Grid_Context* as_ctx(void* p) { return static_cast<FF_Grid_Context*>(p); }

// Rows exist in the body region alone; a null context counts as no rows.
int64_t ff_grid_row_count(Grid_Region region, void* ud) {
    return region == Grid_Region::Body ? ff_grid_visible_rows(as_ctx(ud)) : 0;
}

// One column is shown, the path. The score column of the table serves as a sort key and is never
// displayed.
int64_t ff_grid_column_count(Grid_Region region, void* ud) {
    if (!ud) return 0;
    return region == Grid_Region::Body || region == Grid_Region::Column_Header ? 1 : 0;
}

// Serves the paths and, after them, the row about files left out. With 100 selected rows, rows 0
// to 99 are paths and row 100 is that text. It has no row in the table, so it must be caught
// before the path lookup.
Grid_Cell_Value ff_grid_get_cell_value(int64_t row, int64_t col, void* ud) {
    Grid_Cell_Value v{};
    v.kind = Grid_Cell_Kind::None;
    if (col != 0) return v;
    const FF_Grid_Context* c = as_ctx(ud);
    if (c && c->zsc && !c->not_indexed_row.empty() && row == c->zsc->selected_count) {
        v.kind = Grid_Cell_Kind::String;
        v.str = c->not_indexed_row;
        return v;
    }
    const std::string_view path = ff_grid_path_at_row(as_ctx(ud), row);
    // Null data marks a row that did not map; an empty path in the index would still have a
    // non-null pointer.
    if (path.data() == nullptr) return v;
    v.kind = Grid_Cell_Kind::String;
    v.str = path;
    return v;
}

std::string_view ff_grid_get_column_name(int64_t, void*) { return {}; }
Grid_Column_Type ff_grid_get_column_type(int64_t, void*) { return Grid_Column_Type::String; }

// The index must agree with the column order set in ff_grid_create: 0 is path, 1 is score.
Sort_Criterion criterion(const char* name, int32_t index, Sort_Direction dir) {
    Sort_Criterion c;
    c.column_name = name;
    c.column_index = index;
    c.direction = dir;
    return c;
}

// Drops what the previous query left behind. Swapping with an empty vector gives the ordering's
// memory back, which clear() need not do. The ordering is invalidated last, once its fields hold
// their new values.
void reset_selection_and_order(Arrow_Zero_Sided_Context* z) {
    arrow_zsc_select_none(z);
    arrow_zsc_clear_sort(z);
    std::vector<int64_t>().swap(z->ordering);
    z->ordering_mode = Arrow_Ordering_Mode::Identity;
    z->ordering_base = 0;
    z->ordering_delta = 1;
    arrow_zsc_invalidate_ordering(z);
}

}  // namespace

// Builds the table and its context over the finder's paths. The finder is borrowed and must
// outlive the result, because path_data holds views into its bytes. Any failure frees what was
// built so far and returns null.
FF_Grid_Context* ff_grid_create(fuzzy_finder::FF_State* finder) {
    if (!finder) return nullptr;
    auto* c = new (std::nothrow) FF_Grid_Context{};
    if (!c) return nullptr;
    c->ff_state = finder;
    if (finder->not_indexed > 0)
        c->not_indexed_row = "\u2026 " + std::to_string(finder->not_indexed) + " more files not indexed";
    c->row_count = int64_t(finder->paths.size());
    const size_t n = size_t(c->row_count);
    c->path_data = new (std::nothrow) std::string_view[n ? n : 1];
    c->score_data = new (std::nothrow) int32_t[n ? n : 1]();
    c->columns = new (std::nothrow) Arrow_ZSC_Column[2];
    c->column_names = new (std::nothrow) std::string_view[2];
    c->table = new (std::nothrow) Arrow_ZSC_Table{};
    // One check covers all the allocations, since ff_grid_destroy accepts a context with null
    // members.
    if (!c->path_data || !c->score_data || !c->columns || !c->column_names || !c->table) {
        ff_grid_destroy(c);
        return nullptr;
    }
    std::copy(finder->paths.begin(), finder->paths.end(), c->path_data);
    c->column_names[0] = "path";
    c->column_names[1] = "score";
    // The columns point straight at the context's arrays, so scores that ff_grid_requery writes to
    // score_data are in the table without rebuilding it.
    c->columns[0] = {"path", Arrow_ZSC_Column_Type::String, c->path_data, c->row_count, false, {}};
    c->columns[1] = {"score", Arrow_ZSC_Column_Type::Int32, c->score_data, c->row_count, false, {}};
    c->table->columns = std::span<Arrow_ZSC_Column>(c->columns, 2);
    c->table->column_names = std::span<std::string_view>(c->column_names, 2);
    c->table->row_count = c->row_count;
    if (arrow_zsc_init(c->table, &c->zsc) != Arrow_ZSC_Error::OK) {
        // Cleared so that ff_grid_destroy does not try to destroy a context that was never set up.
        c->zsc = nullptr;
        ff_grid_destroy(c);
        return nullptr;
    }
    c->grid_core.row_count = ff_grid_row_count;
    c->grid_core.column_count = ff_grid_column_count;
    c->grid_core.get_cell_value = ff_grid_get_cell_value;
    c->grid_core.get_column_name = ff_grid_get_column_name;
    c->grid_core.get_column_type = ff_grid_get_column_type;
    c->grid_core.get_custom_content = nullptr;
    return c;
}

// Leaves the pointers null, so a second call does nothing. The table and the zero-sided context
// are not freed here.
void ff_grid_free_arrays(FF_Grid_Context* c) {
    if (!c) return;
    delete[] c->path_data;
    delete[] c->score_data;
    delete[] c->columns;
    delete[] c->column_names;
    c->path_data = nullptr;
    c->score_data = nullptr;
    c->columns = nullptr;
    c->column_names = nullptr;
}

// Takes a void pointer so that it can serve as the interface's destroy callback. Teardown runs
// from user to used: the zero-sided context, the table it was built on, then the arrays the
// columns point to. The finder is not touched.
void ff_grid_destroy(void* p) {
    FF_Grid_Context* c = as_ctx(p);
    if (!c) return;
    if (c->zsc) arrow_zsc_destroy(c->zsc);
    delete c->table;
    ff_grid_free_arrays(c);
    delete c;
}

int64_t ff_grid_visible_rows(const FF_Grid_Context* c) {
    if (!c || !c->zsc) return 0;
    return c->zsc->selected_count + (c->not_indexed_row.empty() ? 0 : 1);
}

// Without a zero-sided context view rows and physical rows are the same. physical_row must not be
// null.
bool ff_grid_map_row(int64_t view_row, int64_t* physical_row, void* p) {
    FF_Grid_Context* c = as_ctx(p);
    if (!c || !c->zsc) {
        *physical_row = view_row;
        return true;
    }
    return arrow_zsc_physical_row(c->zsc, view_row, physical_row);
}

std::string_view ff_grid_path_at_row(FF_Grid_Context* c, int64_t view_row) {
    if (!c || !c->zsc || view_row < 0) return {};
    int64_t r = -1;
    // r is checked against row_count even after a successful mapping, because it indexes path_data
    // directly.
    if (!arrow_zsc_physical_row(c->zsc, view_row, &r) || r < 0 || r >= c->row_count) return {};
    return c->path_data[r];
}

// The interface points into c and passes c to the callbacks as userdata, so it must not be used
// after c is destroyed. A null c gives a default interface.
Grid_Interface ff_grid_interface(FF_Grid_Context* c) {
    Grid_Interface iface;
    if (!c) return iface;
    iface.core = &c->grid_core;
    iface.map_row = ff_grid_map_row;
    iface.destroy = ff_grid_destroy;
    iface.userdata = c;
    return iface;
}

void ff_grid_requery(FF_Grid_Context* c, std::string_view query) {
    if (!c || !c->zsc) return;
    Arrow_Zero_Sided_Context* z = c->zsc;
    // The max_results limit does not apply here; the whole index is listed.
    if (query.empty()) {
        arrow_zsc_select_all(z);
        const Sort_Criterion by_path[] = {criterion("path", 0, Sort_Direction::Ascending)};
        arrow_zsc_sort_by(z, by_path);
        return;
    }
    std::vector<int64_t> matches;
    for (int64_t i = 0; i < c->row_count; ++i) {
        const std::string_view p = c->path_data[i];
        int32_t s = kFuzzyNoMatch;
        // A query or path over its length limit counts as no match. The subsequence test comes
        // first, so only candidates are scored.
        if (query.size() <= kFuzzyMaxQuery && !p.empty() && p.size() <= kFuzzyMaxPath &&
            fuzzy_finder::fuzzy_is_subsequence(query, p)) {
            s = fuzzy_finder::fuzzy_match_score(query, p);
        }
        // Written for non-matching rows too, so no score from an earlier query remains in the
        // column.
        c->score_data[i] = s;
        if (s > kFuzzyNoMatch) matches.push_back(i);
    }
    // Must come before the new matches are selected, or rows of the previous query would stay in
    // the result.
    reset_selection_and_order(z);
    // Without a finder the limit is 0, which means no cut.
    const int64_t limit = c->ff_state ? c->ff_state->spec.max_results : 0;
    if (limit > 0 && int64_t(matches.size()) > limit) {
        // Score descending, then path ascending, then the lower row: the
        // order the sort below gives, so the same rows survive the cut.
        const auto better = [c](int64_t a, int64_t b) {
            if (c->score_data[a] != c->score_data[b]) return c->score_data[a] > c->score_data[b];
            if (c->path_data[a] != c->path_data[b]) return c->path_data[a] < c->path_data[b];
            return a < b;
        };
        // Moves the best rows to the front without ordering them: of 5000 matches with a limit of
        // 100, the first 100 places then hold the best 100, and the resize drops the rest.
        std::nth_element(matches.begin(), matches.begin() + limit, matches.end(), better);
        matches.resize(size_t(limit));
        // Restores ascending row numbers, the order in which an uncut list was built.
        std::sort(matches.begin(), matches.end());
    }
    for (int64_t r : matches) arrow_zsc_set_selected(z, r, true);
    // The path breaks ties between equal scores. If this order changes, the comparison used for
    // the cut must change with it, or the wrong rows are dropped.
    const Sort_Criterion by_score[] = {criterion("score", 1, Sort_Direction::Descending),
                                       criterion("path", 0, Sort_Direction::Ascending)};
    arrow_zsc_sort_by(z, by_score);
}
