// Zero-sided context: selection forms and their compaction, row lookup.
#include "arrow_zsc.h"

#include "zsc_sort.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>

// Returns string literals, so the caller has nothing to free. A value outside the enum gives
// "Unknown".
const char* arrow_zsc_error_name(Arrow_ZSC_Error e) {
    switch (e) {
        case Arrow_ZSC_Error::OK: return "OK";
        case Arrow_ZSC_Error::Invalid_Table: return "Invalid_Table";
        case Arrow_ZSC_Error::Out_Of_Memory: return "Out_Of_Memory";
        case Arrow_ZSC_Error::Index_Out_Of_Bounds: return "Index_Out_Of_Bounds";
        case Arrow_ZSC_Error::Column_Not_Found: return "Column_Not_Found";
        case Arrow_ZSC_Error::Invalid_Argument: return "Invalid_Argument";
    }
    return "Unknown";
}

// ---------------------------------------------------------------------------
// Column registry
// ---------------------------------------------------------------------------

void column_registry_init(Column_Registry* registry) { *registry = Column_Registry{}; }

void column_registry_destroy(Column_Registry* registry) {
    if (!registry) return;
    *registry = Column_Registry{};
}

// Gives each distinct name a small id, which is its position in registry->names. A repeated name
// gets the id from its first use.
uint16_t column_registry_intern(Column_Registry* registry, std::string_view name) {
    if (!registry) return COLUMN_ID_INVALID;
    auto it = registry->lookup.find(name);
    // Known names are answered before the limit is tested, so a full registry still finds them.
    if (it != registry->lookup.end()) return it->second;
    if (registry->names.size() >= COLUMN_REGISTRY_MAX) {
        // The flag limits the message to one per registry, however many names are refused.
        if (!registry->overflow_warned) {
            std::fprintf(stderr,
                         "[grid_arrow_zsc] Column_Registry overflow (>65534 columns); returning invalid column id\n");
            registry->overflow_warned = true;
        }
        return COLUMN_ID_INVALID;
    }
    uint16_t id = uint16_t(registry->names.size());
    registry->names.push_back(name);
    registry->lookup.emplace(name, id);
    return id;
}

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

void arrow_zsc_table_register_interface(Arrow_ZSC_Table* table) { table->interface_ref_count++; }

// Pairs with the register call in arrow_zsc_init. A count below zero means that some owner
// released twice, and the process stops there.
void arrow_zsc_table_unregister_interface(Arrow_ZSC_Table* table) {
    table->interface_ref_count--;
    if (table->interface_ref_count < 0) {
        std::fprintf(stderr, "interface_ref_count went negative - unbalanced register/unregister calls\n");
        std::abort();
    }
}

// Creates a view with every row of the table selected. The table is borrowed, and its row count is
// copied once here. On failure *out is null and the table's reference count is unchanged.
Arrow_ZSC_Error arrow_zsc_init(Arrow_ZSC_Table* table, Arrow_Zero_Sided_Context** out) {
    *out = nullptr;
    if (!table) return Arrow_ZSC_Error::Invalid_Table;
    auto* ctx = new (std::nothrow) Arrow_Zero_Sided_Context();
    if (!ctx) return Arrow_ZSC_Error::Out_Of_Memory;
    ctx->table = table;
    ctx->row_count = table->row_count;
    ctx->selected_count = table->row_count;
    column_registry_init(&ctx->column_registry);
    // A non-empty display name wins over the column's own name. Unnamed columns get no id, so ids
    // and column indexes can differ: for the names "a", "" and "b", column 2 has id 1.
    for (size_t i = 0; i < table->columns.size(); i++) {
        std::string_view name;
        if (i < table->column_names.size() && !table->column_names[i].empty())
            name = table->column_names[i];
        else
            name = table->columns[i].name;
        if (!name.empty()) column_registry_intern(&ctx->column_registry, name);
    }
    // Registered only once nothing can fail any more; arrow_zsc_destroy takes it back.
    arrow_zsc_table_register_interface(table);
    *out = ctx;
    return Arrow_ZSC_Error::OK;
}

