// The allocator a terminal is created with. Every fixed array of the screen,
// parser, cache, scrollback and PTY record goes through it, so a test can
// make any of them fail.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

struct Fast_Allocator {
    void* (*alloc)(void* user, size_t size);  // returns zero-filled memory or nullptr
    void (*release)(void* user, void* ptr);
    void* user;
};

inline void* fast_default_alloc(void*, size_t size) { return std::calloc(1, size ? size : 1); }
inline void fast_default_release(void*, void* ptr) { std::free(ptr); }

inline Fast_Allocator fast_allocator_default() { return Fast_Allocator{fast_default_alloc, fast_default_release, nullptr}; }

inline void* fast_alloc(const Fast_Allocator& a, size_t size) {
    if (!a.alloc) return nullptr;
    return a.alloc(a.user, size);
}

inline void fast_free(const Fast_Allocator& a, void* ptr) {
    if (ptr && a.release) a.release(a.user, ptr);
}

template <class T>
T* fast_alloc_array(const Fast_Allocator& a, size_t count) {
    if (count == 0) return nullptr;
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(fast_alloc(a, count * sizeof(T)));
}
