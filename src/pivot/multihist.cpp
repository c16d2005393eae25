// Multi-histogram counting-sort group-by, its single-threaded form and the
// sort-based form used when dense histograms would not pay off.
#include "multihist.h"
#include "run_shares.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;
// Below this a buffer spans too few huge pages for the alignment to pay.
constexpr size_t HUGE_BUFFER_MIN = size_t(4) << 20;

}  // namespace

namespace {

constexpr size_t PAGE_BYTES = 4096;

// Freed blocks are kept for later requests of the same rounded size: a
// pivot is typically rebuilt over a table of the same length, and the pages
// of a fresh block cost more to fault in, above all in a virtual machine,
// than the group-by's own work on them. Besides the row list, the
// histograms and scratch of the group-by and of the sums come and go within
// each call, so a few dozen blocks are kept, within a byte budget that one
// block of any size may exceed. A kept block that several requests in a row
// did not fit is not going to be asked for any more and is freed.
constexpr size_t POOL_MIN = size_t(256) << 10;
constexpr size_t POOL_SLOTS = 32;
constexpr size_t POOL_BUDGET = size_t(256) << 20;
constexpr int POOL_MAX_MISSES = 64;

struct Spare_Block {
    void* p = nullptr;
    size_t bytes = 0;
    int misses = 0;
};
std::mutex spare_mutex;
Spare_Block spares[POOL_SLOTS];
size_t spare_count = 0;  // spares[0 .. spare_count-1] are held, oldest first
size_t spare_total = 0;

size_t pool_rounded(size_t bytes) {
    const size_t unit = bytes >= HUGE_BUFFER_MIN ? HUGE_PAGE : PAGE_BYTES;
    return (bytes + unit - 1) / unit * unit;
}

void drop_spare(size_t i, void** freed) {
    *freed = spares[i].p;
    spare_total -= spares[i].bytes;
    for (size_t k = i + 1; k < spare_count; k++) spares[k - 1] = spares[k];
    spare_count--;
}

}  // namespace

