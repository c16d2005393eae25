// The "parquet" grid model: see the header.
//
// Sorting reads every row's value of each key column once into a typed key
// array and sorts the row indices over those arrays (a single numeric key
// by radix). The order is the one
// the generic row comparison gives (missing values first, NaN after every
// number, strings byte-wise), without two cell look-ups per comparison.
#include "grid_model_parquet.h"

#include "arrow_text.h"
#include "arrow_view.h"
#include "grid_temp_text.h"
#include "parquet_column.h"
#include "parquet_column_plan.h"
#include "parquet_schema.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

namespace {

Parquet_Grid_Context* ctx_of(void* userdata) { return static_cast<Parquet_Grid_Context*>(userdata); }

Arrow_Table table_of(const Parquet_Model* m) {
    return Arrow_Table{m->arrays.data(), int64_t(m->arrays.size()), m->arrow_types.data(),
                       int64_t(m->arrow_types.size()), m->row_count, m->column_count};
}

Grid_Cell_Value data_value(const Parquet_Model* m, int64_t row, int64_t column) {
    const Arrow_Table t = table_of(m);
    return arrow_table_get_value(&t, row, column);
}

// Binary values show this many bytes at most: a cell is narrower anyway.
constexpr int64_t k_hex_cell_bytes = 32;

// A cell as the grid shows it: values without a text of their own are
// written out into a text that lives until the frame's temporary texts are
// reset, as the dump tool prints them.
Grid_Cell_Value shown_value(const Parquet_Model* m, int64_t row, int64_t column) {
    if (column >= 0 && column < int64_t(m->refusals.size()) && !m->refusals[size_t(column)].empty() && row >= 0 &&
        row < m->row_count) {
        Grid_Cell_Value cell{};
        cell.kind = Grid_Cell_Kind::String;
        cell.str = PARQUET_UNREADABLE_CELL;
        return cell;
    }
    const Parquet_Cell_Text kind =
        column >= 0 && column < int64_t(m->cell_texts.size()) ? m->cell_texts[size_t(column)] : Parquet_Cell_Text::Value;
    if (kind == Parquet_Cell_Text::Value) return data_value(m, row, column);
    const Arrow_Array* a = m->arrays[size_t(column)];
    Grid_Cell_Value cell{};
    if (!a || row < 0 || row >= a->length || row >= m->row_count || array_is_null(a, row)) return cell;
    std::string text;
    if (kind == Parquet_Cell_Text::Interval) {
        const Arrow_Bytes values = array_get_buffer(a, 1);
        if (!values.data || (row + 1) * 16 > values.size) return cell;
        arrow_append_interval(values.data + row * 16, &text);
    } else if (m->arrow_types[size_t(column)] == Arrow_Type::FIXED_SIZE_BINARY) {
        const Arrow_Bytes values = array_get_buffer(a, 1);
        if (!values.data || a->length <= 0 || values.size % a->length != 0) return cell;
        const int64_t width = values.size / a->length;
        if (kind == Parquet_Cell_Text::Uuid && width == 16) arrow_append_uuid(values.data + row * 16, &text);
        else arrow_append_hex(values.data + row * width, width, k_hex_cell_bytes, &text);
    } else {
        std::string_view bytes;
        if (!array_view_get_string(a, row, &bytes)) return cell;
        arrow_append_hex(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), k_hex_cell_bytes,
                         &text);
    }
    cell.kind = Grid_Cell_Kind::String;
    cell.str = grid_temp_text(std::move(text));
    return cell;
}

Parquet_Cell_Text cell_text_of(const File_Meta_Data* meta, int64_t column, Arrow_Type type) {
    switch (type) {
        case Arrow_Type::INTERVAL_MONTH_DAY_NANO: return Parquet_Cell_Text::Interval;
        case Arrow_Type::BINARY: return Parquet_Cell_Text::Hex;
        case Arrow_Type::FIXED_SIZE_BINARY: {
            Column_Plan plan;
            if (parquet_column_plan(meta, column, &plan) == Error_Code::OK &&
                meta->schema[plan.path.index[plan.path.depth]].logical_type == LT_UUID)
                return Parquet_Cell_Text::Uuid;
            return Parquet_Cell_Text::Hex;
        }
        default: return Parquet_Cell_Text::Value;
    }
}

