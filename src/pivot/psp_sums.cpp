// Per-node sums of a value column into the aggregate cache.
#include "psp_context.h"
#include "run_shares.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>

namespace {

template <typename T>
using Scratch = std::vector<T, Uninit_Allocator<T>>;  // from the group-by's pool of kept blocks

double sum_rows(const PSP_Context* ctx, std::span<const double> values, int64_t begin, int64_t end) {
    const int64_t nv = int64_t(values.size());
    double sum = 0;
    for (int64_t p = begin; p < end; p++) {
        // The rows of a group are scattered over the table: fetch ahead.
        if (p + 32 < end) {
            int64_t ahead = ctx->row_ids[size_t(p + 32)];
            if (ahead >= 0 && ahead < nv) __builtin_prefetch(values.data() + ahead);
        }
        int64_t r = ctx->row_ids[size_t(p)];
        if (r >= 0 && r < nv) sum += values[size_t(r)];
    }
    return sum;
}

// Leaves summed in group order: each leaf adds its rows one after another,
// reading the values wherever its rows lie in the table.
void sum_leaves_in_group_order(const PSP_Context* ctx, std::span<const double> values,
                               const Scratch<int64_t>& leaves, int64_t leaf_rows, unsigned threads,
                               Scratch<double>* sums) {
    const Dense_Tree& t = ctx->tree;
    auto sum_leaves = [&](size_t first, size_t last) {
        for (size_t i = first; i < last; i++) {
            int64_t k = leaves[i];
            (*sums)[size_t(k)] = sum_rows(ctx, values, t.row_begin[size_t(k)], t.row_end[size_t(k)]);
        }
    };
    if (threads <= 1) {
        sum_leaves(0, leaves.size());
        return;
    }
    // Contiguous runs of leaves of about equal row counts, one per thread.
    std::vector<size_t> cut{0};
    int64_t acc = 0, share = leaf_rows / int64_t(threads) + 1;
    for (size_t i = 0; i < leaves.size(); i++) {
        acc += t.row_end[size_t(leaves[i])] - t.row_begin[size_t(leaves[i])];
        if (acc >= share * int64_t(cut.size()) && cut.size() < threads) cut.push_back(i + 1);
    }
    cut.push_back(leaves.size());
    run_shares(cut.size() - 1, [&](size_t w) { sum_leaves(cut[w], cut[w + 1]); });
}

// Group order reads one value per row from a random place in the table,
// nearly always a cache miss. Reading the table in order instead, each
// thread adding a slice of rows into its own sum per key, streams the
// values and codes; but it adds in another order, which for arbitrary
// doubles rounds differently. So this path is taken only where no addition
// rounds at all: every value a whole number and the rows times the largest
// magnitude below 2^53, so every partial sum is an exact integer and the
// order cannot change a result. Otherwise it gives up and the caller sums
// in group order.
constexpr uint64_t TABLE_ORDER_MAX_KEYS = uint64_t(1) << 20;
constexpr size_t TABLE_ORDER_MAX_COLS = 16;
constexpr int64_t TABLE_ORDER_AHEAD = 16;


// One thread's share of the table-order sums.
struct Slice {
    const int32_t* const* codes;
    const uint64_t* mult;
    size_t nc;
    uint64_t P;
    const double* values;
    int64_t begin, end;
    double* sum_of;  // P + 1 entries, the last for rows whose key is out of range
};

// Adds the slice's rows into its sums per key, in chunks: the chunk's keys
// and the test of its values come first, in loops without dependences
// between rows, then the additions. False as soon as a value is not a whole
// number or a key is out of range, or when another share failed. NC is the column count, 0 for any.
template <size_t NC>
bool add_slice(const Slice& s, double* largest, const std::atomic<bool>& failed) {
    constexpr int64_t CHUNK = 256;
    const size_t nc = NC ? NC : s.nc;
    uint32_t keys[CHUNK];
    double max_abs = 0;
    int64_t chunks = 0;
    for (int64_t c0 = s.begin; c0 < s.end; c0 += CHUNK) {
        const int64_t m = std::min(CHUNK, s.end - c0);
        const double* v = s.values + c0;
        bool out_of_range = false, whole = true;
        for (int64_t j = 0; j < m; j++) {
            uint64_t k = 0;
            for (size_t i = 0; i < nc; i++) k += s.mult[i] * uint64_t(uint32_t(s.codes[i][c0 + j]));
            out_of_range |= k >= s.P;
            keys[j] = uint32_t(k < s.P ? k : s.P);
        }
        for (int64_t j = 0; j < m; j++) {
            // Adding and taking away 2^52 rounds a fraction away and leaves
            // a whole number as it is; NaN compares unequal. Magnitudes too
            // large to add exactly fail the test of the largest one after.
            const double a = std::fabs(v[j]);
            max_abs = a > max_abs ? a : max_abs;
            whole &= (a + 0x1p52) - 0x1p52 == a;
        }
        if (out_of_range || !whole) return false;
        for (int64_t j = 0; j < m; j++) {
            // With many keys the sums outgrow the nearest cache: fetch the
            // one a row a little ahead adds to.
            if (j + TABLE_ORDER_AHEAD < m) __builtin_prefetch(s.sum_of + keys[j + TABLE_ORDER_AHEAD], 1);
            s.sum_of[keys[j]] += v[j];
        }
        if (++chunks % 256 == 0 && failed.load(std::memory_order_relaxed)) return false;
    }
    *largest = max_abs;
    return true;
}

bool sum_leaves_in_table_order(const PSP_Context* ctx, std::span<const double> values,
                               const Scratch<int64_t>& leaves, int64_t leaf_rows, unsigned threads,
                               Scratch<double>* sums) {
    const Dense_Tree& t = ctx->tree;
    const int64_t n = int64_t(ctx->row_ids.size());
    const size_t nc = ctx->pivot_columns.size();
    // Every row must be in exactly one leaf, and the leaves are the groups
    // of the codes, as creation leaves them.
    if (leaf_rows != n || nc == 0 || nc > TABLE_ORDER_MAX_COLS) return false;
    const int32_t* codes[TABLE_ORDER_MAX_COLS];
    uint64_t mult[TABLE_ORDER_MAX_COLS];
    uint64_t P = 1;
    for (size_t i = nc; i-- > 0;) {
        const pivot::Arrow_Column& c = ctx->pivot_columns[i];
        if (!c.dict_indices || c.length < n || c.cardinality <= 0) return false;
        codes[i] = c.dict_indices;
        mult[i] = P;
        P *= uint64_t(c.cardinality);
        if (P > TABLE_ORDER_MAX_KEYS || P > uint64_t(n)) return false;  // sums per key would outweigh the rows
    }
    auto key_of = [&](int64_t r) {
        uint64_t k = 0;
        for (size_t i = 0; i < nc; i++) k += mult[i] * uint64_t(uint32_t(codes[i][r]));
        return k;
    };
    // Every slice's sums per key, the last entry of each for rows whose key
    // is out of range.
    const size_t stride = size_t(P) + 1;
    Scratch<uint32_t> leaf_key;
    Scratch<double> by_key;
    std::vector<double> largest(threads, 0.0);  // largest magnitude per slice
    try {
        leaf_key.resize(leaves.size());
        by_key.resize(stride * threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The key of every leaf, from its first row; each worker finds those of
    // a share of the leaves, since every one is a read at a random place.
    auto find_leaf_keys = [&](size_t first, size_t last) {
        for (size_t i = first; i < last; i++) {
            const int64_t b = t.row_begin[size_t(leaves[i])];
            if (b >= t.row_end[size_t(leaves[i])] || b < 0 || b >= n) return false;
            const int64_t r = ctx->row_ids[size_t(b)];
            if (r < 0 || r >= n) return false;
            const uint64_t k = key_of(r);
            if (k >= P) return false;
            leaf_key[i] = uint32_t(k);
        }
        return true;
    };

    const int64_t rows = std::min<int64_t>(n, int64_t(values.size()));  // rows past the values count nothing
    const double* v = values.data();
    // Values with fractions usually show them at once: a look at the first
    // rows spares starting the threads in vain.
    bool whole = true;
    for (int64_t r = 0; r < std::min<int64_t>(rows, 4096); r++) {
        const double a = std::fabs(v[r]);
        whole &= (a + 0x1p52) - 0x1p52 == a;
    }
    if (!whole) return false;
    std::atomic<bool> failed{false};
    run_shares(threads, [&](size_t w) {
        if (!find_leaf_keys(leaves.size() * w / threads, leaves.size() * (w + 1) / threads)) {
            failed = true;
            return;
        }
        double* sum_of = by_key.data() + stride * w;
        prefault_for_write(sum_of, stride * sizeof(double));
        std::fill(sum_of, sum_of + stride, 0.0);
        Slice s{codes, mult, nc, P, v, rows * int64_t(w) / int64_t(threads), rows * int64_t(w + 1) / int64_t(threads),
                sum_of};
        const bool ok = nc == 1 ? add_slice<1>(s, &largest[w], failed)
                        : nc == 2 ? add_slice<2>(s, &largest[w], failed)
                                  : add_slice<0>(s, &largest[w], failed);
        if (!ok) failed = true;
    });
    if (failed) return false;
    if (!(*std::max_element(largest.begin(), largest.end()) * double(rows) < 0x1p53)) return false;
    for (size_t i = 0; i < leaves.size(); i++) {
        double sum = 0;
        for (size_t w = 0; w < threads; w++) sum += by_key[stride * w + leaf_key[i]];
        (*sums)[size_t(leaves[i])] = sum;
    }
    return true;
}

}  // namespace

void psp_cache_store_sums(PSP_Context* ctx, std::span<const double> values, Agg_Idx agg) {
    const Dense_Tree& t = ctx->tree;
    if (t.node_len <= 0) return;
    Scratch<double> sums;
    reserve_prefaulted(&sums, size_t(t.node_len));
    sums.assign(size_t(t.node_len), 0.0);
    auto is_leaf = [&](int64_t k) { return !(t.nchild[size_t(k)] > 0 && t.fcidx[size_t(k)] > k); };

    Scratch<int64_t> leaves;
    reserve_prefaulted(&leaves, size_t(t.node_len));
    int64_t leaf_rows = 0;
    for (int64_t k = 0; k < t.node_len; k++)
        if (is_leaf(k)) {
            leaves.push_back(k);
            leaf_rows += std::max<int64_t>(0, t.row_end[size_t(k)] - t.row_begin[size_t(k)]);
        }
    unsigned threads = leaf_rows >= 200000 ? std::max(1u, std::min(8u, std::thread::hardware_concurrency())) : 1u;
    if (threads <= 1 || !sum_leaves_in_table_order(ctx, values, leaves, leaf_rows, threads, &sums))
        sum_leaves_in_group_order(ctx, values, leaves, leaf_rows, threads, &sums);
    // Inner nodes from their children; children have higher indexes.
    for (int64_t k = t.node_len - 1; k >= 0; k--) {
        if (!is_leaf(k)) {
            double sum = 0;
            for (int64_t c = t.fcidx[size_t(k)]; c < t.fcidx[size_t(k)] + t.nchild[size_t(k)] && c < t.node_len; c++)
                sum += sums[size_t(c)];
            sums[size_t(k)] = sum;
        }
        pivot_cache_set(&ctx->cache, uint32_t(k), agg, Aggregate_Value{sums[size_t(k)], 1, 0, false});
    }
}