// ctx must not be null, and its table must still exist because its reference count is lowered
// here.
void arrow_zsc_destroy(Arrow_Zero_Sided_Context* ctx) {
    column_registry_destroy(&ctx->column_registry);
    if (ctx->table) arrow_zsc_table_unregister_interface(ctx->table);
    delete ctx;
}

// ---------------------------------------------------------------------------
// Row lookup
// ---------------------------------------------------------------------------

static bool bitmap_nth_set(const std::vector<uint64_t>& bits, int64_t n, int64_t row_count, int64_t* out) {
    // Whole words are passed by their bit counts until the wanted bit lies in the current one.
    // With three bits set in word 0 and word 1 = 0b1010, n = 4 leaves a remainder of 1; dropping
    // the lowest bit leaves 0b1000, so the row is 64 + 3 = 67.
    int64_t remaining = n;  // 0-based rank of the wanted set bit
    for (size_t w = 0; w < bits.size(); w++) {
        int64_t pc = std::popcount(bits[w]);
        if (remaining < pc) {
            uint64_t word = bits[w];
            for (int64_t k = 0; k < remaining; k++) word &= word - 1;  // drop lower set bits
            int64_t row = int64_t(w) * 64 + std::countr_zero(word);
            // A bit beyond the last row does not count as a row.
            if (row >= row_count) return false;
            *out = row;
            return true;
        }
        remaining -= pc;
    }
    return false;
}

// Maps view row i to a row of the table. A stale order is rebuilt first, then an arithmetic or
// stored order is used if there is one, and otherwise the i-th selected row in table order. False
// leaves *physical_row at zero or unspecified, so callers must test the result.
bool arrow_zsc_physical_row(Arrow_Zero_Sided_Context* ctx, int64_t i, int64_t* physical_row) {
    *physical_row = 0;
    if (!ctx || i < 0 || i >= ctx->selected_count) return false;
    // Selection changes only mark the order as stale; the cost of sorting is paid here, once, by
    // the first lookup that follows.
    if (ctx->ordering_invalid) {
        if (!ctx->sort_criteria.empty()) {
            // Sorting replaces the stored criteria, so it must work from a copy.
            std::vector<Sort_Criterion> criteria = ctx->sort_criteria;
            arrow_zsc_sort_by(ctx, criteria);
        } else {
            ctx->ordering_mode = Arrow_Ordering_Mode::Identity;
            ctx->ordering_base = 0;
            ctx->ordering_delta = 1;
        }
        // Cleared after the rebuild so that later lookups do not repeat it.
        ctx->ordering_invalid = false;
    }
    // The formula knows nothing about the selection, so it holds only when every row is selected.
    // With ten rows, base 9 and delta -1, view row 2 is physical row 7.
    if ((ctx->ordering_mode == Arrow_Ordering_Mode::Reversed ||
         ctx->ordering_mode == Arrow_Ordering_Mode::Constant_Delta) &&
        ctx->selection_mode == Arrow_Selection_Mode::All) {
        int64_t p = ctx->ordering_base + i * ctx->ordering_delta;
        if (p >= 0 && p < ctx->row_count) {
            *physical_row = p;
            return true;
        }
    } else if (ctx->ordering_mode == Arrow_Ordering_Mode::Raw && !ctx->ordering.empty()) {
        // The stored order is used without consulting the selection, so it must list selected rows
        // only. That is why a selection change has to discard it.
        if (size_t(i) < ctx->ordering.size()) {
            *physical_row = ctx->ordering[size_t(i)];
            return true;
        }
        return false;
    }
    // From here rows appear in table order, and i is the rank among the selected ones.
    switch (ctx->selection_mode) {
        case Arrow_Selection_Mode::All: *physical_row = i; return true;
        case Arrow_Selection_Mode::None: return false;
        case Arrow_Selection_Mode::Range:
            // The end is exclusive: for the range 10 to 15, i = 4 gives row 14 and i = 5 fails.
            if (ctx->selection_range_start + i < ctx->selection_range_end) {
                *physical_row = ctx->selection_range_start + i;
                return true;
            }
            return false;
        case Arrow_Selection_Mode::Sparse_Array:
            if (size_t(i) < ctx->selection_sparse.size()) {
                *physical_row = ctx->selection_sparse[size_t(i)];
                return true;
            }
            return false;
        case Arrow_Selection_Mode::Dense_Bitmap:
            // Each lookup counts from the first word, so reading far down a large bitmap costs
            // more than the other forms.
            return bitmap_nth_set(ctx->selection_bitmap, i, ctx->row_count, physical_row);
    }
    return false;
}