// Step 12 of loading: a column whose type neither the schema nor the reader
// named is guessed from its buffers.
Arrow_Type infer_from_buffers(const Arrow_Array* a) {
    if (a->n_buffers == 3) return Arrow_Type::STRING;
    if (a->n_buffers == 2 && a->length >= 1) {
        const Arrow_Bytes data = array_get_buffer(a, 1);
        if (data.size >= 1) {
            switch (data.size / a->length) {
                case 1: return Arrow_Type::INT8;
                case 2: return Arrow_Type::INT16;
                case 4: return Arrow_Type::FLOAT;
                case 8: return Arrow_Type::DOUBLE;
                default: break;
            }
        }
    }
    return Arrow_Type::UNINITIALIZED;
}

// ---- Sort keys -------------------------------------------------------------------------------

enum class Key_Kind : uint8_t { Int, Float, Text, Truth };

// One criterion's keys over every data row. rank orders first: 0 missing,
// then 1 present (Float: 2 NaN; Truth: 1 false, 2 true).
struct Key_Column {
    Key_Kind kind = Key_Kind::Int;
    bool descending = false;
    std::vector<uint8_t> rank;
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string_view> texts;
};

// An integer key. An unsigned value is stored with its top bit flipped, so
// that signed comparison orders it as unsigned: only UINT64 columns give
// such values, and all of a column's values then are.
bool as_i64(const Grid_Cell_Value& v, int64_t* out) {
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: *out = v.b ? 1 : 0; return true;
        case Grid_Cell_Kind::I32: *out = v.i32; return true;
        case Grid_Cell_Kind::I64: *out = v.i64; return true;
        case Grid_Cell_Kind::U64: *out = int64_t(v.u64 ^ (uint64_t(1) << 63)); return true;
        case Grid_Cell_Kind::F32:
        case Grid_Cell_Kind::F64: {
            const double d = v.kind == Grid_Cell_Kind::F32 ? double(v.f32) : v.f64;
            // Truncation toward zero, saturated; NaN counts as 0.
            if (std::isnan(d)) {
                *out = 0;
            } else if (d >= 9223372036854775807.0) {
                *out = INT64_MAX;
            } else if (d <= -9223372036854775808.0) {
                *out = INT64_MIN;
            } else {
                *out = int64_t(d);
            }
            return true;
        }
        default: return false;
    }
}

