// Context sorting: criterion resolution, row comparison and compaction of
// the resulting order.
#include "zsc_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Sorts a context's selected rows by a list of criteria and keeps the result in compact form where
// it can. Each criterion is first resolved to a table column, then the selection is expanded to
// row ids, which are sorted with the row comparison. That comparison walks the criteria in turn,
// settles nulls and NaN itself and leaves other values to a typed compare. A whole table that
// comes out in table order or exactly reversed is stored as a mode, base and delta instead of a
// row list. Clearing returns the context to table order.
void arrow_zsc_clear_sort(Arrow_Zero_Sided_Context* ctx) {
    if (!ctx) return;
    std::vector<int64_t>().swap(ctx->ordering);
    ctx->sort_criteria.clear();
    ctx->ordering_mode = Arrow_Ordering_Mode::Identity;
    ctx->ordering_base = 0;
    ctx->ordering_delta = 1;
}

static std::string_view display_name(const Arrow_ZSC_Table* t, size_t c) {
    if (c < t->column_names.size() && !t->column_names[c].empty()) return t->column_names[c];
    return t->columns[c].name;
}

// The column's own name wins over a display name: if column 0 is shown as "b" and column 1 is
// named "b", looking up "b" gives 1. Among duplicates the lowest index is taken.
static int32_t find_column(const Arrow_ZSC_Table* t, std::string_view name) {
    for (size_t c = 0; c < t->columns.size(); c++)
        if (t->columns[c].name == name) return int32_t(c);
    // Grid headers sort by the display name they show, so accept it as well.
    for (size_t c = 0; c < t->columns.size() && c < t->column_names.size(); c++)
        if (!name.empty() && t->column_names[c] == name) return int32_t(c);
    return -1;
}

// -1, 0, 1 for a <, ==, > b under one criterion's value rules (no nulls).
template <typename T>
static int cmp3(T x, T y) {
    return x < y ? -1 : (y < x ? 1 : 0);
}

static int compare_values(const Arrow_ZSC_Column& col, int64_t a, int64_t b, bool abs_values) {
    // Rows outside the column, or a column without data, compare as zero or as an empty string, so
    // no row id reads out of bounds.
    auto in = [&](int64_t r) { return col.data && r >= 0 && r < col.length; };
    switch (col.type) {
        case Arrow_ZSC_Column_Type::Int32:
        case Arrow_ZSC_Column_Type::Date32:
        case Arrow_ZSC_Column_Type::Bool: {
            const int32_t* d = static_cast<const int32_t*>(col.data);
            int64_t x = in(a) ? d[a] : 0, y = in(b) ? d[b] : 0;  // widened so |INT32_MIN| fits
            if (abs_values) x = x < 0 ? -x : x, y = y < 0 ? -y : y;
            return cmp3(x, y);
        }
        case Arrow_ZSC_Column_Type::Int64:
        case Arrow_ZSC_Column_Type::Timestamp: {
            const int64_t* d = static_cast<const int64_t*>(col.data);
            int64_t x = in(a) ? d[a] : 0, y = in(b) ? d[b] : 0;
            if (abs_values) {
                // Compare magnitudes as unsigned so INT64_MIN has a defined absolute value.
                uint64_t ux = x < 0 ? 0 - uint64_t(x) : uint64_t(x);
                // Unsigned subtraction wraps to the magnitude: -5 becomes 5 and INT64_MIN becomes
                // 2^63.
                uint64_t uy = y < 0 ? 0 - uint64_t(y) : uint64_t(y);
                return cmp3(ux, uy);
            }
            return cmp3(x, y);
        }
        case Arrow_ZSC_Column_Type::Float32: {
            const float* d = static_cast<const float*>(col.data);
            float x = in(a) ? d[a] : 0.0f, y = in(b) ? d[b] : 0.0f;
            if (abs_values) x = std::fabs(x), y = std::fabs(y);
            return cmp3(x, y);
        }
        case Arrow_ZSC_Column_Type::Float64: {
            const double* d = static_cast<const double*>(col.data);
            double x = in(a) ? d[a] : 0.0, y = in(b) ? d[b] : 0.0;
            if (abs_values) x = std::fabs(x), y = std::fabs(y);
            return cmp3(x, y);
        }
        case Arrow_ZSC_Column_Type::String: {
            const std::string_view* d = static_cast<const std::string_view*>(col.data);
            std::string_view x = in(a) ? d[a] : std::string_view(), y = in(b) ? d[b] : std::string_view();
            size_t n = std::min(x.size(), y.size());
            // An empty view may hold a null pointer, which memcmp must not be given even for zero
            // bytes.
            int c = n ? std::memcmp(x.data(), y.data(), n) : 0;  // memcmp compares unsigned bytes
            if (c != 0) return c < 0 ? -1 : 1;
            // With equal leading bytes the shorter text comes first, so "ab" sorts before "abc".
            return cmp3(x.size(), y.size());
        }
    }
    return 0;
}

