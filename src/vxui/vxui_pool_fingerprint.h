// Where every kind's record array and the handle array lie and how long
// they are. Two equal fingerprints mean no push moved a record in between,
// so record addresses taken at the first still hold.
#pragma once

#include "vxui_state.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

struct VXUI_Pool_Fingerprint {
    const void* raw[VXUI_WIDGET_KIND_COUNT + 1] = {};
    int64_t len[VXUI_WIDGET_KIND_COUNT + 1] = {};
};

inline VXUI_Pool_Fingerprint vxui_pool_fingerprint(const VXUI_State* state) {
    static_assert(offsetof(VXUI_WidgetPool, free_lists) % sizeof(VXUI_Array_Header) == 0);
    constexpr size_t arrays = offsetof(VXUI_WidgetPool, free_lists) / sizeof(VXUI_Array_Header);
    static_assert(arrays <= size_t(VXUI_WIDGET_KIND_COUNT));
    VXUI_Pool_Fingerprint f;
    const auto* headers = reinterpret_cast<const VXUI_Array_Header*>(&state->widgets.pool);
    for (size_t k = 0; k < arrays; ++k) f.raw[k] = headers[k].raw, f.len[k] = headers[k].len;
    f.raw[VXUI_WIDGET_KIND_COUNT] = state->widgets.handles.data();
    f.len[VXUI_WIDGET_KIND_COUNT] = state->widgets.handles.size();
    return f;
}

inline bool vxui_same_pool_fingerprint(const VXUI_Pool_Fingerprint& a, const VXUI_Pool_Fingerprint& b) {
    return std::equal(std::begin(a.raw), std::end(a.raw), std::begin(b.raw)) &&
           std::equal(std::begin(a.len), std::end(a.len), std::begin(b.len));
}