bool as_f64(const Grid_Cell_Value& v, double* out) {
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

uint8_t truth_rank(const Grid_Cell_Value& v) {
    switch (v.kind) {
        case Grid_Cell_Kind::Bool: return v.b ? 2 : 1;
        case Grid_Cell_Kind::I32: return v.i32 != 0 ? 2 : 1;
        case Grid_Cell_Kind::I64: return v.i64 != 0 ? 2 : 1;
        case Grid_Cell_Kind::U64: return v.u64 != 0 ? 2 : 1;
        case Grid_Cell_Kind::F32: return (v.f32 != 0.0f || std::isnan(v.f32)) ? 2 : 1;
        case Grid_Cell_Kind::F64: return (v.f64 != 0.0 || std::isnan(v.f64)) ? 2 : 1;
        case Grid_Cell_Kind::String: return v.str.empty() ? 1 : 2;
        default: return 0;
    }
}

Key_Column build_keys(const Parquet_Model* m, const Grid_Sort_Criterion& c) {
    Key_Column k;
    k.descending = c.direction == Grid_Sort_Direction::Descending;
    const Grid_Column_Type type = c.column_index >= 0 && c.column_index < m->column_count
                                      ? m->column_types[size_t(c.column_index)]
                                      : Grid_Column_Type::Unknown;
    switch (type) {
        case Grid_Column_Type::Int32:
        case Grid_Column_Type::Int64:
        case Grid_Column_Type::Timestamp:
        case Grid_Column_Type::Date32: k.kind = Key_Kind::Int; break;
        case Grid_Column_Type::Float32:
        case Grid_Column_Type::Float64: k.kind = Key_Kind::Float; break;
        case Grid_Column_Type::Bool: k.kind = Key_Kind::Truth; break;
        default: k.kind = Key_Kind::Text; break;
    }
    const size_t n = size_t(m->row_count);
    k.rank.resize(n);
    if (k.kind == Key_Kind::Int) k.ints.resize(n);
    if (k.kind == Key_Kind::Float) k.reals.resize(n);
    if (k.kind == Key_Kind::Text) k.texts.resize(n);
    // Binary bytes order as their hex does; intervals and fixed-length
    // values have no reading but their text.
    const bool by_text = c.column_index >= 0 && c.column_index < int64_t(m->cell_texts.size()) &&
                         (m->cell_texts[size_t(c.column_index)] == Parquet_Cell_Text::Interval ||
                          m->arrow_types[size_t(c.column_index)] == Arrow_Type::FIXED_SIZE_BINARY);
    for (size_t r = 0; r < n; ++r) {
        const Grid_Cell_Value v =
            by_text ? shown_value(m, int64_t(r), c.column_index) : data_value(m, int64_t(r), c.column_index);
        switch (k.kind) {
            case Key_Kind::Int: k.rank[r] = as_i64(v, &k.ints[r]) ? 1 : 0; break;
            case Key_Kind::Float: {
                double d = 0;
                k.rank[r] = !as_f64(v, &d) ? 0 : std::isnan(d) ? 2 : 1;
                k.reals[r] = d;
                break;
            }
            case Key_Kind::Text:
                k.rank[r] = v.kind == Grid_Cell_Kind::String ? 1 : 0;
                if (k.rank[r]) k.texts[r] = v.str;
                break;
            case Key_Kind::Truth: k.rank[r] = truth_rank(v); break;
        }
    }
    return k;
}

int compare_text(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compare_key(const Key_Column& k, int64_t a, int64_t b) {
    const uint8_t ra = k.rank[size_t(a)], rb = k.rank[size_t(b)];
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra != 1) return 0;
    switch (k.kind) {
        case Key_Kind::Int: {
            const int64_t x = k.ints[size_t(a)], y = k.ints[size_t(b)];
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Key_Kind::Float: {
            const double x = k.reals[size_t(a)], y = k.reals[size_t(b)];
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Key_Kind::Text: return compare_text(k.texts[size_t(a)], k.texts[size_t(b)]);
        case Key_Kind::Truth: return 0;
    }
    return 0;
}

// Unsigned images of keys that order like the keys.
uint64_t ordered_bits(int64_t v) { return uint64_t(v) ^ (uint64_t(1) << 63); }
uint64_t ordered_bits(double v) {
    if (v == 0) v = 0;  // -0 and +0 tie, as they compare equal
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b >> 63) ? ~b : b ^ (uint64_t(1) << 63);
}

// `keys` and `rows` hold the present values' images and data rows (the
// first `m` entries); `spare_*` are as large. Sorted in place (the result
// may end up in the spare arrays, which are then swapped in).
void radix_sort(std::vector<uint64_t>* keys, std::vector<uint32_t>* rows, std::vector<uint64_t>* spare_keys,
                std::vector<uint32_t>* spare_rows, size_t m) {
    uint64_t all_or = 0, all_and = ~uint64_t(0);
    for (size_t i = 0; i < m; ++i) all_or |= (*keys)[i], all_and &= (*keys)[i];
    std::vector<size_t> count(65536);
    for (int shift = 0; shift < 64; shift += 16) {
        // A digit every key shares moves nothing.
        if ((((all_or ^ all_and) >> shift) & 0xFFFF) == 0) continue;
        std::fill(count.begin(), count.end(), 0);
        const uint64_t* ka = keys->data();
        for (size_t i = 0; i < m; ++i) ++count[(ka[i] >> shift) & 0xFFFF];
        size_t sum = 0;
        for (size_t& c : count) {
            const size_t here = c;
            c = sum;
            sum += here;
        }
        const uint32_t* ra = rows->data();
        uint64_t* kb = spare_keys->data();
        uint32_t* rb = spare_rows->data();
        for (size_t i = 0; i < m; ++i) {
            const size_t at = count[(ka[i] >> shift) & 0xFFFF]++;
            kb[at] = ka[i];
            rb[at] = ra[i];
        }
        keys->swap(*spare_keys);
        rows->swap(*spare_rows);
    }
}

// The same sort when the spread of the keys and the row numbers fit one
// 64-bit word together: each entry is (key - smallest key) above its row, so
// a pass moves 8 bytes rather than 12, and only the bits in which keys
// differ are sorted, in digits of at most 11 bits whose counts stay in the
// first-level cache (keys of 30 bits take three passes, not two passes over
// 65536 counters). The rows come in increasing order and every pass is
// stable, so ties keep data-row order. Returns false, touching nothing,
// when they do not fit.
bool radix_sort_packed(std::vector<uint64_t>* keys, std::vector<uint32_t>* rows, std::vector<uint64_t>* spare,
                       size_t m, size_t row_limit) {
    uint64_t* ka = keys->data();
    uint64_t lo = ~uint64_t(0), hi = 0;
    for (size_t i = 0; i < m; ++i) lo = std::min(lo, ka[i]), hi = std::max(hi, ka[i]);
    const int key_bits = hi == lo ? 0 : 64 - __builtin_clzll(hi - lo);
    const int row_bits = row_limit < 2 ? 1 : 64 - __builtin_clzll(uint64_t(row_limit - 1));
    if (key_bits + row_bits > 64) return false;
    const uint32_t* ra = rows->data();
    for (size_t i = 0; i < m; ++i) ka[i] = ((ka[i] - lo) << row_bits) | ra[i];
    if (key_bits > 0) {
        const int passes = (key_bits + 10) / 11;
        const int width = (key_bits + passes - 1) / passes;
        const uint64_t mask = (uint64_t(1) << width) - 1;
        std::vector<size_t> count(size_t(passes) << width, 0);
        for (size_t i = 0; i < m; ++i) {
            const uint64_t k = ka[i] >> row_bits;
            for (int p = 0; p < passes; ++p) ++count[(size_t(p) << width) + ((k >> (p * width)) & mask)];
        }
        for (int p = 0; p < passes; ++p) {
            size_t* c = count.data() + (size_t(p) << width);
            size_t sum = 0;
            for (size_t d = 0; d <= mask; ++d) {
                const size_t here = c[d];
                c[d] = sum;
                sum += here;
            }
            const int shift = row_bits + p * width;
            const uint64_t* from = keys->data();
            uint64_t* to = spare->data();
            for (size_t i = 0; i < m; ++i) to[c[(from[i] >> shift) & mask]++] = from[i];
            keys->swap(*spare);
        }
    }
    const uint64_t row_mask = row_bits == 64 ? ~uint64_t(0) : (uint64_t(1) << row_bits) - 1;
    const uint64_t* sorted = keys->data();
    uint32_t* out = rows->data();
    for (size_t i = 0; i < m; ++i) out[i] = uint32_t(sorted[i] & row_mask);
    return true;
}

// One numeric key over at most 2^32 rows: the present values are
// radix-sorted on an unsigned image of the key that orders like the key,
// 16 bits per pass. LSD radix sorting is stable, so ties keep data-row
// order, as the comparison sort does; missing values keep theirs at one
// end, NaN at the other.
bool sort_single_numeric(Parquet_Grid_Context* c, const Grid_Sort_Criterion& cr) {
    const Parquet_Model* m = c->model;
    const int64_t col = cr.column_index;
    if (col < 0 || col >= m->column_count || m->row_count > int64_t(UINT32_MAX)) return false;
    const Grid_Column_Type type = m->column_types[size_t(col)];
    bool is_int = false;
    switch (type) {
        case Grid_Column_Type::Int32:
        case Grid_Column_Type::Int64:
        case Grid_Column_Type::Timestamp:
        case Grid_Column_Type::Date32: is_int = true; break;
        case Grid_Column_Type::Float32:
        case Grid_Column_Type::Float64: break;
        default: return false;
    }
    const bool descending = cr.direction == Grid_Sort_Direction::Descending;
    const size_t n = size_t(m->row_count);
    for (int i = 0; i < 2; ++i) {
        if (c->scratch_keys[i].size() < n) c->scratch_keys[i].resize(n);
        if (c->scratch_rows[i].size() < n) c->scratch_rows[i].resize(n);
    }
    std::vector<int64_t>& out = c->sorted_indices;
    // Missing rows go to the front of `out` as they come, NaN rows to the
    // back of the spare row array; present ones into the key arrays.
    size_t present = 0, missing = 0, nan = 0;
    uint64_t* keys = c->scratch_keys[0].data();
    uint32_t* rows = c->scratch_rows[0].data();
    uint32_t* nan_rows = c->scratch_rows[1].data();
    const Arrow_Table t = table_of(m);
    // A 64-bit integer column is read as it is stored, without making each
    // value a cell first: the same value, or missing where the cell would be.
    const Arrow_Array* int64_array = size_t(col) < m->arrow_types.size() && size_t(col) < m->arrays.size() &&
                                             m->arrow_types[size_t(col)] == Arrow_Type::INT64
                                         ? m->arrays[size_t(col)]
                                         : nullptr;
    for (size_t r = 0; r < n; ++r) {
        uint64_t image;
        if (int64_array) {
            int64_t x;
            if (int64_t(r) >= int64_array->length || !array_view_get_i64(int64_array, int64_t(r), &x)) {
                out[missing++] = int64_t(r);
                continue;
            }
            image = ordered_bits(x);
        } else if (is_int) {
            const Grid_Cell_Value v = arrow_table_get_value(&t, int64_t(r), col);
            int64_t x;
            if (!as_i64(v, &x)) {
                out[missing++] = int64_t(r);
                continue;
            }
            image = ordered_bits(x);
        } else {
            const Grid_Cell_Value v = arrow_table_get_value(&t, int64_t(r), col);
            double d;
            if (!as_f64(v, &d)) {
                out[missing++] = int64_t(r);
                continue;
            }
            if (std::isnan(d)) {
                nan_rows[nan++] = uint32_t(r);
                continue;
            }
            image = ordered_bits(d);
        }
        keys[present] = descending ? ~image : image;
        rows[present] = uint32_t(r);
        ++present;
    }
    std::vector<uint32_t> nans(nan_rows, nan_rows + nan);
    if (!radix_sort_packed(&c->scratch_keys[0], &c->scratch_rows[0], &c->scratch_keys[1], present, n))
        radix_sort(&c->scratch_keys[0], &c->scratch_rows[0], &c->scratch_keys[1], &c->scratch_rows[1], present);
    // Ascending: missing, numbers, NaN. Descending: NaN, numbers, missing,
    // each group in data-row order among equals.
    const uint32_t* sorted = c->scratch_rows[0].data();
    if (!descending) {
        size_t at = missing;
        for (size_t i = 0; i < present; ++i) out[at++] = sorted[i];
        for (uint32_t r : nans) out[at++] = r;
    } else {
        // The missing rows move from the front to the back.
        std::move_backward(out.begin(), out.begin() + ptrdiff_t(missing), out.begin() + ptrdiff_t(n));
        size_t at = 0;
        for (uint32_t r : nans) out[at++] = r;
        for (size_t i = 0; i < present; ++i) out[at++] = sorted[i];
    }
    return true;
}

// ---- Table procedures -------------------------------------------------------------------------

std::string_view parquet_get_column_name(int64_t column, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c || !c->model || column < 0 || column >= int64_t(c->model->column_names.size())) return {};
    return c->model->column_names[size_t(column)];
}

Grid_Column_Type parquet_get_column_type(int64_t column, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c || !c->model || column < 0 || column >= int64_t(c->model->column_types.size()))
        return Grid_Column_Type::Unknown;
    return c->model->column_types[size_t(column)];
}

