// An allocator that notes whether the one beneath it refused a request, so a
// call that failed after a refusal can say OUT_OF_MEMORY instead of the
// "invalid file" its inner steps report when a block they need is missing.
// Lives for one call: nothing that outlasts the call may keep it.
#pragma once

#include "arrow_allocator.h"
#include "parquet_error.h"

struct Alloc_Watch {
    Arrow_Allocator inner;
    bool refused;
};

inline Arrow_Allocator alloc_watch(Alloc_Watch* watch) {
    return Arrow_Allocator{
        [](void* user, int64_t size) -> void* {
            auto* w = static_cast<Alloc_Watch*>(user);
            void* block = arrow_alloc(w->inner, size);
            if (!block) w->refused = true;
            return block;
        },
        [](void* user, void* block) { arrow_free(static_cast<Alloc_Watch*>(user)->inner, block); },
        watch,
    };
}

// The error to report for a failed call made through the watch.
inline Error_Code watched_error(const Alloc_Watch& watch, Error_Code error) {
    return error != Error_Code::OK && watch.refused ? Error_Code::OUT_OF_MEMORY : error;
}
