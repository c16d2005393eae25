// Grid sort keys (header clicks), the generic cell comparison and the
// index sort of models that keep no zero-sided context.
#include "grid_sort.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

// Can never collide with a real id: the registry stops at 65535 names, so the highest id it gives
// out is 65534.
inline constexpr uint16_t GRID_COLUMN_ID_INVALID = 0xFFFF;

void grid_column_registry_init(Grid_Column_Registry* registry) { *registry = Grid_Column_Registry{}; }
void grid_column_registry_destroy(Grid_Column_Registry* registry) {
    if (registry) *registry = Grid_Column_Registry{};
}

// Returns the same id for a name seen before. The lookup comes ahead of the size limit, so known
// names still resolve once the registry is full, and only new ones get the invalid id.
uint16_t grid_column_registry_intern(Grid_Column_Registry* registry, std::string_view name) {
    if (!registry) return GRID_COLUMN_ID_INVALID;
    auto it = registry->lookup.find(name);
    if (it != registry->lookup.end()) return it->second;
    if (registry->names.size() >= 65535) {
        // The flag lives in the registry, so the message is printed once per registry and not on
        // each refused name.
        if (!registry->overflow_warned) {
            std::fprintf(stderr,
                         "[grid_state] Grid_Column_Registry overflow (>65534 columns); returning invalid column id\n");
            registry->overflow_warned = true;
        }
        return GRID_COLUMN_ID_INVALID;
    }
    // Taken before the push, so the id is also the name's position in `names`; the first name gets
    // 0.
    uint16_t id = uint16_t(registry->names.size());
    registry->names.push_back(name);
    registry->lookup.emplace(name, id);
    return id;
}

void grid_sort_keys_init(Grid_Sort_Keys* keys, int64_t max_keys) {
    *keys = Grid_Sort_Keys{};
    keys->max_keys = max_keys;
    // A negative limit is clamped here because it would turn into a huge size_t. The stored
    // max_keys stays negative, which makes grid_sort_keys_add refuse every new column.
    keys->criteria.reserve(size_t(std::max<int64_t>(max_keys, 0)));
}

void grid_sort_keys_destroy(Grid_Sort_Keys* keys) {
    if (keys) *keys = Grid_Sort_Keys{};
}

// Cycles one column through ascending, descending and unsorted, looking only at the first
// criterion. With keys A, B, toggling B drops both and starts again with B ascending. max_keys is
// not consulted, since at most one key is added to an empty list.
void grid_sort_keys_toggle(Grid_Sort_Keys* keys, std::string_view column_name, int64_t column_index) {
    if (!keys->criteria.empty() && keys->criteria[0].column_index == column_index) {
        Grid_Sort_Criterion& first = keys->criteria[0];
        if (first.direction == Grid_Sort_Direction::Descending) {
            keys->criteria.clear();
            return;
        }
        if (first.direction == Grid_Sort_Direction::Ascending) {
            // Only the direction changes, so secondary keys added earlier stay in place; the next
            // toggle of this column clears them too.
            first.direction = Grid_Sort_Direction::Descending;
            return;
        }
    }
    // Clearing comes before interning, so if no id can be had the grid ends up with no sort keys.
    keys->criteria.clear();
    uint16_t id = grid_column_registry_intern(&keys->column_registry, column_name);
    if (id == GRID_COLUMN_ID_INVALID) return;
    keys->criteria.push_back({id, column_name, column_index, Grid_Sort_Direction::Ascending, false});
}

// The second field is the key's priority counted from 1: with keys A, B, asking for B gives 2. A
// column that is not a key gets the default state.
Grid_Sort_State grid_sort_keys_state(const Grid_Sort_Keys& keys, int64_t column_index) {
    const auto& crit = keys.criteria;
    for (size_t i = 0; i < crit.size(); ++i)
        if (crit[i].column_index == column_index) return {crit[i].direction, int64_t(i) + 1};
    return {};
}