Grid_Sort_State parquet_get_sort_state(int64_t column, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c) return {};
    return grid_sort_keys_state(c->sort_keys, column);
}

}  // namespace

Grid_Column_Type parquet_arrow_to_column_type(Arrow_Type type) {
    switch (type) {
        case Arrow_Type::BOOL: return Grid_Column_Type::Bool;
        case Arrow_Type::UINT8:
        case Arrow_Type::INT8:
        case Arrow_Type::UINT16:
        case Arrow_Type::INT16:
        case Arrow_Type::INT32:
        case Arrow_Type::INTERVAL_MONTHS: return Grid_Column_Type::Int32;
        // UINT32 values come out as 64-bit integers, so the column is one.
        case Arrow_Type::UINT32:
        case Arrow_Type::UINT64:
        case Arrow_Type::INT64:
        case Arrow_Type::INTERVAL_DAY_TIME: return Grid_Column_Type::Int64;
        case Arrow_Type::HALF_FLOAT:
        case Arrow_Type::FLOAT: return Grid_Column_Type::Float32;
        case Arrow_Type::DOUBLE: return Grid_Column_Type::Float64;
        case Arrow_Type::STRING:
        case Arrow_Type::BINARY:
        case Arrow_Type::DICTIONARY:
        case Arrow_Type::LARGE_STRING:
        case Arrow_Type::LARGE_BINARY:
        // Shown as text made from the value.
        case Arrow_Type::INTERVAL_MONTH_DAY_NANO:
        case Arrow_Type::FIXED_SIZE_BINARY: return Grid_Column_Type::String;
        case Arrow_Type::DATE32: return Grid_Column_Type::Date32;
        case Arrow_Type::DATE64:
        case Arrow_Type::TIMESTAMP:
        case Arrow_Type::TIME32:
        case Arrow_Type::TIME64:
        case Arrow_Type::DURATION: return Grid_Column_Type::Timestamp;
        default: return Grid_Column_Type::Unknown;
    }
}

