// The growable array behind every widget pool. Its header (data, length,
// capacity) has one layout for every element type, so generic code can reach
// any kind's records through the kind table's offset and element size without
// knowing the record type. Elements are moved when the array grows; clearing
// keeps the capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

struct VXUI_Array_Header {
    void* raw = nullptr;
    int64_t len = 0;
    int64_t cap = 0;
};

template <class T>
struct VXUI_Array : VXUI_Array_Header {
    VXUI_Array() = default;
    VXUI_Array(const VXUI_Array&) = delete;
    VXUI_Array& operator=(const VXUI_Array&) = delete;
    ~VXUI_Array() { release(); }

    T* data() { return static_cast<T*>(raw); }
    const T* data() const { return static_cast<const T*>(raw); }
    int64_t size() const { return len; }
    int64_t capacity() const { return cap; }
    T& operator[](int64_t i) { return data()[i]; }
    const T& operator[](int64_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + len; }

    // False when memory for the new capacity could not be had; the array is
    // unchanged then.
    bool reserve(int64_t wanted) {
        if (wanted <= cap) return true;
        T* fresh = static_cast<T*>(::operator new(static_cast<size_t>(wanted) * sizeof(T),
                                                  std::align_val_t(alignof(T)), std::nothrow));
        if (!fresh) return false;
        for (int64_t i = 0; i < len; ++i) {
            new (fresh + i) T(std::move(data()[i]));
            data()[i].~T();
        }
        free_storage();
        raw = fresh;
        cap = wanted;
        return true;
    }

    // Appends; false (and nothing appended) when the array could not grow.
    bool push(T&& value) {
        if (len == cap && !reserve(cap < 8 ? 8 : cap * 2)) return false;
        new (data() + len) T(std::move(value));
        ++len;
        return true;
    }

    // Destroys the elements, keeps the storage.
    void clear() {
        for (int64_t i = 0; i < len; ++i) data()[i].~T();
        len = 0;
    }

    void release() {
        clear();
        free_storage();
        raw = nullptr;
        cap = 0;
    }

private:
    void free_storage() {
        if (raw) ::operator delete(raw, std::align_val_t(alignof(T)));
    }
};

static_assert(std::is_standard_layout_v<VXUI_Array<int>>);
