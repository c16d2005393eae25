// A heap allocator for tests that counts live blocks and can refuse a
// request, to check that failures leave nothing allocated.
#pragma once

#include <cstdlib>

#include "ts_alloc.h"

struct Test_Allocator {
    int64_t live = 0;
    int fail_after = -1;  // requests to grant before refusing; -1 never refuses

    static void* alloc_fn(void* user, size_t size, size_t align) {
        auto* self = static_cast<Test_Allocator*>(user);
        if (self->fail_after == 0) return nullptr;
        if (self->fail_after > 0) --self->fail_after;
        void* p = ts_heap_allocator().alloc(nullptr, size, align);
        if (p) ++self->live;
        return p;
    }
    static void free_fn(void* user, void* block) {
        auto* self = static_cast<Test_Allocator*>(user);
        --self->live;
        std::free(block);
    }
    TS_Allocator allocator() { return {alloc_fn, free_fn, this}; }
};