Parquet_Model* parquet_model_create(std::string_view path) {
    const std::string p(path);
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0) return nullptr;
    auto* m = new Parquet_Model;
    m->allocator = arrow_heap_allocator();
    Error_Code error = Error_Code::OK;
    m->reader = parquet_reader_open(p.c_str(), m->allocator, &error);
    if (!m->reader) {
        delete m;
        return nullptr;
    }
    const File_Meta_Data* meta = parquet_reader_parse_metadata(m->reader, &error);
    if (!meta || error != Error_Code::OK) {
        parquet_reader_close(m->reader);
        delete m;
        return nullptr;
    }
    m->row_count = std::max<int64_t>(meta->num_rows, 0);
    // One grid column per leaf: names, chunks and arrays are all indexed by
    // leaf, so nested schemas keep every column under its own name.
    m->column_count = meta->schema_count > 0 ? parquet_schema_leaf_count(meta->schema, meta->schema_count) : 0;
    for (int64_t i = 1; i < meta->schema_count; ++i) {
        const Schema_Element& e = meta->schema[i];
        if (e.num_children <= 0)
            m->column_names.emplace_back(reinterpret_cast<const char*>(e.name.data), size_t(e.name.size));
    }
    if (int64_t(m->column_names.size()) < m->column_count) {
        parquet_reader_close(m->reader);
        delete m;
        return nullptr;
    }
    m->column_names.resize(size_t(m->column_count));
    m->arrays.assign(size_t(m->column_count), nullptr);
    m->arrow_types.assign(size_t(m->column_count), Arrow_Type::UNINITIALIZED);
    m->column_types.assign(size_t(m->column_count), Grid_Column_Type::Unknown);
    m->cell_texts.assign(size_t(m->column_count), Parquet_Cell_Text::Value);
    m->refusals.assign(size_t(m->column_count), std::string());

    int64_t loaded = 0;
    for (int64_t c = 0; c < m->column_count; ++c) {
        Arrow_Type first = Arrow_Type::UNINITIALIZED;
        if (parquet_column_arrow_type(m->reader, c, &first) != Error_Code::OK) first = Arrow_Type::UNINITIALIZED;
        m->arrow_types[size_t(c)] = first;
        Arrow_Array* array = nullptr;
        Arrow_Type read_type = Arrow_Type::UNINITIALIZED;
        const Error_Code read =
            parquet_column_to_arrow_all_row_groups(m->reader, c, m->allocator, &array, &read_type);
        if (read != Error_Code::OK || !array) {
            if (array) array_free(array, m->allocator);
            m->refusals[size_t(c)] = parquet_column_failure_text(
                meta, c, read != Error_Code::OK ? read : Error_Code::INVALID_FORMAT, &m->reader->refusal);
            continue;
        }
        m->arrays[size_t(c)] = array;
        if (m->arrow_types[size_t(c)] == Arrow_Type::UNINITIALIZED || read_type != Arrow_Type::UNINITIALIZED)
            m->arrow_types[size_t(c)] = read_type;
        if (m->arrow_types[size_t(c)] == Arrow_Type::UNINITIALIZED)
            m->arrow_types[size_t(c)] = infer_from_buffers(array);
        m->column_types[size_t(c)] = parquet_arrow_to_column_type(m->arrow_types[size_t(c)]);
        m->cell_texts[size_t(c)] = cell_text_of(meta, c, m->arrow_types[size_t(c)]);
        ++loaded;
    }
    if (loaded == 0) {
        destroy_parquet_model(m);
        return nullptr;
    }
    return m;
}