// Whether row r of a float column holds NaN (rows outside the column read 0).
static bool value_is_nan(const Arrow_ZSC_Column& col, int64_t r) {
    if (!col.data || r < 0 || r >= col.length) return false;
    if (col.type == Arrow_ZSC_Column_Type::Float32) return std::isnan(static_cast<const float*>(col.data)[r]);
    if (col.type == Arrow_ZSC_Column_Type::Float64) return std::isnan(static_cast<const double*>(col.data)[r]);
    return false;
}

// The first criterion that tells the two rows apart decides. Without a table, or when all criteria
// tie, the lower row id comes first.
bool arrow_zsc_row_less(const Arrow_ZSC_Table* table, std::span<const Sort_Criterion> criteria, int64_t a, int64_t b) {
    if (table) {
        for (const Sort_Criterion& c : criteria) {
            if (c.column_index < 0 || size_t(c.column_index) >= table->columns.size()) continue;
            const Arrow_ZSC_Column& col = table->columns[size_t(c.column_index)];
            if (!col.nulls.empty()) {
                bool na = !arrow_zsc_column_is_valid(col, a), nb = !arrow_zsc_column_is_valid(col, b);
                if (na && nb) continue;
                // Returned before any reversal, so nulls_first means the same in ascending and
                // descending order.
                if (na) return c.nulls_first;
                if (nb) return !c.nulls_first;
            }
            // NaN follows every number in both directions and ties with NaN.
            // Tying with everything instead would make the order cyclic
            // (1 < 2, yet both tie with NaN), which sorting may not be given.
            const bool na = value_is_nan(col, a), nb = value_is_nan(col, b);
            if (na && nb) continue;
            // Exactly one side is NaN here; a comes first only if the NaN is b's.
            if (na || nb) return nb;
            bool is_string = col.type == Arrow_ZSC_Column_Type::String;
            // Strings have no magnitude, so both _Abs directions sort them in plain ascending
            // order.
            bool abs_values = !is_string && (c.direction == Sort_Direction::Ascending_Abs ||
                                             c.direction == Sort_Direction::Descending_Abs);
            int r = compare_values(col, a, b, abs_values);
            bool reverse = c.direction == Sort_Direction::Descending ||
                           (!is_string && c.direction == Sort_Direction::Descending_Abs);
            // For 3 against 7 the compare gives -1; descending turns it into 1, so 7 goes first.
            if (reverse) r = -r;
            if (r != 0) return r < 0;
        }
    }
    // Breaking ties by row id keeps tied rows in table order, also under a descending criterion,
    // and no two different rows compare equal.
    return a < b;
}

