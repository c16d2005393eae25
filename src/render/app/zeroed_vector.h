// Large arrays that start as zeros (the shared atlases' CPU mirrors) without
// writing the zeros: the memory comes zeroed from calloc, so a page costs
// resident memory only once something is written into it, and most of an
// atlas stays empty for the life of a program.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
struct Calloc_Allocator {
    // All-zero bytes must be the element's value-initialised state.
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;

    Calloc_Allocator() = default;
    template <typename U>
    Calloc_Allocator(const Calloc_Allocator<U>&) noexcept {}

    T* allocate(size_t n) {
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }

    // Value-initialising an element keeps calloc's zeros instead of storing
    // them again; any other construction is the usual one.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const Calloc_Allocator&, const Calloc_Allocator&) { return true; }
};

template <typename T>
using Zeroed_Vector = std::vector<T, Calloc_Allocator<T>>;

// Replaces `v` with `n` zero elements in fresh memory (a vector that keeps
// its old block would keep its old contents under the elements).
template <typename T>
void zeroed_vector_reset(Zeroed_Vector<T>* v, size_t n) {
    Zeroed_Vector<T> fresh;
    fresh.resize(n);
    v->swap(fresh);
}
