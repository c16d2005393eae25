// The growable arrays of a block's wrapped lines. Most blocks of a document
// (headings, list items, table cells, short paragraphs) have one or two
// lines, so the first entries live in the block record itself and only a
// longer block allocates: a layout of a large document would otherwise make
// three allocations for nearly every block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <vector>

// Where the entries live is told by capacity_ alone: INLINE means in the object, anything larger
// means on the heap. Every change of storage_ must therefore keep capacity_ in step.
template <class T>
class MD_Line_Array {
    // Entries are moved with memcpy and no destructor is run for them.
    static_assert(std::is_trivially_copyable_v<T>, "line entries are plain numbers");
    // As many entries as fit where the heap pointer would be, at least 1.
    static constexpr uint32_t INLINE = sizeof(T) >= 16 ? 1 : 16 / sizeof(T);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = size_t;

    MD_Line_Array() = default;
    MD_Line_Array(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    MD_Line_Array(const std::vector<T>& values) { assign(values.data(), values.data() + values.size()); }
    MD_Line_Array(const MD_Line_Array& other) { assign(other.begin(), other.end()); }
    MD_Line_Array(MD_Line_Array&& other) noexcept { take(&other); }
    ~MD_Line_Array() { release(); }

    MD_Line_Array& operator=(const MD_Line_Array& other) {
        // Self-assignment would make assign copy the entries onto themselves with memcpy, which
        // does not allow overlap.
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    MD_Line_Array& operator=(MD_Line_Array&& other) noexcept {
        if (this != &other) {
            // The old heap block must go first, since take overwrites the pointer to it.
            release();
            take(&other);
        }
        return *this;
    }
    MD_Line_Array& operator=(std::initializer_list<T> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    MD_Line_Array& operator=(const std::vector<T>& values) {
        assign(values.data(), values.data() + values.size());
        return *this;
    }

    size_t size() const { return count_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return count_ == 0; }
    // The pointer goes stale when the array grows, and inline entries change address when the
    // array is moved.
    T* data() { return on_heap() ? storage_.heap : storage_.local; }
    const T* data() const { return on_heap() ? storage_.heap : storage_.local; }
    T* begin() { return data(); }
    T* end() { return data() + count_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + count_; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    // Needs a non-empty array: count_ - 1 wraps around at zero.
    T& back() { return data()[count_ - 1]; }
    const T& back() const { return data()[count_ - 1]; }

    void clear() { count_ = 0; }
    // Allocates exactly n entries and never shrinks. As capacity_ is at least INLINE, any
    // allocation made here is larger and so counts as heap.
    void reserve(size_t n) {
        if (n <= capacity_) return;
        T* heap = static_cast<T*>(::operator new(n * sizeof(T)));
        // Copy before storing the new pointer: it shares its bytes with the inline entries and
        // would overwrite them.
        if (count_) std::memcpy(heap, data(), count_ * sizeof(T));
        if (on_heap()) ::operator delete(storage_.heap);
        storage_.heap = heap;
        capacity_ = static_cast<uint32_t>(n);
    }
    // Capacity doubles, with a minimum of 4: 2, 4, 8 for eight-byte entries. Taking the value by
    // copy keeps pushing an element of this same array valid when the storage moves.
    void push_back(T value) {
        if (count_ == capacity_) reserve(std::max<size_t>(2 * size_t(capacity_), 4));
        data()[count_++] = value;
    }

    // Compares entries only; capacity and place of storage do not matter.
    friend bool operator==(const MD_Line_Array& a, const MD_Line_Array& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const MD_Line_Array& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool on_heap() const { return capacity_ > INLINE; }
    // The source must not lie in this array. Clearing first spares reserve from copying entries
    // about to be replaced.
    void assign(const T* first, const T* last) {
        clear();
        reserve(static_cast<size_t>(last - first));
        // An empty vector may hand over null pointers, which memcpy must not get.
        if (last != first) std::memcpy(data(), first, static_cast<size_t>(last - first) * sizeof(T));
        count_ = static_cast<uint32_t>(last - first);
    }
    // Leaves a valid empty inline array, ready for take or new entries.
    void release() {
        if (on_heap()) ::operator delete(storage_.heap);
        capacity_ = INLINE;
        count_ = 0;
    }
    // Frees nothing, so this array must not own a heap block. Copying the whole union carries over
    // either the entries or the pointer.
    void take(MD_Line_Array* other) {
        storage_ = other->storage_;
        count_ = other->count_;
        capacity_ = other->capacity_;
        other->count_ = 0;
        // Makes the source inline again; otherwise both destructors would free the same block.
        other->capacity_ = INLINE;
    }

    union Storage {
        T local[INLINE];
        T* heap;
    } storage_{};
    uint32_t count_ = 0;
    uint32_t capacity_ = INLINE;
};