// Cycles one key and leaves the others alone, unlike grid_sort_keys_toggle. A key keeps its
// priority while it changes direction; removing it moves later keys up by one.
void grid_sort_keys_add(Grid_Sort_Keys* keys, std::string_view column_name, int64_t column_index) {
    for (size_t i = 0; i < keys->criteria.size(); i++) {
        Grid_Sort_Criterion& c = keys->criteria[i];
        if (c.column_index != column_index) continue;
        switch (c.direction) {
            case Grid_Sort_Direction::None: c.direction = Grid_Sort_Direction::Ascending; break;
            case Grid_Sort_Direction::Ascending: c.direction = Grid_Sort_Direction::Descending; break;
            case Grid_Sort_Direction::Descending: keys->criteria.erase(keys->criteria.begin() + std::ptrdiff_t(i)); break;
        }
        // Leaving at once matters after the erase, which invalidates `c` and shifts the elements
        // the loop is walking over.
        return;
    }
    // Checked only for new columns, so existing keys can still be turned or removed when the list
    // is full.
    if (int64_t(keys->criteria.size()) >= keys->max_keys) return;
    uint16_t id = grid_column_registry_intern(&keys->column_registry, column_name);
    if (id == GRID_COLUMN_ID_INVALID) return;
    keys->criteria.push_back({id, column_name, column_index, Grid_Sort_Direction::Ascending, false});
}

// ---------------------------------------------------------------------------
// Generic cell comparison
// ---------------------------------------------------------------------------

static bool cell_as_i64(const Grid_Cell_Value& v, int64_t* out) {
    // Unsigned 64-bit cells fall to the default, as they may not fit; cell_as_wide takes them
    // first. False means the caller treats the cell as missing.
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: *out = v.b ? 1 : 0; return true;
        case Grid_Cell_Kind::I32: *out = v.i32; return true;
        case Grid_Cell_Kind::I64: *out = v.i64; return true;
        case Grid_Cell_Kind::F32: {
            float f = v.f32;
            // Written as a negated "less than" so that NaN, for which every comparison is false,
            // is rejected as well. Accepted values lose their fraction, so 2.1 and 2.9 tie in an
            // integer column.
            if (!(std::fabs(f) < 2147483648.0f)) return false;  // out of range truncation is undefined
            *out = int32_t(f);
            return true;
        }
        case Grid_Cell_Kind::F64: {
            double d = v.f64;
            // The bound is 2 to the 63rd, which a double holds exactly; NaN fails here in the same
            // way.
            if (!(std::fabs(d) < 9223372036854775808.0)) return false;
            *out = int64_t(d);
            return true;
        }
        default: return false;
    }
}

// An integer cell widened so that signed and unsigned values compare as
// numbers.
static bool cell_as_wide(const Grid_Cell_Value& v, __int128* out) {
    // 128 bits hold both ranges. The largest unsigned value, 18446744073709551615, therefore sorts
    // above -1, whereas in 64 bits the two would share one bit pattern.
    if (v.kind == Grid_Cell_Kind::U64) {
        *out = __int128(v.u64);
        return true;
    }
    int64_t x = 0;
    if (!cell_as_i64(v, &x)) return false;
    *out = x;
    return true;
}

// Integers beyond 2 to the 53rd are rounded to the nearest double, so 9007199254740992 and
// 9007199254740993 tie in a float column.
static bool cell_as_f64(const Grid_Cell_Value& v, double* out) {
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: *out = v.b ? 1.0 : 0.0; return true;
        case Grid_Cell_Kind::I32: *out = v.i32; return true;
        case Grid_Cell_Kind::I64: *out = double(v.i64); return true;
        case Grid_Cell_Kind::U64: *out = double(v.u64); return true;
        case Grid_Cell_Kind::F32: *out = v.f32; return true;
        case Grid_Cell_Kind::F64: *out = v.f64; return true;
        default: return false;
    }
}

// 0 missing, 1 false, 2 true
static int cell_truth_rank(const Grid_Cell_Value& v) {
    // NaN counts as true, and so does any non-empty string, even "0" or "false".
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: return v.b ? 2 : 1;
        case Grid_Cell_Kind::I32: return v.i32 != 0 ? 2 : 1;
        case Grid_Cell_Kind::I64: return v.i64 != 0 ? 2 : 1;
        case Grid_Cell_Kind::U64: return v.u64 != 0 ? 2 : 1;
        case Grid_Cell_Kind::F32: return v.f32 != 0.0f || std::isnan(v.f32) ? 2 : 1;
        case Grid_Cell_Kind::F64: return v.f64 != 0.0 || std::isnan(v.f64) ? 2 : 1;
        case Grid_Cell_Kind::String: return v.str.empty() ? 1 : 2;
        default: return 0;
    }
}

