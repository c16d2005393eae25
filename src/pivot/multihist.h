// Group-by of the pivot engine: reorders row numbers so that rows with equal
// code combinations are adjacent, in ascending combined-key order (first
// pivot slowest), stable within a key, and returns one group per key that
// occurs. A counting sort over dense per-worker histograms, or a stable
// comparison sort when the key space is too large for dense histograms.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <span>
#include <string_view>
#include <vector>

namespace pivot {

enum class Arrow_Type : int64_t {
    Null = 0, Int32 = 1, Int64 = 2, Float32 = 3, Float64 = 4, String = 5, Dictionary = 6, Binary = 7, Boolean = 8,
};

// The engine's view of a dictionary-coded column.
struct Arrow_Column {
    std::string_view name;
    Arrow_Type arrow_type = Arrow_Type::Dictionary;
    int64_t length = 0;
    const int32_t* dict_indices = nullptr;
    int32_t cardinality = 0;
    std::span<const std::string_view> dictionary;  // text of code c; empty for pre-coded columns
    const uint64_t* null_bitmap = nullptr;
};

}  // namespace pivot

struct Pivot_Group {
    uint32_t key = 0;  // combined key in the 32-bit form; no reader uses it
    int64_t begin = 0;
    int64_t end = 0;
};

// Big per-row buffers are placed on 2 MiB boundaries and marked for huge
// pages: the group-by scatters rows across the whole buffer, and with small
// pages most of that time went into page faults and TLB misses. Blocks of
// 256 KiB or more that are freed are kept (a few dozen, within 256 MiB, or
// one block of any size) and handed out again for a request of the same
// rounded size, which spares faulting their pages in once more.
void* alloc_row_buffer(size_t bytes);
void free_row_buffer(void* p, size_t bytes) noexcept;
// Maps in the pages of a block about to be written in full, in one call:
// taking them one fault at a time costs several times more, most of all in
// a virtual machine. Blocks of a few pages are left alone; where the kernel
// cannot do it the pages are faulted in as usual.
void prefault_for_write(void* p, size_t bytes) noexcept;
// Gives an empty vector room for n elements with its pages mapped in.
template <typename Vector>
void reserve_prefaulted(Vector* v, size_t n) {
    v->reserve(n);
    prefault_for_write(v->data(), n * sizeof(typename Vector::value_type));
}

// Vectors of a destroyed result (tree node arrays, cache values, group
// lists) are kept, with their pages, for the next result of about the same
// size: faulting the pages of fresh ones in cost more than building the
// tree in them. A few dozen are kept per element type, within 32 MiB; small
// vectors are freed as usual.
template <typename T>
class Kept_Vectors {
public:
    static Kept_Vectors& instance() {
        // Never destroyed: a context may be destroyed during the program's
        // own teardown, after function statics are gone.
        static Kept_Vectors* kept = new Kept_Vectors;
        return *kept;
    }
    // Takes the vector's buffer (leaving it empty) or frees it.
    void give(std::vector<T>* v) noexcept {
        const size_t bytes = v->capacity() * sizeof(T);
        std::vector<T> dropped[SLOTS + 1];
        size_t dropped_count = 0;
        if (bytes >= MIN_BYTES && bytes <= BUDGET) {
            std::lock_guard<std::mutex> lock(mutex_);
            while (count_ > 0 && (count_ == SLOTS || total_ + bytes > BUDGET)) drop_oldest(&dropped[dropped_count++]);
            v->clear();
            slots_[count_++] = std::move(*v);
            total_ += bytes;
        }
        std::vector<T>().swap(*v);
    }
    // Makes v empty with room for n elements, in a kept buffer of n to 2n
    // when there is one, and with its pages mapped in.
    void take(std::vector<T>* v, size_t n) {
        std::vector<T>().swap(*v);
        if (n * sizeof(T) >= MIN_BYTES) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = count_; i-- > 0;) {
                const size_t cap = slots_[i].capacity();
                if (cap >= n && cap / 2 <= n) {
                    total_ -= cap * sizeof(T);
                    *v = std::move(slots_[i]);
                    for (size_t k = i + 1; k < count_; k++) slots_[k - 1] = std::move(slots_[k]);
                    count_--;
                    break;
                }
            }
        }
        reserve_prefaulted(v, n);
    }

private:
    static constexpr size_t SLOTS = 24;
    static constexpr size_t MIN_BYTES = size_t(256) << 10;
    static constexpr size_t BUDGET = size_t(32) << 20;
    void drop_oldest(std::vector<T>* out) {
        total_ -= slots_[0].capacity() * sizeof(T);
        *out = std::move(slots_[0]);
        for (size_t k = 1; k < count_; k++) slots_[k - 1] = std::move(slots_[k]);
        count_--;
    }
    std::mutex mutex_;
    std::vector<T> slots_[SLOTS];  // oldest first
    size_t count_ = 0;
    size_t total_ = 0;
};

// Leaves new elements uninitialised: the 8-byte-per-row lists are written
// in full by the workers, so zero-filling them first would only cost time.
template <typename T>
struct Uninit_Allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = Uninit_Allocator<U>;
    };
    Uninit_Allocator() = default;
    template <typename U>
    Uninit_Allocator(const Uninit_Allocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(alloc_row_buffer(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { free_row_buffer(p, n * sizeof(T)); }
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Row_Id_List = std::vector<int64_t, Uninit_Allocator<int64_t>>;

struct Multihist_Result {
    Row_Id_List row_ids;
    std::vector<Pivot_Group> groups;
};

enum class Multihist_Method : uint8_t { Empty, Dense_32_Single, Dense_32_Threads, Dense_64_Single, Dense_64_Threads, Sorted };

struct Multihist_Options {
    int max_threads = 16;
    // Dense histograms are used only while they cost at most this many bytes
    // and the key space is not large relative to the rows.
    uint64_t dense_byte_cap = uint64_t(1) << 30;
};

// Entry point: picks the variant. False on failure (no columns with rows,
// codes outside 0..cardinality-1, a row beyond a column's codes, or
// memory); out is then empty.
bool multihist_32_portable_pivot(std::span<const int64_t> rows, std::span<const pivot::Arrow_Column* const> columns,
                                 Multihist_Result* out, const Multihist_Options& options = {},
                                 Multihist_Method* method = nullptr);
// The same over the identity row list 0 .. row_count-1, without
// materialising it.
bool multihist_pivot_all_rows(int64_t row_count, std::span<const pivot::Arrow_Column* const> columns,
                              Multihist_Result* out, const Multihist_Options& options = {},
                              Multihist_Method* method = nullptr);
// The 64-bit key form (also reachable directly).
bool multihist_pivot(std::span<const int64_t> rows, std::span<const pivot::Arrow_Column* const> columns,
                     Multihist_Result* out, const Multihist_Options& options = {}, Multihist_Method* method = nullptr);

// m[n-1] = 1, m[i] = m[i+1] * cardinality[i+1]; false when a product
// overflows 64 bits.
bool compute_key_multipliers(std::span<const pivot::Arrow_Column* const> columns, std::vector<int64_t>* out);