void destroy_parquet_model(Parquet_Model* m) {
    if (!m) return;
    for (Arrow_Array* a : m->arrays) {
        if (a) array_free(a, m->allocator);
    }
    parquet_reader_close(m->reader);
    delete m;
}

void parquet_sort_rows(Parquet_Grid_Context* c) {
    if (!c || !c->model) return;
    const Parquet_Model* m = c->model;
    std::vector<int64_t>& idx = c->sorted_indices;
    idx.resize(size_t(m->row_count));
    std::iota(idx.begin(), idx.end(), int64_t(0));
    std::vector<const Grid_Sort_Criterion*> active;
    for (const Grid_Sort_Criterion& cr : c->sort_keys.criteria)
        if (cr.direction != Grid_Sort_Direction::None) active.push_back(&cr);
    if (active.empty() || m->row_count < 2) return;
    if (active.size() == 1 && sort_single_numeric(c, *active[0])) return;
    std::vector<Key_Column> keys;
    for (const Grid_Sort_Criterion* cr : active) keys.push_back(build_keys(m, *cr));
    std::stable_sort(idx.begin(), idx.end(), [&keys](int64_t a, int64_t b) {
        for (const Key_Column& k : keys) {
            const int r = compare_key(k, a, b);
            if (r != 0) return k.descending ? r > 0 : r < 0;
        }
        return false;
    });
}