// An empty list clears the sort. A criterion that matches no column returns an error before the
// stored ordering and criteria are touched, so the previous sort stays in force.
Arrow_ZSC_Error arrow_zsc_sort_by(Arrow_Zero_Sided_Context* ctx, std::span<const Sort_Criterion> criteria) {
    if (!ctx) return Arrow_ZSC_Error::Invalid_Argument;
    if (criteria.empty()) {
        arrow_zsc_clear_sort(ctx);
        return Arrow_ZSC_Error::OK;
    }
    const Arrow_ZSC_Table* t = ctx->table;
    if (!t) return Arrow_ZSC_Error::Invalid_Argument;

    // Resolve into owned copies; the caller's list may be the stored criteria.
    std::vector<Sort_Criterion> resolved;
    resolved.reserve(criteria.size());
    for (const Sort_Criterion& c : criteria) {
        Sort_Criterion w = c;
        w.column_index = -1;
        const auto& reg = ctx->column_registry;
        // A nonzero id takes precedence over the name, while id 0 is looked up only when no name
        // is given.
        if ((c.column_id != 0 || c.column_name.empty()) && c.column_id < reg.names.size() &&
            !reg.names[c.column_id].empty()) {
            w.column_name = std::string(reg.names[c.column_id]);
            w.column_index = find_column(t, w.column_name);
        }
        if (w.column_index < 0 && !c.column_name.empty()) w.column_index = find_column(t, c.column_name);
        if (w.column_index < 0) {
            // The caller's index counts only when no name was given. An unknown name is an error
            // rather than a sort by whatever column the index points to.
            if (c.column_name.empty() && c.column_index >= 0 && size_t(c.column_index) < t->columns.size())
                w.column_index = c.column_index;
            else
                return Arrow_ZSC_Error::Column_Not_Found;
        }
        if (w.column_name.empty()) w.column_name = std::string(display_name(t, size_t(w.column_index)));
        // The registry keeps views, so intern the table's own name bytes, not the copy's.
        if (!w.column_name.empty()) {
            // The resolved name may be the display name or the column's own; whichever matches is
            // interned. If neither does, the criterion keeps the id it came with.
            std::string_view stable = display_name(t, size_t(w.column_index));
            if (stable != w.column_name) stable = t->columns[size_t(w.column_index)].name;
            if (stable == w.column_name) w.column_id = column_registry_intern(&ctx->column_registry, stable);
        }
        resolved.push_back(std::move(w));
    }

    // Swapping with an empty vector releases the old storage, which clear() would keep.
    std::vector<int64_t>().swap(ctx->ordering);
    ctx->ordering_mode = Arrow_Ordering_Mode::Identity;
    ctx->ordering_base = 0;
    ctx->ordering_delta = 1;

    if (ctx->selected_count > 0) {
        std::vector<int64_t> order;
        order.reserve(size_t(ctx->selected_count));
        switch (ctx->selection_mode) {
            case Arrow_Selection_Mode::All:
                for (int64_t r = 0; r < ctx->row_count; r++) order.push_back(r);
                break;
            case Arrow_Selection_Mode::Range:
                for (int64_t r = ctx->selection_range_start; r < ctx->selection_range_end; r++) order.push_back(r);
                break;
            // Copied, because the sort below must not reorder the selection itself.
            case Arrow_Selection_Mode::Sparse_Array: order = ctx->selection_sparse; break;
            case Arrow_Selection_Mode::Dense_Bitmap:
                for (size_t w = 0; w < ctx->selection_bitmap.size(); w++) {
                    uint64_t word = ctx->selection_bitmap[w];
                    while (word) {
                        // Bits map to rows by word: in word 1 the value 0b1010 yields rows 65 and
                        // 67.
                        int64_t r = int64_t(w) * 64 + std::countr_zero(word);
                        // The last word can have bits beyond the table's end; they name no row.
                        if (r < ctx->row_count) order.push_back(r);
                        // Clears the lowest set bit, so the loop runs once per selected row.
                        word &= word - 1;
                    }
                }
                break;
            case Arrow_Selection_Mode::None: break;
        }
        if (order.size() >= 2) {
            std::span<const Sort_Criterion> rc(resolved);
            // NaN ties make the relation inconsistent; a merge sort stays in bounds regardless.
            std::stable_sort(order.begin(), order.end(),
                      [&](int64_t a, int64_t b) { return arrow_zsc_row_less(t, rc, a, b); });
        }
        bool compacted = false;
        // Only a full selection can be compacted, since the test compares each row id with its
        // position over the whole table. Other selections keep their row list even when it is
        // already ascending.
        if (ctx->selection_mode == Arrow_Selection_Mode::All && ctx->selected_count == ctx->row_count &&
            int64_t(order.size()) == ctx->row_count) {
            bool identity = true, reversal = true;
            for (int64_t i = 0; i < ctx->row_count && (identity || reversal); i++) {
                if (order[size_t(i)] != i) identity = false;
                if (order[size_t(i)] != ctx->row_count - 1 - i) reversal = false;
            }
            // The mode, base and delta were already reset to identity above. A single row passes
            // both tests and ends here.
            if (identity) {
                compacted = true;
            } else if (reversal) {
                // Four rows in the order 3, 2, 1, 0 become base 3 and delta -1, and the row list
                // stays empty.
                ctx->ordering_mode = Arrow_Ordering_Mode::Reversed;
                ctx->ordering_base = ctx->row_count - 1;
                ctx->ordering_delta = -1;
                compacted = true;
            }
        }
        if (!compacted) {
            ctx->ordering = std::move(order);
            ctx->ordering_mode = Arrow_Ordering_Mode::Raw;
        }
    }
    // Replaced last, because the caller's criteria may be a view of this very vector. This also
    // happens when nothing is selected.
    ctx->sort_criteria = std::move(resolved);
    ctx->ordering_invalid = false;
    return Arrow_ZSC_Error::OK;
}