// Returns the physical rows in view order from view row first_visible to the end. A negative start
// counts as zero, and a start past the end gives an empty list.
std::vector<int64_t> arrow_zsc_collect_physical_rows(Arrow_Zero_Sided_Context* ctx, int64_t first_visible) {
    std::vector<int64_t> rows;
    if (!ctx) return rows;
    for (int64_t i = std::max<int64_t>(first_visible, 0); i < ctx->selected_count; i++) {
        int64_t p;
        if (arrow_zsc_physical_row(ctx, i, &p)) rows.push_back(p);
    }
    return rows;
}

// Drops the stored order but keeps sort_criteria, so the next arrow_zsc_physical_row sorts again
// by the same columns. Must follow any change of the selection.
void arrow_zsc_invalidate_ordering(Arrow_Zero_Sided_Context* ctx) {
    ctx->ordering.clear();
    ctx->ordering.shrink_to_fit();
    ctx->ordering_mode = Arrow_Ordering_Mode::Identity;
    ctx->ordering_base = 0;
    ctx->ordering_delta = 1;
    ctx->ordering_invalid = true;
}

// ---------------------------------------------------------------------------
// Selection changes
// ---------------------------------------------------------------------------

static void free_selection_arrays(Arrow_Zero_Sided_Context* ctx) {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<uint64_t>().swap(ctx->selection_bitmap);
    std::vector<int64_t>().swap(ctx->selection_sparse);
}

// Does not touch the ordering, so the callers that change the selection invalidate it afterwards.
static void set_none(Arrow_Zero_Sided_Context* ctx) {
    free_selection_arrays(ctx);
    ctx->selection_mode = Arrow_Selection_Mode::None;
    ctx->selection_range_start = ctx->selection_range_end = 0;
    ctx->selected_count = 0;
}

// Rewrites the current selection as one bit per row, row r being bit r % 64 of word r / 64. The
// same rows stay selected, so selected_count and the ordering are left alone.
Arrow_ZSC_Error arrow_zsc_selection_ensure_dense(Arrow_Zero_Sided_Context* ctx) {
    // Rounds up to whole words: 130 rows need 3.
    size_t words = size_t((ctx->row_count + 63) / 64);
    if (ctx->selection_mode == Arrow_Selection_Mode::Dense_Bitmap) {
        if (ctx->selection_bitmap.empty()) ctx->selection_bitmap.assign(words, 0);
        return Arrow_ZSC_Error::OK;
    }
    // Built apart from the context, because the old selection is still being read while the bits
    // are set.
    std::vector<uint64_t> bits(words, 0);
    auto set_bit = [&](int64_t r) { bits[size_t(r / 64)] |= uint64_t(1) << (r % 64); };
    switch (ctx->selection_mode) {
        case Arrow_Selection_Mode::Sparse_Array:
            for (int64_t r : ctx->selection_sparse)
                if (r >= 0 && r < ctx->row_count) set_bit(r);
            break;
        case Arrow_Selection_Mode::Range:
            for (int64_t r = ctx->selection_range_start; r < ctx->selection_range_end; r++) set_bit(r);
            break;
        case Arrow_Selection_Mode::All:
            std::fill(bits.begin(), bits.end(), ~uint64_t(0));
            // Clears the bits past the last row, which would otherwise be counted as selected.
            // With 70 rows the second word becomes (1 << 6) - 1, six set bits.
            if (ctx->row_count % 64 != 0 && !bits.empty()) bits.back() = (uint64_t(1) << (ctx->row_count % 64)) - 1;
            break;
        // None selects nothing, which the zeroed words already express.
        default: break;
    }
    free_selection_arrays(ctx);
    ctx->selection_bitmap = std::move(bits);
    ctx->selection_mode = Arrow_Selection_Mode::Dense_Bitmap;
    ctx->selection_range_start = ctx->selection_range_end = 0;
    return Arrow_ZSC_Error::OK;
}