void* alloc_row_buffer(size_t bytes) {
    if (bytes < POOL_MIN) return ::operator new(bytes);
    const size_t rounded = pool_rounded(bytes);
    void* stale[POOL_SLOTS];
    size_t stale_count = 0;
    {
        std::lock_guard<std::mutex> lock(spare_mutex);
        for (size_t i = spare_count; i-- > 0;)  // the most recent first
            if (spares[i].bytes == rounded) {
                void* p = nullptr;
                drop_spare(i, &p);
                return p;
            }
        for (size_t i = spare_count; i-- > 0;)
            if (++spares[i].misses >= POOL_MAX_MISSES) drop_spare(i, &stale[stale_count++]);
    }
    for (size_t i = 0; i < stale_count; i++) std::free(stale[i]);
    const bool huge = rounded >= HUGE_BUFFER_MIN;
    void* p = std::aligned_alloc(huge ? HUGE_PAGE : PAGE_BYTES, rounded);
    if (!p) throw std::bad_alloc();
    // Only advice: where huge pages are unavailable the buffer still works.
    if (huge) (void)madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void prefault_for_write(void* p, size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t PAGE = 4096;
    constexpr size_t PREFAULT_MIN = size_t(64) << 10;
    if (!p || bytes < PREFAULT_MIN) return;
    // Only whole pages inside the block: its neighbours are not ours to touch.
    const uintptr_t begin = (uintptr_t(p) + PAGE - 1) & ~(PAGE - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(PAGE - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

void free_row_buffer(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes < POOL_MIN) {
        ::operator delete(p);
        return;
    }
    const size_t rounded = pool_rounded(bytes);
    // The block just given back is the likeliest to be asked for next: the
    // oldest make room for it.
    void* evicted[POOL_SLOTS];
    size_t evicted_count = 0;
    {
        std::lock_guard<std::mutex> lock(spare_mutex);
        while (spare_count > 0 && (spare_count == POOL_SLOTS || spare_total + rounded > POOL_BUDGET))
            drop_spare(0, &evicted[evicted_count++]);
        spares[spare_count++] = Spare_Block{p, rounded, 0};
        spare_total += rounded;
    }
    for (size_t i = 0; i < evicted_count; i++) std::free(evicted[i]);
}

namespace {

using Columns = std::span<const pivot::Arrow_Column* const>;

constexpr uint64_t TWO_32 = uint64_t(1) << 32;

// Product of the cardinalities; false when it does not fit 64 bits.
bool key_space(Columns cols, uint64_t* p) {
    unsigned __int128 prod = 1;
    for (const pivot::Arrow_Column* c : cols) {
        if (!c || c->cardinality < 0) return false;
        prod *= unsigned(c->cardinality);
        if (prod > ~uint64_t(0)) return false;
    }
    *p = uint64_t(prod);
    return true;
}

// Code of column c for row r, or -1 when the row or code is out of range.
inline int64_t code_at(const pivot::Arrow_Column* c, int64_t r) {
    if (r < 0 || r >= c->length || !c->dict_indices) return -1;
    int32_t code = c->dict_indices[r];
    return code >= 0 && code < c->cardinality ? code : -1;
}

// A null rows pointer stands for the identity list 0 .. n-1.
struct Row_Source {
    const int64_t* rows = nullptr;
    int64_t n = 0;
    int64_t at(int64_t p) const { return rows ? rows[p] : p; }
};

template <typename Key>
struct Worker {
    Row_Source rows;
    Columns cols;
    const Key* mult = nullptr;
    int64_t begin = 0, end = 0;
    // Counts in phase 1, write cursors in phase 2. In the 32-bit form every
    // position is below 2^31, so 32-bit counters suffice and halve the
    // histogram's cache footprint.
    std::vector<Key, Uninit_Allocator<Key>> hist;  // zeroed by its own thread
    // This worker's rows' keys, begin .. end-1; null when the rows are read
    // in table order, where phase 2 computes them again from the codes.
    Key* keys = nullptr;
    int64_t* output = nullptr;
    bool bad = false;
};

constexpr size_t SEQ_MAX_COLS = 16;

// Rows in table order with every column long enough for all of them: the
// codes are read sequentially, so neither per-row bounds checks on the row
// nor prefetches are needed, only the code range check. Reading the codes
// twice then costs less than writing and reading back a key per row.
bool sequential_rows(Row_Source rows, Columns cols) {
    if (rows.rows || cols.size() > SEQ_MAX_COLS) return false;
    for (const pivot::Arrow_Column* c : cols)
        if (c->length < rows.n || !c->dict_indices) return false;
    return true;
}

template <typename Key>
bool phase1_sequential(Worker<Key>& w) {
    const size_t nc = w.cols.size();
    if (w.keys) return false;
    const int32_t* codes[SEQ_MAX_COLS];
    uint32_t card[SEQ_MAX_COLS];
    for (size_t i = 0; i < nc; i++) {
        codes[i] = w.cols[i]->dict_indices;
        card[i] = uint32_t(w.cols[i]->cardinality);
    }
    Key* hist = w.hist.data();
    bool bad = false;
    for (int64_t p = w.begin; p < w.end; p++) {
        Key k = 0;
        bool row_bad = false;
        for (size_t i = 0; i < nc; i++) {
            int32_t c = codes[i][p];
            row_bad |= uint32_t(c) >= card[i];  // negative codes wrap to large values
            k += w.mult[i] * Key(uint32_t(c));
        }
        if (row_bad) {
            bad = true;  // fails the whole call, so phase 2 never sees the row
            continue;
        }
        hist[size_t(k)]++;
    }
    w.bad = bad;
    return true;
}

template <typename Key>
void phase1(Worker<Key>& w) {
    const size_t nc = w.cols.size();
    prefault_for_write(w.hist.data(), w.hist.size() * sizeof(Key));
    std::fill(w.hist.begin(), w.hist.end(), Key(0));
    if (phase1_sequential(w)) return;
    for (int64_t p = w.begin; p < w.end; p++) {
        if (p + 64 < w.end) {
            int64_t ahead = w.rows.at(p + 64);
            for (size_t i = 0; i < nc; i++)
                if (ahead >= 0 && ahead < w.cols[i]->length) __builtin_prefetch(w.cols[i]->dict_indices + ahead);
        }
        int64_t r = w.rows.at(p);
        Key k = 0;
        bool ok = true;
        for (size_t i = 0; i < nc; i++) {
            int64_t c = code_at(w.cols[i], r);
            if (c < 0) {
                ok = false;
                break;
            }
            k += w.mult[i] * Key(c);
        }
        if (!ok) {
            w.bad = true;  // reported after the phase; the row is not counted
            w.keys[p - w.begin] = 0;
            continue;
        }
        w.keys[p - w.begin] = k;
        w.hist[size_t(k)]++;
    }
}

// The writes land at up to one cursor per key, effectively at random: the
// target of a row a few steps ahead is fetched early so that the cache
// misses overlap instead of queueing one after another.
template <typename Key>
void phase2_sequential(Worker<Key>& w) {
    constexpr int64_t AHEAD = 16;
    const size_t nc = w.cols.size();
    const int32_t* codes[SEQ_MAX_COLS];
    for (size_t i = 0; i < nc; i++) codes[i] = w.cols[i]->dict_indices;
    auto key_of = [&](int64_t p) {
        Key k = 0;
        for (size_t i = 0; i < nc; i++) k += w.mult[i] * Key(uint32_t(codes[i][p]));
        return k;
    };
    Key* hist = w.hist.data();
    int64_t* out = w.output;
    int64_t p = w.begin;
    for (; p + AHEAD < w.end; p++) {
        __builtin_prefetch(out + hist[size_t(key_of(p + AHEAD))], 1);
        out[hist[size_t(key_of(p))]++] = p;
    }
    for (; p < w.end; p++) out[hist[size_t(key_of(p))]++] = p;
}

template <typename Key>
void phase2(Worker<Key>& w) {
    if (!w.keys) {
        phase2_sequential(w);
        return;
    }
    constexpr int64_t AHEAD = 16;
    const Key* keys = w.keys - w.begin;
    Key* hist = w.hist.data();
    int64_t* out = w.output;
    int64_t p = w.begin;
    for (; p + AHEAD < w.end; p++) {
        __builtin_prefetch(out + hist[size_t(keys[p + AHEAD])], 1);
        Key k = keys[p];
        out[hist[size_t(k)]++] = w.rows.at(p);
    }
    for (; p < w.end; p++) {
        Key k = keys[p];
        out[hist[size_t(k)]++] = w.rows.at(p);
    }
}

// Rows in table order over a large key space: scattering each row straight
// to its key's cursor writes to as many places as there are keys, far more
// cache lines than stay resident, so nearly every write misses. Instead the
// rows are first spread over about a thousand buckets of consecutive keys
// (few enough cursors to stay in cache), and each bucket, small enough to be
// cached, is then spread over its keys. A bucket's range of the output is
// exactly its keys' ranges, and its rows arrive in table order, so the
// result is the one the direct scatter gives.
struct Bucket_Split {
    int shift = 0;                   // bucket of key k: k >> shift
    int64_t buckets = 0;
    std::vector<int64_t> cursor;     // per worker and bucket, write position of the first pass
    std::vector<int64_t> start;      // per bucket, first position; buckets + 1 entries
    std::vector<int64_t> first;      // per worker, first bucket of the second pass; T + 1 entries
    const uint32_t* key_start = nullptr;  // first position of every key
};

constexpr uint64_t SPLIT_MIN_KEYS = uint64_t(1) << 14;
// Histogram entries (keys times workers) from which the merge is shared out.
constexpr uint64_t MERGE_SPLIT_MIN = uint64_t(1) << 18;
constexpr int SPLIT_BUCKET_BITS = 10;
// A bucket is copied aside before it is spread; larger ones take the direct
// scatter rather than a large copy.
constexpr int64_t SPLIT_MAX_BUCKET_ROWS = int64_t(1) << 20;

// First pass: the row and its key within the bucket, packed into the
// output slot of the bucket (row below 2^31, key offset below 2^22).
void split_pass1(Worker<uint32_t>& w, Bucket_Split& b, size_t index) {
    const size_t nc = w.cols.size();
    const int32_t* codes[SEQ_MAX_COLS];
    for (size_t i = 0; i < nc; i++) codes[i] = w.cols[i]->dict_indices;
    int64_t* cursor = b.cursor.data() + index * size_t(b.buckets);
    const uint32_t low_mask = (uint32_t(1) << b.shift) - 1;
    int64_t* out = w.output;
    for (int64_t p = w.begin; p < w.end; p++) {
        uint32_t k = 0;
        for (size_t i = 0; i < nc; i++) k += w.mult[i] * uint32_t(codes[i][p]);
        out[cursor[k >> b.shift]++] = int64_t(uint64_t(k & low_mask) << 32 | uint64_t(p));
    }
}

// Second pass: the worker's buckets, each copied aside and spread over its
// keys in the order the first pass left them. `scratch` holds the worker's
// largest bucket, `cursor` one entry per key of a bucket.
void split_pass2(Worker<uint32_t>& w, const Bucket_Split& b, size_t index, int64_t* scratch, int64_t* cursor) {
    int64_t* out = w.output;
    const int64_t keys_per_bucket = int64_t(1) << b.shift;
    for (int64_t h = b.first[index]; h < b.first[index + 1]; h++) {
        const int64_t begin = b.start[size_t(h)], end = b.start[size_t(h + 1)];
        if (end == begin) continue;
        std::copy(out + begin, out + end, scratch);
        const uint32_t* starts = b.key_start + (h << b.shift);
        for (int64_t j = 0; j < keys_per_bucket; j++) cursor[j] = starts[j];
        for (int64_t i = 0; i < end - begin; i++) {
            const uint64_t e = uint64_t(scratch[i]);
            out[cursor[e >> 32]++] = int64_t(uint32_t(e));
        }
    }
}

template <typename Key>
bool dense_group_by(Row_Source rows, Columns cols, uint64_t P, int threads, Multihist_Result* out) {
    const int64_t n = rows.n;
    std::vector<Key> mult(cols.size());
    Key m = 1;
    for (size_t i = cols.size(); i-- > 0;) {
        mult[i] = m;
        m = Key(m * Key(cols[i]->cardinality));
    }
    int T = int(std::min<int64_t>(n, threads));
    // More workers than cores only adds histograms and write cursors that
    // compete for the cache; the grouping is the same for any count. (The
    // core count is asked only when it matters: the C library reads it from
    // a file at every call.)
    if (T > 1) {
        const int cores = int(std::thread::hardware_concurrency());
        if (cores > 0 && T > cores) T = cores;
    }
    if (T < 1) T = 1;
    std::vector<Worker<Key>> workers;
    workers.resize(size_t(T));
    int64_t base = n / T, extra = n % T, pos = 0;
    // One key list for all workers, each writing its own slice in full.
    std::vector<Key, Uninit_Allocator<Key>> keys;
    const bool sequential = sequential_rows(rows, cols);
    try {
        if (!sequential) keys.resize(size_t(n));
        for (int w = 0; w < T; w++) {
            Worker<Key>& wk = workers[size_t(w)];
            wk.rows = rows;
            wk.cols = cols;
            wk.mult = mult.data();
            wk.begin = pos;
            pos += base + (w < extra ? 1 : 0);
            wk.end = pos;
            if (!sequential) wk.keys = keys.data() + wk.begin;
            wk.hist.resize(size_t(P));
        }
        out->row_ids.resize(size_t(n));  // not zeroed: phase 2 writes every entry
        // Room for every group there can be, so the list is never copied.
        Kept_Vectors<Pivot_Group>::instance().take(&out->groups, size_t(std::min<uint64_t>(P, uint64_t(n))));
    } catch (const std::bad_alloc&) {
        return false;
    }
    run_shares(workers.size(), [&](size_t i) { phase1(workers[i]); });
    for (const Worker<Key>& w : workers)
        if (w.bad) return false;

    // Merge: groups in key order; each worker's cursor starts after the rows
    // of that key owned by earlier workers, which keeps equal keys stable.
    Bucket_Split split;
    bool two_pass = false;
    if constexpr (sizeof(Key) == 4) {
        two_pass = sequential && P >= SPLIT_MIN_KEYS;
        if (two_pass) {
            int bits = 0;
            while (bits < 32 && (uint64_t(1) << bits) < P) bits++;
            split.shift = bits - SPLIT_BUCKET_BITS;
            split.buckets = int64_t((P + (uint64_t(1) << split.shift) - 1) >> split.shift);
            try {
                split.cursor.assign(size_t(T) * size_t(split.buckets), 0);
                split.start.assign(size_t(split.buckets) + 1, 0);
                // The second pass reads key starts up to the end of the last
                // bucket, which may reach past P: worker 0's array holds them.
                workers[0].hist.resize(size_t(split.buckets) << split.shift);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
    }
    // The histograms through plain pointers: the loop writes through them,
    // so the workers' vector fields would otherwise be read again for
    // every key and worker.
    const size_t nw = workers.size();
    std::vector<Key*> hist_of(nw);
    for (size_t w = 0; w < nw; w++) hist_of[w] = workers[w].hist.data();
    const size_t bucket_stride = size_t(split.buckets);
    // The keys are merged in ranges, one per share, in two passes: the first
    // counts each range's rows and groups (and, for the bucketed scatter,
    // each worker's rows per bucket: a range holds whole buckets), the
    // second writes the cursors and groups from the range's first row and
    // group on. A histogram was filled on its worker's core, so reading all
    // of them from one thread waited on every line.
    const uint64_t unit = two_pass ? uint64_t(1) << split.shift : 1;
    const uint64_t units = (P + unit - 1) / unit;
    const size_t ranges = P * nw >= MERGE_SPLIT_MIN ? size_t(std::min<uint64_t>(nw, units)) : 1;
    std::vector<uint64_t> range_key(ranges + 1), range_row(ranges + 1, 0), range_group(ranges + 1, 0);
    for (size_t r = 0; r < ranges; r++) range_key[r] = std::min(P, units * r / ranges * unit);
    range_key[ranges] = P;
    run_shares(ranges, [&](size_t r) {
        uint64_t rows = 0, groups = 0;
        for (uint64_t k = range_key[r]; k < range_key[r + 1]; k++) {
            uint64_t key_rows = 0;
            for (size_t w = 0; w < nw; w++) {
                const uint64_t c = hist_of[w][k];
                key_rows += c;
                if (two_pass) split.cursor[w * bucket_stride + size_t(k >> split.shift)] += int64_t(c);
            }
            rows += key_rows;
            groups += key_rows > 0;
        }
        range_row[r + 1] = rows;
        range_group[r + 1] = groups;
    });
    for (size_t r = 0; r < ranges; r++) {
        range_row[r + 1] += range_row[r];
        range_group[r + 1] += range_group[r];
    }
    out->groups.resize(size_t(range_group[ranges]));  // within the room taken above
    run_shares(ranges, [&](size_t r) {
        uint64_t s = range_row[r];
        Pivot_Group* g = out->groups.data() + range_group[r];
        for (uint64_t k = range_key[r]; k < range_key[r + 1]; k++) {
            const uint64_t start = s;
            for (size_t w = 0; w < nw; w++) {
                const uint64_t c = hist_of[w][k];
                hist_of[w][k] = Key(s);
                s += c;
            }
            if (s > start) *g++ = {P < TWO_32 ? uint32_t(k) : 0u, int64_t(start), int64_t(s)};
        }
    });
    for (Worker<Key>& w : workers) w.output = out->row_ids.data();
    if constexpr (sizeof(Key) == 4) {
        if (two_pass) {
            // Counts become first-pass write positions, bucket by bucket and
            // within a bucket worker by worker; a bucket's rows are then in
            // table order.
            int64_t pos = 0, largest = 0;
            for (int64_t h = 0; h < split.buckets; h++) {
                split.start[size_t(h)] = pos;
                for (size_t w = 0; w < workers.size(); w++) {
                    int64_t& c = split.cursor[w * size_t(split.buckets) + size_t(h)];
                    const int64_t count = c;
                    c = pos;
                    pos += count;
                }
                largest = std::max(largest, pos - split.start[size_t(h)]);
            }
            split.start[size_t(split.buckets)] = pos;
            two_pass = largest <= SPLIT_MAX_BUCKET_ROWS;
        }
        if (two_pass) {
            for (size_t k = size_t(P); k < workers[0].hist.size(); k++) workers[0].hist[k] = Key(n);
            split.key_start = workers[0].hist.data();
            // Second-pass shares: whole buckets, about n / T rows each.
            split.first.assign(size_t(T) + 1, split.buckets);
            split.first[0] = 0;
            int64_t h = 0;
            for (int w = 1; w < T; w++) {
                const int64_t target = n * w / T;
                while (h < split.buckets && split.start[size_t(h)] < target) h++;
                split.first[size_t(w)] = h;
            }
            // Scratch for the second pass, made here: a worker thread has no
            // way to report exhausted memory.
            // Left unset (each worker writes its own before reading), so that
            // they are not first touched here, one after another.
            std::vector<Row_Id_List> scratch(static_cast<size_t>(T)), cursors(static_cast<size_t>(T));
            try {
                for (int w = 0; w < T; w++) {
                    int64_t most = 0;
                    for (int64_t h = split.first[size_t(w)]; h < split.first[size_t(w) + 1]; h++)
                        most = std::max(most, split.start[size_t(h + 1)] - split.start[size_t(h)]);
                    scratch[size_t(w)].resize(size_t(most));
                    cursors[size_t(w)].resize(size_t(1) << split.shift);
                }
            } catch (const std::bad_alloc&) {
                return false;
            }
            // The second pass reads what every worker's first pass wrote.
            run_shares(workers.size(), [&](size_t i) { split_pass1(workers[i], split, i); });
            run_shares(workers.size(),
                       [&](size_t i) { split_pass2(workers[i], split, i, scratch[i].data(), cursors[i].data()); });
            return true;
        }
    }
    run_shares(workers.size(), [&](size_t i) { phase2(workers[i]); });
    return true;
}

bool sorted_group_by(Row_Source rows, Columns cols, uint64_t P, bool p_fits, Multihist_Result* out) {
    for (int64_t p = 0; p < rows.n; p++)
        for (const pivot::Arrow_Column* c : cols)
            if (code_at(c, rows.at(p)) < 0) return false;
    out->row_ids.resize(size_t(rows.n));
    for (int64_t p = 0; p < rows.n; p++) out->row_ids[size_t(p)] = rows.at(p);
    auto less = [&](int64_t a, int64_t b) {
        for (const pivot::Arrow_Column* c : cols) {
            int32_t x = c->dict_indices[a], y = c->dict_indices[b];
            if (x != y) return x < y;
        }
        return false;
    };
    std::stable_sort(out->row_ids.begin(), out->row_ids.end(), less);
    const int64_t n = rows.n;
    for (int64_t b = 0; b < n;) {
        int64_t e = b + 1;
        while (e < n && !less(out->row_ids[size_t(b)], out->row_ids[size_t(e)])) e++;
        uint32_t key = 0;
        if (p_fits && P < TWO_32) {
            uint64_t k = 0;
            for (const pivot::Arrow_Column* c : cols) k = k * uint64_t(c->cardinality) + uint64_t(c->dict_indices[out->row_ids[size_t(b)]]);
            key = uint32_t(k);
        }
        out->groups.push_back({key, b, e});
        b = e;
    }
    return true;
}

// Dense histograms are worth it only when they are small next to the rows
// and within the byte cap; otherwise sorting gives the same groups.
bool dense_affordable(uint64_t P, int64_t n, int T, const Multihist_Options& opt) {
    if (P > uint64_t(8) * uint64_t(n) + 65536) return false;
    unsigned __int128 bytes = (unsigned __int128)P * (uint64_t(T) * 8 + 16);
    return bytes <= opt.dense_byte_cap;
}

bool run(Row_Source rows, Columns cols, Multihist_Result* out, const Multihist_Options& opt,
         Multihist_Method* method, bool wide) {
    *out = Multihist_Result{};
    if (method) *method = Multihist_Method::Empty;
    const int64_t n = rows.n;
    if (n > 0 && cols.empty()) return false;
    for (const pivot::Arrow_Column* c : cols)
        if (!c) return false;
    uint64_t P = 0;
    bool p_fits = key_space(cols, &P);
    if (n == 0) return true;
    if (!wide && (n >= (int64_t(1) << 31) || !p_fits || P >= TWO_32)) wide = true;
    int T = int(std::min<int64_t>(n, std::max(1, opt.max_threads)));
    bool threaded = wide ? T > 1 : n >= 1000;
    if (!threaded) T = 1;
    bool ok;
    if (!p_fits || !dense_affordable(P, n, T, opt)) {
        if (method) *method = Multihist_Method::Sorted;
        ok = sorted_group_by(rows, cols, P, p_fits, out);
    } else if (wide) {
        if (method) *method = threaded ? Multihist_Method::Dense_64_Threads : Multihist_Method::Dense_64_Single;
        ok = dense_group_by<uint64_t>(rows, cols, P, T, out);
    } else {
        if (method) *method = threaded ? Multihist_Method::Dense_32_Threads : Multihist_Method::Dense_32_Single;
        ok = dense_group_by<uint32_t>(rows, cols, P, T, out);
    }
    if (!ok) *out = Multihist_Result{};
    return ok;
}

}  // namespace

bool compute_key_multipliers(Columns cols, std::vector<int64_t>* out) {
    out->assign(cols.size(), 0);
    unsigned __int128 m = 1;
    for (size_t i = cols.size(); i-- > 0;) {
        if (m > uint64_t(INT64_MAX)) return false;
        (*out)[i] = int64_t(m);
        m *= unsigned(std::max(cols[i]->cardinality, 0));
    }
    return true;
}

bool multihist_32_portable_pivot(std::span<const int64_t> rows, Columns cols, Multihist_Result* out,
                                 const Multihist_Options& options, Multihist_Method* method) {
    return run(Row_Source{rows.data(), int64_t(rows.size())}, cols, out, options, method, false);
}

bool multihist_pivot_all_rows(int64_t row_count, Columns cols, Multihist_Result* out, const Multihist_Options& options,
                              Multihist_Method* method) {
    return run(Row_Source{nullptr, row_count < 0 ? 0 : row_count}, cols, out, options, method, false);
}

bool multihist_pivot(std::span<const int64_t> rows, Columns cols, Multihist_Result* out,
                     const Multihist_Options& options, Multihist_Method* method) {
    return run(Row_Source{rows.data(), int64_t(rows.size())}, cols, out, options, method, true);
}
