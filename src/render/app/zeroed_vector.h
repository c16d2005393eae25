// Large arrays that start as zeros (the shared atlases' CPU mirrors) without
// writing the zeros, so a page costs resident memory only once something is
// written into it; most of an atlas stays empty for the life of a program.
// A large array is mapped from the system rather than taken from calloc:
// once the allocator has raised its mapping threshold (it does so after a
// large block is freed), calloc serves a large block from reused heap memory
// and clears it byte by byte, which makes every page of it resident.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Arrays of at least this many bytes are mapped; smaller ones use calloc.
inline constexpr size_t ZEROED_MAP_MIN_BYTES = 64 * 1024;

template <typename T>
struct Zeroed_Allocator {
    // All-zero bytes must be the element's value-initialised state.
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;

    Zeroed_Allocator() = default;
    template <typename U>
    Zeroed_Allocator(const Zeroed_Allocator<U>&) noexcept {}

    static bool mapped(size_t n) { return n >= ZEROED_MAP_MIN_BYTES / sizeof(T); }

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (mapped(n)) {
            void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (mapped(n)) ::munmap(p, n * sizeof(T));
        else std::free(p);
    }

    // Value-initialising an element keeps the zeros instead of storing them
    // again; any other construction is the usual one.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const Zeroed_Allocator&, const Zeroed_Allocator&) { return true; }
};

template <typename T>
using Zeroed_Vector = std::vector<T, Zeroed_Allocator<T>>;

// Replaces `v` with `n` zero elements in fresh memory (a vector that keeps
// its old block would keep its old contents under the elements).
template <typename T>
void zeroed_vector_reset(Zeroed_Vector<T>* v, size_t n) {
    Zeroed_Vector<T> fresh;
    fresh.resize(n);
    v->swap(fresh);
}