// Replaces a bitmap by the first simpler form that fits: All, None, one Range, or a sorted list of
// up to 4096 rows. Larger scattered selections stay a bitmap. selected_count must already be
// right, and unless it is zero or full the selection must be in bitmap form, since only the bits
// are examined.
void arrow_zsc_selection_try_compact(Arrow_Zero_Sided_Context* ctx) {
    if (ctx->selected_count >= ctx->row_count) {
        free_selection_arrays(ctx);
        ctx->selection_mode = Arrow_Selection_Mode::All;
        ctx->selection_range_start = ctx->selection_range_end = 0;
        ctx->selected_count = ctx->row_count;
        return;
    }
    if (ctx->selected_count <= 0) {
        set_none(ctx);
        return;
    }
    // One contiguous run of set bits?
    int64_t first = -1, last = -1, runs = 0, count = 0;
    const auto& bits = ctx->selection_bitmap;
    for (int64_t r = 0; r < ctx->row_count; r++) {
        size_t w = size_t(r / 64);
        bool set = w < bits.size() && ((bits[w] >> (r % 64)) & 1u);
        if (!set) continue;
        // The test on first is needed for row 0: last starts at -1, so row 0 would look like the
        // continuation of a run and not be counted.
        if (r != last + 1 || first < 0) runs++;
        if (first < 0) first = r;
        last = r;
        count++;
    }
    // The bits found must also agree with selected_count before the bitmap is given up for a
    // range.
    if (runs == 1 && count == ctx->selected_count) {
        int64_t end = std::min(ctx->row_count, last + 1);
        // `bits` refers to the vector emptied here, so from now on only first and end may be used.
        free_selection_arrays(ctx);
        if (end - first <= 0) {
            set_none(ctx);
            return;
        }
        ctx->selection_mode = Arrow_Selection_Mode::Range;
        ctx->selection_range_start = first;
        ctx->selection_range_end = end;
        ctx->selected_count = end - first;
        return;
    }
    if (ctx->selected_count <= 4096) {
        std::vector<int64_t> sparse;
        sparse.reserve(size_t(ctx->selected_count));
        // Walking upwards yields a sorted list, which the binary search in arrow_zsc_set_selected
        // and the table order of lookups depend on.
        for (int64_t r = 0; r < ctx->row_count && int64_t(sparse.size()) < ctx->selected_count; r++) {
            size_t w = size_t(r / 64);
            if (w < bits.size() && ((bits[w] >> (r % 64)) & 1u)) sparse.push_back(r);
        }
        // Must wait until the list is complete, because the loop above reads the bitmap that this
        // releases.
        free_selection_arrays(ctx);
        ctx->selection_sparse = std::move(sparse);
        ctx->selection_mode = Arrow_Selection_Mode::Sparse_Array;
    }
}

// Rows past the stored words read as not selected. r must not be negative.
static bool bitmap_get(const std::vector<uint64_t>& bits, int64_t r) {
    size_t w = size_t(r / 64);
    return w < bits.size() && ((bits[w] >> (r % 64)) & 1u);
}

// Changes one row of a bitmap selection. The bitmap must already cover r, because the writes below
// are not bounds-checked.
static void dense_set(Arrow_Zero_Sided_Context* ctx, int64_t r, bool selected) {
    // Leaving early when nothing changes keeps selected_count equal to the number of set bits and
    // spares a needless sort.
    if (bitmap_get(ctx->selection_bitmap, r) == selected) return;
    uint64_t mask = uint64_t(1) << (r % 64);
    if (selected) {
        ctx->selection_bitmap[size_t(r / 64)] |= mask;
        ctx->selected_count++;
    } else {
        ctx->selection_bitmap[size_t(r / 64)] &= ~mask;
        ctx->selected_count--;
    }
    // May switch the selection to another form, so the next change can take a different branch of
    // arrow_zsc_set_selected. It scans the rows, so a single change costs time in proportion to
    // the table.
    arrow_zsc_selection_try_compact(ctx);
    arrow_zsc_invalidate_ordering(ctx);
}