int64_t parquet_row_count(Grid_Region region, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c || !c->model || region != Grid_Region::Body) return 0;
    return c->model->row_count;
}

int64_t parquet_column_count(Grid_Region region, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c || !c->model) return 0;
    return region == Grid_Region::Body || region == Grid_Region::Column_Header ? c->model->column_count : 0;
}

Grid_Cell_Value parquet_get_cell_value(int64_t row, int64_t column, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c || !c->model) return Grid_Cell_Value{};
    int64_t data_row = row;
    if (row >= 0 && row < int64_t(c->sorted_indices.size())) data_row = c->sorted_indices[size_t(row)];
    return shown_value(c->model, data_row, column);
}

bool parquet_map_row(int64_t row, int64_t* data_row, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    *data_row = row;
    if (c && row >= 0 && row < int64_t(c->sorted_indices.size())) *data_row = c->sorted_indices[size_t(row)];
    return true;
}

void parquet_on_header_click(int64_t column, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c) return;
    grid_sort_keys_toggle(&c->sort_keys, parquet_get_column_name(column, userdata), column);
    parquet_sort_rows(c);
}

void parquet_on_header_shift_click(int64_t column, void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c) return;
    grid_sort_keys_add(&c->sort_keys, parquet_get_column_name(column, userdata), column);
    parquet_sort_rows(c);
}

Parquet_Grid_Result create_parquet_grid_interface(std::string_view path) {
    Parquet_Model* m = parquet_model_create(path);
    if (!m) return {};
    auto* c = new Parquet_Grid_Context;
    c->model = m;
    grid_sort_keys_init(&c->sort_keys, 3);
    c->grid_core.row_count = parquet_row_count;
    c->grid_core.column_count = parquet_column_count;
    c->grid_core.get_cell_value = parquet_get_cell_value;
    c->grid_core.get_column_name = parquet_get_column_name;
    c->grid_core.get_column_type = parquet_get_column_type;
    c->grid_state.get_sort_state = parquet_get_sort_state;
    c->grid_interaction.on_header_click = parquet_on_header_click;
    c->grid_interaction.on_header_shift_click = parquet_on_header_shift_click;
    c->interface.core = &c->grid_core;
    c->interface.state = &c->grid_state;
    c->interface.interaction = &c->grid_interaction;
    c->interface.map_row = parquet_map_row;
    c->interface.destroy = parquet_interface_destroy;
    c->interface.userdata = c;
    parquet_sort_rows(c);
    return {&c->interface, c, true};
}

void parquet_interface_destroy(void* userdata) {
    Parquet_Grid_Context* c = ctx_of(userdata);
    if (!c) return;
    destroy_parquet_model(c->model);
    grid_sort_keys_destroy(&c->sort_keys);
    delete c;
}

std::vector<std::string> parquet_grid_refusals(const Grid_Interface* interface) {
    std::vector<std::string> out;
    if (!interface || interface->destroy != parquet_interface_destroy) return out;
    const Parquet_Grid_Context* c = ctx_of(interface->userdata);
    if (!c || !c->model) return out;
    for (const std::string& r : c->model->refusals)
        if (!r.empty()) out.push_back(r);
    return out;
}

std::string parquet_grid_status(const Grid_Interface* interface) {
    std::string text;
    for (const std::string& refused : parquet_grid_refusals(interface))
        text += (text.empty() ? "Not read: " : "; ") + refused;
    return text;
}

Grid_Interface* parquet_grid_factory(const Grid_Model_Params* params) {
    if (!params) return nullptr;
    auto it = params->find("path");
    if (it == params->end() || it->second.empty()) return nullptr;
    return create_parquet_grid_interface(it->second).interface;
}