// Needs only operator<. Two values where neither is less give 0, which would include NaN against
// any number, so compare_cells deals with NaN before calling it.
template <typename T>
static int cmp3(T x, T y) {
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Missing sorts before present; two missing tie.
static int cmp_presence(bool ha, bool hb) { return ha == hb ? 0 : (ha ? 1 : -1); }

// The column's type picks the rule, not the kinds of the two cells, so cells of mixed kinds in one
// column are still ordered by one scheme. The result is exactly -1, 0 or 1, and the caller may
// negate it.
static int compare_cells(Grid_Column_Type type, const Grid_Cell_Value& a, const Grid_Cell_Value& b) {
    switch (type) {
        case Grid_Column_Type::String:
        case Grid_Column_Type::Unknown: {
            bool sa = a.kind == Grid_Cell_Kind::String, sb = b.kind == Grid_Cell_Kind::String;
            if (!sa || !sb) return sa == sb ? 0 : (sa ? 1 : -1);  // a string sorts after a non-string
            std::string_view x = a.str, y = b.str;
            size_t n = std::min(x.size(), y.size());
            // An empty view may have a null data pointer, which memcmp must not be given even for
            // zero bytes. Bytes compare as unsigned, so "Z" comes before "a"; when the common part
            // is equal the shorter string goes first, "ab" before "abc".
            int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
            return c != 0 ? (c < 0 ? -1 : 1) : cmp3(x.size(), y.size());
        }
        case Grid_Column_Type::Int32:
        case Grid_Column_Type::Int64:
        case Grid_Column_Type::Timestamp:
        case Grid_Column_Type::Date32: {
            __int128 x = 0, y = 0;
            bool ha = cell_as_wide(a, &x), hb = cell_as_wide(b, &y);
            if (!ha || !hb) return cmp_presence(ha, hb);
            return cmp3(x, y);
        }
        case Grid_Column_Type::Float32:
        case Grid_Column_Type::Float64: {
            double x = 0, y = 0;
            bool ha = cell_as_f64(a, &x), hb = cell_as_f64(b, &y);
            if (!ha || !hb) return cmp_presence(ha, hb);
            // NaN sorts after every number and ties with NaN, so the order
            // stays a strict weak ordering.
            const bool na = std::isnan(x), nb = std::isnan(y);
            if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
            return cmp3(x, y);
        }
        case Grid_Column_Type::Bool: return cmp3(cell_truth_rank(a), cell_truth_rank(b));
    }
    return 0;
}

// The first criterion that does not tie decides, and later ones are not fetched. Equal rows give
// false both ways round, as a strict ordering requires. Cells are read by column index; the
// registry id plays no part.
bool grid_sort_row_less(const Grid_Sort_Keys* keys, const Grid_Core* core, void* userdata, int64_t a, int64_t b) {
    if (!keys || !core || !core->get_cell_value) return false;
    for (const Grid_Sort_Criterion& c : keys->criteria) {
        if (c.direction == Grid_Sort_Direction::None) continue;
        Grid_Cell_Value va = core->get_cell_value(a, c.column_index, userdata);
        Grid_Cell_Value vb = core->get_cell_value(b, c.column_index, userdata);
        // Without a type callback each column compares as Unknown, that is as strings, so two
        // numeric cells tie.
        Grid_Column_Type type =
            core->get_column_type ? core->get_column_type(c.column_index, userdata) : Grid_Column_Type::Unknown;
        int r = compare_cells(type, va, vb);
        // Negating flips missing cells and NaN as well: missing cells come first when ascending
        // and last when descending.
        if (c.direction == Grid_Sort_Direction::Descending) r = -r;
        if (r != 0) return r < 0;
    }
    return false;
}

// Starts from row order and sorts stably, so rows that tie keep their original order, in
// descending sorts too. `keys` is only tested for being empty; `less` has to reach the criteria
// through `userdata`.
void grid_sort_indices_prepare(std::vector<int64_t>* indices, int64_t row_count, const Grid_Sort_Keys* keys,
                               Grid_Row_Less less, void* userdata) {
    indices->resize(size_t(std::max<int64_t>(row_count, 0)));
    // Resizing keeps old entries, so the whole vector is rewritten to 0, 1, 2 and so on. This
    // precedes the early return, which thus leaves a valid unsorted order.
    std::iota(indices->begin(), indices->end(), int64_t(0));
    if (!keys || keys->criteria.empty() || row_count < 2 || !less) return;
    // Model comparisons may be inconsistent (NaN ties); a merge sort stays in bounds regardless.
    std::stable_sort(indices->begin(), indices->end(), [&](int64_t a, int64_t b) { return less(a, b, userdata); });
}