// Selects or deselects one physical row, not a view row. Each form handles the cheap cases itself
// and goes through the bitmap for the rest. Rows outside the table and changes without effect are
// ignored, and the row order then stays valid.
void arrow_zsc_set_selected(Arrow_Zero_Sided_Context* ctx, int64_t r, bool selected) {
    if (!ctx || r < 0 || r >= ctx->row_count) return;
    switch (ctx->selection_mode) {
        case Arrow_Selection_Mode::All:
            if (selected) return;
            // Deselecting row 0 of 10 goes through the bitmap and is compacted to the range 1 to
            // 10, end excluded.
            if (arrow_zsc_selection_ensure_dense(ctx) != Arrow_ZSC_Error::OK) return;
            dense_set(ctx, r, selected);
            return;
        case Arrow_Selection_Mode::None: {
            if (!selected) return;
            auto& sp = ctx->selection_sparse;
            // The list is empty in this mode, as set_none releases it, so it ends up holding just
            // r.
            sp.insert(std::lower_bound(sp.begin(), sp.end(), r), r);
            ctx->selected_count = int64_t(sp.size());
            ctx->selection_mode = Arrow_Selection_Mode::Sparse_Array;
            arrow_zsc_invalidate_ordering(ctx);
            return;
        }
        case Arrow_Selection_Mode::Range: {
            int64_t& start = ctx->selection_range_start;
            int64_t& end = ctx->selection_range_end;
            bool inside = r >= start && r < end;
            if (inside == selected) return;
            // Removing an edge row only shortens the range: 10 to 20 without row 10 is 11 to 20.
            // Removing row 15 splits it, so that goes through the bitmap and ends as a list of
            // nine rows.
            if (!selected && (r == start || r == end - 1)) {
                if (r == start)
                    start++;
                else
                    end--;
                ctx->selected_count--;
                // Removing the last row must also change the mode, so that no empty range remains.
                if (end - start <= 0) set_none(ctx);
                arrow_zsc_invalidate_ordering(ctx);
                return;
            }
            // Also taken when a row is added. Selecting row 20 next to the range 10 to 20 comes
            // back from compaction as 10 to 21 if the table has further rows.
            if (arrow_zsc_selection_ensure_dense(ctx) != Arrow_ZSC_Error::OK) return;
            dense_set(ctx, r, selected);
            return;
        }
        case Arrow_Selection_Mode::Sparse_Array: {
            auto& sp = ctx->selection_sparse;
            // The position serves both as the membership test and as the place to insert, which
            // keeps the list sorted and free of duplicates.
            auto it = std::lower_bound(sp.begin(), sp.end(), r);
            bool present = it != sp.end() && *it == r;
            if (present == selected) return;
            if (selected)
                sp.insert(it, r);
            else
                sp.erase(it);
            ctx->selected_count = int64_t(sp.size());
            if (ctx->selected_count == 0) set_none(ctx);
            arrow_zsc_invalidate_ordering(ctx);
            return;
        }
        case Arrow_Selection_Mode::Dense_Bitmap:
            // A bitmap without words is sized first, since dense_set writes straight into it.
            if (ctx->selection_bitmap.empty() && arrow_zsc_selection_ensure_dense(ctx) != Arrow_ZSC_Error::OK) return;
            dense_set(ctx, r, selected);
            return;
    }
}

// Clears any filter but not the sort: the criteria survive, and the next lookup sorts the full set
// of rows again.
void arrow_zsc_select_all(Arrow_Zero_Sided_Context* ctx) {
    if (!ctx) return;
    free_selection_arrays(ctx);
    ctx->selection_mode = Arrow_Selection_Mode::All;
    ctx->selection_range_start = ctx->selection_range_end = 0;
    ctx->selected_count = ctx->row_count;
    arrow_zsc_invalidate_ordering(ctx);
}

// The sort criteria are kept here as well, ready for when rows are selected again.
void arrow_zsc_select_none(Arrow_Zero_Sided_Context* ctx) {
    if (!ctx) return;
    set_none(ctx);
    arrow_zsc_invalidate_ordering(ctx);
}
